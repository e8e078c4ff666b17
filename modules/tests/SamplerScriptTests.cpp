// The "Sampler" script object and the "Sample" references on a real sampler: the edge cases
// of the object's Parts as tables of script calls, over a map of fixture WAVs of known
// constants (eight samples in four groups, two microphone positions of stereo files).
#include "SamplerScriptTestSupport.h"

#include "quor_test/ReadOnlyPlace.h"
#include "scripting/api_objects/ScriptingApiSampler.h"
#include "scripting/api_objects/ScriptingSamplerSound.h"
#include "tools/complex_data/VariantBuffer.h"

#include <algorithm>

namespace sampler_script_tests
{

/** The eight samples: name, group, velocity range. Position "Close" of sample i holds
    (i + 1) / 64 on the left and -(i + 1) / 64 on the right, "Room" half of that. */
struct FixtureSample
{
    // Base of two WAV names: "_a.wav" is appended for the first position and "_b.wav" for the
    // second. The selection tests search for parts of it such as "g1" or "_pp_", so renaming a
    // sample changes their expected lists.
    const char* name;
    // Groups count from 1. The velocity bounds are inclusive, and 1 to 63 and 64 to 127 leave no
    // overlap, so one velocity matches one sample of each group.
    int group, loVel, hiVel;
};

// The index in this table is also the index of the sound in the sampler, and the tests use it
// directly: sound 3 is Cello_ff_g2, sounds 3 and 7 are the "Cello_ff" ones. Reordering the rows
// breaks those numbers.
constexpr FixtureSample fixtureSamples[] = {
    { "Violin_pp_g1", 1, 1, 63 }, { "Violin_ff_g1", 1, 64, 127 }, { "Cello_pp_g2", 2, 1, 63 }, { "Cello_ff_g2", 2, 64, 127 },
    { "Violin_pp_g3", 3, 1, 63 }, { "Violin_ff_g3", 3, 64, 127 }, { "Cello_pp_g4", 4, 1, 63 }, { "Cello_ff_g4", 4, 64, 127 },
};

// Sample 3 gives 4 / 64 = 0.0625. Levels differ between samples within one position, but not
// across positions: "Room" of sample 1 is 2 / 64 * 0.5, the same 1 / 64 as "Close" of sample 0.
float closeLevel (int sample) { return (float) (sample + 1) / 64.0f; }

// Loads the eight-sample map before the test body runs. A test has to call compile() before run(),
// eval() or console(), because these use the script processor, which is null until the first
// compile().
struct StringsSampler : public ScriptedSampler
{
    // The base SetUp has to come first: it makes the sample folder that the WAVs are written to,
    // and the controller and sampler that take the map.
    void SetUp() override
    {
        ScriptedSampler::SetUp();
        // The argument is built before the load starts, so the files the map names exist by then.
        // No engine has been started yet, so the load is done when the call returns and the count
        // can be checked without waiting.
        sampler->getSampleMap()->loadUnsavedValueTree (makeStringsMap());
        // A fatal failure in SetUp keeps the test body from running, so the bodies can index
        // sounds 0 to 7 without checking them first.
        ASSERT_EQ (numSounds(), 8);
        ASSERT_EQ (sampler->getNumMicPositions(), 2);
    }

    // Builds the map tree and, as a side effect, writes its sixteen WAVs (eight samples, two
    // positions) into the sample folder. Each call writes them anew.
    juce::ValueTree makeStringsMap()
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Strings", nullptr);
        // Has to cover the highest group of the table. It is also the bound the group setters
        // check against: group 5 is refused, group 4 is accepted.
        map.setProperty ("RRGroupAmount", 4, nullptr);
        // The names are in the order of the "file" children added below: the first child is
        // "Close", the second "Room".
        map.setProperty ("MicPositions", "Close;Room;", nullptr);

        for (int i = 0; i < 8; ++i)
        {
            const auto& f = fixtureSamples[i];
            juce::ValueTree s ("sample");
            // Root and key range are the same for all samples, so note 60 reaches all four groups,
            // while notes such as 20 or 30 lie below key 48 and reach none.
            s.setProperty (Ids::Root, 60, nullptr);
            s.setProperty (Ids::LoKey, 48, nullptr);
            s.setProperty (Ids::HiKey, 72, nullptr);
            s.setProperty (Ids::LoVel, f.loVel, nullptr);
            s.setProperty (Ids::HiVel, f.hiVel, nullptr);
            s.setProperty (Ids::RRGroup, f.group, nullptr);

            // The first element spells out its type because the element type of the list is
            // deduced from it; the second can then be a plain brace pair.
            for (auto [suffix, scale] : { std::pair<const char*, float> { "_a.wav", 1.0f }, { "_b.wav", 0.5f } })
            {
                const auto file = juce::String (f.name) + suffix;
                // The right channel has the opposite sign, so swapped channels show up in a
                // comparison. For sample 3 this writes 0.0625 and -0.0625 to "_a.wav", and 0.03125
                // and -0.03125 to "_b.wav".
                constantWav (file, { closeLevel (i) * scale, -closeLevel (i) * scale });
                // The order in which the files are added is the order of the microphone positions.
                // The wildcard stands for the sample folder that the base SetUp redirected.
                s.addChild (juce::ValueTree ("file").setProperty (Ids::FileName, "{PROJECT_FOLDER}" + file, nullptr), -1, nullptr);
            }

            map.addChild (s, -1, nullptr);
        }

        return map;
    }

    /** The fixture map once its files exist (the first call writes them). */
    juce::ValueTree makeStringsMapCopy()
    {
        // Filled on first use and without a lock, so only one thread may call this at a time.
        // Later calls leave the WAVs on disk alone.
        if (! stringsMap.isValid())
            stringsMap = makeStringsMap();

        // A ValueTree is a reference to shared data. Handing out the cached tree itself would let
        // a load or an edit change what the next caller gets.
        return stringsMap.createCopy();
    }

    // Invalid until the first call of makeStringsMapCopy().
    juce::ValueTree stringsMap;

    /** The script's file names of an array of "Sample" objects, joined by ",". */
    juce::String namesOf (const juce::String& arrayExpression)
    {
        // The loop variable is the element itself and not its index, so get() can be called on it.
        // FileName is the file of the first position, which is why the expected lists hold only
        // "_a.wav" names. An empty list gives an empty text.
        return eval ("(function(list) { var n = []; for (s in list) n.push(s.get(Sampler.FileName).replace(\"{PROJECT_FOLDER}\", \"\")); "
                     "return n.join(\",\"); })(" + arrayExpression + ")")
            .toString();
    }
};

//==============================================================================
TEST_F (StringsSampler, ModuleSettingsAndConstants)
{
    compile ("const var id = 2;");

    struct Row
    {
        const char* expression;
        // Compared with the == of juce::var, which converts between number types: 4.0 matches
        // whether the call returns an int or a double.
        juce::var expected;
    };

    // The index and the name of attribute 4 are checked in both directions, and an unknown name
    // gives -1. Note 200 is no MIDI note and still gets a plain false, the same answer as note 30
    // outside the mapped keys 48 to 72.
    const Row rows[] = {
        { "Sampler.FileName", 1 },
        { "Sampler.Root", 2 },
        { "Sampler.NumQuarters", 24 },
        { "Sampler.getNumAttributes()", 17 },
        { "Sampler.getAttributeId(4)", "PreloadSize" },
        { "Sampler.getAttributeIndex(\"PreloadSize\")", 4 },
        { "Sampler.getAttributeIndex(\"NoSuchAttribute\")", -1 },
        { "Sampler.getAttribute(7)", 4.0 },
        { "Sampler.isNoteNumberMapped(60)", true },
        { "Sampler.isNoteNumberMapped(30)", false },
        { "Sampler.isNoteNumberMapped(200)", false },
    };

    for (const auto& r : rows)
        EXPECT_EQ (eval (r.expression), r.expected) << r.expression;

    // "ID" is a property but no constant.
    EXPECT_TRUE (run ("var x = Sampler.ID;").contains ("not found")) << run ("var x = Sampler.ID;");

    // A text value is read as a number.
    run ("Sampler.setAttribute(4, \"16384\");");
    // The C++ constant and the script's index 4 are the same attribute, as the getAttributeId(4)
    // row above shows.
    EXPECT_EQ (sampler->getAttribute (ModulatorSampler::PreloadSize), 16384.0f);

    run ("Sampler.setUseStaticMatrix(true);");
    EXPECT_TRUE (sampler->isUsingStaticMatrix());
}

