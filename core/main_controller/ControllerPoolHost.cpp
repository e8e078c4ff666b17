/*
 * Answers the pools by forwarding each call to the main controller's front-end handler, expansion
 * services or console, keeping no state of its own.
 */
#include "core/main_controller/ControllerPoolHost.h"

#include "core/main_controller/MainController.h"

namespace quor
{

const FileHandlerBase& ControllerPoolHost::getProjectFileHandler() const
{
    return mc.getFrontendHandler();
}

const FileHandlerBase* ControllerPoolHost::getExpansionFileHandler (const juce::String& name) const
{
    // A controller may have no expansion services; lookups then give null and the name list is
    // empty.
    auto* expansions = mc.getExpansionServices();
    return expansions != nullptr ? expansions->getExpansionFileHandler (name) : nullptr;
}

juce::StringArray ControllerPoolHost::getExpansionNames() const
{
    auto* expansions = mc.getExpansionServices();
    return expansions != nullptr ? expansions->getExpansionNames() : juce::StringArray();
}

void ControllerPoolHost::logMessage (const juce::String& message)
{
    mc.getConsoleHandler().writeToConsole (message, 1);
}

} // namespace quor
