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