//==============================================================================
TEST_F (StringsSampler, GroupsAndRoundRobin)
{
    compile ("");
    // Used by the last part only, where the note-on callback has to run on a thread that counts as
    // the audio thread.
    AudioThread audio (*mc);

    // Round robin is on: the setters refuse and the map query gives 0.
    run ("Sampler.setActiveGroup(2);");
    // Groups count from 1, so the refused call leaves the group at 1.
    EXPECT_EQ (sampler->getActiveRRGroup(), 1);
    EXPECT_TRUE (consoleHas ("Round Robin is not disabled."));
    EXPECT_EQ ((int) eval ("Sampler.getRRGroupsForMessage(60, 100)"), 0);

    // The rest of the test depends on this switch: from here on the group setters take effect.
    run ("Sampler.enableRoundRobin(false);");
    EXPECT_FALSE (sampler->isRoundRobinEnabled());

    struct Row
    {
        const char* call;
        int activeGroup;
        const char* consoleText; // nullptr: none expected
    };

    // The rows build on one another. Group 5 is above the four of the map and leaves group 1; 3 is
    // taken; event id 12 is refused outside onNoteOn and leaves 3; event id -1 stands for the
    // sampler itself and sets its group to 2.
    const Row rows[] = {
        { "Sampler.setActiveGroup(5);", 1, "5 is not a valid group index." },
        { "Sampler.setActiveGroup(3);", 3, nullptr },
        { "Sampler.setActiveGroupForEventId(12, 2);", 3, "This method is only available in the onNoteOnCallback" },
        { "Sampler.setActiveGroupForEventId(-1, 2);", 2, nullptr },
    };

    // Drops the lines of the calls above, so that the first row sees only its own.
    console();

    for (const auto& r : rows)
    {
        run (r.call);
        EXPECT_EQ (sampler->getActiveRRGroup(), r.activeGroup) << r.call;
        // consoleHas() is called for the rows without a text as well, because it drains the
        // console: a line left over from one row would otherwise be found by the next.
        EXPECT_EQ (consoleHas (r.consoleText != nullptr ? r.consoleText : "\x01"), r.consoleText != nullptr) << r.call;
    }

    // Group 2 comes from the last row of the table. An event that was given no group of its own
    // falls back to the same value.
    EXPECT_EQ ((int) eval ("Sampler.getActiveRRGroup()"), 2);
    EXPECT_EQ ((int) eval ("Sampler.getActiveRRGroupForEventId(77)"), 2) << "an event without a record";
    // A note outside 0 to 127 gives -1, which differs from the 0 of a valid note that no sample
    // covers.
    EXPECT_EQ ((int) eval ("Sampler.getRRGroupsForMessage(128, 64)"), -1);
    EXPECT_EQ ((int) eval ("Sampler.getRRGroupsForMessage(-1, 64)"), -1);

    run ("Sampler.refreshRRMap();");
    // Velocity 100 lies in 64 to 127, which one sample in each of the four groups covers at key
    // 60. Key 20 lies below the mapped range and gives 0.
    EXPECT_EQ ((int) eval ("Sampler.getRRGroupsForMessage(60, 100)"), 4);
    EXPECT_EQ ((int) eval ("Sampler.getRRGroupsForMessage(20, 100)"), 0);

    // Group gains: -1 is the active group; at or below -100 dB silence.
    run ("Sampler.setRRGroupVolume(-1, -100); Sampler.setRRGroupVolume(3, 0);");
    // The active group is still 2, so -1 addressed group 2. At -100 dB the gain is exactly 0 and
    // not the tiny factor the formula would give; 0 dB on group 3 is the factor 1.
    EXPECT_EQ (sampler->getRRGroupGain (2), 0.0f);
    EXPECT_EQ (sampler->getRRGroupGain (3), 1.0f);

    // Several groups at once, from an array or a MidiList.
    run ("Sampler.setMultiGroupIndex([1, 3], true);");
    // This is a copy of the state at this moment, so it has to be fetched again after the next
    // setter call.
    auto state = sampler->getGroupState();
    // As soon as the mask names a group, the mask decides and the active group no longer counts.
    EXPECT_FALSE (state.useCurrentGroup);
    EXPECT_TRUE (state.isGroupEnabled (1) && state.isGroupEnabled (3) && ! state.isGroupEnabled (2));
    run ("Sampler.setMultiGroupIndex([9], true);");
    EXPECT_TRUE (consoleHas ("9 is not a valid group index."));

    run ("var list = Engine.createMidiList(); list.fill(-1); Sampler.setMultiGroupIndex(list, true);");
    state = sampler->getGroupState();
    // A list of nothing but -1 names no group. The mask is empty again, the earlier groups 1 and 3
    // are gone, and the active group decides as before.
    EXPECT_TRUE (state.isMaskEmpty());
    EXPECT_TRUE (state.useCurrentGroup);

    // In onNoteOn an event gets its own group; the sampler's stays.
    compile ("Sampler.enableRoundRobin(false);", "Sampler.setActiveGroupForEventId(Message.getEventId(), 4);"
                                                  "Out.eventGroup = Sampler.getActiveRRGroupForEventId(Message.getEventId());");
    // Group 1 differs from the 4 that the callback gives to the event, so the checks below can
    // tell the sampler's group from the event's.
    run ("Sampler.setActiveGroup(1);");
    audio.run ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        QuorEventBuffer events;
        events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
        // Rendering happens under the audio lock. The call runs the sampler's MIDI chain first,
        // and with it the script's onNoteOn, so the event has its group before its voice starts.
        const juce::ScopedLock sl (mc->getAudioLockSection());
        sampler->renderNextBlock (buffer, events);
    });
    EXPECT_EQ ((int) out->getProperty ("eventGroup"), 4);
    // The voice started from the event's group 4, while the sampler's own group stays at the 1 set
    // before the block.
    EXPECT_EQ (sampler->getLastStartedGroup(), 4);
    EXPECT_EQ (sampler->getActiveRRGroup(), 1);
}

