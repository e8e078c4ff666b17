// The properties a reader builds in one pass (PropertySetBuilder, ObjectPropertyWriter) and
// hands to a value tree whole (value_tree_properties): what each object, set and tree holds
// after is what JUCE's own setProperty, name by name, leaves, on both sides of the size where
// names start being found by a hash of them.
#include "tools/containers/NameIndexedObject.h"
#include "tools/containers/PropertySetBuilder.h"
#include "tools/valuetree/TreePropertyWriter.h"

#include "juce_lib/ValueTreeProperties.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace property_set_builder_tests
{

using namespace quor;

/** Names n0, n1, ... set in this order with these values (a name may come again). */
using Sets = std::vector<std::pair<int, int>>;

juce::Identifier nameOf (int i) { return juce::Identifier ("n" + juce::String (i)); }

Sets distinct (int count, int first = 0)
{
    Sets sets;

    for (int i = first; i < first + count; ++i)
        sets.emplace_back (i, i * 10);

    return sets;
}

Sets operator+ (Sets a, const Sets& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::pair<juce::String, juce::String>> contentsOf (const juce::NamedValueSet& set)
{
    std::vector<std::pair<juce::String, juce::String>> contents;

    for (const auto& p : set)
        contents.emplace_back (p.name.toString(), p.value.toString());

    return contents;
}

/** JUCE's set with each name set in turn. */
juce::NamedValueSet setOneByOne (juce::NamedValueSet set, const Sets& sets)
{
    for (const auto& [name, value] : sets)
        set.set (nameOf (name), value);

    return set;
}

struct Case
{
    const char* what;
    Sets start, sets;
};

const Case cases[] = {
    { "nothing", {}, {} },
    { "a few names", {}, distinct (3) },
    { "a few names, one again", {}, distinct (3) + Sets { { 1, -1 } } },
    { "just past the scan", {}, distinct (17) + Sets { { 0, -1 }, { 16, -2 } } },
    { "many names, each again backwards", {}, distinct (200) + [] { Sets s; for (int i = 199; i >= 0; --i) s.emplace_back (i, -i); return s; }() },
    { "one name many times", {}, [] { Sets s; for (int i = 0; i < 100; ++i) s.emplace_back (7, i); return s; }() },
    { "onto a few names held", distinct (3), distinct (5, 2) },
    { "onto many names held", distinct (40), distinct (40, 20) + Sets { { 0, -1 } } },
};

TEST (PropertySetBuilder, LeavesWhatJucesSetLeavesNameByName)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PropertySetBuilder builder (setOneByOne ({}, c.start));

        for (const auto& [name, value] : c.sets)
            builder.set (nameOf (name), juce::var (value));

        const auto expected = setOneByOne (setOneByOne ({}, c.start), c.sets);
        EXPECT_EQ (builder.size(), expected.size());
        EXPECT_EQ (contentsOf (builder.take()), contentsOf (expected));
        EXPECT_EQ (builder.size(), 0);
    }
}

/** An object that keeps to itself what is set in it, as a kind of its own might. */
struct CountingObject final : public juce::DynamicObject
{
    void setProperty (const juce::Identifier& name, const juce::var& value) override
    {
        ++numSets;
        juce::DynamicObject::setProperty (name, value);
    }

    int numSets = 0;
};

// Every kind of object an ObjectPropertyWriter meets: a plain one takes the set built whole,
// another kind gets each property through its own setProperty (an indexing object keeps its
// index), and all hold what setProperty name by name leaves.
TEST (ObjectPropertyWriter, LeavesEveryKindOfObjectAsItsSetPropertyLeavesIt)
{
    struct Kind
    {
        const char* what;
        std::function<juce::DynamicObject* ()> make;
    };

    const Kind kinds[] = {
        { "juce::DynamicObject", [] { return new juce::DynamicObject(); } },
        { "NameIndexedObject", [] { return new NameIndexedObject(); } },
        { "an object of its own kind", [] { return new CountingObject(); } },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.what);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            juce::DynamicObject::Ptr object (kind.make());
            juce::DynamicObject::Ptr expected (kind.make());

            for (const auto& [name, value] : c.start)
            {
                object->setProperty (nameOf (name), value);
                expected->setProperty (nameOf (name), value);
            }

            {
                ObjectPropertyWriter writer (*object);

                for (const auto& [name, value] : c.sets)
                    writer.set (nameOf (name), juce::var (value));
            }

            for (const auto& [name, value] : c.sets)
                expected->setProperty (nameOf (name), value);

            EXPECT_EQ (contentsOf (object->getProperties()), contentsOf (expected->getProperties()));

            if (auto* counting = dynamic_cast<CountingObject*> (object.get()))
            {
                EXPECT_EQ (counting->numSets, (int) (c.start.size() + c.sets.size()));
            }

            if (auto* indexed = dynamic_cast<NameIndexedObject*> (object.get()))
            {
                EXPECT_EQ (indexed->hasIndex(), object->getProperties().size() > NameIndexedObject::indexThreshold);

                for (const auto& p : expected->getProperties())
                    EXPECT_EQ (indexed->findPosition (p.name), expected->getProperties().indexOf (p.name));
            }
        }
    }
}

