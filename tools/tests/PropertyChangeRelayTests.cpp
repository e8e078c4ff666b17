// The relay that lets listeners come and go on one thread while another writes the tree:
// only the tree's own changes pass, and a removed listener is never called again.

#include "tools/valuetree/PropertyChangeRelay.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace property_change_relay_tests
{

using namespace quor::valuetree;
using juce::Identifier;
using juce::ValueTree;

const Identifier A ("a"), B ("b");

/** Spins until the condition holds (another thread makes it true), at most five seconds. */
template <typename Condition>
bool spinUntil (Condition&& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        std::this_thread::yield();
    }

    return true;
}

struct Recorder : public ValueTree::Listener
{
    void valueTreePropertyChanged (ValueTree& t, const Identifier& id) override
    {
        if (removed.load())
            ++callsAfterRemoval;

        ++calls;
        lastTree = t.getType().toString();
        lastId = id;
    }

    std::atomic<bool> removed { false };
    std::atomic<int> calls { 0 }, callsAfterRemoval { 0 };
    juce::String lastTree;
    Identifier lastId;
};

TEST (PropertyChangeRelay, PassesOnlyTheTreesOwnChangesToEachListenerOnce)
{
    ValueTree tree ("Own"), child ("Child");
    tree.appendChild (child, nullptr);
    PropertyChangeRelay relay (tree);

    Recorder r;
    relay.addListener (&r);
    relay.addListener (&r);
    relay.addListener (nullptr);
    EXPECT_EQ (relay.getNumListeners(), 1) << "a listener added twice, and a null one, count once";

    tree.setProperty (A, 1, nullptr);
    EXPECT_EQ (r.calls.load(), 1);
    EXPECT_EQ (r.lastTree, "Own");
    EXPECT_EQ (r.lastId, A);

    child.setProperty (B, 2, nullptr);
    EXPECT_EQ (r.calls.load(), 1) << "a child's change bubbles up but is not the tree's own";

    ValueTree copy (tree);
    copy.setProperty (B, 3, nullptr);
    EXPECT_EQ (r.calls.load(), 2) << "a change through another handle of the same tree is its own";

    relay.removeListener (&r);
    tree.setProperty (A, 4, nullptr);
    EXPECT_EQ (r.calls.load(), 2);
    EXPECT_EQ (relay.getNumListeners(), 0);
}

// The fault this guards against: JUCE's tree keeps listeners in a plain array, so adding
// and removing them on one thread while another thread's change walks the array frees what
// the walk reads. Through the relay the tree's array never changes; listeners come and go
// thousands of times under a writer that never stops, and none is called once removed.
TEST (PropertyChangeRelay, ListenersComeAndGoWhileAnotherThreadWrites)
{
    ValueTree tree ("Own");
    PropertyChangeRelay relay (tree);

    Recorder keeper;
    relay.addListener (&keeper);

    std::atomic<bool> stop { false };
    std::atomic<int> written { 0 };

    std::thread writer ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            tree.setProperty (A, i, nullptr);
            ++written;
        }
    });

    int removedWithCalls = 0;

    for (int round = 0; round < 2000; ++round)
    {
        auto r = std::make_unique<Recorder>();
        relay.addListener (r.get());

        // Now and then stay listed until the writer has reached it.
        if (round % 50 == 0)
        {
            EXPECT_TRUE (spinUntil ([&] { return r->calls.load() > 0; }));
        }

        relay.removeListener (r.get());
        r->removed = true;
        removedWithCalls += r->calls.load() > 0 ? 1 : 0;

        // The writer goes on: were the listener still listed, these writes would reach it.
        const auto mark = written.load();
        EXPECT_TRUE (spinUntil ([&] { return written.load() > mark + 20; }));
        EXPECT_EQ (r->callsAfterRemoval.load(), 0) << "round " << round;
    }

    stop = true;
    writer.join();

    EXPECT_GT (removedWithCalls, 0) << "listeners were called while listed";
    EXPECT_EQ (relay.getNumListeners(), 1);
    EXPECT_GT (keeper.calls.load(), 0);
}

TEST (PropertyChangeRelay, APropertyListenerThroughTheRelayDeliversAndLeavesIt)
{
    ValueTree tree ("Own");
    tree.setProperty (A, 1, nullptr);
    auto relayPtr = std::make_shared<PropertyChangeRelay> (tree);
    auto& relay = *relayPtr;

    juce::Array<int> seen;

    {
        PropertyListener listener;
        listener.setCallback (relayPtr, tree, { A }, AsyncMode::Synchronously, [&] (Identifier, juce::var v) { seen.add ((int) v); });
        EXPECT_EQ (relay.getNumListeners(), 1);
        EXPECT_EQ (seen, juce::Array<int> ({ 1 })) << "the current value at once";

        tree.setProperty (A, 2, nullptr);
        tree.setProperty (B, 9, nullptr);
        EXPECT_EQ (seen, juce::Array<int> ({ 1, 2 })) << "only the listed id";

        // Moving it to a tree of its own takes it off the relay.
        ValueTree other ("Other");
        listener.setCallback (other, { A }, AsyncMode::Synchronously, [&] (Identifier, juce::var v) { seen.add (100 + (int) v); });
        EXPECT_EQ (relay.getNumListeners(), 0);
        tree.setProperty (A, 3, nullptr);
        other.setProperty (A, 4, nullptr);
        EXPECT_EQ (seen.getLast(), 104);

        listener.setCallback (relayPtr, tree, { A }, AsyncMode::Synchronously, [&] (Identifier, juce::var v) { seen.add ((int) v); });
        EXPECT_EQ (relay.getNumListeners(), 1);
    }

    EXPECT_EQ (relay.getNumListeners(), 0) << "the listener's destructor leaves the relay";
    const auto before = seen.size();
    tree.setProperty (A, 5, nullptr);
    EXPECT_EQ (seen.size(), before);
}

