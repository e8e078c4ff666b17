#include "FrontendProcessorEditor.h"

#include "frontend/FrontendProcessor.h"
#include "tools/platform/ProductInfo.h"

namespace quor
{

FrontendProcessorEditor::FrontendProcessorEditor (FrontendProcessor& p)
    : juce::AudioProcessorEditor (p),
      owner (p)
{
    owner.registerOpenEditor();
    setOpaque (true);
    setSize (FrontendProcessor::interfaceWidth, FrontendProcessor::interfaceHeight);
}

FrontendProcessorEditor::~FrontendProcessorEditor()
{
    owner.unregisterOpenEditor();
}

void FrontendProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16181c));
    g.setColour (juce::Colour (0xffd8dde6));
    g.setFont (juce::Font (28.0f, juce::Font::bold));
    g.drawText (ProductInfo::productName, getLocalBounds(), juce::Justification::centred);
}

} // namespace quor
