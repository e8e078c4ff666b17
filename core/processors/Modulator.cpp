/*
 * Stores a modulator's colour and hands a fainter copy down the tree.
 */
#include "core/processors/Modulator.h"

namespace quor
{

void Modulator::setColour (juce::Colour c)
{
    colour = c;
    // Each level fades further: 255 becomes 204, then 163.
    const auto childAlpha = (juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * 0.8));

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* m = dynamic_cast<Modulator*> (getChildProcessor (i)))
            m->setColour (c.withAlpha (childAlpha));
}

} // namespace quor
