// The reconfigurable containers changed from the editing thread while another thread
// processes the network: factors, sizes, split modes and interpolation swap their buffers
// and prepare the children again under the locks, and no block ever sees half a change.
// Meant to run under the thread sanitizer too (QUOR_STRESS_SECONDS sets the duration).

#include "NetworkTestFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace nodeflow::testfamily
{
namespace
{

// The duration comes from the environment as text: unset means 0.5 seconds, and text that isn't a
// number reads as 0 and is raised to the lower limit of 0.05, so the loop still gets time to run.
struct ReconfigurationStress : public NetworkFixture
{
    static double stressSeconds()
    {
        const auto text = juce::SystemStats::getEnvironmentVariable ("QUOR_STRESS_SECONDS", "0.5");
        return juce::jlimit (0.05, 60.0, text.getDoubleValue());
    }
};

TEST_F (ReconfigurationStress, ParametersChangeWhileTheAudioThreadProcesses)
{
    build (makeNetworkTree ("net", {
        makeNodeTree ("container.oversample", "os", { makeGainTree ("g0", 1.0) }),
        makeNodeTree ("container.dynamic_blocksize", "dyn", { makeGainTree ("g1", 1.0) }),
        makeNodeTree ("container.repitch", "rp", { makeGainTree ("g2", 1.0) }),
        makeNodeTree ("container.fix_blockx", "fx", { makeGainTree ("g3", 1.0) }),
        makeNodeTree ("container.clone", "cl", { makeNodeTree ("container.chain", "c0", { makeGainTree ("g4", 0.5) }),
                                                 makeNodeTree ("container.chain", "c1", { makeGainTree ("g5", 0.5) }) }) }));
    node ("cl")->getParameterFromName ("NumClones")->setValueInTree (2.0);
    prepare (44100.0, 256);
    // A fatal assertion returns from the test, so it stands before the thread starts; between
    // start and join there is none, because destroying a joinable std::thread ends the process.
    ASSERT_EQ (network->getErrorRegistry().getNumErrors(), 0);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> allFinite { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);

        while (running.load())
        {
            // The network writes its output into the same buffer, so the sine is written afresh
            // for each block; otherwise the output of one block would be the input of the next.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.01f * (float) i));

            float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
            ProcessBlockData d;
            d.data = channels;
            d.numChannels = 2;
            d.numSamples = 256;
            network->process (d);

            // The flag only goes from true to false, so one bad block is still known after the
            // join.
            if (! std::isfinite (buffer.getSample (1, 255)))
                allFinite.store (false);

            blocks.fetch_add (1);
        }
    });

    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * stressSeconds();
    int step = 0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        // The cycles of 5, 8, 7 and 3 steps make the combination repeat only after 840 steps. Step
        // 10, for example, sets Oversampling 0, dyn's BlockSize 2, RepitchFactor 1.25,
        // Interpolation 1, fx's BlockSize 64 and SplitSignal 1. The fx sizes run from 8 to 512, so
        // they fall on both sides of the 256 samples processed.
        node ("os")->getParameterFromName ("Oversampling")->setValueNow ((double) (step % 5));
        node ("dyn")->getParameterFromName ("BlockSize")->setValueNow ((double) (step % 8));
        node ("rp")->getParameterFromName ("RepitchFactor")->setValueNow (0.5 + 0.25 * (step % 7));
        node ("rp")->getParameterFromName ("Interpolation")->setValueNow ((double) (step % 3));
        node ("fx")->setNodePropertyValue ("BlockSize", juce::String (8 << (step % 7)));
        node ("cl")->getParameterFromName ("SplitSignal")->setValueNow ((double) (step % 3));
        ++step;
    }

    running.store (false);
    audio.join();

    // Without these two counts the test could pass with one of the threads having done nothing.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (step, 0);
    EXPECT_TRUE (allFinite.load());
    EXPECT_EQ (network->getErrorRegistry().getNumErrors(), 0);
}

} // namespace
} // namespace nodeflow::testfamily
