// Pictures of Peakview's windows for scripts/screenshots.
#include "SimDeviceFixture.h"

#include "AboutDialog.h"
#include "DeviceDialog.h"
#include "PeakviewMainForm.h"
#include "SpectrumChild.h"
#include "ZoneInfoDialog.h"

#include "IniFile.h"
#include "LSpectrum.h"
#include "MessageBox.h"
#include "PlotTestSpectra.h"
#include "Screenshots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMdiArea>

using namespace pvtest;

// Walks one Peakview window through a fixed sequence of states and saves a picture of each, with
// every save expected to return a non-empty result. Settings, simulated device resources and
// spectra are prepared in a temporary folder first, because the window and its device work from
// them. The later pictures build on the earlier steps: the zone table needs the zones added to the
// first spectrum, and the analyzer pictures need the device opened and started.
TEST(Screenshots, Peakview)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("SCAR002.cfg"));
    {
        // The block ends the file's life here, which closes it and flushes its text before the
        // variable below points the simulated library at it.
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kSimConfig);
    }
    setenv("SCAR_SIM_CONFIG", QFile::encodeName(config).constData(), 1);
    setenv("SCAR_SIM_STATE", QFile::encodeName(dir.path()).constData(), 1);
    TMessageRecorder messages;
    TIniFile ini(dir.filePath(QStringLiteral("NIVO.INI")));
    // The order is name, lower level, upper level, amplification and buffer size. The upper level
    // 8191 is the last channel of a buffer of 8192, the size the Fast resource has.
    WriteDeviceParam(ini, {QStringLiteral("Fast"), 0, 8191, 1000, 8192});

    const QString first = dir.filePath(QStringLiteral("Cs137 + Co60 sample.spe"));
    const QString second = dir.filePath(QStringLiteral("background 4096.spe"));
    plottest::MakeFittedSpectrum(1024)->Save(first, stSpe);
    plottest::MakeSpectrum(4096)->Save(second, stSpe);

    TNIVOMain window(ini, &Library());
    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(window.OpenFiles({first, second})) << messages.Texts().join(u'\n').toStdString();
    TSpectrumChild* top = window.Children()[0];
    // Zones of the first spectrum, for the zone window.
    for (auto [a, b] : {std::pair{285, 330}, {490, 510}, {685, 715}})
        top->Spectrum()->AddZone(top->Spectrum()->CreateZone(a, b), false);
    top->Spectrum()->SetLiveTime(600);
    window.MdiArea()->setActiveSubWindow(top);
    // Channel 301 lies inside the first zone, 285 to 330.
    top->View()->SetMarker(301);
    // Activation and repainting arrive as events, so they are handled before the picture is taken.
    QCoreApplication::processEvents();
    EXPECT_FALSE(suite::test::SaveScreenshot(window, "Peakview", "main").isEmpty());

    for (auto [kind, name] : {std::pair{TExportKind::Text, "save-text"}, {TExportKind::Picture, "save-picture"},
                              {TExportKind::Excel, "save-excel"}}) {
        // The dialog is not run with exec, which would block until someone answered it. The caller
        // owns it and deletes it after the picture.
        QFileDialog* dialog = window.MakeSaveDialog(kind);
        dialog->resize(820, 480);
        EXPECT_FALSE(suite::test::SaveScreenshot(*dialog, "Peakview", name).isEmpty());
        delete dialog;
    }

    {
        // The table is built from the three zones added above. The block destroys the dialog
        // before its parent window goes.
        TZoneInfo zones(BuildZoneTable(*top->Spectrum()), dir.path(), &window);
        EXPECT_FALSE(suite::test::SaveScreenshot(zones, "Peakview", "zones").isEmpty());
        QFileDialog* text = zones.MakeTextDialog();
        text->resize(820, 480);
        EXPECT_FALSE(suite::test::SaveScreenshot(*text, "Peakview", "zones-save-text").isEmpty());
        delete text;
        QFileDialog* excel = zones.MakeExcelDialog();
        excel->resize(820, 480);
        EXPECT_FALSE(suite::test::SaveScreenshot(*excel, "Peakview", "zones-save-excel").isEmpty());
        delete excel;
    }

    {
        TDeviceParam param = window.DeviceParam();
        TDevParam device(window, param, &window);
        EXPECT_FALSE(suite::test::SaveScreenshot(device, "Peakview", "device").isEmpty());
    }
    {
        TfrmAbout about(PeakviewFileVersion(), &window); // the suite's version, as the program shows it
        EXPECT_FALSE(suite::test::SaveScreenshot(about, "Peakview", "about").isEmpty());
    }

    // The analyzer window beside a spectrum, acquiring.
    window.Children()[1]->close();
    QCoreApplication::processEvents();
    window.OpenDevice();
    ASSERT_TRUE(window.Analyzer());
    window.StartDevice();
    QElapsedTimer timer;
    timer.start();
    // Turns the event loop instead of sleeping, so updates and repaints get through while counts
    // gather. At a recorded rate of 20000 / 1.2 a second, 1.6 seconds give about 26,700 counts.
    while (timer.elapsed() < 1600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(suite::test::SaveScreenshot(window, "Peakview", "analyzer").isEmpty());
    // At the window's minimum width the status line's panels shrink to fit.
    window.resize(1, 720);
    // Qt raises the requested width of 1 to the smallest the window allows.
    EXPECT_FALSE(suite::test::SaveScreenshot(window, "Peakview", "analyzer-narrow").isEmpty());
    window.resize(760, 720);
    EXPECT_FALSE(suite::test::SaveScreenshot(window, "Peakview", "analyzer-760").isEmpty());
    window.StopDevice();

    // Eight spectra opened at once on a screen of 1366 x 768: a grid of readable plots.
    window.Analyzer()->close();
    QCoreApplication::processEvents();
    window.resize(1362, 736); // with its frame, 1366 x 740
    QStringList many;
    for (int i = 1; i <= 8; ++i) {
        many << dir.filePath(QStringLiteral("sample %1.spe").arg(i));
        plottest::MakeFittedSpectrum(1024)->Save(many.last(), stSpe);
    }
    ASSERT_TRUE(window.OpenFiles(many));
    EXPECT_FALSE(suite::test::SaveScreenshot(window, "Peakview", "many").isEmpty());
    // Later tests in this process must not inherit paths into the folder that is removed when this
    // test ends.
    unsetenv("SCAR_SIM_CONFIG");
    unsetenv("SCAR_SIM_STATE");
}
