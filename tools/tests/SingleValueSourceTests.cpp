// A single float value as a dispatch source: the listener's immediate call, the queue its
// dispatch type picks, coalescing, and a listener destroyed before its source.

#include "tools/dispatch/SingleValueSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace quor::dispatch;
using FloatSource = SingleValueSource<float>;

// One object plays both owner roles, since the source and its listeners each need an owner at
// construction.
struct Owner : SourceOwner, ListenerOwner {};

// The order of the members matters: manager needs root, and source needs manager and owner, so
// each is built after what it refers to and destroyed before it. Listeners capture this, so a
// fixture must stay where it was created.
struct Fixture
{
    RootObject root { nullptr };
    SourceManager manager { root, "values" };
    Owner owner;
    FloatSource source { manager, owner, "slot", 3, 0.25f };
    std::vector<std::pair<int, float>> calls;

    std::unique_ptr<FloatSource::Listener> makeListener()
    {
        return std::make_unique<FloatSource::Listener> (root, owner, [this] (int index, float v) { calls.emplace_back (index, v); });
    }

    // Calling the timer callback by hand flushes the queues at a known point, with no message loop
    // or waiting involved.
    void tick() { manager.timerCallback(); }
};

TEST (SingleValueSource, AttachingWithTheImmediateCallCallsOnceWithTheCurrentValue)
{
    Fixture f;
    auto l = f.makeListener();
    // The second argument asks for the immediate call. It comes during attachment even though the
    // listener's own queue is an asynchronous one.
    ASSERT_TRUE (f.source.addValueListener (*l, true, DispatchType::asyncHiPriority));
    ASSERT_EQ (f.calls.size(), 1u);
    EXPECT_EQ (f.calls[0], std::make_pair (3, 0.25f));

    f.tick();
    EXPECT_EQ (f.calls.size(), 1u) << "nothing was dispatched yet";

    auto quiet = f.makeListener();
    ASSERT_TRUE (f.source.addValueListener (*quiet, false, DispatchType::asyncHiPriority));
    EXPECT_EQ (f.calls.size(), 1u);
}

TEST (SingleValueSource, TheDispatchTypePicksTheQueue)
{
    struct Case { DispatchType attachType; bool atOnce; bool afterTick; };
    // atOnce is what has arrived right after the synchronous send, afterTick what a following
    // flush adds. The sync listener must not be called a second time by the flush.
    const Case cases[] = {
        { DispatchType::sync, true, false },
        { DispatchType::asyncHiPriority, false, true },
        { DispatchType::async, false, true },
        { DispatchType::allQueues, false, true }, // any other type: the asynchronous queue
        { DispatchType::dontDispatch, false, true },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture for each row keeps values and pending marks of one dispatch type out of
        // the next.
        Fixture f;
        auto l = f.makeListener();
        ASSERT_TRUE (f.source.addValueListener (*l, false, c.attachType));

        // A synchronous send marks every queue and delivers the synchronous one at once.
        f.source.setValue (0.5f, DispatchType::sync);
        EXPECT_EQ (f.calls.size(), c.atOnce ? 1u : 0u) << (int) c.attachType;

        f.calls.clear();
        f.tick();
        EXPECT_EQ (f.calls.size(), c.afterTick ? 1u : 0u) << (int) c.attachType;
    }
}

TEST (SingleValueSource, ChangesBetweenFlushesArriveOnceWithTheLastValue)
{
    Fixture f;
    auto l = f.makeListener();
    ASSERT_TRUE (f.source.addValueListener (*l, false, DispatchType::async));

    // The first change marks the listener as pending and the second finds it marked already. The
    // third only stores 0.7, yet the flush delivers 0.7, because the value is read at delivery and
    // not when the change was queued.
    f.source.setValue (0.1f, DispatchType::async);
    f.source.setValue (0.9f, DispatchType::async);
    f.source.setValue (0.7f, DispatchType::dontDispatch); // stored, not announced
    EXPECT_TRUE (f.calls.empty());

    f.tick();
    ASSERT_EQ (f.calls.size(), 1u);
    EXPECT_EQ (f.calls[0], std::make_pair (3, 0.7f)) << "the delivery reads the latest value";
    EXPECT_FLOAT_EQ (f.source.getValue(), 0.7f);
}

TEST (SingleValueSource, ADestroyedListenerIsNoLongerCalledAndAnEmptyFunctionIsSkipped)
{
    Fixture f;
    auto l = f.makeListener();
    ASSERT_TRUE (f.source.addValueListener (*l, false, DispatchType::async));
    // The listener is destroyed without being removed first, so its destructor has to detach it
    // from the source.
    l.reset();

    f.source.setValue (0.3f, DispatchType::async);
    f.tick();
    EXPECT_TRUE (f.calls.empty());

    // The empty function is met twice, by the immediate call on attachment and by the synchronous
    // send. calls stays empty in any case here, so the proof is that nothing throws and the value
    // is stored.
    FloatSource::Listener empty (f.root, f.owner, {});
    ASSERT_TRUE (f.source.addValueListener (empty, true, DispatchType::sync));
    f.source.setValue (0.4f, DispatchType::sync); // would throw std::bad_function_call
    EXPECT_FLOAT_EQ (f.source.getValue(), 0.4f);
    EXPECT_TRUE (f.calls.empty());
}

} // namespace
