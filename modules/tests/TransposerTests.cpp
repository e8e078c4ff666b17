// The transposer: what it does to the events of the MIDI chain, what its attribute accepts,
// its state and its event callback's allocations.

#include "core/main_controller/MainController.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/midi/Transposer.h"
#include "modules/synths/SilentSynth.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quor;

namespace transposer_tests
{
// Puts a transposer into the MIDI chain of a silent synth, so the tests can send events through
// the real chain and look at what comes out. Every test gets a new fixture, and with it a
// transposer that remembers no keys.
struct TransposerFixture : public ::testing::Test
{
    // Members are constructed in the order of their declaration, so as the first one this
    // registers the module types before the controller exists and before the constructor body
    // creates modules by name.
    struct Registration
    {
        Registration() { registerModuleTypes(); }
    } registration;

    TransposerFixture()
    {
        synth = createModuleInChain (mc.getMainSynthChain(), "SilentSynth", -1);
        // The cast gives null when the factory makes no transposer, which the first test asserts
        // before it uses the pointer.
        transposer = dynamic_cast<Transposer*> (createModuleInChain (synth, "Transposer", ModulatorSynth::MidiProcessor));
    }

    /** The events after the synth's MIDI chain ran over them. */
    QuorEventBuffer runChain (std::initializer_list<QuorEvent> events)
    {
        // The chain changes the events in place and the changed buffer is returned. The transposer
        // lives on between calls, so a note-off in a later call still finds what it kept for the
        // note-on of an earlier one.
        QuorEventBuffer buffer;

        for (const auto& e : events)
            buffer.addEvent (e);

        dynamic_cast<ModulatorSynth*> (synth)->getMidiProcessorChain()->renderNextEventBuffer (buffer, 256);
        return buffer;
    }

    // transpose is the amount the event already carries when it enters the chain, as if something
    // before it had moved the note.
    static QuorEvent on (int note, int channel = 1, int transpose = 0)
    {
        QuorEvent e (QuorEvent::Type::NoteOn, (uint8_t) note, 100, (uint8_t) channel);
        e.setTransposeAmount (transpose);
        return e;
    }

    static QuorEvent off (int note, int channel = 1) { return QuorEvent (QuorEvent::Type::NoteOff, (uint8_t) note, 0, (uint8_t) channel); }

    MainController mc;
    Processor* synth = nullptr;
    Transposer* transposer = nullptr;
};
} // namespace transposer_tests

using transposer_tests::TransposerFixture;

