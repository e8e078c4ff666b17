// The core utility nodes: gain (decibels, reset ramp against numpy, wide ramps), smoother
// (scipy, left channel only), peak and peak_unscaled, fix_delay (sox, the 65,535-sample
// limit, the swap of its lines under processing), mono2stereo, table and faust.

#include "AudioNodeTestSupport.h"

#include "nodeflow/nodes/core/CoreUtilityNodes.h"
#include "nodeflow/nodes/core/FixDelay.h"
#include "nodeflow/nodes/core/GainNode.h"
#include "nodeflow/nodes/core/PeakNode.h"
#include "nodeflow/nodes/core/SmootherNode.h"
#include "nodeflow/nodes/core/TableNode.h"

#include <atomic>
#include <thread>

namespace nodeflow::testfamily
{
namespace
{

// Adds nothing to AudioNodeFixture. The helpers used below (make, opaque, setParameter, runNode,
// runFrames, object) come from there, and this type gives the tests their suite name.
struct CoreUtilityNodes : public AudioNodeFixture
{
};

/** Runs f while another thread holds the table's write lock. */
template <typename Function>
void whileAnotherThreadWrites (quor::ComplexDataUIBase& table, Function&& f)
{
    // Two flags form a handshake: locked tells the caller that the writer owns the lock, release
    // tells the writer to let it go.
    std::atomic<bool> locked { false }, release { false };
    std::thread writer ([&] {
        // The lock lives as long as the lambda, so it is held until release is seen and the thread
        // ends.
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (table.getDataLock());
        locked = true;

        while (! release.load())
            std::this_thread::yield();
    });

    // Without this wait f could run before the writer has the lock, and would then see a free
    // table.
    while (! locked.load())
        std::this_thread::yield();

    f();
    // Must come before the join: the writer spins until it sees release, so joining first would
    // hang.
    release = true;
    writer.join();
}

TEST_F (CoreUtilityNodes, GainIsSilentAtMinus100AndRampsFromTheResetValueLikeNumpy)
{
    make ("core.gain", false, 48000.0, 256, 1);
    const auto& p = opaque().parameters;
    ASSERT_EQ (p.size(), 3);
    EXPECT_EQ (p[0].getName(), "Gain");
    EXPECT_NEAR (p[0].skew, 5.4223, 1e-4);
    EXPECT_EQ (p[1].getName(), "Smoothing");
    EXPECT_EQ (p[1].defaultValue, 20.0f);
    EXPECT_NEAR (p[1].skew, 0.30103, 1e-5);
    EXPECT_EQ (p[2].getName(), "ResetValue");
    EXPECT_EQ (opaque().description, "A gain module with decibel range and parameter smoothing");

    // Smoothing goes to 0 before Gain changes, so the gain jumps. With a ramp the first samples
    // would still be audible and the exact comparison with zeros would fail.
    setParameter ("Smoothing", 0.0);
    setParameter ("Gain", -100.0);
    const auto silent = runNode ({ noiseSignal (256, 1) }, 256)[0];
    // Compared exactly: -100 dB has to give a gain of 0, not the 0.00001 that the plain decibel
    // formula yields.
    EXPECT_EQ (silent, Signal (256, 0.0f));

    // ResetValue -100 dB, Gain -6 dB, 10 ms at 48 kHz = 480 steps, after a reset.
    setParameter ("Smoothing", 10.0);
    setParameter ("ResetValue", -100.0);
    setParameter ("Gain", -6.0);
    // Starts the ramp at the gain of ResetValue, so it has to follow the three parameter changes.
    // Here the ramp runs from 0 to about 0.501, roughly 0.00104 per sample.
    opaque().reset();

    const auto x = noiseSignal (2048, 2);
    // Blocks of 256 are shorter than the 480 steps, so the ramp has to carry on across a block
    // boundary and ends inside the second block.
    const auto y = runNode ({ x }, 256)[0];
    const auto target = (float) juce::Decibels::decibelsToGain (-6.0);
    // The target is the float gain written with 17 decimals, so the script gets the same number
    // the node uses.
    const auto reference = runReference ({ "gain_ramp", "0", juce::String ((double) target, 17), "480" }, x, x.size());
    // No tolerance: the ramp has to do the same float arithmetic as the reference, so even a
    // reordered sum in the node can fail here.
    EXPECT_EQ (maxDifference (y, reference), 0.0);

    // A ramp over twelve channels moves every channel alike.
    opaque().reset();
    // An input of ones makes the output the gain itself. 600 samples leave 120 after the 480
    // steps, so the last one shows the settled gain.
    Channels wide (12, Signal (600, 1.0f));
    wide = runNode (wide, 600);

    // A ramp that advanced once per channel instead of once per sample would make the later
    // channels differ from the first.
    for (int c = 1; c < 12; ++c)
        EXPECT_EQ (wide[(size_t) c], wide[0]) << c;

    // The first sample is multiplied by the start value, before any step has been added to it.
    EXPECT_EQ (wide[0][0], 0.0f);
    EXPECT_NEAR (wide[0][599], target, 1e-5) << "the ramp ends within float steps of the gain";
}

TEST_F (CoreUtilityNodes, GainResetBeforeAnyPreparationLeavesTheRampAlone)
{
    // A bare object, outside a network, so that reset can be called before prepare has given it a
    // sample rate.
    core::gain<1> g;
    g.setSmoothing (50.0);
    g.setResetValue (-100.0);
    g.setGain (-12.0);
    const auto before = g.getRamp().current;
    g.reset();
    EXPECT_EQ (g.getRamp().current, before);

    // Smoothing 0: changes jump, and a reset goes straight to the gain.
    g.prepare ({ 44100.0, 64, 1, nullptr });
    g.setSmoothing (0.0);
    g.setGain (-6.0);
    EXPECT_EQ (g.getRamp().current, (float) juce::Decibels::decibelsToGain (-6.0));
    // ResetValue is still -100 dB from above. A reset that used it would leave the ramp's current
    // value at 0 instead of about 0.501.
    g.reset();
    EXPECT_EQ (g.getRamp().current, (float) juce::Decibels::decibelsToGain (-6.0));
    EXPECT_EQ (g.getRamp().stepsLeft, 0);
}

TEST_F (CoreUtilityNodes, SmootherFiltersTheLeftChannelLikeScipyAndLeavesTheRight)
{
    make ("core.smoother", false, 44100.0, 128, 2);
    const auto& p = opaque().parameters;
    ASSERT_EQ (p.size(), 2);
    EXPECT_EQ (p[0].getName(), "SmoothingTime");
    EXPECT_NEAR (p[0].skew, 0.23138, 1e-4);
    EXPECT_EQ (p[1].getName(), "DefaultValue");

    setParameter ("SmoothingTime", 5.0);
    // Two different seeds, so a right channel that was filtered or overwritten with the left would
    // not equal its input.
    const auto left = noiseSignal (4096, 3), right = noiseSignal (4096, 4);
    const auto y = runNode ({ left, right }, 128);
    EXPECT_LT (maxDifference (y[0], runReference ({ "one_pole", "44100", "5" }, left, left.size())), 1e-5);
    EXPECT_EQ (y[1], right);

    // Frames filter their first sample only.
    opaque().reset();
    // The reset before this run clears the filter's state, so the frames start where the blocks
    // started and can be compared with them exactly.
    const auto frames = runFrames ({ left, right });
    EXPECT_EQ (frames[0], y[0]);
    EXPECT_EQ (frames[1], right);

    // Time 0: the signal passes and the default value is taken at once.
    setParameter ("SmoothingTime", 0.0);
    EXPECT_EQ (runNode ({ left }, 128)[0], left);
    // Set while the smoothing time is 0; the smoother then holds the new value at once. 0.75 is
    // exact in a float, which allows the equality check.
    setParameter ("DefaultValue", 0.75);
    EXPECT_EQ (object<core::smoother<1>>().getSmoother().getCurrentValue(), 0.75f);
}

TEST_F (CoreUtilityNodes, PeakReportsTheLargestMagnitudeAndPeakUnscaledTheSignedExtreme)
{
    // Each row holds channels, the magnitude and the signed value. Row one finds -0.8 across both
    // channels. In row two -0.5 and 0.5 tie, and the positive one is reported. NaN and infinity
    // are skipped, which leaves 0.3, and no channels at all give 0.
    const struct { Channels input; float peak, unscaled; } cases[] = {
        { { { -0.8f, 0.1f }, { 0.5f, 0.2f } }, 0.8f, -0.8f },
        { { { -0.5f, 0.5f } }, 0.5f, 0.5f },
        { { { -0.2f, -0.7f, -0.1f } }, 0.7f, -0.7f },
        { { { std::numeric_limits<float>::quiet_NaN(), 0.3f, -std::numeric_limits<float>::infinity() } }, 0.3f, 0.3f },
        { {}, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        for (const bool unscaled : { false, true })
        {
            // A new node for each reading, so no peak is left over from the previous row.
            make (unscaled ? "core.peak_unscaled" : "core.peak");
            // A magnitude counts as a normalised modulation value, while the signed extreme can be
            // negative and is passed on as it is.
            EXPECT_EQ (opaque().isNormalisedModulation, ! unscaled);
            const auto out = runNode (c.input, 16);

            // The signal passes unchanged (NaN compares unequal: compare the bits).
            for (size_t ch = 0; ch < out.size(); ++ch)
                EXPECT_EQ (std::memcmp (out[ch].data(), c.input[ch].data(), sizeof (float) * out[ch].size()), 0);

            // No row expects -1, so a call that returned true without writing v would be noticed.
            double v = -1.0;
            EXPECT_TRUE (opaque().handleModulation (v));
            EXPECT_FLOAT_EQ ((float) v, unscaled ? c.unscaled : c.peak);
            EXPECT_TRUE (opaque().handleModulation (v)) << "reported after every block, changed or not";

            if (! c.input.empty() && c.input.size() <= 2)
            {
                // After a reset the reading is 0, and it is still reported as a value to send.
                opaque().reset();
                EXPECT_TRUE (opaque().handleModulation (v));
                EXPECT_EQ (v, 0.0);
            }
        }
    }

    // A frame: the same reading over its samples.
    make ("core.peak_unscaled");
    runFrames ({ { 0.25f }, { -0.6f } });
    double v = 0.0;
    opaque().handleModulation (v);
    EXPECT_FLOAT_EQ ((float) v, -0.6f);
}

TEST_F (CoreUtilityNodes, FixDelayOf10MsAt48kHzIsSoxsDelayOf480Samples)
{
    make ("core.fix_delay", false, 48000.0, 512, 1);
    EXPECT_EQ (opaque().description, "a non-interpolating delay line");
    setParameter ("DelayTime", 10.0);
    auto& node = object<core::fix_delay>();
    ASSERT_EQ (node.getNumLines(), 1);
    // 10 ms times 48 samples per millisecond is 480.
    EXPECT_EQ (node.getLine (0).getCurrentDelay(), 480);

    // The first block after the preparation is already delayed (no fade from the input).
    make ("core.fix_delay", false, 48000.0, 512, 1);
    setParameter ("DelayTime", 10.0);
    // DelayTime was changed after the preparation, so the reset comes before the first block. A
    // fade from the undelayed input would show up in the exact zeros expected below.
    network->reset();
    const auto x = noiseSignal (48000, 6);
    const auto y = runNetwork ({ x }, 512)[0];

    if (quor::test::isProgramAvailable ({ "sox", "--version" }))
    {
        EXPECT_LT (maxDifference (y, runSox (x, 48000.0, { "delay", "480s" })), 1e-7) << "sox carries samples as 32-bit integers";
    }

    // Needs no external program, so the delay's length is still checked from below where sox is
    // missing.
    for (size_t i = 0; i < 480; ++i)
        ASSERT_EQ (y[i], 0.0f) << i;

    // 1000 ms at 96 kHz is more than the line holds: 65,535 samples.
    make ("core.fix_delay", false, 96000.0, 512, 2);
    setParameter ("DelayTime", 1000.0);
    // 1000 ms at 96 kHz asks for 96,000 samples. The second channel's line is read to show that
    // the limit holds there too.
    EXPECT_EQ (object<core::fix_delay>().getLine (1).getCurrentDelay(), 65535);
}

TEST_F (CoreUtilityNodes, FixDelayRecomputesFromMillisecondsAndLeavesChannelsItHasNoLineFor)
{
    core::fix_delay d;
    // No line exists and no rate is known yet, so the node has to keep the milliseconds and turn
    // them into samples in prepare.
    d.setDelayTime (10.0);
    d.setFadeTime (64.0);
    d.prepare ({ 48000.0, 256, 1, nullptr });
    EXPECT_EQ (d.getLine (0).getCurrentDelay(), 480);
    EXPECT_EQ (d.getLine (0).getFadeLength(), 64) << "FadeTime set before the lines existed";

    // The same 10 ms is now 960 samples. The line added for the second channel has to receive both
    // the delay and the fade length.
    d.prepare ({ 96000.0, 256, 2, nullptr });
    EXPECT_EQ (d.getNumLines(), 2);
    EXPECT_EQ (d.getLine (1).getCurrentDelay(), 960);
    EXPECT_EQ (d.getLine (1).getFadeLength(), 64);

    // A block with more channels than lines: the extra channel passes unchanged.
    Channels audio { impulseSignal (1024), impulseSignal (1024), impulseSignal (1024) };
    // The block only points at these buffers and is processed in place, so the results are read
    // from audio afterwards.
    std::vector<float*> ptrs { audio[0].data(), audio[1].data(), audio[2].data() };
    ProcessBlockData block;
    block.data = ptrs.data();
    block.numChannels = 3;
    block.numSamples = 1024;
    d.process (block);
    // The impulse sits at sample 0 and comes out at 960, which still fits into the 1024 samples.
    EXPECT_EQ (audio[0][960], 1.0f);
    EXPECT_EQ (audio[1][960], 1.0f);
    EXPECT_EQ (audio[2], impulseSignal (1024));

    // NaN and 1e308 keep the delay.
    d.setDelayTime (std::numeric_limits<double>::quiet_NaN());
    // 1e308 is finite, but multiplied by the samples per millisecond it overflows to infinity. The
    // delay then stays at 960 and is not pushed to the 65,535 limit.
    d.setDelayTime (1.0e308);
    EXPECT_EQ (d.getLine (0).getCurrentDelay(), 960);
}

/** Preparations with changing channel counts and delay changes on one thread while another
    processes: no torn line set (run under the thread sanitizer). */
TEST_F (CoreUtilityNodes, FixDelayLinesAreSwappedSafelyWhileTheAudioThreadRuns)
{
    core::fix_delay d;
    d.prepare ({ 44100.0, 128, 2, nullptr });
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        // Four channels, while the number of lines moves between one and four, so many blocks meet
        // fewer lines than channels.
        Channels a (4, Signal (128, 0.5f));
        float* ptrs[4] = { a[0].data(), a[1].data(), a[2].data(), a[3].data() };

        while (! stop.load())
        {
            ProcessBlockData b;
            b.data = ptrs;
            b.numChannels = 4;
            b.numSamples = 128;
            d.process (b);
            StereoFrame f { 0.1f, 0.2f };
            d.processFrame (f);
            ++blocks;
        }
    });

