// The product driven as a careless host drives it: normalised values outside 0..1 and texts that
// name no number, calls in the wrong order, buffers of another shape than the one announced, and
// states restored while the audio runs. Nothing crashes, the output stays finite, and every
// parameter keeps a value in 0..1 with a text that names it.
#include "PluginUnderTest.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/CarefulTransport.h"
#include "quor_test/LockCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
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

namespace
{
/** One block of the music-like signal, in a buffer of the given shape. */
juce::AudioBuffer<float> blockOf (int numChannels, int numSamples)
{
    const auto signal = musicLikeSignal (juce::jmax (1, numSamples), defaultSampleRate, 1.2f);
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        b.copyFrom (c, 0, signal, c % 2, 0, numSamples);

    return b;
}

/** One block of the shape given run straight through processBlock: what came out. */
juce::AudioBuffer<float> processed (PluginUnderTest& plugin, int numChannels, int numSamples)
{
    auto b = blockOf (numChannels, numSamples);
    juce::MidiBuffer midi;
    plugin.instance().processBlock (b, midi);
    return b;
}

/** False when what came out of one such block is not finite. */
bool processOne (PluginUnderTest& plugin, int numChannels, int numSamples)
{
    return allFinite (processed (plugin, numChannels, numSamples));
}
} // namespace

