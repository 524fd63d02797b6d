#pragma once
// A step of a test that must hold even when the program is killed right after it: the test runs a
// DISABLED_ test of its own program in a process of its own, which does the step and then kills
// itself with SIGKILL (no close, no destructor, no flush runs); the test then looks at what the
// step left behind. The child shares the parent's own folders (HOME, XDG_*), so a file the child
// wrote is where the next start of the program looks.
//
//   TEST(X, DISABLED_ChangeThenDie) {
//       if (!TestKill::InChild()) GTEST_SKIP();
//       ... the step ...
//       TestKill::Now();
//   }
//   TEST(X, Y) {
//       TestKill::Run("X.DISABLED_ChangeThenDie", {{"CASE", "2"}});
//       ... what the next start sees ...
//   }
//
// Most such children make their program in folders of their own, which the parent cannot know
// beforehand; the child tells them in a report before its step, and the parent reads it back:
//
//   TEST(X, DISABLED_ChangeThenDie) {
//       if (!TestKill::InChild()) GTEST_SKIP();
//       ... the program in a folder ...;  TestKill::Tell({folder});
//       kCases[TestKill::Case()].Change(...);
//       TestKill::Now();
//   }
//   TEST(X, Y) {
//       for (int i = 0; ...) {
//           const QStringList told = TestKill::RunCase("X.DISABLED_ChangeThenDie", i);
//           ASSERT_EQ(told.size(), 1);
//           ... what the next start in told[0] sees ...
//       }
//   }

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace TestKill {

inline const char* const ChildVariable = "SUITE_TEST_KILLED_CHILD";
inline const char* const CaseVariable = "SUITE_TEST_KILLED_CASE";
inline const char* const ReportVariable = "SUITE_TEST_KILLED_REPORT";

// Whether this process is such a child.
inline bool InChild()
{
    return qEnvironmentVariableIsSet(ChildVariable);
}

// The value a child was given.
inline QString Value(const char* name)
{
    return qEnvironmentVariable(name);
}

[[noreturn]] inline void Now()
{
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

// Runs the child test and expects it to have been killed (its output is shown otherwise).
inline void Run(const QString& test, const QMap<QString, QString>& variables = {})
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        env.insert(it.key(), it.value());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test});
    ASSERT_TRUE(child.waitForFinished(60000)) << test.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit)
        << test.toStdString() << " was not killed after its step:\n" << child.readAll().toStdString();
}

// In a child run by RunCase: the case it was given.
inline int Case()
{
    return qEnvironmentVariableIntValue(CaseVariable);
}

// In a child run by RunCase: tells the parent what it needs to look at afterwards (the folders the
// program was made in), one line each. It is written and closed before the step, as nothing is
// flushed once the child is killed.
inline void Tell(const QStringList& lines)
{
    QFile report(Value(ReportVariable));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly)) << report.fileName().toStdString();
    report.write(lines.join(u'\n').toUtf8());
    report.close();
}

// Runs the child test for the case index (with variables of its own besides), expects it to have
// been killed and returns the lines it told; none, and a failure, when it told nothing. Each run
// has a report of its own, so a report left by an earlier case is never read for a later one.
inline QStringList RunCase(const QString& test, int index = 0, QMap<QString, QString> variables = {})
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        ADD_FAILURE() << "no temporary folder for the report of " << test.toStdString();
        return {};
    }
    const QString report = folder.filePath(QStringLiteral("report"));
    variables.insert(QString::fromLatin1(CaseVariable), QString::number(index));
    variables.insert(QString::fromLatin1(ReportVariable), report);
    Run(test, variables);
    QFile told(report);
    if (!told.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << test.toStdString() << " (case " << index
                      << ") told nothing: it stopped before its step";
        return {};
    }
    return QString::fromUtf8(told.readAll()).split(u'\n');
}

} // namespace TestKill
