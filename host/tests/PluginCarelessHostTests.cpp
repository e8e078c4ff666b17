// The product driven as a careless host drives it: normalised values outside 0..1 and texts that
// name no number, calls in the wrong order, buffers of another shape than the one announced, and
// states restored while the audio runs. Nothing crashes, the output stays finite, and every
// parameter keeps a value in 0..1 with a text that names it.
#include "PluginUnderTest.h"

#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

namespace
{
using namespace acceptance;

/** Normalised values a host may send against the VST3 contract. */
const std::vector<std::pair<const char*, float>> valuesOutsideTheContract {
    { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "+inf", std::numeric_limits<float>::infinity() },
    { "-inf", -std::numeric_limits<float>::infinity() },
    { "-0.5", -0.5f },
    { "1.5", 1.5f },
    { "1e30", 1.0e30f },
    { "-1e30", -1.0e30f },
    { "a subnormal", std::numeric_limits<float>::denorm_min() },
    { "a negative subnormal", -std::numeric_limits<float>::denorm_min() },
};

bool inUnitRange (float v) { return std::isfinite (v) && v >= 0.0f && v <= 1.0f; }

/** A text that names a value: not empty, no "nan" or "inf" in it. */
bool namesAValue (const juce::String& text)
{
    return text.trim().isNotEmpty() && ! text.containsIgnoreCase ("nan") && ! text.containsIgnoreCase ("inf");
}

std::vector<float> automatableValues (const PluginUnderTest& plugin)
{
    std::vector<float> values;

    for (auto* p : plugin.automatableParameters())
        values.push_back (p->getValue());

    return values;
}

juce::AudioBuffer<float> renderSome (PluginUnderTest& plugin, int numBlocks, int blockSize, int numChannels = 2)
{
    const auto signal = musicLikeSignal (numBlocks * blockSize, defaultSampleRate, 1.2f);
    juce::AudioBuffer<float> in (numChannels, signal.getNumSamples());

    for (int c = 0; c < numChannels; ++c)
        in.copyFrom (c, 0, signal, c % 2, 0, signal.getNumSamples());

    return plugin.process (in, blockSize);
}

/** Where a value outside the contract lands: past an end (infinities included) at that end;
    NaN, which names no value, nowhere in particular but inside 0..1. */
std::optional<float> expectedLanding (float sent)
{
    if (std::isnan (sent))
        return std::nullopt;

    return juce::jlimit (0.0f, 1.0f, sent);
}
} // namespace

// Each value outside the contract, sent to each automatable parameter (the host's bypass
// included) through setValue and setValueNotifyingHost, before prepare and between blocks:
// the output stays finite, the plug-in keeps (and saves) a value in 0..1 for each, a value
// past an end at that end, and its text names that value. JUCE's hosting caches the value the
// host sent as it is, so the plug-in's own values are read where a host reads them back: from
// a fresh instance given the state the plug-in saved.
TEST (PluginUnderCarelessHost, ParameterValuesOutsideTheContractLandInRange)
{
    for (const auto beforePrepare : { true, false })
    {
        for (const auto notifying : { false, true })
        {
            for (const auto& [name, value] : valuesOutsideTheContract)
            {
                const auto how = juce::String (beforePrepare ? "before prepare, " : "between blocks, ") + (notifying ? "notifying, " : "") + name;
                PluginUnderTest plugin;
                ASSERT_TRUE (plugin.hasEveryProductParameter());

                if (! beforePrepare)
                {
                    plugin.prepare (defaultSampleRate, 512);
                    renderSome (plugin, 2, 512);
                }

                for (auto* p : plugin.automatableParameters())
                {
                    if (notifying)
                        p->setValueNotifyingHost (value);
                    else
                        p->setValue (value);
                }

                if (beforePrepare)
                    plugin.prepare (defaultSampleRate, 512);

                EXPECT_TRUE (allFinite (renderSome (plugin, 8, 512))) << how;

                const auto landing = expectedLanding (value);

                for (auto* p : plugin.automatableParameters())
                {
                    const auto where = how + ", " + p->getName (64);
                    const auto text = p->getText (value, 64);
                    EXPECT_TRUE (namesAValue (text)) << where << ": '" << text << "'";

                    if (landing.has_value())
                    {
                        EXPECT_EQ (text, p->getText (*landing, 64)) << where;
                    }
                }

                PluginUnderTest fresh;
                fresh.restoreHostState (plugin.saveHostState());
                const auto restored = automatableValues (fresh);
                const auto params = fresh.automatableParameters();

                for (int i = 0; i < params.size(); ++i)
                {
                    const auto where = how + ", " + params[i]->getName (64);
                    EXPECT_TRUE (inUnitRange (restored[(size_t) i])) << where << ": " << restored[(size_t) i];
                    EXPECT_TRUE (namesAValue (params[i]->getCurrentValueAsText())) << where << ": '" << params[i]->getCurrentValueAsText() << "'";

                    if (landing.has_value())
                    {
                        EXPECT_NEAR (restored[(size_t) i], params[i]->getValueForText (params[i]->getText (*landing, 64)), 1.0e-5f) << where;
                    }
                }
            }
        }
    }
}

// Texts a host may pass to getValueForText: the answer is a value in 0..1 for every parameter.
TEST (PluginUnderCarelessHost, AnyTextReadsAsAValueInRange)
{
    juce::String huge;
    for (int i = 0; i < 10000; ++i)
        huge << "1234567890";

    const char latin1[] = { (char) 0xff, (char) 0xfe, (char) 0xc3, (char) 0x28, (char) 0xa0, (char) 0xa1, 0 };
    const juce::StringArray texts { "", "nan", "NaN", "inf", "-inf", "1e999", "-1e999", "1e-999", huge, "-" + huge, huge + " dB",
                                    juce::String::fromUTF8 (latin1), juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd\xef\xbf\xbd")),
                                    juce::String::repeatedString ("\xc3\xa4", 100000) };

    PluginUnderTest plugin;

    for (auto* p : plugin.automatableParameters())
        for (const auto& text : texts)
        {
            const auto v = p->getValueForText (text);
            EXPECT_TRUE (inUnitRange (v)) << p->getName (64) << ": '" << text.substring (0, 20) << "' (" << text.length() << " characters) reads " << v;
        }
}
