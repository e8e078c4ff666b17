/*
 * Builds a front end without product data and checks what it answers a host about bus layouts,
 * channel names, programs and the offline switch. Each test makes a processor of its own, so a
 * program or mode set in one test can't reach the next. The fixture's temporary app data exists
 * before the test body runs and outlives the processor made there. Layouts to try are put together
 * from plain lists of channel sets, inputs first.
 */
#include "frontend/FrontendProcessor.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

using quor::PluginParameterAudioProcessor;

namespace
{
juce::AudioProcessor::BusesLayout layoutOf (std::vector<juce::AudioChannelSet> ins, std::vector<juce::AudioChannelSet> outs)
{
    juce::AudioProcessor::BusesLayout l;
    // The position in the list becomes the bus index, and an empty list leaves that side without a
    // bus.
    for (auto& s : ins) l.inputBuses.add (s);
    for (auto& s : outs) l.outputBuses.add (s);
    return l;
}
/** A front end without product data: the layer's answers do not depend on it. */
struct LayerProcessor : quor::FrontendProcessor
{
    LayerProcessor() : quor::FrontendProcessor (Resources {}) {}
};

struct PluginParameterLayer : ::testing::Test
{
    quor::test::TemporaryAppData appData;
};

TEST_F (PluginParameterLayer, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    LayerProcessor p;
    using S = juce::AudioChannelSet;

    struct Case { const char* label; juce::AudioProcessor::BusesLayout layout; bool accepted; };
    // Both sides must match and be mono or stereo: 3 -> 3 matches but is too wide, mono -> stereo
    // is narrow enough but differs. A disabled set is still a bus, of zero channels, so it is a
    // separate case from an empty list.
    const std::vector<Case> cases {
        { "mono -> mono", layoutOf ({ S::mono() }, { S::mono() }), true },
        { "stereo -> stereo", layoutOf ({ S::stereo() }, { S::stereo() }), true },
        { "mono -> stereo", layoutOf ({ S::mono() }, { S::stereo() }), false },
        { "stereo -> mono", layoutOf ({ S::stereo() }, { S::mono() }), false },
        { "3 -> 3", layoutOf ({ S::createLCR() }, { S::createLCR() }), false },
        { "no input bus", layoutOf ({}, { S::stereo() }), false },
        { "no output bus", layoutOf ({ S::stereo() }, {}), false },
        { "disabled input", layoutOf ({ S::disabled() }, { S::stereo() }), false },
    };

    for (auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.layout), c.accepted) << c.label;
}

TEST_F (PluginParameterLayer, StartsWithNamedStereoBuses)
{
    LayerProcessor p;
    // The counts are asserted because getBus gives null for an index without a bus, and the lines
    // below dereference it.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getName(), "KLV ORVO VIVA");
}

TEST_F (PluginParameterLayer, ChannelNamesAndStereoPairs)
{
    LayerProcessor p;

    // Indexes 5 and -1 lie outside a stereo pair and still get "Left"; of the four tried, 1 alone
    // gives "Right".
    for (auto [index, name] : std::vector<std::pair<int, const char*>> { { 0, "Left" }, { 1, "Right" }, { 5, "Left" }, { -1, "Left" } })
    {
        EXPECT_EQ (p.getInputChannelName (index), name) << index;
        EXPECT_EQ (p.getOutputChannelName (index), name) << index;
        EXPECT_TRUE (p.isInputChannelStereoPair (index));
        EXPECT_TRUE (p.isOutputChannelStereoPair (index));
    }
}

TEST_F (PluginParameterLayer, HasOneFixedProgram)
{
    LayerProcessor p;
    // Both calls come before the checks: neither selecting program 3 nor renaming program 0 may
    // change the answers.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (7), "Default");
}

TEST_F (PluginParameterLayer, NonRealtimeSwitchReachesTheProcessor)
{
    struct Probe : LayerProcessor
    {
        void nonRealtimeModeChanged (bool v) noexcept override { seen.push_back (v); }
        std::vector<bool> seen;
    } p;

    p.setNonRealtime (true);
    EXPECT_TRUE (p.isNonRealtime());
    p.setNonRealtime (false);
    EXPECT_FALSE (p.isNonRealtime());
    EXPECT_EQ (p.seen, (std::vector<bool> { true, false }));
}
} // namespace
