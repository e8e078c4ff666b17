#pragma once

#include "tools/complex_data/ComplexDataUIBase.h"
#include "tools/complex_data/ComponentWithDefinedSize.h"
#include "tools/complex_data/FilterGraph.h"
#include "tools/complex_data/SliderPack.h"
#include "tools/complex_data/TableEditor.h"

namespace quor
{

/** The part every editor component of complex data shares: a component connected to one
    data object, which it holds weakly (the object may go first). Connecting repaints.

    The stand-in base of editors not built yet (the audio-file editor below): it keeps the
    data it shows and the look-and-feel it is given, and draws nothing.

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

/** The editor of an audio file or multi-sample set (quor::MultiChannelAudioBuffer): made
    without data, connected afterwards. */
class XYZMultiChannelAudioBufferEditor : public ComplexDataEditorComponent,
                                         public juce::Button::Listener
{
public:
    XYZMultiChannelAudioBufferEditor() = default;

    void buttonClicked (juce::Button*) override {}
};

} // namespace quor
