#include "studio/StudioPlayer.h"


namespace quor::studio
{

StudioPlayer::StudioPlayer (juce::AudioProcessor& p) : processor (p)
{
    // A host prepares a plug-in before it shows or plays it.
    prepareStereo (processor, sampleRate, blockSize);
}

StudioPlayer::~StudioPlayer()
{
    stop();
}

void StudioPlayer::start()
{
    if (thread != nullptr)
        return;

    // The queued messages go into the block's buffer, which keeps its storage across blocks.
    thread = std::make_unique<RealtimeTestSignal> (processor, sampleRate, blockSize, [this] (juce::MidiBuffer& midi)
    {
        for (ShortMessage m; midiQueue.pop (m);)
        {
            midi.addEvent (m.bytes, m.size, 0);

            if (m.size == 3 && (m.bytes[0] & 0xf0) == 0x90 && m.bytes[2] > 0)
                notesPlayed.fetch_add (1);
        }
    });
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
