#include "ClipperTestHelpers.h"
#include "project/nodes/orvo_clip_dsp.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

namespace
{
using namespace clipper_test;

TEST (ClipperRealtime, ProcessingNeverAllocates)
{
    using Clipper = project::orvo_clip_dsp<1>;
    auto clipper = std::make_unique<Clipper>();
    clipper->prepare ({ 48000.0, 512, 2, nullptr });

    quor::SimpleRingBuffer::Ptr rings[4];

    for (int slot = 0; slot < 4; ++slot)
    {
        rings[slot] = new quor::SimpleRingBuffer();
        rings[slot]->setRingBufferSize (1, slot == 3 ? 512 : 4096);
        sigex::ExternalData d;
        d.dataType = (int) sigex::ExternalData::DataType::DisplayBuffer;
        d.obj = rings[slot].get();
        clipper->setExternalData (d, slot);
    }

    auto signal = quor::test::fixtures::noise (2, 4096, 1.5f, 40);
    float* channels[2] = { signal.getWritePointer (0), signal.getWritePointer (1) };
    nodeflow::ProcessBlockData data;
    data.data = channels;
    data.numChannels = 2;

    const quor::test::ScopedAllocationCounter counter;

    // Every configuration, the fades between them, both bypass transitions and odd block sizes.
    for (int round = 0; round < 24; ++round)
    {
        auto& p = clipper->parameters();
        p.set (P::Oversample, round % 5);
        p.set (P::LinearPhase, (round / 5) % 2);
        p.set (P::Bypass, round >= 10 && round < 14 ? 1 : 0);
        p.set (P::CeilingGuard, round % 3);
        p.set (P::LufsReset, round == 7 ? 1 : 0);
        data.numSamples = round % 2 == 0 ? 4096 : 333;
        clipper->process (data);
    }

    clipper->reset();
    EXPECT_EQ (counter.getNumAllocations(), 0);
}

#if JUCE_INTEL
TEST (ClipperRealtime, FlushesDenormalsDuringABlockAndRestoresTheCallersMode)
{
    auto engine = makeEngine();
    const auto before = _mm_getcsr();
    _mm_setcsr (before & ~(0x8000u | 0x0040u)); // flush-to-zero and denormals-are-zero off
    const auto callerMode = _mm_getcsr();

    juce::AudioBuffer<float> tiny (2, 2048);

    for (int i = 0; i < 2048; ++i)
        for (int c = 0; c < 2; ++c)
            tiny.setSample (c, i, 1.0e-39f * (i % 2 == 0 ? 1.0f : -1.0f)); // denormal input

    auto out = run (*engine, tiny);
    EXPECT_EQ (_mm_getcsr(), callerMode);

    // Denormal input reads as zero inside the block: nothing but zeros comes out.
    EXPECT_EQ (out.getMagnitude (0, 0, 2048), 0.0f);
    _mm_setcsr (before);
}
#endif

} // namespace

namespace
{
TEST (ClipperRealtime, ParametersMayChangeFromAnotherThreadWhileBlocksRun)
{
    auto engine = makeEngine();
    std::atomic<bool> done { false };

    std::thread writer ([&] {
        juce::Random random (5);

        while (! done.load())
        {
            const auto index = random.nextInt (P::numParameters);
            const auto& info = P::parameterInfos[(size_t) index];
            engine->parameters().set (index, info.minimum + random.nextDouble() * (info.maximum - info.minimum));
        }
    });

    auto signal = quor::test::fixtures::noise (2, 256, 1.0f, 41);
    bool finite = true;

    for (int block = 0; block < 400; ++block)
    {
        auto buffer = signal;
        float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
        engine->process (channels, 2, 256);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                finite = finite && std::isfinite (buffer.getSample (c, i)) && std::abs (buffer.getSample (c, i)) < 100.0f;
    }

    done = true;
    writer.join();
    EXPECT_TRUE (finite);
}
} // namespace

namespace
{
// Automation that moves any control at any block, many at once, stays within what the
// settings can give: input +12 dB and output +12 dB with the delta of dry and wet (each at
// most the input's peak) reach 32 for input peaks of 1. A curve that changed between two
// steps of the anti-aliasing (a new mode, a knee, a stage turned on) made an impulse of
// hundreds: the step's quotient took the old curve's antiderivative at the step's start and
// the new one's at its end (peaks of 104 and 116 for two of these scripts).
TEST (ClipperRealtime, AutomationOfEveryControlStaysWithinWhatTheSettingsCanGive)
{
    constexpr float largestOutput = 32.0f;
    auto signal = quor::test::fixtures::noise (2, 256, 1.0f, 41);

    for (int seed = 1; seed <= 80; ++seed)
    {
        SCOPED_TRACE ("script " + std::to_string (seed));
        auto engine = makeEngine();
        juce::Random random (seed);
        float peak = 0.0f;
        int peakBlock = -1;

        for (int block = 0; block < 400; ++block)
        {
            for (int n = random.nextInt (40); --n >= 0;)
            {
                const auto index = random.nextInt (P::numParameters);
                const auto& info = P::parameterInfos[(size_t) index];
                engine->parameters().set (index, info.minimum + random.nextDouble() * (info.maximum - info.minimum));
            }

            auto buffer = signal;
            float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
            engine->process (channels, 2, 256);
            const auto m = buffer.getMagnitude (0, 256);

            if (! (m <= peak))
            {
                peak = m;
                peakBlock = block;
            }
        }

        EXPECT_LE (peak, largestOutput) << "at block " << peakBlock;
    }
}
} // namespace
