#include "core/tests/TestProcessors.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
/** A family listing the given types (type id, display name); creates test gains. */
struct ListedFactory : FactoryType
{
    ListedFactory (Processor* owner, std::initializer_list<std::pair<const char*, const char*>> entries) : FactoryType (owner)
    {
        for (const auto& e : entries)
            types.add ({ e.first, e.second });
    }

    Processor* createProcessor (int index, const juce::String& id) override
    {
        return juce::isPositiveAndBelow (index, types.size()) ? new TestGain (owner->getMainController(), id) : nullptr;
    }

    const juce::Array<ProcessorEntry>& getTypeNames() const override { return types; }

    juce::Array<ProcessorEntry> types;
};

/** A cut of the effect family's list, in its order. */
ListedFactory makeEffectFactory (Processor* owner)
{
    return ListedFactory (owner, { { "PolyphonicFilter", "Filter" }, { "HarmonicFilter", "Harmonic Filter" },
                                   { "StereoFX", "Stereo FX" }, { "Delay", "Delay" }, { "Chorus", "Chorus" },
                                   { "PolyScriptFX", "Polyphonic Script FX" }, { "Analyser", "Analyser" },
                                   { "PolyshapeFX", "Polyshape FX" }, { "Hardcoded Master FX", "HardcodedMasterFX" },
                                   { "HardcodedPolyphonicFX", "Hardcoded Polyphonic FX" } });
}

juce::StringArray typeIds (const juce::Array<FactoryType::ProcessorEntry>& entries)
{
    juce::StringArray s;

    for (const auto& e : entries)
        s.add (e.type.toString());

    return s;
}

struct CountingConstrainer : FactoryType::Constrainer
{
    explicit CountingConstrainer (int& d) : deleted (d) {}
    ~CountingConstrainer() override { ++deleted; }
    bool allowType (const juce::Identifier&) override { return true; }
    juce::String getDescription() const override { return "counts"; }
    int& deleted;
};
} // namespace

TEST (FactoryType, TypeIndicesAreFullListPositions)
{
    TreeFixture f;
    auto factory = makeEffectFactory (f.root.get());

    EXPECT_EQ (factory.getProcessorTypeIndex ("Hardcoded Master FX"), 8);
    EXPECT_EQ (factory.getProcessorTypeIndex ("HardcodedMasterFX"), -1); // a display name is no type id
    EXPECT_EQ (factory.getProcessorTypeIndex ("Nothing"), -1);

    factory.setConstrainer (new SynthGroupFXConstrainer());
    EXPECT_EQ (factory.getProcessorTypeIndex ("PolyshapeFX"), 7); // constrainers do not renumber
    EXPECT_EQ (factory.createProcessor (-1, "x"), nullptr);
    EXPECT_EQ (factory.createProcessor (10, "x"), nullptr);

    std::unique_ptr<Processor> created (factory.createProcessor (3, "Delay1"));
    ASSERT_NE (created, nullptr); // creation does not consult the constrainer
    EXPECT_EQ (created->getId(), "Delay1");
}

