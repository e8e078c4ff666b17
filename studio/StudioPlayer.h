#pragma once

#include "tools/audio/RealtimeTestSignal.h"
#include "tools/events/LockfreeQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace quor::studio
{

/** Plays the project's engine in real time: RealtimeTestSignal's sine through the processor
    (the same path as quor-host interactive). The processor is prepared at construction, stereo,
    at the player's rate and block size. Short MIDI messages queued with addMidi (the on-screen
    keyboard) reach the next block; while nothing plays they wait, at most queueCapacity of them.

    Thread contract: start, stop and the readings from the message thread; the blocks on the
    player's thread, which the processor's own audio rules cover.
*/
class StudioPlayer
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit StudioPlayer (juce::AudioProcessor& processor);
    ~StudioPlayer();

    void start();
    void stop();
    bool isPlaying() const noexcept { return thread != nullptr; }

    /** Queues a short MIDI message (three bytes at most) for the next block; false when the
        queue is full. Message thread; lock-free. */
    bool addMidi (const juce::MidiMessage& m);

    /** Note-ons that reached the processor since the player was made. */
    int getNumNotesPlayed() const noexcept { return notesPlayed.load(); }

    static constexpr size_t queueCapacity = 1024;

    int getNumBlocks() const noexcept;
    float getPeak() const noexcept;

private:
    struct ShortMessage
    {
        juce::uint8 bytes[3] = {};
        int size = 0;
    };

    juce::AudioProcessor& processor;
    LockfreeQueue<ShortMessage> midiQueue { queueCapacity };
    std::atomic<int> notesPlayed { 0 };
    std::unique_ptr<RealtimeTestSignal> thread;
};

} // namespace quor::studio
