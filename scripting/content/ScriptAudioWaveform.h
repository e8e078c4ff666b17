#pragma once

#include "scripting/content/ComplexDataScriptComponent.h"

namespace quor
{

class MultiChannelAudioBuffer;

/** The script audio waveform ("ScriptAudioWaveform", made by Content.addAudioWaveform): an
    audio file (data type 2) with a selectable sample range and a playback position, shown
    from its own audio-file object, a module's (processorId plus "sampleIndex"), or one
    chosen by registerAtParent or referToData.

    Properties after the base ids: 27 itemColour3, 28 opaque, 29 showLines, 30 showFileName,
    31 sampleIndex (the slot), 32 enableRange, 33 loadWithLeftClick. The saved state carries
    the bound file as "data" and its range as "rangeStart"/"rangeEnd"; a state with only the
    older "fileName" is read through it.

    Threads: as ComplexDataScriptComponent; the audio object guards its content itself.
*/
class ScriptAudioWaveform : public NamedScriptComponent<ScriptAudioWaveform, ComplexDataScriptComponent>
{
public:
    enum Properties
    {
        itemColour3 = numBaseProperties, opaque, showLines, showFileName, sampleIndex, enableRange,
        loadWithLeftClick, numAudioWaveformProperties
    };

    ScriptAudioWaveform (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                         const juce::Identifier& name, int x, int y);

    static constexpr const char* typeName = "ScriptAudioWaveform";

    int getSlotPropertyIndex() const override { return sampleIndex; }
    void hideUnusedProperties() override;

    /** Empties the bound object's file reference; the value is left alone. */
    void restoreDefaultValue() override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& controlTree) override;

    MultiChannelAudioBuffer* getAudioBuffer() const;

    int getRangeStart() const;
    int getRangeEnd() const;

    /** Posts (end - start) * x, rounded to the nearest sample with ties to even, as the bound
        object's display index: an offset inside the range, not a position in the file. */
    void setPlaybackPosition (double normalisedPosition);

    /** The default folder of the bound object's file browser; only a script file object. */
    void setDefaultFolder (const juce::var& folder);
};

} // namespace quor
