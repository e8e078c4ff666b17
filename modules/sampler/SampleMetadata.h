#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

class MainController;

/** Mapping and loop data carried inside sample files (the instrument, loop and cue chunks of
    WAV and AIFF files), turned into sample properties so a script can map a file without
    listening to it.

    Thread contract: free functions without shared state; parseSampleFile opens the file on
    the calling thread (never the audio thread).
*/
namespace sample_metadata
{
/** A "Metadata" tree from the metadata pairs of an audio-format reader: "LoVel", "HiVel",
    "LoKey", "HiKey", "Root", "LoopEnabled", "LoopStart", "LoopEnd" (each only when its text is
    there, as the text's leading integer), read by "MetaDataSource": "AIFF" (instrument chunk,
    loop 0 through its cue ids) or "WAV" (loop 0 of the sampler chunk). Other sources give a
    tree without properties. The cues looked at are bounded by the pairs present, whatever
    count "NumCuePoints" claims. */
juce::ValueTree createSampleMetadataTree (const juce::StringPairArray& metadata);

/** The tree for a file reference (a pool reference of the Samples folder, or a path): the
    metadata of the sound pool's reader with "FileName" set to the reference text; an invalid
    tree when the file is no regular file, its chunks do not pass AudioChunkCheck (the audio
    readers allocate what a chunk header claims) or no reader opens it. Sample data cut short
    is read as far as it goes. */
juce::ValueTree parseSampleFile (MainController& mc, const juce::String& reference);

/** The same with the formats given (what parseSampleFile runs after resolving the file). */
juce::ValueTree readMetadata (juce::AudioFormatManager& formats, const juce::File& file);
} // namespace sample_metadata

} // namespace quor
