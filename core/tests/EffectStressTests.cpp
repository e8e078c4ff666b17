#include "core/tests/EffectTestProcessors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quor;
using namespace quor::test;

// One thread renders blocks under the audio lock while another toggles bypass, soft
// bypass and routing; run it under the thread sanitizer to check the hand-over.
TEST (EffectStress, RenderingWhileBypassAndRoutingChange)
{
    EffectChainFixture f (256);
    auto* invert = f.add<InvertFx> ("invert");
    auto* delay = f.add<DelayFx> ("delay", 7);
    invert->getMatrix().setNumSourceChannels (4);
    invert->getMatrix().setNumDestinationChannels (4);
    invert->getMatrix().setMeteredChannels ({ 0, 1 }, true);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> badSample { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> b (4, 256);

        while (! stop.load())
        {
            for (int c = 0; c < 4; ++c)
                juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.25f, 256);

            f.process (b);

            for (int c = 0; c < 4; ++c)
                if (std::abs (b.getSample (c, 100)) > 0.5f + 1.0e-4f)
                    badSample.store (true); // a crossfade never adds more than the dry signal

            invert->getMatrix().getGainValue (0, true);
            blocks.fetch_add (1);
        }
    });

    for (int i = 0; i < 400; ++i)
    {
        switch (i % 5)
        {
            case 0: invert->setBypassed ((i / 5) % 2 == 0, dispatch::DispatchType::dontDispatch); break;
            case 1: delay->setSoftBypass ((i / 5) % 2 == 0, (i % 3) == 0); break;
            case 2: invert->getMatrix().loadPreset (10001 + (i / 5) % 3); break;
            case 3: invert->getMatrix().removeConnection (i % 4, i % 4); break;
            default: f.chain->killMasterEffects(); break;
        }

        if (i % 50 == 0)
            std::this_thread::yield();
    }

    while (blocks.load() < 200)
        std::this_thread::yield();

    stop.store (true);
    audio.join();
    EXPECT_FALSE (badSample.load());
}
