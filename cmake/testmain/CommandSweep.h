// Every command a user can reach in a window, found in the window itself so that a command added
// later is swept as well: each menu, tool bar and context menu item, each button (check and radio
// boxes, dialog buttons), a row change and a double click in each list, tree and grid, a click on
// each clickable column title, each other page of a tab widget, each other entry of a combo box,
// Enter in each line edit and each shortcut. A sweep runs them one after the other as the user
// would, with every window a command opens dismissed as soon as it shows, and records what each
// command told and whether anything escaped it. SUITE_SWEEP_TRACE=1 in the environment prints each
// command with its time and what it told.
//
//   const std::vector<int> told = suite::test::SweepAwayAndBack(
//       {{"main window", &window, {{"action TBExit", "closes the window and ends the program"}}}},
//       {lab.Database, "on the server " + lab.Host}, messages, [&] { return server.Halt(); },
//       [&] { return server.Resume(); });
#pragma once

#include "DbConnection.h"
#include "MessageBox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <vector>

namespace suite::test {

struct TSweptCommand {
    QString Name; // "action TBItem1", "button btnCopy", "row MaterialGrid" ...
    QPointer<QObject> Object;
    std::function<void()> Run;
};

// What a command left behind.
struct TSweepResult {
    QString Name;
    QStringList Messages; // every text told or asked while it ran
    QStringList Reports;  // the texts told (errors, warnings, information), not the questions
    QString Escaped;      // what left the command instead of being told (empty: nothing)
};

// Commands left out of a sweep, by name, each with the reason.
using TExclusions = std::map<QString, QString>;

namespace detail {

inline QString NameOf(const QObject* object, const QString& text = {})
{
    if (!object->objectName().isEmpty())
        return object->objectName();
    if (!text.isEmpty())
        return QString(text).remove(u'&');
    return QString::fromLatin1(object->metaObject()->className());
}

// A part of a composite Qt widget (the scroll buttons of a tab bar, the arrows of a spin box, a
// combo box's list, a calendar's grid), which the widget itself drives: no command of the window.
inline bool InsideQtWidget(const QObject* object, const QWidget& window)
{
    if (object->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QWidgetAction*>(object))
        return true;
    for (const QObject* o = object->parent(); o && o != &window; o = o->parent())
        if (qobject_cast<const QTabBar*>(o) || qobject_cast<const QAbstractSpinBox*>(o) ||
            qobject_cast<const QCalendarWidget*>(o) || qobject_cast<const QComboBox*>(o))
            return true;
    return false;
}

// Whether object belongs to window itself, not to a dialog or window of its own beneath it.
inline bool OfWindow(const QObject* object, const QWidget& window)
{
    for (const QObject* o = object; o; o = o->parent())
        if (o->isWidgetType())
            return static_cast<const QWidget*>(o)->window() == &window;
    return false;
}

inline bool ExplicitlyHidden(const QWidget* widget)
{
    return widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->testAttribute(Qt::WA_WState_Hidden);
}

// The row after the current one (the first when there is none), as the user picks another.
inline QModelIndex OtherRow(const QAbstractItemView& view, const QModelIndex& parent = {})
{
    const QAbstractItemModel* model = view.model();
    if (!model || model->rowCount(parent) == 0)
        return {};
    const QModelIndex current = view.currentIndex();
    const int row = current.isValid() && current.parent() == parent ? (current.row() + 1) % model->rowCount(parent) : 0;
    return model->index(row, 0, parent);
}

inline void DoubleClick(QAbstractItemView& view, const QModelIndex& index)
{
    const QRect rect = view.visualRect(index);
    if (view.isVisible() && rect.isValid() && view.viewport()->rect().contains(rect.center()))
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, rect.center());
    else
        emit view.doubleClicked(index);
}

// Dismisses what a command opens: a modal dialog is refused (as Escape does), a menu closed.
class TDismisser {
public:
    TDismisser()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        FTimer.start();
    }

private:
    QTimer FTimer;
};

} // namespace detail

