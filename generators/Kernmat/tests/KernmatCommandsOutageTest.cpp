// Kernmat's main form while the server of its databases is away: every command tells at most one
// message naming the database, the server and the reason, and works again once the server is back.

#include "KernmatMainForm.h"
#include "KernmatProgram.h"
#include "KernmatSession.h"

#include "ExampleDatabases.h"
#include "GeneratorOutageSweep.h"
#include "ResponseTestSupport.h"

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

TEST(KernmatCommandsOutage, EveryCommandOfTheMainFormToldOnceAndWorksWhenTheServerIsBack)
{
    SUITE_REQUIRE_PG();
    TProgramTestFolder folder({B::Detectors, B::Analyzers, B::ResMatrices, B::AppSpecsDB, B::Configs});
    {
        TDbConnection db = folder.Open(B::Detectors);
        ResponseLibrary::Store(db, Example::HpgeDetector, Grid(8, 0.02, 0.2, false), GaussianPoints(8));
    }
    SweepMainFormOnServer<TKernmatSession, TKernmatProgram>(
        folder, "Kernmat", "", {},
        {{"detector chooser", [](TKernmatMainForm& f) { f.OpenDetectorChooser(); }},
         {"analyzer chooser", [](TKernmatMainForm& f) { f.OpenAnalyzerChooser(); }},
         {"results browser", [](TKernmatMainForm& f) { f.OpenBrowser(); }}});
}

} // namespace
