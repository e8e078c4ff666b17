/*
 * Follows MIDI controller numbers through the automation handler: a parameter is put into learn
 * mode, the next controller number creates an entry for it, and later events on that number are
 * mapped through the entry's range and set on a processor attribute, or passed raw to a macro.
 * AutomationFixture supplies the handler with a root synth, a filter and a gain as targets. Other
 * tests save and restore the entry table as a ValueTree, including damaged trees. The last two
 * cover the audio side: no allocation while events are handled, and table restores on one thread
 * while another applies events.
 */
#include "AutomationTestSupport.h"

#include "core/main_controller/automation/CustomAutomationSlots.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quor;
using namespace quor::test;

namespace
{
// Goes through the two learn steps a user would trigger, so the exclusive and allowed-controller
// rules apply here too: with a number that isn't allowed, no entry is made. A macroIndex of -1
// means the entry drives the attribute itself.
void assign (MidiControllerAutomationHandler& h, Processor* p, int attribute, const juce::NormalisableRange<double>& range, int cc, int macroIndex = -1)
{
    h.learnParameter (p, attribute, range, {}, macroIndex);
    h.assignLearnedController (cc);
}

// The root type matters, as the handler ignores a tree of any other type. Children are passed as
// raw XML so that tests can write entries the handler would never save.
juce::ValueTree midiTree (const juce::String& children)
{
    return juce::ValueTree::fromXml ("<MidiAutomation>" + children + "</MidiAutomation>");
}
} // namespace

