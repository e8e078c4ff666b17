// Event tables of the small built-in MIDI processors: events in, events out (type, number,
// velocity, channel, time, artificial flag, ids) for legato, the CC swapper, the channel
// filter and setter and the note-on muter.

#include "NativeMidiTestSupport.h"
#include "core/main_controller/automation/MacroManager.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "scripting/native_midi/ChannelFilterScriptProcessor.h"

namespace quor::native_midi_test::event_tests
{
using F = NativeMidiFixture;
using T = QuorEvent::Type;

void setAttributes (Processor& p, std::initializer_list<std::pair<int, float>> values)
{
    for (const auto& [index, value] : values)
        p.setAttribute (index, value, dispatch::DispatchType::dontDispatch);
}

std::vector<QuorEvent> notes (const std::vector<QuorEvent>& events)
{
    std::vector<QuorEvent> result;

    for (const auto& e : events)
        if (e.isNoteOn() || e.isNoteOff())
            result.push_back (e);

    // At one time a note-off comes first (the order the synth starts and ends voices in).
    std::stable_sort (result.begin(), result.end(), [] (const QuorEvent& a, const QuorEvent& b)
    {
        if (a.getTimestamp() != b.getTimestamp())
            return a.getTimestamp() < b.getTimestamp();

        return a.isNoteOff() && b.isNoteOn();
    });

    return result;
}

TEST (NativeMidiLegato, ASecondKeyEndsTheFirstAndItsReleaseRetriggersTheFirstWithItsVelocity)
{
    F f;
    ASSERT_NE (f.add (TypeIndex::legato, "Legato"), nullptr);

    // C, then E; release E while C is held; release C.
    const auto passed = notes (f.renderPassed ({ F::noteOn (60, 100, 0, 1001), F::noteOn (64, 90, 10, 1002),
                                                 F::noteOff (64, 20, 1002), F::noteOff (60, 30, 1001) }));

    const std::vector<std::string> expected {
        "NoteOn 60 v100 ch1 @0 art",
        "NoteOff 60 v1 ch1 @10 art",
        "NoteOn 64 v90 ch1 @10 art",
        "NoteOff 64 v1 ch1 @20 art",
        "NoteOn 60 v90 ch1 @20 art", // C again, with E's velocity
        "NoteOff 60 v1 ch1 @30 art",
    };

    ASSERT_EQ (describeAll (passed), expected);

    // Every note-off ends the note-on before it: ids pair up, and no id is one of the keyboard's.
    for (size_t i = 0; i < passed.size(); i += 2)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (passed[i].getEventId(), passed[i + 1].getEventId());
        EXPECT_LT (passed[i].getEventId(), 1001);
    }

    EXPECT_NE (passed[0].getEventId(), passed[4].getEventId()) << "the retriggered C is a new note";

    // Nothing sounds afterwards: a later release of either key passes as it is (no note is made).
    const auto after = notes (f.renderPassed ({ F::noteOff (60, 0, 1001), F::noteOff (64, 5, 1002) }));
    ASSERT_EQ (after.size(), 2u);
    EXPECT_FALSE (after[0].isArtificial());
}

TEST (NativeMidiCCSwapper, TheTwoNumbersSwapAndOthersPass)
{
    F f;
    auto* swapper = f.add (TypeIndex::ccSwapper, "Swapper");
    setAttributes (*swapper, { { 0, 1.0f }, { 1, 11.0f } });

    const auto passed = f.renderPassed ({ F::controller (1, 10, 0), F::controller (11, 20, 1), F::controller (7, 30, 2),
                                          F::event (T::PitchBend, 0, 64, 1, 3), F::noteOn (1, 100, 4, 1) });

    const std::vector<std::string> expected {
        "Controller 11 v10 ch1 @0", "Controller 1 v20 ch1 @1", "Controller 7 v30 ch1 @2", "PitchBend 0 v64 ch1 @3", "NoteOn 1 v100 ch1 @4",
    };

    EXPECT_EQ (describeAll (passed), expected);
}

