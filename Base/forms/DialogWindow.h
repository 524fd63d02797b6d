#pragma once
// What every dialog of the suite shares: a title bar with the close button only (a dialog is
// neither minimised nor maximised), and the one-line name question whose box shows the whole
// default name.

#include <QString>

#include <optional>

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
