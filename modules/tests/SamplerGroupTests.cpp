/*
 * Plays note-ons into a ModulatorSampler and checks which groups' sounds start and how loud they
 * come out. GroupFixture loads the same constant-level file once per sound, so sounds differ only
 * by RRGroup and the output level shows the gain directly. Most tests change the group state,
 * render one block through playNote and compare the groups of the voices carrying that event id;
 * silence ends the voices where the next block's level is measured. The two crossfade tests
 * compare the sampler with values computed by numpy, so they need /usr/bin/python3 with numpy
 * installed.
 */
#include "SamplerTestSupport.h"

#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/VelocityModulator.h"
#include "modules/sampler/GroupedRoundRobinCollector.h"
#include "quor_test/TemporaryAppData.h"

#include <algorithm>
#include <set>

namespace sampler_group_tests
{
using namespace sampler_tests;

/** A sampler over one sound per group (group g at "RRGroup" g), all on every key. */
struct GroupFixture : public SamplerFixture
{
    std::unique_ptr<ModulatorSampler> makeGroupSampler (MainController& mc, const std::vector<int>& groupOfEachSound, int voices = 16,
                                                        float level = 0.5f)
    {
        // One second of a constant signal at 48 kHz: a voice at gain g adds level * g to each
        // sample, so a test can read gains from single samples or magnitudes.
        juce::AudioBuffer<float> dc (2, 48000);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (dc.getWritePointer (c), level, dc.getNumSamples());

        const auto wav = writeWav (folder.getChildFile ("dc.wav"), dc);
        juce::StringArray files;

        for (size_t i = 0; i < groupOfEachSound.size(); ++i)
            files.add (wav.getFullPathName());

        auto map = makeMap (files);

        // Sound i takes groupOfEachSound[i], which relies on makeMap giving one child per file in
        // the order of the files.
        for (int i = 0; i < map.getNumChildren(); ++i)
            map.getChild (i).setProperty (Ids::RRGroup, groupOfEachSound[(size_t) i], nullptr);

        auto s = makeSampler (mc, voices);
        s->getSampleMap()->loadUnsavedValueTree (map);
        s->prepareToPlay (48000.0, 512);
        s->setNonRealtime (true);
        return s;
    }

    /** One block with a note-on of the event id; the groups of the voices it started. */
    static std::multiset<int> playNote (MainController& mc, ModulatorSampler& s, int eventId, int velocity = 100,
                                        juce::AudioBuffer<float>* output = nullptr)
    {
        juce::AudioBuffer<float> out (2, 512);
        out.clear(); // the synth adds into it
        QuorEventBuffer events;
        QuorEvent e (QuorEvent::Type::NoteOn, 60, (juce::uint8) velocity, 1);
        // The id ties voices to this note. A voice still active from an earlier note with the same
        // id would be counted too, so callers that leave voices ringing pass a new id each time.
        e.setEventId (eventId);
        events.addEvent (e);

        {
            // The audio lock is held just for the render call and released before the voices are
            // inspected.
            const juce::ScopedLock sl (mc.getAudioLockSection());
            s.renderNextBlock (out, events);
        }

        if (output != nullptr)
            *output = out;

        // A multiset keeps duplicates: two sounds of group 2 started by one note give { 2, 2 },
        // where a set would hide the second voice.
        std::multiset<int> groups;

        for (int i = 0; i < s.getNumVoices(); ++i)
            if (auto* v = s.getSamplerVoice (i); v != nullptr && v->isVoiceActiveFlag() && v->getCurrentEvent().getEventId() == eventId)
                groups.insert (v->getCurrentSamplerSound()->getRRGroup());

        return groups;
    }

    /** Ends every voice (kill fades included). */
    static void silence (MainController& mc, ModulatorSampler& s)
    {
        s.killAllVoices();
        juce::AudioBuffer<float> out (2, 512);
        QuorEventBuffer none;

        // Killed voices need rendered blocks to finish their fade. The limit of 200 blocks (102400
        // samples) keeps a stuck voice from hanging the test. The buffer is never read, so it does
        // not matter what adds up in it.
        for (int i = 0; i < 200 && s.getNumActiveVoices() > 0; ++i)
        {
            const juce::ScopedLock sl (mc.getAudioLockSection());
            s.renderNextBlock (out, none);
        }

        // A failed ASSERT leaves only this function, which must return void for it; the calling
        // test carries on with the failure recorded.
        ASSERT_EQ (s.getNumActiveVoices(), 0);
    }