/** What a listener of a tree hears of its properties, in order. */
struct PropertyLog final : public juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& name) override { heard.push_back (name.toString()); }
    std::vector<juce::String> heard;
};

// A tree written through a TreePropertyWriter ends as setProperty name by name leaves it; a
// fresh one's listener hears of each name once, in the order the names were first set, when
// the writer ends, and one that held properties hears of each set as setProperty tells it.
TEST (TreePropertyWriter, LeavesATreeAsSettingEachNameLeavesIt)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree written ("t"), expected ("t");
        PropertyLog writtenLog, expectedLog;

        for (const auto& [name, value] : c.start)
        {
            written.setProperty (nameOf (name), value, nullptr);
            expected.setProperty (nameOf (name), value, nullptr);
        }

        written.addListener (&writtenLog);
        expected.addListener (&expectedLog);

        {
            TreePropertyWriter writer (written);

            for (const auto& [name, value] : c.sets)
                writer.set (nameOf (name), juce::var (value));
        }

        for (const auto& [name, value] : c.sets)
            expected.setProperty (nameOf (name), value, nullptr);

        EXPECT_EQ (contentsOf (value_tree_properties::of (written)), contentsOf (value_tree_properties::of (expected)));

        if (c.start.empty())
        {
            std::vector<juce::String> firstMet;

            for (const auto& p : setOneByOne ({}, c.sets))
                firstMet.push_back (p.name.toString());

            EXPECT_EQ (writtenLog.heard, firstMet);
        }
        else
        {
            EXPECT_EQ (writtenLog.heard, expectedLog.heard);
        }

        written.removeListener (&writtenLog);
        expected.removeListener (&expectedLog);
    }
}

// A tree given a set whole holds what setProperty name by name leaves, and a listener of it or
// of its parent hears of each name in the same order; a tree that holds properties already
// gets them through setProperty. An invalid tree has no properties to read.
TEST (ValueTreeProperties, ASetGivenWholeLeavesWhatSettingEachNameLeaves)
{
    EXPECT_TRUE (value_tree_properties::of (juce::ValueTree()).isEmpty());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto startSet = setOneByOne ({}, c.start);
        const auto set = setOneByOne ({}, c.sets);

        auto makeTree = [&] (PropertyLog& treeLog, PropertyLog& parentLog, juce::ValueTree& parent)
        {
            juce::ValueTree tree ("t");

            for (const auto& p : startSet)
                tree.setProperty (p.name, p.value, nullptr);

            parent.appendChild (tree, nullptr);
            tree.addListener (&treeLog);
            parent.addListener (&parentLog);
            return tree;
        };

        juce::ValueTree givenParent ("p"), expectedParent ("p");
        PropertyLog givenLog, givenParentLog, expectedLog, expectedParentLog;
        auto given = makeTree (givenLog, givenParentLog, givenParent);
        auto expected = makeTree (expectedLog, expectedParentLog, expectedParent);

        value_tree_properties::setAll (given, juce::NamedValueSet (set));

        for (const auto& p : set)
            expected.setProperty (p.name, p.value, nullptr);

        EXPECT_EQ (contentsOf (value_tree_properties::of (given)), contentsOf (value_tree_properties::of (expected)));
        EXPECT_EQ (givenLog.heard, expectedLog.heard);
        EXPECT_EQ (givenParentLog.heard, expectedParentLog.heard);

        // What the tree gives by name agrees with the set read whole.
        for (const auto& p : value_tree_properties::of (given))
            EXPECT_EQ (given[p.name], p.value);

        EXPECT_EQ (value_tree_properties::of (given).size(), given.getNumProperties());
        given.removeListener (&givenLog);
        givenParent.removeListener (&givenParentLog);
        expected.removeListener (&expectedLog);
        expectedParent.removeListener (&expectedParentLog);
    }
}

} // namespace property_set_builder_tests
