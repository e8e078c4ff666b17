#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** A sound generator that plays banks of wavetables and can name them. The wavetable synth
    (a higher area) implements it, so code below that area (the scripts' Engine object) can
    list the banks of the first such generator of a tree without knowing its class.

    Thread contract: the message or scripting thread; the list may read the bank folder.
*/
class WavetableListSource
{
public:
    virtual ~WavetableListSource() = default;

    /** The bank names in the generator's own order (empty when it has none). */
    virtual juce::StringArray getWavetableList() const = 0;
};

} // namespace quor
