// The voice list of the polyphonic script modules: which voices an event reaches, the
// reset of a starting voice, and what happens when every record is in use.

#include "ScriptModuleTestSupport.h"

namespace quor::network_voice_list_tests
{
using namespace script_module_test;
using Type = QuorEvent::Type;

/** A polyphonic holder whose network "net" holds one voice probe. */
struct VoiceListFixture
{
    // The base gets true for polyphonic, so the network it restores keeps separate state for each
    // voice.
    struct Holder : public nodeflow::testfamily::Holder
    {
        Holder() : nodeflow::testfamily::Holder (nullptr, true) {}

        // The array takes ownership of the factory, hence the bare new. The fixture's tree names
        // its node by a factory path, so this has to be in place before the network is restored.
        void addExtraFactories (nodeflow::DspNetwork& n, juce::OwnedArray<nodeflow::NodeFactory>& f) override
        {
            f.add (new Factory (&n));
        }
    };

    // Builds a saved state by hand, a Processor tree with a Networks child, and restores it, so
    // the network pointer is only set after restoreNetworks.
    VoiceListFixture()
    {
        juce::ValueTree processor ("Processor");
        juce::ValueTree networks (ids::Networks);
        networks.appendChild (nodeflow::testfamily::makeNetworkTree ("net", { nodeflow::testfamily::makeNodeTree ("modtest.voice_probe", "probe") }), nullptr);
        processor.appendChild (networks, nullptr);
        holder.restoreNetworks (processor);
        network = holder.getActiveNetwork();
        network->prepareToPlay (44100.0, 512);
        network->setNumChannels (1);
        // Drops whatever the probe logged during set-up, so each test sees only the events it
        // causes.
        probe().take ('e');
    }

    // Finds the node by its id on each call, so network must already be set.
    VoiceProbe& probe()
    {
        auto* node = dynamic_cast<nodeflow::testfamily::OpaqueTestNode<VoiceProbe>*> (network->getNodeWithId ("probe"));
        return node->getObject();
    }

    // The event id is what ties a NoteOff to its voice, so each start in a test gets its own.
    // Types other than NoteOn carry velocity 0.
    static QuorEvent note (Type t, int number, int eventId, int channel = 1)
    {
        QuorEvent e (t, (uint8_t) number, t == Type::NoteOn ? (uint8_t) 100 : (uint8_t) 0, (uint8_t) channel);
        e.setEventId (eventId);
        return e;
    }

    // The holder owns the network and the pointer only refers to it. Members go in reverse order,
    // so the list is destroyed before the holder.
    Holder holder;
    nodeflow::DspNetwork* network = nullptr;
    NetworkVoiceList list;
};

TEST (NetworkVoiceList, AStartResetsOnlyThatVoiceAndHandsItsNoteOnToIt)
{
    VoiceListFixture f;
    f.list.recordVoiceStart (*f.network, 7, VoiceListFixture::note (Type::NoteOn, 60, 100));

    const auto resets = f.probe().take ('r');
    // take() cleared everything; record again to see the event too.
    f.list.recordVoiceStart (*f.network, 9, VoiceListFixture::note (Type::NoteOn, 62, 101));
    // Voice 7 is still recorded here, so a single entry for voice 9 shows that a start's NoteOn
    // isn't spread to the voices already playing.
    const auto events = f.probe().take ('e');

    ASSERT_EQ (resets.size(), 1u);
    EXPECT_EQ (resets[0].voice, 7);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].voice, 9);
    EXPECT_EQ (events[0].number, 62);
    EXPECT_EQ (f.list.activeVoiceCount(), 2);
    EXPECT_EQ (f.network->getRootVoiceHandler()->getVoiceIndex(), -1) << "the voice index goes back after the start";
}

