#pragma once
// What the forms tests of the generator programs share: the child widget of a name (a failure
// when there is none), and a fixture that starts a program over its test folder with keys, as the
// modelling program or a user would, and keeps its main form.

#include "GeneratorFrame.h"
#include "GeneratorKeys.h"
#include "MessageBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

template <typename T> T* Find(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Runs a command of a window as its user does: triggers the menu item or clicks the button, check
// box or label of that object name (a failure when there is none or it is disabled), then lets the
// events run.
inline void RunCommand(QWidget* window, const char* name)
{
    const QString n = QString::fromLatin1(name);
    if (auto* action = window->findChild<QAction*>(n)) {
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    } else {
        auto* button = window->findChild<QAbstractButton*>(n);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }
    QCoreApplication::processEvents();
}

template <class TFolder, class TSession, class TProgram> class TProgramForms : public ::testing::Test
{
protected:
    // Starts program "name" with the keys (English edition) and processes the first events.
    void StartProgram(const QString& name, const QString& keys)
    {
        session = std::make_unique<TSession>(
            folder.Path(), CommandLineWords("/opt/suite/bin/" + name + " " + keys), TEdition::English);
        program = std::make_unique<TProgram>(*session, folder.File(name + ".ini"));
        ASSERT_TRUE(program->Start());
        form = program->MainForm();
        ASSERT_NE(form, nullptr);
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        program.reset();
        session.reset();
    }

    TFolder folder;
    TMessageRecorder recorder;
    std::unique_ptr<TSession> session;
    std::unique_ptr<TProgram> program;
    decltype(std::declval<TProgram&>().MainForm()) form = nullptr;
};
