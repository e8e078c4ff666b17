#pragma once

#include "tools/complex_data/ComplexDataUIBase.h"
#include "tools/complex_data/ComponentWithDefinedSize.h"
#include "tools/complex_data/FilterGraph.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/complex_data/SliderPack.h"
#include "tools/complex_data/TableEditor.h"

namespace quor
{

/** The part every editor component of complex data shares: a component connected to one
    data object, which it holds weakly (the object may go first). Connecting repaints.

    It keeps the data it shows and the look-and-feel it is given, and draws nothing itself;
    displays of node data derive from it.

    Thread contract: the message thread only. */
class ComplexDataEditorComponent : public juce::Component,
                                   public ComplexDataUIBase::EditorBase
{
public:
    ComplexDataEditorComponent() = default;

    /** Lets go of the look-and-feel before an owned one is deleted with the base. */
    ~ComplexDataEditorComponent() override;

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;

    ComplexDataUIBase* getComplexData() const noexcept { return data.get(); }

private:
    juce::WeakReference<ComplexDataUIBase> data;
};

/** The editor of an audio file or multi-sample set (quor::MultiChannelAudioBuffer): a row of
    mode buttons ("Single Sample", then one per available multi-sample provider, radio group
    912451, at most 24 px high) above the editor of the active mode, which the buffer makes
    (createEditor). A click on a button switches the buffer's provider and rebuilds the editor.
    Made without data, connected afterwards. Message thread only. */
class XYZMultiChannelAudioBufferEditor : public juce::Component,
                                         public ComplexDataUIBase::EditorBase,
                                         public juce::Button::Listener
{
public:
    static constexpr int radioGroupId = 912451;
    static juce::String getSingleSampleText() { return "Single Sample"; }

    XYZMultiChannelAudioBufferEditor() = default;
    ~XYZMultiChannelAudioBufferEditor() override;

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void buttonClicked (juce::Button* b) override;

    int getNumButtons() const noexcept { return buttons.size(); }
    juce::TextButton* getButton (int index) const { return buttons[index]; }
    juce::Component* getCurrentEditor() const noexcept { return currentEditor.get(); }

    void resized() override;
    void paint (juce::Graphics&) override {}

private:
    void rebuildButtons();
    void rebuildEditor();

    juce::OwnedArray<juce::TextButton> buttons;
    std::unique_ptr<juce::Component> currentEditor;
    juce::WeakReference<MultiChannelAudioBuffer> buffer;
};

} // namespace quor
