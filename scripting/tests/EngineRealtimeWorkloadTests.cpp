#include "ScriptTestSupport.h"
#include "RealtimeScriptWorkloads.h"
#include "quor_test/AllocationCounter.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/helpers/FloatSanitizers.h"
#include <cmath>

// The two realtime workloads of the engine's speed bench, run on the audio-thread path as a
// script effect and a note callback are run: 10,000 calls allocate nothing, and the values
// they leave agree with the same steps computed here.
namespace engine_realtime_workload_tests
{

using quor::QuorJavascriptEngine;
using quor::VariantBuffer;

constexpr int numCalls = 10000;
constexpr int blockSize = 512;

struct CallbackEngine
{
    explicit CallbackEngine (const quor::test::RealtimeScriptWorkload& w)
    {
        engine.registerCallbackName ("onInit", 0, 0.0);
        index = engine.registerCallbackName (w.callbackName, w.numParameters, 0.0);
        compiled = engine.execute (w.code);
    }

    /** One run as the host makes it: the argument (if any) is set before every run. */
    QuorJavascriptEngine::AudioRunReport::Kind run()
    {
        if (! argument.isVoid())
            engine.setCallbackParameter (index, 0, argument);

        engine.executeCallbackOnAudioThread (index, report);
        return report.kind;
    }

    /** The allocations (malloc included) of the runs after the first, up to numCalls in all;
        a run that reports a fault ends them. */
    int allocationsOfTheOtherRuns()
    {
        const quor::test::ScopedAllocationCounter counter;

        for (int i = 1; i < numCalls; ++i)
            if (run() != QuorJavascriptEngine::AudioRunReport::Kind::none)
                break;

        return counter.getNumAllocations();
    }

    juce::var root (const char* name) const { return engine.getRootObject()->getProperty (name); }

    QuorJavascriptEngine engine;
    int index = -1;
    juce::Result compiled = juce::Result::ok();
    juce::var argument;
    QuorJavascriptEngine::AudioRunReport report;
};

float startSample (int channel, int i)
{
    return 0.25f * (float) ((i * (channel + 3)) % 17) - 2.0f;
}

// The block's steps: the script computes in doubles and the buffer keeps floats (denormals as 0).
struct BlockModel
{
    void run (std::vector<float>& samples, double& state) const
    {
        for (auto& x : samples)
        {
            state = state + coefficient * ((double) x * gain - state);
            auto f = (float) state;
            x = quor::FloatSanitizers::sanitizeFloat (f);
        }
    }

    double gain = 0.5, coefficient = 0.2;
};

TEST (EngineRealtimeWorkloads, TheBlockCallbackAllocatesNothingAndFiltersAsTheModel)
{
    CallbackEngine e (quor::test::processBlockWorkload);
    ASSERT_TRUE (e.compiled.wasOk()) << e.compiled.getErrorMessage();

    std::vector<float> model[2];
    juce::Array<juce::var> channels;

    for (int c = 0; c < 2; ++c)
    {
        VariantBuffer::Ptr b (new VariantBuffer (blockSize));

        for (int i = 0; i < blockSize; ++i)
        {
            (*b)[i] = startSample (c, i);
            model[c].push_back (startSample (c, i));
        }

        channels.add (juce::var (b.get()));
    }

    e.argument = channels;
    ASSERT_EQ (e.run(), QuorJavascriptEngine::AudioRunReport::Kind::none) << e.report.message;

    EXPECT_EQ (e.allocationsOfTheOtherRuns(), 0);
    EXPECT_EQ (e.report.kind, QuorJavascriptEngine::AudioRunReport::Kind::none) << e.report.message;

    const BlockModel steps;
    double states[2] = { 0.0, 0.0 };

    for (int call = 0; call < numCalls; ++call)
        for (int c = 0; c < 2; ++c)
            steps.run (model[c], states[c]);

    EXPECT_NEAR ((double) e.root ("stateL"), states[0], 1.0e-9);
    EXPECT_NEAR ((double) e.root ("stateR"), states[1], 1.0e-9);

    for (int c = 0; c < 2; ++c)
    {
        auto* b = VariantBuffer::fromVar (channels[c]);
        ASSERT_NE (b, nullptr);

        for (int i = 0; i < blockSize; i += 37)
            EXPECT_NEAR ((*b)[i], model[c][(size_t) i], 1.0e-6) << "channel " << c << ", sample " << i;
    }
}

TEST (EngineRealtimeWorkloads, TheNoteCallbackAllocatesNothingAndLeavesTheModelsProperties)
{
    CallbackEngine e (quor::test::noteOnWorkload);
    ASSERT_TRUE (e.compiled.wasOk()) << e.compiled.getErrorMessage();
    ASSERT_EQ (e.run(), QuorJavascriptEngine::AudioRunReport::Kind::none) << e.report.message;

    EXPECT_EQ (e.allocationsOfTheOtherRuns(), 0);
    EXPECT_EQ (e.report.kind, QuorJavascriptEngine::AudioRunReport::Kind::none) << e.report.message;

    // The callback's steps; the values stay integers except e and f.
    double a = 1, b = 2, c = 3, d = 4, ee = 5, f = 6, g = 7, h = 8, k = 9, m = 10;

    for (int call = 0; call < numCalls; ++call)
    {
        a = std::fmod (m + 1, 128.0);
        b = a * 2;
        c = b - a;
        d = c + 3;
        ee = d * 0.5;
        f = ee + a;
        g = f > 64 ? 1 : 0;
        h = g + h;
        k = std::fmod (h, 7.0);
        m = k + a;
    }

    auto voice = e.root ("voice");
    EXPECT_EQ ((double) voice.getProperty ("a", {}), a);
    EXPECT_EQ ((double) voice.getProperty ("f", {}), f);
    EXPECT_EQ ((double) voice.getProperty ("h", {}), h);
    EXPECT_EQ ((double) voice.getProperty ("m", {}), m);
}

} // namespace engine_realtime_workload_tests
