// The CC-to-note processor's round-robin rule and the release trigger's timing, checked by
// independent models in python3 (native_midi_models.py): the group sequence replayed from
// the recorded random draws, and release notes read from MIDI files written and read with mido.

#include "NativeMidiTestSupport.h"
#include "core/main_controller/automation/MacroManager.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "scripting/content/ScriptTable.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/native_midi/CCToNoteProcessor.h"
#include "scripting/native_midi/ReleaseTriggerScriptProcessor.h"

namespace quor::native_midi_test::model_tests
{
using F = NativeMidiFixture;
using T = QuorEvent::Type;

// Finds the model script below QUOR_SOURCE_DIR, or below the working directory when that variable
// is unset. A run started from elsewhere without the variable points python at a path that does
// not exist, and runModel then reports a failed exit.
juce::File modelScript()
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    return juce::File (root).getChildFile ("scripting/tests/native_midi_models.py");
}

bool pythonHasMido()
{
    // Python exits with 0 only when the import succeeds. The release trigger test uses this to
    // skip itself, while the CC-to-note test runs its model without asking.
    return test::runProgram ({ "/usr/bin/python3", "-c", "import mido" }) == 0;
}

/** Runs the model; returns its standard output (the test fails on a non-zero exit). */
juce::String runModel (const juce::StringArray& arguments)
{
    juce::StringArray args { "/usr/bin/python3", modelScript().getFullPathName() };
    args.addArray (arguments);
    juce::String output;
    // This is an EXPECT because gtest's ASSERT macros need a function that returns void. After a
    // failed run the output is still returned, so callers must cope with text that is not a valid
    // result.
    EXPECT_EQ (test::runProgram (args, &output, 60000), 0) << args.joinIntoString (" ") << "\n" << output;
    // Trimming removes the newline that print adds, so that a caller can compare the answer with a
    // plain "ok".
    return output.trim();
}

//==============================================================================
// CC to note

struct CCToNoteRun
{
    // The processor's active group read after each controller event. The entry at index i belongs
    // to the same event as velocities[i].
    juce::Array<int> groups;
    juce::Array<int> velocities; // of the note played at each controller event, 0 for none
};

// Sends controller events with the values 1, 2, 3 and so on, so each note's velocity tells which
// event played it. Starting at 1 keeps 0 free to mean that no note was played, and numEvents has
// to stay within 127 for the values to be valid controller values.
CCToNoteRun playControllers (F& f, CCToNoteProcessor& p, int number, int numEvents)
{
    CCToNoteRun run;

    for (int i = 0; i < numEvents; ++i)
    {
        int velocity = 0;

        // Each event gets a render of its own. With several in one block, getActiveGroup would
        // show only the last choice, and the notes could not be matched to their events.
        for (const auto& e : f.renderPassed ({ F::controller (number, i + 1, 0) }))
            if (e.isNoteOn())
            {
                EXPECT_EQ (e.getNoteNumber(), 60);
                EXPECT_TRUE (e.isArtificial());
                velocity = e.getVelocity();
            }

        // The group is recorded even when no note was played, so callers can also see that a
        // choice stayed unchanged.
        run.groups.add (p.getActiveGroup());
        run.velocities.add (velocity);
    }

    return run;
}

