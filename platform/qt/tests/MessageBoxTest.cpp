/*
 * Checks who answers a message: a fixed rule when no handler is installed, the script of a
 * TMessageRecorder, or a real box shown by TWidgetMessageHandler. The current handler is shared
 * state, so the widget tests keep the previous one and set it again, while a recorder does this
 * through its lifetime. Showing a box blocks until it is answered, so the widget tests hand their
 * clicks and checks to OnNextModal before the call that opens it.
 */
#include "MessageBox.h"

#include "NextModal.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(MessageBox, HeadlessAnswersNoOrCancel)
{
    // No wins over Cancel when both are offered, unlike closing a widget box, where mbYesNoCancel
    // gives mbCancel. An empty set counts as a plain OK box.
    const struct {
        TMsgButtons buttons;
        TMsgButton answer;
    } cases[] = {{mbYesNo, mbNo}, {mbYesNoCancel, mbNo}, {mbOkCancel, mbCancel}, {mbOk, mbOk},
                 {mbAbort | mbRetry | mbIgnore, mbAbort}, {mbNone, mbOk}};
    for (const auto& c : cases)
        EXPECT_EQ(HeadlessAnswer(c.buttons), c.answer) << c.buttons;
    EXPECT_FALSE(MessageBox::Confirm("Lumenar: Question", "Delete?")); // no handler installed
}

TEST(MessageBox, RecorderKeepsMessagesAndGivesScriptedAnswers)
{
    TMessageRecorder recorder;
    recorder.Answer(mbYes);
    EXPECT_TRUE(MessageBox::Confirm("Connection", "Retry?"));
    MessageBox::Error("Lumenar: Error", "Error connection to Materials.mdb database");
    EXPECT_EQ(MessageBox::Question("Q", "Save?", mbYesNoCancel), mbNo); // script used up: headless
    // Messages are kept whether their answer came from the script or not. The assertion stops the
    // test before the index below could run past the end.
    ASSERT_EQ(recorder.Messages().size(), 3u);
    EXPECT_EQ(recorder.Messages()[1].Kind, TMsgKind::Error);
    EXPECT_EQ(recorder.Messages()[1].Caption, "Lumenar: Error");
    EXPECT_EQ(recorder.Texts(), QStringList({"Retry?", "Error connection to Materials.mdb database", "Save?"}));

    recorder.Answer(mbRetry);
    // A scripted answer the box does not offer is a mistake in the test, so it throws instead of
    // being returned.
    EXPECT_THROW(MessageBox::Confirm("C", "Yes or no?"), std::logic_error); // Retry not offered
}

TEST(MessageBox, RecordersNestAndRestoreTheHandler)
{
    IMessageHandler* before = MessageBox::Handler();
    {
        TMessageRecorder outer;
        {
            TMessageRecorder inner;
            MessageBox::Information("I", "inner");
            EXPECT_EQ(inner.Messages().size(), 1u);
        }
        MessageBox::Warning("W", "outer");
        // Only the innermost recorder receives a message, so "inner" is absent here. Recorders
        // must end in reverse order of creation, which the nested scopes ensure.
        EXPECT_EQ(outer.Texts(), QStringList({"outer"}));
    }
    EXPECT_EQ(MessageBox::Handler(), before);
}

