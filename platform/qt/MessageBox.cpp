#include "MessageBox.h"

#include "DbConnection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <stdexcept>

namespace {

THeadlessMessageHandler HeadlessHandler;
std::atomic<IMessageHandler*> CurrentHandler{nullptr};
// A database server that went away fails every statement of a command, and each caller may tell
// it: the user hears it once per command, that is until the program's event loop runs again.
std::atomic<bool> OutageTold{false};

const struct {
    TMsgButton Ours;
    QMessageBox::StandardButton Qt;
} ButtonMap[] = {
    {mbOk, QMessageBox::Ok},         {mbCancel, QMessageBox::Cancel}, {mbYes, QMessageBox::Yes},
    {mbNo, QMessageBox::No},         {mbAbort, QMessageBox::Abort},   {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore}, {mbYesToAll, QMessageBox::YesToAll}, {mbNoToAll, QMessageBox::NoToAll},
};

const char* KindName(TMsgKind kind)
{
    switch (kind) {
    case TMsgKind::Information:
        return "information";
    case TMsgKind::Warning:
        return "warning";
    case TMsgKind::Error:
        return "error";
    case TMsgKind::Confirmation:
        return "question";
    }
    return "";
}

QMessageBox::StandardButton QtButton(TMsgButton button)
{
    for (const auto& b : ButtonMap)
        if (b.Ours == button)
            return b.Qt;
    return QMessageBox::NoButton;
}

// A message box that cannot be closed without a button when its question has no refusal: the
// window system's close and Escape are ignored (QMessageBox itself would still let some of them
// through, e.g. a lone "No to all").
class TAnswerOnlyBox final : public QMessageBox {
public:
    TAnswerOnlyBox(bool closable, QWidget* owner) : QMessageBox(owner), FClosable(closable) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (FClosable)
            QMessageBox::closeEvent(event);
        else
            event->ignore();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!FClosable && event->matches(QKeySequence::Cancel))
            event->ignore();
        else
            QMessageBox::keyPressEvent(event);
    }

private:
    bool FClosable;
};

// The window a box belongs to: the modal window open (the box answers for it), else the active
// window, else the first window of the program on screen; none while the program shows no window.
QWidget* MessageBoxOwner()
{
    const auto shown = [](const QWidget* w) {
        if (!w || !w->isVisible())
            return false;
        const Qt::WindowType type = w->windowType();
        return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
    };
    if (QWidget* modal = QApplication::activeModalWidget(); shown(modal))
        return modal;
    if (QWidget* active = QApplication::activeWindow(); shown(active))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (shown(w))
            return w;
    return nullptr;
}

} // namespace

TMsgButton CloseAnswer(TMsgButtons buttons)
{
    for (TMsgButton refusal : {mbCancel, mbNo, mbAbort})
        if (buttons & refusal)
            return refusal;
    if (buttons == mbNone)
        return mbOk; // shown with Ok alone
    for (const auto& b : ButtonMap)
        if (buttons == b.Ours)
            return b.Ours; // the only button: a message to acknowledge
    return mbNone;
}

TMsgButton HeadlessAnswer(TMsgButtons buttons)
{
    if (buttons & mbNo)
        return mbNo;
    if (buttons & mbCancel)
        return mbCancel;
    for (const auto& b : ButtonMap)
        if (buttons & b.Ours)
            return b.Ours;
    return mbOk;
}

TMsgButton THeadlessMessageHandler::Show(const TMessage& message)
{
    const TMsgButton answer = HeadlessAnswer(message.Buttons);
    qInfo().noquote() << QStringLiteral("[%1] %2: %3").arg(QLatin1String(KindName(message.Kind)), message.Caption,
                                                           message.Text);
    return answer;
}

TMsgButton TWidgetMessageHandler::Show(const TMessage& message)
{
    const TMsgButton onClose = CloseAnswer(message.Buttons);
    TAnswerOnlyBox box(onClose != mbNone, MessageBoxOwner());
    // A message box is neither minimised nor maximised; it has a close button only when closing
    // it gives an answer.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (onClose != mbNone)
        flags |= Qt::WindowCloseButtonHint;
    box.setWindowFlags(flags);
    switch (message.Kind) {
    case TMsgKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    box.setWindowTitle(message.Caption);
    box.setText(message.Text);
    QMessageBox::StandardButtons buttons;
    for (const auto& b : ButtonMap)
        if (message.Buttons & b.Ours)
            buttons |= b.Qt;
    box.setStandardButtons(buttons ? buttons : QMessageBox::StandardButtons(QMessageBox::Ok));
    for (const auto& b : ButtonMap)
        if (message.DefaultButton == b.Ours)
            box.setDefaultButton(b.Qt);
    if (onClose != mbNone)
        box.setEscapeButton(QtButton(onClose));
    const auto result = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto& b : ButtonMap)
        if (result == b.Qt)
            return b.Ours;
    return onClose != mbNone ? onClose : HeadlessAnswer(message.Buttons);
}

TMsgButton MessageBox::Show(const TMessage& message)
{
    QCoreApplication* app = QCoreApplication::instance();
    const bool outage = app && IsServerOutageText(message.Text);
    if (outage && OutageTold)
        return HeadlessAnswer(message.Buttons);
    const TMsgButton answer = Handler()->Show(message);
    if (outage && !OutageTold.exchange(true))
        QTimer::singleShot(0, app, [] { OutageTold = false; });
    return answer;
}

void MessageBox::Information(const QString& caption, const QString& text)
{
    Show({TMsgKind::Information, caption, text, mbOk});
}

void MessageBox::Warning(const QString& caption, const QString& text)
{
    Show({TMsgKind::Warning, caption, text, mbOk});
}

void MessageBox::Error(const QString& caption, const QString& text)
{
    Show({TMsgKind::Error, caption, text, mbOk});
}

bool MessageBox::Confirm(const QString& caption, const QString& text, TMsgButton defaultButton)
{
    return Show({TMsgKind::Confirmation, caption, text, mbYesNo, defaultButton}) == mbYes;
}

TMsgButton MessageBox::Question(const QString& caption, const QString& text, TMsgButtons buttons,
                                TMsgButton defaultButton)
{
    return Show({TMsgKind::Confirmation, caption, text, buttons, defaultButton});
}

IMessageHandler* MessageBox::SetHandler(IMessageHandler* handler) { return CurrentHandler.exchange(handler); }

IMessageHandler* MessageBox::Handler()
{
    IMessageHandler* h = CurrentHandler.load();
    return h ? h : &HeadlessHandler;
}

TMessageRecorder::TMessageRecorder() : FPrevious(MessageBox::SetHandler(this)) {}

TMessageRecorder::~TMessageRecorder() { MessageBox::SetHandler(FPrevious); }

QStringList TMessageRecorder::Texts() const
{
    QStringList texts;
    for (const TMessage& m : FMessages)
        texts << m.Text;
    return texts;
}

TMsgButton TMessageRecorder::Show(const TMessage& message)
{
    FMessages.push_back(message);
    if (FScript.empty())
        return HeadlessAnswer(message.Buttons);
    const TMsgButton answer = FScript.front();
    FScript.pop_front();
    if (!(message.Buttons & answer))
        throw std::logic_error("Scripted answer is not offered by the message \"" + message.Text.toStdString() + "\"");
    return answer;
}
