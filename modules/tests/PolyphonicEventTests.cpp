/*
 * Checks how HardcodedPolyphonicFX passes voice starts, events and resets to a hosted node, using
 * a node that writes what it hears to a log. The fixture installs that node's factory, load() puts
 * the node into the effect, and the tests then compare the log and the effect's voice records with
 * the expected voices. The log is a global that outlives a single test, so it is cleared before a
 * phase whose entries are counted. The voice in a log entry is read from the voice index handler
 * at the moment of the call, which shows what the node could see just then.
 */
#include "core/main_controller/MainController.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/HardcodedPolyphonicFX.h"
#include "nodeflow/dll/StaticLibraryHostFactory.h"
#include "nodeflow/factory/FrontendHostFactory.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quor;

namespace
{
/** What the event node heard: "event" (type, voice, event id, velocity) or "reset". */
struct PolyEventRecord
{
    juce::String what;
    QuorEvent::Type type = QuorEvent::Type::Empty;
    // -2 means nothing was filled in, -1 is the handler's answer outside a voice, and -3 means the
    // node had no handler.
    int voice = -2;
    int eventId = 0;
    int velocity = 0;
    // Filled for resets only: the resetVoiceIndex that the voice resetter shows while the node's
    // reset runs, or -3 without a resetter. Events leave it at -2.
    int startingVoice = -2;
};

std::vector<PolyEventRecord> polyEventLog;
int polyEventPreparedBlockSize = 0;

// Logs its events with the voice it is told; halves its audio.
struct PolyEventNode
{
    static constexpr int NumChannels = 2;

    void prepare (nodeflow::PlaybackSpecs specs)
    {
        // The handler itself is kept rather than an index, because the current voice differs from
        // call to call and voice() has to ask again each time.
        handler = specs.voiceIndex;
        polyEventPreparedBlockSize = specs.blockSize;
    }

    void reset()
    {
        auto* resetter = handler != nullptr ? handler->getVoiceResetter() : nullptr;
        polyEventLog.push_back ({ "reset", QuorEvent::Type::Empty, voice(), 0, 0, resetter != nullptr ? resetter->resetVoiceIndex : -3 });
    }

    void handleEvent (QuorEvent& e)
    {
        polyEventLog.push_back ({ "event", e.getType(), voice(), e.getEventId(), e.getVelocity(), -2 });
    }

    void process (nodeflow::ProcessBlockData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::multiply (d.data[c], 0.5f, d.numSamples);
    }

    int voice() const { return handler != nullptr ? handler->getVoiceIndex() : -3; }

    nodeflow::VoiceIndexHandler* handler = nullptr;
};

struct PolyEventNodeFactory : public nodeflow::dll::StaticLibraryHostFactory
{
    // The registered name is the one load() hands to setEffect, so both have to change together.
    PolyEventNodeFactory() { registerNodeType<PolyEventNode, PolyEventNode> ("events"); }
    static nodeflow::dll::FactoryBase* create() { return new PolyEventNodeFactory(); }
};

QuorEvent polyNoteOn (int number, int channel, uint16_t eventId)
{
    QuorEvent e (QuorEvent::Type::NoteOn, (uint8_t) number, 100, (uint8_t) channel);
    e.setEventId (eventId);
    return e;
}

std::vector<PolyEventRecord> polyEventsOnly()
{
    std::vector<PolyEventRecord> r;

    for (const auto& e : polyEventLog)
        if (e.what == "event")
            r.push_back (e);

    return r;
}
} // namespace

// Swaps in the test factory for the lifetime of one test. The creator is set before the effect is
// built, and the controller is declared before the effect because the effect is constructed with a
// pointer to it.
struct PolyphonicEventTest : public ::testing::Test
{
    PolyphonicEventTest()
    {
        registerModuleTypes();
        previous = FrontendHostFactory::getProjectFactoryCreator();
        FrontendHostFactory::setProjectFactoryCreator (&PolyEventNodeFactory::create);
        fx = std::make_unique<HardcodedPolyphonicFX> (&mc, "poly", 8);
        fx->prepareToPlay (44100.0, 256);
        polyEventLog.clear();
    }

    ~PolyphonicEventTest() override
    {
        // The effect goes first, while the creator that supplied its node is still installed.
        // Restoring the earlier creator keeps this node out of tests that run later in the same
        // process.
        fx.reset();
        FrontendHostFactory::setProjectFactoryCreator (previous);
    }

    void load()
    {
        ASSERT_TRUE (fx->setEffect ("events", true));
        // Entries logged while the node was being loaded would otherwise be counted by the test.
        polyEventLog.clear();
    }

    FrontendHostFactory::ProjectFactoryCreator previous = nullptr;
    MainController mc;
    std::unique_ptr<HardcodedPolyphonicFX> fx;
};

