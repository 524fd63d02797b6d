// Driving modal windows in widget tests: the action runs on the window that the next exec()
// shows, once the event loop of that exec() is running.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace suite::test {

inline void OnNextModal(std::function<void(QWidget&)> action)
{
    QTimer::singleShot(0, [action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        action(*modal);
    });
}

// The same for a dialog that a command opens after some work of its own: waits for a shown modal
// window, up to tries times 10 ms, and answers it from its own event loop.
inline void OnNextDialog(std::function<void(QWidget*)> answer, int tries = 400)
{
    QTimer::singleShot(10, [answer = std::move(answer), tries]() mutable {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) {
            ASSERT_GT(tries, 0) << "no dialog came";
            OnNextDialog(std::move(answer), tries - 1);
            return;
        }
        answer(dialog);
    });
}

// A file dialog's answer: the file (or folder) chosen, confirmed. selectFile leaves the name field
// alone while it has the focus (the user may be typing), and the dialog may or may not have given it
// the focus yet when the answer comes: take the focus away first.
inline std::function<void(QWidget*)> ChooseFile(const QString& file)
{
    return [file](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_TRUE(files) << dialog->metaObject()->className();
        if (QWidget* focused = files->focusWidget())
            focused->clearFocus();
        files->selectFile(file);
        ASSERT_EQ(files->selectedFiles(), QStringList{file});
        static_cast<QDialog*>(files)->accept(); // QFileDialog::accept, protected in the subclass
    };
}

} // namespace suite::test
