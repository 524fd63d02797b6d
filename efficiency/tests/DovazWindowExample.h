#pragma once
// A main window over a calculated calibration source: the measured areas scattered a few per cent
// about the detector's efficiency, the source calculated, two approximation zones (unless asked
// otherwise) and a line of the last section focused. Messages are recorded. With an exchange the
// window has its message channel, and the spectrum program it looks for never runs.

#include "DovazExchange.h"
#include "DovazMainForm.h"
#include "DovazPlotWidget.h"
#include "DovazTrees.h"
#include "EffRegTestData.h"
#include "MessageBox.h"

#include <QSize>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace dovaztest {

using namespace dovaz;

struct Example {
    QTemporaryDir dir;
    std::unique_ptr<TMessageRecorder> messages = std::make_unique<TMessageRecorder>();
    std::unique_ptr<TDovazSession> session;
    std::unique_ptr<TDovazExchange> exchange;
    std::unique_ptr<TFrmEffEngine> form;

    Example(const QString& language, QSize size, bool zones = true, bool withExchange = false)
    {
        efftest::WriteText(dir.filePath("EfficiencySettings.ini"),
                           QStringLiteral("[General_settings]\r\nMaterialsMDB=%1\r\nLanguage=%2\r\n"
                                          "[Efficiency_calculation_settings]\r\nViewManualPage=1\r\n")
                               .arg(QStringLiteral(SUITE_BIN_DIR), language));
        const QString src = dir.filePath("sources.src");
        efftest::WriteSourceFile(src);
        session = std::make_unique<TDovazSession>(dir.path(), dir.filePath("EfficiencySettings.ini"));
        session->ReplaceEngine(efftest::MeasuredDocument(src, QString()));
        session->Engine().LoadSRCFile();
        // Peak areas that give the detector's smooth efficiency with a few per cent of scatter.
        auto trial = effreg::TEffEngine::Copy(session->Engine());
        trial->CalcEfficiency(efftest::SetName, efftest::SourceName, true);
        for (std::size_t i = 0; i < trial->NuclLinesList.size(); ++i) {
            const effreg::TNuclLine& t = *trial->NuclLinesList[i];
            if (t.EffReg() > 0)
                session->Engine().NuclLinesList[i]->Area *=
                    efftest::TrueEfficiency(t.LibEnergy()) / t.EffReg() * (1 + 0.03 * std::sin(3.0 * i));
        }
        if (withExchange)
            exchange = std::make_unique<TDovazExchange>(*session, QStringLiteral("NoSuchSpectrumProgram"));
        form = std::make_unique<TFrmEffEngine>(*session, exchange.get());
        form->resize(size);
        form->show();
        form->Actions().CalculateFromSource(efftest::SetName, efftest::SourceName);
        if (zones) {
            form->Actions().ChangeZones(form->Plot()->CurrentView());
            form->Actions().AddZone(form->Plot()->CurrentView());
        }
        form->LinesTree()->expandAll();
        const effreg::TSection& s = *session->Engine().EffNuclideList.back();
        form->LinesTree()->FocusLine(s.SectNo, s.Nuclide.LinesList[0]->LibEnergy(), s.Nuclide.LinesList[0]->EffReg());
    }
    ~Example()
    {
        form.reset();
        exchange.reset();
        session.reset();
    }
};

} // namespace dovaztest