TEST_F (TransposerFixture, NotesMoveByTheAmountAndEverythingElsePasses)
{
    ASSERT_NE (transposer, nullptr) << "the MIDI chain's factory makes the type";
    EXPECT_EQ (transposer->getType().toString(), "Transposer");
    EXPECT_EQ (transposer->getAttributeId (Transposer::TransposeAmount).toString(), "TransposeAmount");
    EXPECT_EQ (transposer->getAttribute (Transposer::TransposeAmount), 0.0f) << "made with 0";

    struct Case { float amount; int eventTranspose; int expected; int note; };
    // In the last row the sum goes past the event's own limit: 24 + 120 = 144 ends at 127 and -24
    // - 120 = -144 at -127. With notes 0 and 127 the sounding note is still within 0 to 127.
    const Case cases[] = {
        { 0.0f, 0, 0, 60 },     { 7.0f, 0, 7, 60 },     { -12.0f, 0, -12, 60 },
        { 5.9f, 0, 5, 60 },     { -5.9f, 0, -5, 60 },   // whole semitones, truncated
        { 30.0f, 0, 24, 60 },   { -30.0f, 0, -24, 60 }, // limited to two octaves
        { 12.0f, 3, 15, 60 },                           // added to what the event carries
        { 24.0f, 120, 127, 0 }, { -24.0f, -120, -127, 127 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        transposer->setAttribute (Transposer::TransposeAmount, c.amount, dispatch::DispatchType::dontDispatch);
        auto out = runChain ({ on (c.note, 1, c.eventTranspose) });
        ASSERT_EQ (out.getNumUsed(), 1);
        EXPECT_EQ (out.getEvent (0).getTransposeAmount(), c.expected);
        EXPECT_EQ (out.getEvent (0).getNoteNumber(), c.note) << "the note number itself stays";
        // Releases the key, so that the next case does not start with a note still held.
        runChain ({ off (c.note) });
    }

    // 5 differs from the default 0 and from the -24 left by the last case, so the check below can
    // tell a kept value from a reset one.
    transposer->setAttribute (Transposer::TransposeAmount, 5.0f, dispatch::DispatchType::dontDispatch);
    transposer->setAttribute (Transposer::TransposeAmount, std::numeric_limits<float>::quiet_NaN(), dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (transposer->getAttribute (Transposer::TransposeAmount), 5.0f) << "a value that is not finite is ignored";

    // The amount is still 5 here, so a 0 on the controller event comes from its type and not from
    // the setting.
    auto controller = runChain ({ QuorEvent (QuorEvent::Type::Controller, 1, 64, 1) });
    EXPECT_EQ (controller.getEvent (0).getTransposeAmount(), 0) << "only notes move";
}

// The amount is kept per key and channel at the note-on. If a note-off took the current amount, it
// would end another note than the one sounding.
TEST_F (TransposerFixture, ANoteOffTakesTheAmountItsNoteOnGot)
{
    transposer->setAttribute (Transposer::TransposeAmount, 7.0f, dispatch::DispatchType::dontDispatch);
    // The same key goes down on two channels, so that each has an amount of its own to give back.
    EXPECT_EQ (runChain ({ on (60, 1), on (60, 2) }).getEvent (0).getTransposeAmount(), 7);

    // The control turned while both keys are held: the note-offs still end the notes that sound.
    transposer->setAttribute (Transposer::TransposeAmount, -3.0f, dispatch::DispatchType::dontDispatch);
    // Key 61 was not pressed, so its note-off gets 0 and not the current -3.
    auto offs = runChain ({ off (60, 1), off (60, 2), off (61, 1) });
    ASSERT_EQ (offs.getNumUsed(), 3);
    EXPECT_EQ (offs.getEvent (0).getTransposeAmount(), 7);
    EXPECT_EQ (offs.getEvent (1).getTransposeAmount(), 7) << "per channel";
    EXPECT_EQ (offs.getEvent (2).getTransposeAmount(), 0) << "a key that was never pressed";
    // 60 + 7 = 67, although the control now stands at -3.
    EXPECT_EQ (offs.getEvent (0).toMidiMessage().getNoteNumber(), 67) << "MIDI out ends note 67";

    EXPECT_EQ (runChain ({ on (60, 1) }).getEvent (0).getTransposeAmount(), -3) << "a new note takes the new amount";
}

TEST_F (TransposerFixture, TheAmountSurvivesARoundTripAndTheEventsNeverAllocate)
{
    transposer->setAttribute (Transposer::TransposeAmount, -11.0f, dispatch::DispatchType::dontDispatch);
    const auto saved = transposer->saveToValueTree();
    EXPECT_EQ ((double) saved.getProperty ("TransposeAmount"), -11.0);

    // Made outside the chain and with another id, so what it restores can come from the saved tree
    // alone.
    Transposer restored (&mc, "restored");
    restored.loadFromValueTree (saved);
    EXPECT_EQ (restored.getAttribute (Transposer::TransposeAmount), -11.0f);
    auto expected = saved.createCopy();
    // The id belongs to the module and is not taken from the tree, so it is the one property that
    // may differ.
    expected.setProperty ("ID", "restored", nullptr);
    EXPECT_TRUE (restored.saveToValueTree().isEquivalentTo (expected)) << restored.saveToValueTree().toXmlString();

    auto broken = saved.createCopy();
    broken.setProperty ("TransposeAmount", "much", nullptr);
    // The restored amount was -11, so the 0 shows that loading replaces an unreadable value with
    // the default, whereas setAttribute keeps the old value when given NaN.
    restored.loadFromValueTree (broken);
    EXPECT_EQ (restored.getAttribute (Transposer::TransposeAmount), 0.0f) << "a value that is no number reads as 0";

    // The events are built before the counter starts. The second pair uses the highest note and
    // the highest channel, the far corner of what has to be remembered.
    QuorEvent events[] = { on (60), off (60), on (127, 16), off (127, 16) };
    test::ScopedAllocationCounter counter;

    for (auto& e : events)
        transposer->processQuorEvent (e);

    EXPECT_EQ (counter.getNumAllocations(), 0);
}
