/*
 * Changes juce::ValueTree objects under several kinds of listener and compares the reports, in
 * order, as short strings. The mode decides the path: Synchronously calls back inside the change,
 * Asynchronously queues the report until the message loop runs, and Coallescated folds queued
 * property changes or child additions together. The tests therefore change the tree, compare and
 * clear what came at once, pump messages, and compare again. Registering a callback can itself
 * cause an initial report, which has to be cleared or delivered before the changes under test.
 */
#include "tools/valuetree/ValueTreeListeners.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace value_tree_listener_tests
{
using namespace quor::valuetree;
using juce::Identifier;
using juce::ValueTree;

const Identifier A ("A"), B ("B"), C ("C"), X ("X");

juce::String describe (const Identifier& id, const juce::var& v)
{
    // A void var turns into an empty string, so it is spelled out to keep a missing property apart
    // from an empty text.
    return id.toString() + "=" + (v.isVoid() ? juce::String ("void") : v.toString());
}

// Delivers everything queued so far: async updates post one message each, so a
// short pump after the last change is enough.
void deliverPending()
{
    quor::test::pumpMessages (20);
}

// Names the mode in failure traces. With no default case the compiler can warn when a mode is
// added; the return after the switch covers values outside the enum.
const char* modeName (AsyncMode m)
{
    switch (m)
    {
        case AsyncMode::Unregistered: return "Unregistered";
        case AsyncMode::Synchronously: return "Synchronously";
        case AsyncMode::Asynchronously: return "Asynchronously";
        case AsyncMode::Coallescated: return "Coallescated";
    }
    return "";
}

//==============================================================================
// Each mode, on the same script of changes: what is reported at once and what
// after the message loop ran.
TEST (ValueTreeListeners, PropertyListenerModeTable)
{
    struct Case
    {
        AsyncMode mode;
        juce::StringArray initialAtOnce, initialLater, changesAtOnce, changesLater;
    };

    // The initial report depends on the mode. C is not set on the tree: the synchronous report
    // gives it as void, while the asynchronous one leaves it out. Coallescated gives a single
    // report under a shared id, with no value.
    const Case cases[] = {
        { AsyncMode::Synchronously, { "A=1", "B=2", "C=void" }, {}, { "A=5", "C=7" }, {} },
        { AsyncMode::Asynchronously, {}, { "A=1", "B=2" }, {}, { "A=5", "C=7" } },
        { AsyncMode::Coallescated, {}, { "Coallescated=void" }, {}, { "Coallescated=void" } },
        { AsyncMode::Unregistered, {}, {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (modeName (c.mode));
        ValueTree tree ("Data");
        tree.setProperty (A, 1, nullptr).setProperty (B, 2, nullptr).setProperty (X, 0, nullptr);

        juce::StringArray seen;
        PropertyListener listener;
        listener.setCallback (tree, { A, B, C }, c.mode, [&] (Identifier id, juce::var v) { seen.add (describe (id, v)); });

        EXPECT_EQ (seen, c.initialAtOnce);
        seen.clear();
        deliverPending();
        EXPECT_EQ (seen, c.initialLater);
        seen.clear();

        // Repeats are judged against the last value reported for whichever property, not for each
        // property apart. A goes from 1 to 5 and is reported; B then goes from 2 to 5, a real
        // change, but 5 was the last value reported, so it is dropped. C brings 7 and gets
        // through.
        tree.setProperty (A, 5, nullptr); // reported
        tree.setProperty (B, 5, nullptr); // same value as the last report: dropped
        tree.setProperty (X, 9, nullptr); // not watched
        tree.setProperty (A, 5, nullptr); // no change
        tree.setProperty (C, 7, nullptr); // reported

        EXPECT_EQ (seen, c.changesAtOnce);
        seen.clear();
        deliverPending();
        EXPECT_EQ (seen, c.changesLater);
    }
}

TEST (ValueTreeListeners, PropertyListenerEdgeCases)
{
    ValueTree tree ("Data");
    tree.setProperty (A, 1, nullptr).setProperty (B, 2, nullptr);
    juce::StringArray seen;
    auto record = [&] (Identifier id, juce::var v) { seen.add (describe (id, v)); };

    PropertyListener everything;
    everything.setCallback (tree, {}, AsyncMode::Synchronously, record);
    EXPECT_EQ (seen, juce::StringArray ({ "A=1", "B=2" })); // empty list: every property
    seen.clear();

    tree.removeProperty (X, nullptr); // missing: no change, no message
    tree.setProperty (X, 3, nullptr);
    tree.removeProperty (X, nullptr); // removal is reported with a void value
    EXPECT_EQ (seen, juce::StringArray ({ "X=3", "X=void" }));
    seen.clear();

    // Removal is reported even when the last value was void already.
    tree.setProperty (X, 4, nullptr);
    tree.removeProperty (X, nullptr);
    tree.setProperty (X, 4, nullptr);
    tree.removeProperty (X, nullptr);
    EXPECT_EQ (seen, juce::StringArray ({ "X=4", "X=void", "X=4", "X=void" }));
    seen.clear();

    // Changes of a child are not this listener's business.
    ValueTree child ("Child");
    // Neither adding the child nor setting its property is reported, although JUCE passes property
    // changes of a child up to listeners on its parents.
    tree.appendChild (child, nullptr);
    child.setProperty (A, 99, nullptr);
    EXPECT_TRUE (seen.isEmpty());
}

// A property that was a double and is now a text (a tree read from XML holds texts): the text
// is compared as toDouble reads it, so "1e4294967306" (an exponent JUCE's reader cannot sum)
// is reported or dropped as the text "0" is, after 0 and after 1e10 alike.
TEST (ValueTreeListeners, PropertyListenerComparesAnUnreadableExponentAsZero)
{
    // The reports of a property that was a text, then the double, then the text given.
    auto reportsOf = [] (double last, const juce::String& text)
    {
        // A starts as a text, so setCallback reports A=start first; the double and then the given
        // text are the two changes that may follow. The number of reports thus tells what happened
        // to the last text: two if it was dropped, three if it was reported.
        ValueTree tree ("Data");
        tree.setProperty (A, "start", nullptr);
        juce::StringArray seen;
        PropertyListener listener;
        listener.setCallback (tree, { A }, AsyncMode::Synchronously, [&] (Identifier id, juce::var v) { seen.add (describe (id, v)); });
        tree.setProperty (A, last, nullptr);
        tree.setProperty (A, text, nullptr);
        return seen;
    };

    for (const double last : { 0.0, 1e10, 2.5 })
    {
        SCOPED_TRACE (last);
        EXPECT_EQ (reportsOf (last, "1e4294967306").size(), reportsOf (last, "0").size());
    }

    // Read as 0, the text equals the 0.0 reported before it and is dropped. After 1e10 it differs,
    // and is reported with its own spelling.
    EXPECT_EQ (reportsOf (0.0, "1e4294967306"), juce::StringArray ("A=start", describe (A, 0.0)));
    EXPECT_EQ (reportsOf (1e10, "1e4294967306"), juce::StringArray ("A=start", describe (A, 1e10), "A=1e4294967306"));
}

TEST (ValueTreeListeners, TenCoallescatedChangesGiveOneCallback)
{
    ValueTree tree ("Data");
    int calls = 0;
    juce::Identifier lastId;

    PropertyListener listener;
    listener.setCallback (tree, { A }, AsyncMode::Coallescated, [&] (Identifier id, juce::var) { ++calls; lastId = id; });
    // Delivers the initial report now, so that it is not counted with the ten changes.
    deliverPending();
    calls = 0;

    for (int i = 0; i < 10; ++i)
        tree.setProperty (A, i + 1, nullptr);

    EXPECT_EQ (calls, 0);
    // Waiting for the first call does not rule out a second one, so the pump after it gives a
    // surplus delivery time to show up.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return calls > 0; }));
    deliverPending();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (lastId, PropertyListener::getCoallescatedId());
    EXPECT_EQ (lastId.toString(), "Coallescated");
}

TEST (ValueTreeListeners, ACallbackMayChangeTheTreeWhileChangesAreDelivered)
{
    ValueTree tree ("Data");
    juce::StringArray seen;
    PropertyListener listener;

    // The callback changes the tree while a delivery is running, so that delivery has to cope with
    // its queue growing. A=3 queues B=30, and B causes no further change, which ends the chain.
    // The two values have to differ, as a repeat of the last reported value is dropped.
    listener.setCallback (tree, { A, B }, AsyncMode::Asynchronously, [&] (Identifier id, juce::var v) {
        seen.add (describe (id, v));
        if (id == A)
            tree.setProperty (B, (int) v * 10, nullptr); // queued for the next delivery
    });

    tree.setProperty (A, 3, nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return seen.size() >= 2; }));
    EXPECT_EQ (seen, juce::StringArray ({ "A=3", "B=30" }));
}

TEST (ValueTreeListeners, DestroyingAListenerDropsWhatIsQueued)
{
    ValueTree tree ("Data");
    int calls = 0;

    {
        // The scope ends with the change to A still queued. If the queue outlived the listener,
        // the pump after the scope would run the callback.
        PropertyListener listener;
        listener.setCallback (tree, {}, AsyncMode::Asynchronously, [&] (Identifier, juce::var) { ++calls; });
        tree.setProperty (A, 1, nullptr);
    }

    deliverPending();
    EXPECT_EQ (calls, 0);
    tree.setProperty (A, 2, nullptr); // no listener left on the tree
}

//==============================================================================
TEST (ValueTreeListeners, RecursivePropertyListenerModes)
{
    struct Case { AsyncMode mode; juce::Array<Identifier> ids; juce::StringArray atOnce, later; };

    // In Coallescated mode these changes give no report at all. Unlike PropertyListener, this
    // listener does not drop repeats: two changes of A on the leaf give two entries.
    const Case cases[] = {
        { AsyncMode::Synchronously, { A }, { "Root.A", "Leaf.A", "Leaf.A" }, {} },
        { AsyncMode::Asynchronously, { A }, {}, { "Root.A", "Leaf.A", "Leaf.A" } },
        { AsyncMode::Coallescated, { A }, {}, {} },
        { AsyncMode::Synchronously, {}, {}, {} }, // an empty list reports nothing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (modeName (c.mode));
        ValueTree root ("Root"), mid ("Mid"), leaf ("Leaf");
        root.appendChild (mid, nullptr);
        mid.appendChild (leaf, nullptr);

        juce::StringArray seen;
        RecursivePropertyListener listener;
        listener.setCallback (root, c.ids, c.mode, [&] (ValueTree t, Identifier id) {
            seen.add (t.getType().toString() + "." + id.toString());
        });

        EXPECT_TRUE (seen.isEmpty()); // no initial message

        root.setProperty (A, 1, nullptr);
        leaf.setProperty (A, 1, nullptr);
        leaf.setProperty (B, 1, nullptr);
        leaf.setProperty (A, 2, nullptr); // duplicates are kept

        EXPECT_EQ (seen, c.atOnce);
        seen.clear();
        deliverPending();
        EXPECT_EQ (seen, c.later);
    }
}

//==============================================================================
juce::String describeChild (const ValueTree& child, bool added)
{
    return child["name"].toString() + (added ? "+" : "-");
}

ValueTree makeNamed (const char* type, const char* name)
{
    ValueTree t (type);
    t.setProperty ("name", name, nullptr);
    return t;
}

TEST (ValueTreeListeners, ChildListenerModeTable)
{
    struct Case { AsyncMode mode; juce::StringArray initialAtOnce, initialLater, changesAtOnce, changesLater; };

    // Coallescated treats additions and removals differently: the current children are all
    // reported as added, so b appears again beside the new c, and the removal of a follows as its
    // own report.
    const Case cases[] = {
        { AsyncMode::Synchronously, { "a+", "b+" }, {}, { "c+", "a-" }, {} },
        { AsyncMode::Asynchronously, {}, { "a+", "b+" }, {}, { "c+", "a-" } },
        // the addition is folded into the whole tree: its current children
        { AsyncMode::Coallescated, {}, { "a+", "b+" }, {}, { "b+", "c+", "a-" } },
        { AsyncMode::Unregistered, {}, {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (modeName (c.mode));
        ValueTree tree ("List");
        tree.appendChild (makeNamed ("Item", "a"), nullptr);
        tree.appendChild (makeNamed ("Item", "b"), nullptr);

        juce::StringArray seen;
        ChildListener listener;
        listener.setCallback (tree, c.mode, [&] (ValueTree child, bool added) { seen.add (describeChild (child, added)); });

        EXPECT_EQ (seen, c.initialAtOnce);
        seen.clear();
        deliverPending();
        EXPECT_EQ (seen, c.initialLater);
        seen.clear();

        tree.appendChild (makeNamed ("Item", "c"), nullptr);
        // getChild gives a handle to the same node, so this adds a grandchild under b. The next
        // line takes out a at index 0, the index that getLastIndex is checked against below.
        tree.getChild (1).appendChild (makeNamed ("Item", "nested"), nullptr); // not a direct child
        tree.removeChild (0, nullptr);

        EXPECT_EQ (seen, c.changesAtOnce);
        seen.clear();
        deliverPending();
        EXPECT_EQ (seen, c.changesLater);

        if (c.mode == AsyncMode::Synchronously)
        {
            EXPECT_EQ (listener.getLastIndex(), 0);
            EXPECT_EQ (listener.getLastParent(), tree);
        }
    }
}

TEST (ValueTreeListeners, CoallescatedChildAdditionsAreFoldedIntoOneDelivery)
{
    ValueTree tree ("List");
    juce::StringArray seen;

    ChildListener listener;
    listener.setCallback (tree, AsyncMode::Coallescated, [&] (ValueTree child, bool added) { seen.add (describeChild (child, added)); });
    deliverPending();

    for (auto* name : { "a", "b", "c", "d" })
        tree.appendChild (makeNamed ("Item", name), nullptr);

    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! seen.isEmpty(); }));
    deliverPending();
    EXPECT_EQ (seen, juce::StringArray ({ "a+", "b+", "c+", "d+" })); // once each, not once per addition
}

