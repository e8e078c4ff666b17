/*
 * Checks that connecting a parameter to a macro takes it away from the macro that had it before,
 * and that the change reaches listeners and the undo history. The tests connect through the root
 * chain's connectAttributeToMacro or addControlledParameter, or put entries straight into a macro
 * with addParameter, then read the macros back. Notifications to SlotOneRecorder arrive
 * asynchronously, so those tests pump messages before they read its count.
 */
#include "AutomationTestSupport.h"

#include "core/main_controller/automation/CustomAutomationSlots.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
struct SlotOneRecorder : Processor::OtherListener
{
    explicit SlotOneRecorder (Processor& p) : OtherListener (p, 1) {}
    void otherChange (Processor*) override { ++heard; }
    int heard = 0;
};

// Returns the macro that holds the parameter, or -1. The loop does not stop at the first hit, so a
// second holder fails the expectation; the highest index is then returned.
int macroHolding (AutomationFixture& f, Processor* p, int parameterIndex)
{
    int found = -1;

    for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
    {
        if (f.root->getMacroControlData (i)->hasParameter (p, parameterIndex))
        {
            EXPECT_EQ (found, -1) << "a parameter belongs to at most one macro";
            found = i;
        }
    }

    return found;
}
} // namespace

TEST (MacroAssignment, AParameterMovesToTheMacroItIsAssignedTo)
{
    AutomationFixture f;
    SlotOneRecorder gainHeard (*f.gain), rootHeard (*f.root);

    f.root->connectAttributeToMacro (2, "Gain1", 0, "Gain", {}, makeRange (0.0, 1.0));
    EXPECT_EQ (macroHolding (f, f.gain, 0), 2);
    EXPECT_TRUE (f.root->getMacroControlData (2)->getParameter (0)->isReadOnly());
    EXPECT_FALSE (f.root->getMacroControlData (2)->getParameter (0)->isCustomAutomation());

    // Both the processor and the root chain hear the change (slot 1, asynchronously).
    ASSERT_TRUE (pumpUntil ([&] { return gainHeard.heard > 0 && rootHeard.heard > 0; }));

    f.root->connectAttributeToMacro (5, "Gain1", 0, "Gain", {}, makeRange (0.0, 1.0));
    EXPECT_EQ (macroHolding (f, f.gain, 0), 5);
    EXPECT_EQ (f.root->getMacroControlData (2)->getNumParameters(), 0);

    // Again to the same macro: removed and added back, still one connection.
    f.root->connectAttributeToMacro (5, "Gain1", 0, "Gain", {}, makeRange (0.0, 1.0));
    EXPECT_EQ (f.root->getMacroControlData (5)->getNumParameters(), 1);

    // Another parameter of the same processor is independent.
    f.root->connectAttributeToMacro (1, "Gain1", 1, "Balance", {}, makeRange (0.0, 1.0));
    EXPECT_EQ (macroHolding (f, f.gain, 0), 5);
    EXPECT_EQ (macroHolding (f, f.gain, 1), 1);
}

TEST (MacroAssignment, AnUnknownProcessorChangesAndSendsNothing)
{
    AutomationFixture f;
    SlotOneRecorder rootHeard (*f.root);

    f.root->connectAttributeToMacro (0, "NoSuchModule", 0, "Gain", {}, makeRange (0.0, 1.0));

    for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
        EXPECT_EQ (f.root->getMacroControlData (i)->getNumParameters(), 0);

    // The notification is asynchronous, so a count of zero means something only after messages had
    // time to arrive.
    pumpMessages (100);
    EXPECT_EQ (rootHeard.heard, 0);
}

TEST (MacroAssignment, HasParameterMatchesProcessorAndIndex)
{
    AutomationFixture f;
    auto* m = f.root->getMacroControlData (3);
    m->addParameter (f.filter, 0, "Frequency", {}, makeRange (0.0, 1.0), true, false, dispatch::DispatchType::dontDispatch);

    // Both parts must match: the same processor with another index and another processor with the
    // same index are both refused.
    EXPECT_TRUE (m->hasParameter (f.filter, 0));
    EXPECT_FALSE (m->hasParameter (f.filter, 1));
    EXPECT_FALSE (m->hasParameter (f.gain, 0));
}