TEST (NativeMidiCCToNote, GroupsFollowTheRuleReplayedByPythonOnTheRecordedDraws)
{
    F f;
    auto* p = f.add<CCToNoteProcessor> (TypeIndex::ccToNote, "CC2Note");
    ASSERT_NE (p, nullptr);
    // Attribute 1 is the controller number the processor listens to. It has to match the 64 passed
    // to playControllers below.
    p->setAttribute (1, 64.0f, dispatch::DispatchType::dontDispatch);
    // The fixture's synth offers 8 groups unless a test sets groupAmount. The model is given the
    // same number as a literal further down, so the two must change together.
    EXPECT_EQ (p->getGroupCount(), 8);

    constexpr juce::int64 seed = 20261218;
    constexpr int numEvents = 40;
    // Seeding comes before the first controller event, so that the processor's first draw is also
    // the first number of the generator rebuilt below from the same seed.
    p->setRandomSeed (seed);

    // The key is held (and swallowed).
    EXPECT_TRUE (f.renderPassed ({ F::noteOn (60, 100, 0, 1001) }).empty());

    const auto run = playControllers (f, *p, 64, numEvents);

    juce::Array<int> expectedVelocities;
    for (int i = 0; i < numEvents; ++i)
        expectedVelocities.add (i + 1);
    EXPECT_EQ (run.velocities, expectedVelocities) << "the held key plays at the controller value";

    // The draws the processor's generator made, in order.
    juce::TemporaryFile draws (".txt");
    juce::Random r (seed);
    juce::String text;
    // Far more draws are written than the 20 pairs begun within 40 events, because a draw that
    // repeats the previous pair cannot be used and costs another one. The 17 decimal places keep
    // the text precise enough for the model to reach the same choices.
    for (int i = 0; i < 1000; ++i)
        text << juce::String (r.nextDouble(), 17) << "\n";
    ASSERT_TRUE (draws.getFile().replaceWithText (text));

    const auto replayed = juce::JSON::parse (runModel ({ "cc2note-groups", draws.getFile().getFullPathName(), "8", juce::String (numEvents) }));
    // Output that is not valid JSON parses to a void value. Stopping here keeps the loop below
    // from dereferencing a null array.
    ASSERT_TRUE (replayed.isArray());

    juce::Array<int> expected;
    for (const auto& g : *replayed.getArray())
        expected.add ((int) g);

    // The arrays must agree in length as well as in content, so a model that stops early fails
    // here too.
    EXPECT_EQ (run.groups, expected);

    // The shape of the sequence: group 2 first, then the two groups of one pair, pair after pair.
    EXPECT_EQ (run.groups[0], 2);
    // Pairs start at the odd indices. With 40 events the last full pair is at 37 and 38, and event
    // 39, the first half of an unfinished pair, is covered only by the comparison with the model.
    for (int i = 1; i + 1 < numEvents; i += 2)
    {
        // Pair n consists of the groups 2n + 1 and 2n + 2, so its first group is odd. Pair 2, for
        // example, gives 5 and then 6.
        EXPECT_EQ (run.groups[i] % 2, 1) << i;
        EXPECT_EQ (run.groups[i + 1], run.groups[i] + 1) << i;

        // The pair at index 1 has no predecessor at i - 2, so the comparison starts with the
        // second pair.
        if (i >= 3)
        {
            EXPECT_NE (run.groups[i], run.groups[i - 2]) << "a new pair every second event";
        }
    }
}