// Calls a host makes in the wrong order or with the wrong numbers: processBlock before
// prepareToPlay, prepareToPlay again with another rate and block size without a release (0 Hz,
// 10 MHz, blocks of 0 and 1 among them), processBlock after releaseResources, a block larger
// than announced, a buffer with more or fewer channels than the layout. Nothing crashes, what
// comes out is finite, and a prepare as a host makes it afterwards makes the plug-in sound again.
// A block larger than the host announced was copied past the end of the buffers prepared for it
// (heap damage that ended the host a few calls later); it is run in slices of the announced size.
TEST (PluginUnderCarelessHost, CallsInTheWrongOrderNeverCrashAndTheNextPrepareSoundsAgain)
{
    struct Case
    {
        const char* name;
        std::function<void (PluginUnderTest&)> mistake;
    };

    auto prepareRaw = [] (PluginUnderTest& plugin, double rate, int block) { plugin.instance().prepareToPlay (rate, block); };

    // A block of the given length after a prepare for a shorter one: it sounds, and finite.
    const auto soundsThroughALongerBlock = [] (int numChannels, int announced, int length)
    {
        return [=] (PluginUnderTest& plugin)
        {
            plugin.prepare (defaultSampleRate, announced, numChannels);
            const auto out = processed (plugin, numChannels, length);
            EXPECT_TRUE (allFinite (out));
            EXPECT_GT (out.getMagnitude (0, length), 0.1f);
        };
    };

    const std::vector<Case> cases {
        { "process before prepare", [] (PluginUnderTest& plugin) { EXPECT_TRUE (processOne (plugin, 2, 512)); } },
        { "prepare twice, 44.1 kHz in 64 then 96 kHz in 2048",
          [&] (PluginUnderTest& plugin)
          {
              prepareRaw (plugin, 44100.0, 64);
              prepareRaw (plugin, 96000.0, 2048);
              EXPECT_TRUE (processOne (plugin, 2, 2048));
          } },
        { "prepare at 0 Hz", [&] (PluginUnderTest& plugin) { prepareRaw (plugin, 0.0, 512); EXPECT_TRUE (processOne (plugin, 2, 512)); } },
        { "prepare at 10 MHz", [&] (PluginUnderTest& plugin) { prepareRaw (plugin, 1.0e7, 512); EXPECT_TRUE (processOne (plugin, 2, 512)); } },
        { "prepare for blocks of 0", [&] (PluginUnderTest& plugin) { prepareRaw (plugin, 48000.0, 0); EXPECT_TRUE (processOne (plugin, 2, 0)); EXPECT_TRUE (processOne (plugin, 2, 256)); } },
        { "prepare for blocks of 1", [&] (PluginUnderTest& plugin) { prepareRaw (plugin, 48000.0, 1); for (int i = 0; i < 300; ++i) ASSERT_TRUE (processOne (plugin, 2, 1)); } },
        { "process after release",
          [] (PluginUnderTest& plugin)
          {
              plugin.prepare (defaultSampleRate, 512);
              plugin.instance().releaseResources();
              EXPECT_TRUE (processOne (plugin, 2, 512));
          } },
        { "a block eight times larger than announced", soundsThroughALongerBlock (2, 512, 4096) },
        { "a block larger than announced through the host's bypass",
          [] (PluginUnderTest& plugin)
          {
              plugin.prepare (defaultSampleRate, 512);
              auto b = blockOf (2, 4096);
              juce::MidiBuffer midi;
              plugin.instance().processBlockBypassed (b, midi);
              EXPECT_TRUE (allFinite (b));
          } },
        { "a block larger than announced on a mono track", soundsThroughALongerBlock (1, 256, 2048) },
        { "a block one sample larger than announced",
          [] (PluginUnderTest& plugin)
          {
              plugin.prepare (defaultSampleRate, 512);
              EXPECT_TRUE (processOne (plugin, 2, 513));
          } },
        { "a buffer of four channels on a stereo layout",
          [] (PluginUnderTest& plugin)
          {
              plugin.prepare (defaultSampleRate, 512);
              EXPECT_TRUE (processOne (plugin, 4, 512));
          } },
        { "a buffer of one channel on a stereo layout",
          [] (PluginUnderTest& plugin)
          {
              plugin.prepare (defaultSampleRate, 512);
              EXPECT_TRUE (processOne (plugin, 1, 512));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginUnderTest plugin;
        ASSERT_TRUE (plugin.hasEveryProductParameter());
        plugin.setPlain ("knbDrive", 6.0f);
        c.mistake (plugin);

        plugin.prepare (defaultSampleRate, 512);
        const auto out = renderSome (plugin, 16, 512);
        EXPECT_TRUE (allFinite (out));
        EXPECT_GT (out.getRMSLevel (0, 8 * 512, 8 * 512), 0.1f);
    }
}

// A host that breaks its promise of the longest block: each block longer than the one announced
// sounds sample for sample as the same sound does from a host that keeps it (the blocks the
// wrapper runs it in are of the announced size), on a stereo and a mono track, through the
// host's bypass, oversampled, one sample over, 64 and 128 times over, and in a run of long and
// short blocks. Before, such a block came out silent.
TEST (PluginUnderCarelessHost, ABlockLongerThanAnnouncedSoundsAsInBlocksOfTheAnnouncedSize)
{
    struct Case
    {
        const char* name;
        int numChannels, announced;
        std::vector<int> blocks; // the host's block sizes, in turn, until the sound is through
        float oversampling;
        bool hostBypass;
    };

    const std::vector<Case> cases {
        { "eight times over", 2, 512, { 4096 }, 0.0f, false },
        { "one sample over", 2, 512, { 513 }, 0.0f, false },
        { "on a mono track", 1, 256, { 2048 }, 0.0f, false },
        { "oversampled 4x", 2, 512, { 4097 }, 2.0f, false },
        { "128 times over", 2, 512, { 65536 }, 0.0f, false },
        { "64 times over, announced 64", 2, 64, { 4096 }, 1.0f, false },
        { "through the host's bypass", 2, 512, { 4096 }, 0.0f, true },
        { "long and short blocks in turn", 2, 256, { 1000, 7, 256, 4097, 1 }, 1.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto length = 8 * 4096;
        const auto input = [&]
        {
            const auto signal = musicLikeSignal (length, defaultSampleRate, 1.2f);
            juce::AudioBuffer<float> in (c.numChannels, length);

            for (int ch = 0; ch < c.numChannels; ++ch)
                in.copyFrom (ch, 0, signal, ch % 2, 0, length);

            return in;
        }();

        std::vector<std::unique_ptr<PluginUnderTest>> plugins;

        for (int i = 0; i < 2; ++i)
        {
            plugins.push_back (std::make_unique<PluginUnderTest>());
            plugins.back()->setPlain ("knbDrive", 6.0f);
            plugins.back()->setPlain ("knbOs", c.oversampling);
            plugins.back()->prepare (defaultSampleRate, c.announced, c.numChannels);
        }

        const auto expected = plugins[0]->process (input, c.announced, c.hostBypass);

        auto& p = plugins[1]->instance();
        juce::AudioBuffer<float> output (c.numChannels, length);
        juce::MidiBuffer midi;

        for (int pos = 0, i = 0; pos < length; ++i)
        {
            const auto n = juce::jmin (c.blocks[(size_t) i % c.blocks.size()], length - pos);
            juce::AudioBuffer<float> block (c.numChannels, n);

            for (int ch = 0; ch < c.numChannels; ++ch)
                block.copyFrom (ch, 0, input, ch, pos, n);

            midi.clear();

            if (c.hostBypass)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);

            for (int ch = 0; ch < c.numChannels; ++ch)
                output.copyFrom (ch, pos, block, ch, 0, n);

            pos += n;
        }

        ASSERT_GT (expected.getRMSLevel (0, length / 2, length / 2), 0.1f);
        int differing = 0;

        for (int ch = 0; ch < c.numChannels; ++ch)
            for (int i = 0; i < length; ++i)
                differing += expected.getSample (ch, i) != output.getSample (ch, i) ? 1 : 0;

        EXPECT_EQ (differing, 0) << "samples that differ from the sound in blocks of " << c.announced;
    }
}

// A host that announces no largest block (prepares for blocks of 0), or one no memory holds
// (2^28 and 2^31 - 1 samples), and then sends blocks: the plug-in sounds as from a host that
// announced the engine's own block of 512, sample for sample,
// on a stereo and a mono track, in blocks shorter and longer than that, through the host's bypass;
// and the position probe (whose processor passes its input on) in double precision, which the
// product does not offer. Before, every block after a prepare for 0 came out silent (the wrapper
// refused each one as longer than announced, and the engine stayed unprepared), and the prepare
// for a block beyond memory threw std::bad_alloc into the host (the wrapper's and the front end's
// buffers were sized for it).
TEST (PluginUnderCarelessHost, AHostThatAnnouncesNoLargestBlockOrOneBeyondMemoryHearsThePluginAsWithABlockOf512)
{
    struct Case
    {
        const char* name;
        int numChannels;
        std::vector<int> blocks; // the host's block sizes, in turn, until the sound is through
        bool hostBypass, doublePrecision;
        const char* bundle = QUOR_VST3_BUNDLE;
    };

    const std::vector<Case> cases {
        { "blocks of 512", 2, { 512 }, false, false },
        { "blocks of 64", 2, { 64 }, false, false },
        { "blocks of 4096", 2, { 4096 }, false, false },
        { "on a mono track", 1, { 256 }, false, false },
        { "long and short blocks in turn", 2, { 1000, 7, 256, 4097, 1 }, false, false },
        { "through the host's bypass", 2, { 512 }, true, false },
        { "the probe in double precision", 2, { 1000, 7, 256, 4097, 1 }, false, true, QUOR_POSITION_PROBE_BUNDLE },
    };

    constexpr int length = 8 * 4096, defaultBlock = 512;
    const auto signal = musicLikeSignal (length, defaultSampleRate, 1.2f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> input (c.numChannels, length);

        for (int ch = 0; ch < c.numChannels; ++ch)
            input.copyFrom (ch, 0, signal, ch % 2, 0, length);

        const auto render = [&] (int announced)
        {
            PluginUnderTest plugin (defaultSampleRate, 512, c.bundle);
            auto& p = plugin.instance();

            if (c.doublePrecision)
            {
                EXPECT_TRUE (p.supportsDoublePrecisionProcessing());
                p.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
            }
            else
            {
                plugin.setPlain ("knbDrive", 6.0f);
            }

            plugin.prepare (defaultSampleRate, announced, c.numChannels);
            juce::AudioBuffer<float> output (c.numChannels, length);
            juce::MidiBuffer midi;

            for (int pos = 0, i = 0; pos < length; ++i)
            {
                const auto n = juce::jmin (c.blocks[(size_t) i % c.blocks.size()], length - pos);
                juce::AudioBuffer<float> block (c.numChannels, n);
                juce::AudioBuffer<double> wide (c.numChannels, n);

                for (int ch = 0; ch < c.numChannels; ++ch)
                    block.copyFrom (ch, 0, input, ch, pos, n);

                midi.clear();

                if (c.doublePrecision)
                {
                    wide.makeCopyOf (block);
                    c.hostBypass ? p.processBlockBypassed (wide, midi) : p.processBlock (wide, midi);
                    block.makeCopyOf (wide);
                }
                else
                {
                    c.hostBypass ? p.processBlockBypassed (block, midi) : p.processBlock (block, midi);
                }

                for (int ch = 0; ch < c.numChannels; ++ch)
                    output.copyFrom (ch, pos, block, ch, 0, n);

                pos += n;
            }

            return output;
        };

        const auto expected = render (defaultBlock);
        ASSERT_GT (expected.getRMSLevel (0, length / 2, length / 2), 0.1f);

        for (const auto announced : { 0, 1 << 28, std::numeric_limits<int>::max() })
        {
            const auto output = render (announced);
            EXPECT_GT (output.getRMSLevel (0, length / 2, length / 2), 0.1f) << "announced " << announced << ": silent";
            EXPECT_EQ (largestDifference (output, 0, expected, 0, length), 0.0f) << "announced " << announced << " against 512";
        }
    }
}

namespace
{
using Transport = quor::test::CarefulTransport;

/** The record of the position probe (plugin/position_probe): one entry a block it ran. */
juce::ValueTree blocksSeenBy (const PluginUnderTest& probe)
{
    const auto bytes = pluginBytesOf (probe.saveHostState());
    return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
}

/** The probe prepared for blocks of the given size at the transport's rate, the transport as
    its play head, in single or double precision, on a stereo or a mono track. */
std::unique_ptr<PluginUnderTest> probeFor (Transport& transport, int announced, bool doublePrecision, int numChannels = 2)
{
    auto probe = std::make_unique<PluginUnderTest> (transport.sampleRate, announced, QUOR_POSITION_PROBE_BUNDLE);
    auto& p = probe->instance();
    p.setPlayHead (&transport);

    if (doublePrecision && p.supportsDoublePrecisionProcessing())
        p.setProcessingPrecision (juce::AudioProcessor::doublePrecision);

    probe->prepare (transport.sampleRate, announced, numChannels);
    return probe;
}

/** The part of the input from the given sample on, run through the probe as one block in the
    precision it was prepared for; what came out, in double precision (which holds a float's
    value exactly, so a sample that is not zero in the block is not zero here). */
juce::AudioBuffer<double> throughProbe (juce::AudioPluginInstance& p, Transport& transport, const juce::AudioBuffer<float>& input,
                                        int start, int numSamples, bool hostBypass)
{
    juce::AudioBuffer<float> block (input.getNumChannels(), numSamples);

    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        block.copyFrom (ch, 0, input, ch, start, numSamples);

    juce::AudioBuffer<double> out;
    juce::MidiBuffer midi;

    if (p.isUsingDoublePrecision())
    {
        out.makeCopyOf (block);
        hostBypass ? p.processBlockBypassed (out, midi) : p.processBlock (out, midi);
    }
    else
    {
        hostBypass ? p.processBlockBypassed (block, midi) : p.processBlock (block, midi);
        out.makeCopyOf (block);
    }

    transport.advance (numSamples);
    return out;
}

/** One silent block of the given length from the transport's position, then the transport
    moves on. */
void sendBlock (juce::AudioPluginInstance& p, Transport& transport, int numSamples, bool hostBypass)
{
    juce::AudioBuffer<float> silence (2, numSamples);
    silence.clear();
    throughProbe (p, transport, silence, 0, numSamples, hostBypass);
}
} // namespace

// A block longer than the host announced is run in slices of the announced size, and each slice
// reaches the processor with the position a block of that size from a host that keeps its promise
// would carry: its time in samples and seconds, quarter note, last bar's start and host time, with
// the block's tempo, time signature, loop state and points. Such a host loops at the cycle's end:
// its next block starts inside the cycle, by what the last one went past the end, in quarter notes
// and in samples (VST3's project time is the looped one; only the continuous time runs on). The
// slices of a block that passed the end ran on past it, the bar's start with them. A block inside
// the cycle, passing its end once, twice (a cycle shorter than the block), by a slice that starts
// on the end itself, from before the cycle's start, in a bar that the loop leaves, in blocks of
// varied length; and no loop without the cycle flag, without loop points, with an end before the
// start, with points no host sends (infinite, not numbers), or from a block that starts after the
// end. A stopped transport's slices all have the block's position (a host sends each block of it
// the same), where they moved on. In single and double precision, through processBlock and the
// host's bypass (each a way of the wrapper into the slices).
TEST (PluginUnderCarelessHost, ABlockLongerThanAnnouncedPlaysEachSliceAtThePositionAHostKeepingItsPromiseGives)
{
    struct Case
    {
        const char* name;
        int announced;
        std::vector<int> blocks; // the careless host's block lengths, in turn, for 16384 samples
        juce::int64 start, cycleStart, cycleEnd;
        int loops; // the careful host's blocks that start back in the cycle
        bool looping = true, withLoopPoints = true;
        int numerator = 4, denominator = 4;
        double bpm = 120.0;
        std::optional<juce::AudioPlayHead::LoopPoints> pointsSent = {};
        bool playing = true;
    };

    const auto inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();

    // At 120 bpm and 48 kHz a quarter note is 24000 samples.
    const std::vector<Case> cases {
        { "inside the cycle", 512, { 4096 }, 30000, 0, 192000, 0 },
        { "passing the cycle's end once", 512, { 4096 }, 192000 - 2500, 96000, 192000, 1 },
        { "passing the end twice in a block, a cycle shorter than it", 512, { 4096 }, 97000, 96000, 97800, 9 },
        { "a slice starting on the cycle's end, at 100 bpm", 512, { 4096 }, 192000 - 2560, 96000, 192000, 1, true, true, 4, 4, 100.0 },
        { "a block ending on the cycle's end", 512, { 4096 }, 192000 - 4096, 96000, 192000, 1 },
        { "from before the cycle's start past its end", 512, { 4096 }, 95000, 96000, 97800, 8 },
        { "back into an earlier bar, in 3/4", 512, { 4096 }, 84000 - 2500, 60000, 84000, 1, true, true, 3, 4 },
        { "blocks of varied length, at 93 bpm", 256, { 1000, 7, 256, 4097, 1 }, 123000, 122000, 125000, 5, true, true, 4, 4, 93.0 },
        { "the cycle flag off", 512, { 4096 }, 192000 - 2500, 96000, 192000, 0, false },
        { "looping without loop points", 512, { 4096 }, 192000 - 2500, 96000, 192000, 0, true, false },
        { "loop points with the end before the start", 512, { 4096 }, 192000 - 2500, 192000, 96000, 0 },
        { "a block starting after the cycle's end", 512, { 4096 }, 200000, 96000, 192000, 0 },
        { "an endless cycle", 512, { 4096 }, 192000 - 2500, 0, 0, 0, true, true, 4, 4, 120.0, juce::AudioPlayHead::LoopPoints { 4.0, inf } },
        { "a cycle from minus infinity", 512, { 4096 }, 192000 - 2500, 0, 0, 0, true, true, 4, 4, 120.0, juce::AudioPlayHead::LoopPoints { -inf, 8.0 } },
        { "cycle points that are no numbers", 512, { 4096 }, 192000 - 2500, 0, 0, 0, true, true, 4, 4, 120.0, juce::AudioPlayHead::LoopPoints { nan, nan } },
        { "the transport stopped", 512, { 4096 }, 30000, 0, 0, 0, false, false, 4, 4, 120.0, {}, false },
        { "the transport stopped before the cycle's end", 512, { 4096 }, 192000 - 2500, 96000, 192000, 0, true, true, 4, 4, 120.0, {}, false },
        { "the transport stopped, in blocks of varied length", 256, { 1000, 7, 256, 4097, 1 }, 123000, 0, 0, 0, false, false, 3, 4, 93.0, {}, false },
    };

    const auto expectSame = [] (const juce::ValueTree& got, const juce::ValueTree& want, const juce::String& where)
    {
        for (const auto* name : { "samples", "bypassed", "timeInSamples", "bpm", "numerator", "denominator", "playing", "recording", "looping" })
            EXPECT_EQ (got[name].toString(), want[name].toString()) << where << ": " << name;

        for (const auto* name : { "timeInSeconds", "ppq", "barStart", "loopStart", "loopEnd" })
        {
            EXPECT_EQ (got.hasProperty (name), want.hasProperty (name)) << where << ": " << name;

            if (got[name].toString() != want[name].toString()) // the same infinity or NaN is the same
            {
                EXPECT_NEAR ((double) got[name], (double) want[name], 1.0e-9) << where << ": " << name;
            }
        }

        ASSERT_TRUE (got.hasProperty ("hostTimeNs")) << where;
        EXPECT_NEAR ((double) got["hostTimeNs"].toString().getLargeIntValue(), (double) want["hostTimeNs"].toString().getLargeIntValue(), 1000.0)
            << where << ": host time, ns";
    };

    for (const auto doublePrecision : { false, true })
    {
        for (const auto hostBypass : { false, true })
        {
            for (const auto& c : cases)
            {
                const auto how = juce::String (c.name) + (doublePrecision ? ", double precision" : ", single precision")
                                 + (hostBypass ? ", through the host's bypass" : "");
                SCOPED_TRACE (how);

                const auto transportOf = [&c]
                {
                    Transport t;
                    t.bpm = c.bpm;
                    t.numerator = c.numerator;
                    t.denominator = c.denominator;
                    t.sample = c.start;
                    t.cycleStart = c.cycleStart;
                    t.cycleEnd = c.cycleEnd;
                    t.looping = c.looping;
                    t.withLoopPoints = c.withLoopPoints;
                    t.pointsSent = c.pointsSent;
                    t.playing = c.playing;
                    return t;
                };

                auto carelessTransport = transportOf(), carefulTransport = transportOf();
                auto careless = probeFor (carelessTransport, c.announced, doublePrecision);
                auto careful = probeFor (carefulTransport, c.announced, doublePrecision);
                ASSERT_EQ (careless->instance().isUsingDoublePrecision(), doublePrecision);

                for (int pos = 0, i = 0; pos < 16384; ++i)
                {
                    const auto n = juce::jmin (c.blocks[(size_t) i % c.blocks.size()], 16384 - pos);
                    sendBlock (careless->instance(), carelessTransport, n, hostBypass);

                    for (int sliceStart = 0; sliceStart < n; sliceStart += c.announced)
                        sendBlock (careful->instance(), carefulTransport, juce::jmin (c.announced, n - sliceStart), hostBypass);

                    pos += n;
                }

                const auto got = blocksSeenBy (*careless), want = blocksSeenBy (*careful);
                ASSERT_GT (want.getNumChildren(), 16384 / c.announced - 1);
                ASSERT_EQ (got.getNumChildren(), want.getNumChildren());
                int wrapped = 0;

                for (int b = 0; b < want.getNumChildren(); ++b)
                {
                    expectSame (got.getChild (b), want.getChild (b), how + ", block " + juce::String (b));
                    EXPECT_EQ ((bool) got.getChild (b)["bypassed"], hostBypass) << "block " << b << " came the way the row sends it";

                    if (b > 0 && (double) want.getChild (b)["ppq"] < (double) want.getChild (b - 1)["ppq"])
                        ++wrapped;
                }

                // The careful host loops where the row says, and only there.
                EXPECT_EQ (wrapped, c.loops) << "blocks that started back in the cycle";
            }
        }
    }
}

namespace
{
/** The probe given one of the texts it takes as a command (plugin/CMakeLists.txt), as a host
    gives a plug-in a state. */
void commandProbe (PluginUnderTest& probe, const char* text)
{
    probe.restoreHostState (hostStateWith (juce::MemoryBlock (text, std::strlen (text))));
}

} // namespace

// While the processor's processing is suspended (suspendProcessing), and while another thread
// holds its callback lock (which suspendProcessing takes to set its flag), each block a host
// sends comes out exactly zero on every channel and reaches no processBlock, in every slice of a
// block longer than announced, 128 times over among them; once resumed or let go, the sound
// comes back sample for sample. The position probe passes its input through, so a block left as
// the host gave it would hold the input. Blocks shorter than, as long as and longer than
// announced, and a run of varied ones; on a stereo and a mono track, in single and double
// precision, through processBlock and the host's bypass.
TEST (PluginUnderCarelessHost, ABlockWhileProcessingIsSuspendedOrTheCallbackLockIsHeldIsSilentInEverySliceAndTheSoundComesBackAfter)
{
    struct Hold
    {
        const char* name;
        std::vector<const char*> start, end; // the probe's commands, in turn
    };

    const std::vector<Hold> holds {
        { "suspended", { QUOR_PROBE_SUSPEND_PROCESSING }, { QUOR_PROBE_RESUME_PROCESSING } },
        { "the callback lock held", { QUOR_PROBE_HOLD_CALLBACK_LOCK }, { QUOR_PROBE_RELEASE_CALLBACK_LOCK } },
        { "suspended with the callback lock held",
          { QUOR_PROBE_SUSPEND_PROCESSING, QUOR_PROBE_HOLD_CALLBACK_LOCK },
          { QUOR_PROBE_RELEASE_CALLBACK_LOCK, QUOR_PROBE_RESUME_PROCESSING } },
    };

    struct Lengths
    {
        const char* name;
        std::vector<int> blocks; // the host's block lengths in one stretch, with 512 announced
    };

    constexpr int announced = 512;
    const std::vector<Lengths> lengths {
        { "shorter than announced", { 100 } },
        { "as announced", { announced } },
        { "one sample longer", { announced + 1 } },
        { "eight times longer", { 8 * announced } },
        { "128 times longer", { 128 * announced } },
        { "of varied length", { 1000, 7, announced, 4097, 1 } },
    };

    for (const auto numChannels : { 2, 1 })
    {
        for (const auto doublePrecision : { false, true })
        {
            for (const auto hostBypass : { false, true })
            {
                for (const auto& hold : holds)
                {
                    for (const auto& row : lengths)
                    {
                        const auto how = juce::String (hold.name) + ", blocks " + row.name + (numChannels == 1 ? ", mono" : ", stereo")
                                         + (doublePrecision ? ", double precision" : ", single precision")
                                         + (hostBypass ? ", through the host's bypass" : "");
                        SCOPED_TRACE (how);

                        // Three stretches (before, while held, after), each the row's blocks twice.
                        int stretch = 0, slices = 0;

                        for (const auto n : row.blocks)
                        {
                            stretch += 2 * n;
                            slices += 2 * ((n + announced - 1) / announced);
                        }

                        auto signal = musicLikeSignal (3 * stretch, defaultSampleRate, 0.8f);
                        const juce::AudioBuffer<float> input (signal.getArrayOfWritePointers(), numChannels, signal.getNumSamples());
                        Transport transport;
                        auto probe = probeFor (transport, announced, doublePrecision, numChannels);
                        ASSERT_EQ (probe->instance().isUsingDoublePrecision(), doublePrecision);

                        // Samples of the stretch from the given one on that are not as the check wants.
                        const auto runStretch = [&] (int from, auto&& isWrong)
                        {
                            int wrong = 0;

                            for (int pos = from, i = 0; pos < from + stretch; ++i)
                            {
                                const auto n = row.blocks[(size_t) i % row.blocks.size()];
                                const auto out = throughProbe (probe->instance(), transport, input, pos, n, hostBypass);

                                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                                    for (int s = 0; s < n; ++s)
                                        wrong += isWrong (out.getSample (ch, s), input.getSample (ch, pos + s)) ? 1 : 0;

                                pos += n;
                            }

                            return wrong;
                        };

                        const auto notTheInput = [] (double out, float in) { return out != (double) in; };
                        const auto notZero = [] (double out, float) { return out != 0.0; };

                        ASSERT_GT (input.getMagnitude (0, 0, 3 * stretch), 0.1f);
                        EXPECT_EQ (runStretch (0, notTheInput), 0) << "samples that were not the input before";
                        ASSERT_EQ (blocksSeenBy (*probe).getNumChildren(), slices);

                        for (const auto* text : hold.start)
                            commandProbe (*probe, text);

                        EXPECT_EQ (runStretch (stretch, notZero), 0) << "samples that were not zero while held";
                        EXPECT_EQ (blocksSeenBy (*probe).getNumChildren(), slices) << "blocks the processor ran while held";

                        for (const auto* text : hold.end)
                            commandProbe (*probe, text);

                        EXPECT_EQ (runStretch (2 * stretch, notTheInput), 0) << "samples that were not the input after";
                        EXPECT_EQ (blocksSeenBy (*probe).getNumChildren(), 2 * slices) << "blocks the processor ran after";
                    }
                }
            }
        }
    }
}

// While a host's audio thread sends blocks eight times longer than announced, its message thread
// has the probe's thread hold and let go of the callback lock and suspends and resumes the
// probe's processing, 20 times each, every hold and suspension lasting two blocks at least.
// Nothing crashes and no slice comes out torn: each slice of the announced size is either the
// input or exactly zero on every channel (the wrapper decides once a slice). A block run wholly
// while the lock was held or the processing suspended is silent in every slice, one run wholly
// while neither was is the input; the audio thread allocates nothing and takes no blocking lock.
// In single and double precision.
TEST (PluginUnderCarelessHost, ProcessingSuspendedAndItsLockHeldWhileLongBlocksRunSilenceWholeSlicesOnly)
{
    constexpr int announced = 512, length = 8 * announced, warmUpBlocks = 8, rounds = 20, blocksHeld = 2;

    for (const auto doublePrecision : { false, true })
    {
        SCOPED_TRACE (doublePrecision ? "double precision" : "single precision");
        const auto signal = musicLikeSignal (8 * length, defaultSampleRate, 0.8f);
        Transport transport;
        auto probe = probeFor (transport, announced, doublePrecision);
        auto& p = probe->instance();
        ASSERT_EQ (p.isUsingDoublePrecision(), doublePrecision);

        struct Counts
        {
            int heldBlocks = 0, freeBlocks = 0, heldNotSilent = 0, freeNotTheInput = 0, torn = 0, allocations = 0, locks = 0;
        } counts;

        // What the message thread has done: an odd number while a hold or suspension lasts (from
        // its command's return to the next command), an even one while neither does, and -1
        // while a command runs. A block that sees the same number before and after it ran lay
        // wholly inside that stretch.
        std::atomic<int> stretch { 0 };
        std::atomic<bool> keepRunning { true };
        std::atomic<int> blocksRun { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> block (2, length), input (2, length);
            juce::AudioBuffer<double> wide (2, length);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);

            for (int b = 0; keepRunning; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    input.copyFrom (ch, 0, signal, ch, (b % 8) * length, length);
                    block.copyFrom (ch, 0, input, ch, 0, length);

                    for (int s = 0; s < length; ++s)
                        wide.setSample (ch, s, input.getSample (ch, s));
                }

                midi.clear();
                const auto before = stretch.load();
                {
                    const quor::test::ScopedAllocationCounter allocations;
                    const quor::test::ScopedLockCounter locks;

                    if (doublePrecision)
                        p.processBlock (wide, midi);
                    else
                        p.processBlock (block, midi);

                    if (b >= warmUpBlocks)
                    {
                        counts.allocations += allocations.getNumAllocations();
                        counts.locks += locks.getNumLocks();
                    }
                }
                const auto whole = before >= 0 && stretch.load() == before;
                int silentSlices = 0, slicesAsInput = 0;

                for (int start = 0; start < length; start += announced)
                {
                    bool asInput = true, zero = true;

                    for (int ch = 0; ch < 2; ++ch)
                    {
                        for (int s = start; s < start + announced; ++s)
                        {
                            const auto out = doublePrecision ? wide.getSample (ch, s) : (double) block.getSample (ch, s);
                            asInput = asInput && out == (double) input.getSample (ch, s);
                            zero = zero && out == 0.0;
                        }
                    }

                    slicesAsInput += asInput ? 1 : 0;
                    silentSlices += zero && ! asInput ? 1 : 0;
                    counts.torn += asInput || zero ? 0 : 1;
                }

                if (whole && before % 2 == 1)
                {
                    ++counts.heldBlocks;
                    counts.heldNotSilent += silentSlices == length / announced ? 0 : 1;
                }
                else if (whole)
                {
                    ++counts.freeBlocks;
                    counts.freeNotTheInput += slicesAsInput == length / announced ? 0 : 1;
                }

                transport.advance (length);
                blocksRun = b + 1;
            }
        });

        const auto waitForBlocks = [&] (int n)
        {
            const auto target = blocksRun.load() + n;

            while (blocksRun.load() < target)
                std::this_thread::yield();
        };

        int done = 0;

        const auto command = [&] (const char* text)
        {
            stretch = -1;
            commandProbe (*probe, text);
            stretch = ++done;
        };

        waitForBlocks (warmUpBlocks + 2);

        for (int round = 0; round < rounds; ++round)
        {
            for (const auto& [start, end] : { std::pair { QUOR_PROBE_HOLD_CALLBACK_LOCK, QUOR_PROBE_RELEASE_CALLBACK_LOCK },
                                              std::pair { QUOR_PROBE_SUSPEND_PROCESSING, QUOR_PROBE_RESUME_PROCESSING } })
            {
                command (start);
                waitForBlocks (blocksHeld);
                command (end);
                waitForBlocks (1);
            }
        }

        keepRunning = false;
        audio.join();

        // Of each hold's and suspension's two blocks at least the second started inside it.
        EXPECT_EQ (counts.torn, 0) << "slices neither the input nor silent";
        EXPECT_GE (counts.heldBlocks, 2 * rounds) << "blocks run wholly while held or suspended";
        EXPECT_EQ (counts.heldNotSilent, 0) << "of them, blocks with a slice that was not silent";
        EXPECT_GE (counts.freeBlocks, warmUpBlocks) << "blocks run wholly while neither";
        EXPECT_EQ (counts.freeNotTheInput, 0) << "of them, blocks with a slice that was not the input";
        EXPECT_EQ (counts.allocations, 0) << "allocations on the audio thread";

        if (quor::test::ScopedLockCounter::isAvailable())
        {
            EXPECT_EQ (counts.locks, 0) << "blocking locks on the audio thread";
        }
    }
}

