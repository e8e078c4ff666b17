/*
 * Keeps juce_gui_basics out of the header, which needs only juce_core.
 */
#include "tools/platform/ClipboardText.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::outside_data
{

juce::String readClipboardText()
{
    return juce::SystemClipboard::getTextFromClipboard();
}

} // namespace quor::outside_data