    static juce::String readLog (MainController& mc)
    {
        // The flush comes first so that lines the logger still holds are in the file when it is
        // read.
        mc.getDebugLogger().flush();
        return mc.getDebugLogger().getLogFile().loadFileAsString();
    }
};
} // namespace sampler_group_tests

using namespace sampler_group_tests;

//==============================================================================
TEST_F (GroupFixture, RoundRobinAdvancesThroughTheGroupsAndSettersKeepTheirBounds)
{
    MainController mc;
    // Locals are destroyed in reverse order: the sampler first, then this waiter, and the
    // controller last. The declarations must keep this order.
    DeletionWaiter waiter;
    auto s = makeGroupSampler (mc, { 1, 2, 3 });
    startEngine (mc);
    ASSERT_EQ (s->getRRGroupAmount(), 3);

    std::vector<int> played;

    // Earlier notes are left ringing, so each pass needs its own event id for playNote to see just
    // the new voice.
    for (int id = 1; id <= 5; ++id)
    {
        const auto groups = playNote (mc, *s, id);
        ASSERT_EQ (groups.size(), 1u) << "one sound per note-on";
        played.push_back (*groups.begin());
    }

    // The group advances before the sound is chosen: from the starting group 1 the first note
    // moves to 2, then 3, and the step past 3 wraps to 1.
    EXPECT_EQ (played, (std::vector<int> { 2, 3, 1, 2, 3 }));
    EXPECT_EQ (s->getLastStartedGroup(), 3);

    // Groups above the count are refused and the group stays; there is no lower bound.
    EXPECT_FALSE (s->setActiveGroup (4));
    // Still 3, where the fifth note left it.
    EXPECT_EQ (s->getActiveRRGroup(), 3);
    EXPECT_TRUE (s->setActiveGroup (1));
    EXPECT_EQ (s->getActiveRRGroup(), 1);

    // Without the advance the chosen group plays every time.
    s->enableRoundRobin (false);
    EXPECT_TRUE (s->setActiveGroup (2));
    EXPECT_EQ (playNote (mc, *s, 20), (std::multiset<int> { 2 }));
    EXPECT_EQ (playNote (mc, *s, 21), (std::multiset<int> { 2 }));

    // Note numbers and velocities end at 127, so 128 in either place gives -1 instead of a group.
    EXPECT_EQ (s->getRRGroupsForMessage (128, 64), -1);
    EXPECT_EQ (s->getRRGroupsForMessage (60, 128), -1);
    EXPECT_EQ (s->getRRGroupsForMessage (60, 64), 3) << "the highest group mapped there";
}

