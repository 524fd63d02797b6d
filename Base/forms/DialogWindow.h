#pragma once
// What every dialog of the suite shares: a title bar with the close button only (a dialog is
// neither minimised nor maximised), and the one-line name question whose box shows the whole
// default name.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAbstractButton;
class QDialog;
class QWidget;

// Gives the dialog's window a title and a close button, without minimise and maximise buttons.
void KeepDialogButtons(QWidget& dialog);

// Keeps a shown, not maximised window with its frame inside its screen's free area: shrinks it (not
// below its minimum size) and moves it in. A placement kept from a larger screen would otherwise leave
// the frame's edges outside a 1366x768 screen less its panel.
void FitWindowToScreen(QWidget& window);

// Asks for a name with the default name in the box, all of it in view (up to the width of the
// screen). The name entered, or nothing when the question was cancelled.
std::optional<QString> AskName(QWidget* parent, const QString& title, const QString& label, const QString& name);

// What every field of a dialog shows, as one list: the texts of its line, number, date and text
// edits (read-only ones left out), the choices of its lists, the states of its check and option
// buttons, the cells of its tables, the positions of its sliders and the user property of a control
// of our own (a colour button's colour). Two states differ when the user
// changed anything.
QStringList FieldStates(const QWidget& dialog);
// The state of one control as FieldStates tells it; nothing for a control that holds no field.
std::optional<QString> FieldState(const QWidget& control);
// Leaves a control that holds nothing the dialog saves (a search text) out of its field states.
void NotAField(QWidget& control);

// Keeps a dialog from dropping what the user changed without a word when it is left by Escape, by
// its close box (and by an Exit button that closes it with close()) or by Return on a default
// button other than Accept (a Cancel made the default): when a field differs from what
// it showed when the dialog was shown, it asks whether to save the changes. Yes clicks Accept (the
// dialog's own OK or Save, whose checks may still keep it open), No leaves, Cancel stays. The Cancel
// button remains the deliberate way out without saving. Caption() gives the question's caption.
void AskBeforeDroppingChanges(QDialog& dialog, QAbstractButton& accept, bool russian,
                              std::function<QString()> caption);
// The fields' states that the dialog now takes as unchanged (after it saved them itself).
void TakeFieldsAsUnchanged(QDialog& dialog);
