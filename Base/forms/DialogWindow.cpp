/*
 * Gives dialogs a common frame, fits windows to the screen and keeps edits from being lost. For
 * the last, the fields of a dialog are turned into strings; a guard stores them when the dialog is
 * shown, makes them again on a key or close event that would leave it, and asks when the two lists
 * differ. Fields therefore have to be filled before the dialog is shown, or be taken again with
 * TakeFieldsAsUnchanged.
 */
#include "DialogWindow.h"

#include "MessageBox.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextEdit>

#include <algorithm>

void KeepDialogButtons(QWidget& dialog)
{
    // Replaces the whole set of flags; with CustomizeWindowHint the title and the close button are
    // the only hints left. Changing flags hides a window already shown, so call this before the
    // dialog opens.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

std::optional<QString> AskName(QWidget* parent, const QString& title, const QString& label, const QString& name)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("NameDialog"));
    KeepDialogButtons(dialog);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(name);
    // The box grows to the whole name: a default name cut at the box's edge would be saved
    // unread.
    if (auto* box = dialog.findChild<QLineEdit*>()) {
        const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        const int most = screen ? screen->availableGeometry().width() - 120 : 1200;
        const int wanted = box->fontMetrics().horizontalAdvance(name + QStringLiteral("MMMM")) + 24;
        // The screen limit wins over the wanted width: with 1366 pixels free, most is 1246, so a
        // name wanting 2000 gets 1246 and one wanting 90 gets 240.
        box->setMinimumWidth(std::min(std::max(wanted, 240), most));
        box->setCursorPosition(0);
        box->selectAll();
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

void FitWindowToScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen || window.isMaximized() || window.isFullScreen())
        return;
    const QRect free = screen->availableGeometry();
    const QSize frame = window.frameGeometry().size() - window.size();
    // expandedTo comes last, so the minimum size wins over the screen: with 740 free, a frame of
    // 30 and a height of 800 the result is 710, but 760 when that is the minimum.
    const QSize fit = window.size().boundedTo(free.size() - frame).expandedTo(window.minimumSize());
    if (fit != window.size())
        window.resize(fit);
    QRect outer = window.frameGeometry();
    // right() is left + width - 1, hence the + 1: free from 0 to 999 and a width of 400 give at
    // most 600. For a window wider than the screen the inner max raises the upper limit to
    // free.left(), since std::clamp needs ordered limits.
    outer.moveLeft(std::clamp(outer.left(), free.left(), std::max(free.left(), free.right() - outer.width() + 1)));
    outer.moveTop(std::clamp(outer.top(), free.top(), std::max(free.top(), free.bottom() - outer.height() + 1)));
    if (outer.topLeft() != window.frameGeometry().topLeft())
        window.move(outer.topLeft());
}

namespace {

const char* const kNotAField = "suiteNotAField";

} // namespace

// Marks this control alone; fields inside it are still asked for their own state.
void NotAField(QWidget& control)
{
    control.setProperty(kNotAField, true);
}

std::optional<QString> FieldState(const QWidget& w)
{
    if (w.property(kNotAField).toBool())
        return std::nullopt;
    const QString name = w.objectName() + u'=';
    // A control of our own names what it edits as its user property (a colour button's colour).
    const QMetaProperty own = w.metaObject()->userProperty();
    // userProperty() may come from a base class, so the property has to be declared by the
    // control's own class; the Q test leaves Qt's classes to the branches below. A QLineEdit
    // subclass without a user property of its own is thus read as a line edit.
    if (own.isValid() && own.enclosingMetaObject() == w.metaObject() && w.metaObject()->className()[0] != 'Q')
        return name + own.read(&w).toString();
    if (const auto* box = qobject_cast<const QAbstractSpinBox*>(&w))
        return box->isReadOnly() ? std::nullopt : std::optional(name + box->text());
    if (const auto* edit = qobject_cast<const QLineEdit*>(&w)) {
        // The line edits inside number boxes and lists are told by their owners.
        const QWidget* owner = edit->parentWidget();
        if (edit->isReadOnly() || qobject_cast<const QAbstractSpinBox*>(owner) || qobject_cast<const QComboBox*>(owner))
            return std::nullopt;
        return name + edit->text();
    }
    // Both parts are needed: the index tells apart entries of equal text, the text shows typing in
    // an editable list.
    if (const auto* list = qobject_cast<const QComboBox*>(&w))
        return name + QString::number(list->currentIndex()) + u' ' + list->currentText();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w))
        return button->isCheckable() ? std::optional(name + (button->isChecked() ? u'1' : u'0')) : std::nullopt;
    if (const auto* table = qobject_cast<const QTableWidget*>(&w)) {
        // The row count shows an added row whose cells have no items yet. A checked cell at row 0,
        // column 1 with the text Co gives "0,1=Co 2".
        QStringList cells{name + QString::number(table->rowCount())};
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                if (const QTableWidgetItem* item = table->item(r, c))
                    cells << QStringLiteral("%1,%2=%3 %4").arg(r).arg(c).arg(item->text()).arg(int(item->checkState()));
        return cells.join(u'\n');
    }
    if (const auto* items = qobject_cast<const QListWidget*>(&w)) {
        QStringList rows{name};
        for (int r = 0; r < items->count(); ++r)
            rows << items->item(r)->text() + u' ' + QString::number(int(items->item(r)->checkState()));
        return rows.join(u'\n');
    }
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(&w))
        return text->isReadOnly() ? std::nullopt : std::optional(name + text->toPlainText());
    if (const auto* rich = qobject_cast<const QTextEdit*>(&w))
        return rich->isReadOnly() ? std::nullopt : std::optional(name + rich->toPlainText());
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(&w))
        if (!w.inherits("QScrollBar")) // a view's scrolling changes no field
            return name + QString::number(slider->value());
    return std::nullopt;
}