// A look whose script object goes first: the object's tree and relay pointer go, the
// listener keeps the relay, which keeps its own handle of the tree; nothing dangles and the
// listener's end takes the relay with it.
TEST (PropertyChangeRelay, AListenerKeepsTheRelayWhenItsOwnerGoesFirst)
{
    struct Owner
    {
        ValueTree tree { "Owned" };
        PropertyChangeRelay::Ptr relay { std::make_shared<PropertyChangeRelay> (tree) };
    };

    auto owner = std::make_unique<Owner>();
    std::weak_ptr<PropertyChangeRelay> watch = owner->relay;
    juce::Array<int> seen;

    auto listener = std::make_unique<PropertyListener>();
    listener->setCallback (owner->relay, owner->tree, { A }, AsyncMode::Synchronously, [&] (Identifier, juce::var v) { seen.add ((int) v); });

    ValueTree kept (owner->tree);
    owner.reset();
    EXPECT_FALSE (watch.expired()) << "the listener keeps the relay";

    kept.setProperty (A, 7, nullptr);
    EXPECT_EQ (seen.getLast(), 7) << "the relay still watches the tree through its own handle";

    listener.reset();
    EXPECT_TRUE (watch.expired()) << "the relay goes with its last listener";
    kept.setProperty (A, 8, nullptr);
    EXPECT_EQ (seen.getLast(), 7);
}

// Owners of one tree that ask forTree share its relay: an owner freed on one thread while
// another writes the tree through a newer owner leaves the tree's own list alone.
TEST (PropertyChangeRelay, OwnersOfOneTreeShareItsRelayAndALaterOwnerGetsAFreshOne)
{
    ValueTree tree ("Shared"), other ("Other");
    const ValueTree sameTreeAnotherHandle (tree);

    auto first = PropertyChangeRelay::forTree (tree);
    auto second = PropertyChangeRelay::forTree (sameTreeAnotherHandle);
    auto elsewhere = PropertyChangeRelay::forTree (other);
    EXPECT_EQ (first, second) << "one relay for every handle of one tree";
    EXPECT_NE (first, elsewhere);

    Recorder r;
    second->addListener (&r);
    first.reset();
    tree.setProperty (A, 1, nullptr);
    EXPECT_EQ (r.calls.load(), 1) << "the relay stands while any owner keeps it";

    second->removeListener (&r);
    second.reset();
    tree.setProperty (A, 2, nullptr);
    EXPECT_EQ (r.calls.load(), 1) << "the last owner took the relay off the tree";

    auto later = PropertyChangeRelay::forTree (tree);
    EXPECT_EQ (later->getNumListeners(), 0) << "a fresh relay: the old one's listeners are not carried over";
    later->addListener (&r);
    tree.setProperty (A, 3, nullptr);
    EXPECT_EQ (r.calls.load(), 2);
    later->removeListener (&r);
}

TEST (PropertyChangeRelay, OwnersComeAndGoOnTreesWhileOtherThreadsWriteAndDropTheirShares)
{
    // A writer keeps a share of its tree's relay and writes without a pause; the main thread
    // takes and drops shares of the same trees, and a third thread makes and drops relays of
    // trees of its own, so the list of relays changes under both. Each writer's listener
    // hears every change it makes, and every relay leaves its tree once its shares are gone.
    constexpr int trees = 4;
    std::vector<ValueTree> written;

    for (int i = 0; i < trees; ++i)
        written.emplace_back ("Written" + juce::String (i));

    std::atomic<bool> stop { false };
    std::atomic<int> started { 0 };
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<int> writes ((size_t) trees, 0);
    std::vector<std::thread> writers;

    // Every recorder exists before any writer starts: the writers read the list, which must
    // not grow (and move) under them.
    for (int i = 0; i < trees; ++i)
        recorders.push_back (std::make_unique<Recorder>());

    for (int i = 0; i < trees; ++i)
    {
        writers.emplace_back ([&, i]
        {
            auto keeper = PropertyChangeRelay::forTree (written[(size_t) i]);
            keeper->addListener (recorders[(size_t) i].get());
            ++started;

            for (int n = 0; ! stop.load() || n < 1000; ++n)
            {
                written[(size_t) i].setProperty (A, n, nullptr);
                ++writes[(size_t) i];
            }

            keeper->removeListener (recorders[(size_t) i].get());
        });
    }

    std::thread churn ([&]
    {
        while (! stop.load())
        {
            ValueTree own ("Own");
            auto relay = PropertyChangeRelay::forTree (own);
            own.setProperty (B, 1, nullptr);
        }
    });

    ASSERT_TRUE (spinUntil ([&] { return started.load() == trees; }));

    for (int round = 0; round < 4000; ++round)
    {
        auto share = PropertyChangeRelay::forTree (written[(size_t) (round % trees)]);
        EXPECT_GE (share->getNumListeners(), 1) << "the writer's relay, not a new one";
    }

    stop = true;

    for (auto& w : writers)
        w.join();

    churn.join();

    for (int i = 0; i < trees; ++i)
        EXPECT_EQ (recorders[(size_t) i]->calls.load(), writes[(size_t) i]) << "tree " << i;

    auto fresh = PropertyChangeRelay::forTree (written[0]);
    EXPECT_EQ (fresh->getNumListeners(), 0) << "the writers' relays went with their last shares";
}

} // namespace property_change_relay_tests