TEST (ValueTreeListeners, RecursiveTypedChildListener)
{
    // The tree is root > box > inner, with first beside box. The type of box is not watched but
    // that of its child is, which tells a walk of the subtree from a look at the direct children.
    auto makeTree = [] {
        ValueTree root ("Node");
        root.setProperty ("name", "root", nullptr);
        auto container = makeNamed ("Container", "box");
        container.appendChild (makeNamed ("Node", "inner"), nullptr);
        root.appendChild (container, nullptr);
        root.appendChild (makeNamed ("Node", "first"), nullptr);
        return root;
    };

    {
        SCOPED_TRACE ("synchronous initial message walks the subtree, itself first");
        auto root = makeTree();
        juce::StringArray seen;
        RecursiveTypedChildListener listener;
        // The types have to be set before setCallback, because the synchronous initial report is
        // filtered by them inside that call.
        listener.setTypesToWatch ({ "Node" });
        listener.setCallback (root, AsyncMode::Synchronously, [&] (ValueTree t, bool added) { seen.add (describeChild (t, added)); });
        EXPECT_EQ (seen, juce::StringArray ({ "root+", "inner+", "first+" }));
        // The initial walk is no change at a position, so the index is still -1.
        EXPECT_EQ (listener.getLastIndex(), -1);
        seen.clear();

        root.getChild (0).appendChild (makeNamed ("Node", "deep"), nullptr);     // listed type, any depth
        root.getChild (0).appendChild (makeNamed ("Container", "other"), nullptr); // unlisted type
        // By now box holds inner, deep and other, so index 0 is inner.
        root.getChild (0).removeChild (0, nullptr);
        EXPECT_EQ (seen, juce::StringArray ({ "deep+", "inner-" }));
    }

    {
        SCOPED_TRACE ("asynchronous initial message: every direct child, whatever its type");
        auto root = makeTree();
        juce::StringArray seen;
        RecursiveTypedChildListener listener;
        listener.setTypesToWatch ({ "Node" });
        listener.setCallback (root, AsyncMode::Asynchronously, [&] (ValueTree t, bool added) { seen.add (describeChild (t, added)); });
        deliverPending();
        EXPECT_EQ (seen, juce::StringArray ({ "box+", "first+" }));
    }

    {
        SCOPED_TRACE ("an empty type list reports nothing");
        auto root = makeTree();
        juce::StringArray seen;
        RecursiveTypedChildListener listener;
        listener.setCallback (root, AsyncMode::Synchronously, [&] (ValueTree t, bool added) { seen.add (describeChild (t, added)); });
        root.appendChild (makeNamed ("Node", "x"), nullptr);
        root.removeChild (0, nullptr);
        EXPECT_TRUE (seen.isEmpty());
    }
}