TEST (MacroAssignment, TheLowestMacroWinsACustomAutomationSlotAndDeadEntriesAreSkipped)
{
    AutomationFixture f;
    auto& slots = f.mc.getCustomAutomationSlots();
    slots.setUsingCustomDataModel (true);
    ASSERT_TRUE (slots.setCustomAutomation (juce::JSON::parse (R"([
        {"ID": "Other", "connections": []},
        {"ID": "Drive", "min": 0, "max": 24, "connections": []}])")).wasOk());

    // For a slot connection the index is the slot's position in the JSON array, so 1 is Drive. The
    // final true marks the entry as custom automation.
    const auto connectSlot = [&] (int macro, Processor* p, int slot, const char* name)
    {
        f.root->getMacroControlData (macro)->addParameter (p, slot, name, {}, makeRange (0.0, 24.0), true, true,
                                                           dispatch::DispatchType::dontDispatch);
    };

    EXPECT_EQ (f.root->getMacroIndexForCustomAutomation ("Drive"), -1);

    // Added with the higher macro first: a search by order of insertion would answer 6, a search
    // by macro index answers 4.
    connectSlot (6, f.root.get(), 1, "Drive");
    connectSlot (4, f.root.get(), 1, "Drive");
    EXPECT_EQ (f.root->getMacroIndexForCustomAutomation ("Drive"), 4);
    EXPECT_EQ (f.root->getMacroIndexForCustomAutomation ("Other"), -1);

    // An entry of a deleted processor on a lower macro does not count.
    auto* doomed = f.add<TestGain> ("Doomed");
    connectSlot (1, doomed, 1, "Drive");
    EXPECT_EQ (f.root->getMacroIndexForCustomAutomation ("Drive"), 1);
    f.root->getHandler()->remove (doomed);
    // Deletion is deferred, so the entry on macro 1 is sure to be dead only after this wait. The
    // lookup then passes over it and finds macro 4.
    TreeFixture::waitForDeferredDeletions();
    EXPECT_EQ (f.root->getMacroIndexForCustomAutomation ("Drive"), 4);
}

TEST (MacroAssignment, AnUndoableConnectionRecordsEachWayAndUndoGivesBackWhatItReplaced)
{
    struct Heard : MacroControlBroadcaster::MacroConnectionListener
    {
        void onMacroConnectionChange (int macro, Processor*, int parameter, bool wasAdded) override
        {
            changes.add (juce::String (wasAdded ? "+" : "-") + juce::String (macro) + ":" + juce::String (parameter));
        }

        juce::StringArray changes;
    };

    AutomationFixture f;
    Heard heard;
    f.root->addMacroConnectionListener (&heard);
    juce::UndoManager undo;
    auto& records = f.root->getLastConnectionChanges();

    // records is a reference, so the lambda reads the latest change at the time of the call. A
    // move from macro 2 to 5 reads "-2:Gain1 +5:Gain1".
    auto recordsText = [&records] {
        juce::StringArray s;

        for (const auto& r : records)
            s.add (juce::String (r.wasAdded ? "+" : "-") + juce::String (r.macroIndex) + ":" + r.processor->getId());

        return s.joinIntoString (" ");
    };

    // A fresh parameter: one record each way.
    undo.beginNewTransaction();
    // The range ends at 0.5 while the later move uses 1.0, so the undo check can tell the old
    // connection from a new one.
    f.root->addControlledParameter (2, "Gain1", 0, "Gain", {}, makeRange (0.0, 0.5), &undo);
    EXPECT_EQ (recordsText(), "+2:Gain1");
    EXPECT_TRUE (f.root->getMacroControlData (2)->isParameterConnected (f.gain, 0));
    EXPECT_EQ (heard.changes, juce::StringArray ({ "+2:0" }));

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (recordsText(), "-2:Gain1");
    EXPECT_FALSE (f.root->getMacroControlData (2)->isParameterConnected (f.gain, 0));
    EXPECT_EQ (heard.changes, juce::StringArray ({ "+2:0", "-2:0" }));

    ASSERT_TRUE (undo.redo());
    EXPECT_TRUE (f.root->getMacroControlData (2)->isParameterConnected (f.gain, 0));

    // Moving it to macro 5 replaces the connection of macro 2; undo gives it back with its range.
    f.root->getMacroControlData (2)->setConnectionInverted (0, true);
    // A transaction of its own, so that the undo below takes back the move alone and not the first
    // connection too.
    undo.beginNewTransaction();
    f.root->addControlledParameter (5, "Gain1", 0, "Gain", {}, makeRange (0.0, 1.0), &undo);
    EXPECT_EQ (recordsText(), "-2:Gain1 +5:Gain1");
    EXPECT_EQ (macroHolding (f, f.gain, 0), 5);

    ASSERT_TRUE (undo.undo());
    // Undo runs the move backwards: the record of macro 5 losing the parameter comes before the
    // one of macro 2 getting it back.
    EXPECT_EQ (recordsText(), "-5:Gain1 +2:Gain1");
    EXPECT_EQ (macroHolding (f, f.gain, 0), 2);
    auto* back = f.root->getMacroControlData (2)->getParameter (0);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getParameterRange().end, 0.5);
    EXPECT_TRUE (back->isInverted());

    // No undo manager: the same move, done at once.
    f.root->addControlledParameter (7, "Filter1", 1, "Q", {}, makeRange (0.0, 1.0), nullptr);
    EXPECT_TRUE (f.root->getMacroControlData (7)->isParameterConnected (f.filter, 1));
    // heard was declared after f and is destroyed first, so it has to leave the root's listener
    // list here.
    f.root->removeMacroConnectionListener (&heard);
}
