#pragma once

#include "core/main_controller/automation/MPEData.h"
#include "core/main_controller/presets/UserPresetStateManager.h"
#include "tools/events/QuorEvent.h"
#include "tools/events/SafeChangeBroadcaster.h"
#include "tools/helpers/ValueToTextConverter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace quor
{

class MainController;
class Processor;

/** Maps MIDI controller numbers 0..127 to targets: a processor attribute, a macro control,
    or (under the custom data model) a custom automation slot. A target first waits for a
    controller (learnParameter); the next allowed number given to assignLearnedController
    takes it. Controller events then move their targets through a range with skew, interval
    and inversion. Saved as the "MidiAutomation" tree (module tree and user presets).

    Restoring reads outside bytes, so it is strict where the stored form is ambiguous:
    "Controller" outside 0..127 and "MacroIndex" outside -1..7 drop the entry (logged); a
    missing "MacroIndex" means no macro and a missing range 0..1; non-finite numbers fall
    back to the defaults and reversed ranges are put in order; at most
    maxEntriesPerController entries per controller are kept.

    Thread contract:
    - The assignments live in one table that is never changed in place: every change (learn,
      remove, restore, range and inversion edits) builds a new table apart, under the writer
      lock, and swaps it in under the controller's audio lock; the old table is deleted after
      the lock is left.
    - handleControllerEvent runs on the audio thread; it only tries the audio lock (the
      engine block already holds it, the section is re-entrant) and neither allocates nor
      blocks. Values reach attributes and slots with asynchronous notifications.
    - Everything else runs on the message or the loading thread and takes the writer lock.
*/
class MidiControllerAutomationHandler : public UserPresetStateManager,
                                        public SafeChangeBroadcaster
{
public:
    using MPEData = quor::MPEData;

    static constexpr int numControllers = 128;
    static constexpr int maxEntriesPerController = 128;

    /** One assignment of a controller number to a target. Two entries are equal when they
        have the same processor and attribute. */
    struct AutomationData : public RestorableObject
    {
        using Range = juce::NormalisableRange<double>;

        AutomationData();
        AutomationData (const AutomationData& other);
        AutomationData& operator= (const AutomationData& other);

        bool operator== (const AutomationData& other) const noexcept;

        /** Drops the target; the last applied value stays. */
        void clear();

        /** "Controller" with the keys in their stored order. */
        juce::ValueTree saveToValueTree() const override;

        /** Reads one stored entry (see the class comment for the strict rules); sets used. */
        void loadFromValueTree (const juce::ValueTree& v) override;

        /** False for a restored entry that must be dropped: controller outside 0..127 or
            macro index outside -1..7. */
        bool isRestorable() const noexcept;

        MainController* mainController = nullptr;
        juce::WeakReference<Processor> processor;
        int attribute = -1;
        Range parameterRange;
        Range fullRange;
        std::atomic<float> lastValue { -1.0f }; // written by the audio thread
        int macroIndex = -1;
        int ccNumber = -1;
        bool inverted = false;
        bool used = false;
        ValueToTextConverter converter;
    };

    explicit MidiControllerAutomationHandler (MainController& mc);
    ~MidiControllerAutomationHandler() override;

    //==============================================================================
    // Audio thread

    /** Applies one controller event; true when an entry took it and controllers are consumed. */
    bool handleControllerEvent (const QuorEvent& e);
    bool handleControllerEvent (int controllerNumber, int controllerValue);

    /** The value an entry's range gives a controller value (0..127): inversion, skew,
        interval and clamping in double precision. */
    static double getMappedValue (const AutomationData& a, int controllerValue);

    //==============================================================================
    // Learning and editing (message thread)

    void learnParameter (Processor* p, int attribute, const AutomationData::Range& range,
                         const ValueToTextConverter& converter, int macroIndex = -1);
    void assignLearnedController (int controllerNumber);
    void cancelLearning();
    bool isLearning() const;

    void removeAssignments (Processor* p, int attribute, dispatch::DispatchType n = dispatch::DispatchType::allQueues);

    int findControllerNumber (const Processor* p, int attribute) const;
    bool canAssignController (int controllerNumber) const;
    bool isControllerAllowed (int controllerNumber) const;
    bool hasControllerFilter() const;
    bool isAnyUsed() const noexcept { return anyUsed.load(); }

    juce::String getControllerDisplayName (int controllerNumber) const;
    const juce::String& getMenuPrefix() const noexcept { return menuPrefix; }
    void setMenuPrefix (const juce::String& prefix) { menuPrefix = prefix; }

    void setExclusive (bool shouldBeExclusive) noexcept { exclusive.store (shouldBeExclusive); }
    bool isExclusive() const noexcept { return exclusive.load(); }
    void setConsumeControllers (bool shouldConsume) noexcept { consumeControllers.store (shouldConsume); }
    void setControllerNames (const juce::StringArray& names) { controllerNames = names; }
    void setAllowedControllers (const juce::BigInteger& allowed) { allowedControllers = allowed; }

    /** Entries by flat index (numbers 0..127 in turn, assignment order within a number). */
    AutomationData getEntryAt (int flatIndex) const;
    bool setInvertedAt (int flatIndex, bool shouldBeInverted);
    bool setParameterRangeAt (int flatIndex, const AutomationData::Range& range);

    /** Removes exactly the entry at the flat index (removeAssignments would take every entry
        of the same processor and attribute: for a deleted processor, every dead one). */
    bool removeEntryAt (int flatIndex, dispatch::DispatchType n = dispatch::DispatchType::allQueues);
    int getNumEntries() const;

    /** Empties every controller and cancels learning; sends the change message. */
    void clear();

    //==============================================================================
    // State

    /** Holds a "MidiAutomation" tree until the module tree's targets exist. */
    void setUnloadedData (const juce::ValueTree& v);
    void applyUnloadedData();

    juce::ValueTree saveToValueTree() const override;

    /** A tree of another type is ignored. */
    void loadFromValueTree (const juce::ValueTree& v) override;

    juce::Identifier getStateId() const override { return "MidiAutomation"; }
    void resetState() override { clear(); }

    MPEData& getMPEData() noexcept { return mpeData; }

private:
    using Table = std::array<juce::Array<AutomationData>, numControllers>;

    /** Builds a copy of the table, lets the function change it and swaps it in when it
        returns true. Holds the writer lock. */
    template <typename Function>
    bool changeTable (Function&& f);

    void swapIn (std::unique_ptr<Table>& newTable);
    static bool tableHasUsedEntries (const Table& t);
    AutomationData* findEntry (Table& t, int flatIndex) const;

    MainController& mc;
    std::atomic<bool> exclusive { false };
    std::atomic<bool> consumeControllers { true };
    juce::StringArray controllerNames;
    juce::String menuPrefix { "MIDI CC" };
    juce::BigInteger allowedControllers;
    juce::ValueTree unloadedData;
    MPEData mpeData;
    std::atomic<bool> anyUsed { false };

    mutable juce::CriticalSection writerLock;
    std::unique_ptr<Table> table; // swapped under the audio lock, read by the audio thread
    AutomationData unlearnedData;  // under the writer lock

    JUCE_DECLARE_NON_COPYABLE (MidiControllerAutomationHandler)
};

} // namespace quor
