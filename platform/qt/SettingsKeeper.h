#pragma once
// Writes a window's settings the moment the user changes them, so that no ending of the program
// (killed, crashed, the session ended under it) loses a choice already made: a command or a choice
// saves at once; moving or resizing the window, dragging a splitter or a column's edge save once
// they pause. The save is the program's own (its settings class writing its file through a
// temporary file and a rename, so that a file is never half written); the keeper only says when.
// A save that fails is logged, never thrown into the event loop: the close still tells it.
//
// A save that changes nothing writes nothing (the settings classes compare with their file), so a
// keeper may be told of every command.
//
// The keeper is the window's last member: it goes first when the window is destroyed, and with it
// every connection, so that no signal of a widget being torn down asks for a save.
//
//   TSettingsKeeper FKeeper{[this] { SaveSettings(); }};     // the last member
//   ...once the window shows what the settings hold:
//   FKeeper.WatchWindow(this);       // placement
//   FKeeper.WatchCommands(this);     // after every command of the window

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

class TSettingsKeeper : public QObject {
    Q_OBJECT
public:
    // How long changes that come in a stream (a drag) pause before they are saved, ms.
    static constexpr int PauseMs = 300;

    explicit TSettingsKeeper(std::function<void()> save);

public slots:
    // Saves now (a save still waiting goes with it).
    void Changed();
    // Saves once changes pause.
    void ChangedSoon();

public:
    // Saves soon whenever the window moves, is resized or changes its state (maximised ...).
    void WatchWindow(QWidget* window);
    // Saves after each command of what the widget holds now (its actions and those of its menus
    // and tool bars, its buttons, the choices of its boxes, the values typed into its fields once
    // they are left, the rows of its lists and grids, its pages): connected after the window's own
    // handlers, it runs when the command (and any dialog
    // it opened) has ended. Splitters and column edges save once their drag pauses.
    void WatchCommands(QWidget* widget);
    bool Pending() const { return FPause.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> FSave;
    QTimer FPause;
    bool FSaving = false;
};