namespace
{
/** What the audio thread counted while another thread worked on the plug-in. */
struct AudioThreadCounts
{
    int blocks = 0, nonFiniteBlocks = 0, allocations = 0, locks = 0;
};

/** Runs blocks of 512 on a thread of its own, as a host's audio thread does, until stopped;
    every block after the first few counted. */
class AudioThread
{
public:
    explicit AudioThread (PluginUnderTest& p) : plugin (p)
    {
        thread = std::thread ([this] { run(); });

        while (blocksRun.load() < warmUpBlocks + 4)
            std::this_thread::yield();
    }

    /** The blocks run so far. */
    int blocksSoFar() const { return blocksRun.load(); }

    AudioThreadCounts stop()
    {
        const auto target = blocksRun.load() + 4;

        while (blocksRun.load() < target)
            std::this_thread::yield();

        keepRunning = false;
        thread.join();
        return counts;
    }

private:
    static constexpr int warmUpBlocks = 8;

    void run()
    {
        const auto signal = musicLikeSignal (512 * 16, defaultSampleRate, 1.2f);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        for (int b = 0; keepRunning; ++b)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, signal, c, (b % 16) * 512, 512);

            midi.clear();
            const quor::test::ScopedAllocationCounter allocations;
            const quor::test::ScopedLockCounter locks;
            plugin.instance().processBlock (block, midi);