TEST (NativeMidiCCToNote, FewerThanThreeGroupsKeepThePairInsteadOfDrawingForever)
{
    // With one or two groups, pair 0 is the only pair, and a rule that insists on a different one
    // would never finish drawing. The negative, zero and NaN amounts check that the count is made
    // usable before it reaches that rule.
    for (float amount : { -1.0f, 0.0f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (amount);
        F f;
        f.synth->groupAmount = amount;
        auto* p = f.add<CCToNoteProcessor> (TypeIndex::ccToNote, "CC2Note");
        p->setAttribute (1, 64.0f, dispatch::DispatchType::dontDispatch);
        // A comparison with NaN is false, so the NaN case expects 1 like the amounts below 2.
        EXPECT_EQ (p->getGroupCount(), amount == 2.0f ? 2 : 1) << "no owner count, or none below 1";

        f.render ({ F::noteOn (60, 100, 0, 1001) });
        const auto run = playControllers (f, *p, 64, 12);
        // The expected sequence is the same for every amount: the two groups of pair 0 alternate,
        // even where the count is 1 and group 2 lies above it.
        EXPECT_EQ (run.groups, juce::Array<int> ({ 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1 }));
    }
}

TEST (NativeMidiCCToNote, WithASamplerOwnerTheChoiceBecomesItsActiveGroupAndBypassHandsBackTheCycling)
{
    F f;
    f.synth->groupAmount = 5.0f; // pairs 0..2: the pair 2 asks for group 6, which the sampler refuses
    auto* p = f.add<CCToNoteProcessor> (TypeIndex::ccToNote, "CC2Note");
    ASSERT_NE (p, nullptr);
    EXPECT_FALSE (f.synth->roundRobin.load()) << "onInit stops the sampler's own cycling";

    p->setAttribute (1, 64.0f, dispatch::DispatchType::dontDispatch);
    p->setRandomSeed (7);
    f.render ({ F::noteOn (60, 100, 0, 1001) });

    int expectedRefusals = 0;
    // Tracks what the synth should report. It parts from the processor's own choice whenever the
    // synth refuses a group.
    int expectedGroup = f.synth->getActiveRRGroup();

    for (int i = 0; i < 40; ++i)
    {
        f.render ({ F::controller (64, 10 + i, 0) });
        const int chosen = p->getActiveGroup();

        // A refused group leaves the synth on the last accepted one. When pair 2 is drawn, 5 is
        // taken, then 6 is refused: the processor reports 6 while the synth stays on 5.
        if (chosen > 5)
            ++expectedRefusals;
        else
            expectedGroup = chosen;

        EXPECT_EQ (f.synth->getActiveRRGroup(), expectedGroup) << i;
    }

    // Without this check, a seed that never draws pair 2 would let the refusal count below pass as
    // 0 against 0.
    EXPECT_GT (expectedRefusals, 0) << "the seed draws the pair 2";
    EXPECT_EQ (f.synth->numRefused.load(), expectedRefusals);

    // Bypassed: the sampler cycles by itself, and the processor chooses nothing.
    p->setAttribute (0, 1.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_TRUE (f.synth->roundRobin.load());
    // The group is set by hand as a marker, so the controller event that follows would show up if
    // the bypassed processor still passed its choice on.
    f.synth->activeGroup = 1;
    f.render ({ F::controller (64, 50, 0) });
    EXPECT_EQ (f.synth->getActiveRRGroup(), 1);

    // Leaving bypass must stop the sampler's cycling again, not only when the processor is first
    // initialised.
    p->setAttribute (0, 0.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_FALSE (f.synth->roundRobin.load());
}

TEST (NativeMidiCCToNote, AScriptsSamplerObjectReachesItsOwnerSamplersGroups)
{
    F f;
    auto* p = new JavascriptMidiProcessor (&f.mc, "Script");
    f.synth->getMidiProcessorChain()->getHandler()->add (p, nullptr);
    p->prepareToPlay (F::rate, F::blockSize);
    f.synth->groupAmount = 4.0f;
    // The order of the calls is the test: group 2 is asked for before cycling is switched off,
    // group 3 after it, and 99 exceeds the 4 groups set above. The group read at the end should
    // therefore be 3.
    ASSERT_TRUE (p->parseSnippetsFromString (midi_script_test::makeActionScript ("Sampler.setActiveGroup(2);\n"
                                                                                 "Sampler.enableRoundRobin(false);\n"
                                                                                 "Sampler.setActiveGroup(3);\n"
                                                                                 "Sampler.setActiveGroup(99);\n"
                                                                                 "var group = Sampler.getActiveRRGroup();")));
    const auto r = script_processor_test::compileAndWait (*p);
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    EXPECT_FALSE (f.synth->roundRobin.load());
    EXPECT_EQ (f.synth->getActiveRRGroup(), 3) << "2 was refused while cycling, 99 is above the count";
    // Two of the script's calls are rejected, but the synth counts only one refusal. The console
    // texts below tell the two rejections apart.
    EXPECT_EQ (f.synth->numRefused.load(), 1);

    const auto console = f.takeConsole().joinIntoString ("\n");
    EXPECT_TRUE (console.contains ("Round Robin is not disabled. Call 'Synth.enableRoundRobin(false)' before calling this method.")) << console;
    EXPECT_TRUE (console.contains ("99 is not a valid group index.")) << console;
}

TEST (NativeMidiCCToNote, OtherControllersBypassAndReleasedKeysPlayNothing)
{
    F f;
    auto* p = f.add<CCToNoteProcessor> (TypeIndex::ccToNote, "CC2Note");
    p->setAttribute (1, 64.0f, dispatch::DispatchType::dontDispatch);
    f.render ({ F::noteOn (60, 100, 0, 1001) });

    // Another controller number: nothing played, no group chosen, the controller passes.
    auto passed = f.renderPassed ({ F::controller (7, 50, 0) });
    EXPECT_EQ (describeAll (passed), std::vector<std::string> { "Controller 7 v50 ch1 @0" });
    // Group 0 means that nothing has been chosen yet, since the rule's own groups start at 1.
    EXPECT_EQ (p->getActiveGroup(), 0);

    // Bypassed: the key still plays, the groups stay.
    p->setAttribute (0, 1.0f, dispatch::DispatchType::dontDispatch);
    // Bypass switches off only the choice of groups. The held key still answers with the
    // controller values 1 and 2 as velocities.
    EXPECT_EQ (playControllers (f, *p, 64, 2).velocities, juce::Array<int> ({ 1, 2 }));
    EXPECT_EQ (p->getActiveGroup(), 0);

    // Released (the note-off is swallowed): controllers play nothing.
    p->setAttribute (0, 0.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_TRUE (f.renderPassed ({ F::noteOff (60, 0, 1001) }).empty());
    EXPECT_EQ (playControllers (f, *p, 64, 2).velocities, juce::Array<int> ({ 0, 0 }));
}

//==============================================================================
// Release trigger through the engine, with MIDI files

/** A controller that takes the host's notes into its block's events, with their sample
    positions and the event ids of the controller's store (the plug-in's part). */
struct HostMidiController : public MainController
{
    void handleHostMidi (const juce::MidiBuffer& midi, int) override { addMidiToBlockEvents (midi); }
};

/** The root chain of the controller with a release trigger in its MIDI chain, rendered by
    the controller's engine blocks (the clock advances as in a host). */
struct ReleaseTriggerFixture
{
    // The rate and block size serve both the engine and the conversions between seconds, samples
    // and ticks below. If the two sides used different values, every note would move in time.
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 512;

    ReleaseTriggerFixture()
    {
        mc.prepareToPlay (rate, blockSize);
        auto* chain = mc.getMainSynthChain()->getMidiProcessorChain();
        auto* p = chain->getFactoryType()->createProcessor ((int) TypeIndex::releaseTrigger, "Release");
        // The cast yields null if the factory made another type. The test asserts on this pointer
        // before it touches the trigger's settings.
        trigger = dynamic_cast<ReleaseTriggerScriptProcessor*> (p);
        chain->getHandler()->add (p, nullptr);
        p->prepareToPlay (rate, blockSize);
    }

    ~ReleaseTriggerFixture() { audio.reset(); }

    /** Renders the MIDI file's events through the engine and writes the note events that
        left the MIDI chain into a MIDI file (960 ticks a quarter, 120 bpm). */
    bool renderFile (const juce::File& input, const juce::File& output, double seconds)
    {
        juce::MidiFile in;
        juce::FileInputStream stream (input);

        if (! stream.openedOk() || ! in.readFrom (stream))
            return false;

        // The sample positions below are computed from seconds, so the file's ticks have to be
        // converted first.
        in.convertTimestampTicksToSeconds();
        juce::MidiMessageSequence events;

        for (int t = 0; t < in.getNumTracks(); ++t)
            events.addSequence (*in.getTrack (t), 0.0);

        juce::MidiMessageSequence out;
        // 500000 microseconds a quarter are 120 bpm, or two quarters a second. With 960 ticks a
        // quarter that makes the 1920 ticks a second used in collect, so these three numbers
        // belong together.
        out.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        // Rounding up covers the last partial block: 1.5 seconds are 66150 samples, or 129.2
        // blocks, so 130 are rendered. Input notes after the last block are not played.
        const int numBlocks = (int) std::ceil (seconds * rate / blockSize);

        audio->run ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int b = 0; b < numBlocks; ++b)
            {
                buffer.clear();
                midi.clear();

                for (const auto* holder : events)
                {
                    const auto& m = holder->message;
                    // The position is relative to block b, so each note falls into exactly one
                    // block. A note at 0.5 seconds is sample 22050: in block 43, which starts at
                    // 22016, it lands on 34, while block 42 gives 546 and block 44 gives -478,
                    // both out of range.
                    const auto sample = (int) std::llround (m.getTimeStamp() * rate) - b * blockSize;

                    // Only notes are passed on. JUCE counts a note-on with velocity 0 as a
                    // note-off, so files that end notes that way work as well.
                    if ((m.isNoteOn() || m.isNoteOff()) && juce::isPositiveAndBelow (sample, blockSize))
                        midi.addEvent (m, sample);
                }

                mc.processBlockChunked (buffer, midi);
                // The chain's event buffer is read right after its block, before the next block
                // replaces the contents.
                collect (b, out);
            }
        }, false);

        juce::MidiFile result;
        result.setTicksPerQuarterNote (960);
        result.addTrack (out);
        // A JUCE FileOutputStream appends to an existing file, so older contents have to go first.
        output.deleteFile();
        juce::FileOutputStream os (output);
        return os.openedOk() && result.writeTo (os);
    }

    void collect (int block, juce::MidiMessageSequence& out)
    {
        auto& buffer = mc.getMainSynthChain()->getEventBuffer();

        for (int i = 0; i < buffer.getNumUsed(); ++i)
        {
            const auto e = buffer.getEvent (i);

            // Swallowed events stay in the buffer with their ignored flag set. Without this check
            // the player's own notes would be written next to the release notes.
            if (e.isIgnored() || ! (e.isNoteOn() || e.isNoteOff()))
                continue;

            // Turns the position within the block back into file time, rounded to a whole tick.
            // Block 43 at timestamp 34 is sample 22050, which is 0.5 seconds and gives tick 960.
            const auto ticks = (double) std::llround ((block * blockSize + e.getTimestamp()) / rate * 1920.0);
            // Everything is written to channel 1 whatever the event's own channel was, so the
            // model can check keys, velocities and times, but not channels.
            out.addEvent (e.isNoteOn() ? juce::MidiMessage::noteOn (1, e.getNoteNumber(), (juce::uint8) e.getVelocity())
                                       : juce::MidiMessage::noteOff (1, e.getNoteNumber()),
                          ticks);
        }
    }

    HostMidiController mc;
    test::DeferredDeletionWaiter waiter;
    ReleaseTriggerScriptProcessor* trigger = nullptr;
    // Declared last because it is built from mc: it is then created after the controller and
    // destroyed before it.
    std::unique_ptr<midi_script_test::AudioThreadRunner> audio { std::make_unique<midi_script_test::AudioThreadRunner> (mc) };
};

TEST (NativeMidiReleaseTrigger, MidiFilesGiveTheReleaseNotesThePythonModelExpects)
{
    if (! pythonHasMido())
        GTEST_SKIP() << "python3-mido is missing (scripts/setup.sh installs it)";

    struct Case { const char* scenario; bool attenuate; bool mpe; double seconds; };
    const Case cases[] = {
        { "plain", false, false, 1.5 },
        { "attenuated", true, false, 3.0 },
        { "mpe", false, true, 1.0 },
    };

    // Each scenario gets a new fixture, so the attenuation or MPE setting of one cannot reach the
    // next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        ReleaseTriggerFixture f;
        ASSERT_NE (f.trigger, nullptr);

        if (c.attenuate)
        {
            // Attribute 0 switches the attenuation on and attribute 1 sets its window to 2
            // seconds. The table falls from 1 to 0 across that window, so the longer a key is
            // held, the softer its release note.
            f.trigger->setAttribute (0, 1.0f, dispatch::DispatchType::dontDispatch);
            f.trigger->setAttribute (1, 2.0f, dispatch::DispatchType::dontDispatch);
            juce::Array<Table::GraphPoint> falling;
            falling.add ({ 0.0f, 1.0f, 0.5f });
            falling.add ({ 1.0f, 0.0f, 0.5f });
            f.trigger->getTimeTable()->setGraphPoints (falling, 2, true);
        }

        if (c.mpe)
            f.mc.getMacroManager().getMidiControlAutomationHandler().getMPEData().setEnabled (true);

        juce::TemporaryFile input (".mid"), output (".mid");
        // The returned text is not needed here. If the model fails, runModel records it, and a
        // missing input file then makes renderFile return false.
        runModel ({ "release-write", c.scenario, input.getFile().getFullPathName() });
        ASSERT_TRUE (f.renderFile (input.getFile(), output.getFile(), c.seconds));
        EXPECT_EQ (runModel ({ "release-check", c.scenario, output.getFile().getFullPathName() }), "ok");
    }
}