// Every kind of box the programs show: a title bar without minimise and maximise buttons, a close
// button exactly when closing answers the question (and then closing gives that answer), none
// where a button must be chosen (close and Escape then leave the box open).
TEST(MessageBox, WidgetBoxesHaveOnlyACloseButtonAndOnlyWhereClosingAnswers)
{
    TWidgetMessageHandler widgets;
    IMessageHandler* const previous = MessageBox::SetHandler(&widgets);
    const struct
    {
        TMsgKind Kind;
        TMsgButtons Buttons;
        TMsgButton OnClose; // mbNone: no close button
    } cases[] = {
        {TMsgKind::Information, mbOk, mbOk},
        {TMsgKind::Warning, mbOk, mbOk},
        {TMsgKind::Error, mbOk, mbOk},
        {TMsgKind::Error, mbNone, mbOk},
        {TMsgKind::Confirmation, mbYesNo, mbNo},
        {TMsgKind::Confirmation, mbYesNoCancel, mbCancel},
        {TMsgKind::Confirmation, mbOkCancel, mbCancel},
        {TMsgKind::Warning, mbAbort | mbRetry | mbIgnore, mbAbort},
        {TMsgKind::Confirmation, mbYes | mbYesToAll | mbNoToAll, mbNone},
        {TMsgKind::Warning, mbRetry | mbIgnore, mbNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Buttons);
        EXPECT_EQ(CloseAnswer(c.Buttons), c.OnClose);
        TMsgButton chosen = mbNone;
        // The callback runs inside MessageBox::Show below, so it can refer to the locals of this
        // round. A failed ASSERT_NE leaves only the callback, not the test.
        suite::test::OnNextModal([&](QWidget& window) {
            auto* box = qobject_cast<QMessageBox*>(&window);
            ASSERT_NE(box, nullptr);
            const Qt::WindowFlags flags = box->windowFlags();
            // The window system keeps to the buttons the flags list only under CustomizeWindowHint.
            EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
            EXPECT_TRUE(flags & Qt::WindowTitleHint);
            EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), c.OnClose != mbNone);
            if (c.OnClose != mbNone) {
                box->close();
                return;
            }
            // Neither this close nor the Escape after it may end the box; the single visibility
            // check covers both.
            box->close();
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
            EXPECT_TRUE(box->isVisible()) << "a box without a refusal waits for a button";
            // The two rows without a close answer offer either Retry or YesToAll, so one of these
            // can be clicked to end the box.
            chosen = c.Buttons & mbRetry ? mbRetry : mbYesToAll;
            box->button(chosen == mbRetry ? QMessageBox::Retry : QMessageBox::YesToAll)->click();
        });
        const TMsgButton answer = MessageBox::Show({c.Kind, QStringLiteral("Lumenar: Confirm"), QStringLiteral("Go on?"), c.Buttons});
        // Closing must give the row's OnClose; otherwise the answer is the button clicked in the
        // callback.
        EXPECT_EQ(answer, c.OnClose != mbNone ? c.OnClose : chosen);
    }
    MessageBox::SetHandler(previous);
}

// A box belongs to the window it speaks for: the modal dialog open, else the program's window. A
// window manager then keeps it over that window instead of placing it as a window of its own.
TEST(MessageBox, WidgetBoxesBelongToTheWindowTheySpeakFor)
{
    TWidgetMessageHandler widgets;
    IMessageHandler* const previous = MessageBox::SetHandler(&widgets);
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Program"));
    main.show();
    for (const bool fromDialog : {false, true}) {
        SCOPED_TRACE(fromDialog ? "from a modal dialog" : "from the main window");
        // The dialog exists in both rounds but is opened only in the second, so the owner must be
        // picked by what is open and modal, not by what has been created.
        QDialog dialog(&main);
        QWidget* owner = &main;
        QWidget* ownerSeen = nullptr;
        QWindow* transientSeen = nullptr;
        // Parent and transient parent are noted while the box is still open and compared after it
        // has gone.
        const auto answer = [&](QWidget& window) {
            ownerSeen = window.parentWidget();
            transientSeen = window.windowHandle() ? window.windowHandle()->transientParent() : nullptr;
            window.close();
        };
        if (fromDialog) {
            owner = &dialog;
            // The outer callback runs once the dialog is open and only then registers the inner
            // one, so that the error box is the next modal window. Without reject(), dialog.exec()
            // would not return.
            suite::test::OnNextModal([&](QWidget&) {
                suite::test::OnNextModal(answer);
                MessageBox::Error(QStringLiteral("Program: Error"), QStringLiteral("Refused"));
                dialog.reject();
            });
            dialog.exec();
        } else {
            suite::test::OnNextModal(answer);
            MessageBox::Error(QStringLiteral("Program: Error"), QStringLiteral("Refused"));
        }
        EXPECT_EQ(ownerSeen, owner);
        // Without this check two null handles would compare equal and the next line would prove
        // nothing.
        ASSERT_NE(owner->windowHandle(), nullptr);
        EXPECT_EQ(transientSeen, owner->windowHandle());
    }
    MessageBox::SetHandler(previous);
}

} // namespace