QStringList FieldStates(const QWidget& dialog)
{
    QStringList states;
    for (const QWidget* w : dialog.findChildren<QWidget*>())
        if (const std::optional<QString> state = FieldState(*w))
            states << *state;
    return states;
}

namespace {

// Watches a dialog's Escape and close events and asks before changes are dropped.
class TChangesGuard final : public QObject
{
public:
    // The dialog is the parent and deletes the guard, so the guard does not outlive FDialog.
    TChangesGuard(QDialog& dialog, QAbstractButton& accept, bool russian, std::function<QString()> caption)
        : QObject(&dialog), FDialog(dialog), FAccept(&accept), FRussian(russian), FCaption(std::move(caption))
    {
        setObjectName(QStringLiteral("changesGuard"));
        dialog.installEventFilter(this);
    }

    void TakeAsUnchanged() { FShown = FieldStates(FDialog); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &FDialog)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // A spontaneous show comes from the window system, for instance when a minimised
            // window returns; taking the fields then would hide the edits made so far.
            if (!event->spontaneous())
                TakeAsUnchanged();
            return false;
        case QEvent::KeyPress: {
            // Escape, and Return where the default button is not the accepting one (a dialog whose
            // Cancel is its default), would leave without the changes.
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool leaves = key == Qt::Key_Escape ||
                                ((key == Qt::Key_Return || key == Qt::Key_Enter) && DefaultButtonLeaves());
            if (!leaves || !Changed())
                return false;
            if (Ask())
                FDialog.reject();
            // The key is consumed whatever the answer; passed on after Cancel, it would make the
            // dialog leave after all.
            return true;
        }
        case QEvent::Close:
            if (!FDialog.isVisible() || !Changed() || Ask())
                return false;
            // A close event arrives accepted, so it has to be ignored as well as kept from the
            // dialog; otherwise the window would still close.
            event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    bool Changed() const { return FieldStates(FDialog) != FShown; }

    // Whether Return presses a rejecting button of a button box (a Cancel made the default).
    bool DefaultButtonLeaves() const
    {
        for (QPushButton* button : FDialog.findChildren<QPushButton*>()) {
            if (!button->isDefault() || !button->isVisible() || button == FAccept)
                continue;
            for (const QWidget* up = button->parentWidget(); up; up = up->parentWidget())
                if (const auto* box = qobject_cast<const QDialogButtonBox*>(up))
                    return box->buttonRole(button) == QDialogButtonBox::RejectRole;
        }
        return false;
    }

    // True when the dialog may be left without saving (the answer was No); Yes saves through the
    // dialog's own accept button, Cancel keeps it open.
    bool Ask()
    {
        const QString question = FRussian ? QStringLiteral("Сохранить изменения?") : QStringLiteral("Save the changes?");
        switch (MessageBox::Question(FCaption(), question, mbYesNoCancel, mbYes)) {
        case mbYes:
            if (FAccept)
                FAccept->click();
            // False after Yes as well: the click decides whether the dialog closes, so it stays
            // open if the button's handler refuses the entries.
            return false;
        case mbNo:
            return true;
        default:
            return false;
        }
    }

    QDialog& FDialog;
    QPointer<QAbstractButton> FAccept;
    bool FRussian;
    std::function<QString()> FCaption;
    QStringList FShown;
};

} // namespace

void AskBeforeDroppingChanges(QDialog& dialog, QAbstractButton& accept, bool russian, std::function<QString()> caption)
{
    new TChangesGuard(dialog, accept, russian, std::move(caption));
}

// Does nothing for a dialog without a guard. The cast rests on the name alone, so no other direct
// child may be called changesGuard.
void TakeFieldsAsUnchanged(QDialog& dialog)
{
    // Found by its name: the guard has no meta-object of its own to be told apart by.
    if (auto* guard = dialog.findChild<QObject*>(QStringLiteral("changesGuard"), Qt::FindDirectChildrenOnly))
        static_cast<TChangesGuard*>(guard)->TakeAsUnchanged();
}
