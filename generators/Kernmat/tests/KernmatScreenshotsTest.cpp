// Every window of Kernmat in both editions with the example databases, for scripts/screenshots: the
// main form before and after a matrix, the two choosers, the matrix browser, the Warning and About
// windows and the progress window.

#include "KernmatDialogs.h"
#include "KernmatMainForm.h"

#include "ExampleDatabases.h"
#include "MessageBox.h"
#include "ProgramTestFolder.h"
#include "ResponseTestSupport.h"
#include "WindowShots.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

TEST(Screenshots, KernmatWindows)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const auto& [edition, language] : ShotEditions) {
        TProgramTestFolder folder({B::Detectors, B::Analyzers, B::ResMatrices, B::AppSpecsDB, B::Configs});
        {
            TDbConnection db = folder.Open(B::Detectors);
            ResponseLibrary::Store(db, Example::HpgeDetector, Grid(8, 0.02, 0.2, false), GaussianPoints(8));
        }
        TMessageRecorder recorder;
        TKernmatSession session(folder.Path(), QStringList{QStringLiteral("Kernmat")}, edition);
        ASSERT_TRUE(session.Create());
        TKernmatMainForm form(session, folder.File("Kernmat.ini"));
        form.show();
        QApplication::processEvents();
        Shoot(form, "Kernmat", "main-empty", language);
        form.OpenDetectorChooser();
        auto* detectors = OpenWindow<TDetectorChooser>();
        ASSERT_NE(detectors, nullptr);
        Shoot(*detectors, "Kernmat", "detector-chooser", language);
        detectors->SelectRow(1);
        detectors->Act();
        QApplication::processEvents();
        form.OpenAnalyzerChooser();
        auto* analyzers = OpenWindow<TAnalyzerChooser>();
        ASSERT_NE(analyzers, nullptr);
        Shoot(*analyzers, "Kernmat", "analyzer-chooser", language);
        analyzers->Act();
        QApplication::processEvents();

        // The progress window as it stands in the middle of a matrix.
        bool shot = false;
        session.SetEventPump([&] {
            if (!shot && form.Progress()->isVisible() && form.Progress()->Rows()->text().startsWith("200 ")) {
                shot = true;
                Shoot(*form.Progress(), "Kernmat", "progress", language);
            }
        });
        form.ClickCalculate();
        session.SetEventPump([] { QCoreApplication::processEvents(); });
        EXPECT_TRUE(shot);
        Shoot(form, "Kernmat", "main", language);
        form.ClickReset();
        ShootOpenWindow("Form7", "Kernmat", "warning", language);
        form.OpenAbout();
        ShootOpenWindow("Form9", "Kernmat", "about", language);
        form.ClickSave();
        form.ClickReset(); // the browser opens with no matrix held
        form.OpenBrowser();
        ShootOpenWindow("Form6", "Kernmat", "matrices", language);
        form.close();
    }
}

} // namespace
