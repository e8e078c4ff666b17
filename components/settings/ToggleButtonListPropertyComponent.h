#pragma once

#include "components/settings/ToggleButtonList.h"

namespace quor
{

/** A property row that edits a set of on/off choices stored as one signed 64-bit bit mask in
    a juce::Value: bit n set means choice n is on. A negative value reads as its magnitude and
    is written back negated; only bits 0 ... 62 can be stored, so choices from 63 on are
    shown but never saved. Message thread only.
*/
class ToggleButtonListPropertyComponent : public juce::PropertyComponent,
                                          public ToggleButtonList::Listener
{
public:
    ToggleButtonListPropertyComponent (const juce::String& name, juce::Value value, const juce::StringArray& choices);

    /** Shows the value's bits on the toggles (without notifications). */
    void refresh() override;

    /** Sets or clears bit index and writes the mask back into the value. */
    void toggleButtonWasClicked (int index, bool newState) override;

    ToggleButtonList& getList() noexcept { return list; }

private:
    void readValue();

    juce::BigInteger bits;
    ToggleButtonList list;
    juce::Value value;
    juce::StringArray choices;
};

} // namespace quor
