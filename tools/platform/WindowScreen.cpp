/*
 * Tests for a usable screen before a window is made, and logs the text when there is none.
 */
#include "WindowScreen.h"

#include "tools/platform/XDisplayName.h"

namespace quor
{

bool WindowScreen::isAvailable()
{
    // The name is tested first because getInstance creates JUCE's desktop when there is none yet.
    return XDisplayName::isNamed() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

bool WindowScreen::isAvailableFor (const juce::String& what)
{
    if (isAvailable())
        return true;

    juce::Logger::writeToLog (what + ": this needs a window and there is no screen to show one on, so it is not opened");
    return false;
}

void WindowScreen::showMessageBoxAsync (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    if (! isAvailable())
    {
        // The log line carries no trace of the icon.
        juce::Logger::writeToLog (title + ": " + message);
        return;
    }

    juce::AlertWindow::showMessageBoxAsync (icon, title, message);
}

} // namespace quor