TEST_F (GroupFixture, MultiGroupMaskCountsAndSelects)
{
    MainController mc;
    DeletionWaiter waiter;
    auto s = makeGroupSampler (mc, { 1, 2, 3 });
    startEngine (mc);
    s->enableRoundRobin (false);

    auto st = [&s] { return s->getGroupState(); }; // a copy of the shared state, read anew

    // Enabling a first group takes the sampler off its current group, and clearing the last one
    // brings it back. The flag, the mask and the count must change together.
    EXPECT_TRUE (s->setMultiGroupIndex (2, true));
    EXPECT_FALSE (st().useCurrentGroup);
    EXPECT_TRUE (st().isGroupEnabled (2));
    EXPECT_EQ (st().numActiveGroups, 1);
    EXPECT_TRUE (s->setMultiGroupIndex (2, false));
    EXPECT_TRUE (st().isMaskEmpty());
    EXPECT_TRUE (st().useCurrentGroup);
    EXPECT_EQ (st().numActiveGroups, 0);

    // A disable from a fresh state never counts below 0.
    s->setMultiGroupIndex (2, false);
    s->setMultiGroupIndex (2, false);
    EXPECT_EQ (st().numActiveGroups, 0);

    EXPECT_FALSE (s->setMultiGroupIndex (5, true)) << "group 5 is not below the count of 3 (the bit is still set)";
    // Clears the bit that the refused call has set; left in place, it would keep group 5 in the
    // mask for the checks below.
    s->setMultiGroupIndex (5, false);

    s->setMultiGroupIndex (1, true);
    s->setMultiGroupIndex (3, true);
    EXPECT_EQ (playNote (mc, *s, 1), (std::multiset<int> { 1, 3 }));
    // Two groups are enabled in the mask, 1 and 3, so one note-on starts twice the voices.
    EXPECT_EQ (s->getVoiceGroupMultiplier(), 2);

    // -1 switches every group on, then off again.
    s->setMultiGroupIndex (-1, true);
    EXPECT_EQ (playNote (mc, *s, 2), (std::multiset<int> { 1, 2, 3 }));
    s->setMultiGroupIndex (-1, false);
    EXPECT_TRUE (st().isMaskEmpty());
    EXPECT_TRUE (st().useCurrentGroup);

    // The array index is the group number: the 1 at index 2 enables group 2, and entries of -1
    // enable nothing.
    std::array<int, 128> values;
    values.fill (-1);
    values[2] = 1;
    // The last argument is an event id; -1 addresses the sampler's own state, so the setting
    // applies to note 3 without a slot of its own.
    EXPECT_TRUE (s->setMultiGroupIndexArray (values, 1, -1));
    EXPECT_EQ (playNote (mc, *s, 3), (std::multiset<int> { 2 }));
}

TEST_F (GroupFixture, GroupNumbersVolumesAndTheKeyMap)
{
    MainController mc;
    DeletionWaiter waiter;
    // Groups 3 and 4 have no sounds here, yet they count, because the amount follows the highest
    // number and not the number of groups in use.
    auto s = makeGroupSampler (mc, { 1, 2, 5 });
    EXPECT_EQ (s->getRRGroupAmount(), 5) << "the largest RRGroup of the map";

    s->setRRGroupAmount (3);
    // The number is limited to the count, not wrapped: wrapping 5 into three groups would give 2.
    EXPECT_EQ (s->getSamplerSound (2)->getRRGroup(), 3) << "RRGroup 5 with three groups is group 3";
    s->setRRGroupAmount (5);
    // The 5 comes back once the count allows it, so the limit applies to the value read and leaves
    // the stored RRGroup alone.
    EXPECT_EQ (s->getSamplerSound (2)->getRRGroup(), 5);

    s->setActiveGroup (2);
    EXPECT_FLOAT_EQ (s->getCurrentGroupGain(), 1.0f) << "volumes are off until one is set";
    // Setting any volume switches the volumes on. -100 dB counts as silence, a gain of exactly 0
    // and not 0.00001.
    s->setRRGroupVolume (2, -100.0f);
    EXPECT_EQ (s->getRRGroupGain (2), 0.0f);
    EXPECT_EQ (s->getCurrentGroupGain(), 0.0f);
    s->setRRGroupVolume (-1, 0.0f);
    EXPECT_FLOAT_EQ (s->getRRGroupGain (2), 1.0f) << "-1 is the current group";
    s->setRRGroupVolume (1, -6.0f);
    // 10^(-6 / 20) = 0.501187.
    EXPECT_NEAR (s->getRRGroupGain (1), 0.501187f, 1e-5f);
    s->setRRGroupVolume (9, 0.0f); // no such group: nothing stored
    // A stored 0 dB would read back as 1.0, so 0.0 shows that group 9 has no entry.
    EXPECT_EQ (s->getRRGroupGain (9), 0.0f);

    // A count change keeps the volumes (growing, never shrinking) and switches them off.
    s->setRRGroupAmount (8);
    EXPECT_NEAR (s->getRRGroupGain (1), 0.501187f, 1e-5f);
    EXPECT_FLOAT_EQ (s->getRRGroupGain (8), 1.0f);
    EXPECT_FLOAT_EQ (s->getCurrentGroupGain(), 1.0f);

    // The volume reaches the output: group 2 at -100 dB plays silence.
    startEngine (mc);
    s->enableRoundRobin (false);
    s->setActiveGroup (2);
    // Needed again although group 2 exists: the count change above switched the volumes off, and
    // setting one switches them back on.
    s->setRRGroupVolume (2, -100.0f);
    juce::AudioBuffer<float> out;
    EXPECT_EQ (playNote (mc, *s, 1, 100, &out), (std::multiset<int> { 2 }));
    EXPECT_EQ (out.getMagnitude (0, 0, 512), 0.0f);
    // playNote renders all active voices into its buffer, so the voices of event 1 must end before
    // the level of event 2 is measured.
    silence (mc, *s);
    s->setRRGroupVolume (2, 0.0f);
    playNote (mc, *s, 2, 100, &out);
    EXPECT_NEAR (out.getMagnitude (0, 256, 256), 0.5f, 1e-3f);

    // A sound whose keys are reversed maps no cell.
    s->getSamplerSound (2)->getData().setProperty (Ids::LoKey, 60, nullptr);
    s->getSamplerSound (2)->getData().setProperty (Ids::HiKey, 59, nullptr);
    // Makes sure the reversed range is really stored and was not corrected on the way, since the
    // check below depends on it.
    ASSERT_EQ ((int) s->getSamplerSound (2)->getSampleProperty (Ids::HiKey), 59);
    // The keys were written straight into the sound's data, so the map is rebuilt here explicitly
    // before it is read.
    s->refreshRRMap();
    // The sound of group 5 no longer covers key 60, which leaves 2 as the highest group there.
    EXPECT_EQ (s->getRRGroupsForMessage (60, 64), 2);
}