TEST (NetworkVoiceList, EventsReachTheVoicesTheyConcern)
{
    VoiceListFixture f;
    // Event ids 10, 11 and 12 belong to voices 3, 4 and 5. Voice 4 alone is on channel 2, which
    // lets the table tell a match by channel from a match by id.
    f.list.recordVoiceStart (*f.network, 3, VoiceListFixture::note (Type::NoteOn, 60, 10, 1));
    f.list.recordVoiceStart (*f.network, 4, VoiceListFixture::note (Type::NoteOn, 64, 11, 2));
    f.list.recordVoiceStart (*f.network, 5, VoiceListFixture::note (Type::NoteOn, 67, 12, 1));
    f.probe().take ('e');

    struct Case
    {
        const char* what;
        QuorEvent event;
        std::vector<int> voices;
    };

    QuorEvent cc1 (Type::Controller, 1, 64, 1);
    QuorEvent cc2 (Type::Controller, 1, 64, 2);
    QuorEvent bend (Type::PitchBend, 0, 0, 2);
    QuorEvent timer (Type::TimerEvent, 0, 0, 1);

    // The first row carries note 60, voice 3's note, but id 11, voice 4's, and only voice 4 may
    // answer. The timer is on channel 1 and still reaches voice 4 on channel 2.
    const Case cases[] = {
        { "NoteOff by event id", VoiceListFixture::note (Type::NoteOff, 60, 11), { 4 } },
        { "NoteOff of no voice", VoiceListFixture::note (Type::NoteOff, 60, 99), {} },
        { "NoteOn is ignored", VoiceListFixture::note (Type::NoteOn, 70, 13), {} },
        { "controller on channel 1", cc1, { 3, 5 } },
        { "controller on channel 2", cc2, { 4 } },
        { "pitch bend on channel 2", bend, { 4 } },
        { "any other type: every voice", timer, { 3, 4, 5 } },
    };

    // The rows share one list. The NoteOff of the first row leaves voice 4 recorded, as the later
    // rows rely on.
    for (const auto& c : cases)
    {
        f.list.dispatchEvent (*f.network, c.event);
        std::vector<int> reached;

        for (const auto& e : f.probe().take ('e'))
            reached.push_back (e.voice);

        EXPECT_EQ (reached, c.voices) << c.what;
    }

    // Sent on channel 1, yet voice 4 on channel 2 is ended too.
    f.list.dispatchEvent (*f.network, QuorEvent (Type::AllNotesOff, 0, 0, 1));
    const auto offs = f.probe().take ('e');
    ASSERT_EQ (offs.size(), 3u) << "AllNotesOff becomes one NoteOff per voice";

    for (size_t i = 0; i < offs.size(); ++i)
    {
        EXPECT_EQ (offs[i].type, Type::NoteOff);
        EXPECT_EQ (offs[i].eventId, 10 + (int) i) << "made from the voice's own note-on";
    }
}

TEST (NetworkVoiceList, AControllerWithNoVoiceIsSentOnceWithoutAVoice)
{
    VoiceListFixture f;
    // No voice was started, so there is no channel to match. The event must still arrive, with the
    // voice index -1 that stands for no voice.
    f.list.dispatchEvent (*f.network, QuorEvent (Type::Controller, 1, 64, 3));
    const auto events = f.probe().take ('e');
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].voice, -1);
}

TEST (NetworkVoiceList, RemovingAVoiceMovesTheLastRecordIntoItsPlace)
{
    VoiceListFixture f;

    for (int v = 0; v < 4; ++v)
        f.list.recordVoiceStart (*f.network, v, VoiceListFixture::note (Type::NoteOn, 60 + v, 20 + v));

    // The records go from voices 0, 1, 2, 3 to 0, 3, 2, so a record's position says neither its
    // voice index nor its age.
    f.list.removeVoice (1);
    f.list.removeVoice (42); // not recorded: nothing changes

    EXPECT_EQ (f.list.activeVoiceCount(), 3);
    EXPECT_EQ (f.list.getRecord (1).voiceIndex, 3);
    EXPECT_EQ (f.list.getRecord (3).voiceIndex, -1);
    EXPECT_FALSE (f.list.containsVoice (1));

    f.list.clear();
    EXPECT_EQ (f.list.activeVoiceCount(), 0);
}

TEST (NetworkVoiceList, All256RecordsCountAndAFurtherStartEndsTheOldestVoice)
{
    VoiceListFixture f;

    // The result is the voice that had to be ended, or -1 while a record was free. All voices play
    // note 60, so only the ids 1000 to 1255 tell them apart.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ (f.list.recordVoiceStart (*f.network, v, VoiceListFixture::note (Type::NoteOn, 60, 1000 + v)), -1);

    EXPECT_EQ (f.list.activeVoiceCount(), 256) << "the list used to stop counting at 255";
    f.probe().take ('e');

    // Voice 255's NoteOff reaches it (its record used to be overwritten by the next start).
    f.list.dispatchEvent (*f.network, VoiceListFixture::note (Type::NoteOff, 60, 1255));
    auto events = f.probe().take ('e');
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].voice, 255);

    // Start 257 takes the oldest record (voice 0), which gets a NoteOff first.
    EXPECT_EQ (f.list.recordVoiceStart (*f.network, 300, VoiceListFixture::note (Type::NoteOn, 61, 2000)), 0);
    events = f.probe().take ('e');
    // Voice 255 kept its record after its NoteOff, so the list was still full. The order matters:
    // the old voice ends before the new one begins.
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].type, Type::NoteOff);
    EXPECT_EQ (events[0].voice, 0);
    EXPECT_EQ (events[1].type, Type::NoteOn);
    EXPECT_EQ (events[1].voice, 300);
    EXPECT_EQ (f.list.activeVoiceCount(), 256);
    EXPECT_FALSE (f.list.containsVoice (0));
    EXPECT_TRUE (f.list.containsVoice (300));

    // The next one ends voice 1, the next oldest.
    EXPECT_EQ (f.list.recordVoiceStart (*f.network, 301, VoiceListFixture::note (Type::NoteOn, 61, 2001)), 1);
}

} // namespace quor::network_voice_list_tests
