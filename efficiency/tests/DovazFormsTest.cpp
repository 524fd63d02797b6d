// The main window frame over the session: caption, view-mode bar, actions and the close request.
#include "DovazTestSupport.h"

#include "DovazExchange.h"
#include "DovazMainForm.h"
#include "Screenshots.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>

using namespace dovaz;

namespace {

class DovazForms : public dovaztest::DovazFixture {
protected:
    // Besides the .efr file this leaves sources.src in the test folder, and the test passes that
    // file on the command line.
    QString WriteEfr(const QString& name)
    {
        const QString src = Path("sources.src");
        efftest::WriteSourceFile(src);
        auto e = efftest::MeasuredDocument(src, QString());
        e->LoadSRCFile();
        e->CalcEfficiency(efftest::SetName, efftest::SourceName, true);
        efftest::BuildSections(*e, efftest::SourceName, efftest::Geometry);
        const QString file = Path(name);
        e->SaveEfrFile(file, effreg::TMaterialFormat::FMNew, QStringLiteral("English"));
        return file;
    }
};

TEST_F(DovazForms, TheWindowShowsTheSessionsStateAndAsksBeforeClosing)
{
    const QString efr = WriteEfr("a.efr");
    auto session = NewSession();
    TDovazExchange exchange(*session);
    session->ProcessCommandLine({efr, "", "", Path("sources.src")});
    TFrmEffEngine form(*session, &exchange);
    // The files are opened after the window was built, so the caption and actions checked below
    // show that the window follows the session and does not only read it once.
    session->OpenStartupFiles();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Dovazovizi [%1]").arg(efr));
    EXPECT_FALSE(form.findChild<QWidget*>("pnlViewMode")->isHidden()) << "a source file on the command line: view mode";
    // isHidden() tells whether a widget itself was hidden. The window is never shown here, so
    // isVisible() would be false for every child and would prove nothing.
    EXPECT_TRUE(form.findChild<QWidget*>("cgpnlTools")->isHidden());
    EXPECT_FALSE(form.findChild<QAction*>("actSave")->isEnabled()) << "nothing changed yet";
    EXPECT_TRUE(form.findChild<QAction*>("actSaveAs")->isEnabled());
    EXPECT_TRUE(form.findChild<QAction*>("actSendEfrToLV")->isEnabled());
    EXPECT_FALSE(form.findChild<QAction*>("actStartSrcbook")->isEnabled()) << "no Srcbook beside the program";

    session->PutToUndoList();
    // The undo step was taken directly on the session, so the change is announced by hand before
    // the action is checked.
    session->Changed();
    EXPECT_TRUE(form.findChild<QAction*>("actSave")->isEnabled());
    messages->Answer(mbCancel);
    QCloseEvent cancelled;
    // sendEvent returns after the event was handled. A new event counts as accepted, so a
    // cancelled close has to refuse it explicitly.
    QCoreApplication::sendEvent(&form, &cancelled);
    EXPECT_FALSE(cancelled.isAccepted());

    // Closing stores the window's size with the settings; the next window takes it.
    form.resize(900, 640);
    messages->Answer(mbNo);
    QCloseEvent accepted;
    QCoreApplication::sendEvent(&form, &accepted);
    EXPECT_TRUE(accepted.isAccepted());
    {
        // A second session and window are needed because the size is carried over by the stored
        // settings, not by the first window.
        auto next = NewSession();
        TFrmEffEngine again(*next, nullptr);
        EXPECT_EQ(again.size(), QSize(900, 640));
    }

    // The first window still exists after its close was accepted, and it must go on following its
    // session.
    session->NewAction();
    EXPECT_EQ(form.windowTitle(), "Dovazovizi");
    EXPECT_TRUE(form.findChild<QWidget*>("pnlViewMode")->isHidden());
    EXPECT_EQ(form.findChild<QLabel*>("StatusPanel0")->text(), "Geometry: ");
}

} // namespace
