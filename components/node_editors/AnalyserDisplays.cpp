#include "components/node_editors/AnalyserDisplays.h"

#include "nodeflow/nodes/analyse/Analysers.h"

#include <mutex>

namespace nodeflow::analyse::ui
{

juce::Colour getDefaultAnalyserColour (int colourId)
{
    switch (colourId)
    {
        case quor::RingBufferComponentBase::bgColour: return juce::Colour (0xFF333333);
        case quor::RingBufferComponentBase::fillColour: return juce::Colour (0xB2FFFFFF);
        case quor::RingBufferComponentBase::lineColour: return juce::Colours::white;
        default: return juce::Colours::transparentBlack;
    }
}

//==============================================================================
double simple_fft_display::getDisplaySampleRate() const
{
    if (rb != nullptr && rb->getSampleRate() > 0.0)
        return rb->getSampleRate();

    return 44100.0;
}

void simple_fft_display::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (getLocalBounds(), 1);
    drawSpectrum (g);
}

//==============================================================================
juce::Colour simple_gon_display::getColourForAnalyserBase (int colourId)
{
    if (currentLookAndFeel != nullptr && currentLookAndFeel->isColourSpecified (colourId))
        return currentLookAndFeel->findColour (colourId);

    return getDefaultAnalyserColour (colourId);
}

//==============================================================================
const std::vector<AnalyserEditorEntry>& getAnalyserEditorTable()
{
    static const std::vector<AnalyserEditorEntry> table {
        { "analyse.fft", &fft_editor::createExtraComponent },
        { "analyse.oscilloscope", &osc_editor::createExtraComponent },
        { "analyse.goniometer", &gon_editor::createExtraComponent },
    };

    return table;
}

void registerAnalyserEditors()
{
    static std::once_flag once;

    std::call_once (once, [] {
        for (const auto& e : getAnalyserEditorTable())
            NodeEditorRegistry::registerExtraEditor (e.factoryPath, e.creator);

        // The analyser types' own displays wherever their buffers are shown (the generic
        // display-buffer editor, its big popup, the ring-buffer panels).
        using namespace Helpers;
        DisplayComponents::setCreator (FFT::PropertyIndex, [] () -> quor::ComplexDataUIBase::EditorBase* { return new simple_fft_display(); });
        DisplayComponents::setCreator (Oscilloscope::PropertyIndex, [] () -> quor::ComplexDataUIBase::EditorBase* { return new simple_osc_display(); });
        DisplayComponents::setCreator (GonioMeter::PropertyIndex, [] () -> quor::ComplexDataUIBase::EditorBase* { return new simple_gon_display(); });
    });
}

} // namespace nodeflow::analyse::ui
