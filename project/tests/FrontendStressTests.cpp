// The front end while a host's audio thread runs: states restored, parameters moved and the
// host's bypass switched from the message thread never tear a block or make it non-finite.
#include "frontend/FrontendProcessor.h"
#include "project/frontend/PluginCreation.h"
#include "quor_test/AudioFixtures.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace frontend_stress_tests
{
TEST (FrontendStress, AudioKeepsRunningWhileStatesAndParametersChange)
{
    quor::test::TemporaryAppData appData;
    std::unique_ptr<juce::AudioProcessor> plugin (quor::createPluginFilterBody());
    plugin->prepareToPlay (48000.0, 256);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 22);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };

    std::thread audio ([&]
    {
        auto input = quor::test::fixtures::noise (2, 256, 0.9f, 3);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int n = 0; running.load(); ++n)
        {
            buffer.makeCopyOf (input, true);

            // One block in eight goes through the host's bypass.
            if (n % 8 == 7)
                plugin->processBlockBypassed (buffer, midi);
            else
                plugin->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        ++nonFinite;

            ++blocks;
        }
    });

    juce::Random rng (17);

    for (int round = 0; round < 30; ++round)
    {
        for (int k = 0; k < 5; ++k)
            params[rng.nextInt (params.size())]->setValueNotifyingHost (rng.nextFloat());

        if (round % 3 == 0)
            plugin->setStateInformation (state.getData(), (int) state.getSize());

        quor::test::pumpMessages (10);
    }

    quor::test::pumpUntil ([&] { return blocks.load() > 200; }, 5000);
    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 200);
    EXPECT_EQ (nonFinite.load(), 0);
}
} // namespace frontend_stress_tests
