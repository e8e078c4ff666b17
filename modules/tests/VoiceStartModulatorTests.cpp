/*
 * Checks the values that voice-start modulators return for single note-on events, calling
 * calculateVoiceStartValue directly so that no audio is rendered. Every test builds its own
 * MainController and attaches its modulators to it, so no table, attribute or event data carries
 * over from one test to the next. Expected values come from a numpy model, from a simple formula
 * such as velocity / 127, or from fixed numbers. The last test goes through saveToValueTree and
 * loadFromValueTree, and damages the table text between the two.
 */
#include "ModulatorTestSupport.h"
#include "core/main_controller/MainController.h"
#include "modules/modulators/ConstantModulator.h"
#include "modules/modulators/EventDataModulator.h"
#include "modules/modulators/KeyModulator.h"
#include "modules/modulators/RandomModulator.h"
#include "modules/modulators/TableEnvelope.h"
#include "modules/modulators/VelocityModulator.h"
#include "nodeflow/routing/GlobalRoutingManager.h"

#include <gtest/gtest.h>

#include <set>

using namespace quor;

namespace voice_start_tests
{
// The event id stays 0 unless a test passes one; the event data test uses id 0 as a case that
// falls back to the default value.
QuorEvent vsNoteOn (int note, int velocity = 100, int eventId = 0)
{
    QuorEvent e (QuorEvent::Type::NoteOn, (uint8_t) note, (uint8_t) velocity, 1);
    e.setEventId (eventId);
    return e;
}
} // namespace voice_start_tests

using namespace voice_start_tests;

TEST (VoiceStartModulators, KeyTablesMatchTheNumpyModel)
{
    MainController mc;
    KeyModulator key (&mc, "key", 4, Modulation::GainMode);

    // The default table: note 0 reads 0, note 127 reads 1.
    EXPECT_EQ (key.calculateVoiceStartValue (vsNoteOn (0)), 0.0f);
    EXPECT_EQ (key.calculateVoiceStartValue (vsNoteOn (127)), 1.0f);

    // These four x and y pairs are repeated in the text given to the model below, so both have to
    // change together.
    key.getKeyTable()->setGraphPoints (test::points ({ { 0.0f, 0.1f, 0.5f }, { 0.4f, 0.9f, 0.5f }, { 0.7f, 0.3f, 0.5f }, { 1.0f, 1.0f, 0.5f } }), -1, true);
    const auto model = test::runModulatorModel ("keytable", test::params ({ { "points", "0:0.1,0.4:0.9,0.7:0.3,1:1" } }));
    ASSERT_EQ (model.size(), 128u);

    for (int note = 0; note < 128; ++note)
        ASSERT_NEAR (key.calculateVoiceStartValue (vsNoteOn (note)), model[(size_t) note], 1.0e-6) << note;

    // The text function takes a normalised table position, not a note number: 60 / 127 is note 60.
    // 1.5 would be note 190.5, past the last note 127, and gives an empty text.
    EXPECT_EQ (KeyModulator::getNoteNameText (60.0f / 127.0f), "C3");
    EXPECT_EQ (KeyModulator::getNoteNameText (61.0f / 127.0f), "C#3");
    EXPECT_EQ (KeyModulator::getNoteNameText (1.5f), "");

    ConstantModulator constant (&mc, "c", 4, Modulation::GainMode);
    VelocityModulator velocity (&mc, "v", 4, Modulation::GainMode);
    // The velocity of 20 shows that the constant modulator ignores the event, while the velocity
    // modulator below ignores the note and gives 64 / 127, about 0.504.
    EXPECT_EQ (constant.calculateVoiceStartValue (vsNoteOn (3, 20)), 1.0f);
    EXPECT_FLOAT_EQ (velocity.calculateVoiceStartValue (vsNoteOn (3, 64)), 64.0f / 127.0f);
}

TEST (VoiceStartModulators, RandomModulatorsBuiltTogetherDrawDifferentSequences)
{
    MainController mc;
    // A set drops equal values, so its size is the number of different first draws.
    std::set<float> firstValues;

    // Built in the same millisecond: a clock seed gave them equal sequences.
    for (int i = 0; i < 8; ++i)
    {
        RandomModulator r (&mc, "r" + juce::String (i), 4, Modulation::GainMode);
        const float v = r.calculateVoiceStartValue (vsNoteOn (60));
        EXPECT_GE (v, 0.0f);
        // The range is half open: 0 may be drawn, 1 may not.
        EXPECT_LT (v, 1.0f);
        firstValues.insert (v);
    }

    // One coincidence among the eight draws is tolerated; equal seeds would leave a single value
    // in the set.
    EXPECT_GE (firstValues.size(), 7u);

    // UseTable shapes the number through the table (here a constant 0.25).
    RandomModulator shaped (&mc, "shaped", 4, Modulation::GainMode);
    // Both ends lie at 0.25, so whatever number is drawn, the shaped result is known.
    shaped.getRandomTable()->setGraphPoints (test::points ({ { 0.0f, 0.25f, 0.5f }, { 1.0f, 0.25f, 0.5f } }), -1, true);
    shaped.setAttributeDirect (RandomModulator::UseTable, 1.0f);
    EXPECT_NEAR (shaped.calculateVoiceStartValue (vsNoteOn (60)), 0.25f, 1.0e-6);
    EXPECT_EQ (shaped.getAttribute (RandomModulator::UseTable), 1.0f);
    EXPECT_EQ (shaped.getAttribute (5), -1.0f);
}

