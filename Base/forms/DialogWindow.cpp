#include "DialogWindow.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>

void KeepDialogButtons(QWidget& dialog)
{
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
    const QSize fit = window.size().boundedTo(free.size() - frame).expandedTo(window.minimumSize());
    if (fit != window.size())
        window.resize(fit);
    QRect outer = window.frameGeometry();
    outer.moveLeft(std::clamp(outer.left(), free.left(), std::max(free.left(), free.right() - outer.width() + 1)));
    outer.moveTop(std::clamp(outer.top(), free.top(), std::max(free.top(), free.bottom() - outer.height() + 1)));
    if (outer.topLeft() != window.frameGeometry().topLeft())
        window.move(outer.topLeft());
}
