// Every window of Lumenar in both editions with the example databases, for scripts/screenshots:
// the main form after a calculation, the chooser, the spectra browser, the Parameters, Warning and
// About windows, and the progress window of a hidden run.

#include "LumenarDialogs.h"
#include "LumenarMainForm.h"
#include "LumenarProgram.h"
#include "LumenarTestFolder.h"

#include "MessageBox.h"
#include "WindowShots.h"

#include <gtest/gtest.h>

namespace {

TEST(Screenshots, LumenarWindows)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const auto& [edition, language] : ShotEditions) {
        TLumenarTestFolder folder;
        TMessageRecorder recorder;
        {
            TLumenarSession session(folder.Path(), CommandLineWords("/opt/suite/bin/Lumenar CN=2 NMIN=0 NMAX=1"), edition);
            TLumenarProgram program(session, folder.File("Lumenar.ini"));
            ASSERT_TRUE(program.Start());
            TLumenarMainForm* form = program.MainForm();
            QCoreApplication::processEvents();
            form->ClickCalculate();
            ASSERT_TRUE(WaitFor([&] { return session.Idle() && session.HasResults(); }));
            Shoot(*form, "Lumenar", "main", language);
            form->OpenParameters();
            ShootOpenWindow("Form7", "Lumenar", "parameters", language);
            form->OpenAbout();
            ShootOpenWindow("Form8", "Lumenar", "about", language);
            form->ClickReset();
            ShootOpenWindow("Form6", "Lumenar", "warning", language);
            form->ClickSave();
            form->OpenBrowser();
            ShootOpenWindow("Form2", "Lumenar", "spectra", language);
        }
        {
            TLumenarSession session(folder.Path(), CommandLineWords("/opt/suite/bin/Lumenar"), edition);
            TLumenarProgram program(session, folder.File("Lumenar.ini"));
            ASSERT_TRUE(program.Start());
            QCoreApplication::processEvents();
            program.MainForm()->OpenChooser();
            ShootOpenWindow("Form3", "Lumenar", "chooser", language);
        }
        {
            TLumenarSession session(folder.Path(), CommandLineWords("/opt/suite/bin/Lumenar CN=2 VI=0 NMIN=1000 NMAX=2000"), edition);
            TProgressForm progress(session);
            ASSERT_TRUE(session.Create());
            // As it stands in the middle of a run.
            emit session.ProgressChanged(1200000, 60, "00:00:42");
            Shoot(progress, "Lumenar", "progress", language);
        }
    }
}

} // namespace
