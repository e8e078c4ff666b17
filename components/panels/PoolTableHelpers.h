#pragma once

#include "compression/pools/SharedFileReference.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** Helpers of the resource-pool tables: the preview picture of a pool entry.

    Pictures per pool kind: an image itself (scaled down to the width when wider, its height
    in proportion), an audio buffer as a waveform width x 150, a sample map as width x 128 with
    one rectangle per sample over key (across) and velocity (up), a MIDI file as width x 200
    with one rectangle per note. The pool tables drag these pictures and their previews show
    them.

    Message thread (images are drawn with juce::Graphics).
*/
struct PoolTableHelpers
{
    static constexpr int midiPreviewHeight = 200;

    /** A transparent ARGB picture width x 200 with one filled white rectangle per note of the
        file's first track, laid out by QuorMidiSequence over [0, 0, width, 200] (time across,
        one row per note number). No file, or one without notes, gives the empty picture. */
    static juce::Image getPreviewImage (const SharedFileReference<juce::MidiFile>* midi, float width);

    static constexpr int audioPreviewHeight = 150;
    static constexpr int sampleMapPreviewHeight = 128;

    /** The image, scaled to the width when wider; null for a null image. */
    static juce::Image getPreviewImage (const juce::Image* image, float width);

    /** The waveform of the buffer's first channel (peaks per pixel column), width x 150. */
    static juce::Image getPreviewImage (const juce::AudioBuffer<float>* buffer, float width);

    /** One outlined rectangle per "sample" child over "LoKey".."HiKey" and "LoVel".."HiVel"
        (0..127), width x 128. */
    static juce::Image getPreviewImage (const juce::ValueTree* sampleMap, float width);

    /** A grey width x height picture with the text centred ("Missing" for a lost entry). */
    static juce::Image createMissingImagePlaceholder (int width, int height, const juce::String& text);
};

} // namespace quor