TEST (VoiceStartModulators, EventDataReadsItsEventsSlotOrTheDefault)
{
    MainController mc;
    ASSERT_EQ (mc.getGlobalRoutingManager(), nullptr);
    EventDataModulator m (&mc, "data", 4, Modulation::GainMode);
    ASSERT_NE (mc.getGlobalRoutingManager(), nullptr) << "made when missing";
    // The reference can only be taken here, because the routing manager does not exist until the
    // modulator's constructor has made it.
    auto& store = mc.getGlobalRoutingManager()->eventData;

    m.setAttributeDirect (EventDataModulator::DefaultValue, 0.4f);
    // The arguments are event id, slot and value. The ids differ so that each case below can tell
    // its own entry from the others.
    store.write (12, 3, 0.8);
    store.write (13, 0, 1.7);
    store.write (14, 0, -0.2);

    struct Case { const char* what; float slot; int eventId; float expected; };
    // Id 12 + 1024 = 1036 falls on the same row as id 12, so the lookup has to compare the id as
    // well; without that it would return 0.8 in place of the default 0.4. Slot 16 wraps to slot 0,
    // where event 13 holds 1.7, read as 1.
    const Case cases[] = {
        { "the slot of the event", 3.0f, 12, 0.8f },
        { "another slot", 2.0f, 12, 0.4f },
        { "event id 0", 3.0f, 0, 0.4f },
        { "an entry of another event (same row)", 3.0f, 12 + 1024, 0.4f },
        { "1.7 is clamped", 0.0f, 13, 1.0f },
        { "-0.2 is clamped", 0.0f, 14, 0.0f },
        { "slot 16 reads slot 0", 16.0f, 13, 1.0f },
    };

    for (const auto& c : cases)
    {
        m.setAttributeDirect (EventDataModulator::SlotIndex, c.slot);
        EXPECT_FLOAT_EQ (m.calculateVoiceStartValue (vsNoteOn (60, 100, c.eventId)), c.expected) << c.what;
    }

    struct Slot { float set; float stored; };
    // Finite slots are stored as whole numbers from 0 to 16: 5.9 is cut to 5, 20 is held at 16,
    // and -1 also becomes 16, not 0. NaN and infinity become 0.
    const Slot slots[] = { { 20.0f, 16.0f }, { -1.0f, 16.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                           { std::numeric_limits<float>::infinity(), 0.0f }, { 5.9f, 5.0f }, { 1.0e-40f, 0.0f } };

    for (const auto& s : slots)
    {
        m.setAttributeDirect (EventDataModulator::SlotIndex, s.set);
        EXPECT_EQ (m.getAttribute (EventDataModulator::SlotIndex), s.stored) << s.set;
    }

    m.setAttributeDirect (EventDataModulator::DefaultValue, 2.0f);
    EXPECT_EQ (m.getAttribute (EventDataModulator::DefaultValue), 1.0f);
    m.setAttributeDirect (EventDataModulator::DefaultValue, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (m.getAttribute (EventDataModulator::DefaultValue), 0.0f);
    // An unknown index reads 0 here, whereas RandomModulator answers -1.
    EXPECT_EQ (m.getAttribute (7), 0.0f);
}

TEST (VoiceStartModulators, MalformedTableTextsRestoreTheDefaultTable)
{
    MainController mc;
    KeyModulator key (&mc, "key", 4, Modulation::GainMode);
    key.getKeyTable()->setGraphPoints (test::points ({ { 0.0f, 0.7f, 0.5f }, { 1.0f, 0.7f, 0.5f } }), -1, true);

    // Not Base64 of float triples, fewer than two points, a non-finite point.
    juce::MemoryBlock nan;
    const float values[] = { 0.0f, 0.0f, 0.5f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f };
    nan.append (values, sizeof (values));

    for (const auto& text : { juce::String ("%%%not base64"), juce::String ("AAAA"), nan.toBase64Encoding() })
    {
        // Each pass starts from a flat line at 0.7, so the 0 and 1 read afterwards can only come
        // from the restored default and not from an earlier pass.
        key.getKeyTable()->setGraphPoints (test::points ({ { 0.0f, 0.7f, 0.5f }, { 1.0f, 0.7f, 0.5f } }), -1, true);
        // Saving first gives a complete tree in which the table text is the only damaged property.
        auto tree = key.saveToValueTree();
        tree.setProperty ("MidiTableData", text, nullptr);
        key.loadFromValueTree (tree);
        EXPECT_EQ (key.getKeyTable()->getGraphPoints().size(), 2) << text;
        EXPECT_EQ (key.calculateVoiceStartValue (vsNoteOn (127)), 1.0f) << "the default rising line: " << text;
        EXPECT_EQ (key.calculateVoiceStartValue (vsNoteOn (0)), 0.0f) << text;
    }

    // The table envelope's release table falls back to its own falling line.
    TableEnvelope env (&mc, "env", 4, Modulation::GainMode);
    auto tree = env.saveToValueTree();
    tree.setProperty ("ReleaseTableData", "%%%", nullptr);
    env.getReleaseTable()->reset();
    env.loadFromValueTree (tree);
    // The falling line starts at 1 in entry 0 and reaches 0 at entry 511, the opposite direction
    // to the key table's default.
    EXPECT_EQ (env.getReleaseTable()->getReadPointer()[0], 1.0f);
    EXPECT_NEAR (env.getReleaseTable()->getReadPointer()[511], 0.0f, 1.0e-6);
}
