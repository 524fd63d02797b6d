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
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace dovaztest {

// The measurement of the test source as the spectrum program has it, in the stand-in's file:
// the measured peaks without names, the library file and the calibration-source file.
inline void WriteStandinMeasurement(const QString& file, const QString& src, const QString& library)
{
    auto num = [](double v) { return QString::number(v, 'g', 17); };
    const auto e = efftest::MeasuredDocument(src, QString());
    QString ini = QStringLiteral("[Spectrum]\r\nStart=%1\r\nTLIVE=%2\r\nTREAL=%3\r\nR_I_D=0\r\nWeight=-1\r\nVolume=-1\r\n"
                                 "Geometry=%4\r\nDetector=%5\r\nMaterial=not essential\r\n[Config]\r\nIdWin=%6\r\n"
                                 "UseCorrection=0\r\nLibrary=%7\r\nEtalons=%8\r\nLevel=4\r\n[Peaks]\r\nCount=%9\r\n")
                      .arg(num(efftest::MesStart()), num(efftest::LiveTime), num(efftest::RealTime), efftest::Geometry,
                           efftest::Detector, num(efftest::IdWin), library, src)
                      .arg(e->NuclLinesList.size());
    for (std::size_t i = 0; i < e->NuclLinesList.size(); ++i) {
        const effreg::TNuclLine& l = *e->NuclLinesList[i];
        ini += QStringLiteral("Peak%1=%2;%3;%4;;0;0\r\n").arg(i).arg(num(l.Energy), num(l.Area), num(l.DArea));
    }
    efftest::WriteText(file, ini);
}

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

// A test with the stand-in spectrum program: the test source's file, the library file and the
// measurement the stand-in answers with; the stand-in process is ended with the test.
class StandinFixture : public DovazFixture {
protected:
    QString src, library, measurement, record;
    QProcess standin;

    void SetUp() override
    {
        DovazFixture::SetUp();
        src = Path("sources.src");
        efftest::WriteSourceFile(src);
        library = Path("calibration.lib");
        testlib::BuildCalibrationLibrary()->WriteLibraryFile(library);
        record = Path("received.entry");
        measurement = Path("measurement.ini");
        WriteStandinMeasurement(measurement, src, library);
    }
    void TearDown() override
    {
        if (standin.state() != QProcess::NotRunning) {
            standin.kill();
            standin.waitForFinished(5000);
        }
        DovazFixture::TearDown();
    }
    bool StartStandin()
    {
        standin.start(QStringLiteral(LUMIVANE_STANDIN), {"--measurement", measurement, "--record", record});
        if (!standin.waitForStarted(5000) || !standin.waitForReadyRead(15000))
            return false;
        return standin.readLine().trimmed() == "ready";
    }
};

} // namespace dovaztest
