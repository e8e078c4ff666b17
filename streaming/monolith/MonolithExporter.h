#pragma once

#include "streaming/monolith/VorcMonolithInfo.h"

#include <functional>

namespace quor
{

/** Writes the monolith files of a sample map of single files and returns the monolith form
    of the map: the audio of every sample, position by position, one after the other into
    16-bit ".vorc" streams named as VorcMonolithInfo names them, and each "sample" tree given
    its "MonolithOffset", "MonolithLength" (frames), "SampleRate" and "MonolithSplitIndex".

    A sample's section has the length of its longest position; shorter positions are padded
    with silence. Files hold one or two channels (two when any sample is stereo; a mono
    sample is written to both, as a mono file plays). Sources deeper than 16 bits are
    rounded to 16.

    Runs on a worker thread or the message thread (it reads and writes files, never audio).
*/
struct MonolithExporter
{
    /** The file of a sample's "FileName" (the caller resolves pool references). */
    using FileResolver = std::function<juce::File (const juce::String& fileNameReference)>;

    struct Options
    {
        /** Starts a new split once a split holds this many frames (0: one split only). */
        juce::int64 maxFramesPerSplit = 0;
    };

    /** Writes the files into the folder and fills monolithMap (a copy of the map with
        "SaveMode" 2). Fails with the text of the first sample that cannot be read, or with
        "Can't write <path>: <reason>" for a file that cannot be written whole. */
    static juce::Result exportMonoliths (const juce::ValueTree& sampleMap, const juce::File& targetFolder,
                                         juce::AudioFormatManager& formats, const FileResolver& resolve,
                                         juce::ValueTree& monolithMap, Options options);
};

} // namespace quor
