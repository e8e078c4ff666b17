// A guarded write of a tree holds the write side of the tree's lock for the change alone: the
// listeners that take part are told after the lock is let go, in the order the tree told them,
// each with the value its change stored; nested writes on the same thread are told inside the
// listener that made them, as the tree tells them.

#include "tools/valuetree/GuardedTreeWrite.h"
#include "tools/valuetree/PropertyChangeRelay.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace guarded_tree_write_tests
{

using namespace quor;
using namespace quor::valuetree;
using juce::Identifier;
using juce::ValueTree;

const Identifier A ("a"), B ("b");

/** A tree with a lock, watched through its relay, inside a parent tree. */
struct GuardedTree
{
    GuardedTree()
    {
        parent.appendChild (tree, nullptr);
        relay->setTreeLock (lock);
    }

    void write (const Identifier& id, const juce::var& v)
    {
        GuardedTreeWrite w (*lock);
        tree.setProperty (id, v, nullptr);
    }

    void remove (const Identifier& id)
    {
        GuardedTreeWrite w (*lock);
        tree.removeProperty (id, nullptr);
    }

    ValueTree parent { "Parent" }, tree { "Own" };
    std::shared_ptr<ReadWriteSpinLock> lock = std::make_shared<ReadWriteSpinLock>();
    PropertyChangeRelay::Ptr relay = PropertyChangeRelay::forTree (tree);
};

struct RelayedRecorder : public ValueTree::Listener
{
    RelayedRecorder (GuardedTree& g, std::function<void (const Identifier&)> onChangeToUse = {})
        : guarded (g), onChange (std::move (onChangeToUse))
    {
        guarded.relay->addListener (this);
    }

    ~RelayedRecorder() override { guarded.relay->removeListener (this); }

    void valueTreePropertyChanged (ValueTree& t, const Identifier& id) override
    {
        record (id, t[id]);

        if (onChange)
            onChange (id);
    }

    void record (const Identifier& id, const juce::var& v)
    {
        seen.add (id.toString() + "=" + v.toString() + (guarded.lock->writeAccessIsLocked() ? " (locked)" : ""));
    }

    GuardedTree& guarded;
    std::function<void (const Identifier&)> onChange;
    juce::StringArray seen;
};

// Each way a listener that takes part is registered: it is told once the lock is let go, with
// the value the change stored, and a value stored again tells nobody.
TEST (GuardedTreeWrite, ListenersThatTakePartAreToldAfterTheLockWithTheStoredValue)
{
    struct Registration
    {
        const char* name;
        std::function<std::shared_ptr<void> (GuardedTree&, juce::StringArray&)> attach;
    };

    auto note = [] (GuardedTree& g, juce::StringArray& seen, const Identifier& id, const juce::var& v)
    {
        seen.add (id.toString() + "=" + v.toString() + (g.lock->writeAccessIsLocked() ? " (locked)" : ""));
    };

    const Registration registrations[] = {
        { "a listener of the relay", [note] (GuardedTree& g, juce::StringArray& seen) -> std::shared_ptr<void>
          {
              struct L : public ValueTree::Listener
              {
                  std::function<void (ValueTree&, const Identifier&)> f;
                  void valueTreePropertyChanged (ValueTree& t, const Identifier& id) override { f (t, id); }
              };
              auto l = std::make_shared<L>();
              l->f = [&g, &seen, note] (ValueTree& t, const Identifier& id)
              {
                  // The relay passes every property: only the one the others watch is noted.
                  if (id == A)
                      note (g, seen, id, t[id]);
              };
              g.relay->addListener (l.get());
              return std::shared_ptr<void> (l.get(), [l, &g] (void*) { g.relay->removeListener (l.get()); });
          } },
        { "a synchronous property listener on the tree", [note] (GuardedTree& g, juce::StringArray& seen) -> std::shared_ptr<void>
          {
              auto l = std::make_shared<PropertyListener>();
              l->setCallback (g.tree, { A }, AsyncMode::Synchronously, [&g, &seen, note] (Identifier id, juce::var v)
              {
                  if (g.tree.hasProperty (id))
                      note (g, seen, id, v);
              });
              return l;
          } },
        { "a synchronous property listener through the relay", [note] (GuardedTree& g, juce::StringArray& seen) -> std::shared_ptr<void>
          {
              auto l = std::make_shared<PropertyListener>();
              l->setCallback (g.relay, g.tree, { A }, AsyncMode::Synchronously, [&g, &seen, note] (Identifier id, juce::var v)
              {
                  if (g.tree.hasProperty (id))
                      note (g, seen, id, v);
              });
              return l;
          } },
        { "a synchronous recursive listener on the parent", [note] (GuardedTree& g, juce::StringArray& seen) -> std::shared_ptr<void>
          {
              auto l = std::make_shared<RecursivePropertyListener>();
              l->setCallback (g.parent, { A }, AsyncMode::Synchronously, [&g, &seen, note] (ValueTree t, Identifier id)
              {
                  note (g, seen, id, t[id]);
              });
              return l;
          } },
    };

    for (const auto& r : registrations)
    {
        SCOPED_TRACE (r.name);
        GuardedTree g;
        juce::StringArray seen;
        auto attached = r.attach (g, seen);

        g.write (A, 1);
        g.write (A, 2);
        g.write (A, 2);
        g.write (B, 3);

        EXPECT_EQ (seen.joinIntoString (","), "a=1,a=2");
    }
}

// A listener that writes on the same thread: its change is told inside its call, to every
// listener, before the listeners after it hear of the first change.
TEST (GuardedTreeWrite, AListenersOwnWriteIsToldInsideItsCallInTheTreesOrder)
{
    GuardedTree g;
    juce::StringArray order;

    RelayedRecorder first (g, [&] (const Identifier& id) { if (id == A) g.write (B, "from a"); });
    RelayedRecorder second (g);

    g.write (A, "x");

    EXPECT_EQ (first.seen.joinIntoString (","), "a=x,b=from a");
    EXPECT_EQ (second.seen.joinIntoString (","), "b=from a,a=x");
    EXPECT_EQ (g.tree[B], juce::var ("from a"));
}

// A write inside a write (one guarded section that changes twice, or a nested section) tells
// its listeners after the outermost section, in the order of the changes; removing a property
// tells them too.
TEST (GuardedTreeWrite, NestedSectionsAreToldAfterTheOutermostInOrder)
{
    GuardedTree g;
    RelayedRecorder recorder (g);

    {
        GuardedTreeWrite outer (*g.lock);
        g.tree.setProperty (A, 1, nullptr);
        g.write (B, 2);
        EXPECT_TRUE (recorder.seen.isEmpty()) << "told inside the write";
    }

    EXPECT_EQ (recorder.seen.joinIntoString (","), "a=1,b=2");

    g.remove (A);
    EXPECT_EQ (recorder.seen.joinIntoString (","), "a=1,b=2,a=");
    EXPECT_FALSE (g.tree.hasProperty (A));
}

// A listener removed, or freed, before the delivery is not called; one that removes another
// listener during its call keeps that one from being called.
TEST (GuardedTreeWrite, AListenerRemovedBeforeItsDeliveryIsNotCalled)
{
    GuardedTree g;
    int callsOfTheRemoved = 0;
    std::unique_ptr<RelayedRecorder> removed;
    RelayedRecorder remover (g, [&] (const Identifier&) { removed.reset(); });
    removed = std::make_unique<RelayedRecorder> (g, [&] (const Identifier&) { ++callsOfTheRemoved; });

    // The remover was added first: it removes the other one before the relay gets to it.
    g.write (A, 1);
    EXPECT_EQ (remover.seen.joinIntoString (","), "a=1");
    EXPECT_EQ (removed, nullptr);
    EXPECT_EQ (callsOfTheRemoved, 0);

    auto watcher = std::make_unique<PropertyListener>();
    int calls = 0;
    watcher->setCallback (g.tree, { B }, AsyncMode::Synchronously, [&] (Identifier, juce::var) { ++calls; });
    calls = 0;

    {
        GuardedTreeWrite w (*g.lock);
        g.tree.setProperty (B, 1, nullptr);
        watcher.reset();
    }

    EXPECT_EQ (calls, 0);
}

// A listener registered on the tree itself that does not take part runs inside the write, as
// before; the relay's listeners and a relay without a lock tell at once.
TEST (GuardedTreeWrite, ATreesOwnPlainListenerStillRunsInsideTheWrite)
{
    GuardedTree g;

    struct Plain : public ValueTree::Listener
    {
        explicit Plain (GuardedTree& gt) : guarded (gt) { guarded.tree.addListener (this); }
        ~Plain() override { guarded.tree.removeListener (this); }
        void valueTreePropertyChanged (ValueTree&, const Identifier&) override { locked.add (guarded.lock->writeAccessIsLocked()); }
        GuardedTree& guarded;
        juce::Array<bool> locked;
    };

    Plain plain (g);
    g.write (A, 1);
    ASSERT_EQ (plain.locked.size(), 1);
    EXPECT_TRUE (plain.locked[0]);

    ValueTree unguarded ("Unguarded");
    PropertyChangeRelay relayWithoutALock (unguarded);
    struct Counter : public ValueTree::Listener
    {
        void valueTreePropertyChanged (ValueTree&, const Identifier&) override { ++calls; }
        int calls = 0;
    } counter;
    relayWithoutALock.addListener (&counter);

    {
        GuardedTreeWrite w (*g.lock);
        unguarded.setProperty (A, 1, nullptr);
        EXPECT_EQ (counter.calls, 1);
    }

    relayWithoutALock.removeListener (&counter);
}

} // namespace guarded_tree_write_tests
