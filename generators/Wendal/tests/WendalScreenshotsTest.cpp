// Every window of Wendal in both editions with the example set-up, for scripts/screenshots: the
// main form with a calculated spectrum on both vertical scales, the three grid windows, the
// Warning and About windows and the progress window.

#include "WendalDialogs.h"
#include "WendalMainForm.h"
#include "WendalTestSetup.h"

#include "MessageBox.h"
#include "WindowShots.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Walks one interactive session from an empty form to a stored result, since the later windows
// need the state that the earlier steps leave behind.
TEST(Screenshots, WendalWindows)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const auto& [edition, language] : ShotEditions) {
        // A fresh folder for each edition: with a shared one, the save below would find the row of
        // the edition before and ask whether to replace it.
        TProgramTestFolder folder(WendalLinks());
        int n = 0;
        PrepareWendalFolder(folder, n);
        TMessageRecorder recorder;
        TWendalSession session(folder.Path(), QStringList{QStringLiteral("Wendal")}, edition);
        ASSERT_TRUE(session.Create());
        TWendalMainForm form(session, folder.File("Wendal.ini"));
        form.show();
        QApplication::processEvents();
        Shoot(form, "Wendal", "main-empty", language);
        form.OpenSpectrumChooser();
        auto* spectra = OpenWindow<TSpectrumChooser>();
        ASSERT_NE(spectra, nullptr);
        Shoot(*spectra, "Wendal", "spectrum-chooser", language);
        spectra->Act();
        QApplication::processEvents();
        form.OpenMatrixChooser();
        auto* matrices = OpenWindow<TMatrixChooser>();
        ASSERT_NE(matrices, nullptr);
        Shoot(*matrices, "Wendal", "matrix-chooser", language);
        matrices->Act();
        QApplication::processEvents();

        // The form is built before the signals are emitted, as a signal reaches only receivers
        // already connected. No calculation runs here: the two emits alone put the progress at 40
        // of 100.
        TWendalProgressForm progress(session, &form);
        emit session.ProgressStage(session.Texts().CalculationCaption, 100);
        emit session.ProgressChanged(40);
        Shoot(progress, "Wendal", "progress", language);
        progress.Finish();

        form.ClickCalculate();
        Shoot(form, "Wendal", "main", language);
        form.ClickLogY();
        // Carries out pending deleteLater() deletions at once; processEvents() can leave them
        // queued.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Shoot(form, "Wendal", "main-log", language);
        form.ClickLogY();
        // Reset comes before the save, while the calculated result is still unsaved and there is
        // something to warn about.
        form.ClickReset();
        ShootOpenWindow("Form7", "Wendal", "warning", language);
        form.OpenAbout();
        ShootOpenWindow("Form9", "Wendal", "about", language);
        // Saved before the browser opens, so that the results window has a row to list.
        form.ClickSave();
        form.OpenBrowser();
        ShootOpenWindow("Form5", "Wendal", "results", language);
        form.close();
    }
}

} // namespace
