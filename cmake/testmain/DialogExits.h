// Every road out of an editing dialog after a change to each of its fields, as a user takes them:
// the Exit (or Close) button, the close box, Escape, a click on OK (or Save) and Return. What the
// user changed must be saved, or a question asked, or the change refused with the dialog kept open
// on its field, or (Return) the dialog kept open with the change in its field; never dropped
// without a word.
#pragma once

#include "DialogWindow.h"
#include "MessageBox.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace suite::test {

enum class TExit
{
    ExitButton,
    CloseBox,
    Escape,
    AcceptButton,
    Return
};

inline const char* ExitName(TExit exit)
{
    switch (exit) {
    case TExit::ExitButton:
        return "Exit";
    case TExit::CloseBox:
        return "close box";
    case TExit::Escape:
        return "Escape";
    case TExit::AcceptButton:
        return "OK";
    case TExit::Return:
        return "Return";
    }
    return "";
}

// What became of a change: saved; asked about; refused with the dialog open on its field; kept in
// the open dialog (a Return that presses no button, a check of another field that says why); or
// dropped.
enum class TFate
{
    Saved,
    Asked,
    Refused,
    Kept,
    Dropped
};

inline const char* FateName(TFate fate)
{
    switch (fate) {
    case TFate::Saved:
        return "saved";
    case TFate::Asked:
        return "asked";
    case TFate::Refused:
        return "refused";
    case TFate::Kept:
        return "kept open with the change";
    case TFate::Dropped:
        return "dropped without a word";
    }
    return "";
}

// A field of a dialog and how a user changes it. Without Change the field is changed by its kind:
// text typed at the end of a line edit, a number within the limits typed into a number box (or, with
// Beyond, a number beyond them), the next entry of a list, a check or option button clicked, in a group
// of option buttons the first one not chosen.
struct TDialogField
{
    const char* Name;
    bool Beyond = false;
    std::function<void(QWidget& field)> Change = {};
};

struct TDialogCase
{
    std::string Name;
    std::function<std::unique_ptr<QDialog>()> Open;
    const char* Accept; // the OK or Save button's object name; nullptr when the dialog has none
    const char* Exit;   // the Exit or Close button's object name; nullptr when the dialog has none
    std::vector<TDialogField> Fields;
    // Whether the dialog, left, kept the change where it keeps what it edits (for dialogs that take
    // a change as it is made); nullptr: a dialog closed by OK saved.
    std::function<bool(QDialog&)> Saved = {};
};

