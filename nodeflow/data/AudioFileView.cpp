/*
 * Chooses the samples for one event and describes them in a view that points into the audio
 * object, copying nothing. A single tried read lock covers the choice between a multi-sample item
 * and the single file. The view is written only once a source is found, so it keeps its old
 * contents whenever false is returned.
 */
#include "nodeflow/data/AudioFileView.h"

#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/events/QuorEvent.h"

namespace nodeflow::data
{

namespace
{
void setChannels (AudioFileView& view, const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        // Clamping the index lets a mono source fill both slots: with one channel, c = 1 gives
        // jmin (1, 0) = 0. Channels beyond the second are ignored.
        view.data[c].data = numChannels > 0 ? const_cast<float*> (channels[juce::jmin (c, numChannels - 1)]) : nullptr;
        view.data[c].size = numChannels > 0 && view.data[c].data != nullptr ? numSamples : 0;
    }
}
} // namespace

bool getSampleForEvent (const sigex::ExternalData& file, AudioFileView& view, const quor::QuorEvent& e, int rrGroup) noexcept
{
    auto* audio = dynamic_cast<quor::MultiChannelAudioBuffer*> (file.obj);

    if (audio == nullptr)
        return false;

    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (audio->getDataLock());

    if (! sl.ok())
        return false;

    const auto note = e.getNoteNumber() + e.getTransposeAmount();

    if (file.isXYZ)
    {
        for (const auto& item : audio->getXYZItemsWhileLocked())
        {
            // An item without data is passed over, so a later match can still serve the event.
            if (! item.matches (note, e.getVelocity(), rrGroup) || item.data == nullptr)
                continue;

            const auto& b = item.data->buffer;
            view.rootNote = item.root;
            view.noteNumber = note;
            view.velocity = e.getVelocity();
            view.rrGroup = rrGroup;
            view.loopStart = 0;
            view.loopEnd = b.getNumSamples();
            setChannels (view, b.getArrayOfReadPointers(), b.getNumChannels(), b.getNumSamples());
            return true;
        }

        return false;
    }

    if (file.data == nullptr || file.numSamples <= 0 || file.numChannels <= 0)
        return false;

    const auto loop = audio->getLoopRangeWhileLocked();
    view.rootNote = note;
    view.noteNumber = note;
    view.velocity = e.getVelocity();
    view.rrGroup = rrGroup;
    // The start is clamped first and then bounds the end: with 1000 samples, a loop from 1200 to
    // 1500 becomes 1000 to 1000.
    view.loopStart = juce::jlimit (0, file.numSamples, loop.getStart());
    view.loopEnd = juce::jlimit (view.loopStart, file.numSamples, loop.getEnd());
    setChannels (view, static_cast<float* const*> (file.data), file.numChannels, file.numSamples);
    return true;
}

} // namespace nodeflow::data
