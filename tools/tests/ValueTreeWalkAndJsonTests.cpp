/*
 * Checks the value tree helpers in three groups: walks over a small named tree, conversion between
 * trees and JSON, and property writes compared with JUCE's own setProperty. The walk tests collect
 * node names and compare the joined text, so a wrong order and a wrong stopping point both show.
 * The JSON tests are driven mostly by tables of XML and JSON text that parseXml and normalise turn
 * into comparable values. The write tests go through writeOnce, which builds a new tree, undo
 * manager and listener per write and records the value after the write, an undo and a redo, in
 * that order.
 */
#include "tools/valuetree/ValueTreeHelpers.h"

#include <gtest/gtest.h>

namespace value_tree_walk_tests
{
using namespace quor::valuetree;
using Helpers::IterationType;
using juce::ValueTree;

// r > (a > (a1, a2), b > (b1))
ValueTree makeWalkTree()
{
    // Nodes share the type "N" and differ only in the property "n", which the tests read back. A
    // ValueTree is a counted handle, so returning or appending one shares the node instead of
    // copying it.
    auto node = [] (const char* name) { ValueTree t ("N"); t.setProperty ("n", name, nullptr); return t; };
    auto r = node ("r"), a = node ("a"), b = node ("b");
    a.appendChild (node ("a1"), nullptr);
    a.appendChild (node ("a2"), nullptr);
    b.appendChild (node ("b1"), nullptr);
    r.appendChild (a, nullptr);
    r.appendChild (b, nullptr);
    return r;
}

TEST (ValueTreeWalk, VisitingOrders)
{
    // Backwards still puts a parent before its children and only reverses the siblings. The exact
    // reverse of Forward is ChildrenFirstBackwards, and the exact reverse of Backwards is
    // ChildrenFirst. The two OnlyChildren orders leave out both the root and the grandchildren.
    struct Case { IterationType type; juce::String order; };

    for (auto c : { Case { IterationType::Forward, "r a a1 a2 b b1" },
                    Case { IterationType::Backwards, "r b b1 a a2 a1" },
                    Case { IterationType::ChildrenFirst, "a1 a2 a b1 b r" },
                    Case { IterationType::ChildrenFirstBackwards, "b1 b a2 a1 a r" },
                    Case { IterationType::OnlyChildren, "a b" },
                    Case { IterationType::OnlyChildrenBackwards, "b a" } })
    {
        SCOPED_TRACE ((int) c.type);
        juce::StringArray visited;
        // The predicate returns false for each node, so the walk runs to its end and forEach
        // itself must return false.
        const auto stopped = Helpers::forEach (makeWalkTree(), [&] (ValueTree& t) { visited.add (t["n"]); return false; }, c.type);
        EXPECT_FALSE (stopped);
        EXPECT_EQ (visited.joinIntoString (" "), c.order);
    }
}

TEST (ValueTreeWalk, ATrueFromThePredicateStopsTheWalk)
{
    juce::StringArray visited;
    // No iteration type is passed, so this also pins the default to the Forward order. The name is
    // added before the predicate answers, which is why "a2" is still in the list while "b" and
    // "b1" are not.
    EXPECT_TRUE (Helpers::forEach (makeWalkTree(), [&] (ValueTree& t) { visited.add (t["n"]); return t["n"] == "a2"; }));
    EXPECT_EQ (visited.joinIntoString (" "), "r a a1 a2");

    // A node without children still counts as its own tree for ChildrenFirst, one call, but
    // OnlyChildren leaves the start node out, no call.
    int calls = 0;
    EXPECT_FALSE (Helpers::forEach (ValueTree ("Leaf"), [&] (ValueTree&) { ++calls; return false; }, IterationType::ChildrenFirst));
    EXPECT_EQ (calls, 1);

    calls = 0;
    Helpers::forEach (ValueTree ("Leaf"), [&] (ValueTree&) { ++calls; return false; }, IterationType::OnlyChildren);
    EXPECT_EQ (calls, 0);
}

TEST (ValueTreeWalk, ParentsAndTypedAncestors)
{
    // The root has to stay in a local: a child handle does not keep its parent alive, so a1 taken
    // from a temporary tree would have no ancestors left to walk.
    auto root = makeWalkTree();
    auto a1 = root.getChild (0).getChild (0);

    juce::StringArray visited;
    // The walk upwards begins with the start node itself, unlike findParentWithType below.
    EXPECT_FALSE (Helpers::forEachParent (a1, [&] (ValueTree& t) { visited.add (t["n"]); return false; }));
    EXPECT_EQ (visited.joinIntoString (" "), "a1 a r");

    ValueTree invalid;
    int calls = 0;
    // The predicate would answer true, so a false result can only mean that it was not called for
    // the invalid tree.
    EXPECT_FALSE (Helpers::forEachParent (invalid, [&] (ValueTree&) { ++calls; return true; }));
    EXPECT_EQ (calls, 0);

    ValueTree container ("Container"), item ("Item"), leaf ("Leaf");
    container.appendChild (item, nullptr);
    item.appendChild (leaf, nullptr);
    // Comparing two ValueTrees asks whether they refer to the same node, not whether the contents
    // match. The search has to pass over item to reach container.
    EXPECT_EQ (Helpers::findParentWithType (leaf, "Container"), container);
    EXPECT_FALSE (Helpers::findParentWithType (item, "Item").isValid()); // the tree itself does not count
    EXPECT_FALSE (Helpers::findParentWithType (container, "Container").isValid());
}

//==============================================================================
// The JSON is compared as text after both sides went through the same writer,
// so key order counts and formatting does not.
juce::String normalise (const juce::var& v) { return juce::JSON::toString (v, true); }
juce::String normalise (const char* jsonText) { return normalise (juce::JSON::parse (jsonText)); }

// Attribute values read from XML are strings, which is why the JSON expected from these trees has
// "1" in quotes.
ValueTree parseXml (const char* xml)
{
    return ValueTree::fromXml (xml);
}

TEST (ValueTreeJson, TreesToObjects)
{
    struct Case { const char* what; const char* xml; const char* json; };

    // The type of the top tree is not written to the JSON, so "Root" appears in none of the
    // expected texts. Children of one type are listed under "Children" with the type named once in
    // "ChildId"; mixed types use the type as key, so a second Gain overwrites the value while the
    // key keeps its first place. An empty child leaves the list and is written under its own type,
    // so its position between the siblings is lost.
    const Case cases[] = {
        { "properties only", R"(<Root a="1" b="x"/>)", R"({"a": "1", "b": "x"})" },
        { "children of one type become a list",
          R"(<Root a="1"><Item v="1"/><Item v="2"/><Item v="3"/></Root>)",
          R"({"a": "1", "ChildId": "Item", "Children": [{"v": "1"}, {"v": "2"}, {"v": "3"}]})" },
        { "children of different types become properties",
          R"(<Root><Gain db="-3"/><Pan value="0.5"/></Root>)",
          R"({"Gain": {"db": "-3"}, "Pan": {"value": "0.5"}})" },
        { "a later child of a type replaces an earlier one",
          R"(<Root><Gain db="1"/><Pan value="0"/><Gain db="2"/></Root>)",
          R"({"Gain": {"db": "2"}, "Pan": {"value": "0"}})" },
        { "an empty child becomes an empty object, also in a list",
          R"(<Root><Item v="1"/><Item/><Item v="3"/></Root>)",
          R"({"Item": {}, "ChildId": "Item", "Children": [{"v": "1"}, {"v": "3"}]})" },
        { "nested",
          R"(<Root><Bank name="b"><Preset n="1"/><Preset n="2"/></Bank><Info/></Root>)",
          R"({"Bank": {"name": "b", "ChildId": "Preset", "Children": [{"n": "1"}, {"n": "2"}]}, "Info": {}})" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (normalise (Helpers::toJSON (parseXml (c.xml))), normalise (c.json));
    }
}

TEST (ValueTreeJson, ObjectsToTrees)
{
    struct Case { const char* what; const char* json; const char* xml; };

    // The type "Root" comes from the caller, even when the JSON is a plain number. "ChildId" and
    // "Children" are consumed and do not turn up as properties, also when the type name is empty.
    const Case cases[] = {
        { "a list comes back as children of the listed type",
          R"({"a": 1, "ChildId": "Item", "Children": [{"v": 1}, {"v": 2}, {"v": 3}]})",
          R"(<Root a="1"><Item v="1"/><Item v="2"/><Item v="3"/></Root>)" },
        { "object values become children, arrays are dropped",
          R"({"x": 2, "Gain": {"db": -3}, "list": [1, 2], "y": "text"})",
          R"(<Root x="2" y="text"><Gain db="-3"/></Root>)" },
        { "no object: an empty tree", R"(42)", R"(<Root/>)" },
        { "a list without a type name is dropped", R"({"ChildId": "", "Children": [{"v": 1}], "k": 1})", R"(<Root k="1"/>)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto tree = Helpers::fromJSON (juce::JSON::parse (c.json), "Root");
        // The number 1 from the JSON matches the text "1" from the XML because var compares a
        // number with a string by its text. The order of the children counts.
        EXPECT_TRUE (tree.isEquivalentTo (parseXml (c.xml))) << tree.toXmlString();
    }
}

TEST (ValueTreeJson, NestedReadAndRoundTrip)
{
    auto json = juce::JSON::parse (R"({"Options": {"Tonality": 0.5, "Mode": "Disabled"}, "Other": 1})");
    // With true as the last argument the tree is read from the object found under the key
    // "Options" instead of from the top object, so "Other" beside it is not picked up.
    const auto tree = Helpers::fromJSON (json, "Options", true);
    EXPECT_EQ (tree.getType().toString(), "Options");
    EXPECT_EQ ((double) tree["Tonality"], 0.5);
    EXPECT_EQ (tree["Mode"].toString(), "Disabled");
    EXPECT_FALSE (tree.hasProperty ("Other"));

    // A key that is not there gives a tree without properties, not the contents of the top object.
    EXPECT_EQ (Helpers::fromJSON (json, "Missing", true).getNumProperties(), 0);

    // A tree written with toJSON and read back is the same tree.
    const auto original = parseXml (R"(<Root a="1"><Item v="1"><Sub k="x"/></Item><Item v="2"/></Root>)");
    // This holds for trees like this one, whose siblings share a type and carry properties. The
    // table in TreesToObjects shows a mixed set losing the earlier of two children of the same
    // type.
    EXPECT_TRUE (Helpers::fromJSON (Helpers::toJSON (original), "Root").isEquivalentTo (original));

    // An object-valued property comes back as a child tree.
    ValueTree withObject ("Root");
    // In JSON an object held by a property looks the same as a child tree, so the way back cannot
    // tell them apart: the property count drops to 0 and a child of type "Obj" appears.
    withObject.setProperty ("Obj", juce::JSON::parse (R"({"k": 1})"), nullptr);
    const auto back = Helpers::fromJSON (Helpers::toJSON (withObject), "Root");
    EXPECT_EQ (back.getNumProperties(), 0);
    ASSERT_EQ (back.getNumChildren(), 1);
    EXPECT_EQ (back.getChild (0).getType().toString(), "Obj");
    EXPECT_EQ ((int) back.getChild (0)["k"], 1);
}

} // namespace value_tree_walk_tests

namespace value_tree_property_write_tests
{

using namespace quor::valuetree;

/** What one write left: the value, whether the undo manager can undo it, and the value after
    an undo and a redo. */
struct WriteOutcome
{
    // When the write was no change there is nothing to undo or redo, and these three hold the same
    // value.
    juce::var after, afterUndo, afterRedo;
    bool undoable = false;
    int changes = 0;
};

struct ChangeCounter : public juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    int changes = 0;
};

// Runs one write on a new node. The write is passed in as a callable so that the helper and JUCE's
// setProperty go through identical steps.
template <typename Write>
WriteOutcome writeOnce (const juce::var& oldValue, const juce::var& newValue, Write&& write)
{
    const juce::Identifier id ("Value");
    juce::ValueTree tree ("Node");
    // Set without the undo manager and before the listener is added, so that the old value is
    // neither undoable nor counted as a change.
    tree.setProperty (id, oldValue, nullptr);

    juce::UndoManager um;
    ChangeCounter counter;
    tree.addListener (&counter);

    um.beginNewTransaction();
    write (tree, id, newValue, &um);

    WriteOutcome o;
    o.after = tree[id];
    o.undoable = um.canUndo();
    // Taken before the undo, because undo and redo notify the listener as well.
    o.changes = counter.changes;
    um.undo();
    o.afterUndo = tree[id];
    um.redo();
    o.afterRedo = tree[id];
    // The tree keeps only a plain pointer to the listener, and counter is destroyed before tree.
    tree.removeListener (&counter);
    return o;
}

// Comparing with == is not enough, since var converts between kinds and finds 2 equal to "2". The
// text alone is not enough either: void and "" both give an empty text.
bool sameKindAndValue (const juce::var& a, const juce::var& b)
{
    return a.hasSameTypeAs (b) && a.toString() == b.toString();
}

// Where JUCE's tree reads every text safely, the write is JUCE's own, whatever the kinds.
TEST (ValueTreePropertyWrite, WritesAsJuceTreeWritesThem)
{
    // The list mixes kinds whose values compare equal, such as 0.0, 0, false and "0", because
    // there it is least obvious whether a write counts as a change.
    const juce::var values[] = { 0.0, 2.5, 1e10, 0, 2, (juce::int64) 2, true, false, "0", "2.5", "1e10", "x", "", juce::var() };
    int pairs = 0;

    for (const auto& oldValue : values)
    {
        for (const auto& newValue : values)
        {
            if (oldValue.isVoid())
                continue; // no property to compare with

            const auto ours = writeOnce (oldValue, newValue, [] (juce::ValueTree& t, const juce::Identifier& id, const juce::var& v, juce::UndoManager* um)
                                         { Helpers::setProperty (t, id, v, um); });
            const auto juces = writeOnce (oldValue, newValue, [] (juce::ValueTree& t, const juce::Identifier& id, const juce::var& v, juce::UndoManager* um)
                                          { t.setProperty (id, v, um); });
            const auto what = oldValue.toString() + " -> " + newValue.toString();

            EXPECT_TRUE (sameKindAndValue (ours.after, juces.after)) << what;
            EXPECT_TRUE (sameKindAndValue (ours.afterUndo, juces.afterUndo)) << what;
            EXPECT_TRUE (sameKindAndValue (ours.afterRedo, juces.afterRedo)) << what;
            EXPECT_EQ (ours.undoable, juces.undoable) << what;
            EXPECT_EQ (ours.changes, juces.changes) << what;
            ++pairs;
        }
    }

    // 14 values, of which the void one is used only as a new value: 13 * 14 = 182 pairs. The count
    // changes with the list and shows that no other pair was skipped.
    EXPECT_EQ (pairs, 13 * 14);
}

// A double replaced by a text whose exponent JUCE cannot read: the text compares as 0, as the
// same write of the text "0" does; a change is undone to the double and redone to the text.
TEST (ValueTreePropertyWrite, AnUnreadableExponentReplacingADoubleComparesAsZero)
{
    // The exponent is 2^32 + 10, so cut to 32 bits it becomes 10 and the text would read as 1e10.
    const juce::String unreadable = "1e4294967306";
    auto write = [] (juce::ValueTree& t, const juce::Identifier& id, const juce::var& v, juce::UndoManager* um) { Helpers::setProperty (t, id, v, um); };

    // 1e10 is the value a wrapped exponent would compare equal to; 0.0 and -0.0 equal the zero the
    // text must read as, and 2.5 equals neither.
    for (const double oldValue : { 0.0, 1e10, -0.0, 2.5 })
    {
        const auto withText = writeOnce (oldValue, unreadable, write);
        const auto withZero = writeOnce (oldValue, "0", write);
        const auto what = juce::String (oldValue);

        EXPECT_EQ (withText.undoable, withZero.undoable) << what;
        EXPECT_EQ (withText.changes, withZero.changes) << what;
        // Holds in both cases: either the change was undone or the double was not replaced at all.
        EXPECT_TRUE (sameKindAndValue (withText.afterUndo, juce::var (oldValue))) << what;

        // The write of "0" decides which result is expected. On a change the text is stored as it
        // was given, not as "0"; otherwise the old double stays.
        if (withZero.undoable)
        {
            EXPECT_TRUE (sameKindAndValue (withText.after, unreadable)) << what;
            EXPECT_TRUE (sameKindAndValue (withText.afterRedo, unreadable)) << what;
        }
        else
        {
            EXPECT_TRUE (sameKindAndValue (withText.after, juce::var (oldValue))) << what;
        }
    }

    EXPECT_FALSE (writeOnce (0.0, unreadable, write).undoable) << "0 and the text that reads as 0 are equal";
    EXPECT_TRUE (writeOnce (1e10, unreadable, write).undoable) << "not the 1e10 JUCE's wrapped exponent makes";

    // Without an undo manager JUCE's tree compares the kinds first: the write is its own.
    juce::ValueTree tree ("Node");
    // Starting from 1e10 matters: a comparison by the wrapped value would find no change and leave
    // the double in place.
    tree.setProperty ("Value", 1e10, nullptr);
    Helpers::setProperty (tree, "Value", unreadable, nullptr);
    EXPECT_TRUE (sameKindAndValue (tree["Value"], unreadable));
}

} // namespace value_tree_property_write_tests