//==============================================================================
TEST (ValueTreeListeners, RemoveListenerTable)
{
    // root > a > b > watched: which removals are reported, and with which tree.
    struct Case { const char* what; bool recursive; AsyncMode mode; int removeFromLevel; juce::String reported; };

    // removeFromLevel is an index into levels: 2 takes watched out of b, 1 takes b out of a, and 0
    // takes a out of root. When b is removed, the recursive listener passes b itself in
    // synchronous mode but the watched tree in asynchronous mode. A removal from the root is not
    // reported.
    const Case cases[] = {
        { "direct parent", false, AsyncMode::Synchronously, 2, "watched" },
        { "direct parent, async", false, AsyncMode::Asynchronously, 2, "watched" },
        { "direct parent, unregistered still calls", false, AsyncMode::Unregistered, 2, "watched" },
        { "grand-parent removed, not recursive", false, AsyncMode::Synchronously, 1, "" },
        { "recursive, ancestor removed below the root", true, AsyncMode::Synchronously, 1, "b" },
        { "recursive, async reports the watched tree", true, AsyncMode::Asynchronously, 1, "watched" },
        { "recursive, removed from the root itself", true, AsyncMode::Synchronously, 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto root = makeNamed ("T", "root");
        auto a = makeNamed ("T", "a");
        auto b = makeNamed ("T", "b");
        auto watched = makeNamed ("T", "watched");
        root.appendChild (a, nullptr);
        a.appendChild (b, nullptr);
        b.appendChild (watched, nullptr);

        juce::StringArray seen;
        RemoveListener listener;
        listener.setCallback (watched, c.mode, c.recursive, [&] (ValueTree& t) { seen.add (t["name"].toString()); });

        // These are handles to the same nodes, not deep copies. Each of the three has one child,
        // so index 0 is the right node at whichever level.
        ValueTree levels[] = { root, a, b };
        levels[c.removeFromLevel].removeChild (0, nullptr);
        deliverPending();

        EXPECT_EQ (seen, c.reported.isEmpty() ? juce::StringArray() : juce::StringArray (c.reported));
    }
}

TEST (ValueTreeListeners, RemoveListenerRegistersLaterForATreeWithoutParent)
{
    ValueTree parent ("Parent"), orphan ("Orphan");
    int removals = 0;

    RemoveListener listener;
    // With no parent to attach to, the registration is put off to the message loop. By the time
    // the pump below runs it, orphan has a parent, so the later removal is reported.
    listener.setCallback (orphan, AsyncMode::Synchronously, false, [&] (ValueTree&) { ++removals; });

    parent.appendChild (orphan, nullptr); // before the deferred registration runs
    deliverPending();

    parent.removeChild (orphan, nullptr);
    EXPECT_EQ (removals, 1);

    // Destroyed before its deferred registration: nothing happens, nothing crashes.
    int lateCalls = 0;
    // The steps after the scope are the same as for orphan, so a registration that outlived its
    // listener would count a call.
    ValueTree lonely ("Lonely");
    {
        auto late = std::make_unique<RemoveListener>();
        late->setCallback (lonely, AsyncMode::Synchronously, false, [&] (ValueTree&) { ++lateCalls; });
    }
    parent.appendChild (lonely, nullptr);
    deliverPending();
    parent.removeChild (lonely, nullptr);
    EXPECT_EQ (lateCalls, 0);
}

//==============================================================================
// A worker thread changes a subtree that only it touches while the message
// thread delivers: every queued change arrives, exactly once.
TEST (ValueTreeListeners, ChangesQueuedFromAnotherThreadAllArrive)
{
    ValueTree root ("Root"), leaf ("Leaf");
    root.appendChild (leaf, nullptr);

    std::atomic<int> received { 0 };
    int wrongEntries = 0;

    RecursivePropertyListener listener;
    // The callback runs while this thread pumps messages, not on the worker, so wrongEntries can
    // be a plain int.
    listener.setCallback (root, { A }, AsyncMode::Asynchronously, [&] (ValueTree t, Identifier id) {
        if (id != A || t.getType() != Identifier ("Leaf"))
            ++wrongEntries;
        ++received;
    });

    constexpr int numChanges = 5000;

    std::thread worker ([&] {
        // JUCE ignores setting a value equal to the present one. Here the first value creates the
        // property and the later ones differ from the one before, so the loop makes exactly 5000
        // changes.
        for (int i = 0; i < numChanges; ++i)
            leaf.setProperty (A, i, nullptr);
    });

    ASSERT_TRUE (quor::test::pumpUntil ([&] { return received.load() >= numChanges; }, 8000));
    worker.join();
    // Pumps once more after the worker has ended, so that a change delivered twice would push the
    // count past 5000.
    deliverPending();

    EXPECT_EQ (received.load(), numChanges);
    EXPECT_EQ (wrongEntries, 0);
}

} // namespace value_tree_listener_tests