TEST_F (GroupFixture, PerEventSettingsChangeOnlyTheirEventsSlotForOneBlock)
{
    MainController mc;
    DeletionWaiter waiter;
    auto s = makeGroupSampler (mc, { 1, 2, 3 });
    startEngine (mc);
    s->enableRoundRobin (false);
    s->setActiveGroup (1);

    // Event 7 gets a mask of two groups, event 8 a single current group and event 9 nothing, which
    // covers both kinds of slot and the fallback.
    EXPECT_TRUE (s->setMultiGroupIndexForEventId (7, 2, true));
    EXPECT_TRUE (s->setMultiGroupIndexForEventId (7, 3, true));
    EXPECT_TRUE (s->setActiveGroupForEventId (8, 3));
    EXPECT_EQ (s->getNumEventGroupStates(), 2) << "a second setting of event 7 reuses its slot";
    EXPECT_EQ (s->getActiveRRGroupForEventId (8), 3);
    EXPECT_EQ (s->getActiveRRGroupForEventId (9), 1) << "an event without a slot reads the sampler's group";

    auto st = [&s] { return s->getGroupState(); }; // a copy of the shared state, read anew
    EXPECT_TRUE (st().useCurrentGroup) << "the sampler's own state is untouched";
    EXPECT_TRUE (st().isMaskEmpty());
    EXPECT_EQ (st().currentGroup, 1);

    // All three note-ons in one block, each chosen by its own state.
    juce::AudioBuffer<float> out (2, 512);
    QuorEventBuffer events;

    // The three events must share a block: slots are dropped when a block ends, so separate
    // playNote calls would lose the slot of event 8 after the first one.
    for (int id : { 7, 8, 9 })
    {
        QuorEvent e (QuorEvent::Type::NoteOn, 60, 100, 1);
        e.setEventId (id);
        events.addEvent (e);
    }

    {
        const juce::ScopedLock sl (mc.getAudioLockSection());
        s->renderNextBlock (out, events);
    }

    std::map<int, std::multiset<int>> byEvent;

    for (int i = 0; i < s->getNumVoices(); ++i)
        if (auto* v = s->getSamplerVoice (i); v != nullptr && v->isVoiceActiveFlag())
            byEvent[v->getCurrentEvent().getEventId()].insert (v->getCurrentSamplerSound()->getRRGroup());

    // For an id that started no voice, operator[] creates an empty multiset, so the comparison
    // fails with a readable result.
    EXPECT_EQ (byEvent[7], (std::multiset<int> { 2, 3 }));
    EXPECT_EQ (byEvent[8], (std::multiset<int> { 3 }));
    EXPECT_EQ (byEvent[9], (std::multiset<int> { 1 }));

    // The slots live for the block only and leave the sampler's state as it was.
    EXPECT_EQ (s->getNumEventGroupStates(), 0);
    EXPECT_EQ (st().currentGroup, 1);
    EXPECT_TRUE (st().useCurrentGroup);
    // Id 7 once more, now without a slot: it plays the sampler's group 1 and not its former 2 and
    // 3.
    EXPECT_EQ (playNote (mc, *s, 7), (std::multiset<int> { 1 }));
}

