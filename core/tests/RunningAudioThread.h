#pragma once

// The audio thread of tests that change the engine while it plays.

#include "core/main_controller/MainController.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace quor::test
{

/** Renders blocks of 128 stereo samples (and no MIDI) through the controller on a thread of
    its own, about one a millisecond, from construction until stop() or destruction. */
class RunningAudioThread
{
public:
    explicit RunningAudioThread (MainController& mc)
        : thread ([this, &mc]
          {
              juce::AudioBuffer<float> buffer (2, 128);
              juce::MidiBuffer midi;

              while (! stopRequested.load())
              {
                  buffer.clear();
                  mc.processBlockChunked (buffer, midi);
                  blocks.fetch_add (1);
                  std::this_thread::sleep_for (std::chrono::milliseconds (1));
              }
          })
    {
    }

    ~RunningAudioThread() { stop(); }

    void stop()
    {
        stopRequested = true;

        if (thread.joinable())
            thread.join();
    }

    /** The blocks rendered so far. */
    int getNumBlocks() const { return blocks.load(); }

private:
    std::atomic<bool> stopRequested { false };
    std::atomic<int> blocks { 0 };
    std::thread thread; // last: it starts once the counters exist
};

} // namespace quor::test
