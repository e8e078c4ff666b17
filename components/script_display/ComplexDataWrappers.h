#pragma once

#include "components/script_display/ScriptCreatedComponentWrapper.h"
#include "tools/complex_data/ComplexDataUIBase.h"
#include "tools/complex_data/TableEditor.h"

#include <functional>
#include <memory>

namespace quor
{

class AudioDisplayComponent;
class MultiChannelAudioBufferDisplay;
class Processor;
class SliderPack;
class SliderPackData;

namespace ScriptCreatedComponentWrappers
{

/** A script table shown by a TableEditor on the component's bound table (the control undo
    manager records its edits). Colours: bgColour, itemColour2 and itemColour become the
    editor's background, line and fill colours, used while "customColours" is on (the flat
    style); snap values and the popup function come from the component. While a point is
    dragged a value popup shows 20 pixels above it, with the script's popup function text
    (called only while the script lock is free at once) or the editor's default text.

    Message thread only.
*/
class TableWrapper : public ScriptCreatedComponentWrapper,
                     public TableEditor::EditListener,
                     public ComplexDataUIBase::SourceListener
{
public:
    TableWrapper (ScriptContentComponent& cc, int index);
    ~TableWrapper() override;

    void applyProperty (int propertyIndex, const juce::var& newValue) override;
    void applyAllProperties() override {}
    juce::Point<int> getValuePopupPosition (juce::Rectangle<int> widgetBounds) const override;
    juce::String getValuePopupText() const override { return popupText; }

    void pointDragStarted (juce::Point<int> position, float x, float y) override;
    void curveChanged (juce::Point<int> position, float curveValue) override;
    void pointDragEnded() override;
    void pointDragged (juce::Point<int> position, float x, float y) override;

    void sourceHasChanged (ComplexDataUIBase* oldSource, ComplexDataUIBase* newSource) override;

    TableEditor* getEditor() const { return dynamic_cast<TableEditor*> (component.get()); }

    /** The script's popup text for (x, y), or the editor's default text. */
    juce::String getPopupTextFor (float x, float y);

private:
    juce::String popupText;
    juce::Point<int> popupPoint;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TableWrapper)
};

/** A script slider pack shown by a SliderPack on the component's bound data, with the
    component's width array. The range goes to the data only while no module is connected
    (a module's data keeps its own range); the colours are applied together when itemColour,
    itemColour2 or textColour change.

    Message thread only.
*/
class SliderPackWrapper : public ScriptCreatedComponentWrapper,
                          public ComplexDataUIBase::SourceListener
{
public:
    SliderPackWrapper (ScriptContentComponent& cc, int index);
    ~SliderPackWrapper() override;

    void applyProperty (int propertyIndex, const juce::var& newValue) override;
    void applyAllProperties() override { applyColours(); }
    void applyValue (const juce::var& newValue) override;

    void sourceHasChanged (ComplexDataUIBase* oldSource, ComplexDataUIBase* newSource) override;

    SliderPack* getSliderPack() const;

private:
    void applyColours();
    void applyRange();
    void applyWidths();

    JUCE_DECLARE_WEAK_REFERENCEABLE (SliderPackWrapper)
};

/** A script audio waveform shown by a MultiChannelAudioBufferDisplay on the component's bound
    audio file: dragging the range handles writes the file's range (which the component's
    rangeStart/rangeEnd read), the loop staying inside it. Properties: enabled enables the
    range area, enableRange shows its handles, tooltip, showLines (the thumbnail's lines),
    showFileName, loadWithLeftClick, opaque; bgColour is the display's colour 0 and itemColour,
    itemColour2 and textColour the thumbnail's colours 1 to 3 (itemColour3 only re-applies
    them); processorId and sampleIndex hand the newly bound file to the display.

    Sampler mode: when the module processorId names at construction is a sampler, the widget is
    that sampler's sound waveform instead, made with its SamplerMode by the factory the front
    end sets (this area knows no samplers). sampleIndex -1 then follows the sound of the
    sampler's last started voice; another index shows that sound and keeps it. The mode is
    decided once: a later processorId change does not switch widgets. showFileName and
    loadWithLeftClick apply to the audio-file display only.

    Message thread only.
*/
class AudioWaveformWrapper : public ScriptCreatedComponentWrapper,
                             public ComplexDataUIBase::SourceListener
{
public:
    /** The sampler side of a waveform whose module is a sampler. */
    class SamplerMode
    {
    public:
        virtual ~SamplerMode() = default;

        /** -1: follow the sound of the sampler's last started voice; else keep to sound n. */
        virtual void setSoundIndex (int n) = 0;

        /** Shows the sampler's sound n (nothing when there is no such sound). */
        virtual void showSound (int n) = 0;

        /** Makes the widget (named after the component, into widget) and its sampler mode when
            the module is a sampler; null and no widget otherwise. */
        using Factory = std::function<std::unique_ptr<SamplerMode> (Processor* module, const juce::String& name,
                                                                    std::unique_ptr<AudioDisplayComponent>& widget)>;

        /** Set by the front end at start-up (message thread). */
        static void setFactory (Factory f);
    };

    AudioWaveformWrapper (ScriptContentComponent& cc, int index);
    ~AudioWaveformWrapper() override;

    void applyProperty (int propertyIndex, const juce::var& newValue) override;
    void applyAllProperties() override {}
    void sourceHasChanged (ComplexDataUIBase* oldSource, ComplexDataUIBase* newSource) override;

    /** The audio-file display, null in sampler mode. */
    MultiChannelAudioBufferDisplay* getDisplay() const;

    /** The widget of either mode. */
    AudioDisplayComponent* getAudioDisplay() const;

    bool isSamplerMode() const noexcept { return samplerMode != nullptr; }
    int getLastShownSoundIndex() const noexcept { return lastSoundIndex; }

private:
    void applyColours();
    void refreshComplexDataSource();

    std::unique_ptr<SamplerMode> samplerMode;
    int lastSoundIndex = -1;

    /** The thumbnail draws through the local look-and-feel when that implements the
        thumbnail's drawing, else through the controller's global look-and-feel when that is
        the framework's and implements it. */
    void localLookAndFeelChanged() override;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioWaveformWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace quor
