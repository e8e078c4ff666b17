// What a VST3 host sees of the product before any audio runs: its identity, the 22
// parameters of the interface with their ids, names, ranges, texts and defaults, the
// host's own bypass parameter, and the latency it must compensate.
#include "PluginUnderTest.h"

#include <gtest/gtest.h>

namespace
{
using namespace acceptance;

/** The number a value text starts with ("-12.0 dB" reads -12). */
double leadingNumber (const juce::String& text)
{
    return text.trimStart().getDoubleValue();
}

bool startsWithNumber (const juce::String& text)
{
    const auto t = text.trimStart();
    return t.isNotEmpty() && (juce::CharacterFunctions::isDigit (t[0]) || ((t[0] == '-' || t[0] == '+') && juce::CharacterFunctions::isDigit (t[1])));
}
} // namespace

TEST (PluginInHost, Identity)
{
    PluginUnderTest plugin;
    auto& p = plugin.instance();

    EXPECT_EQ (p.getName(), "KLV ORVO VIVA");
    EXPECT_EQ (p.getPluginDescription().manufacturerName, "KELVOR");
    EXPECT_EQ (p.getPluginDescription().version, "1.0.0");
    EXPECT_FALSE (p.getPluginDescription().isInstrument);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
}

TEST (PluginInHost, ListsTheInterfaceControlsInOrderThenTheHostBypass)
{
    PluginUnderTest plugin;
    const auto params = plugin.automatableParameters();
    const auto& table = productParameters();

    ASSERT_EQ (params.size(), (int) table.size() + 1) << "22 controls and the host's bypass";

    // The rest are JUCE's controller parameters of the MIDI input: 16 channels x 130.
    EXPECT_EQ (plugin.instance().getParameters().size() - params.size(), 16 * 130);

    for (auto* p : plugin.instance().getParameters())
        if (! params.contains (p))
            ASSERT_TRUE (p->getName (128).startsWith ("MIDI CC ")) << p->getName (128);

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        auto* p = params[(int) i];
        auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        const auto where = juce::String (row.id) + " at " + juce::String ((int) i);

        ASSERT_NE (withId, nullptr) << where;
        EXPECT_EQ (withId->getParameterID(), vst3ParameterId (row.id)) << where << ": the id must come from the control's id";
        EXPECT_EQ (p->getName (128), row.name) << where;
        EXPECT_NEAR (p->getDefaultValue(), row.normalised (row.stored), 1.0e-6f) << where;
        EXPECT_NEAR (p->getValue(), row.normalised (row.stored), 1.0e-6f) << where << ": a fresh instance starts at the stored value";
        EXPECT_TRUE (p->isAutomatable()) << where;
    }

    auto* bypass = plugin.instance().getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the host's own bypass parameter";
    EXPECT_EQ (bypass, params.getLast());
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

// The texts at both ends and in the middle name the plain values of the range (snapped
// to the control's step), buttons read Off and On, and a text typed into the host's field
// gives the value back.
TEST (PluginInHost, ValueTextsFollowTheControlRanges)
{
    PluginUnderTest plugin;

    for (const auto& row : productParameters())
    {
        auto* p = plugin.parameter (row.id);
        ASSERT_NE (p, nullptr) << row.id;

        if (row.isButton)
        {
            EXPECT_EQ (p->getText (0.0f, 64), "Off") << row.id;
            EXPECT_EQ (p->getText (1.0f, 64), "On") << row.id;
            continue;
        }

        const auto middle = row.min + row.step * std::round ((row.max - row.min) * 0.5f / row.step);
        const std::pair<float, float> cases[] = { { 0.0f, row.min }, { 0.5f, middle }, { 1.0f, row.max },
                                                   // between two steps: the text names the nearer step
                                                   { row.normalised (row.min + 1.3f * row.step), row.min + row.step } };

        for (const auto& [normalised, plain] : cases)
        {
            const auto text = p->getText (normalised, 64);
            ASSERT_TRUE (startsWithNumber (text)) << row.id << " at " << normalised << ": '" << text << "'";
            EXPECT_NEAR (leadingNumber (text), plain, row.step * 0.01) << row.id << " at " << normalised << ": '" << text << "'";
            EXPECT_NEAR (p->getValueForText (text), row.normalised (plain), 1.0e-4f) << row.id << ": '" << text << "'";
        }
    }
}

// A host reads the latency right after preparing, before the first block, to place the
// track: it must be 130 samples at every rate.
TEST (PluginInHost, ReportsLatency130AfterTheFirstPrepareAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const int block : { 64, 512 })
        {
            PluginUnderTest plugin (rate, block);
            plugin.prepare (rate, block);
            EXPECT_EQ (plugin.instance().getLatencySamples(), 130) << rate << " Hz, blocks of " << block;
        }
    }
}