TEST_F (GroupFixture, FullEventSlotsRefuseFurtherEventsWithALogLine)
{
    // Stands before the controller so that it is in place when the controller is built and is
    // destroyed after it.
    test::TemporaryAppData appData;
    MainController mc;
    DeletionWaiter waiter;
    auto s = makeGroupSampler (mc, { 1, 2, 3 });
    mc.getDebugLogger().startLogging();

    // Each new id takes one slot. No block may be rendered before the checks below, as that would
    // free them all.
    for (int id = 0; id < ModulatorSampler::maxEventGroupStates; ++id)
        ASSERT_TRUE (s->setActiveGroupForEventId (100 + id, 2));

    {
        // Refused on the audio thread's script callbacks: the log line allocates nothing.
        test::ScopedAllocationCounter counter;
        // All three per-event setters are tried with ids that have no slot yet, as each has to
        // refuse by itself.
        EXPECT_FALSE (s->setActiveGroupForEventId (500, 3));
        EXPECT_FALSE (s->setMultiGroupIndexForEventId (501, 2, true));
        EXPECT_FALSE (s->setMultiGroupIndexArray ({}, 1, 502));
        EXPECT_EQ (counter.getNumAllocations(), 0);
    }
    EXPECT_EQ (s->getNumEventGroupStates(), ModulatorSampler::maxEventGroupStates);
    EXPECT_EQ (s->getActiveRRGroupForEventId (500), 1) << "the refused event has no slot";

    // The last slot was not overwritten, and an event that has a slot is still served.
    EXPECT_EQ (s->getEventGroupState (ModulatorSampler::maxEventGroupStates - 1).eventId, 100 + ModulatorSampler::maxEventGroupStates - 1);
    // Event 100 took the first slot, so a full table must still find it by its id before it looks
    // for free space.
    EXPECT_TRUE (s->setActiveGroupForEventId (100, 3));
    EXPECT_EQ (s->getActiveRRGroupForEventId (100), 3);

    const auto log = readLog (mc);
    EXPECT_EQ (log.indexOf ("group slots of this block are used") >= 0, true) << log;
    mc.getDebugLogger().stopLogging();
}

TEST_F (GroupFixture, CollectorSortsByGroupFollowsChangesAndRefusesPastAFullStack)
{
    test::TemporaryAppData appData;
    MainController mc;
    DeletionWaiter waiter;
    auto s = makeGroupSampler (mc, { 1, 2, 3, 2 });
    startEngine (mc);

    s->setSortByRRGroup (true);
    // A plain pointer to an object the sampler holds. It is used only until setSortByRRGroup
    // (false) below, after which the sampler returns null.
    auto* c = s->getSoundCollector();
    ASSERT_NE (c, nullptr);
    // The group lists are not ready when setSortByRRGroup returns; the test waits up to 3000 ms
    // for them, and playing earlier could find empty lists.
    ASSERT_TRUE (test::pumpUntil ([c] { return c->getNumGroups() == 3; }, 3000));
    EXPECT_EQ (c->getNumSoundsInGroup (1), 1);
    EXPECT_EQ (c->getNumSoundsInGroup (2), 2);
    EXPECT_EQ (c->getNumSoundsInGroup (3), 1);

    // The same choice as without the collector: the current group's sounds.
    EXPECT_EQ (playNote (mc, *s, 1), (std::multiset<int> { 2, 2 }));
    EXPECT_EQ (playNote (mc, *s, 2), (std::multiset<int> { 3 }));

    // An RRGroup change moves the sound at the next rebuild.
    s->getSamplerSound (3)->setSampleProperty (Ids::RRGroup, 1, false);
    // The sounds' groups go from 1, 2, 3, 2 to 1, 2, 3, 1, so group 1 grows to two sounds and
    // group 2 shrinks to one.
    EXPECT_TRUE (test::pumpUntil ([c] { return c->getNumSoundsInGroup (1) == 2; }, 3000));
    EXPECT_EQ (c->getNumSoundsInGroup (2), 1);

    // Deleted sounds leave the lists at once.
    s->deleteAllSounds();
    // Checked without waiting, unlike the rebuild above: a list that kept deleted sounds until
    // later could hand them to the next note-on.
    EXPECT_EQ (c->getNumGroups(), 0);
    EXPECT_TRUE (playNote (mc, *s, 3).empty());

    s->setSortByRRGroup (false);
    EXPECT_EQ (s->getSoundCollector(), nullptr);
}

