/*
 * Forwards macro naming and processor removal to the macro chain set at the time, and does nothing
 * to macros while none is set.
 */
#include "core/main_controller/automation/MacroManager.h"

#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/Processor.h"

namespace quor
{

MacroManager::MacroManager (MainController& mc)
    : midiHandler (std::make_unique<MidiControllerAutomationHandler> (mc))
{
}

MacroManager::~MacroManager() = default;

void MacroManager::setFrontendMacros (const juce::StringArray& names)
{
    setEnableMacroOnFrontend (! names.isEmpty());

    // An empty list only switches the flag off; names given earlier stay on the macros.
    if (names.isEmpty())
        return;

    if (auto* chain = getMacroChain())
        for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
            chain->getMacroControlData (i)->setMacroName (names[i]);
}

void MacroManager::removeMacroControlsFor (Processor* p)
{
    auto* chain = getMacroChain();

    if (chain == nullptr || p == nullptr || chain->getMacroOwner() == p)
        return;

    for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
        chain->getMacroControlData (i)->removeAllParametersOf (p);

    // Sent once after the loop, whether or not a connection was found.
    chain->sendMacroChangeMessage();
}

} // namespace quor
