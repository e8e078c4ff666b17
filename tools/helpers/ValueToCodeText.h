#pragma once

#include <juce_core/juce_core.h>

namespace sigex::Types
{

/** The type codes the number formatter knows: 16 float, 32 double; any other code writes
    an integer. */
enum class ID : int
{
    Float = 16,
    Double = 32,
    Integer = 64
};

/** A number as source-code text. Double: an integer-valued number, or one above 10 in
    magnitude whose fractional part is below 0.001, as its integer part (truncated toward
    zero) followed by ".0"; any other number as juce::String's text of the double with
    trailing '0' characters removed. Float: the same followed by "f". Any other type id:
    the value's integer conversion in decimal. Allocates the text. */
juce::String valueToCodeText (const juce::var& value, ID typeId);

} // namespace sigex::Types