TEST (NativeMidiReleaseTrigger, ANoteOnIsReplayedOnceAndOnlyAfterItWasPlayed)
{
    F f;
    auto* trigger = f.add<ReleaseTriggerScriptProcessor> (TypeIndex::releaseTrigger, "Release");

    // A release of a key never played plays nothing (and reports nothing).
    EXPECT_TRUE (f.renderPassed ({ F::noteOff (60, 0, 1001) }).empty());

    EXPECT_TRUE (f.renderPassed ({ F::noteOn (60, 90, 0, 1001) }).empty()) << "the note-on is swallowed";
    // The replayed note takes its velocity, 90, from the stored note-on and its position, 7, from
    // the release.
    EXPECT_EQ (describeAll (f.renderPassed ({ F::noteOff (60, 7, 1001) })), std::vector<std::string> { "NoteOn 60 v90 ch1 @7 art" });

    // The same release again (a doubled note-off): the stored note-on was used up.
    EXPECT_TRUE (f.renderPassed ({ F::noteOff (60, 3, 1001) }).empty());

    // Keys above 127 share the entry of 127.
    EXPECT_TRUE (f.renderPassed ({ F::noteOn (126, 70, 0, 1002), F::noteOn (127, 80, 1, 1003), F::noteOn (200, 60, 2, 1004) }).empty());
    // Key 126 has an entry of its own, so the two higher keys that share the next one must leave
    // it untouched.
    EXPECT_EQ (describeAll (f.renderPassed ({ F::noteOff (126, 1, 1002) })), std::vector<std::string> { "NoteOn 126 v70 ch1 @1 art" });

    // The note-on of key 200 replaced that of 127; it is refused as a note (no key above 127
    // sounds) and reported, and the entry is used up either way.
    EXPECT_TRUE (f.renderPassed ({ F::noteOff (127, 1, 1003) }).empty());
    EXPECT_TRUE (f.renderPassed ({ F::noteOff (200, 1, 1004) }).empty());
    // The attenuation is not switched on in this test, so its factor stays at 1.
    EXPECT_EQ (trigger->getAttenuation(), 1.0f);

    const auto console = f.takeConsole().joinIntoString ("\n");
    EXPECT_FALSE (console.contains ("empty")) << "no stale or empty replay was attempted: " << console;
}