namespace detail {

inline void TypeInto(QWidget& field, const QString& text)
{
    field.setFocus();
    if (auto* box = qobject_cast<QAbstractSpinBox*>(&field))
        box->selectAll();
    else if (auto* edit = qobject_cast<QLineEdit*>(&field))
        edit->selectAll();
    QTest::keyClicks(&field, text);
}

inline QString NumberWithin(const QAbstractSpinBox& box)
{
    if (auto* whole = qobject_cast<const QSpinBox*>(&box))
        return QString::number(whole->value() < whole->maximum() ? whole->value() + 1 : whole->value() - 1);
    auto* real = qobject_cast<const QDoubleSpinBox*>(&box);
    const double step = real->singleStep() > 0 ? real->singleStep() : 1;
    const double v = real->value() + step <= real->maximum() ? real->value() + step : real->value() - step;
    return real->locale().toString(v, 'f', real->decimals());
}

inline QString NumberBeyond(const QAbstractSpinBox& box)
{
    if (auto* whole = qobject_cast<const QSpinBox*>(&box))
        return whole->maximum() < 214748364 ? QString::number(qint64(whole->maximum()) * 10 + 1)
                                            : QString::number(qint64(whole->minimum()) - 1);
    // Digits only, as a user types them (a box refuses the "e" of an exponent on its own).
    auto* real = qobject_cast<const QDoubleSpinBox*>(&box);
    return real->maximum() < 1e17 ? QString::number(real->maximum() * 10 + 1, 'f', 0)
                                  : QString::number(real->minimum() - 1, 'f', 0);
}

inline void ChangeByKind(QWidget& field, bool beyond)
{
    if (qobject_cast<QDateTimeEdit*>(&field)) {
        field.setFocus(); // a step back: a date may not lie ahead of today
        QTest::keyClick(&field, Qt::Key_Down);
    } else if (auto* box = qobject_cast<QAbstractSpinBox*>(&field)) {
        TypeInto(field, beyond ? NumberBeyond(*box) : NumberWithin(*box));
    } else if (auto* edit = qobject_cast<QLineEdit*>(&field)) {
        edit->setFocus();
        edit->end(false);
        QTest::keyClicks(edit, QStringLiteral("7"));
    } else if (auto* list = qobject_cast<QComboBox*>(&field)) {
        list->setFocus();
        if (list->count() < 2 && list->isEditable()) {
            list->lineEdit()->end(false);
            QTest::keyClicks(list->lineEdit(), QStringLiteral("7"));
        } else {
            list->setCurrentIndex((list->currentIndex() + 1) % list->count());
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(&field)) {
        button->setFocus();
        button->click();
    } else if (QRadioButton* option = [&field]() -> QRadioButton* {
                   for (QRadioButton* o : field.findChildren<QRadioButton*>())
                       if (!o->isChecked())
                           return o;
                   return nullptr;
               }()) {
        option->setFocus();
        option->click();
    } else {
        ADD_FAILURE() << "no way to change " << field.metaObject()->className();
    }
}

} // namespace detail

// Changes the field, leaves the dialog by the exit and tells what became of the change.
inline TFate LeaveAfterChange(const TDialogCase& c, const TDialogField& f, TExit exit,
                              TMessageRecorder& messages)
{
    std::unique_ptr<QDialog> dialog = c.Open();
    if (!dialog) {
        ADD_FAILURE() << "no dialog";
        return TFate::Dropped;
    }
    // A dialog that frees itself when closed is held by the test instead.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->show();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    auto* field = dialog->findChild<QWidget*>(QString::fromLatin1(f.Name));
    if (!field) {
        ADD_FAILURE() << "no field " << f.Name;
        return TFate::Dropped;
    }
    // The field's own state and those of the controls inside it (a group of option buttons).
    const auto state = [field] {
        return FieldState(*field).value_or(QString()) + u'\n' + FieldStates(*field).join(u'\n');
    };
    const QString before = state();
    if (f.Change)
        f.Change(*field);
    else
        detail::ChangeByKind(*field, f.Beyond);
    EXPECT_NE(state(), before) << f.Name << " did not change";
    messages.Clear();
    QAbstractButton* accept =
        c.Accept ? dialog->findChild<QAbstractButton*>(QString::fromLatin1(c.Accept)) : nullptr;
    QAbstractButton* exitButton =
        c.Exit ? dialog->findChild<QAbstractButton*>(QString::fromLatin1(c.Exit)) : nullptr;
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get();
    switch (exit) {
    case TExit::ExitButton:
        EXPECT_TRUE(exitButton) << c.Exit;
        if (exitButton)
            QTest::mouseClick(exitButton, Qt::LeftButton);
        break;
    case TExit::CloseBox:
        dialog->close();
        break;
    case TExit::Escape:
        QTest::keyClick(focused, Qt::Key_Escape);
        break;
    case TExit::AcceptButton:
        EXPECT_TRUE(accept) << c.Accept;
        if (accept)
            QTest::mouseClick(accept, Qt::LeftButton);
        break;
    case TExit::Return:
        QTest::keyClick(focused, Qt::Key_Return);
        break;
    }
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();

    bool asked = false, told = false;
    for (const TMessage& m : messages.Messages()) {
        if (m.Kind == TMsgKind::Confirmation || (m.Buttons & (mbYes | mbNo)))
            asked = true;
        else if (m.Kind == TMsgKind::Warning || m.Kind == TMsgKind::Error)
            told = true;
    }
    const bool open = dialog->isVisible();
    const bool onField =
        QApplication::focusWidget() == field || field->isAncestorOf(QApplication::focusWidget());
    TFate fate = TFate::Dropped;
    if (asked)
        fate = TFate::Asked;
    else if (open && told && onField)
        fate = TFate::Refused;
    else if (c.Saved ? c.Saved(*dialog) : (!open && dialog->result() == QDialog::Accepted))
        fate = TFate::Saved;
    else if (open && state() != before) // the change stays in the open dialog (perhaps reformatted)
        fate = TFate::Kept;
    dialog->hide();
    return fate;
}

// Runs every exit after a change of every field of every dialog. A change within the limits must be
// saved, asked about or kept; a number beyond its box's limits must be refused on its field.
inline void ExpectNoChangeDroppedSilently(const std::vector<TDialogCase>& cases)
{
    for (const TDialogCase& c : cases)
        for (const TDialogField& f : c.Fields)
            for (TExit exit :
                 {TExit::ExitButton, TExit::CloseBox, TExit::Escape, TExit::AcceptButton, TExit::Return}) {
                if ((exit == TExit::ExitButton && !c.Exit) || (exit == TExit::AcceptButton && !c.Accept))
                    continue;
                SCOPED_TRACE(c.Name + ", " + f.Name + (f.Beyond ? " beyond its limits" : "") + ", " +
                             ExitName(exit));
                TMessageRecorder messages;
                const TFate fate = LeaveAfterChange(c, f, exit, messages);
                if (f.Beyond)
                    EXPECT_EQ(fate, TFate::Refused) << FateName(fate) << "\n"
                                                    << messages.Texts().join(u'\n').toStdString();
                else
                    EXPECT_NE(fate, TFate::Dropped) << messages.Texts().join(u'\n').toStdString();
            }
}

} // namespace suite::test
