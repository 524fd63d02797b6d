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

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace TestKill {

inline const char* const ChildVariable = "SUITE_TEST_KILLED_CHILD";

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

} // namespace TestKill
