#pragma once
// Every command a window binds runs through this guard: menu items, tool bar and dialog buttons,
// selection changes and double clicks in lists, trees and grids, tab changes, drops, shortcuts, and
// the event handlers of a window that read on the user's behalf. A command that fails (a database
// whose server went away, a file that cannot be read, any other error) is told in one message, and
// its exception never leaves the slot: Qt cannot carry an exception through its event loop, and
// the program would end with the window and what the user had chosen in it.
//
//   CommandGuard::Connect(button, &QPushButton::clicked, this, &TForm::Save);
//   CommandGuard::Connect(list, &QListWidget::currentRowChanged, this, [this](int row) { Show(row); });
//   void TForm::dropEvent(QDropEvent* e) { CommandGuard::Run(this, [&] { Take(e); }); }
//
// How a failure is told belongs to the window: its teller (SetTeller), found from the command's
// context object up through its parents, so that the dialogs and panels of a window speak with its
// caption. Without one, the program's default teller (SetDefaultTeller), else an error message
// under the application's name. A server that cannot be reached is told once per command however
// many of its reads fail, and however many slots one action of the user runs (the message facade
// keeps that count until the event loop runs again), and the statement that failed is only in the
// database log, never in the message.

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace CommandGuard {

// Tells the user that a command failed, with the text of its error.
using TTeller = std::function<void(const QString& text)>;

// How the commands of window and of every object beneath it (its dialogs, panels, lists) tell a
// failure. The teller lives as long as the window; a second call replaces it.
void SetTeller(QObject* window, TTeller teller);
// The teller of a program's commands whose window has none (empty: an error message under the
// application's name).
void SetDefaultTeller(TTeller teller);

// Runs command as one command of context: an exception it throws is told by the teller of context
// (a standard exception with its text, any other as an unexpected error) and goes no further.
// False when the command failed.
bool Run(const QObject* context, const std::function<void()>& command);

// Runs command as a command of context (Run) once this thread's event loop is back, unless context
// is gone by then: the queued work of a window (its first activation, a deferred commit).
void Post(QObject* context, std::function<void()> command);

// Whether a guarded command is running on this thread (for tests and for code that must not start
// one of its own inside another).
bool Running();

namespace Detail {

template <typename F, typename Tuple, typename Indexes> struct TTakesLeading;
template <typename F, typename Tuple, std::size_t... I>
struct TTakesLeading<F, Tuple, std::index_sequence<I...>> : std::is_invocable<F&, std::tuple_element_t<I, Tuple>...> {
};

// How many of a signal's leading arguments the slot takes: all it can, as Qt passes them.
template <typename F, typename Tuple, std::size_t N> constexpr std::size_t LeadingCount()
{
    if constexpr (TTakesLeading<F, Tuple, std::make_index_sequence<N>>::value)
        return N;
    else if constexpr (N == 0)
        static_assert(N != 0, "the slot cannot be called with the signal's arguments");
    else
        return LeadingCount<F, Tuple, N - 1>();
}

template <typename F, typename... Args> void CallLeading(F& slot, const Args&... args)
{
    using TArgs = std::tuple<const Args&...>;
    const TArgs all(args...);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        std::invoke(slot, std::get<I>(all)...);
    }(std::make_index_sequence<LeadingCount<F, TArgs, sizeof...(Args)>()>{});
}

// A slot as a callable: a member function bound to its receiver, a functor as it is.
template <typename Receiver, typename Slot> auto Callable(Receiver* receiver, Slot slot)
{
    if constexpr (std::is_member_function_pointer_v<Slot>) {
        return [receiver, slot](auto&&... args) -> decltype(std::invoke(slot, receiver, std::forward<decltype(args)>(args)...)) {
            return std::invoke(slot, receiver, std::forward<decltype(args)>(args)...);
        };
    } else {
        (void)receiver;
        return slot;
    }
}

} // namespace Detail

// QObject::connect with the slot run as a command of receiver (Run). The slot is a member function
// of receiver or a functor; it takes as many of the signal's leading arguments as it can.
template <typename Sender, typename Signal, typename Receiver, typename Slot>
QMetaObject::Connection Connect(const Sender* sender, Signal signal, Receiver* receiver, Slot slot,
                                Qt::ConnectionType type = Qt::AutoConnection)
{
    static_assert(std::is_base_of_v<QObject, Receiver>, "the receiver is the command's context");
    auto call = Detail::Callable(receiver, std::move(slot));
    const QObject* context = receiver;
    return QObject::connect(
        sender, signal, receiver,
        [context, call = std::move(call)](const auto&... args) mutable -> void {
            Run(context, [&] { Detail::CallLeading(call, args...); });
        },
        type);
}

} // namespace CommandGuard