//==============================================================================
TEST_F (StringsSampler, SelectionsAndSoundProperties)
{
    compile ("");

    struct Row
    {
        const char* calls;
        const char* selected; // the file names of the script selection afterwards
    };

    // Each row starts from the selection the previous one left. "add:" appends and "sub:" removes:
    // four violins, then six sounds with the two loud cellos at the end rather than in map order,
    // then only those two. A text without a prefix starts a new selection, "&" asks for both
    // parts, and a lone "[" selects nothing.
    const Row rows[] = {
        { "Sampler.selectSounds(\"Violin\");", "Violin_pp_g1_a.wav,Violin_ff_g1_a.wav,Violin_pp_g3_a.wav,Violin_ff_g3_a.wav" },
        { "Sampler.selectSounds(\"add:nothing\");", "Violin_pp_g1_a.wav,Violin_ff_g1_a.wav,Violin_pp_g3_a.wav,Violin_ff_g3_a.wav" },
        { "Sampler.selectSounds(\"add:Cello_ff\");",
          "Violin_pp_g1_a.wav,Violin_ff_g1_a.wav,Violin_pp_g3_a.wav,Violin_ff_g3_a.wav,Cello_ff_g2_a.wav,Cello_ff_g4_a.wav" },
        { "Sampler.selectSounds(\"sub:Violin\");", "Cello_ff_g2_a.wav,Cello_ff_g4_a.wav" },
        { "Sampler.selectSounds(\"Violin&_pp_\");", "Violin_pp_g1_a.wav,Violin_pp_g3_a.wav" },
        { "Sampler.selectSounds(\"nothing\");", "" },
        { "Sampler.selectSounds(\"g1\");", "Violin_pp_g1_a.wav,Violin_ff_g1_a.wav" },
        { "Sampler.selectSounds(\"[\");", "" },
    };

    for (const auto& r : rows)
    {
        run (r.calls);
        EXPECT_EQ (namesOf ("Sampler.createListFromScriptSelection()"), r.selected) << r.calls;
        // Splitting an empty text gives no tokens, so the rows with an empty list expect a count
        // of 0.
        EXPECT_EQ ((int) eval ("Sampler.getNumSelectedSounds()"), juce::StringArray::fromTokens (r.selected, ",", "").size()) << r.calls;
    }

    // Arrays of "Sample" objects.
    const Row lists[] = {
        { "Sampler.createSelection(\"sub:Violin\")", "" },
        { "Sampler.createSelection(\"Cello_pp\")", "Cello_pp_g2_a.wav,Cello_pp_g4_a.wav" },
        { "Sampler.createSelectionFromIndexes([0, 7])", "Violin_pp_g1_a.wav,Cello_ff_g4_a.wav" },
        { "Sampler.createSelectionFromIndexes(3.0)", "" },
        { "Sampler.createSelectionWithFilter(function() { return 0.5; })", "" },
        { "Sampler.createSelectionWithFilter(function() { return this.get(Sampler.RRGroup) == 4; })", "Cello_pp_g4_a.wav,Cello_ff_g4_a.wav" },
    };

    // "sub:" has nothing to take away here and gives an empty list. The filter function runs with
    // the Sample as its "this", and a result of 0.5 does not count as a yes. A floating-point 3.0
    // is not taken as an index, unlike the whole numbers below.
    for (const auto& l : lists)
        EXPECT_EQ (namesOf (l.calls), l.selected) << l.calls;

    // -1 asks for all sounds. Another index without a sound does not shorten the list: 99 gives
    // one Sample that refers to nothing.
    EXPECT_EQ ((int) eval ("Sampler.createSelectionFromIndexes(-1).length"), 8);
    EXPECT_EQ ((int) eval ("Sampler.createSelectionFromIndexes(99).length"), 1);
    EXPECT_TRUE (eval ("Sampler.createSelectionFromIndexes(99)[0].get(Sampler.Root)").isVoid()) << "a Sample without a sound";
    EXPECT_TRUE (eval ("Sampler.createListFromGUISelection()").isVoid());

    // A filter's own error ends the call with it.
    EXPECT_TRUE (run ("var o = {}; Sampler.createSelectionWithFilter(function() { o.f(); return 1; });").contains ("Unknown function 'f'"));

    // Properties by index of the selection: the property index first for the getter.
    run ("Sampler.selectSounds(\"Cello\");");
    // The sound index counts within the selection, not within the map. The cellos are sounds 2, 3,
    // 6 and 7, so selection index 0 is sound 2.
    EXPECT_EQ ((int) eval ("Sampler.getSoundProperty(2, 0)"), 60);
    // Property 7 is the group, and selection index 3 is sound 7, Cello_ff_g4, so the answer is 4.
    EXPECT_EQ ((int) eval ("Sampler.getSoundProperty(7, 3)"), 4);
    EXPECT_TRUE (eval ("Sampler.getSoundProperty(2, 9)").isVoid());
    EXPECT_TRUE (consoleHas ("no sound with index 9"));

    // The setter takes the sound index first and the property second, the reverse of the getter.
    run ("Sampler.setSoundProperty(0, 99, 1);");
    EXPECT_EQ ((int) sampler->getSamplerSound (2)->getSampleProperty (Ids::Root), 60) << "an unknown index names no property";
    run ("Sampler.setSoundProperty(0, Sampler.Root, 61);");
    EXPECT_EQ ((int) sampler->getSamplerSound (2)->getSampleProperty (Ids::Root), 61);
    EXPECT_FALSE (mc->getControlUndoManager()->canUndo()) << "setSoundProperty is not undoable";

    // The selection still holds the four cellos, so the volume reaches sounds 2, 3, 6 and 7 only,
    // while the pan on the next line reaches all eight.
    run ("Sampler.setSoundPropertyForSelection(Sampler.Volume, -6);");
    run ("Sampler.setSoundPropertyForAllSamples(Sampler.Pan, 50);");

    for (int i = 0; i < 8; ++i)
    {
        auto* s = sampler->getSamplerSound (i);
        // The name stands in for the selection: a cello was selected and has -6, a violin keeps
        // the default 0.
        EXPECT_EQ ((int) s->getSampleProperty (Ids::Volume), juce::String (fixtureSamples[i].name).startsWith ("Cello") ? -6 : 0) << i;
        EXPECT_EQ ((int) s->getSampleProperty (Ids::Pan), 50) << i;
    }

    // Values that are not finite store 0; ranges still hold.
    run ("Sampler.setSoundProperty(0, Sampler.Volume, Math.sqrt(-1)); Sampler.setSoundProperty(1, Sampler.Pitch, 1.0 / 0.0);");
    // This sound had -6 from the selection call above, so the 0 shows that the square root of -1
    // was stored as 0 and not skipped. The infinite pitch went to selection index 1, which is
    // sound 3.
    EXPECT_EQ ((int) sampler->getSamplerSound (2)->getSampleProperty (Ids::Volume), 0);
    EXPECT_EQ ((int) sampler->getSamplerSound (3)->getSampleProperty (Ids::Pitch), 0);

    // The analysis buffers: left and right of each position.
    const auto buffers = eval ("Sampler.loadSampleForAnalysis(1)");
    // Two positions of two channels each give four buffers. The check ends the test on another
    // size, because the next lines index up to 3.
    ASSERT_EQ (buffers.size(), 4);
    // Selection index 1 is sound 3, with 4 / 64 = 0.0625 on the left of "Close". Buffer 3 is the
    // right of "Room", so it holds -0.03125.
    EXPECT_FLOAT_EQ ((float) VariantBuffer::fromVar (buffers[0])->getSample (100), closeLevel (3));
    EXPECT_FLOAT_EQ ((float) VariantBuffer::fromVar (buffers[3])->getSample (100), -closeLevel (3) * 0.5f);
    EXPECT_TRUE (eval ("Sampler.loadSampleForAnalysis(12)").isVoid());

    // A selection of a hundred thousand indexes stays bounded: one Sample each.
    EXPECT_EQ ((int) eval ("(function() { var a = []; for (i = 0; i < 100000; i++) a.push(i % 11); "
                           "return Sampler.createSelectionFromIndexes(a).length; })()"),
               100000);
}

