// The guard of every command a window binds: the slot gets the signal's arguments it takes, a
// failure becomes one message of the window's teller and goes no further, a server that cannot be
// reached is told once per command, and the links a command reads that others can read are warned
// of in one message.
#include "CommandGuard.h"

#include "DbLink.h"
#include "MessageBox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Supplies one command that counts its runs and one that fails, both as member functions so that
// Connect is tried with those as well as with lambdas.
class TWindow : public QMainWindow {
public:
    void Save() { ++Saved; }
    void Fail() { throw std::runtime_error("Cannot write database Detectors.sqlite: the disk is full"); }
    int Saved = 0;
};

TEST(CommandGuard, TheSlotTakesTheLeadingArgumentsOfTheSignalItCan)
{
    TWindow window;
    auto* button = new QPushButton(&window);
    auto* list = new QListWidget(&window);
    list->addItems({"a", "b", "c"});
    auto* grid = new QTableWidget(3, 3, &window);
    // The start values differ from what the signals should bring, so a slot that did not run shows
    // up: -1 is no row of the list or grid, and a plain button's click sends false, not true.
    int row = -1, cellRow = -1, cellColumn = -1;
    bool checked = true;
    // clicked carries a bool that Save does not take; the guard has to drop it.
    CommandGuard::Connect(button, &QPushButton::clicked, &window, &TWindow::Save);
    CommandGuard::Connect(button, &QPushButton::clicked, &window, [&](bool on) { checked = on; });
    CommandGuard::Connect(list, &QListWidget::currentRowChanged, &window, [&](int r) { row = r; });
    // currentCellChanged carries four numbers, the current row and column and then the previous
    // ones. This slot takes the first two.
    CommandGuard::Connect(grid, &QTableWidget::currentCellChanged, &window, [&](int r, int c) {
        cellRow = r;
        cellColumn = c;
    });

    button->click();
    list->setCurrentRow(2);
    grid->setCurrentCell(1, 2);
    EXPECT_EQ(window.Saved, 1);
    EXPECT_FALSE(checked);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(cellRow, 1);
    EXPECT_EQ(cellColumn, 2);
}

TEST(CommandGuard, AFailureIsToldOnceByTheTellerOfItsWindowAndGoesNoFurther)
{
    TMessageRecorder messages;
    TWindow window;
    // The caption marks this teller's messages, so the Caption column below shows which teller was
    // used.
    CommandGuard::SetTeller(&window, [](const QString& text) { MessageBox::Error(QStringLiteral("Bovral: Error"), text); });
    // The dialog has no teller of its own. The button's failure must reach the window's teller
    // through the chain of parents.
    auto* dialog = new QDialog(&window);
    auto* inDialog = new QPushButton(dialog);
    QObject loose; // no window above it: the program's default teller
    const QString unreachable = QStringLiteral("Cannot read database lab.detectors on the server /run/pg:5432: "
                                               "the server cannot be reached");
    const struct {
        const char* Name;
        const QObject* Context;
        std::function<void()> Command;
        QString Caption, Text;
    } cases[] = {
        {"database error", &window, [&] { window.Fail(); }, "Bovral: Error", "Cannot write database Detectors.sqlite: the disk is full"},
        {"server away", &window, [&] { throw EDatabaseUnreachable(unreachable.toStdString()); }, "Bovral: Error", unreachable},
        {"told already by the command itself", &window,
         [&] {
             // The command tells its failure and then throws the same text. One message is still
             // expected, so the guard must notice that this one has been told.
             MessageBox::Error(QStringLiteral("Bovral: Error"), unreachable);
             throw EDatabaseUnreachable(unreachable.toStdString());
         },
         "Bovral: Error", unreachable},
        {"not a standard exception", &window, [] { throw 42; }, "Bovral: Error", "Unexpected error."},
        {"in a dialog of the window", inDialog, [] { throw std::runtime_error("No such file"); }, "Bovral: Error", "No such file"},
        {"outside any window", &loose, [] { throw std::runtime_error("No such file"); }, QCoreApplication::applicationName(),
         "No such file"},
    };
    for (const auto& c : cases) {
        // The recorder serves all cases, and some repeat the same text, so leftovers would spoil
        // the count.
        messages.Clear();
        // Starts as true, so the check below passes just when Run itself returned false.
        bool ran = true;
        EXPECT_NO_THROW(ran = CommandGuard::Run(c.Context, c.Command)) << c.Name;
        EXPECT_FALSE(ran) << c.Name;
        QCoreApplication::processEvents(); // the command ends
        // ASSERT rather than EXPECT, because the lines below index the first message.
        ASSERT_EQ(messages.Messages().size(), 1u) << c.Name << ": " << messages.Texts().join('\n').toStdString();
        EXPECT_EQ(messages.Messages()[0].Caption, c.Caption) << c.Name;
        EXPECT_EQ(messages.Messages()[0].Text, c.Text) << c.Name;
        EXPECT_EQ(messages.Messages()[0].Kind, TMsgKind::Error) << c.Name;
    }

    // Through a connection: the click fails, is told, and the next click runs again.
    auto* button = new QPushButton(&window);
    // Fail throws inside a slot called by Qt, so the guard has to catch it before it reaches the
    // signal code.
    CommandGuard::Connect(button, &QPushButton::clicked, &window, &TWindow::Fail);
    messages.Clear();
    button->click();
    button->click();
    // Telling once applies within one command: two clicks are two commands, so the same text is
    // expected twice.
    EXPECT_EQ(messages.Messages().size(), 2u) << "one message for each command";
    // The running state must be given up on failure too, or later commands would look nested in a
    // finished one.
    EXPECT_FALSE(CommandGuard::Running());
}

TEST(CommandGuard, TheLinksOthersCanReadThatACommandReadsAreWarnedOfInOneMessage)
{
    QTemporaryDir dir;
    QStringList links;
    for (const char* name : {"Detectors", "Analyzers", "Materials"}) {
        const QString path = dir.filePath(QStringLiteral("%1.udl").arg(QLatin1String(name)));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The link carries a password, which makes its being readable by others worth a warning
        // and lets the last check look for a leak.
        f.write("Provider=PostgreSQL;Database=lab;User ID=anna;Password=pw-of-anna");
        f.close();
        // Owner read and write plus read for others is mode 0604. The last bit is what should
        // bring the warning.
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        links << path;
    }
    TMessageRecorder messages;
    QObject context;
    EXPECT_TRUE(CommandGuard::Run(&context, [&] {
        // Three links are read within one command, so a warning sent for each read would give
        // three messages instead of one.
        for (const QString& link : links)
            ReadLinkFile(link);
        EXPECT_TRUE(messages.Messages().empty()) << "told once the command ends";
    }));
    ASSERT_EQ(messages.Messages().size(), 1u) << messages.Texts().join('\n').toStdString();
    // A reference into the recorder's list, so the recorder must not be cleared while it is in
    // use.
    const TMessage& warning = messages.Messages()[0];
    EXPECT_EQ(warning.Kind, TMsgKind::Warning);
    for (const QString& link : links) {
        EXPECT_TRUE(warning.Text.contains(link)) << warning.Text.toStdString();
        // The path must also stand in double quotes, so that a path with spaces stays one argument
        // when the command is pasted into a shell.
        EXPECT_TRUE(warning.Text.contains('"' + link + '"')) << "in the chmod command";
    }
    EXPECT_TRUE(warning.Text.contains("chmod 600")) << warning.Text.toStdString();
    // The warning may name the file but must not repeat the password stored in it.
    EXPECT_FALSE(warning.Text.contains("pw-of-anna")) << warning.Text.toStdString();
}

} // namespace
