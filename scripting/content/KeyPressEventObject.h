#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The object a component's key-press callback receives for one key press: isFocusChange
    (false), character (the printable text character, else ""), specialKey, isWhitespace,
    isLetter, isDigit, keyCode, description, shift, cmd and alt, in that order.

    The character classes are those of the C library's wide-character tests, applied to
    the low 16 bits of the text character. No shared state: any thread.
*/
struct KeyPressEventObject
{
    static juce::var create (const juce::KeyPress& key);
};

} // namespace quor