//==============================================================================
TEST_F (StringsSampler, SampleMapsAndImport)
{
    compile ("");
    startEngine (*mc); // from now on loads go to the loading thread

    // With the default length of 24000 samples, the range 100 to 900 used at the end of the test
    // lies inside the file.
    const auto a = constantWav ("plain.wav", { 0.25f, 0.25f });

    // A JSON list: one sound over all keys and velocities, root 64, group 1.
    run ("Sampler.loadSampleMapFromJSON([{ \"FileName\": \"{PROJECT_FOLDER}plain.wav\" }]);");
    EXPECT_EQ (numSounds(), 8) << "the load runs later, on the loading thread";
    ASSERT_TRUE (waitFor ([&] { return numSounds() == 1; }));
    EXPECT_EQ (eval ("Sampler.getCurrentSampleMapId()").toString(), "CustomJSON");

    // Used only until the next load, which replaces the sounds.
    auto* sound = sampler->getSamplerSound (0);
    EXPECT_EQ ((int) sound->getSampleProperty (Ids::LoKey), 0);
    EXPECT_EQ ((int) sound->getSampleProperty (Ids::HiKey), 127);
    EXPECT_EQ ((int) sound->getSampleProperty (Ids::LoVel), 0);
    EXPECT_EQ ((int) sound->getSampleProperty (Ids::HiVel), 127);
    EXPECT_EQ ((int) sound->getSampleProperty (Ids::Root), 64);
    EXPECT_EQ ((int) sound->getSampleProperty (Ids::RRGroup), 1);

    // The compressed text restores the same map.
    const auto b64 = eval ("Sampler.getSampleMapAsBase64()").toString();
    ASSERT_TRUE (b64.isNotEmpty());
    // A deep copy, because the sampler's own tree changes when the map is cleared.
    const auto before = sampler->getSampleMap()->getValueTree().createCopy();
    // Without this step the wait for one sound after the restore would hold at once and prove
    // nothing. The count has to go from 1 to 0 and back to 1.
    run ("Sampler.clearSampleMap();");
    ASSERT_TRUE (waitFor ([&] { return numSounds() == 0; }));
    run ("Sampler.loadSampleMapFromBase64(\"" + b64 + "\");");
    ASSERT_TRUE (waitFor ([&] { return numSounds() == 1; }));
    // Compares properties and children by value, so a tree rebuilt from the text can match the
    // copy.
    EXPECT_TRUE (sampler->getSampleMap()->getValueTree().isEquivalentTo (before));

    // The loading thread shows the sounds before it takes its job off the pending list.
    ASSERT_TRUE (waitFor ([&] { return ! mc->getSampleManager().hasPendingFunction (sampler); }));

    // Values that leave the map as it is, each with its reason.
    struct Row
    {
        const char* call;
        // With nullptr no console line is asked for; the row then counts only for the check after
        // the loop that the map is unchanged.
        const char* consoleText;
    };

    // The rows cover texts that do not decode, a single object in place of a list, an empty or
    // missing map, and two file names that end up outside the sample folder: an absolute path and
    // one that climbs out of the wildcard's folder with "..".
    const Row refused[] = {
        { "Sampler.loadSampleMapFromBase64(\"not a memory block\");", "loadSampleMapFromBase64: " },
        { "Sampler.loadSampleMapFromBase64(\"12.AAAA\");", "loadSampleMapFromBase64: " },
        { "Sampler.loadSampleMapFromJSON({ \"FileName\": \"x.wav\" });", nullptr },
        { "Sampler.loadSampleMapFromJSON([{ \"FileName\": \"/etc/passwd\" }]);", "is not in the sample folder" },
        { "Sampler.loadSampleMapFromJSON([{ \"FileName\": \"{PROJECT_FOLDER}../../etc/passwd\" }]);", "is not in the sample folder" },
        { "Sampler.loadSampleMap(\"\");", "Trying to load a empty sample map..." },
        { "Sampler.loadSampleMap(\"{PROJECT_FOLDER}missing.xml\");", "is not valid" },
    };

    // The checks search for short texts, so lines from the earlier loads have to be gone before
    // the first row.
    console();

    for (const auto& r : refused)
    {
        run (r.call);
        EXPECT_TRUE (r.consoleText == nullptr || consoleHas (r.consoleText)) << r.call;
    }

    // Nothing was handed to the loading thread, so the map stays (a text that does not decode
    // used to clear it).
    EXPECT_FALSE (mc->getSampleManager().hasPendingFunction (sampler));
    // These two checks rest on the one before: with no job pending, a later change by the loading
    // thread cannot follow.
    EXPECT_EQ (numSounds(), 1);
    EXPECT_EQ (eval ("Sampler.getCurrentSampleMapId()").toString(), "CustomJSON");

    // The old and the new map both hold one sound, so a count cannot show that the load is done.
    // The wait looks for root 70 instead, where the old sound has 64.
    run ("Sampler.loadSampleMapFromJSON([{ \"FileName\": \"{PROJECT_FOLDER}plain.wav\", \"Root\": 70, \"LoKey\": -5, \"HiKey\": 0.0 / 0.0 }]);");
    // Read held: the loading thread is filling the sound list while the test waits.
    ASSERT_TRUE (waitFor ([&] { auto s = sampler->getSamplerSoundHeld (0); return s != nullptr && (int) s->getSampleProperty (Ids::Root) == 70; }));
    EXPECT_EQ (numSounds(), 1);
    EXPECT_EQ ((int) sampler->getSamplerSoundHeld (0)->getSampleProperty (Ids::LoKey), 0) << "a negative key reads as 0";

    // A million entries are refused at once.
    EXPECT_EQ (run ("var big = []; for (i = 0; i < 1000000; i++) big.push(0); Sampler.loadSampleMapFromJSON(big);"), "");
    // The entries are plain numbers and no sample objects, yet the count is the reason given:
    // 1000000 is over 131072. The refusal is a console line and no script error, so run() returned
    // an empty text.
    EXPECT_TRUE (consoleHas ("too many samples (limit 131072)"));
    EXPECT_FALSE (mc->getSampleManager().hasPendingFunction (sampler));

    // The lists, saving, clearing and SFZ imports.
    EXPECT_TRUE (eval ("Sampler.getSampleMapList()").isArray());
    EXPECT_FALSE ((bool) eval ("Sampler.saveCurrentSampleMap(\"Saved\")"));
    EXPECT_FALSE (samples.getSiblingFile ("SampleMaps").getChildFile ("Saved.xml").exists());

    // The call returns a text when it fails and void when the import was accepted, so a script can
    // tell the two apart by the return value alone.
    EXPECT_EQ (eval ("Sampler.loadSfzFile(\"relative.sfz\")").toString(), "Unknown error");
    const auto badSfz = folder.getChildFile ("bad.sfz");
    // An opcode before the first region belongs to nothing. The message counts lines from 1.
    badSfz.replaceWithText ("lokey=3\n");
    EXPECT_EQ (eval ("Sampler.loadSfzFile(\"" + badSfz.getFullPathName() + "\")").toString(), "Line 1: No Region for opcode");

    const auto sfz = samples.getChildFile ("kit.sfz");
    // Both regions inherit the velocity range of the group. With c4 as note 60, key=d4 sets 62, so
    // the second sound has root 62 and upper velocity 60.
    sfz.replaceWithText ("<group> lovel=1 hivel=60\n<region> sample=plain.wav key=c4\n<region> sample=plain.wav key=d4\n");
    EXPECT_TRUE (eval ("Sampler.loadSfzFile(\"" + sfz.getFullPathName() + "\")").isVoid());
    // The earlier map had one sound, so a count of two can only come from the import.
    ASSERT_TRUE (waitFor ([&] { return numSounds() == 2; }));
    EXPECT_EQ (eval ("Sampler.getCurrentSampleMapId()").toString(), "CustomSFZ");
    EXPECT_EQ ((int) sampler->getSamplerSound (1)->getSampleProperty (Ids::Root), 62);
    EXPECT_EQ ((int) sampler->getSamplerSound (1)->getSampleProperty (Ids::HiVel), 60);

    EXPECT_TRUE ((bool) eval ("Sampler.clearSampleMap()"));
    ASSERT_TRUE (waitFor ([&] { return numSounds() == 0; }));

    // A sample file's own properties, and an audio waveform preset as a one-sound map.
    const auto parsed = eval ("Sampler.parseSampleFile(\"" + a.getFullPathName() + "\")");
    ASSERT_TRUE (parsed.isObject());
    EXPECT_TRUE (parsed["FileName"].toString().contains ("plain.wav"));
    EXPECT_TRUE (eval ("Sampler.parseSampleFile(5)").isVoid());
    EXPECT_TRUE (consoleHas ("not a valid file input"));

    const auto waveform = eval ("Sampler.getAudioWaveformContentAsBase64({ \"data\": \"" + a.getFullPathName() + "\", \"rangeStart\": 100, \"rangeEnd\": 900 })").toString();
    juce::ValueTree oneSound;
    // The text has the same form as an exported map, so it can be unpacked here without loading it
    // into the sampler. The range of the preset comes back as SampleStart and SampleEnd.
    ASSERT_TRUE (ScriptingApi::Sampler::expandSampleMap (waveform, oneSound).wasOk());
    ASSERT_EQ (oneSound.getNumChildren(), 1);
    EXPECT_EQ ((int) oneSound.getChild (0)["SampleStart"], 100);
    EXPECT_EQ ((int) oneSound.getChild (0)["SampleEnd"], 900);
    // The preset names no root, so it gets 64, as the JSON list without a root did above.
    EXPECT_EQ ((int) oneSound.getChild (0)["Root"], 64);
}

