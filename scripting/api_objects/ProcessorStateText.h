#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

class Processor;

/** A processor's state as text and back: the value tree in JUCE's binary form, zlib-compressed
    at level 9 and Base64-encoded (quor::valueTreeToBase64). Script references, panels and
    presets pass module states around in this form.

    With scriptControlsOnly the state is the control values of a script processor's interface
    (the "Content" tree of its content) instead of the whole module.

    Threads: the caller's. Restoring rebuilds the module: a caller whose module may be playing
    holds the audio off first (ScopedAudioSuspension). Text from outside goes through the
    bounded tree reader of valueTreeFromBase64 (sizes, depth), so a hostile text is refused,
    never half-read. */

/** The processor's exported state; empty for a null processor and, with scriptControlsOnly,
    for a processor without script content. */
juce::String exportProcessorAsBase64 (Processor* p, bool scriptControlsOnly);

/** Restores the processor from such a text. A whole-module restore keeps the processor's own
    id, whatever id the text carries. Fails, changing nothing, for a null processor, a text that
    is not a value tree and, with scriptControlsOnly, a processor without script content. */
juce::Result restoreProcessorFromBase64 (Processor* p, const juce::String& text, bool scriptControlsOnly);

} // namespace quor