    // 1 + i % 4 runs through 1 to 4 channels. The last pass, i = 59, asks for 4, which the final
    // check relies on.
    for (int i = 0; i < 60; ++i)
    {
        d.prepare ({ 44100.0, 128, 1 + i % 4, nullptr });
        d.setDelayTime ((double) (i % 20));
        d.setFadeTime ((double) (i % 100));
    }

    // The loop above can finish before the other thread has done much, so wait until it has
    // processed at least 100 rounds.
    while (blocks.load() < 100)
        std::this_thread::yield();

    stop = true;
    // The thread uses d, so it has to end before d is read below and destroyed.
    audio.join();
    EXPECT_EQ (d.getNumLines(), 4);
}

TEST_F (CoreUtilityNodes, Mono2StereoCopiesTheLeftChannelOnly)
{
    make ("core.mono2stereo");
    const auto a = noiseSignal (64, 1), b = noiseSignal (64, 2), c = noiseSignal (64, 3);
    // The third channel keeps its own signal, so the copy goes to the second channel alone. With
    // one channel there is nothing to write to and the signal passes.
    EXPECT_EQ (runNode ({ a, b, c }, 64), (Channels { a, a, c }));
    EXPECT_EQ (runNode ({ a }, 64), (Channels { a }));
    EXPECT_EQ (runFrames ({ a, b }), (Channels { a, a }));
}

TEST_F (CoreUtilityNodes, TableShapesSymmetricallyAndReportsItsPosition)
{
    make ("core.table");
    EXPECT_EQ (opaque().description, "a (symmetrical) lookup table based waveshaper");
    auto& wrapper = object<wrap::data<core::table, data::dynamic::table>>();
    // The table belongs to the data wrapper around the node, so it is reached through the
    // wrapper's holder.
    auto& lookupTable = *wrapper.holder.getEmbedded();
    const auto* t = lookupTable.getReadPointer();

    // T per the lookup rule, computed here from the table's own values.
    const auto T = [t] (float a) {
        const float p = juce::jmin (a, 1.0f) * 512.0f;
        // Both indices stop at 511, so an input of 1 (p = 512) reads the last value twice. For
        // 0.3, p is 153.6, and the result lies 0.6 of the way from t[153] to t[154].
        const int i = juce::jlimit (0, 511, (int) p), j = juce::jlimit (0, 511, (int) p + 1);
        return t[i] + (t[j] - t[i]) * (p - (float) (int) p);
    };

    const Signal x { 0.0f, 0.3f, -0.3f, 0.9f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN() };
    const auto y = runNode ({ x }, (int) x.size())[0];

    // Stops before the last input, the NaN, which has its own check below.
    for (size_t i = 0; i + 1 < x.size(); ++i)
    {
        // The lookup uses the magnitude and then puts the sign back: -0.3 gives minus the value
        // for 0.3, and 2.0 reads the same entry as 1.0.
        EXPECT_EQ (y[i], std::copysign (T (std::abs (x[i])), x[i])) << x[i];
        // One table step is about 0.002, so the tolerance allows an offset of roughly one entry.
        EXPECT_NEAR (y[i], juce::jlimit (-1.0f, 1.0f, x[i]), 2.5e-3) << "the default table is the identity line";
    }

    EXPECT_EQ (y.back(), 0.0f) << "NaN is shaped as 0";

    // A curve of its own: 0 -> 0.5 -> 0.5 makes a soft clip.
    using P = quor::Table::GraphPoint;
    lookupTable.setGraphPoints (juce::Array<P> { P { 0.0f, 0.0f, 0.5f }, P { 0.5f, 0.5f, 0.5f }, P { 1.0f, 0.5f, 0.5f } }, -1, true);
    const auto clipped = runFrames ({ { 0.8f, -0.8f } })[0];
    EXPECT_NEAR (clipped[0], 0.5f, 1e-3);
    EXPECT_NEAR (clipped[1], -0.5f, 1e-3);

    // While another thread writes the table, the signal passes.
    whileAnotherThreadWrites (lookupTable, [&] { EXPECT_EQ (runNode ({ { 0.8f } }, 1)[0][0], 0.8f); });

    // The modulation output: 0, once after each reset.
    double v = -1.0;
    opaque().reset();
    EXPECT_TRUE (opaque().handleModulation (v));
    EXPECT_EQ (v, 0.0);
    // Unlike the peak nodes, which report on repeated calls, this output has nothing more to send
    // until the next reset.
    EXPECT_FALSE (opaque().handleModulation (v));
}

TEST_F (CoreUtilityNodes, TableFadesItsShapingBackInOver20MsAfterABlockWithoutTheTable)
{
    // The fade's length follows the rate: 20 ms rounded to whole samples.
    struct Row { double rate; int steps; };
    // 0.02 times the rate: 44,100 gives 882 and 22,050 gives 441. All four products are whole
    // numbers.
    const Row rows[] = { { 44100.0, 882 }, { 48000.0, 960 }, { 22050.0, 441 }, { 96000.0, 1920 } };

    for (const auto& r : rows)
    {
        make ("core.table", false, r.rate, 512, 1);
        const auto& fade = object<wrap::data<core::table, data::dynamic::table>>().getWrappedObject().getFade();
        EXPECT_EQ (fade.numSteps, r.steps) << r.rate;
        EXPECT_FLOAT_EQ (fade.stepFactor, 1.0f / (float) r.steps) << r.rate;
    }

    core::table unprepared;
    // A rate of 0 gives a fade without steps, and the step factor has to be 0 rather than 1
    // divided by 0.
    unprepared.prepare (PlaybackSpecs { 0.0, 512, 1 });
    EXPECT_EQ (unprepared.getFade().numSteps, 0);
    EXPECT_EQ (unprepared.getFade().stepFactor, 0.0f);

    // A soft clip at 0.5, so shaped and dry differ: 0.8 becomes 0.5.
    make ("core.table", false, 44100.0, 512, 1);
    auto& lookupTable = *object<wrap::data<core::table, data::dynamic::table>>().holder.getEmbedded();
    using P = quor::Table::GraphPoint;
    lookupTable.setGraphPoints (juce::Array<P> { P { 0.0f, 0.0f, 0.5f }, P { 0.5f, 0.5f, 0.5f }, P { 1.0f, 0.5f, 0.5f } }, -1, true);
    EXPECT_NEAR (runNode ({ Signal (512, 0.8f) }, 512)[0][0], 0.5f, 1e-3) << "shaped from the start, no fade";

    // Processes one block while the table is locked. This leaves the node with a fade to run as
    // soon as the table is free again.
    const auto blockOnce = [&] {
        whileAnotherThreadWrites (lookupTable, [&] {
            EXPECT_EQ (runNode ({ Signal (512, 0.8f) }, 512)[0][0], 0.8f) << "dry while the table is written";
        });
    };

    blockOnce();
    // Four blocks of 256: the 882 steps end inside the fourth, so the fade has to continue over
    // three block boundaries.
    const auto y = runNode ({ Signal (1024, 0.8f) }, 256)[0];
    // Taken from the output after the fade, because the table's value at 0.8 is only close to 0.5.
    const float shaped = y.back();
    EXPECT_NEAR (shaped, 0.5f, 1e-3);

    // Sample n of the fade: dry + (shaped - dry) n / 882.
    for (int n : { 0, 1, 220, 441, 700, 881 })
        EXPECT_NEAR (y[(size_t) n], 0.8f + (shaped - 0.8f) * (float) n / 882.0f, 1e-4) << n;

    for (size_t n = 882; n < y.size(); ++n)
        ASSERT_EQ (y[n], shaped) << n;

    // The frame path fades alike; a reset ends a running fade at once.
    blockOnce();
    const auto frames = runFrames ({ { 0.8f, 0.8f } })[0];
    EXPECT_NEAR (frames[0], 0.8f, 1e-6);
    // One step is about 0.3 / 882 = 0.00034, far more than the tolerance, so a frame path that did
    // not advance would fail.
    EXPECT_NEAR (frames[1], 0.8f + (shaped - 0.8f) / 882.0f, 1e-5);
    // Only two of the 882 steps have run, so without the reset the next sample would still be
    // almost dry.
    opaque().reset();
    EXPECT_EQ (runNode ({ Signal (4, 0.8f) }, 4)[0][0], shaped);
}

TEST_F (CoreUtilityNodes, FaustCannotBePrepared)
{
    build (makeNetworkTree ("net", { makeNodeTree ("core.faust", "n") }));
    prepare (44100.0, 512);
    auto* n = node ("n");
    ASSERT_NE (n, nullptr);
    // The failed preparation does not reach the test as an exception. Its message is looked up in
    // the network's error registry under the node it belongs to.
    EXPECT_TRUE (network->getErrorRegistry().getErrorMessage (n).contains ("Faust is disabled. Enable faust and recompile QUOR."))
        << network->getErrorRegistry().getErrorMessage (n);
}

} // namespace
} // namespace nodeflow::testfamily
