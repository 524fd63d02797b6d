// The Dovazovizi main window with a large calibration: 200 sections of 50 lines each (10,000
// points) and two approximation zones. Three steps a user waits for: opening (the document shown:
// trees, filter lists, plot), recalculating (a filter run with the refit of the curve) and
// repainting the plot. Each is reported in milliseconds per step; all should stay well below the
// time a click is expected to take.

#include "DovazMainActions.h"
#include "DovazMainForm.h"
#include "DovazPlotWidget.h"
#include "LEfficiency.h"
#include "MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_dovaz_window";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
}

// 200 sections x 50 lines on a smooth efficiency curve with a few per cent of scatter.
std::unique_ptr<effreg::TEffEngine> LargeDocument()
{
    auto e = std::make_unique<effreg::TEffEngine>(QStringLiteral("/tmp"));
    e->CommonData.Detector = QStringLiteral("HPGe-1");
    e->CommonData.Geometry = QStringLiteral("Point 10cm");
    for (int s = 0; s < 200; ++s) {
        auto section = std::make_unique<effreg::TSection>();
        section->SectNo = s + 1;
        section->SourceName = QStringLiteral("Source %1").arg(s / 4);
        section->CommonData = e->CommonData;
        section->CommonData.Geometry = QStringLiteral("G%1").arg(s % 5);
        section->SectName = QStringLiteral("[HPGe-1;%1;%2]").arg(section->CommonData.Geometry, section->SourceName);
        section->Nuclide.NuclName = QStringLiteral("N-%1").arg(s);
        section->Nuclide.Activity = 1000;
        section->Nuclide.DActivity = 3;
        section->Nuclide.Color = RGBColor((s * 37) % 250, (s * 91) % 250, (s * 53) % 250);
        for (int i = 0; i < 50; ++i) {
            const double energy = 40.0 * std::pow(2000.0 / 40.0, (i + 0.37 * (s % 7) / 7.0) / 50.0);
            const double x = std::log10(energy);
            const double eff = std::pow(10.0, -0.35 * (x - 2.2) * (x - 2.2) - 1.4 - 0.25 * (x - 2.2))
                               * (1 + 0.03 * std::sin(0.7 * i + s));
            auto line = std::make_unique<effreg::TNuclLine>(energy);
            line->SetEffReg(eff);
            line->SetDEffReg(2 + (i % 5));
            line->NuclName = section->Nuclide.NuclName;
            line->Area = 1e4;
            line->DArea = 100;
            line->LibIntensity = 50;
            line->IfIdent = line->AddToEff = true;
            section->Nuclide.AddLine(std::move(line));
        }
        e->EffNuclideList.push_back(std::move(section));
    }
    return e;
}

struct Window {
    QTemporaryDir dir;
    THeadlessMessageHandler quiet;
    std::unique_ptr<dovaz::TDovazSession> session;
    std::unique_ptr<dovaz::TFrmEffEngine> form;
    Window()
    {
        MessageBox::SetHandler(&quiet);
        QFile ini(dir.filePath("EfficiencySettings.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[General_settings]\r\nLanguage=English\r\n");
        ini.close();
        session = std::make_unique<dovaz::TDovazSession>(dir.path(), dir.filePath("EfficiencySettings.ini"));
        form = std::make_unique<dovaz::TFrmEffEngine>(*session, nullptr);
        form->resize(1280, 800);
        form->show();
        session->ReplaceEngine(LargeDocument());
        dovaz::RefreshFilterLists(session->Engine(), 0, QStringLiteral("English"));
        form->Actions().ChangeZones(form->Plot()->CurrentView());
        form->Actions().AddZone(form->Plot()->CurrentView());
    }
    ~Window()
    {
        form.reset();
        session.reset();
        MessageBox::SetHandler(nullptr);
    }
};



void LargeCalibration(benchmark::State& state)
{
    EnsureApplication();
    Window w;
    int steps = 0;
    QElapsedTimer open, recalc, paint;
    qint64 openNs = 0, recalcNs = 0, paintNs = 0;
    for (auto _ : state) {
        open.start();
        w.session->Changed(); // the whole window shown from the document
        openNs += open.nsecsElapsed();
        recalc.start();
        w.form->Actions().RunFilters(); // validity derived afresh, counts, curve refitted, window shown
        recalcNs += recalc.nsecsElapsed();
        paint.start();
        w.form->Plot()->grab();
        paintNs += paint.nsecsElapsed();
        ++steps;
    }
    state.counters["open_ms"] = openNs / 1e6 / steps;
    state.counters["recalc_ms"] = recalcNs / 1e6 / steps;
    state.counters["repaint_ms"] = paintNs / 1e6 / steps;
    state.counters["points"] = 10000;
}
BENCHMARK(LargeCalibration)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
