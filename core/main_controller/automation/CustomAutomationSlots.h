#pragma once

#include "core/main_controller/automation/CustomAutomationData.h"

namespace quor
{

/** The controller's one list of custom automation slots, replaced as a whole, and whether
    the custom data model is on. The user-preset handler switches the model on and hands
    this list out (UserPresetHandler::getCustomAutomationSlots); the MIDI controller
    automation and the macros address the same slots.

    Thread contract: setCustomAutomationSlots runs on the message thread (or the loading
    thread); it swaps the list under the controller's audio lock and releases the previous
    slots after the lock is left. The audio thread reads slots only while it holds the audio
    lock (the engine block does), so it never sees a list being replaced. Readers on the
    message thread need no lock: they are the only writers.
*/
class CustomAutomationSlots
{
public:
    explicit CustomAutomationSlots (MainController& mc) : controller (mc) {}

    bool isUsingCustomDataModel() const noexcept { return customDataModel.load(); }
    void setUsingCustomDataModel (bool shouldUse) noexcept { customDataModel.store (shouldUse); }

    /** Builds one slot per element of the definition array, in order (each sees the slots
        before it), and swaps the new list in. Returns the first slot error, if any. */
    juce::Result setCustomAutomation (const juce::var& definitions);

    void setCustomAutomationSlots (CustomAutomationData::List newList);

    /** Gives slot i the definition of definitions[i] in place (the lists have the same
        length; extra entries are ignored), under the audio lock. The slot objects stay, so
        host parameters made for them keep working. */
    void updateSlotsInPlace (const CustomAutomationData::List& definitions);

    /** Set by the front end once it made host parameters for the slots: from then on the
        list must not be replaced (the parameters hold the slots). */
    void setSlotsPublished() noexcept { published.store (true); }
    bool areSlotsPublished() const noexcept { return published.load(); }

    /** The slot at the index, or null. */
    CustomAutomationData::Ptr getCustomAutomationSlot (int index) const;

    /** The index of the first slot with the id, or -1. */
    int getCustomAutomationIndex (const juce::String& id) const;

    int getNumCustomAutomationSlots() const;

    /** Every slot takes its value back from its first connection (after a preset restored
        the modules the slots drive). Message or loading thread. */
    void updateAllFromConnections();

private:
    MainController& controller;
    std::atomic<bool> customDataModel { false };
    std::atomic<bool> published { false };
    CustomAutomationData::List slots;
};

} // namespace quor
