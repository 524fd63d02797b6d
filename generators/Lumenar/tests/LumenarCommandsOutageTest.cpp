// Lumenar's main form while the server of its databases is away: every command tells at most one
// message naming the database, the server and the reason, and works again once the server is back.

#include "LumenarMainForm.h"
#include "LumenarProgram.h"
#include "LumenarSession.h"
#include "LumenarTestFolder.h"

#include "GeneratorOutageSweep.h"

#include <gtest/gtest.h>

namespace {

TEST(LumenarCommandsOutage, EveryCommandOfTheMainFormToldOnceAndWorksWhenTheServerIsBack)
{
    SUITE_REQUIRE_PG();
    TLumenarTestFolder folder;
    SweepMainFormOnServer<TLumenarSession, TLumenarProgram>(
        folder, "Lumenar", "", {},
        {{"configuration chooser", [](TLumenarMainForm& f) { f.OpenChooser(); }},
         {"results browser", [](TLumenarMainForm& f) { f.OpenBrowser(); }}});
}

} // namespace