//==============================================================================
TEST_F (StringsSampler, PurgingAndMicrophonePositions)
{
    compile ("");

    // Position indexes beyond the last one raise no error: the name query falls back to the first
    // position, "Close", and the purge query answers false.
    const std::pair<const char*, juce::var> rows[] = {
        { "Sampler.getNumMicPositions()", 2 },
        { "Sampler.getMicPositionName(1)", "Room" },
        { "Sampler.getMicPositionName(9)", "Close" },
        { "Sampler.isMicPositionPurged(1)", false },
        { "Sampler.isMicPositionPurged(5)", false },
    };

    for (auto& [expression, expected] : rows)
        EXPECT_EQ (eval (expression), expected) << expression;

    // A name that differs in case finds nothing; the right one purges the position.
    run ("Sampler.purgeMicPosition(\"room\", true);");
    EXPECT_TRUE (consoleHas ("Channel not found. Use getMicPositionName()"));
    run ("Sampler.purgeMicPosition(\"\", true);");
    EXPECT_TRUE (consoleHas ("Mic position name must not be empty."));
    run ("Sampler.purgeMicPosition(\"Room\", true);");
    EXPECT_TRUE ((bool) eval ("Sampler.isMicPositionPurged(1)"));
    // The position's flag reads as purged right after the call, but the sounds' references may
    // follow later, hence the wait. Reference 1 is the "Room" file.
    ASSERT_TRUE (waitFor ([&] { return sampler->getSamplerSound (0)->getReferenceToSound (1)->isPurged(); }));
    run ("Sampler.purgeMicPosition(\"Room\", false);");
    EXPECT_FALSE ((bool) eval ("Sampler.isMicPositionPurged(1)"));

    // Exactly the listed sounds are purged; a sound listed twice once, with a report.
    run ("var s = Sampler.createSelection(\"Cello_ff\"); s.push(s[0]); Sampler.purgeSampleSelection(s);");
    // The list is sounds 3, 7 and 3 again. The repeat is reported but does not stop the call: both
    // sounds are purged below.
    EXPECT_TRUE (consoleHas ("exists more than once in the selection"));

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (sampler->getSamplerSound (i)->isPurged(), juce::String (fixtureSamples[i].name).startsWith ("Cello_ff")) << i;

    run ("Sampler.purgeSampleSelection([1, 2]);");
    EXPECT_TRUE (consoleHas ("the array must contain only Sound objects"));

    // An empty list and a value that is no list mean the same: no sound stays purged.
    for (const auto* unpurgeAll : { "Sampler.purgeSampleSelection([]);", "Sampler.purgeSampleSelection(5);" })
    {
        // Purges sounds 0 and 1 in each round, so that the call under test has something to undo.
        run ("Sampler.purgeSampleSelection(Sampler.createSelection(\"g1\"));");
        run (unpurgeAll);

        for (int i = 0; i < 8; ++i)
            EXPECT_FALSE (sampler->getSamplerSound (i)->isPurged()) << unpurgeAll << " " << i;
    }
}

//==============================================================================
TEST_F (StringsSampler, TimestretchAndReleaseStartOptions)
{
    compile ("");

    run ("Sampler.setTimestretchRatio(4.0);");
    // The ratio is clamped to 0.0625 to 2.0: 4.0 ends at the upper bound and 0.01 at the lower.
    EXPECT_EQ (sampler->getTimestretchRatio(), 2.0);
    run ("Sampler.setTimestretchRatio(0.01);");
    EXPECT_EQ (sampler->getTimestretchRatio(), 0.0625);

    run ("Sampler.setTimestretchOptions({ \"Mode\": \"TempoSynced\", \"Tonality\": 0.5 });");
    run ("Sampler.setTimestretchOptions({ \"Mode\": \"TempoSynced\" });");
    // The second call left out Tonality, and the 0.5 of the first is gone: the options are
    // replaced as a whole and not merged.
    auto options = eval ("Sampler.getTimestretchOptions()");
    EXPECT_EQ (options["Mode"].toString(), "TempoSynced");
    EXPECT_EQ ((double) options["Tonality"], 0.0) << "a missing key takes its default";
    EXPECT_FALSE ((bool) options["SkipLatency"]);
    EXPECT_EQ ((double) options["NumQuarters"], 0.0);
    EXPECT_EQ (options["PreferredEngine"].toString(), "");

    // The mode names are case-sensitive. A name that is not found does not keep the previous mode:
    // the index becomes -1 and the script reads an empty text.
    run ("Sampler.setTimestretchOptions({ \"Mode\": \"temposynced\" });");
    EXPECT_EQ (eval ("Sampler.getTimestretchOptions().Mode").toString(), "");
    EXPECT_EQ (sampler->getTimestretchOptions().mode, -1);

    // An empty object is a quick way to read the defaults, since each missing key takes its own.
    run ("Sampler.setReleaseStartOptions({});");
    options = eval ("Sampler.getReleaseStartOptions()");
    EXPECT_EQ ((int) options["ReleaseFadeTime"], 4096);
    EXPECT_EQ ((double) options["FadeGamma"], 1.0);
    EXPECT_TRUE ((bool) options["UseAscendingZeroCrossing"]);
    EXPECT_EQ (options["GainMatchingMode"].toString(), "None");
    // Checked with a tolerance because 0.96 has no exact binary form and may have passed through a
    // float.
    EXPECT_NEAR ((double) options["PeakSmoothing"], 0.96, 1.0e-6);

    run ("Sampler.setReleaseStartOptions({ \"ReleaseFadeTime\": 100000, \"FadeGamma\": 0.0, \"GainMatchingMode\": \"Loud\" });");
    options = eval ("Sampler.getReleaseStartOptions()");
    // Numbers are clamped, 100000 to 44100 and 0.0 to 0.125, while the unknown mode name "Loud"
    // falls back to "None".
    EXPECT_EQ ((int) options["ReleaseFadeTime"], 44100);
    EXPECT_EQ ((double) options["FadeGamma"], 0.125);
    EXPECT_EQ (options["GainMatchingMode"].toString(), "None");
    // The options are held by the sample map, and the clamped value is stored there, not just
    // shown to the script.
    EXPECT_EQ (sampler->getSampleMap()->getReleaseStartOptions()->options.releaseFadeTime, 44100);
}

