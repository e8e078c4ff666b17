/*
 * Registers with the MPE data at most once and undoes it on destruction; a non-null mpeData marks
 * the registration.
 */
#include "scripting/native_midi/MpeStateFollower.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MacroManager.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"

namespace quor
{

MpeStateFollower::~MpeStateFollower()
{
    if (mpeData != nullptr)
        mpeData->removeListener (this);
}

void MpeStateFollower::followMpeState (MainController* mc)
{
    if (mc == nullptr || mpeData != nullptr)
        return;

    mpeData = &mc->getMacroManager().getMidiControlAutomationHandler().getMPEData();
    mpeData->addListener (this);
    // Reading the state after registering means a switch in between is not missed.
    mpeEnabledChanged (mpeData->isEnabled());
}

} // namespace quor