TEST (MidiAutomation, ControllerValuesMapThroughTheEntryRange)
{
    struct Case
    {
        const char* name;
        juce::NormalisableRange<double> range;
        bool inverted;
        int controllerValue;
        double expected;
    };

    // The controller value becomes a position, value / 127, which is flipped if inverted, then
    // converted by the range and snapped to its interval. 64 is slightly above the middle: 64/127
    // = 0.5039. With skew 0.5 the exponent is 1/0.5 = 2, giving about 25.4 of 100. With interval 3
    // the top value 10 snaps to 9, the nearest step from the start.
    const Case cases[] = {
        { "plain top", makeRange (0, 1), false, 127, 1.0 },
        { "plain bottom", makeRange (0, 1), false, 0, 0.0 },
        { "inverted top", makeRange (0, 1), true, 127, 0.0 },
        { "inverted bottom", makeRange (0, 1), true, 0, 1.0 },
        { "interval rounds 5.04 to 5", makeRange (0, 10, 1), false, 64, 5.0 },
        { "offset range", makeRange (-12, 12), false, 127, 12.0 },
        { "skew 0.5 squares the position", makeRange (0, 100, 0, 0.5), false, 64, 100.0 * (64.0 / 127.0) * (64.0 / 127.0) },
        { "interval snaps at the end", makeRange (0, 10, 3), false, 127, 9.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiControllerAutomationHandler::AutomationData a;
        a.parameterRange = c.range;
        a.inverted = c.inverted;
        EXPECT_NEAR (MidiControllerAutomationHandler::getMappedValue (a, c.controllerValue), c.expected, 1.0e-9);
    }
}

TEST (MidiAutomation, EventsSetAttributesOnceAndMacrosGetTheRawValue)
{
    AutomationFixture f;
    auto& h = f.midi();

    assign (h, f.filter, 0, makeRange (0, 10, 1), 7);
    assign (h, f.gain, 1, makeRange (0, 1), 11, 3);
    // Entries are indexed in controller order, so index 0 is number 7 and index 1 is number 11.
    h.setInvertedAt (1, true); // the macro entry: inversion does not apply to macros

    EXPECT_TRUE (h.isAnyUsed());
    EXPECT_EQ (h.getNumEntries(), 2);
    EXPECT_EQ (h.findControllerNumber (f.filter, 0), 7);
    EXPECT_EQ (h.findControllerNumber (f.filter, 1), -1);

    EXPECT_TRUE (h.handleControllerEvent (QuorEvent (QuorEvent::Type::Controller, 7, 64, 1)));
    EXPECT_EQ (f.filter->getAttribute (0), 5.0f);

    // The same mapped value is not set again: a change made elsewhere stays.
    f.filter->setAttribute (0, 99.0f, dispatch::DispatchType::dontDispatch);
    // 63/127 * 10 = 4.96 rounds to 5, the value 64 gave before. Since the mapped value hasn't
    // changed, nothing is set and the 99 survives. 127 then maps to 10 and is applied.
    h.handleControllerEvent (7, 63);
    EXPECT_EQ (f.filter->getAttribute (0), 99.0f);
    h.handleControllerEvent (7, 127);
    EXPECT_EQ (f.filter->getAttribute (0), 10.0f);

    // The macro receives 100 itself: neither the 0..1 range nor the inversion, which would give
    // 27, is applied. The gain attribute named in the entry isn't touched.
    EXPECT_TRUE (h.handleControllerEvent (11, 100));
    EXPECT_EQ (f.root->getMacroControlData (3)->getValue(), 100.0f);
    EXPECT_EQ (f.gain->getAttribute (1), 0.0f);

    // Unassigned numbers, other event types and numbers outside 0..127 are not consumed.
    EXPECT_FALSE (h.handleControllerEvent (8, 10));
    EXPECT_FALSE (h.handleControllerEvent (QuorEvent (QuorEvent::Type::NoteOn, 7, 64, 1)));
    EXPECT_FALSE (h.handleControllerEvent (128, 10));
    EXPECT_FALSE (h.handleControllerEvent (-1, 10));

    // The return value tells whether the event was consumed, not whether it was applied, so the
    // two are checked separately.
    h.setConsumeControllers (false);
    EXPECT_FALSE (h.handleControllerEvent (7, 0));
    EXPECT_EQ (f.filter->getAttribute (0), 0.0f); // applied, just not consumed

    // A dead target does nothing and is not consumed.
    h.setConsumeControllers (true);
    // The entry for number 7 outlives its target. f.filter must not be used after this line.
    f.root->getHandler()->remove (f.filter, true);
    EXPECT_FALSE (h.handleControllerEvent (7, 50));
}

TEST (MidiAutomation, LearningExclusiveAndAllowedControllers)
{
    AutomationFixture f;
    auto& h = f.midi();

    // Learning waits for a number, then is done.
    h.learnParameter (f.gain, 0, makeRange (0, 1), {});
    EXPECT_TRUE (h.isLearning());
    h.assignLearnedController (20);
    EXPECT_FALSE (h.isLearning());
    h.assignLearnedController (21); // nothing waits
    EXPECT_EQ (h.getNumEntries(), 1);

    // Cancelling drops the waiting parameter, so number 22 finds nothing to assign.
    h.learnParameter (f.gain, 0, makeRange (0, 1), {});
    h.cancelLearning();
    h.assignLearnedController (22);
    EXPECT_EQ (h.getNumEntries(), 1);

    // Non-exclusive: a number drives several targets, an equal target is not added twice.
    assign (h, f.gain, 1, makeRange (0, 1), 20);
    assign (h, f.gain, 1, makeRange (0, 1), 20);
    EXPECT_EQ (h.getNumEntries(), 2);
    EXPECT_TRUE (h.canAssignController (20));

    // Exclusive: the number's targets are replaced, and a used number cannot be assigned.
    h.setExclusive (true);
    // Number 20 drives two gain attributes at this point, so it counts as used.
    EXPECT_FALSE (h.canAssignController (20));
    EXPECT_TRUE (h.canAssignController (30));
    // canAssignController only answers the question; learning number 20 still goes through and
    // replaces both gain entries, taking the count from 2 to 1.
    assign (h, f.filter, 2, makeRange (0, 1), 20);
    EXPECT_EQ (h.getNumEntries(), 1);
    EXPECT_EQ (h.getEntryAt (0).processor.get(), f.filter);
    // With exclusive mode off, being in use no longer blocks a number, so both queries in the loop
    // below can share one expected value.
    h.setExclusive (false);

    // Allowed controllers 1 and 11 only.
    juce::BigInteger allowed;
    allowed.setBit (1);
    allowed.setBit (11);
    h.setAllowedControllers (allowed);
    EXPECT_TRUE (h.hasControllerFilter());

    // The last two numbers lie outside 0..127 and must give false rather than be looked up.
    const std::pair<int, bool> allowedCases[] = { { 1, true }, { 11, true }, { 7, false }, { 12, false }, { -1, false }, { 200, false } };

    for (const auto& [cc, expected] : allowedCases)
    {
        EXPECT_EQ (h.isControllerAllowed (cc), expected) << cc;
        EXPECT_EQ (h.canAssignController (cc), expected) << cc;
    }

    // Number 7 isn't in the allowed set, so the learn attempt leaves no entry behind. The same
    // attribute is then accepted on 11.
    assign (h, f.filter, 0, makeRange (0, 1), 7);
    EXPECT_EQ (h.findControllerNumber (f.filter, 0), -1);
    assign (h, f.filter, 0, makeRange (0, 1), 11);
    EXPECT_EQ (h.findControllerNumber (f.filter, 0), 11);

    // Display names.
    EXPECT_EQ (h.getControllerDisplayName (74), "CC#74");
    // Names are matched by position from controller 0, so "Breath" belongs to number 1. Numbers
    // past the end of the list fall back to the CC# form.
    h.setControllerNames ({ "Mod", "Breath" });
    EXPECT_EQ (h.getControllerDisplayName (1), "Breath");
    EXPECT_EQ (h.getControllerDisplayName (2), "CC#2");
    EXPECT_EQ (h.getMenuPrefix(), "MIDI CC");

    // Removing every entry of a target.
    h.removeAssignments (f.filter, 0);
    EXPECT_EQ (h.findControllerNumber (f.filter, 0), -1);
    h.removeAssignments (f.filter, 2);
    EXPECT_EQ (h.getNumEntries(), 0);
    EXPECT_FALSE (h.isAnyUsed());
}

// A flat index counts through all entries by ascending controller number, here 3, 3, 50, although
// 50 was assigned first. An index is therefore only good until the table changes: adding a lower
// number moves the later ones up.
TEST (MidiAutomation, FlatIndexAccess)
{
    AutomationFixture f;
    auto& h = f.midi();
    assign (h, f.gain, 0, makeRange (0, 1), 50);
    assign (h, f.gain, 1, makeRange (0, 1), 3);
    assign (h, f.filter, 0, makeRange (0, 1), 3);

    // Numbers in order, assignment order within a number.
    EXPECT_EQ (h.getEntryAt (0).attribute, 1);
    EXPECT_EQ (h.getEntryAt (1).processor.get(), f.filter);
    EXPECT_EQ (h.getEntryAt (2).ccNumber, 50);
    // An index out of range gives an entry with used set to false, so callers have to check that
    // flag before reading the rest.
    EXPECT_FALSE (h.getEntryAt (3).used);
    EXPECT_FALSE (h.getEntryAt (-1).used);

    EXPECT_TRUE (h.setParameterRangeAt (2, makeRange (0.25, 0.5)));
    EXPECT_FALSE (h.setParameterRangeAt (3, makeRange (0, 1)));
    EXPECT_FALSE (h.setInvertedAt (9, true));

    // 127 maps to the end of the narrowed range 0.25..0.5, not of the 0..1 it was learned with.
    h.handleControllerEvent (50, 127);
    EXPECT_EQ (f.gain->getAttribute (0), 0.5f);
}

TEST (MidiAutomation, GoldenTreeAndRoundTrip)
{
    AutomationFixture f;
    auto& h = f.midi();

    ValueToTextConverter percent;
    percent.active = true;
    percent.itemList = { "Off", "On" };

    // The range given when learning becomes the full range. The next range call narrows only the
    // active part, which is why the saved entry has Start 1.0 and End 2.0 but keeps FullStart 0.5
    // and FullEnd 4.0.
    h.learnParameter (f.filter, 1, makeRange (0.5, 4.0, 0.5, 2.0), percent);
    h.assignLearnedController (74);
    h.setParameterRangeAt (0, makeRange (1.0, 2.0, 0.5, 2.0));
    h.setInvertedAt (0, true);
    // This entry has the lower number 1 and moves the filter entry from index 0 to 1, so the two
    // edits at index 0 have to come before it.
    assign (h, f.gain, 0, makeRange (0, 1), 1, 2);

    const auto saved = h.saveToValueTree();

    // The converter is stored as encoded text, so it is decoded and compared on its own, and the
    // golden tree below only carries a marker in its place.
    EXPECT_EQ (toGoldenXml (decodeConverterText (saved.getChild (1)["Converter"].toString())),
               "<ValueConverter items=\"Off&#10;On\" active=\"1\"/>");
    EXPECT_EQ (toGoldenXml (decodeConverterText (saved.getChild (0)["Converter"].toString())), R"(<ValueConverter active="0"/>)");

    // Attributes are saved by name and processors by id. The x delimiter is needed on some pieces
    // because the marker contains a closing bracket followed by a quote, which would end a plain
    // raw string.
    const juce::String expected =
        R"(<MidiAutomation>)"
        R"(<Controller Controller="1" Processor="Gain1" MacroIndex="2" Start="0.0" End="1.0" FullStart="0.0" FullEnd="1.0" )"
        R"x(Skew="1.0" Interval="0.0" Converter="(converter)" Attribute="Gain" Inverted="0"/>)x"
        R"(<Controller Controller="74" Processor="Filter1" MacroIndex="-1" Start="1.0" End="2.0" FullStart="0.5" FullEnd="4.0" )"
        R"x(Skew="2.0" Interval="0.5" Converter="(converter)" Attribute="Q" Inverted="1"/>)x"
        R"(</MidiAutomation>)";

    EXPECT_EQ (toGoldenXml (withMarkedProperty (saved, "Converter", "(converter)")), expected);

    h.clear();
    EXPECT_EQ (h.getNumEntries(), 0);
    h.loadFromValueTree (saved);
    // Saving again after the reload has to give the same text, converter included, so nothing is
    // lost or added on the way.
    EXPECT_EQ (toGoldenXml (h.saveToValueTree()), toGoldenXml (saved));
    EXPECT_EQ (h.getEntryAt (1).converter.itemList, juce::StringArray ({ "Off", "On" }));

    // The restored entry works: 127 inverted gives the start of 1..2.
    h.handleControllerEvent (74, 127);
    EXPECT_EQ (f.filter->getAttribute (1), 1.0f);
}

TEST (MidiAutomation, RestoreDropsOutOfRangeEntriesAndFillsDefaults)
{
    AutomationFixture f;
    auto& h = f.midi();
    ScopedLogCapture log;

    // Five of the nine children are dropped: controllers 200 and -1, macro indices 8 and -2, and
    // the child of another type. The four kept end up in controller order 1, 6, 7, 8, which is the
    // order of the index checks below.
    h.loadFromValueTree (midiTree (
        R"(<Controller Controller="200" Processor="Gain1" Attribute="Gain"/>)"
        R"(<Controller Controller="-1" Processor="Gain1" Attribute="Gain"/>)"
        R"(<Controller Controller="5" Processor="Gain1" MacroIndex="8" Attribute="Gain"/>)"
        R"(<Controller Controller="5" Processor="Gain1" MacroIndex="-2" Attribute="Balance"/>)"
        R"(<Controller Controller="6" Processor="Gain1" Attribute="Gain"/>)"
        R"(<Controller Controller="7" Processor="Filter1" Attribute="1" Start="nan" End="inf" Skew="-1" Interval="nan"/>)"
        R"(<Controller Controller="8" Processor="Filter1" Attribute="Mode" Start="3" End="1"/>)"
        R"(<Controller Processor="Filter1" Attribute="Frequency"/>)"
        R"(<NotAController Controller="9" Processor="Filter1" Attribute="Q"/>)"));

    EXPECT_TRUE (log.contains ("controller 200"));
    EXPECT_TRUE (log.contains ("macro index 8"));
    ASSERT_EQ (h.getNumEntries(), 4);

    // Controller missing: 1. No "MacroIndex": no macro. No range: 0..1.
    const auto defaultController = h.getEntryAt (0);
    EXPECT_EQ (defaultController.ccNumber, 1);
    EXPECT_EQ (defaultController.attribute, 0);

    const auto noMacro = h.getEntryAt (1);
    EXPECT_EQ (noMacro.ccNumber, 6);
    EXPECT_EQ (noMacro.macroIndex, -1);
    EXPECT_EQ (noMacro.parameterRange.start, 0.0);
    EXPECT_EQ (noMacro.parameterRange.end, 1.0);
    EXPECT_EQ (noMacro.fullRange.end, 1.0);

    // Each unusable number falls back on its own: start 0, end 1, skew 1 and interval 0. The
    // attribute was given as the text "1" and is taken as an index.
    const auto nonFinite = h.getEntryAt (2);
    EXPECT_EQ (nonFinite.attribute, 1);
    EXPECT_EQ (nonFinite.parameterRange.start, 0.0);
    EXPECT_EQ (nonFinite.parameterRange.end, 1.0);
    EXPECT_EQ (nonFinite.parameterRange.skew, 1.0);
    EXPECT_EQ (nonFinite.parameterRange.interval, 0.0);

    // The start and end of a reversed range are swapped, so 3..1 becomes 1..3.
    const auto reversed = h.getEntryAt (3);
    EXPECT_EQ (reversed.attribute, 2);
    EXPECT_EQ (reversed.parameterRange.start, 1.0);
    EXPECT_EQ (reversed.parameterRange.end, 3.0);

    // The entry without a macro drives its attribute, not macro 1.
    h.handleControllerEvent (6, 127);
    // Index 0 is the first macro. Reading a missing MacroIndex as 0 would send the value there and
    // leave the gain unchanged.
    EXPECT_EQ (f.gain->getAttribute (0), 1.0f);
    EXPECT_EQ (f.root->getMacroControlData (0)->getValue(), 0.0f);

    // A tree of another type changes nothing.
    h.loadFromValueTree (juce::ValueTree ("MPEData"));
    EXPECT_EQ (h.getNumEntries(), 4);
}

TEST (MidiAutomation, RestoreBoundsEntriesPerController)
{
    AutomationFixture f;
    juce::StringArray names;

    // 200 distinct attribute names give every entry its own target, so entries are dropped because
    // of the limit and not as duplicates.
    for (int i = 0; i < 200; ++i)
        names.add ("P" + juce::String (i));

    f.root->getHandler()->add (new TestWide (&f.mc, "Wide", names), nullptr);

    juce::String children;

    for (int i = 0; i < 200; ++i)
        children << "<Controller Controller=\"3\" Processor=\"Wide\" Attribute=\"P" << i << "\"/>";

    ScopedLogCapture log;
    f.midi().loadFromValueTree (midiTree (children));
    // 200 entries less the 72 reported as dropped leaves 128 for one controller.
    EXPECT_EQ (f.midi().getNumEntries(), MidiControllerAutomationHandler::maxEntriesPerController);
    EXPECT_TRUE (log.contains ("dropped 72 entries"));
}

TEST (MidiAutomation, UnloadedDataIsSavedAsItIsUntilApplied)
{
    AutomationFixture f;
    auto& h = f.midi();
    assign (h, f.gain, 0, makeRange (0, 1), 1);

    const auto pending = midiTree (R"(<Controller Controller="9" Processor="Filter1" MacroIndex="-1" Attribute="Q"/>)");
    h.setUnloadedData (pending);
    // ValueTree's == compares the underlying shared object and not its contents, so this asks for
    // the very tree that was handed in. The active gain entry isn't part of what is saved while
    // data is pending.
    EXPECT_EQ (h.saveToValueTree(), pending);

    // Applying replaces the whole table, so the earlier gain entry on number 1 is gone. From then
    // on saving builds a tree from the table again.
    h.applyUnloadedData();
    EXPECT_EQ (h.findControllerNumber (f.filter, 1), 9);
    EXPECT_EQ (h.findControllerNumber (f.gain, 0), -1);
    EXPECT_NE (h.saveToValueTree(), pending);

    // The state-manager face.
    EXPECT_EQ (h.getStateId(), juce::Identifier ("MidiAutomation"));
    h.resetState();
    EXPECT_EQ (h.getNumEntries(), 0);
}

// With the custom data model in use, an entry on the root synth takes its attribute as a slot
// index. "First" is there so that "Cutoff" sits at index 1, where a lost index that fell back to 0
// would be noticed.
TEST (MidiAutomation, CustomSlotsAreAddressedByTheirIndexAndId)
{
    AutomationFixture f;
    auto& slots = f.mc.getCustomAutomationSlots();
    slots.setUsingCustomDataModel (true);
    ASSERT_TRUE (slots.setCustomAutomation (juce::JSON::parse (R"([
        {"ID": "First", "connections": []},
        {"ID": "Cutoff", "min": 20, "max": 20000, "connections": [{"processorId": "Filter1", "parameterId": "Frequency"}]}])")).wasOk());

    auto& h = f.midi();
    assign (h, f.root.get(), 1, makeRange (20, 20000), 21);
    // 127 maps to 20000, which is stored in slot 1 and passed on through its connection to the
    // filter's Frequency, attribute 0.
    h.handleControllerEvent (21, 127);
    EXPECT_EQ (slots.getCustomAutomationSlot (1)->getLastValue(), 20000.0f);
    EXPECT_EQ (f.filter->getAttribute (0), 20000.0f);

    // Saved with the slot id, restored by it.
    const auto saved = h.saveToValueTree();
    EXPECT_EQ (saved.getChild (0)["Attribute"].toString(), "Cutoff");
    h.clear();
    h.loadFromValueTree (saved);
    EXPECT_EQ (h.getEntryAt (0).attribute, 1);
}

TEST (MidiAutomation, TheAudioPathDoesNotAllocate)
{
    AutomationFixture f;
    auto& h = f.midi();
    assign (h, f.filter, 0, makeRange (0, 100), 7);
    assign (h, f.gain, 0, makeRange (0, 1), 8, 0);
    // The macro is connected to Balance so that number 8 runs the longer path: handler, macro,
    // then the connected gain attribute.
    f.root->getMacroControlData (0)->addParameter (f.gain, 1, "Balance", {}, makeRange (0, 1), true, false,
                                                   dispatch::DispatchType::dontDispatch);

    const juce::ScopedLock audioLock (f.mc.getAudioLockSection());
    // Counting starts once the entries, the macro connection and the lock are in place, so only
    // event handling is measured. The last value, 127, leaves both targets at the top of their
    // ranges.
    ScopedAllocationCounter counter;

    for (int v = 0; v < 128; ++v)
    {
        h.handleControllerEvent (7, v);
        h.handleControllerEvent (8, v);
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (f.filter->getAttribute (0), 100.0f);
    EXPECT_EQ (f.gain->getAttribute (1), 1.0f);
}

TEST (MidiAutomation, AudioThreadAppliesEventsWhileTablesAreRestored)
{
    AutomationFixture f;
    auto& h = f.midi();

    // Both tables use number 7 but with different targets, while 8 belongs only to A and 9 only to
    // B. A mix of the two would show up in the entry count or in the final lookups.
    const auto tableA = midiTree (R"(<Controller Controller="7" Processor="Filter1" MacroIndex="-1" Start="0" End="100" Attribute="Frequency"/>)"
                                  R"(<Controller Controller="8" Processor="Gain1" MacroIndex="1" Attribute="Gain"/>)");
    const auto tableB = midiTree (R"(<Controller Controller="7" Processor="Gain1" MacroIndex="-1" Start="0" End="1" Attribute="Balance"/>)"
                                  R"(<Controller Controller="9" Processor="Filter1" MacroIndex="-1" Start="0" End="10" Attribute="Q"/>)");

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<int> consumed { 0 };

    // Like the engine block: try the audio lock, apply the block's controller events.
    std::thread audio ([&] {
        int value = 0;

        while (running.load())
        {
            // The audio side only tries the lock and skips the round if a restore holds it, so it
            // never waits for the other thread.
            const juce::ScopedTryLock sl (f.mc.getAudioLockSection());

            if (sl.isLocked())
            {
                for (int cc = 6; cc < 10; ++cc)
                    consumed += h.handleControllerEvent (cc, value) ? 1 : 0;

                // 13 and 128 share no factor, so the value passes through all 128 controller
                // values before it repeats.
                value = (value + 13) % 128;
                ++blocks;
            }
        }
    });

    // The last pass has i = 299, which is odd, so table B is the one left in place. Checks in this
    // loop are EXPECT and not ASSERT: a fatal one would return with the thread still joinable, and
    // its destructor would end the program.
    for (int i = 0; i < 300; ++i)
    {
        h.loadFromValueTree ((i % 2) == 0 ? tableA : tableB);
        EXPECT_EQ (h.getNumEntries(), 2);

        // The extra entry on number 6 is added after the count check, and the next restore has to
        // remove it for the count to be 2 again. The last one, at i = 250, is gone after the
        // following pass.
        if (i % 50 == 0)
            assign (h, f.filter, 2, makeRange (0, 3, 1), 6);
    }

    // Blocks after the last restore, so the final table is applied too.
    const auto blocksAfterRestores = blocks.load();
    // Clearing the count here means the check on consumed can't be met by events from the earlier
    // tables.
    consumed = 0;
    pumpUntil ([&] { return blocks.load() > blocksAfterRestores + 200; }, 10000);
    // The thread has to be stopped and joined before the atomics and the fixture it refers to go
    // out of scope.
    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (consumed.load(), 0);
    // The last table (B) is in place, whole.
    EXPECT_EQ (h.findControllerNumber (f.gain, 1), 7);
    EXPECT_EQ (h.findControllerNumber (f.filter, 1), 9);
    EXPECT_EQ (h.getNumEntries(), 2);
}