//==============================================================================
TEST_F (StringsSampler, SampleReferences)
{
    // Both names stay valid for the later eval() and run() calls. Index 1 is Violin_ff_g1, the
    // sound behind all uses of s below.
    compile ("const var all = Sampler.createSelectionFromIndexes(-1); const var s = all[1];");

    struct Row
    {
        const char* expression;
        juce::var expected;
    };

    // Property indexes run from 0 to 22, so -1 and 23 read as 0, as does an unknown name in a
    // subscript. refersToSameSample() compares the sound and not the script object: a second
    // Sample made for sound 1 still matches. getCustomProperties() gives the same object each
    // time.
    const Row rows[] = {
        { "s.get(1)", "{PROJECT_FOLDER}Violin_ff_g1_a.wav" },
        { "s.get(2)", 60 },
        { "s.get(6)", 127 },
        { "s.get(-1)", 0 },
        { "s.get(23)", 0 },
        { "s[\"Root\"]", 60 },
        { "s[\"Nope\"]", 0 },
        { "s.Reversed", 22 },
        { "s.FileName", 1 },
        { "s.getRange(99)[1]", 0 },
        { "s.getRange(s.LoVel)[1]", 127 },
        { "s.refersToSameSample(5)", false },
        { "s.refersToSameSample(Sampler.createSelectionFromIndexes(1)[0])", true },
        { "s.refersToSameSample(all[2])", false },
        { "s.getSampleRate()", 48000.0 },
        { "s.getCustomProperties() == s.getCustomProperties()", true },
        { "typeof s.deleteSample()", "undefined" },
    };

    for (const auto& r : rows)
        EXPECT_EQ (eval (r.expression), r.expected) << r.expression;

    EXPECT_TRUE (eval ("s.ID").isUndefined() || eval ("s.ID").isVoid()) << "no constant ID";

    // Subscripts write undoably; the debugger shows one child more once custom properties exist.
    run ("s[\"Root\"] = 62;");
    EXPECT_EQ ((int) sampler->getSamplerSound (1)->getSampleProperty (Ids::Root), 62);
    // A subscript write can be undone, whereas Sampler.setSoundProperty() leaves no undo step.
    EXPECT_TRUE (mc->getControlUndoManager()->canUndo());

    // The temporary var is gone after this line, but the "result" property of Out still holds the
    // object. The pointer is therefore good only until the next eval(), which overwrites that
    // property.
    auto* sample = dynamic_cast<ScriptingObjects::ScriptingSamplerSound*> (eval ("Sampler.createSelectionFromIndexes(2)[0]").getObject());
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->getNumChildElements(), 23);
    // Called for its side effect: the first call creates the custom properties, which adds the
    // 24th child.
    sample->getCustomProperties();
    EXPECT_EQ (sample->getNumChildElements(), 24);
    EXPECT_EQ (sample->getDebugValue(), samples.getChildFile ("Cello_pp_g2_a.wav").getFullPathName());

    run ("s.setFromJSON({ \"Volume\": -12, \"Pan\": -30 });");
    EXPECT_EQ ((int) sampler->getSamplerSound (1)->getSampleProperty (Ids::Volume), -12);
    EXPECT_EQ ((int) sampler->getSamplerSound (1)->getSampleProperty (Ids::Pan), -30);

    // Four Buffers of a sample of two stereo positions: left and right of each.
    const auto buffers = eval ("s.loadIntoBufferArray()");
    ASSERT_EQ (buffers.size(), 4);

    // Buffers 0 and 1 are "Close", 2 and 3 "Room"; even ones are left, odd ones right. For i = 3
    // that is 2 / 64 * 0.5 * -1 = -0.015625.
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ ((float) VariantBuffer::fromVar (buffers[i])->getSample (5000), closeLevel (1) * (i < 2 ? 1.0f : 0.5f) * (i % 2 == 0 ? 1.0f : -1.0f)) << i;

    // A Sample without a sound.
    run ("var none = Sampler.createSelectionFromIndexes(99)[0];");
    EXPECT_TRUE (eval ("none.get(2)").isVoid());
    EXPECT_TRUE (eval ("none.duplicateSample()").isVoid());
    EXPECT_TRUE (eval ("none.loadIntoBufferArray()").isVoid());
    EXPECT_FALSE ((bool) eval ("none.replaceAudioFile([])"));
    // Two Samples without a sound count as the same one, even though they came from different
    // indexes.
    EXPECT_TRUE ((bool) eval ("none.refersToSameSample(Sampler.createSelectionFromIndexes(98)[0])"));
    // Duplicating a Sample without a sound added nothing.
    EXPECT_EQ (numSounds(), 8);

    // Duplicating adds a sound at once, and the control undo manager takes it away again.
    mc->getControlUndoManager()->clearUndoHistory();
    // The undo history was cleared just before, so that undo() below can only reach the duplicates
    // and not the earlier property edits.
    const auto copy = eval ("s.duplicateSample()");
    EXPECT_EQ (numSounds(), 9);
    ASSERT_TRUE (copy.isObject());
    // This expression makes another duplicate, hence ten sounds. One undo() takes back only this
    // last one and leaves nine.
    EXPECT_EQ (eval ("s.duplicateSample().get(1)").toString(), "{PROJECT_FOLDER}Violin_ff_g1_a.wav");
    EXPECT_EQ (numSounds(), 10);
    ASSERT_TRUE (mc->getControlUndoManager()->undo());
    EXPECT_TRUE (waitFor ([&] { return numSounds() == 9; }));
}

//==============================================================================
TEST_F (StringsSampler, ReplacingAudioWritesEveryPositionOrNone)
{
    compile ("const var s = Sampler.createSelectionFromIndexes(0)[0];");

    // The two files of sound 0. Both are compared, because a refused call must not touch either of
    // them.
    const auto close = samples.getChildFile ("Violin_pp_g1_a.wav"), room = samples.getChildFile ("Violin_pp_g1_b.wav");
    juce::MemoryBlock closeBefore, roomBefore;
    close.loadFileAsData (closeBefore);
    room.loadFileAsData (roomBefore);

    // Reads both files from disk on each call and compares them byte for byte with the contents
    // saved at the start.
    auto unchanged = [&] {
        juce::MemoryBlock c, r;
        close.loadFileAsData (c);
        room.loadFileAsData (r);
        return c == closeBefore && r == roomBefore;
    };

    // The sample needs one Buffer for each channel, two positions of two, and all of one length.
    // In the last row the first two Buffers would fit their file, so the lengths have to be
    // checked for all positions before anything is written.
    const std::pair<const char*, const char*> refused[] = {
        { "s.replaceAudioFile(5)", "not an array" },
        { "s.replaceAudioFile([Buffer.create(100), Buffer.create(100), Buffer.create(100)])", "three Buffers for four channels" },
        { "s.replaceAudioFile([Buffer.create(100), Buffer.create(100), Buffer.create(100), Buffer.create(100), Buffer.create(100)])", "five Buffers" },
        { "s.replaceAudioFile([Buffer.create(100), Buffer.create(100), 7, Buffer.create(100)])", "not a Buffer" },
        // The second position's length is wrong: the first one is not written either.
        { "s.replaceAudioFile([Buffer.create(100), Buffer.create(100), Buffer.create(99), Buffer.create(99)])", "lengths differ" },
    };

    for (auto [call, why] : refused)
    {
        EXPECT_FALSE ((bool) eval (call)) << why;
        EXPECT_TRUE (unchanged()) << why;
    }

    // New audio written to a temporary file beside its target would show up here if a refused call
    // had left it.
    EXPECT_EQ (samples.findChildFiles (juce::File::findFiles, false, "*temp*").size(), 0) << "no sibling left behind";

    // Four Buffers of one length replace both files.
    run ("var b = []; for (i = 0; i < 4; i++) { b.push(Buffer.create(1000)); for (j = 0; j < 1000; j++) b[i][j] = 0.125 * (i + 1); }");
    // Buffer i is filled with 0.125 * (i + 1): 0.125 and 0.25 go to "Close", 0.375 and 0.5 to
    // "Room".
    EXPECT_TRUE ((bool) eval ("s.replaceAudioFile(b)"));
    EXPECT_FALSE (unchanged());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (auto [file, left] : { std::pair<juce::File, float> { close, 0.125f }, { room, 0.375f } })
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        // The file takes the length of the Buffers, 1000 samples, and not the 24000 it had.
        EXPECT_EQ (reader->lengthInSamples, 1000);
        EXPECT_EQ ((int) reader->numChannels, 2);
        juce::AudioBuffer<float> b (2, 1000);
        reader->read (&b, 0, 1000, 0, true, true);
        EXPECT_FLOAT_EQ (b.getSample (0, 500), left);
        // The right Buffer of a pair is one step of 0.125 above the left: 0.25 for "Close" and 0.5
        // for "Room".
        EXPECT_FLOAT_EQ (b.getSample (1, 500), left + 0.125f);
    }
}