TEST (FactoryType, ConstrainersRefuseTheirTypes)
{
    TreeFixture f;

    {
        auto factory = makeEffectFactory (f.root.get());
        factory.setConstrainer (new SynthGroupFXConstrainer());

        EXPECT_EQ (typeIds (factory.getAllowedTypes()),
                   juce::StringArray ({ "PolyphonicFilter", "StereoFX", "PolyScriptFX", "PolyshapeFX", "HardcodedPolyphonicFX" }));
        EXPECT_EQ (factory.getNumProcessors(), 5);
        EXPECT_FALSE (factory.allowType ("Delay"));
        EXPECT_FALSE (factory.allowType ("Hardcoded Master FX"));
        EXPECT_FALSE (factory.allowType ("polyUnknown")); // allowed by the rule, not listed
        EXPECT_EQ (factory.getConstrainer()->getDescription(), "Only Polyphonic FX");
    }

    {
        ListedFactory synths (f.root.get(), { { "StreamingSampler", "Sampler" }, { "SineSynth", "Sine Wave Generator" },
                                              { "SynthChain", "Container" }, { "GlobalModulatorContainer", "Global Modulator Container" },
                                              { "WaveSynth", "Waveform Generator" }, { "SynthGroup", "Synthesiser Group" } });
        synths.setConstrainer (new SynthGroupConstrainer());
        EXPECT_EQ (typeIds (synths.getAllowedTypes()), juce::StringArray ({ "StreamingSampler", "SineSynth", "WaveSynth" }));
        EXPECT_EQ (synths.getConstrainer()->getDescription(), "No container modules");
    }

    {
        juce::Array<FactoryType::ProcessorEntry> voiceStart, envelopes;
        voiceStart.add ({ "Constant", "Constant" });
        voiceStart.add ({ "Velocity", "Velocity Modulator" });
        envelopes.add ({ "AHDSR", "AHDSR Envelope" });
        NoMidiInputConstrainer c (voiceStart, envelopes);

        const std::vector<std::pair<const char*, bool>> cases {
            { "HarmonicFilter", false }, { "StereoFX", false }, { "PolyshapeFX", false }, { "Velocity", false },
            { "AHDSR", false }, { "Constant", false }, { "LFO", true }, { "Delay", true }, { "PolyphonicFilter", true },
        };

        for (const auto& [type, allowed] : cases)
            EXPECT_EQ (c.allowType (type), allowed) << type;

        EXPECT_EQ (c.getDescription(), "No voice modulators");
    }
}

TEST (FactoryType, PopupMenuListsAllowedTypesByNameWithListPositions)
{
    TreeFixture f;
    auto factory = makeEffectFactory (f.root.get());

    juce::PopupMenu m;
    EXPECT_EQ (factory.fillPopupMenu (m, 1), 11);

    juce::StringArray names;
    juce::Array<int> ids;

    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
    {
        names.add (it.getItem().text);
        ids.add (it.getItem().itemID);
        EXPECT_TRUE (it.getItem().isEnabled);
        EXPECT_FALSE (it.getItem().isTicked);
    }

    EXPECT_EQ (names, juce::StringArray ({ "Analyser", "Chorus", "Delay", "Filter", "Hardcoded Polyphonic FX", "HardcodedMasterFX",
                                           "Harmonic Filter", "Polyphonic Script FX", "Polyshape FX", "Stereo FX" }));
    EXPECT_EQ (ids[0], 1 + 6); // "Analyser" is the seventh allowed type
    EXPECT_EQ (ids[3], 1 + 0);

    factory.setConstrainer (new SynthGroupFXConstrainer());
    juce::PopupMenu constrained;
    EXPECT_EQ (factory.fillPopupMenu (constrained, 100), 105);
    EXPECT_EQ (constrained.getNumItems(), 5);
}

TEST (FactoryType, OwnedConstrainersAreDeletedWhenReplaced)
{
    TreeFixture f;
    int deleted = 0;

    {
        auto factory = makeEffectFactory (f.root.get());
        auto* first = new CountingConstrainer (deleted);
        factory.setConstrainer (first);
        factory.setConstrainer (first); // the same one again: kept
        EXPECT_EQ (deleted, 0);

        CountingConstrainer borrowed (deleted);
        factory.setConstrainer (&borrowed, false);
        EXPECT_EQ (factory.getConstrainer(), &borrowed);
        EXPECT_EQ (deleted, 0); // the owned one stays owned

        factory.setConstrainer (new CountingConstrainer (deleted));
        EXPECT_EQ (deleted, 1);
    }

    EXPECT_EQ (deleted, 3); // the last owned one with the factory, the borrowed one on its own
}

TEST (FactoryType, ChainReplacesAndDeletesItsFactory)
{
    TreeFixture f;
    TestChain chain (&f.mc, "Chain");

    int deleted = 0;
    struct Tracked : TestFactory
    {
        Tracked (Processor* o, int& d) : TestFactory (o), deleted (d) {}
        ~Tracked() override { ++deleted; }
        int& deleted;
    };

    auto* first = new Tracked (&chain, deleted);
    chain.setFactoryType (first);
    chain.setFactoryType (first);
    EXPECT_EQ (deleted, 0);
    EXPECT_EQ (chain.getFactoryType(), first);

    chain.setFactoryType (new Tracked (&chain, deleted));
    EXPECT_EQ (deleted, 1);
}
