/*
 * Decides when a window's settings are saved and leaves the saving to a function it is given.
 * Signals for finished choices lead straight to the save, while those that come in streams restart
 * a short timer whose end leads to the same place. Window events reach the timer through an event
 * filter. The connections cover the widgets that exist at the time of the call, so the window has
 * to be built first.
 */
#include "SettingsKeeper.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QWidget>

#include <exception>

TSettingsKeeper::TSettingsKeeper(std::function<void()> save) : FSave(std::move(save))
{
    FPause.setSingleShot(true);
    connect(&FPause, &QTimer::timeout, this, &TSettingsKeeper::Changed);
}

void TSettingsKeeper::Changed()
{
    // The save about to run covers the waiting one too, so the timer must not fire a second.
    FPause.stop();
    // A save that shows a message runs an event loop, in which another change may ask again.
    if (FSaving || !FSave)
        return;
    FSaving = true;
    try {
        FSave();
    } catch (const std::exception& e) {
        // Catching here also makes sure that FSaving is reset below; left set, it would block
        // every later save.
        qWarning("The settings were not saved: %s", e.what());
    }
    FSaving = false;
}

void TSettingsKeeper::ChangedSoon()
{
    // Starting a running timer begins its wait anew: changes at 0, 100 and 200 ms give one save at
    // about 500 ms.
    FPause.start(PauseMs);
}

void TSettingsKeeper::WatchWindow(QWidget* window)
{
    window->installEventFilter(this);
}

void TSettingsKeeper::WatchCommands(QWidget* widget)
{
    // Qt::UniqueConnection keeps a second call, or an object found twice, from saving twice per
    // signal. It works with member functions but not with lambdas, so the slots must stay members.
    const auto now = [this](auto* sender, auto signal) {
        connect(sender, signal, this, &TSettingsKeeper::Changed, Qt::UniqueConnection);
    };
    const auto soon = [this](auto* sender, auto signal) {
        connect(sender, signal, this, &TSettingsKeeper::ChangedSoon, Qt::UniqueConnection);
    };
    QList<QAction*> actions = widget->findChildren<QAction*>();
    // The widget's own action list may hold actions that are not its children, which findChildren
    // would miss.
    actions += widget->actions();
    for (QAction* action : actions)
        now(action, &QAction::triggered);
    for (QAbstractButton* button : widget->findChildren<QAbstractButton*>())
        now(button, &QAbstractButton::clicked);
    // activated comes from the user's choice, not from code that sets the index, so filling a box
    // asks for no save.
    for (QComboBox* box : widget->findChildren<QComboBox*>())
        now(box, &QComboBox::activated);
    for (QLineEdit* edit : widget->findChildren<QLineEdit*>())
        now(edit, &QLineEdit::editingFinished);
    for (QAbstractSpinBox* box : widget->findChildren<QAbstractSpinBox*>())
        now(box, &QAbstractSpinBox::editingFinished);
    for (QTabWidget* pages : widget->findChildren<QTabWidget*>())
        now(pages, &QTabWidget::currentChanged);
    // A view without a model has no selection model to connect to.
    for (QAbstractItemView* view : widget->findChildren<QAbstractItemView*>())
        if (QItemSelectionModel* selection = view->selectionModel())
            now(selection, &QItemSelectionModel::currentChanged);
    for (QHeaderView* header : widget->findChildren<QHeaderView*>()) {
        soon(header, &QHeaderView::sectionResized);
        now(header, &QHeaderView::sortIndicatorChanged);
        now(header, &QHeaderView::sectionClicked);
        now(header, &QHeaderView::sectionMoved);
    }
    for (QSplitter* splitter : widget->findChildren<QSplitter*>())
        soon(splitter, &QSplitter::splitterMoved);
}

bool TSettingsKeeper::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        // Moves and sizes set before the window is shown, such as a restored placement, are not
        // the user's and start no save.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isVisible())
            ChangedSoon();
        break;
    default:
        break;
    }
    // The event is passed on, so watching does not change how the window behaves.
    return QObject::eventFilter(watched, event);
}
