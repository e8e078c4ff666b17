/*
 * Builds a complete new list of slots before exchanging it for the current one, or moves new
 * definitions into the existing slot objects. Both changes happen under the controller's audio
 * lock, while construction stays outside it.
 */
#include "core/main_controller/automation/CustomAutomationSlots.h"

#include "core/main_controller/MainController.h"

namespace quor
{

juce::Result CustomAutomationSlots::setCustomAutomation (const juce::var& definitions)
{
    CustomAutomationData::List newList;
    auto result = juce::Result::ok();

    if (auto* a = definitions.getArray())
    {
        for (const auto& d : *a)
        {
            // The slot is constructed before it is added, so newList holds just the earlier slots
            // and its size equals the new slot's index.
            auto* slot = newList.add (new CustomAutomationData (newList, &controller, newList.size(), d));

            // A faulty slot stays in the list, which keeps indices in step with the definitions.
            if (result.wasOk() && slot->getLastResult().failed())
                result = slot->getLastResult();
        }
    }

    // Anything but an array installs an empty list and returns ok.
    setCustomAutomationSlots (std::move (newList));
    return result;
}

void CustomAutomationSlots::setCustomAutomationSlots (CustomAutomationData::List newList)
{
    {
        const juce::ScopedLock sl (controller.getAudioLockSection());
        slots.swapWith (newList);
    }

    // newList now holds the previous slots; they are released here, outside the lock.
}

void CustomAutomationSlots::updateSlotsInPlace (const CustomAutomationData::List& definitions)
{
    const juce::ScopedLock sl (controller.getAudioLockSection());

    for (int i = 0; i < juce::jmin (slots.size(), definitions.size()); ++i)
        slots.getUnchecked (i)->takeDefinitionFrom (*definitions.getUnchecked (i));
}

CustomAutomationData::Ptr CustomAutomationSlots::getCustomAutomationSlot (int index) const
{
    return slots[index];
}

int CustomAutomationSlots::getCustomAutomationIndex (const juce::String& id) const
{
    for (int i = 0; i < slots.size(); ++i)
        if (slots.getUnchecked (i)->getId() == id)
            return i;

    return -1;
}

int CustomAutomationSlots::getNumCustomAutomationSlots() const
{
    return slots.size();
}

void CustomAutomationSlots::updateAllFromConnections()
{
    // List order matters: a meta connection reads an earlier slot, which has already been
    // refreshed.
    for (auto* slot : slots)
        slot->updateFromConnectionValue (0);
}

} // namespace quor
