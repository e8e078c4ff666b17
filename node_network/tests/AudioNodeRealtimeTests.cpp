// Every audio node of the filters, jdsp, fx and core families processes blocks and frames
// and answers its modulation query without allocating or waiting on a lock, with one and
// 256 voices.

#include "AudioNodeTestSupport.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"

namespace nodeflow::testfamily
{
namespace
{

struct AudioNodeRealtime : public AudioNodeFixture
{
};

TEST_F (AudioNodeRealtime, BlocksFramesAndModulationNeitherAllocateNorLock)
{
    const char* paths[] = {
        "filters.one_pole", "filters.svf", "filters.svf_eq", "filters.biquad", "filters.ladder", "filters.ring_mod",
        "filters.moog", "filters.allpass", "filters.linkwitzriley", "jdsp.jchorus", "jdsp.jlinkwitzriley", "jdsp.jdelay",
        "jdsp.jdelay_thiran", "jdsp.jdelay_cubic", "jdsp.jcompressor", "jdsp.jpanner", "fx.reverb", "fx.sampleandhold",
        "fx.bitcrush", "fx.haas", "fx.phase_delay", "core.fix_delay", "core.table", "core.gain", "core.smoother",
        "core.peak", "core.peak_unscaled", "core.mono2stereo",
    };

    Channels audio { noiseSignal (512, 1), noiseSignal (512, 2) };
    float* channels[2] = { audio[0].data(), audio[1].data() };

    for (const auto* path : paths)
    {
        for (const bool poly : { false, true })
        {
            SCOPED_TRACE (juce::String (path) + (poly ? " poly" : " mono"));
            ASSERT_NE (make (path, poly, 48000.0, 512, 2), nullptr);

            if (network->getErrorRegistry().getNumErrors() > 0)
                continue; // the stand-in of a type that cannot run per voice

            auto& o = opaque();

            // A parameter change first, as modulation would make it on the audio thread.
            if (! o.parameters.isEmpty())
                o.parameters[0].callback.call ((double) o.parameters[0].defaultValue);

            ProcessBlockData d;
            d.data = channels;
            d.numChannels = 2;
            d.numSamples = 512;
            StereoFrame stereo { 0.1f, -0.2f };
            MonoFrame mono { 0.3f };
            double value = 0.0;
            int allocations = 0, locks = 0;

            {
                const quor::test::ScopedAllocationCounter allocationCounter;
                const quor::test::ScopedLockCounter lockCounter;

                for (int i = 0; i < 4; ++i)
                    o.process (d);

                o.processStereoFrame (stereo);
                o.processMonoFrame (mono);
                o.handleModulation (value);
                o.reset();

                allocations = allocationCounter.getNumAllocations();
                locks = lockCounter.getNumLocks();
            }

            EXPECT_EQ (allocations, 0);
            EXPECT_EQ (locks, 0);
            EXPECT_TRUE (allFinite (audio));
        }
    }
}

} // namespace
} // namespace nodeflow::testfamily