TEST_F (GroupFixture, CollectorRefusesSoundsPastAFullStackWithALogLine)
{
    test::TemporaryAppData appData;
    MainController mc;
    DeletionWaiter waiter;
    // 300 sounds in a single group are more than the stack's capacity, and with one group the
    // round robin has nowhere else to go.
    auto s = makeGroupSampler (mc, std::vector<int> (300, 1), 8);
    startEngine (mc);
    mc.getDebugLogger().startLogging();

    s->setSortByRRGroup (true);
    auto* c = s->getSoundCollector();
    ASSERT_TRUE (test::pumpUntil ([c] { return c->getNumSoundsInGroup (1) == 300; }, 5000));

    FixedPointerStack<ModulatorSynthSound> stack;
    QuorEvent e (QuorEvent::Type::NoteOn, 60, 100, 1);

    {
        test::ScopedAllocationCounter counter;
        // Called directly rather than through a rendered block, so the allocation count covers the
        // collector alone and the stack can be inspected afterwards.
        c->collectSounds (e, stack);
        EXPECT_EQ (counter.getNumAllocations(), 0);
    }

    EXPECT_EQ (stack.size(), FixedPointerStack<ModulatorSynthSound>::capacity);
    // The overflow is counted once for the call.
    EXPECT_EQ (c->getNumStackOverflows(), 1);

    // A set drops repeated pointers, so equal sizes prove that each stack entry is a different
    // sound.
    std::set<ModulatorSynthSound*> distinct;
    for (int i = 0; i < stack.size(); ++i)
        distinct.insert (stack[i]);
    EXPECT_EQ ((int) distinct.size(), stack.size()) << "no entry was overwritten";
    // The first sound is still there, so the surplus ones did not replace the start of the stack.
    EXPECT_EQ (distinct.count (s->getSamplerSound (0)), 1u);

    const auto log = readLog (mc);
    EXPECT_GE (log.indexOf ("more sounds match a note-on than the synth can start"), 0) << log;
    mc.getDebugLogger().stopLogging();
}

