/*
 * Turns a JUCE key press into a fresh script object, sorting its text character with the
 * wide-character tests and copying key code, description and modifiers beside it.
 */
#include "scripting/content/KeyPressEventObject.h"

#include <cwctype>

namespace quor
{

juce::var KeyPressEventObject::create (const juce::KeyPress& key)
{
    const auto c = (std::wint_t) (key.getTextCharacter() & 0xffff);
    // A key without a text character gives 0 here, which is not printable, so character stays
    // empty and specialKey is true.
    const bool printable = std::iswprint (c) != 0;

    auto* object = new juce::DynamicObject();
    // The var holds the reference from here on, so the object lives as long as the result.
    juce::var result (object);

    object->setProperty ("isFocusChange", false);
    object->setProperty ("character", printable ? juce::String::charToString ((juce::juce_wchar) c) : juce::String());
    object->setProperty ("specialKey", ! printable);
    object->setProperty ("isWhitespace", std::iswspace (c) != 0);
    object->setProperty ("isLetter", std::iswalpha (c) != 0);
    object->setProperty ("isDigit", std::iswdigit (c) != 0);
    object->setProperty ("keyCode", key.getKeyCode());
    object->setProperty ("description", key.getTextDescription());
    object->setProperty ("shift", key.getModifiers().isShiftDown());
    object->setProperty ("cmd", key.getModifiers().isCommandDown());
    object->setProperty ("alt", key.getModifiers().isAltDown());
    return result;
}

} // namespace quor
