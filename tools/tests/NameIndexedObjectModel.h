#pragma once

// A plain ordered list of names against which an indexed object is checked, and a long
// random run of sets, re-sets and removals through it, for every kind of object that keeps
// a name index (the tools' own, and the scripts' objects and scopes built on it).

#include "tools/containers/NameIndexedObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace quor::name_index_test
{

/** The names of the object's properties, in their order. */
inline juce::StringArray namesOf (juce::DynamicObject& o)
{
    juce::StringArray names;

    for (auto& p : o.getProperties())
        names.add (p.name.toString());

    return names;
}

/** What an object holds: names in the order they were first set, a name set again keeping
    its place, a removed name leaving the others' order as it was. */
struct OrderedModel
{
    std::vector<std::pair<juce::String, juce::var>> entries;

    /** A model of what the object holds now. */
    static OrderedModel of (juce::DynamicObject& o)
    {
        OrderedModel model;

        for (auto& p : o.getProperties())
            model.entries.emplace_back (p.name.toString(), p.value);

        return model;
    }

    auto find (const juce::String& name) const
    {
        return std::find_if (entries.begin(), entries.end(), [&] (auto& e) { return e.first == name; });
    }

    void set (const juce::String& name, const juce::var& value)
    {
        if (auto found = std::find_if (entries.begin(), entries.end(), [&] (auto& e) { return e.first == name; }); found != entries.end())
            found->second = value;
        else
            entries.emplace_back (name, value);
    }

    void remove (const juce::String& name)
    {
        entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (auto& e) { return e.first == name; }), entries.end());
    }
};

/** Fails when the object differs from the model: in its names' order, in any value of the
    names n0 ... n(numNames - 1) read through each lookup, or in a name it should not hold. */
inline void expectSameAs (NameIndexedObject& o, const OrderedModel& model, int numNames)
{
    juce::StringArray expectedNames;

    for (auto& e : model.entries)
        expectedNames.add (e.first);

    ASSERT_EQ (namesOf (o), expectedNames);
    EXPECT_EQ (o.hasIndex(), (int) model.entries.size() > NameIndexedObject::indexThreshold);

    for (int i = 0; i < numNames; ++i)
    {
        const juce::Identifier name ("n" + juce::String (i));
        const auto found = model.find (name.toString());

        if (found == model.entries.end())
        {
            EXPECT_FALSE (o.hasProperty (name)) << name.toString();
            EXPECT_EQ (o.findProperty (name), nullptr) << name.toString();
            EXPECT_TRUE (o.getProperty (name).isVoid()) << name.toString();
        }
        else
        {
            EXPECT_TRUE (o.hasProperty (name)) << name.toString();
            EXPECT_EQ (o.getProperty (name), found->second) << name.toString();
            EXPECT_EQ (o.findPosition (name), (int) (found - model.entries.begin())) << name.toString();
        }
    }
}

/** Many sets, re-sets and removals of the names n0 ... n399 on the object (which may hold
    other names already), through the small size, past the index's threshold and back, with
    names whose hashes collide in small tables; checks the object against the model on the
    way and at the end. */
inline void runRandomEdits (NameIndexedObject& o, juce::int64 seed)
{
    constexpr int numNames = 400;
    auto model = OrderedModel::of (o);
    juce::Random random (seed);

    for (int step = 0; step < 6000; ++step)
    {
        // Mostly growth first, then mostly shrinking, then mixed: the size crosses the
        // threshold in both directions many times.
        const int phase = step / 2000;
        const int roll = random.nextInt (100);
        const bool removes = phase == 0 ? roll < 20 : (phase == 1 ? roll < 70 : roll < 50);
        const auto name = "n" + juce::String (random.nextInt (phase == 2 ? 60 : numNames));

        if (removes)
        {
            o.removeProperty (name);
            model.remove (name);
        }
        else
        {
            o.setProperty (name, step);
            model.set (name, step);
        }

        if (step % 97 == 0)
        {
            SCOPED_TRACE (step);
            expectSameAs (o, model, numNames);

            if (::testing::Test::HasFailure())
                return;
        }
    }

    SCOPED_TRACE ("at the end");
    expectSameAs (o, model, numNames);
}

} // namespace quor::name_index_test
