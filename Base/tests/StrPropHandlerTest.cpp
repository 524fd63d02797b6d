/*
 * Pins down how TStringPropertyHandler keeps and calls its handlers: the order of calls, the allow
 * flag passed along them, the life of the list and what a removal matches. The tests bind methods
 * of local objects as handlers, change the set or fire Invoke, and then check the flag, the counts
 * or what the objects recorded.
 */
#include "StrPropHandler.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// A form-like listener that records calls and answers with a fixed verdict.
struct Listener {
    bool verdict = true;
    QStringList seen;

    void OnChange(void* sender, const QString& oldValue, const QString& newValue, bool& allowChange)
    {
        // The flag is recorded before it is overwritten, so the entry shows what the previous
        // handler left, or the caller's value for the first one.
        seen << QString("%1:%2->%3:%4")
                    .arg(sender ? "sender" : "none", oldValue, newValue, allowChange ? "allowed" : "vetoed");
        allowChange = verdict;
    }
    // Has the same signature as OnChange, so it can be bound to the same object and differ from it
    // in the method alone.
    void Other(void*, const QString&, const QString&, bool&) { seen << "other"; }
};

TEST(StringPropertyHandler, HandlersRunInOrderAndTheLastVerdictWins)
{
    struct Case {
        bool first, second, expected;
    };
    // The first case shows that a veto is not final: the second handler turns false back into
    // true. The second case shows the reverse.
    for (const Case& c : {Case{false, true, true}, Case{true, false, false}, Case{false, false, false}}) {
        Listener a, b;
        a.verdict = c.first;
        b.verdict = c.second;
        TStringPropertyHandler handlers;
        handlers.AddHandler(TStringPropertyChange::Of<&Listener::OnChange>(a));
        handlers.AddHandler(TStringPropertyChange::Of<&Listener::OnChange>(b));
        int sender = 0;
        bool allow = true;
        handlers.Invoke(&sender, "HPGe-1", "HPGe-2", allow);
        EXPECT_EQ(allow, c.expected);
        // Comparing the whole list also proves that the handler ran exactly once.
        EXPECT_EQ(a.seen, QStringList{"sender:HPGe-1->HPGe-2:allowed"});
        // The second handler sees what the first left.
        EXPECT_EQ(b.seen.value(0).endsWith(c.first ? "allowed" : "vetoed"), true) << b.seen.value(0).toStdString();
    }
}

TEST(StringPropertyHandler, NoHandlersLeaveAllowChangeAlone)
{
    TStringPropertyHandler handlers;
    // Both start values are needed: with one alone, an Invoke that set the flag to that constant
    // would pass too.
    for (bool start : {true, false}) {
        bool allow = start;
        handlers.Invoke(nullptr, "a", "b", allow);
        EXPECT_EQ(allow, start);
    }
}

TEST(StringPropertyHandler, ListLivesFromFirstAddToLastRemove)
{
    Listener a;
    const auto handler = TStringPropertyChange::Of<&Listener::OnChange>(a);
    TStringPropertyHandler handlers;
    EXPECT_FALSE(handlers.HasList());
    handlers.RemoveHandler(handler); // nothing to remove from
    // From here the list exists while the count stays 0, so HasList and HandlersCount answer
    // different questions.
    handlers.AddHandler(TStringPropertyChange{});
    EXPECT_TRUE(handlers.HasList()); // an unassigned handler still creates the list
    EXPECT_EQ(handlers.HandlersCount(), 0);
    handlers.AddHandler(handler);
    EXPECT_EQ(handlers.HandlersCount(), 1);
    handlers.RemoveHandler(handler);
    EXPECT_EQ(handlers.HandlersCount(), 0);
    // Removing the last handler drops the list itself instead of leaving it empty.
    EXPECT_FALSE(handlers.HasList());
    handlers.AddHandler(handler);
    EXPECT_TRUE(handlers.HasList());
    handlers.RemoveAllHandlers();
    EXPECT_FALSE(handlers.HasList());
}

TEST(StringPropertyHandler, RemoveMatchesCodeAndObjectAndTakesOneRecord)
{
    Listener a, b, c;
    TStringPropertyHandler handlers;
    handlers.AddHandler(TStringPropertyChange::Of<&Listener::OnChange>(a));
    handlers.AddHandler(TStringPropertyChange::Of<&Listener::OnChange>(a));
    handlers.AddHandler(TStringPropertyChange::Of<&Listener::OnChange>(b));
    // Same object, other method; same method, other object: neither is registered.
    handlers.RemoveHandler(TStringPropertyChange::Of<&Listener::Other>(a));
    handlers.RemoveHandler(TStringPropertyChange::Of<&Listener::OnChange>(c));
    // Two records for a and one for b: neither removal above may have taken any of them.
    EXPECT_EQ(handlers.HandlersCount(), 3);
    handlers.RemoveHandler(TStringPropertyChange::Of<&Listener::OnChange>(a));
    EXPECT_EQ(handlers.HandlersCount(), 2);
    bool allow = true;
    handlers.Invoke(nullptr, "x", "y", allow);
    EXPECT_EQ(a.seen.size(), 1); // the duplicate still runs once
}

TEST(StringPropertyHandler, HandlerRemovingItselfDuringInvokeIsSafe)
{
    // Calls back into the handler list while Invoke is still going through it.
    struct SelfRemover {
        TStringPropertyHandler* owner = nullptr;
        int calls = 0;
        void OnChange(void*, const QString&, const QString&, bool&)
        {
            ++calls;
            owner->RemoveHandler(TStringPropertyChange::Of<&SelfRemover::OnChange>(*this));
        }
    };
    TStringPropertyHandler handlers;
    // Two are needed. The first removal shortens the list, yet the second handler must still be
    // called; the second removal then drops the whole list before Invoke has returned.
    SelfRemover first{&handlers}, second{&handlers};
    handlers.AddHandler(TStringPropertyChange::Of<&SelfRemover::OnChange>(first));
    handlers.AddHandler(TStringPropertyChange::Of<&SelfRemover::OnChange>(second));
    bool allow = true;
    handlers.Invoke(nullptr, "a", "b", allow);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_FALSE(handlers.HasList());
}

} // namespace
