/*
 * Chooses and builds the display for a connected processor. createContentFor first asks whether
 * the processor is an AnalyserEffect, and then the index picks one of three fixed views; otherwise
 * the index picks a display buffer, whose property object creates the editor. listIndexes names
 * the fixed views, so its order has to match the switch in createContentFor. A null result means
 * that there is nothing to show.
 */
#include "frontend/panels/AudioAnalyserPanel.h"

#include "core/processors/ProcessorWithExternalData.h"
#include "modules/effects/AnalyserEffect.h"

namespace quor
{

namespace
{
FloatingTileContent* createAudioAnalyserPanel (FloatingTile* parent)
{
    return new AudioAnalyserPanel (parent);
}
} // namespace

AudioAnalyserPanel::AudioAnalyserPanel (FloatingTile* parent) : PanelWithProcessorConnection (parent)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xff333333));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0xff888888));
    setDefaultColour (ColourHolder::itemColour2, juce::Colour (0xff444444));
}

AudioAnalyserPanel::~AudioAnalyserPanel() = default;

void AudioAnalyserPanel::registerWithFloatingTiles()
{
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (getPanelId(), createAudioAnalyserPanel);
}

void AudioAnalyserPanel::listConnectableProcessors (juce::StringArray& moduleList)
{
    fillModuleListWithType<AnalyserEffect> (moduleList);
}

void AudioAnalyserPanel::listIndexes (juce::StringArray& indexList)
{
    indexList.addArray ({ "Goniometer", "Oscilloscope", "Spectral Analyser" });
}

juce::Component* AudioAnalyserPanel::createContentFor (int index)
{
    auto* p = getConnectedProcessor();
    std::unique_ptr<juce::Component> c;

    if (dynamic_cast<AnalyserEffect*> (p) != nullptr)
    {
        switch (index)
        {
            case 0: c = std::make_unique<Goniometer> (p); break;
            case 1: c = std::make_unique<Oscilloscope> (p); break;
            case 2: c = std::make_unique<FFTDisplay> (p); break;
            default: return nullptr;
        }
    }
    else if (auto* holder = dynamic_cast<ProcessorWithExternalData*> (p))
    {
        using DataType = ProcessorWithExternalData::DataType;

        // Rejects a negative index as well as one at or past the count: with two buffers, 0 and 1
        // pass and 2 gives no content.
        if (! juce::isPositiveAndBelow (index, holder->getNumDataObjects ((int) DataType::DisplayBuffer)))
            return nullptr;

        auto* buffer = holder->getDisplayBuffer (index);
        auto* properties = buffer != nullptr ? buffer->getPropertyObject() : nullptr;
        // Held by a unique_ptr until it proves to be a Component, so an editor that is not one is
        // deleted here and c stays null.
        std::unique_ptr<ComplexDataUIBase::EditorBase> editor (properties != nullptr ? properties->createEditor() : nullptr);

        if (auto* component = dynamic_cast<juce::Component*> (editor.get()))
        {
            editor.release();
            c.reset (component);
            dynamic_cast<ComplexDataUIBase::EditorBase*> (component)->setComplexDataUIBase (buffer);
            component->setColour (0, getColour (ColourHolder::bgColour));
            component->setColour (1, getColour (ColourHolder::itemColour1));
            component->setColour (2, getColour (ColourHolder::itemColour2));
        }
    }

    // JUCE does not paint what lies behind an opaque component, so even alpha 0xfe has to leave
    // the flag off.
    if (c != nullptr && getColour (ColourHolder::bgColour).getAlpha() == 0xff)
        c->setOpaque (true);

    return c.release();
}

} // namespace quor
