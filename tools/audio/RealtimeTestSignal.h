#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace quor
{

/** Plays a 440 Hz sine at -6 dBFS (both channels) through a prepared stereo processor in real
    time: one block per block duration on a thread of its own, as an audio device would ask for
    it. The programs that show an editor without an audio device (quor-host interactive,
    quor-studio) use it to run the engine live.

    Thread contract: construction, start (startThread) and destruction on one thread; the
    destructor waits for the block in progress (the loop checks its stop flag every block).
    The midi source and processBlock run on the player's thread; the source must neither
    allocate nor block. blocks and peak may be read from any thread.
*/
class RealtimeTestSignal : public juce::Thread
{
public:
    /** Fills the (cleared) buffer of the next block. */
    using MidiSource = std::function<void (juce::MidiBuffer&)>;

    RealtimeTestSignal (juce::AudioProcessor& processor, double sampleRate, int blockSize, MidiSource midiSource = {});
    ~RealtimeTestSignal() override;

    void run() override;

    std::atomic<int> blocks { 0 };
    std::atomic<float> peak { 0.0f };

private:
    juce::AudioProcessor& processor;
    const double sampleRate;
    const int blockSize;
    MidiSource midiSource;
};

/** What a host does before a processor's first block: asks for one stereo input and output
    bus, then sets the rate and block size and prepares. Message thread, processing stopped. */
void prepareStereo (juce::AudioProcessor& processor, double sampleRate, int blockSize);

} // namespace quor