TEST_F (PolyphonicEventTest, AVoiceStartResetsTheNodeForThatVoiceThenHandsItTheEvent)
{
    load();
    fx->startVoice (3, polyNoteOn (60, 1, 17));

    ASSERT_EQ (polyEventLog.size(), 2u);
    EXPECT_EQ (polyEventLog[0].what, "reset");
    EXPECT_EQ (polyEventLog[0].voice, 3);
    EXPECT_EQ (polyEventLog[0].startingVoice, 3);
    EXPECT_EQ (polyEventLog[1].what, "event");
    EXPECT_EQ (polyEventLog[1].type, QuorEvent::Type::NoteOn);
    EXPECT_EQ (polyEventLog[1].voice, 3);
    EXPECT_EQ (polyEventLog[1].eventId, 17);

    EXPECT_EQ (fx->activeVoiceCount(), 1);
    // Both the index of the starting voice and the handler's current voice are valid only during
    // the start; afterwards they are back at -1.
    EXPECT_EQ (fx->resetVoiceIndex, -1);
    EXPECT_EQ (fx->getVoiceIndexHandler().getVoiceIndex(), -1);
    EXPECT_EQ (fx->getVoiceIndexHandler().getVoiceResetter(), fx.get());

    // A note-on through the event path reaches nothing: voices start through startVoice.
    polyEventLog.clear();
    fx->handleQuorEvent (polyNoteOn (62, 1, 18));
    EXPECT_TRUE (polyEventLog.empty());
}

TEST_F (PolyphonicEventTest, EventsReachTheVoicesTheyConcern)
{
    load();

    // Without voices: a controller once, without a voice; a note-off and others nothing.
    fx->handleQuorEvent (QuorEvent (QuorEvent::Type::Controller, 1, 64, 1));
    fx->handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOff, 60, 0, 1));
    fx->handleQuorEvent (QuorEvent (QuorEvent::Type::ProgramChange, 3, 0, 1));
    auto heard = polyEventsOnly();
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0].type, QuorEvent::Type::Controller);
    EXPECT_EQ (heard[0].voice, -1);

    // Channels 1, 2, 1 and ids 100 to 102 let the cases below tell matching by channel from
    // matching by event id.
    fx->startVoice (0, polyNoteOn (60, 1, 100));
    fx->startVoice (1, polyNoteOn (64, 2, 101));
    fx->startVoice (2, polyNoteOn (67, 1, 102));

    struct Case { QuorEvent event; std::vector<int> voices; QuorEvent::Type heardAs; };

    // Each note-off carries note 60 on channel 1, yet id 101 must reach voice 1, which started
    // with note 64 on channel 2. Id 555 fits voice 0 by note and channel and still reaches
    // nothing, so the id alone decides.
    auto noteOff = [] (uint16_t id) { QuorEvent e (QuorEvent::Type::NoteOff, 60, 0, 1); e.setEventId (id); return e; };

    const Case cases[] = {
        { noteOff (101), { 1 }, QuorEvent::Type::NoteOff },
        { noteOff (555), {}, QuorEvent::Type::NoteOff },                                        // no match: nothing
        { QuorEvent (QuorEvent::Type::Controller, 1, 10, 1), { 0, 2 }, QuorEvent::Type::Controller }, // channel 1
        { QuorEvent (QuorEvent::Type::PitchBend, 0, 0, 2), { 1 }, QuorEvent::Type::PitchBend },
        { QuorEvent (QuorEvent::Type::Aftertouch, 60, 30, 3), {}, QuorEvent::Type::Aftertouch },  // no voice on 3
        { QuorEvent (QuorEvent::Type::ProgramChange, 4, 0, 1), { 0, 1, 2 }, QuorEvent::Type::ProgramChange },
    };

    for (const auto& c : cases)
    {
        polyEventLog.clear();
        fx->handleQuorEvent (c.event);
        heard = polyEventsOnly();
        // Stops the test on a wrong count, since the loop below indexes c.voices by the entries
        // heard. For a case without voices this is the whole check.
        ASSERT_EQ (heard.size(), c.voices.size()) << c.event.getTypeAsString();

        for (size_t i = 0; i < heard.size(); ++i)
        {
            EXPECT_EQ (heard[i].voice, c.voices[i]) << c.event.getTypeAsString();
            EXPECT_EQ (heard[i].type, c.heardAs);
        }

        EXPECT_EQ (fx->getVoiceIndexHandler().getVoiceIndex(), -1);
    }

    // All notes off: one note-off per voice, made from its start event, velocity cleared.
    polyEventLog.clear();
    // The event is on channel 1, but voice 1 on channel 2 is ended as well.
    fx->handleQuorEvent (QuorEvent (QuorEvent::Type::AllNotesOff, 0, 0, 1));
    heard = polyEventsOnly();
    ASSERT_EQ (heard.size(), 3u);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (heard[(size_t) i].type, QuorEvent::Type::NoteOff);
        EXPECT_EQ (heard[(size_t) i].voice, i);
        EXPECT_EQ (heard[(size_t) i].eventId, 100 + i);
        EXPECT_EQ (heard[(size_t) i].velocity, 0);
    }
}