//==============================================================================
// A sample of two microphone positions whose second file cannot take its place (a folder
// there, a locked file) keeps both old files byte for byte and leaves nothing beside them,
// and the report names the second file: the first position's file was replaced already.
TEST_F (StringsSampler, ReplacingAudioWhoseSecondPositionCannotBeWrittenKeepsBothFiles)
{
    // Built once in onInit and shared by both ways below. The shorter list reuses the first three
    // Buffers of b.
    compile ("const var s = Sampler.createSelectionFromIndexes(0)[0];\n"
             "const var b = []; for (i = 0; i < 4; i++) { b.push(Buffer.create(1000)); for (j = 0; j < 1000; j++) b[i][j] = 0.125 * (i + 1); }\n"
             "const var three = [b[0], b[1], b[2]];");

    const auto close = samples.getChildFile ("Violin_pp_g1_a.wav"), room = samples.getChildFile ("Violin_pp_g1_b.wav");

    enum class Way { folderInItsPlace, lockedFile };
    const std::pair<Way, const char*> ways[] = { { Way::folderInItsPlace, "a folder in its place" }, { Way::lockedFile, "a locked file" } };

    juce::MemoryBlock closeBefore, roomBefore;
    ASSERT_TRUE (close.loadFileAsData (closeBefore));
    ASSERT_TRUE (room.loadFileAsData (roomBefore));

    for (const auto& [way, wayName] : ways)
    {
        SCOPED_TRACE (wayName);
        console();
        // The search does not go into folders, so a folder in the place of the "Room" file counts
        // as one entry, just as the file did. One entry more means that something was left behind.
        const auto entriesBefore = samples.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size();
        juce::String message;
        // Starts as true, so that the check for false can only pass through an answer from the
        // call.
        bool answer = true;
        // One of these texts in the report is enough, since the wording of a refusal can differ
        // between systems.
        juce::StringArray reasonHolds;

        if (way == Way::folderInItsPlace)
        {
            // The file has to go first, as a folder cannot be created under its name. Creating
            // "inside" also creates its parent, so the folder is not empty and a rename cannot
            // simply take its place.
            ASSERT_TRUE (room.deleteFile());
            ASSERT_TRUE (room.getChildFile ("inside").create().wasOk());

            // A position the sampler cannot read counts as one channel: three Buffers.
            answer = (bool) eval ("s.replaceAudioFile(three)");
            reasonHolds = { "folder" };
        }
        else
        {
            const test::ReadOnlyPlace locked (room);

            if (! locked.isEnforced())
                continue; // a user for whom a rename replaces a read-only file

            answer = (bool) eval ("s.replaceAudioFile(b)");
            reasonHolds = test::ReadOnlyPlace::refusals();
        }

        const auto lines = console().joinIntoString ("\n");
        const auto named = "Sample.replaceAudioFile: Can't write " + room.getFullPathName() + ": ";
        EXPECT_FALSE (answer);
        EXPECT_TRUE (lines.contains (named)) << lines;
        // Cuts out the part between the path and the end of the line. Searching the whole line for
        // "folder" could also match a word in the path.
        const auto why = lines.fromFirstOccurrenceOf (named, false, false).upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (std::any_of (reasonHolds.begin(), reasonHolds.end(), [&why] (const auto& r) { return why.contains (r); })) << lines;

        juce::MemoryBlock closeNow;
        close.loadFileAsData (closeNow);
        EXPECT_TRUE (closeNow == closeBefore) << "the first position's file is kept byte for byte";

        if (way == Way::folderInItsPlace)
        {
            EXPECT_TRUE (room.getChildFile ("inside").existsAsFile()) << "the folder is left as it was";
            // The "Room" file has to be back before the entries are counted and before the next
            // way starts, and the folder is not empty, so it needs the recursive delete.
            ASSERT_TRUE (room.deleteRecursively());
            ASSERT_TRUE (room.replaceWithData (roomBefore.getData(), roomBefore.getSize()));
        }
        else
        {
            juce::MemoryBlock roomNow;
            room.loadFileAsData (roomNow);
            EXPECT_TRUE (roomNow == roomBefore) << "the second position's file is kept byte for byte";
        }

        EXPECT_EQ (samples.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), entriesBefore) << "nothing is left beside them";

        // Whatever the failure did, the next row starts from the old files.
        ASSERT_TRUE (close.replaceWithData (closeBefore.getData(), closeBefore.getSize()));
    }
}

//==============================================================================
TEST_F (StringsSampler, SampleMapBroadcasterSendsOneMessagePerChange)
{
    // The script's arrays are shared with Out by reference, so the test sees what the listeners
    // push later. Each event becomes "type|sampler|data"; a changed property is written as
    // "id=value@root". Index 24 is NumQuarters, the one property watched. The other two
    // broadcasters ask for 25 and for "SampleChanged", which name no event.
    compile ("const var events = []; Out.events = events;"
             "const var bc = Engine.createBroadcaster([\"eventType\", \"samplerId\", \"data\"]);"
             "bc.attachToSampleMap(\"Sampler\", [\"SampleMapChanged\", \"SamplesAddedOrRemoved\", 24], \"map\");"
             "bc.addListener(\"\", \"rec\", function(e, id, d) {"
             "  events.push(e + \"|\" + id + \"|\" + (e == \"SampleChanged\" ? d.id + \"=\" + d.value + \"@\" + d.sound.get(Sampler.Root) : d)); });"
             "const var quiet = []; Out.quiet = quiet;"
             "const var bc2 = Engine.createBroadcaster([\"eventType\", \"samplerId\", \"data\"]);"
             "bc2.attachToSampleMap(\"Sampler\", [25], \"none\");"
             "const var bc3 = Engine.createBroadcaster([\"eventType\", \"samplerId\", \"data\"]);"
             "bc3.attachToSampleMap(\"Sampler\", \"SampleChanged\", \"none\");"
             "bc2.addListener(\"\", \"q\", function(e, id, d) { quiet.push(e); });"
             "bc3.addListener(\"\", \"q\", function(e, id, d) { quiet.push(e); });");

    // Reads the list afresh on each call, since the listeners add to it while the test waits.
    auto events = [this] {
        juce::StringArray list;

        if (auto* a = out->getProperty ("events").getArray())
            for (auto& v : *a)
                list.add (v.toString());

        return list;
    };

    // None of the three event names is the start of another, so a prefix is enough to tell them
    // apart.
    auto count = [&] (const juce::String& prefix) {
        int n = 0;

        for (auto& e : events())
            n += e.startsWith (prefix) ? 1 : 0;

        return n;
    };

    // Fetched once and kept, because console() drains the lines and both checks need them.
    const auto consoleText = console().joinIntoString ("\n");
    EXPECT_TRUE (consoleText.contains ("unknown eventTypes: [25]")) << consoleText;
    EXPECT_TRUE (consoleText.contains ("unknown eventTypes: \"SampleChanged\"")) << consoleText;
    // Adding a listener can already push an entry, so the test compares against this size and not
    // against 0.
    const auto quietAtStart = out->getProperty ("quiet").size();

    // A listener added to the source hears the current state: the map, then the sample count.
    ASSERT_TRUE (waitFor ([&] { return events().size() >= 2; })) << events().joinIntoString ("\n") << console().joinIntoString ("\n");
    EXPECT_EQ (events()[0], "SampleMapChanged|Sampler|");
    EXPECT_EQ (events()[1], "SamplesAddedOrRemoved|Sampler|8");

    // A new map, a sample more, and two property changes of which one is watched.
    sampler->getSampleMap()->loadUnsavedValueTree (makeStringsMap());
    // Waiting after each change fixes the order of the messages, so that the whole list can be
    // compared at the end.
    ASSERT_TRUE (waitFor ([&] { return count ("SampleMapChanged") == 2; })) << events().joinIntoString ("\n");

    run ("Sampler.createSelectionFromIndexes(0)[0].duplicateSample();");
    ASSERT_TRUE (waitFor ([&] { return count ("SamplesAddedOrRemoved") == 2; })) << events().joinIntoString ("\n") << "\n" << numSounds();

    // Root is not watched and brings no message of its own. It is set first, so that the one
    // message for NumQuarters can show it: "24=4@59".
    run ("var s = Sampler.createSelectionFromIndexes(2)[0]; s.set(Sampler.Root, 59); s.setFromJSON({ \"NumQuarters\": 4 });");
    ASSERT_TRUE (waitFor ([&] { return count ("SampleChanged") == 1; })) << events().joinIntoString ("\n");

    // The second map brings just one message. No second count of 8 follows it, and the next count
    // is the 9 of the duplicate.
    const juce::StringArray expected { "SampleMapChanged|Sampler|", "SamplesAddedOrRemoved|Sampler|8", "SampleMapChanged|Sampler|",
                                       "SamplesAddedOrRemoved|Sampler|9", "SampleChanged|Sampler|24=4@59" };
    EXPECT_EQ (events(), expected) << events().joinIntoString ("\n");

    // 25 and "SampleChanged" name no event: those sources watch nothing, and none of the
    // changes reached their listeners.
    EXPECT_EQ (out->getProperty ("quiet").size(), quietAtStart);
}

