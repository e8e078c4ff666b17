/*
 * Feeds a processor a sine from a separate thread, paced by the clock. The constructor only stores
 * the settings; run builds each block, lets the MIDI source add events, passes both to
 * processBlock and publishes the block count and peak through atomics. run does not prepare the
 * processor, so prepareStereo or its like must come first with the same rate and block size.
 */
#include "tools/audio/RealtimeTestSignal.h"

#include "tools/threading/ThreadStopping.h"

#include <cmath>

namespace quor
{

void prepareStereo (juce::AudioProcessor& processor, double sampleRate, int blockSize)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

RealtimeTestSignal::RealtimeTestSignal (juce::AudioProcessor& p, double rate, int block, MidiSource source)
    : juce::Thread ("real-time test signal"), processor (p), sampleRate (rate), blockSize (block), midiSource (std::move (source))
{
}

RealtimeTestSignal::~RealtimeTestSignal()
{
    // Stopped here, while midiSource and the atomics that run uses still exist.
    stopThreadWithoutKilling (*this);
}

void RealtimeTestSignal::run()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const auto blockMs = 1000.0 * blockSize / sampleRate;
    const auto step = juce::MathConstants<double>::twoPi * 440.0 / sampleRate;
    auto next = juce::Time::getMillisecondCounterHiRes();
    double phase = 0.0;

    while (! threadShouldExit())
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto s = (float) (0.5 * std::sin (phase));
            // Wrapped each sample, so the phase stays small and keeps its precision however long
            // the signal plays.
            phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }

        midi.clear();

        if (midiSource)
            midiSource (midi);

        processor.processBlock (buffer, midi);

        const auto p = juce::jmax (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
        peak.store (juce::jmax (peak.load(), p));
        blocks.fetch_add (1);

        // The deadline advances from the last deadline, not from now, so rounded-up waits do not
        // add up: 512 samples at 48000 Hz are 10.67 ms, and a wait of 11 shortens the next one. A
        // late block restarts the deadline at now, so lost time is not made up in a burst.
        next += blockMs;
        const auto remaining = next - juce::Time::getMillisecondCounterHiRes();

        if (remaining > 0.0)
            wait ((int) std::ceil (remaining));
        else
            next = juce::Time::getMillisecondCounterHiRes();
    }
}

} // namespace quor
