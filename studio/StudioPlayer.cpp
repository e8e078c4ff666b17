#include "studio/StudioPlayer.h"

#include <cmath>

namespace quor::studio
{

class StudioPlayer::Thread : public juce::Thread
{
public:
    explicit Thread (StudioPlayer& o) : juce::Thread ("quor-studio audio"), owner (o), processor (o.processor) {}

    // The loop checks the flag every block, so the wait ends within one block's time.
    ~Thread() override { stopThread (-1); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto blockMs = 1000.0 * blockSize / sampleRate;
        const auto step = juce::MathConstants<double>::twoPi * 440.0 / sampleRate;
        auto next = juce::Time::getMillisecondCounterHiRes();
        double phase = 0.0;

        while (! threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = (float) (0.5 * std::sin (phase));
                phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }

            midi.clear();

            // The midi buffer keeps its storage across blocks (its events are small).
            for (ShortMessage m; owner.midiQueue.pop (m);)
            {
                midi.addEvent (m.bytes, m.size, 0);

                if (m.size == 3 && (m.bytes[0] & 0xf0) == 0x90 && m.bytes[2] > 0)
                    owner.notesPlayed.fetch_add (1);
            }

            processor.processBlock (buffer, midi);

            const auto p = juce::jmax (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
            peak.store (juce::jmax (peak.load(), p));
            blocks.fetch_add (1);

            next += blockMs;
            const auto remaining = next - juce::Time::getMillisecondCounterHiRes();

            if (remaining > 0.0)
                wait ((int) std::ceil (remaining));
            else
                next = juce::Time::getMillisecondCounterHiRes();
        }
    }

    std::atomic<int> blocks { 0 };
    std::atomic<float> peak { 0.0f };

private:
    StudioPlayer& owner;
    juce::AudioProcessor& processor;
};

StudioPlayer::StudioPlayer (juce::AudioProcessor& p) : processor (p)
{
    // A host prepares a plug-in before it shows or plays it.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

StudioPlayer::~StudioPlayer()
{
    stop();
}

void StudioPlayer::start()
{
    if (thread != nullptr)
        return;

    thread = std::make_unique<Thread> (*this);
    thread->startThread (juce::Thread::Priority::highest);
}

void StudioPlayer::stop()
{
    thread.reset();
}

bool StudioPlayer::addMidi (const juce::MidiMessage& m)
{
    ShortMessage s;
    s.size = juce::jmin (3, m.getRawDataSize());

    for (int i = 0; i < s.size; ++i)
        s.bytes[i] = m.getRawData()[i];

    return s.size > 0 && midiQueue.push (s);
}

int StudioPlayer::getNumBlocks() const noexcept
{
    return thread != nullptr ? thread->blocks.load() : 0;
}

float StudioPlayer::getPeak() const noexcept
{
    return thread != nullptr ? thread->peak.load() : 0.0f;
}

} // namespace quor::studio
