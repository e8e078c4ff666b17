/*
 * Runs a rendering thread against a thread that changes the same processors, and looks for values
 * that no consistent state could produce. In both tests the audio thread loops until told to stop,
 * working under the controller's audio lock, while the test's thread makes 400 changes. The test
 * then waits for at least 200 rounds, stops and joins the thread, and only afterwards reads the
 * result and tears down.
 */
#include "core/processors/ModulatorChain.h"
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
    // Four channels at both ends give the presets and the removed connections below something to
    // change.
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
            // Processing works in place, so the buffer is filled again before each block.
            for (int c = 0; c < 4; ++c)
                juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.25f, 256);

            f.process (b);

            for (int c = 0; c < 4; ++c)
                if (std::abs (b.getSample (c, 100)) > 0.5f + 1.0e-4f)
                    badSample.store (true); // a crossfade never adds more than the dry signal

            // The result is dropped on purpose: what counts is reading the meter while the other
            // thread changes the routing.
            invert->getMatrix().getGainValue (0, true);
            blocks.fetch_add (1);
        }
    });

    for (int i = 0; i < 400; ++i)
    {
        // i % 5 picks the action and i / 5 counts the rounds, so bypass goes on at i = 0, off at 5
        // and on again at 10.
        switch (i % 5)
        {
            case 0: invert->setBypassed ((i / 5) % 2 == 0, dispatch::DispatchType::dontDispatch); break;
            case 1: delay->setSoftBypass ((i / 5) % 2 == 0, (i % 3) == 0); break;
            case 2: invert->getMatrix().loadPreset (10001 + (i / 5) % 3); break;
            // i takes the values 3, 8, 13, 18 here, so the channel runs through 3, 0, 1, 2.
            case 3: invert->getMatrix().removeConnection (i % 4, i % 4); break;
            default: f.chain->killMasterEffects(); break;
        }

        if (i % 50 == 0)
            std::this_thread::yield();
    }

    // The changes may be over before the audio thread has done much; this guarantees a minimum of
    // rendered blocks.
    while (blocks.load() < 200)
        std::this_thread::yield();

    stop.store (true);
    audio.join();
    EXPECT_FALSE (badSample.load());
}

namespace
{
class HalfStart : public VoiceStartModulator
{
public:
    // The note gives the modulator its value before any voice starts. In this constructor's body
    // virtual calls already reach this class, so the override returning 0.5 is the one used.
    explicit HalfStart (MainController* mc) : VoiceStartModulator (mc, "half", 4, GainMode) { handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 1, 1)); }
    juce::Identifier getType() const override { return "HalfStart"; }
    juce::String getDescription() const override { return "half"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    float calculateVoiceStartValue (const QuorEvent&) override { return 0.5f; }
};
} // namespace

// The audio thread starts voices and reads the chain's value while another thread
// bypasses its modulators: the active lists change only under the audio lock.
TEST (EffectStress, ModulatorBypassWhileVoicesStart)
{
    MainController mc;
    TestGain parent (&mc, "Synth");
    auto chain = std::make_unique<ModulatorChain> (&mc, "Gain", 4, Modulation::GainMode, &parent);
    auto* a = new HalfStart (&mc);
    auto* b = new HalfStart (&mc);
    chain->getHandler()->add (a, nullptr);
    chain->getHandler()->add (b, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::atomic<bool> badValue { false };

    std::thread audio ([&]
    {
        while (! stop.load())
        {
            // Held across the start and the read, so both see the same set of active modulators.
            const juce::ScopedLock sl (mc.getAudioLockSection());
            chain->startVoice (rounds.load() % 4);
            const float v = chain->getConstantVoiceValue (rounds.load() % 4);

            // The possible products are 1 with both bypassed, 0.5 with one active and 0.25 with
            // two. All are powers of two, so comparing exactly is fine.
            if (v != 1.0f && v != 0.5f && v != 0.25f)
                badValue.store (true);

            rounds.fetch_add (1);
        }
    });

    // Four steps make a cycle: a off, b off, a on, b on. The chain thus passes through two, one,
    // no and one active modulator.
    for (int i = 0; i < 400; ++i)
        (i % 2 == 0 ? a : b)->setBypassed ((i / 2) % 2 == 0, dispatch::DispatchType::sync);

    while (rounds.load() < 200)
        std::this_thread::yield();

    stop.store (true);
    audio.join();
    EXPECT_FALSE (badValue.load());
    // The audio thread has been joined, so nothing uses the chain any more; it goes before its
    // parent and the controller.
    chain.reset();
    TreeFixture::waitForDeferredDeletions();
}
