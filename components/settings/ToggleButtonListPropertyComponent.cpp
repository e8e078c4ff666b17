/*
 * Translates between a signed integer in a juce::Value and a column of toggles. refresh reads the
 * value into bits and shows them; a click changes one bit and writes the whole mask back.
 */
#include "ToggleButtonListPropertyComponent.h"

namespace quor
{

ToggleButtonListPropertyComponent::ToggleButtonListPropertyComponent (const juce::String& name, juce::Value v,
                                                                      const juce::StringArray& c)
    : juce::PropertyComponent (name, 25), list (c, this), value (v), choices (c)
{
    readValue();
    addAndMakeVisible (list);
    setPreferredHeight (list.getHeight());
    refresh();
}

void ToggleButtonListPropertyComponent::readValue()
{
    const auto stored = (juce::int64) value.getValue();
    // A stored -5 has magnitude 5, so choices 0 and 2 are on; switching choice 1 on then writes
    // -7.
    const auto magnitude = stored < 0 ? -stored : stored;

    bits.clear();

    for (int i = 0; i < 63; ++i)
        if (((magnitude >> i) & 1) != 0)
            bits.setBit (i);

    bits.setNegative (stored < 0);
}

void ToggleButtonListPropertyComponent::refresh()
{
    readValue();

    // Without dontSendNotification, showing the value would arrive as clicks and write it back.
    for (int i = 0; i < list.getNumButtons(); ++i)
        list.setValue (i, bits[i], juce::dontSendNotification);
}

void ToggleButtonListPropertyComponent::toggleButtonWasClicked (int index, bool newState)
{
    if (index < 0)
        return;

    bits.setBit (index, newState);

    juce::int64 magnitude = 0;

    for (int i = 0; i < 63; ++i)
        if (bits[i])
            magnitude |= (juce::int64) 1 << i;

    value.setValue (bits.isNegative() ? -magnitude : magnitude);
}

} // namespace quor
