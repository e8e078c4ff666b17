/*
 * Produces the text of a preset and, separately, tells whether XML can hold the tree. The text
 * method does not run the check itself, so a caller that needs the guarantee calls checkWritable
 * first. The check covers a tree's own type and properties before its children and returns the
 * first failure it meets.
 */
#include "core/main_controller/presets/PresetFileText.h"

#include <cmath>

namespace quor
{

namespace preset_text_detail
{
bool isCharacterXmlCannotCarry (juce::juce_wchar c) noexcept
{
    // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0 allows:
    // 0x09 passes, 0x0b does not.
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xfffe || c == 0xffff;
}
} // namespace preset_text_detail

juce::String PresetFileText::create (const juce::ValueTree& preset)
{
    auto xml = preset.createXml();

    if (xml == nullptr)
        return {};

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = lineWrapLength;

    // Carriage returns only ever come from the line ends: in values they are escaped.
    return xml->toString (format).removeCharacters ("\r");
}

juce::Result PresetFileText::checkWritable (const juce::ValueTree& tree)
{
    if (! juce::XmlElement::isValidXmlName (tree.getType().toString()))
        return juce::Result::fail ("the type " + tree.getType().toString().quoted() + " is no XML name");

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);

        if (! juce::XmlElement::isValidXmlName (name.toString()))
            return juce::Result::fail ("the property " + name.toString().quoted() + " is no XML name");

        const auto& value = tree.getProperty (name);

        // Only text needs the scan, because createXml writes binary values as base64, which holds
        // none of these characters.
        if (value.isString())
            for (auto c : value.toString())
                if (preset_text_detail::isCharacterXmlCannotCarry (c))
                    return juce::Result::fail ("the property " + name.toString() + " holds a character XML cannot carry");

        // JUCE's text form of NaN is undefined behaviour, and infinity reads back as a string.
        if (value.isDouble() && ! std::isfinite ((double) value))
            return juce::Result::fail ("the property " + name.toString() + " holds a number that is not finite");
    }

    for (const auto& child : tree)
    {
        const auto r = checkWritable (child);

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}

} // namespace quor
