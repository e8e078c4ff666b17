#pragma once

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynth.h"
#include "core/tests/SynthTestProcessors.h" // startEngineRunning

#include <cmath>
#include <initializer_list>
#include <thread>
#include <vector>

namespace quor::test
{

/** What the synths played: whether every sample was a finite number, and the largest finite
    magnitude. */
struct RenderedNotes
{
    bool finite = true;
    float peak = 0.0f;
};

/** Lets the engine run, then renders numBlocks blocks of 256 stereo samples through the synths
    in order (into one buffer) on a thread of its own, as the host's audio thread renders
    them, each under the audio lock; the notes start in the first block with event ids of the
    controller. */
inline RenderedNotes renderNotes (MainController& mc, const std::vector<ModulatorSynth*>& synths, std::initializer_list<int> notes,
                                  int numBlocks)
{
    startEngineRunning (mc);
    RenderedNotes r;

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);

        for (int block = 0; block < numBlocks; ++block)
        {
            buffer.clear();
            QuorEventBuffer events;

            for (const int note : notes)
            {
                if (block > 0)
                    break;

                QuorEvent on (QuorEvent::Type::NoteOn, (uint8_t) note, 100, 1);
                mc.getEventIdHandler().assignEventId (on);
                events.addEvent (on);
            }

            {
                const juce::ScopedLock sl (mc.getAudioLockSection());

                for (auto* s : synths)
                    s->renderNextBlock (buffer, events);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto s = buffer.getSample (c, i);
                    r.finite = r.finite && std::isfinite (s);
                    r.peak = std::isfinite (s) ? juce::jmax (r.peak, std::abs (s)) : r.peak;
                }
        }
    });

    audio.join();
    return r;
}

/** Lets the engine run, then calls body on a thread of its own as the engine's block runs:
    inside the audio lock, taken with a try-lock and recorded as the audio thread's. False (and
    body not called) when another thread held the lock. */
template <typename Body>
bool runAsEngineBlock (MainController& mc, Body&& body)
{
    startEngineRunning (mc);
    bool ran = false;

    std::thread audio ([&] {
        const juce::ScopedTryLock sl (mc.getAudioLockSection());

        if (! sl.isLocked())
            return;

        auto& killState = mc.getKillStateHandler();
        killState.setLockState (LockHelpers::AudioLock, true);
        body();
        killState.setLockState (LockHelpers::AudioLock, false);
        ran = true;
    });

    audio.join();
    return ran;
}

} // namespace quor::test
