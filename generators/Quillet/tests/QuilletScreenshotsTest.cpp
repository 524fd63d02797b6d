// Every window of Quillet in both editions with the example databases, for scripts/screenshots:
// the main form with its energy grid and after a calculation, the detector chooser, the response
// browser, the Parameters, Attention and About windows, and the progress window of a hidden run.

#include "QuilletDialogs.h"
#include "QuilletMainForm.h"
#include "QuilletProgram.h"
#include "QuilletTestFolder.h"

#include "MessageBox.h"
#include "WindowShots.h"

#include <gtest/gtest.h>

namespace {

TEST(Screenshots, QuilletWindows)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const auto& [edition, language] : ShotEditions) {
        TQuilletTestFolder folder;
        TMessageRecorder recorder;
        {
            TQuilletSession session(folder.Path(), CommandLineWords("/opt/suite/bin/Quillet DN=1 NP=12 EMIN=50 EMAX=1500 NMIN=0 NMAX=1"),
                                    edition);
            TQuilletProgram program(session, folder.File("Quillet.ini"));
            ASSERT_TRUE(program.Start());
            TQuilletMainForm* form = program.MainForm();
            QCoreApplication::processEvents();
            Shoot(*form, "Quillet", "main-grid", language);
            form->ClickLogX();
            Shoot(*form, "Quillet", "main-grid-linear", language);
            form->ClickLogX();
            form->ClickCalculate();
            ASSERT_TRUE(WaitFor([&] { return session.Idle() && session.HasResults(); }));
            Shoot(*form, "Quillet", "main", language);
            form->OpenParameters();
            ShootOpenWindow("Form7", "Quillet", "parameters", language);
            form->OpenAbout();
            ShootOpenWindow("Form2", "Quillet", "about", language);
            form->ClickReset();
            ShootOpenWindow("Form6", "Quillet", "attention", language);
            form->ClickSave();
            form->OpenBrowser();
            ShootOpenWindow("Form4", "Quillet", "responses", language);
        }
        {
            TQuilletSession session(folder.Path(), CommandLineWords("/opt/suite/bin/Quillet"), edition);
            TQuilletProgram program(session, folder.File("Quillet.ini"));
            ASSERT_TRUE(program.Start());
            QCoreApplication::processEvents();
            program.MainForm()->OpenChooser();
            ShootOpenWindow("Form3", "Quillet", "chooser", language);
        }
        {
            TQuilletSession session(folder.Path(), CommandLineWords("/opt/suite/bin/Quillet DN=1 VI=0"), edition);
            TProgressForm progress(session);
            ASSERT_TRUE(session.Create());
            // As it stands in the middle of a run.
            emit session.ProgressChanged(TQuilletProgress{"319 keV", 6, 12, 600000, "00:00:08"});
            Shoot(progress, "Quillet", "progress", language);
        }
    }
}

} // namespace