// The commands of window (and of every widget in it), in the order the window made them, except
// those excluded. Disabled commands are kept: they are tried as the user would try them (nothing
// happens) and may be enabled by the time they run.
inline std::vector<TSweptCommand> WindowCommands(QWidget& window, const TExclusions& excluded = {})
{
    std::vector<TSweptCommand> commands;
    QSet<QString> names;
    const auto add = [&](const QString& name, QObject* object, std::function<void()> run) {
        QString unique = name;
        for (int n = 2; names.contains(unique); ++n)
            unique = name + QStringLiteral(" #%1").arg(n);
        names.insert(unique);
        if (!excluded.contains(unique) && detail::OfWindow(object, window))
            commands.push_back({unique, object, std::move(run)});
    };
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->menu() || action->isSeparator() || detail::InsideQtWidget(action, window))
            continue;
        QPointer<QAction> a(action);
        add(QStringLiteral("action ") + detail::NameOf(action, action->text()), action, [a] {
            if (a && a->isVisible())
                a->trigger();
        });
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        const auto* tool = qobject_cast<QToolButton*>(button);
        if ((tool && tool->defaultAction()) || detail::ExplicitlyHidden(button) || detail::InsideQtWidget(button, window))
            continue;
        QPointer<QAbstractButton> b(button);
        add(QStringLiteral("button ") + detail::NameOf(button, button->text()), button, [b] {
            if (b)
                b->click();
        });
    }
    for (QAbstractItemView* view : window.findChildren<QAbstractItemView*>()) {
        if (detail::InsideQtWidget(view, window) || detail::ExplicitlyHidden(view))
            continue;
        QPointer<QAbstractItemView> v(view);
        if (auto* header = qobject_cast<QHeaderView*>(view)) {
            if (header->orientation() == Qt::Horizontal && header->sectionsClickable())
                add(QStringLiteral("title ") + detail::NameOf(header->parent()), header, [v] {
                    auto* h = static_cast<QHeaderView*>(v.data());
                    if (h && h->count() > 0)
                        emit h->sectionClicked(h->logicalIndex(0));
                });
            continue;
        }
        const QString name = detail::NameOf(view);
        add(QStringLiteral("row ") + name, view, [v] {
            if (!v)
                return;
            const QModelIndex other = detail::OtherRow(*v);
            if (other.isValid())
                v->setCurrentIndex(other);
        });
        if (qobject_cast<QTreeView*>(view))
            add(QStringLiteral("child row ") + name, view, [v] {
                if (!v || !v->currentIndex().isValid())
                    return;
                const QModelIndex top = v->currentIndex().parent().isValid() ? v->currentIndex().parent() : v->currentIndex();
                const QModelIndex child = detail::OtherRow(*v, top);
                if (child.isValid())
                    v->setCurrentIndex(child);
            });
        add(QStringLiteral("double click ") + name, view, [v] {
            if (v && v->currentIndex().isValid())
                detail::DoubleClick(*v, v->currentIndex());
        });
    }
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        if (detail::InsideQtWidget(tabs, window))
            continue;
        QPointer<QTabWidget> t(tabs);
        for (int page = 0; page < tabs->count(); ++page)
            add(QStringLiteral("tab %1 %2").arg(detail::NameOf(tabs)).arg(page), tabs, [t, page] {
                if (t && page < t->count())
                    t->setCurrentIndex(page);
            });
    }
    for (QComboBox* combo : window.findChildren<QComboBox*>()) {
        if (detail::InsideQtWidget(combo, window) || detail::ExplicitlyHidden(combo))
            continue;
        QPointer<QComboBox> c(combo);
        add(QStringLiteral("choice ") + detail::NameOf(combo), combo, [c] {
            if (c && c->isEnabled() && c->count() > 1)
                c->setCurrentIndex((c->currentIndex() + 1) % c->count());
        });
    }
    for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        if (detail::InsideQtWidget(edit, window) || detail::ExplicitlyHidden(edit))
            continue;
        QPointer<QLineEdit> e(edit);
        add(QStringLiteral("enter ") + detail::NameOf(edit), edit, [e] {
            if (e && e->isEnabled() && !e->isReadOnly())
                QTest::keyClick(e.data(), Qt::Key_Return);
        });
    }
    for (QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        QPointer<QShortcut> s(shortcut);
        add(QStringLiteral("shortcut ") + shortcut->key().toString(), shortcut, [s] {
            if (s && s->isEnabled())
                emit s->activated();
        });
    }
    return commands;
}

// Runs one command as the user would: what it opens is dismissed, new windows it shows are closed
// after it, and what escapes it is recorded instead of ending the test.
inline TSweepResult RunSweptCommand(const TSweptCommand& command, TMessageRecorder& messages)
{
    TSweepResult result{command.Name, {}, {}, {}};
    QElapsedTimer timer;
    timer.start();
    messages.Clear();
    QSet<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before.insert(w);
    {
        const detail::TDismisser dismisser;
        try {
            if (command.Object)
                command.Run();
            QCoreApplication::processEvents();
        } catch (const std::exception& e) {
            result.Escaped = QString::fromUtf8(e.what());
        } catch (...) {
            result.Escaped = QStringLiteral("an exception of no standard type");
        }
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.contains(w) && w->isWindow())
            w->close();
    QCoreApplication::processEvents();
    result.Messages = messages.Texts();
    for (const TMessage& m : messages.Messages())
        if (m.Kind != TMsgKind::Confirmation)
            result.Reports << m.Text;
    messages.Clear();
    if (qEnvironmentVariableIsSet("SUITE_SWEEP_TRACE"))
        std::fprintf(stderr, "sweep: %s (%lld ms): %s%s\n", qPrintable(result.Name), timer.elapsed(),
                     qPrintable(result.Messages.join(QStringLiteral(" | "))), qPrintable(result.Escaped));
    return result;
}

