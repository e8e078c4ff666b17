#pragma once

#include "compression/pools/SharedFileReference.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** Helpers of the resource-pool tables: the preview picture of a pool entry.

    Only the MIDI-file picture is made here so far: the other pools' pictures come with the
    pool tables.

    Message thread (images are drawn with juce::Graphics).
*/
struct PoolTableHelpers
{
    static constexpr int midiPreviewHeight = 200;

    /** A transparent ARGB picture width x 200 with one filled white rectangle per note of the
        file's first track, laid out by QuorMidiSequence over [0, 0, width, 200] (time across,
        one row per note number). No file, or one without notes, gives the empty picture. */
    static juce::Image getPreviewImage (const SharedFileReference<juce::MidiFile>* midi, float width);
};

} // namespace quor
