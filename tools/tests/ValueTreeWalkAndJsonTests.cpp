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
        const auto stopped = Helpers::forEach (makeWalkTree(), [&] (ValueTree& t) { visited.add (t["n"]); return false; }, c.type);
        EXPECT_FALSE (stopped);
        EXPECT_EQ (visited.joinIntoString (" "), c.order);
    }
}

TEST (ValueTreeWalk, ATrueFromThePredicateStopsTheWalk)
{
    juce::StringArray visited;
    EXPECT_TRUE (Helpers::forEach (makeWalkTree(), [&] (ValueTree& t) { visited.add (t["n"]); return t["n"] == "a2"; }));
    EXPECT_EQ (visited.joinIntoString (" "), "r a a1 a2");

    int calls = 0;
    EXPECT_FALSE (Helpers::forEach (ValueTree ("Leaf"), [&] (ValueTree&) { ++calls; return false; }, IterationType::ChildrenFirst));
    EXPECT_EQ (calls, 1);

    calls = 0;
    Helpers::forEach (ValueTree ("Leaf"), [&] (ValueTree&) { ++calls; return false; }, IterationType::OnlyChildren);
    EXPECT_EQ (calls, 0);
}

TEST (ValueTreeWalk, ParentsAndTypedAncestors)
{
    auto root = makeWalkTree();
    auto a1 = root.getChild (0).getChild (0);

    juce::StringArray visited;
    EXPECT_FALSE (Helpers::forEachParent (a1, [&] (ValueTree& t) { visited.add (t["n"]); return false; }));
    EXPECT_EQ (visited.joinIntoString (" "), "a1 a r");

    ValueTree invalid;
    int calls = 0;
    EXPECT_FALSE (Helpers::forEachParent (invalid, [&] (ValueTree&) { ++calls; return true; }));
    EXPECT_EQ (calls, 0);

    ValueTree container ("Container"), item ("Item"), leaf ("Leaf");
    container.appendChild (item, nullptr);
    item.appendChild (leaf, nullptr);
    EXPECT_EQ (Helpers::findParentWithType (leaf, "Container"), container);
    EXPECT_FALSE (Helpers::findParentWithType (item, "Item").isValid()); // the tree itself does not count
    EXPECT_FALSE (Helpers::findParentWithType (container, "Container").isValid());
}

//==============================================================================
// The JSON is compared as text after both sides went through the same writer,
// so key order counts and formatting does not.
juce::String normalise (const juce::var& v) { return juce::JSON::toString (v, true); }
juce::String normalise (const char* jsonText) { return normalise (juce::JSON::parse (jsonText)); }

ValueTree parseXml (const char* xml)
{
    return ValueTree::fromXml (xml);
}

TEST (ValueTreeJson, TreesToObjects)
{
    struct Case { const char* what; const char* xml; const char* json; };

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
        EXPECT_TRUE (tree.isEquivalentTo (parseXml (c.xml))) << tree.toXmlString();
    }
}

TEST (ValueTreeJson, NestedReadAndRoundTrip)
{
    auto json = juce::JSON::parse (R"({"Options": {"Tonality": 0.5, "Mode": "Disabled"}, "Other": 1})");
    const auto tree = Helpers::fromJSON (json, "Options", true);
    EXPECT_EQ (tree.getType().toString(), "Options");
    EXPECT_EQ ((double) tree["Tonality"], 0.5);
    EXPECT_EQ (tree["Mode"].toString(), "Disabled");
    EXPECT_FALSE (tree.hasProperty ("Other"));

    EXPECT_EQ (Helpers::fromJSON (json, "Missing", true).getNumProperties(), 0);

    // A tree written with toJSON and read back is the same tree.
    const auto original = parseXml (R"(<Root a="1"><Item v="1"><Sub k="x"/></Item><Item v="2"/></Root>)");
    EXPECT_TRUE (Helpers::fromJSON (Helpers::toJSON (original), "Root").isEquivalentTo (original));

    // An object-valued property comes back as a child tree.
    ValueTree withObject ("Root");
    withObject.setProperty ("Obj", juce::JSON::parse (R"({"k": 1})"), nullptr);
    const auto back = Helpers::fromJSON (Helpers::toJSON (withObject), "Root");
    EXPECT_EQ (back.getNumProperties(), 0);
    ASSERT_EQ (back.getNumChildren(), 1);
    EXPECT_EQ (back.getChild (0).getType().toString(), "Obj");
    EXPECT_EQ ((int) back.getChild (0)["k"], 1);
}

} // namespace value_tree_walk_tests
