// What a VST3 host sees of the product before any audio runs: its identity, the 22
// parameters of the interface with their ids, names, ranges, texts and defaults, the
// host's own bypass parameter, and the latency it must compensate.
#include "PluginUnderTest.h"

#include "juce_lib/HostedVst3Plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

/** The words the interface's selectors show, which a host's generic view reads too. */
const std::vector<std::pair<const char*, juce::StringArray>> selectorWords {
    { "knbMode1", { "Hard", "Smooth", "Warm", "Tube", "Cubic" } },
    { "knbMode2", { "Hard", "Smooth", "Warm", "Tube", "Cubic" } },
    { "knbOs", { "1x", "2x", "4x", "8x", "16x" } },
    { "knbGuard", { "Off", "Peak", "True Peak" } },
};

bool isSelector (const juce::String& id)
{
    for (const auto& [selector, words] : selectorWords)
        if (id == selector)
            return true;

    return false;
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
    // The output goes on once the input falls silent (PluginAudioPath.TheOutputFallsSilentWithinTheReportedTail).
    EXPECT_GT (p.getTailLengthSeconds(), 0.0);
}

TEST (PluginInHost, ListsTheInterfaceControlsInOrderThenTheHostBypass)
{
    PluginUnderTest plugin;
    const auto params = plugin.automatableParameters();
    const auto& table = productParameters();

    ASSERT_EQ (params.size(), (int) table.size() + 1) << "22 controls and the host's bypass";

    // The rest are the wrapper's controller stand-ins of the MIDI input: one for each of the
    // 130 controller numbers (with aftertouch and pitch bend), whatever the channel. The host
    // walks every parameter it lists each block; 16 x 130 of them cost more than the product.
    EXPECT_EQ (plugin.instance().getParameters().size() - params.size(), 130);

    for (auto* p : plugin.instance().getParameters())
        if (! params.contains (p))
        {
            ASSERT_TRUE (p->getName (128).startsWith ("MIDI CC ")) << p->getName (128);
        }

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

        if (isSelector (row.id))
            continue; // words, below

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

// The mode, oversampling and guard selectors read, in a host's generic view, the words the
// interface shows, at every value; the words (and the plain numbers) read back.
TEST (PluginInHost, SelectorsReadTheInterfacesWordsAtEveryValue)
{
    PluginUnderTest plugin;

    for (const auto& [id, words] : selectorWords)
    {
        const auto& row = productParameter (id);
        auto* p = plugin.parameter (id);
        ASSERT_NE (p, nullptr) << id;
        ASSERT_EQ (words.size(), (int) std::lround (row.max - row.min) + 1) << id;

        for (int v = 0; v < words.size(); ++v)
        {
            const auto normalised = row.normalised (v);
            EXPECT_EQ (p->getText (normalised, 64), words[v]) << id << " at " << v;
            EXPECT_NEAR (p->getValueForText (words[v]), normalised, 1.0e-6f) << id << ": '" << words[v] << "'";
            EXPECT_NEAR (p->getValueForText (juce::String (v)), normalised, 1.0e-6f) << id << ": a number still reads";
        }

        // Between two steps the text names the nearer one; a word of another selector leaves
        // the value where it is.
        EXPECT_EQ (p->getText (row.normalised (1.4), 64), words[1]) << id;
        EXPECT_NEAR (p->getValueForText ("no such word"), p->getValue(), 1.0e-6f) << id;
    }
}

// What a host's text field sends the plug-in. Each parameter reads back the text it shows at
// each of its steps, alone and with its unit after it as a host shows it beside the value, and
// refuses text that names no value: it answered those with the value it had ("loud", "nan", "")
// or with the number at their start ("12 dB dB" as 12, "3,5" as 3), and a host set that. A
// refused text leaves the value where it is, as the plug-in answers a host and as quor-host
// applies a setting.
TEST (PluginInHost, EachParameterReadsItsOwnTextsBackAndRefusesTextThatNamesNoValue)
{
    const juce::StringArray textsThatNameNoValue { "nan", "", "loud", "12 dB dB", "3,5", "inf", "-", "6 %dB", "On!", "0x10", "1e", "++1" };
    PluginUnderTest plugin;

    for (const auto& row : productParameters())
    {
        auto* p = plugin.parameter (row.id);
        ASSERT_NE (p, nullptr) << row.id;
        const auto unit = p->getLabel();
        const auto step = row.isButton ? 1.0 : row.step;
        const auto numSteps = (int) std::lround ((row.max - row.min) / step);

        for (int i = 0; i <= numSteps; ++i)
        {
            const auto normalised = row.normalised (row.min + i * step);
            const auto text = p->getText (normalised, 64);
            juce::StringArray forms { text };

            if (unit.isNotEmpty())
                forms.addArray ({ text + " " + unit, text + unit });

            for (const auto& form : forms)
            {
                const auto read = quor::hosted_vst3::readParameterText (*p, form);
                ASSERT_TRUE (read.has_value()) << row.id << ": its own text '" << form << "' is refused";
                EXPECT_NEAR (*read, normalised, 1.0e-4f) << row.id << ": '" << form << "'";
            }
        }

        // Away from the stored value and from 0, where a text read as a number or as nothing
        // would land.
        const auto middle = row.isButton ? row.max : row.min + row.step * std::round ((row.max - row.min) * 0.5 / row.step);
        p->setValueNotifyingHost (row.normalised (middle));
        const auto before = p->getValue();
        ASSERT_NEAR (before, row.normalised (middle), 1.0e-6f) << row.id;

        for (const auto& text : textsThatNameNoValue)
        {
            const auto where = juce::String (row.id) + ": '" + text + "'";
            EXPECT_FALSE (quor::hosted_vst3::readParameterText (*p, text).has_value()) << where;
            EXPECT_THROW (plugin.host().applySettings ({}, { juce::String (row.name) + "=" + text }), quor::host::HostError) << where;
            EXPECT_EQ (p->getValue(), before) << where;
            EXPECT_NEAR (p->getValueForText (text), before, 1.0e-6f) << where << ": JUCE's hosting gives the value it has";
        }
    }
}

// The host's bypass, the wrapper's own parameter, read every text, one that is none of its words
// as a whole number: "loud" or "nan" switched it off, and quor-host reported success. Its words
// (in either case) and numbers still read; other text is refused and leaves it as it is.
TEST (PluginInHost, TheHostBypassReadsItsWordsAndNumbersAndRefusesOtherText)
{
    PluginUnderTest plugin;
    auto* bypass = plugin.instance().getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    const std::vector<std::pair<juce::String, float>> texts {
        { bypass->getText (0.0f, 64), 0.0f }, { bypass->getText (1.0f, 64), 1.0f }, { "on", 1.0f }, { "TRUE", 1.0f },
        { "yes", 1.0f }, { "no", 0.0f }, { " Off ", 0.0f }, { "1", 1.0f }, { "0", 0.0f },
    };

    for (const auto& [text, value] : texts)
    {
        const auto read = quor::hosted_vst3::readParameterText (*bypass, text);
        ASSERT_TRUE (read.has_value()) << "'" << text << "'";
        EXPECT_EQ (*read, value) << "'" << text << "'";
    }

    bypass->setValueNotifyingHost (1.0f);

    for (const juce::String text : { "loud", "nan", "", "On!", "3,5", "12 dB dB", "off off" })
    {
        EXPECT_FALSE (quor::hosted_vst3::readParameterText (*bypass, text).has_value()) << "'" << text << "'";
        EXPECT_THROW (plugin.host().applySettings ({}, { "Bypass=" + text }), quor::host::HostError) << "'" << text << "'";
        EXPECT_EQ (bypass->getValue(), 1.0f) << "'" << text << "'";
    }
}

// A session a host saved before the selectors had words loads with the same values (its
// bytes were written by the build before this one, with the four selectors, the drive and
// the mix moved).
TEST (PluginInHost, ASessionSavedBeforeTheSelectorWordsLoadsTheSameValues)
{
    juce::MemoryBlock saved;
    ASSERT_TRUE (juce::File (QUOR_HOST_TEST_DATA).getChildFile ("session-before-selector-texts.state").loadFileAsData (saved));

    PluginUnderTest plugin;
    plugin.restoreHostState (saved);

    const std::vector<std::pair<const char*, double>> expected {
        { "knbMode1", 3.0 }, { "knbMode2", 1.0 }, { "knbOs", 4.0 }, { "knbGuard", 1.0 }, { "knbDrive", 7.5 }, { "knbMix", 40.0 },
    };

    for (const auto& row : productParameters())
    {
        auto plain = row.stored;

        for (const auto& [id, value] : expected)
            if (juce::String (id) == row.id)
                plain = value;

        EXPECT_NEAR (plugin.parameter (row.id)->getValue(), row.normalised (plain), 1.0e-5f) << row.id;
    }

    EXPECT_EQ (plugin.parameter ("knbOs")->getCurrentValueAsText(), "16x");
    EXPECT_EQ (plugin.parameter ("knbMode1")->getCurrentValueAsText(), "Tube");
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
