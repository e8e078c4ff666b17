/*
 * Renders notes on one thread under the controller's audio lock while the test thread sets
 * attributes without taking that lock, so the setters have to cope with a block in progress. The
 * threads share the fixture's synth and three atomics: one stops the audio loop, the others carry
 * its results back. Voice state is read only after the join.
 */
#include "SynthTestProcessors.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;
using namespace quor::test;

// An audio thread plays notes on a sine synth while the message thread keeps changing its
// voice limit, kill fade, gain and balance (run under the thread sanitizer).
TEST (SynthStress, RenderingWhileTheMessageThreadChangesLimitsAndFades)
{
    SineSynthFixture f (32);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> allFinite { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> out (2, 256);
        QuorEventBuffer events;
        int id = 1;

        // Either condition keeps the loop alive, so at least 50 blocks are rendered even if the
        // 400 ms pass first on a slow machine.
        while (running.load() || blocks.load() < 50)
        {
            events.clear();

            for (int i = 0; i < 4; ++i, ++id)
            {
                auto on = SineSynthFixture::noteOn (40 + id % 40, id & 0xffff, i * 50);
                events.addEvent (on);

                // Id 3 releases id 1, id 6 releases id 4: one note in three gets a note-off, and
                // the others keep pressing against the voice limit.
                if (id % 3 == 0)
                    events.addEvent (SineSynthFixture::noteOff (40 + (id - 2) % 40, (id - 2) & 0xffff, i * 50 + 10));
            }

            out.clear();

            {
                const juce::ScopedLock sl (f.mc.getAudioLockSection());
                f.synth->renderNextBlock (out, events);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (out.getSample (c, i)))
                        allFinite.store (false);

            blocks.fetch_add (1);
        }
    });

    juce::Random r (42);
    const auto end = juce::Time::getMillisecondCounter() + 400;

    while (juce::Time::getMillisecondCounter() < end)
    {
        // Limits run from -4 to 299 and fade times from -10 to 90 ms, so the setters also get
        // values they must clamp.
        f.synth->setAttribute (ModulatorSynth::VoiceLimit, (float) r.nextInt ({ -4, 300 }), dispatch::DispatchType::dontDispatch);
        f.synth->setAttribute (ModulatorSynth::KillFadeTime, r.nextFloat() * 100.0f - 10.0f, dispatch::DispatchType::dontDispatch);
        f.synth->setAttribute (ModulatorSynth::Gain, r.nextFloat(), dispatch::DispatchType::dontDispatch);
        f.synth->setAttribute (ModulatorSynth::Balance, r.nextFloat() * 2.0f - 1.0f, dispatch::DispatchType::dontDispatch);
    }

    running.store (false);
    audio.join();

    EXPECT_GE (blocks.load(), 50);
    EXPECT_TRUE (allFinite.load());

    int sounding = 0;

    for (int i = 0; i < 32; ++i)
        if (! f.synth->voice (i)->isInactive())
        {
            ++sounding;
            EXPECT_TRUE (f.synth->getActiveVoices().contains (f.synth->voice (i))) << "voice " << i << " is tracked";
        }

    EXPECT_LE (sounding, 32);
}
