// Every command of Tessarin's windows (the main window and each dialog it opens), run while the
// materials database's server is away: the program goes on, each command tells at most one
// message naming the database, the server and the reason, and once the server is back the same
// commands work without a new start.

#include "AttenuationForms.h"
#include "CommandSweep.h"
#include "CompoundSearchForm.h"
#include "IniFile.h"
#include "MaterialEditForm.h"
#include "MessageBox.h"
#include "TessarinMainForm.h"
#include "TessarinSession.h"
#include "TessarinTestDatabases.h"
#include "TestPgHaltable.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TessarinCommandsOutage, EveryCommandOfEveryWindowToldOnceAndWorksWhenTheServerIsBack)
{
    SUITE_REQUIRE_PG();
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    const TDbLink lab = server.NewDatabase();
    TTessarinFolder folder(TDbProvider::PostgreSQL, lab);
    TIniFile ini(folder.File(QStringLiteral("cont.ini")));

    TMessageRecorder messages;
    TTessarinSession session;
    QString error;
    ASSERT_TRUE(session.Open(folder.Path(), TTessarinSettings(), error)) << error.toStdString();
    TfrmTessarin window(session, ini);
    window.show();
    window.SelectNumber(1);
    QCoreApplication::processEvents();
    ASSERT_GT(window.Model().rowCount(), 1);
    TMaterial material;
    ASSERT_TRUE(material.LoadFromDB(1, session.Materials(), nullptr, false));

    // The dialogs the main window opens, open beside it: their commands are swept as well. The
    // periodic table reads the server only when it opens (the main window's command) and its
    // clicks only zoom.
    TEditMaterialForm edit(session, material, ini, &window);
    TCompoundSearch search(session, material, window.Loader(), window.Recent(), ini, &window);
    TAdsForm attenuation(session, material.ShortName(false), ini, &window);
    TfrmSectionByEn coefficient(session, 1, ini, &window);
    const std::vector<suite::test::TSweptWindow> windows{
        {"main window", &window, {{"button btnClose", "closes the window and ends the program"}}},
        {"material", &edit, {}},
        {"compound search", &search, {}},
        {"attenuation", &attenuation, {}},
        {"coefficient at an energy", &coefficient, {}},
    };
    for (const auto& w : windows)
        w.Window->show();
    QCoreApplication::processEvents();

    const QStringList names{lab.Database + QStringLiteral(".materials"), QStringLiteral("on the server ") + lab.Host};
    const std::vector<int> told = suite::test::SweepAwayAndBack(
        windows, names, messages, [&] { return server.Halt(); }, [&] { return server.Resume(); });
    EXPECT_GT(told[0], 0) << "the main window's commands read the server";
    EXPECT_TRUE(window.isVisible()) << "the program goes on";
}

} // namespace