//==============================================================================
TEST_F (StringsSampler, GroupSettersRaceNoteOnsWithoutTornState)
{
    // The scripting thread sets the active group, the group mask and the group gains while an
    // audio thread starts notes: under the thread sanitizer this shows the group state is
    // shared through atomics; in any build every note starts a group of the map.
    compile ("Sampler.enableRoundRobin(false);");
    startEngine (*mc);

    std::atomic<bool> done { false };
    // Written by the audio thread and read by the test thread, hence atomic.
    std::atomic<int> notes { 0 }, badGroups { 0 };

    std::thread audio ([&] {
        // Inside the lambda this name is the audio buffer and not the fixture's script object of
        // the same name.
        juce::AudioBuffer<float> out (2, 512);

        while (! done.load())
        {
            // advanceKillState() and endOfBlock() frame each round, also one in which the lock was
            // taken and nothing was rendered.
            auto& k = mc->getKillStateHandler();
            k.advanceKillState();
            QuorEventBuffer events;
            events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
            out.clear();

            {
                // Does not wait: while another thread holds the audio lock, the round renders
                // nothing and counts no note.
                const juce::ScopedTryLock sl (mc->getAudioLockSection());

                if (sl.isLocked())
                {
                    sampler->renderNextBlock (out, events);

                    // The map has groups 1 to 4. A number outside that range would mean that a
                    // note started with a half-written state.
                    if (const auto g = sampler->getLastStartedGroup(); g < 1 || g > 4)
                        badGroups.fetch_add (1);

                    // The sampler has eight voices. Without this, the notes of earlier rounds
                    // would fill them after a few blocks.
                    sampler->killAllVoices();
                    notes.fetch_add (1);
                }
            }

            k.endOfBlock();
        }
    });

    // Runs on the script thread, so the setters really overlap with the notes. 1 + i % 4 stays
    // within groups 1 to 4, and the gains run from 0 to -19 dB.
    script_processor_test::runOnScriptThreadOf (*script, *mc,
        "for (i = 0; i < 20000; i++) { Sampler.setActiveGroup(1 + i % 4); Sampler.setMultiGroupIndex(1 + i % 4, i % 2 == 0);"
        " Sampler.setRRGroupVolume(1 + i % 4, -(i % 20)); Sampler.setMultiGroupIndex(-1, false); }"
        "Out.scriptDone = true;");

    // Asks for more than 50 notes as well as the end of the script, so that a quick script cannot
    // pass with hardly a note started beside it.
    ASSERT_TRUE (waitFor ([&] { return (bool) out->getProperty ("scriptDone") && notes.load() > 50; }, 60000));
    done.store (true);
    // The counters are read after the thread has ended, so no note is still being counted.
    audio.join();

    EXPECT_EQ (badGroups.load(), 0);
    EXPECT_GE (sampler->getActiveRRGroup(), 1);
}

//==============================================================================
TEST_F (StringsSampler, Base64OfTheMapIsAWholeMapWhileLoadsRun)
{
    // While the loading thread replaces the map again and again, the text always holds one
    // whole map: the copy is taken under the lock that a load holds for its whole run.
    compile ("");
    // Differs from the other map in both ID and size, so that a mixture of the two can be
    // recognised.
    auto other = makeStringsMap();
    other.setProperty ("ID", "Other", nullptr);

    while (other.getNumChildren() > 3)
        other.removeChild (3, nullptr);

    std::atomic<bool> done { false };

    std::thread loads ([&] {
        // Even rounds load the map of three samples, odd ones the map of eight. Each load gets its
        // own copy, so the sampler does not share a tree with the test.
        for (int i = 0; i < 40; ++i)
            sampler->getSampleMap()->loadUnsavedValueTree (i % 2 == 0 ? other.createCopy() : makeStringsMapCopy());

        done.store (true);
    });

    int texts = 0, partial = 0;

    // Goes on until at least one text was unpacked, even if all loads are over before the first
    // one is read.
    while (! done.load() || texts == 0)
    {
        const auto b64 = eval ("Sampler.getSampleMapAsBase64()").toString();
        juce::ValueTree map;

        if (b64.isNotEmpty() && ScriptingApi::Sampler::expandSampleMap (b64, map).wasOk())
        {
            ++texts;
            const auto id = map["ID"].toString();
            // The ID tells how many samples belong to it: "Other" with eight, or "Strings" with
            // three, is counted as a partial map.
            const auto expected = id == "Other" ? 3 : 8;

            // A map with neither ID nor samples is a cleared one and counts as whole.
            if (map.getNumChildren() != expected && ! (id.isEmpty() && map.getNumChildren() == 0))
                ++partial;
        }
    }

    loads.join();
    EXPECT_GT (texts, 0);
    EXPECT_EQ (partial, 0);
}

//==============================================================================
TEST_F (StringsSampler, ReadingSoundPropertiesInNoteOnAllocatesNothing)
{
    // The Sample and the selection are made in onInit, which leaves only reads for the callback. s
    // is sound 3, Cello_ff_g2; the selection holds sounds 1 and 5, so its index 1 is Violin_ff_g3.
    compile ("const var s = Sampler.createSelectionFromIndexes(3)[0]; Sampler.selectSounds(\"Violin_ff\"); reg total = 0;",
             "total = s.get(Sampler.Root) + s.get(Sampler.HiVel) + s[\"LoKey\"] + Sampler.getSoundProperty(Sampler.RRGroup, 1);"
             "Out.total = total;");
    startEngine (*mc);
    AudioThread audio (*mc);

    // Made outside the counted blocks: the counter sees only what rendering allocates.
    juce::AudioBuffer<float> buffer (2, 512);
    // One buffer for each note number from 0 to 69, so that the index is the note. The blocks
    // below use up to 69.
    std::vector<QuorEventBuffer> notes (70);

    for (int i = 0; i < 70; ++i)
        notes[(size_t) i].addEvent (QuorEvent (QuorEvent::Type::NoteOn, i % 128, 100, 1));

    // Takes a note from 0 to 69 and renders one block with its note-on.
    auto block = [&] (int note) {
        buffer.clear();
        const juce::ScopedTryLock sl (mc->getAudioLockSection());
        sampler->renderNextBlock (buffer, notes[(size_t) note]);
    };

    audio.run ([&] { block (60); }); // the first block may fill caches
    // A value that no count can have, so the check for 0 cannot pass if the counter was not read.
    int allocations = -1;

    audio.run ([&] {
        // Made inside the function, on the audio thread and after the first block, so that it
        // covers the fifty blocks and nothing before them.
        test::ScopedAllocationCounter counter;

        // The notes run from 50 to 69, all inside the mapped keys 48 to 72, so the sampler has
        // samples for each of them.
        for (int i = 0; i < 50; ++i)
            block (50 + i % 20);

        allocations = counter.getNumAllocations();
    });

    EXPECT_EQ (allocations, 0);
    // The sum is 238. It shows that the callback did run and read real values; without that, a
    // count of no allocations would mean little.
    EXPECT_EQ ((int) out->getProperty ("total"), 60 + 127 + 48 + 3) << "Root, HiVel, LoKey of Cello_ff_g2 and the group of Violin_ff_g3";
}

} // namespace sampler_script_tests