inline std::vector<TSweepResult> Sweep(const std::vector<TSweptCommand>& commands, TMessageRecorder& messages)
{
    std::vector<TSweepResult> results;
    for (const TSweptCommand& command : commands)
        results.push_back(RunSweptCommand(command, messages));
    return results;
}

// Whether a message holds a statement (or a piece of one), which belongs in the database log only.
inline bool HoldsStatement(const QString& text)
{
    for (const char* word : {"SELECT ", "INSERT ", "UPDATE ", "DELETE FROM", "search_path", " WHERE "})
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

// A command run while the server was away: nothing escaped it, it told at most one message, and a
// message that tells the server away names the database, its place (every part of names) and the
// reason, without a statement.
inline void ExpectOutageTold(const TSweepResult& r, const QStringList& names)
{
    const std::string name = r.Name.toStdString();
    EXPECT_TRUE(r.Escaped.isEmpty()) << name << ": escaped the command: " << r.Escaped.toStdString();
    EXPECT_LE(r.Messages.size(), 1) << name << ":\n" << r.Messages.join(u'\n').toStdString();
    for (const QString& text : r.Messages) {
        EXPECT_FALSE(HoldsStatement(text)) << name << ": " << text.toStdString();
        if (!IsServerOutageText(text))
            continue;
        for (const QString& part : names)
            EXPECT_TRUE(text.contains(part)) << name << ": " << text.toStdString() << "\nnames no " << part.toStdString();
    }
}

// A command run once the server is back: nothing escaped it and nothing told of the server away.
inline void ExpectWorks(const TSweepResult& r)
{
    const std::string name = r.Name.toStdString();
    EXPECT_TRUE(r.Escaped.isEmpty()) << name << ": escaped the command: " << r.Escaped.toStdString();
    for (const QString& text : r.Messages)
        EXPECT_FALSE(IsServerOutageText(text)) << name << ": " << text.toStdString();
}

// The window that open shows (a new visible top-level window), or null when it shows none.
inline QWidget* OpenedWindow(const std::function<void()>& open)
{
    QSet<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before.insert(w);
    open();
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.contains(w))
            return w;
    return nullptr;
}

// A window whose commands a sweep runs: those WindowCommands finds, less the excluded ones.
struct TSweptWindow {
    QString Title;
    QPointer<QWidget> Window;
    TExclusions Excluded;
    // Commands run after the window's others, by name: those that throw away what the others work
    // on (a new document).
    QStringList Last = {};
};

// The commands of the windows swept while the server is away (halt) and again once it is back
// (resume): each told at most one message, naming every part of names when it tells the server
// away, and told nothing else that it does not tell with the server there (a message that the
// server's absence caused says so); none escaped, the first window (the program's main window) is
// still there, and back, none tells the server away. A dialog may close itself by its own command.
// Returns for each window how many of its commands told the server away.
inline std::vector<int> SweepAwayAndBack(const std::vector<TSweptWindow>& windows, const QStringList& names,
                                         TMessageRecorder& messages, const std::function<bool()>& halt,
                                         const std::function<bool()>& resume)
{
    std::vector<std::vector<TSweptCommand>> commands;
    for (const TSweptWindow& w : windows) {
        EXPECT_TRUE(w.Window) << w.Title.toStdString();
        commands.push_back(w.Window ? WindowCommands(*w.Window, w.Excluded) : std::vector<TSweptCommand>{});
        std::stable_partition(commands.back().begin(), commands.back().end(),
                              [&](const TSweptCommand& c) { return !w.Last.contains(c.Name); });
        EXPECT_FALSE(commands.back().empty()) << w.Title.toStdString() << " has no commands";
    }
    const auto sweepAll = [&](const char* when) {
        std::vector<std::vector<TSweepResult>> results;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            results.push_back(Sweep(commands[i], messages));
            EXPECT_TRUE(windows.front().Window) << windows.front().Title.toStdString() << " is gone " << when;
        }
        return results;
    };
    EXPECT_TRUE(halt()) << "the server did not stop";
    const std::vector<std::vector<TSweepResult>> away = sweepAll("while the server is away");
    EXPECT_TRUE(resume()) << "the server did not start again";
    const std::vector<std::vector<TSweepResult>> back = sweepAll("once the server is back");
    std::vector<int> told(windows.size(), 0);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        for (std::size_t k = 0; k < away[i].size(); ++k) {
            const TSweepResult& a = away[i][k];
            const TSweepResult& b = back[i][k];
            {
                SCOPED_TRACE(windows[i].Title.toStdString() + " (server away)");
                ExpectOutageTold(a, names);
                for (const QString& text : a.Reports)
                    EXPECT_TRUE(IsServerOutageText(text) || b.Reports.contains(text))
                        << a.Name.toStdString() << " told, the server away, without saying so: " << text.toStdString();
            }
            {
                SCOPED_TRACE(windows[i].Title.toStdString() + " (server back)");
                ExpectWorks(b);
            }
            if (!a.Messages.isEmpty() && IsServerOutageText(a.Messages.front()))
                ++told[i];
        }
    }
    return told;
}

} // namespace suite::test