TEST (NativeMidiChannelFilter, OnlyTheChannelPassesWithoutMpeAndTheMpeSetWithIt)
{
    F f;
    auto* filter = f.add<ChannelFilterScriptProcessor> (TypeIndex::channelFilter, "Filter");
    ASSERT_NE (filter, nullptr);
    setAttributes (*filter, { { 0, 3.0f } });

    auto passedChannels = [&] (T type)
    {
        QuorEventBuffer b;

        for (int channel = 0; channel <= 17; ++channel)
            b.addEvent (F::event (type, type == T::NoteOn ? 60 : 7, 100, channel, channel, channel + 1));

        juce::Array<int> result;

        for (const auto& e : f.render (b))
            if (! e.isIgnored() && e.getType() == type)
                result.add (e.getChannel());

        return result;
    };

    EXPECT_EQ (passedChannels (T::NoteOn), juce::Array<int> ({ 3 }));
    EXPECT_EQ (passedChannels (T::Controller), juce::Array<int> ({ 3 }));

    // MPE on: channels 2 to 16 until a range knob changes.
    auto& mpe = f.mc.getMacroManager().getMidiControlAutomationHandler().getMPEData();
    mpe.setEnabled (true);
    ASSERT_TRUE (filter->isMpeEnabled());

    const juce::Array<int> initialSet { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    EXPECT_EQ (passedChannels (T::NoteOn), initialSet);

    // After a change: mpeStart ... mpeEnd plus channel 1.
    setAttributes (*filter, { { 1, 4.0f }, { 2, 6.0f } });
    EXPECT_EQ (passedChannels (T::NoteOn), juce::Array<int> ({ 1, 4, 5, 6 }));
    EXPECT_EQ (passedChannels (T::Controller), juce::Array<int> ({ 1, 4, 5, 6 }));

    // An end below the start leaves channel 1 alone.
    setAttributes (*filter, { { 1, 9.0f } });
    EXPECT_EQ (passedChannels (T::NoteOn), juce::Array<int> ({ 1 }));

    mpe.setEnabled (false);
    EXPECT_FALSE (filter->isMpeEnabled());
    EXPECT_EQ (passedChannels (T::NoteOn), juce::Array<int> ({ 3 }));
}

TEST (NativeMidiChannelFilter, ARegisteredFilterTakesTheCurrentMpeStateAndLetsGoWhenDeleted)
{
    F f;
    auto& mpe = f.mc.getMacroManager().getMidiControlAutomationHandler().getMPEData();
    mpe.setEnabled (true);

    auto* filter = f.add<ChannelFilterScriptProcessor> (TypeIndex::channelFilter, "Filter");
    EXPECT_TRUE (filter->isMpeEnabled()) << "registration reports the state at once";

    f.synth->getMidiProcessorChain()->getHandler()->remove (filter);
    mpe.setEnabled (false); // would reach a deleted listener if it had not unregistered
    mpe.setEnabled (true);
}

TEST (NativeMidiChannelSetter, EveryNoteAndControllerMovesToTheChannel)
{
    F f;
    auto* setter = f.add (TypeIndex::channelSetter, "Setter");
    setAttributes (*setter, { { 0, 5.0f } });

    const auto passed = f.renderPassed ({ F::noteOn (60, 100, 0, 1, 1), F::controller (7, 3, 1, 16), F::noteOff (60, 2, 1, 9),
                                          F::event (T::PitchBend, 0, 64, 2, 3), F::event (T::ProgramChange, 4, 0, 2, 4) });

    const std::vector<std::string> expected {
        "NoteOn 60 v100 ch5 @0", "Controller 7 v3 ch5 @1", "NoteOff 60 v0 ch5 @2", "PitchBend 0 v64 ch5 @3", "ProgramChange 4 v0 ch2 @4",
    };

    EXPECT_EQ (describeAll (passed), expected);
}

TEST (NativeMidiMuter, IgnoreSwallowsNoteOnsAndFixStuckNotesLetsEarlierKeysEnd)
{
    F f;
    auto* muter = f.add (TypeIndex::midiMuter, "Muter");

    // Key 60 goes down before the muter is switched on.
    EXPECT_EQ (describeAll (f.renderPassed ({ F::noteOn (60, 100, 0, 1) })), std::vector<std::string> { "NoteOn 60 v100 ch1 @0" });

    struct Case { float fixStuckNotes; std::vector<std::string> expected; };
    const Case cases[] = {
        // Without the fix the note-off of 60 is swallowed too: that note would hang.
        { 0.0f, { "Controller 7 v3 ch1 @2" } },
        { 1.0f, { "NoteOff 60 v0 ch1 @1", "Controller 7 v3 ch1 @2" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fixStuckNotes);
        setAttributes (*muter, { { 0, 0.0f } });
        f.renderPassed ({ F::noteOn (60, 100, 0, 1) });
        setAttributes (*muter, { { 0, 1.0f }, { 1, c.fixStuckNotes } });

        EXPECT_EQ (describeAll (f.renderPassed ({ F::noteOn (62, 100, 0, 2), F::noteOff (60, 1, 1), F::controller (7, 3, 2) })), c.expected);
    }

    // Switched off again: everything passes.
    setAttributes (*muter, { { 0, 0.0f } });
    EXPECT_EQ (f.renderPassed ({ F::noteOn (64, 100, 0, 3), F::noteOff (64, 1, 3) }).size(), 2u);
}

} // namespace quor::native_midi_test::event_tests
