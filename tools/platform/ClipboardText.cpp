#include "tools/platform/ClipboardText.h"

#include "tools/text/Utf8.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::outside_data
{

juce::String readClipboardText()
{
    const auto text = juce::SystemClipboard::getTextFromClipboard();

    if (utf8::findInvalidByte (text) < 0)
        return text;

    return utf8::toTextReplacingInvalid (text.toRawUTF8(), std::strlen (text.toRawUTF8()));
}

} // namespace quor::outside_data