            if (b >= warmUpBlocks)
            {
                ++counts.blocks;
                counts.allocations += allocations.getNumAllocations();
                counts.locks += locks.getNumLocks();

                if (! allFinite (block))
                    ++counts.nonFiniteBlocks;
            }

            blocksRun = b + 1;
        }
    }

    PluginUnderTest& plugin;
    AudioThreadCounts counts;
    std::atomic<bool> keepRunning { true };
    std::atomic<int> blocksRun { 0 };
    std::thread thread;
};
} // namespace

// States saved and restored on the host's message thread while its audio thread renders: an
// empty state, a state saved by another instance at 96 kHz, the same state twice in a row, and
// saves in between, until at least 20 restores have had a block run while they worked. The
// audio thread's output stays finite, it allocates nothing and takes no blocking lock, and the
// controls end where the last state put them (the empty state changes none).
TEST (PluginUnderCarelessHost, StatesRestoredWhileTheAudioRunsKeepItFiniteAndEndWhereTheLastOnePutThem)
{
    juce::MemoryBlock other;
    std::vector<float> otherValues;
    {
        PluginUnderTest elsewhere (96000.0, 256);
        elsewhere.setPlain ("knbDrive", 7.5f);
        elsewhere.setPlain ("knbOs", 3.0f);
        elsewhere.setPlain ("knbMix", 40.0f);
        elsewhere.prepare (96000.0, 256);
        renderSome (elsewhere, 4, 256);
        other = elsewhere.saveHostState();
        PluginUnderTest check;
        check.restoreHostState (other);
        otherValues = automatableValues (check);
    }

    PluginUnderTest plugin;
    ASSERT_TRUE (plugin.hasEveryProductParameter());
    plugin.prepare (defaultSampleRate, 512);
    plugin.instance().setNonRealtime (false);
    renderSome (plugin, 8, 512);
    const auto shipped = plugin.saveHostState();

    AudioThread audio (plugin);
    int overlapped = 0, rounds = 0;

    const auto restore = [&] (const juce::MemoryBlock& state)
    {
        const auto before = audio.blocksSoFar();
        plugin.restoreHostState (state);

        if (audio.blocksSoFar() != before)
            ++overlapped;
    };

    for (; rounds < 20 || (overlapped < 20 && rounds < 2000); ++rounds)
    {
        restore ({});
        restore (other);
        restore (other);
        plugin.saveHostState();
        restore (rounds % 2 == 0 ? shipped : other);
    }

    EXPECT_GE (overlapped, 20) << "restores that had a block run while they worked, in " << rounds << " rounds";

    // The rounds end after an even or an odd one, as the overlaps came: the last state is the
    // other instance's either way.
    restore (other);

    const auto counts = audio.stop();

    EXPECT_GT (counts.blocks, 0);
    EXPECT_EQ (counts.nonFiniteBlocks, 0);
    EXPECT_EQ (counts.allocations, 0);

    if (quor::test::ScopedLockCounter::isAvailable())
    {
        EXPECT_EQ (counts.locks, 0);
    }

    const auto values = automatableValues (plugin);
    ASSERT_EQ (values.size(), otherValues.size());

    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], otherValues[i], 1.0e-5f) << plugin.automatableParameters()[(int) i]->getName (64);

    plugin.restoreHostState ({});
    EXPECT_EQ (automatableValues (plugin), values) << "an empty state changes nothing";
}
