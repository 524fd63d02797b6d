#include "CommandGuard.h"

#include "DbLink.h"
#include "MessageBox.h"

#include <QCoreApplication>

#include <exception>

namespace CommandGuard {

namespace {

// The teller of a window: a child object of it, so that it goes with the window.
class TTellerHolder final : public QObject {
public:
    TTellerHolder(QObject* window, TTeller teller) : QObject(window), Teller(std::move(teller)) {}
    TTeller Teller;
};

TTeller& DefaultTeller()
{
    static TTeller teller;
    return teller;
}

// The guarded commands running on this thread, one inside another (a signal the first one sends, a
// button of a dialog it opened).
thread_local int Depth = 0;

class TDepth {
public:
    TDepth() { ++Depth; }
    ~TDepth() { --Depth; }
    TDepth(const TDepth&) = delete;
    TDepth& operator=(const TDepth&) = delete;
};

const TTeller* TellerOf(const QObject* context)
{
    for (const QObject* o = context; o; o = o->parent())
        for (const QObject* child : o->children())
            if (const auto* holder = dynamic_cast<const TTellerHolder*>(child))
                return &holder->Teller;
    return nullptr;
}

void Tell(const QObject* context, const QString& text)
{
    const TTeller* teller = TellerOf(context);
    if (!teller && DefaultTeller())
        teller = &DefaultTeller();
    try {
        if (teller)
            (*teller)(text);
        else
            MessageBox::Error(QCoreApplication::applicationName(), text);
    } catch (...) {
        // What the teller does after telling (reading the window's lists again) failed as well:
        // the user has the message, and nothing may leave the slot.
    }
}

QString TextOf(std::exception_ptr error)
{
    const QString unexpected = QStringLiteral("Unexpected error.");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? unexpected : text;
    } catch (...) {
        return unexpected;
    }
}

} // namespace

void SetTeller(QObject* window, TTeller teller)
{
    for (QObject* child : window->children())
        if (auto* holder = dynamic_cast<TTellerHolder*>(child)) {
            holder->Teller = std::move(teller);
            return;
        }
    new TTellerHolder(window, std::move(teller));
}

void SetDefaultTeller(TTeller teller)
{
    DefaultTeller() = std::move(teller);
}

bool Run(const QObject* context, const std::function<void()>& command)
{
    const TDepth depth;
    const TLinkWarnings links; // the links that others can read, told together when it ends
    try {
        command();
        return true;
    } catch (...) {
        Tell(context, TextOf(std::current_exception()));
    }
    return false;
}

void Post(QObject* context, std::function<void()> command)
{
    QMetaObject::invokeMethod(
        context, [context, command = std::move(command)] { Run(context, command); }, Qt::QueuedConnection);
}

bool Running()
{
    return Depth > 0;
}

} // namespace CommandGuard
