#pragma once

#include "core/processors/ModulatorSynth.h"

namespace quor
{

/** "SilentSynth": a sound generator whose voices render nothing themselves; it exists for
    the MIDI processors and effects it carries. Its voices render only the synth's
    polyphonic effects over a cleared buffer (an effect that makes sound plays through
    them), and a voice ends when it is killed and faded out or when no polyphonic effect
    still has a tail. Its gain and pitch chains are bypassed and its per-block preparation
    only prepares the effect chain. Only the synth's four attributes.

    Channels: the voices and the internal buffer take the routing matrix's source channel
    count, each channel padded to a multiple of 4 samples; the routable child effects
    follow the count.

    Thread contract: as ModulatorSynth; a channel count change runs on the message thread
    under the audio lock.
*/
class SilentSynth : public ModulatorSynth
{
public:
    static inline const juce::Identifier typeId { "SilentSynth" };

    SilentSynth (MainController* mc, const juce::String& id, int numVoices);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Silent Synth"; }
    juce::String getDescription() const override { return "A sound generator that produces silence."; }

    /** Its voices start without an envelope: the polyphonic effects decide their length. */
    bool synthNeedsEnvelope() const override { return false; }

    /** Only the voice effects' block modulation: the modulator chains are not run. */
    void preRenderModulation (int startSample, int numSamples) override;

    /** Voices prepared again (when a sample rate is known), the internal buffer resized to
        the new count, then the routable effects' matrices. */
    void numSourceChannelsChanged() override;

    /** The length a channel of the voices' and the internal buffer takes for a block. */
    static int getPaddedLength (int numSamples) noexcept { return (juce::jmax (0, numSamples) + 3) & ~3; }
};

} // namespace quor