TEST_F (GroupFixture, CrossfadedGroupsFollowTheirTablesAgainstNumpy)
{
    MainController mc;
    DeletionWaiter waiter;
    auto s = makeGroupSampler (mc, { 1, 2, 3 }, 16, 0.5f);
    startEngine (mc);
    s->setAttributeDirect (ModulatorSampler::CrossfadeGroups, 1.0f);
    s->enableRoundRobin (false);

    auto* fade = dynamic_cast<ModulatorChain*> (s->getChildProcessor (ModulatorSampler::CrossFadeModulation));
    ASSERT_NE (fade, nullptr);
    // The velocity modulator is the chain's sole source, so the fade value is velocity / 127, the
    // x at which each group's table is read. Its 16 voices match the sampler's.
    fade->getHandler()->add (new VelocityModulator (&mc, "Velocity", 16, Modulation::GainMode), nullptr);

    // Falling, peaked and rising curves for the groups 1, 2, 3 (table indexes 0, 1, 2).
    const std::vector<std::vector<std::pair<float, float>>> curves { { { 0.0f, 1.0f }, { 1.0f, 0.0f } },
                                                                     { { 0.0f, 0.0f }, { 0.5f, 1.0f }, { 1.0f, 0.0f } },
                                                                     { { 0.0f, 0.0f }, { 1.0f, 1.0f } } };

    for (int g = 0; g < 3; ++g)
    {
        // The third value of a point, 0.5, keeps the segments straight, which the comparison with
        // linear interpolation needs.
        juce::Array<Table::GraphPoint> points;
        for (auto [x, y] : curves[(size_t) g])
            points.add ({ x, y, 0.5f });
        s->getTable (g)->setGraphPoints (points, -1, true);
    }

    // Each curve is written as its x values, a semicolon, its y values and a closing bar. The last
    // bar leaves an empty piece after the split, which the script drops with its "if c".
    juce::String pointsText;
    for (auto& c : curves)
    {
        juce::StringArray xs, ys;
        for (auto [x, y] : c)
            xs.add (juce::String (x)), ys.add (juce::String (y));
        pointsText << xs.joinIntoString (",") << ";" << ys.joinIntoString (",") << "|";
    }

    // Includes both ends of the range, and 64 / 127 = 0.504 lies just past the peak of the middle
    // curve.
    const std::vector<int> velocities { 1, 32, 64, 100, 127 };
    juce::StringArray velocityText;
    for (auto v : velocities)
        velocityText.add (juce::String (v));

    // Every group's gain at each velocity / 127, by linear interpolation of the curve points.
    const auto script = "import sys, numpy as np\n"
                        "curves=[c for c in sys.argv[1].split('|') if c]\n"
                        "for v in [int(x) for x in sys.argv[2].split(',')]:\n"
                        "  row=[]\n"
                        "  for c in curves:\n"
                        "    xs,ys=[np.array([float(t) for t in p.split(',')]) for p in c.split(';')]\n"
                        "    row.append('%.6f'%np.interp(v/127.0,xs,ys))\n"
                        "  print(' '.join(row))\n";

    juce::StringArray command { "/usr/bin/python3", "-c", script, pointsText, velocityText.joinIntoString (",") };
    juce::String result;
    ASSERT_EQ (test::runProgram (command, &result), 0) << result;
    // One row per velocity with three gains each. Trimming removes the final newline, so no empty
    // row can upset the count.
    auto rows = juce::StringArray::fromLines (result.trim());
    ASSERT_EQ (rows.size(), (int) velocities.size()) << result;

    for (size_t i = 0; i < velocities.size(); ++i)
    {
        const auto expected = juce::StringArray::fromTokens (rows[(int) i], " ", "");
        float expectedSum = 0.0f;

        // For velocity 32, x = 0.251969: the groups give 0.748031, 0.503937 and 0.251969, a sum of
        // 1.503937, and the output should be half of that, 0.751969.
        for (int g = 1; g <= 3; ++g)
        {
            const auto e = expected[g - 1].getFloatValue();
            expectedSum += e;
            EXPECT_NEAR (s->getCrossfadeTableValue (g - 1, (float) velocities[i] / 127.0f), e, 4e-3f)
                << "group " << g << ", velocity " << velocities[i];
        }

        // Crossfading lets every group's sound play, each at its curve's gain (level 0.5).
        juce::AudioBuffer<float> out;
        ASSERT_EQ (playNote (mc, *s, 1 + (int) i, velocities[i], &out), (std::multiset<int> { 1, 2, 3 }));
        // The sounds are constant, so one sample inside the block is enough to read the sum of the
        // three voices.
        EXPECT_NEAR (out.getSample (0, 300), 0.5f * expectedSum, 6e-3f) << "velocity " << velocities[i];
        // Without this, the voices of this velocity would be added to the next one's sum.
        silence (mc, *s);
    }

    // A bypassed fade chain plays every group at full gain.
    fade->setBypassed (true, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (s->getCurrentGroupGain(), 1.0f);
    EXPECT_EQ (s->getCrossfadeTableValue (8, 0.5f), 0.0f) << "group indexes past 7 have no table";
}

TEST_F (GroupFixture, MovingGroupFadeValuesGoThroughTheTableSampleBySample)
{
    // One group of level 0.5 under a 10 Hz sine LFO in the Group Fade chain: with an identity
    // table the output is half the chain's values; with a bent table it must be half their
    // image under the table's curve (numpy's interp over the same values).
    auto renderWith = [this] (const std::vector<std::pair<float, float>>& curve) {
        // Each curve gets a fresh controller, sampler and LFO. The sample-by-sample comparison
        // holds only if both renders see the LFO in the same phase.
        MainController mc;
        DeletionWaiter waiter;
        auto s = makeGroupSampler (mc, { 1 }, 4, 0.5f);
        s->setAttributeDirect (ModulatorSampler::CrossfadeGroups, 1.0f);
        auto* fade = dynamic_cast<ModulatorChain*> (s->getChildProcessor (ModulatorSampler::CrossFadeModulation));
        auto* lfo = new LfoModulator (&mc, "LFO", Modulation::GainMode);
        lfo->setAttribute (LfoModulator::Frequency, 10.0f, dispatch::DispatchType::dontDispatch);
        // No fade-in, so the LFO does not build up slowly over the short render.
        lfo->setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::DispatchType::dontDispatch);
        fade->getHandler()->add (lfo, nullptr);

        juce::Array<Table::GraphPoint> points;
        for (auto [x, y] : curve)
            points.add ({ x, y, 0.5f });
        s->getTable (0)->setGraphPoints (points, -1, true);

        // makeGroupSampler prepared the sampler before the LFO existed; this second call lets the
        // added modulator learn the sample rate and block size.
        s->prepareToPlay (48000.0, 512);
        startEngine (mc);
        // 4096 samples are about 0.85 of an LFO period, which is 4800 samples at 10 Hz.
        auto out = render (mc, *s, 8, 512);
        return out;
    };

    const auto linear = renderWith ({ { 0.0f, 0.0f }, { 1.0f, 1.0f } });
    const auto bent = renderWith ({ { 0.0f, 0.0f }, { 0.5f, 0.1f }, { 1.0f, 1.0f } });

    // The values move inside a block: the per-sample path ran.
    float lo = 1.0f, hi = 0.0f;
    // Looks at the fifth block alone, since a change between blocks would not show that values
    // move within one.
    for (int i = 2048; i < 2560; ++i)
        lo = juce::jmin (lo, linear.getSample (0, i)), hi = juce::jmax (hi, linear.getSample (0, i));
    ASSERT_GT (hi - lo, 0.01f) << "a 10 Hz LFO moves within a block";

    const auto a = folder.getChildFile ("linear.f32");
    const auto b = folder.getChildFile ("bent.f32");
    // Skips the first block, where the note starts: 4096 - 512 = 3584 samples remain. Both files
    // must cover the same stretch, as the script pairs them by index.
    a.replaceWithData (linear.getReadPointer (0, 512), sizeof (float) * 3584);
    b.replaceWithData (bent.getReadPointer (0, 512), sizeof (float) * 3584);

    // Doubling the linear render undoes the 0.5 level and gives the chain's values v. A v of 0.6
    // (0.3 in the linear file) maps to 0.1 + 0.2 * 0.9 = 0.28 on the bent curve, so 0.14 is
    // expected. The script prints the largest error and then the range of v.
    const auto script = "import sys, numpy as np\n"
                        "v=2*np.fromfile(sys.argv[1],dtype=np.float32)\n"
                        "y=np.fromfile(sys.argv[2],dtype=np.float32)\n"
                        "e=0.5*np.interp(v,[0,0.5,1],[0,0.1,1])\n"
                        "print('%.6f %.6f'%(np.max(np.abs(e-y)), np.ptp(v)))\n";
    juce::String result;
    ASSERT_EQ (test::runProgram ({ "/usr/bin/python3", "-c", script, a.getFullPathName(), b.getFullPathName() }, &result), 0) << result;
    const auto values = juce::StringArray::fromTokens (result.trim(), " ", "");
    ASSERT_EQ (values.size(), 2) << result;
    EXPECT_LT (values[0].getFloatValue(), 6e-3f) << "largest difference to numpy";
    // Guards the error check above: with a v that hardly moved, a small error would say little
    // about the curve.
    EXPECT_GT (values[1].getFloatValue(), 0.2f) << "the values covered a range of the curve";
}
