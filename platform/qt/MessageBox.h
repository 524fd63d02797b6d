#pragma once
// Messages and questions to the user. Library code never shows a window: it calls MessageBox,
// which hands the message to the installed handler. Without a handler (tests, hidden runs) the
// headless handler answers: No when No is offered, else Cancel when offered, else the first button
// offered (Ok for a plain message); it writes the message to the log. Programs install
// TWidgetMessageHandler in main; tests install a TMessageRecorder, which records every message and
// gives scripted answers.

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

enum class TMsgKind { Information, Warning, Error, Confirmation };

// Buttons, combinable as flags; the answer is one of them.
enum TMsgButton : unsigned {
    mbNone = 0,
    mbOk = 1u << 0,
    mbCancel = 1u << 1,
    mbYes = 1u << 2,
    mbNo = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbYesToAll = 1u << 7,
    mbNoToAll = 1u << 8,
};
using TMsgButtons = unsigned;
constexpr TMsgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgButtons mbOkCancel = mbOk | mbCancel;

struct TMessage {
    TMsgKind Kind = TMsgKind::Information;
    QString Caption; // window title, e.g. "Lumenar: Error"
    QString Text;
    TMsgButtons Buttons = mbOk;
    TMsgButton DefaultButton = mbNone; // none: the platform's choice
};

class IMessageHandler {
public:
    virtual ~IMessageHandler() = default;
    // Shows the message (or not) and returns the button chosen, one of message.Buttons.
    virtual TMsgButton Show(const TMessage& message) = 0;
};

// The answer of the headless handler for the given buttons.
TMsgButton HeadlessAnswer(TMsgButtons buttons);

// The answer of a box closed without a button (its close button, Escape): Cancel, else No, else
// Abort when offered, else the only button; mbNone when the buttons offer no refusal, and the box
// then has no close button and must be answered.
TMsgButton CloseAnswer(TMsgButtons buttons);

class THeadlessMessageHandler final : public IMessageHandler {
public:
    TMsgButton Show(const TMessage& message) override;
};

// A modal QMessageBox per message (needs a QApplication): a title bar with a close button only when
// CloseAnswer gives one, never minimise or maximise buttons; it belongs to the program's window on
// screen (the modal window open, else the active one, else the first shown), which the window
// manager keeps it over.
class TWidgetMessageHandler final : public IMessageHandler {
public:
    TMsgButton Show(const TMessage& message) override;
};

// The facade. Handlers are installed per process; install them from the main thread before use.
class MessageBox {
public:
    static TMsgButton Show(const TMessage& message);
    static void Information(const QString& caption, const QString& text);
    static void Warning(const QString& caption, const QString& text);
    static void Error(const QString& caption, const QString& text);
    // A Yes/No question; true for Yes (headless: false).
    static bool Confirm(const QString& caption, const QString& text, TMsgButton defaultButton = mbNone);
    static TMsgButton Question(const QString& caption, const QString& text, TMsgButtons buttons,
                               TMsgButton defaultButton = mbNone);

    // Installs a handler (not owned; nullptr restores the headless handler) and returns the old one.
    static IMessageHandler* SetHandler(IMessageHandler* handler);
    static IMessageHandler* Handler();
};

// Test hook: installed while it lives. Answers come from the script in order; an unscripted
// message gets the headless answer. An answer that the message does not offer is a test error and
// throws std::logic_error.
class TMessageRecorder final : public IMessageHandler {
public:
    TMessageRecorder();
    ~TMessageRecorder() override;
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;

    void Answer(TMsgButton button) { FScript.push_back(button); }
    const std::vector<TMessage>& Messages() const { return FMessages; }
    QStringList Texts() const;
    void Clear() { FMessages.clear(); }

    TMsgButton Show(const TMessage& message) override;

private:
    IMessageHandler* FPrevious;
    std::deque<TMsgButton> FScript;
    std::vector<TMessage> FMessages;
};
