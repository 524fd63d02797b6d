// Starting a built program as a user would, in a test: its own runtime folder, the offscreen
// platform, and an environment that the case changes (a home without a config folder ...).
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace suite::test {

struct TProgramStart
{
    bool Running = false; // still running when the watch ended (it was then ended)
    int ExitCode = 0;     // when it had ended by itself
    QString Errors;       // what it wrote to stderr
};

// A config home that cannot be made: XDG_CONFIG_HOME beneath a plain file, which not even root
// can turn into a folder.
inline QString ImpossibleConfigHome(const QTemporaryDir& dir)
{
    QFile file(dir.filePath(QStringLiteral("plain-file")));
    if (file.open(QIODevice::WriteOnly))
        file.close();
    return dir.filePath(QStringLiteral("plain-file/config"));
}

// Runs program with arguments and the changes of environment for ms milliseconds.
inline TProgramStart StartAndWatch(const QString& program, const QStringList& arguments,
                                   const QProcessEnvironment& changes, int ms = 3000)
{
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (const QString& key : changes.keys())
        env.insert(key, changes.value(key));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    TProgramStart result;
    if (!process.waitForStarted(10000)) {
        result.Errors = process.errorString();
        return result;
    }
    result.Running = !process.waitForFinished(ms);
    if (result.Running) {
        process.kill();
        process.waitForFinished(10000);
    } else {
        result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    result.Errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// The program keeps running where the user's config folder cannot be made (a read-only home).
// Settings beside a writable program folder need no config folder, so a program may have
// nothing to say about it.
inline ::testing::AssertionResult RunsWithoutAConfigFolder(const QString& program)
{
    QTemporaryDir home;
    QProcessEnvironment changes;
    changes.insert(QStringLiteral("XDG_CONFIG_HOME"), ImpossibleConfigHome(home));
    const TProgramStart start = StartAndWatch(program, {}, changes);
    if (!start.Running)
        return ::testing::AssertionFailure() << "ended (" << start.ExitCode << "): " << start.Errors.toStdString();
    return ::testing::AssertionSuccess();
}

}  // namespace suite::test