TEST_F (PolyphonicEventTest, TheTableTracks256VoicesEndsTheOldestWhenFullAndTheLastRecordFillsAGap)
{
    // Without a node nothing is tracked.
    fx->startVoice (0, polyNoteOn (60, 1, 1));
    EXPECT_EQ (fx->activeVoiceCount(), 0);

    load();

    // Fills the table completely: voice i sits in record i with event id 1000 + i, so the last one
    // has id 1255.
    for (int i = 0; i < 256; ++i)
        fx->startVoice (i, polyNoteOn (60, 1, (uint16_t) (1000 + i)));

    EXPECT_EQ (fx->activeVoiceCount(), HardcodedPolyphonicFX::maxVoiceRecords);
    EXPECT_EQ (fx->getVoiceRecord (255).voiceIndex, 255);

    // The 256th voice is tracked: its note-off reaches the node (it used to be dropped).
    polyEventLog.clear();
    auto off = polyNoteOn (60, 1, 1255);
    off.setType (QuorEvent::Type::NoteOff);
    fx->handleQuorEvent (off);
    auto heard = polyEventsOnly();
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0].voice, 255);

    // Further starts end the voices started longest ago in the node and take their records.
    polyEventLog.clear();

    for (int i = 256; i < 300; ++i)
        fx->startVoice (i, polyNoteOn (60, 1, (uint16_t) (1000 + i)));

    EXPECT_EQ (fx->activeVoiceCount(), HardcodedPolyphonicFX::maxVoiceRecords);
    std::vector<int> ended;

    // The log also holds the note-ons of the new voices, so only the note-offs are collected.
    for (const auto& e : polyEventsOnly())
    {
        if (e.type == QuorEvent::Type::NoteOff)
        {
            EXPECT_EQ (e.eventId, 1000 + e.voice);
            EXPECT_EQ (e.velocity, 0);
            ended.push_back (e.voice);
        }
    }

    // 300 - 256 = 44 starts find the table full, and each one ends exactly one voice.
    ASSERT_EQ (ended.size(), 44u);

    for (int i = 0; i < 44; ++i)
    {
        EXPECT_EQ (ended[(size_t) i], i);
        // A new voice takes over the record of the voice it ended: voice 256 goes into record 0
        // and voice 299 into record 43.
        EXPECT_EQ (fx->getVoiceRecord (i).voiceIndex, 256 + i);
    }

    // Voice 100 was not among the 44 replaced, so it is still in record 100. Removal keeps the
    // records gapless, which means that a record number does not stay with a voice.
    fx->resetVoice (100);
    EXPECT_EQ (fx->activeVoiceCount(), 255);
    EXPECT_EQ (fx->getVoiceRecord (100).voiceIndex, 255); // the last record moved in
    EXPECT_EQ (fx->getVoiceRecord (255).voiceIndex, -1);

    // The node ends a voice through the handler.
    fx->getVoiceIndexHandler().setVoiceIndex (200);
    fx->getVoiceIndexHandler().sendVoiceResetMessage();
    fx->getVoiceIndexHandler().setVoiceIndex (-1);
    EXPECT_EQ (fx->activeVoiceCount(), 254);

    fx->resetVoices (true, -1);
    EXPECT_EQ (fx->activeVoiceCount(), 0);
}

TEST_F (PolyphonicEventTest, BlocksAreLimitedTo1024AndOnlyTrackedVoicesCountAsSounding)
{
    // Runs before load(), so the node is first prepared with the large block size already in
    // place.
    fx->prepareToPlay (44100.0, 4096);
    load();
    EXPECT_EQ (fx->getLargestBlockSize(), 1024);
    EXPECT_EQ (polyEventPreparedBlockSize, 1024);

    // A 4096-sample voice block still runs whole (in pieces the node was prepared for).
    juce::AudioBuffer<float> b (2, 4096);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), 1.0f, 4096);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), 1.0f, 4096);
    fx->startVoice (2, polyNoteOn (60, 1, 5));
    // 4096 samples make four pieces of 1024. A sample halved once is 0.5, while a skipped piece
    // would stay at 1 and a repeated one would give 0.25; the checks look at the first and the
    // last sample.
    fx->renderVoice (2, b, 0, 4096);
    EXPECT_EQ (b.getSample (0, 0), 0.5f);
    EXPECT_EQ (b.getSample (1, 4095), 0.5f);
    EXPECT_TRUE (fx->isVoiceSounding());

    // An untracked voice ran, but is not counted as sounding.
    fx->renderVoice (5, b, 0, 16);
    // Voice 2 is still tracked here, so the answer follows the voice rendered last and not the
    // table as a whole.
    EXPECT_FALSE (fx->isVoiceSounding());
}
