/*
 * Stores one audio file with its sample range and loop in a ValueTree, restores them from it, and
 * loads the file again on request. Saving, restoring and reloading share the audio-file object at
 * index 0 and take its toBase64String as the identity of the loaded file. Restoring loads the file
 * before it sets the ranges.
 */
#include "core/processors/AudioSampleProcessor.h"

namespace quor
{

namespace audio_sample_ids
{
static const juce::Identifier FileName ("FileName");
static const juce::Identifier min ("min");
static const juce::Identifier max ("max");
static const juce::Identifier loopStart ("loopStart");
static const juce::Identifier loopEnd ("loopEnd");
} // namespace audio_sample_ids

AudioSampleProcessor::AudioSampleProcessor (MainController* mc)
    : ProcessorWithSingleStaticExternalData (mc, DataType::AudioFile, 1)
{
}

void AudioSampleProcessor::saveAudioFileState (juce::ValueTree& v) const
{
    using namespace audio_sample_ids;
    auto& audio = *const_cast<AudioSampleProcessor*> (this)->getAudioFile (0);

    const auto range = audio.getCurrentRange();
    auto loop = audio.getLoopRange();

    // With a range of 100..500, a loop of 50..300 is saved as 100..300 and a loop of 600..800 as
    // 100..500.
    if (loop.isEmpty() || loop.getStart() >= range.getEnd())
        loop = range;
    else
        loop = loop.getIntersectionWith (range);

    v.setProperty (FileName, audio.toBase64String(), nullptr);
    v.setProperty (min, range.getStart(), nullptr);
    v.setProperty (max, range.getEnd(), nullptr);
    v.setProperty (loopStart, loop.getStart(), nullptr);
    v.setProperty (loopEnd, juce::jmax (loop.getStart(), loop.getEnd()), nullptr);
}

juce::Result AudioSampleProcessor::restoreAudioFileState (const juce::ValueTree& v)
{
    using namespace audio_sample_ids;
    auto& audio = getAudioFileBuffer();
    const auto reference = v[FileName].toString();
    auto result = juce::Result::ok();

    if (reference != audio.toBase64String())
        audio.fromBase64String (reference); // a missing "FileName" clears the object

    // A load counts as failed when the object doesn't give the requested reference back; the
    // ranges below are set in either case.
    if (reference.isNotEmpty() && audio.toBase64String() != reference)
        result = juce::Result::fail (reference + " wasn't found.");

    const int start = (int) v.getProperty (min, 0);
    const int loopBegin = (int) v.getProperty (loopStart, 0);
    audio.setRange ({ start, juce::jmax (start, (int) v.getProperty (max, 0)) });
    audio.setLoopRange ({ loopBegin, juce::jmax (loopBegin, (int) v.getProperty (loopEnd, 0)) });

    if (result.failed())
        juce::Logger::writeToLog (result.getErrorMessage());

    return result;
}

void AudioSampleProcessor::onEntryReloaded (const juce::String& reference)
{
    auto& audio = getAudioFileBuffer();

    if (reference != audio.toBase64String())
        return;

    // Emptied first, so that the second call sets a reference the object no longer holds.
    audio.fromBase64String ({});
    audio.fromBase64String (reference);
}

} // namespace quor
