/*
 * Pins how processor ids become unique within a tree: stripTrailingNumber cuts an id to its base,
 * makeUniqueProcessorId proposes that base with an ordinal, and makeSubtreeIdsUnique renames a
 * copied branch so that it shares no id with the rest. makeUniqueProcessorId just returns the new
 * id, so the caller has to store it with setId. TreeFixture supplies the trees, and the order in
 * which processors are added decides their ordinals.
 */
#include "core/processors/ProcessorTree.h"
#include "core/tests/TestProcessors.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

TEST (UniqueIds, TrailingNumbersAreStrippedByTheRule)
{
    // A minus directly before the digits goes with them, so Gain-3 and Gain3 share the base Gain,
    // and an id of nothing but digits leaves an empty base.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "Gain12", "Gain" },
        { "Gain3", "Gain" },
        { "Gain-3", "Gain" },
        { "Gain", "Gain" },
        { "Osc0Gain", "Osc0Gain" }, // no trailing digits: nothing is cut
        { "Osc5", "Osc" },
        { "12", "" },
        { "-7", "" },
        { "LFO Modulator1", "LFO Modulator" },
        { "a-b", "a-b" },
        { "", "" },
    };

    for (const auto& [id, base] : cases)
        EXPECT_EQ (stripTrailingNumber (id), juce::String (base)) << id;
}

TEST (UniqueIds, OrdinalsFollowTheWalkOrder)
{
    // The expected ids fit an ordinal that starts one above the number of earlier processors with
    // the same base and moves up while the id is taken. After LFO2, LFO starts at 2, finds LFO2
    // held and gets LFO3; after LFO7, LFO2 is free.
    struct Case
    {
        const char* label;
        std::vector<const char*> before; // ids of processors before the one asked for
        const char* id;
        const char* name;
        std::vector<const char*> after;
        const char* expected;
    };

    const std::vector<Case> cases {
        { "two samplers before", { "Sampler1", "Sampler2" }, "Sampler", "", {}, "Sampler3" },
        { "alone", {}, "Filter12", "", {}, "Filter1" },
        { "only digits", {}, "12", "", {}, "1" },
        { "minus before digits", { "Gain-1" }, "Gain-3", "", {}, "Gain2" },
        { "no zero cutting", { "Osc5" }, "Osc0Gain", "", {}, "Osc0Gain1" },
        { "a name passed", { "LFO1" }, "Other", "LFO", {}, "LFO2" },
        { "an ordinal held later in the tree", { "LFO1" }, "LFO", "", { "LFO2" }, "LFO3" },
        { "an ordinal held earlier in the tree", { "LFO7" }, "LFO", "", {}, "LFO2" },
        { "a duplicate earlier in the tree", { "LFO2" }, "LFO", "", {}, "LFO3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TreeFixture f;

        for (auto* id : c.before)
            f.addTo<TestGain> (*f.root, id);

        auto* p = f.addTo<TestGain> (*f.root, c.id);

        for (auto* id : c.after)
            f.addTo<TestGain> (*f.root, id);

        EXPECT_EQ (makeUniqueProcessorId (p, c.name), juce::String (c.expected));
        EXPECT_EQ (p->getId(), juce::String (c.id)); // the tree is not changed
    }
}

TEST (UniqueIds, RootKeepsItsIdAndRenamingGivesStableOrdinals)
{
    TreeFixture f;
    EXPECT_EQ (makeUniqueProcessorId (f.root.get(), "Anything"), "Master Chain");

    auto* a = f.addTo<TestGain> (*f.root->getInternalChain (0), "LFO");
    auto* b = f.addTo<TestGain> (*f.root, "LFO");
    auto* c = f.addTo<TestGain> (*f.root, "LFO");

    // The second round renames processors that already carry their final ids: a must not count its
    // own LFO1 as taken, or the ordinals would climb with repeated calls.
    for (int round = 0; round < 2; ++round)
    {
        for (auto* p : { a, b, c })
            p->setId (makeUniqueProcessorId (p));

        EXPECT_EQ (a->getId(), "LFO1");
        EXPECT_EQ (b->getId(), "LFO2");
        EXPECT_EQ (c->getId(), "LFO3");
    }
}

TEST (UniqueIds, CopiedSubtreesBecomeUnique)
{
    TreeFixture f;
    auto* original = f.addTo<TestContainer> (*f.root, "Inner1");
    f.addTo<TestGain> (*original, "Gain1");

    // A copy of the subtree (same ids) restored next to the original.
    auto* copy = f.addTo<TestContainer> (*f.root, "Inner1");
    copy->loadFromValueTree (original->saveToValueTree());
    makeSubtreeIdsUnique (copy);

    // A std::function captured by reference lets the lambda call itself. Returning at skip leaves
    // out that processor's whole branch, not just its own id.
    std::function<void (Processor*, juce::StringArray&, Processor*)> collect = [&] (Processor* p, juce::StringArray& ids, Processor* skip) {
        if (p == skip)
            return;

        ids.add (p->getId());

        for (int i = 0; i < p->getNumChildProcessors(); ++i)
            collect (p->getChildProcessor (i), ids, skip);
    };

    juce::StringArray copied, elsewhere;
    collect (copy, copied, nullptr);
    collect (f.root.get(), elsewhere, copy);

    EXPECT_EQ (copy->getId(), "Inner2");
    EXPECT_EQ (copy->getChildProcessor (2)->getId(), "Gain2");

    for (const auto& id : copied)
    {
        EXPECT_FALSE (elsewhere.contains (id)) << id;
        EXPECT_EQ (copied.indexOf (id, false, copied.indexOf (id) + 1), -1) << id; // no repeat inside the copy
    }
}
