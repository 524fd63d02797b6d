#pragma once
// What the program tests share: a program folder of their own (settings file pointing at the
// example materials database), a private runtime folder for channels and records, recorded
// messages, and a session over them.

#include "DovazSession.h"
#include "EffRegTestData.h"
#include "MessageBox.h"

#include "EventWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace dovaztest {

using suite::test::WaitUntil;

class DovazFixture : public ::testing::Test {
protected:
    QTemporaryDir root;
    QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    std::unique_ptr<TMessageRecorder> messages;

    void SetUp() override
    {
        QDir().mkpath(root.filePath("run"));
        QFile::setPermissions(root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath("run")));
        QDir().mkpath(LaunchDir());
        efftest::WriteText(SettingsFile(), QStringLiteral("[General_settings]\r\nMaterialsMDB=%1\r\n")
                                               .arg(QStringLiteral(SUITE_BIN_DIR)));
        messages = std::make_unique<TMessageRecorder>();
    }
    void TearDown() override
    {
        messages.reset();
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }

    QString LaunchDir() const { return root.filePath("program"); }
    QString SettingsFile() const { return root.filePath("program/EfficiencySettings.ini"); }
    QString Path(const QString& name) const { return root.filePath(name); }

    std::unique_ptr<dovaz::TDovazSession> NewSession()
    {
        return std::make_unique<dovaz::TDovazSession>(LaunchDir(), SettingsFile());
    }
};

} // namespace dovaztest
