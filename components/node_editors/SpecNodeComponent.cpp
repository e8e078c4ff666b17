/*
 * Draws an analysis node's box: each timer tick asks for a repaint, and each paint rebuilds the
 * text from the node's current rows, so no text is cached here. The factory looks up the shared
 * updater through the node's network and passes it on; the constructor starts the timer only when
 * there is one.
 */
#include "SpecNodeComponent.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "core/main_controller/MainController.h"
#include "node_network/core/DspNetwork.h"

namespace nodeflow::analyse
{

SpecNodeComponent::SpecNodeComponent (SpecNode* node, quor::PooledUIUpdater* updater)
    : NodeComponent (node),
      SimpleTimer (updater, false)
{
    if (updater != nullptr)
        start();
}

juce::Component* SpecNodeComponent::createComponent (NodeBase* node)
{
    auto* spec = dynamic_cast<SpecNode*> (node);

    if (spec == nullptr)
        return nullptr;

    quor::PooledUIUpdater* updater = nullptr;

    if (auto* network = node->getRootNetwork())
        if (auto* mc = network->getMainController())
            updater = mc->getGlobalUIUpdater();

    return new SpecNodeComponent (spec, updater);
}

juce::AttributedString SpecNodeComponent::createText() const
{
    juce::AttributedString s;
    auto* node = dynamic_cast<SpecNode*> (getNode());

    if (node == nullptr)
        return s;

    const auto rows = node->getTextRows();
    const auto labelFont = quor::FrameworkFonts::getLatoBold (14.0f);
    const auto valueFont = juce::Font ("Consolas", 14.0f, juce::Font::plain);

    // Rows come in label and value pairs. The i + 1 bound drops an unpaired last label: with 5
    // rows, 0-1 and 2-3 are drawn and row 4 is left out.
    for (int i = 0; i + 1 < rows.size(); i += 2)
    {
        s.append (rows[i], labelFont, juce::Colours::white.withAlpha (0.6f));
        s.append (rows[i + 1], valueFont, juce::Colours::white.withAlpha (0.9f));
    }

    return s;
}

void SpecNodeComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // Capping the header at the full height keeps h - hh from going negative in a very short box.
    const auto hh = juce::jmin (h, headerHeight);
    g.fillAll (juce::Colour (0xff353535));
    drawTopBodyGradient (g, juce::Rectangle<int> (0, hh, w, h - hh).toFloat(), 0.15f, 15.0f);
    g.setColour (getOutlineColour());
    g.drawRect (getLocalBounds(), 1);
    g.setColour (juce::Colour (0x69181818));
    g.drawRect (juce::Rectangle<int> (2, hh + 1, w - 4, h - hh - 3), 1);

    // The text below is inset 10 pixels further on each side.
    const auto textBox = juce::Rectangle<int> (10, hh + 10, juce::jmax (0, w - 20), juce::jmax (0, h - hh - 20));
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (textBox);
    g.setColour (juce::Colour (0xff060609));
    g.drawRect (textBox, 1);
    createText().draw (g, juce::Rectangle<int> (20, hh + 20, juce::jmax (0, w - 40), juce::jmax (0, h - hh - 40)).toFloat());
}

} // namespace nodeflow::analyse
