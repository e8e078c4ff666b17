#pragma once

#include "core/main_controller/automation/CustomAutomationData.h"

namespace quor
{

/** The custom data model's side of the user-preset handler that automation needs: whether
    the model is on, and the list of custom automation slots, replaced as a whole.

    This is the least interface the MIDI controller automation and the macros use; the
    user-preset handler's own slot list replaces it when the two are joined.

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

    /** The slot at the index, or null. */
    CustomAutomationData::Ptr getCustomAutomationSlot (int index) const;

    /** The index of the first slot with the id, or -1. */
    int getCustomAutomationIndex (const juce::String& id) const;

    int getNumCustomAutomationSlots() const;

private:
    MainController& controller;
    std::atomic<bool> customDataModel { false };
    CustomAutomationData::List slots;
};

} // namespace quor
