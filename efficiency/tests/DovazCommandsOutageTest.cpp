// Every command of Dovazovizi's main window, and of the dialogs that read materials (a section's
// properties, the recalculation to another material), run while the server of the materials
// database is away: the program goes on, each command tells at most one message naming the
// database, the server and the reason, and once the server is back the same commands work without
// a new start. A start with the server away tells it once.

#include "DovazTestSupport.h"

#include "CommandSweep.h"
#include "DbLink.h"
#include "DovazMainForm.h"
#include "DovazPlotWidget.h"
#include "DovazTrees.h"
#include "EfMaterialsRecalcForm.h"
#include "EfNuclPropertiesForm.h"
#include "LMaterialsDataModule.h"
#include "SuiteCopy.h"
#include "SuiteSchema.h"
#include "TestPgHaltable.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace dovaz;

namespace {

// The materials and absorption databases copied onto the server database lab, linked from the
// materials folder that the settings file of dir names; the settings file's path.
QString MaterialsOnServer(const QTemporaryDir& dir, const TDbLink& lab)
{
    const QString materials = dir.filePath(QStringLiteral("materials"));
    QDir().mkpath(materials);
    for (const QString& base : {QStringLiteral("Materials"), QStringLiteral("Absorptions")}) {
        TDbConnection from =
            TDbConnection::OpenSQLite(QStringLiteral(SUITE_BIN_DIR "/Databases/%1.sqlite").arg(base));
        TDbLink link = lab;
        link.Schema = DefaultSchema(base);
        TDbConnection to = TDbConnection::Open(link);
        SuiteCopy::CopyBase(from, to, *SuiteSchema::FindBase(base), {});
        WriteLinkFile(QDir(materials).filePath(base + QStringLiteral(".udl")), link);
    }
    const QString settings = dir.filePath(QStringLiteral("EfficiencySettings.ini"));
    efftest::WriteText(settings,
                       QStringLiteral("[General_settings]\r\nMaterialsMDB=%1\r\nLanguage=English\r\n"
                                      "[Efficiency_calculation_settings]\r\nViewManualPage=1\r\n")
                           .arg(materials));
    return settings;
}

TEST(DovazCommandsOutage, EveryCommandOfTheMainWindowToldOnceAndWorksWhenTheServerIsBack)
{
    SUITE_REQUIRE_PG();
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    const TDbLink lab = server.NewDatabase();

    QTemporaryDir dir;
    const QString settings = MaterialsOnServer(dir, lab);

    TMessageRecorder messages;
    TDovazSession session(dir.path(), settings);
    ASSERT_TRUE(session.Engine().MaterialsConnected()) << messages.Texts().join('\n').toStdString();
    ASSERT_GT(session.MaterialsList().size(), 1);
    TFrmEffEngine form(session, nullptr);
    form.resize(1200, 700);
    form.show();
    TFrmNuclProp properties(session, &form);
    // A calculated source whose sections are of water behind a wall of water, the last one shown
    // in the section's dialog: the material dialogs and the corrections work on materials. Put back
    // once the server is back, as the sweep's new document threw it away.
    const QString src = dir.filePath(QStringLiteral("sources.src"));
    efftest::WriteSourceFile(src);
    TMaterial water;
    ASSERT_TRUE(water.LoadFromDB(QStringLiteral("Water"), *session.Engine().MaterialsDb->matConnection(),
                                 session.Engine().MaterialsDb->absConnection(), false));
    const auto calculatedSource = [&] {
        session.ReplaceEngine(efftest::MeasuredDocument(src, QString()));
        session.Engine().LoadSRCFile();
        form.Actions().CalculateFromSource(efftest::SetName, efftest::SourceName);
        form.Actions().ChangeZones(form.Plot()->CurrentView());
        form.Actions().AddZone(form.Plot()->CurrentView());
        for (auto& s : session.Engine().EffNuclideList) {
            s->Thick = 5;
            s->CommonData.Material = water;
            s->CommonData.Density = 1.0;
            s->CommonData.Layers = QStringLiteral("Water;0.5;0.02;1}");
        }
        session.Engine().ValidMaterial = QStringList{QStringLiteral("Water")};
        form.Refresh();
        form.LinesTree()->expandAll();
        const effreg::TSection& last = *session.Engine().EffNuclideList.back();
        form.LinesTree()->FocusLine(last.SectNo, last.Nuclide.LinesList[0]->LibEnergy(),
                                    last.Nuclide.LinesList[0]->EffReg());
        properties.ShowSection(last.SectNo);
    };
    calculatedSource();
    ASSERT_FALSE(session.Engine().EffNuclideList.empty());
    TFrmMaterialsRecalc recalc(session, -1, &form);
    properties.show();
    recalc.show();
    QCoreApplication::processEvents();
    messages.Clear();

    const std::vector<int> told = suite::test::SweepAwayAndBack(
        {{"main window",
          &form,
          {{"action actExit", "closes the window and ends the program"}},
          {"action actClear", "action actNew"}},
         {"section properties", &properties, {}},
         {"recalculation to another material", &recalc, {}}},
        {lab.Database + QStringLiteral(".materials"), QStringLiteral("on the server ") + lab.Host}, messages,
        [&] { return server.Halt(); },
        [&] {
            const bool resumed = server.Resume();
            calculatedSource();
            return resumed;
        });
    EXPECT_GT(told[0] + told[1] + told[2], 0) << "the commands over materials read the server";
    EXPECT_TRUE(form.isVisible()) << "the program goes on";
}

} // namespace

TEST(DovazCommandsOutage, AStartWithTheMaterialsServerAwayTellsItOnce)
{
    SUITE_REQUIRE_PG();
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    const TDbLink lab = server.NewDatabase();
    QTemporaryDir dir;
    const QString settings = MaterialsOnServer(dir, lab);
    ASSERT_TRUE(server.Halt());
    TMessageRecorder messages;
    {
        TDovazSession session(dir.path(), settings);
        EXPECT_FALSE(session.Engine().MaterialsConnected());
    }
    ASSERT_EQ(messages.Texts().size(), 1) << messages.Texts().join('\n').toStdString();
    const QString text = messages.Texts().front();
    for (const QString& part :
         {lab.Database, QStringLiteral("on the server ") + lab.Host, QStringLiteral("cannot be reached")})
        EXPECT_TRUE(text.contains(part)) << text.toStdString() << "\nnames no " << part.toStdString();
    EXPECT_TRUE(server.Resume());
}
