#pragma once
// A call that a thread hands to the event loop of another (a worker reporting to the user-interface
// thread): PostCall(receiver, f) runs f() on the receiver's thread, with what f holds copied or moved
// along.
//
// Qt's event queue orders everything the posting thread did before PostCall before the call itself,
// and before the destruction of what f holds, on whichever thread Qt destroys it (the receiver's, or
// the poster's when the call has already run). ThreadSanitizer cannot see that order: Qt is not built
// with it, and its queue's lock is invisible to it. It would report the call's captured values as
// written by one thread and read by another without synchronisation. Built with ThreadSanitizer, the
// call is wrapped so that the hand-over is declared to it: the poster releases at the address where
// Qt keeps the call, the call acquires there before it reads anything and releases when it is done,
// and the destruction acquires there before anything is destroyed. Other builds post f as it is.

#include <QMetaObject>
#include <QObject>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define SUITE_TSAN_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SUITE_TSAN_ANNOTATIONS 1
#endif
#endif

#ifdef SUITE_TSAN_ANNOTATIONS
#include <sanitizer/tsan_interface.h>

namespace suite::detail {

// f with the hand-over declared at its own address. Each move releases at the new address, so the
// last one, into the object Qt keeps until the call, is what the receiving thread acquires.
template <typename F> class TAnnotatedCall
{
public:
    explicit TAnnotatedCall(F f) : FCall(std::move(f)) { __tsan_release(this); }
    TAnnotatedCall(TAnnotatedCall&& other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : FCall(std::move(other.FCall))
    {
        __tsan_release(this);
    }
    TAnnotatedCall(const TAnnotatedCall&) = delete;
    TAnnotatedCall& operator=(const TAnnotatedCall&) = delete;
    TAnnotatedCall& operator=(TAnnotatedCall&&) = delete;
    ~TAnnotatedCall() { __tsan_acquire(this); }

    void operator()()
    {
        __tsan_acquire(this);
        FCall();
        __tsan_release(this);
    }

private:
    F FCall;
};

} // namespace suite::detail
#endif

template <typename F> void PostCall(QObject* receiver, F&& f)
{
#ifdef SUITE_TSAN_ANNOTATIONS
    QMetaObject::invokeMethod(receiver, suite::detail::TAnnotatedCall<std::decay_t<F>>(std::forward<F>(f)),
                              Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(receiver, std::forward<F>(f), Qt::QueuedConnection);
#endif
}