TEST (NativeMidiReleaseTrigger, TheTimeTableComponentOwnsTableZeroShowsWithTheSwitchAndSavesItsPoints)
{
    F f;
    auto* p = f.add<ReleaseTriggerScriptProcessor> (TypeIndex::releaseTrigger, "Release");
    ASSERT_NE (p, nullptr);
    auto* table = dynamic_cast<ScriptTable*> (p->getContent()->getComponentWithName ("TimeTable"));
    ASSERT_NE (table, nullptr);

    // The component's own table is the processor's table data 0, the one the releases read.
    EXPECT_EQ (p->getTable (0), table->getOwnData());
    // The cast to the base class lets the two pointers be compared as the same type.
    EXPECT_EQ (static_cast<Table*> (p->getTimeTable()), p->getTable (0));
    EXPECT_EQ ((int) table->getPropertyValueAt (ScriptComponent::x), 140);
    EXPECT_EQ ((int) table->getPropertyValueAt (ScriptComponent::width), 480);
    EXPECT_EQ ((int) table->getPropertyValueAt (ScriptComponent::height), 100);

    auto* knob = p->getContent()->getComponentWithName ("Time");

    for (bool on : { true, false })
    {
        p->setAttribute (0, on ? 1.0f : 0.0f, dispatch::DispatchType::dontDispatch);
        // The visibility is polled while messages are pumped, because it need not have changed yet
        // when setAttribute returns. The table and the knob must both follow the switch, in both
        // directions.
        EXPECT_TRUE (test::pumpUntil ([&] { return (bool) table->getPropertyValueAt (ScriptComponent::visible) == on
                                                   && (bool) knob->getPropertyValueAt (ScriptComponent::visible) == on; }, 2000)) << on;
    }

    // The uneven middle point makes the curve distinctive, so a restore that fell back to a
    // default shape would be noticed.
    juce::Array<Table::GraphPoint> falling;
    falling.add ({ 0.0f, 1.0f, 0.5f });
    falling.add ({ 0.4f, 0.8f, 0.3f });
    falling.add ({ 1.0f, 0.0f, 0.5f });
    p->getTimeTable()->setGraphPoints (falling, 3, true);

    const auto saved = p->saveToValueTree();
    auto* restored = f.add<ReleaseTriggerScriptProcessor> (TypeIndex::releaseTrigger, "Restored");
    ASSERT_NE (restored, nullptr);
    restored->loadFromValueTree (saved);

    EXPECT_EQ (restored->getTimeTable()->exportData(), p->getTimeTable()->exportData());
    const auto points = restored->getTimeTable()->getGraphPoints();
    ASSERT_EQ (points.size(), 3);
    EXPECT_FLOAT_EQ (points[1].x, 0.4f);
    EXPECT_FLOAT_EQ (points[1].y, 0.8f);
    // Loading must fill the existing table rather than put another in its place, or the component
    // would edit one table while the releases read a different one.
    EXPECT_EQ (restored->getTable (0), dynamic_cast<ScriptTable*> (restored->getContent()->getComponentWithName ("TimeTable"))->getOwnData())
        << "a restore keeps the component's table as table data 0";

    auto again = restored->saveToValueTree();
    // The two processors were created with different names, so the ID is made equal first. The
    // comparison then covers everything else that was saved.
    again.setProperty ("ID", saved["ID"], nullptr);
    EXPECT_TRUE (again.isEquivalentTo (saved)) << again.toXmlString() << "\n" << saved.toXmlString();
}

} // namespace quor::native_midi_test::model_tests
