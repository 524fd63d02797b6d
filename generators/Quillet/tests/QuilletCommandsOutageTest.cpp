// Quillet's main form while the server of its databases is away: every command tells at most one
// message naming the database, the server and the reason, and works again once the server is back.

#include "QuilletMainForm.h"
#include "QuilletProgram.h"
#include "QuilletSession.h"
#include "QuilletTestFolder.h"

#include "GeneratorOutageSweep.h"

#include <gtest/gtest.h>

namespace {

TEST(QuilletCommandsOutage, EveryCommandOfTheMainFormToldOnceAndWorksWhenTheServerIsBack)
{
    SUITE_REQUIRE_PG();
    TQuilletTestFolder folder;
    SweepMainFormOnServer<TQuilletSession, TQuilletProgram>(
        folder, "Quillet", "", {},
        {{"detector chooser", [](TQuilletMainForm& f) { f.OpenChooser(); }},
         {"results browser", [](TQuilletMainForm& f) { f.OpenBrowser(); }}});
}

} // namespace
