// The MIDI-driven control nodes: what midi reports per mode, what midi_cc sends per
// controller source, voice_bang's note-on value and its refusal of monophonic networks.

#include "ControlTestSupport.h"

#include "node_network/nodes/control/MidiNodes.h"

using namespace nodeflow;
using namespace nodeflow::testfamily;

namespace midinodes_test
{
using Type = quor::QuorEvent::Type;

// Both numbers are narrowed to a byte, so arguments outside 0..255 would wrap around without a
// warning.
quor::QuorEvent makeEvent (Type t, int number, int value)
{
    return quor::QuorEvent (t, (uint8_t) number, (uint8_t) value, 1);
}

struct MidiControlNodes : public LibraryNodeFixture
{
    /** "midi" inside a MIDI chain (where it may run in a monophonic network). */
    NodeBase& createMidi (const juce::String& mode)
    {
        auto midi = makeNodeTree ("control.midi", "n");
        build (makeNetworkTree ("net", { makeNodeTree ("container.midichain", "chain", { midi }) }));
        prepare (44100.0, 512);
        auto* n = network->getNodeWithId ("n");
        EXPECT_NE (n, nullptr);
        n->setNodePropertyValue ("Mode", mode);
        return *n;
    }

    /** Feeds the event and returns what the node's modulation output sent. */
    std::vector<double> feed (NodeBase& n, ValueSink& sink, quor::QuorEvent e)
    {
        n.handleEvent (e);
        return sink.take();
    }
};
} // namespace midinodes_test

using namespace midinodes_test;

TEST_F (MidiControlNodes, MidiReportsEachModesValueOnceWhenItChanges)
{
    using V = std::vector<double>;
    const auto on = [] (int note, int velocity) { return makeEvent (Type::NoteOn, note, velocity); };
    const auto off = [] (int note) { return makeEvent (Type::NoteOff, note, 0); };
    // The second note-on sends nothing because the gate is already 1. The note-off of 60 sends 0
    // although 62 is still held: the gate follows the last note event and does not count keys.
    // Controllers leave it alone.
    const struct Step { quor::QuorEvent e; V sends; } gate[] = { { on (60, 100), { 1.0 } }, { on (62, 90), {} }, { off (60), { 0.0 } },
                                                                 { makeEvent (Type::Controller, 1, 64), {} } };
    // A note-off does not touch the velocity, so the value stays until the next note-on.
    const Step velocity[] = { { on (60, 127), { 1.0 } }, { off (60), {} }, { on (61, 64), { (double) (64.0f / 127.0f) } } };
    // The repeated note 64 sends nothing, since its number equals the value last sent; the
    // different velocity plays no part.
    const Step noteNumber[] = { { on (64, 1), { 64.0 / 127.0 } }, { off (64), {} }, { on (64, 100), {} } };

    // Inside the tuples the step arrays turn into pointers and lose their length, so the count has
    // to travel along.
    for (const auto& [mode, steps, count] : { std::tuple { "Gate", gate, std::size (gate) },
                                              std::tuple { "Velocity", velocity, std::size (velocity) },
                                              std::tuple { "NoteNumber", noteNumber, std::size (noteNumber) } })
    {
        // A new network for each mode, so the last value of one mode cannot suppress the first one
        // of the next.
        auto& n = createMidi (mode);
        auto& sink = listen (n);

        for (size_t i = 0; i < count; ++i)
        {
            const auto got = feed (n, sink, steps[i].e);
            // Must stop the test on a difference, because the loop below indexes both vectors by
            // the length of one.
            ASSERT_EQ (got.size(), steps[i].sends.size()) << mode << " step " << i;

            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_NEAR (got[k], steps[i].sends[k], 1.0e-7) << mode << " step " << i;
        }
    }

    // Frequency: Hz / 20000 (in single precision); a transposed note follows its frequency.
    auto& f = createMidi ("Frequency");
    auto& fs = listen (f);
    auto a = on (69, 100);
    // at() throws if nothing was sent, so a missing value fails the test instead of reading from
    // an empty vector. 440 / 20000 is 0.022, and the octave above gives 0.044.
    EXPECT_NEAR (feed (f, fs, a).at (0), 440.0 / 20000.0, 1.0e-7);
    a.setTransposeAmount (12);
    EXPECT_NEAR (feed (f, fs, a).at (0), 880.0 / 20000.0, 1.0e-7);

    // Above 20 kHz (note 127 an octave up, about 25 kHz) the normalised value stays at 1.
    auto high = on (127, 100);
    high.setTransposeAmount (12);
    // Makes sure the event really exceeds the limit; otherwise the next check would not exercise
    // the clamping.
    ASSERT_GT (high.getFrequency(), 20000.0);
    EXPECT_EQ (feed (f, fs, high).at (0), 1.0);

    // Random: one value in [0, 1) per note-on, from the node's own generator.
    auto& r = createMidi ("Random");
    auto& rs = listen (r);
    // Both events are identical, so a difference between the two results cannot stem from the note
    // or its velocity.
    const auto first = feed (r, rs, on (60, 100)), second = feed (r, rs, on (60, 100));
    ASSERT_EQ (first.size(), 1u);
    ASSERT_EQ (second.size(), 1u);
    EXPECT_GE (first[0], 0.0);
    EXPECT_LT (first[0], 1.0);
    EXPECT_NE (first[0], second[0]);

    // An unknown text keeps the previous mode.
    auto& k = createMidi ("Velocity");
    auto& ks = listen (k);

    for (const auto& text : { juce::String(), juce::String::repeatedString ("V", 10000), juce::String ("velocity") })
        k.setNodePropertyValue ("Mode", text);

    EXPECT_NEAR (feed (k, ks, on (60, 127)).at (0), 1.0, 1.0e-7);
    // The silent note-off tells Velocity from Gate, which would also have sent 1 for the note-on
    // but would now send 0.
    EXPECT_TRUE (feed (k, ks, off (60)).empty());
}

// The same node at the same place is accepted once the network is polyphonic, so the error depends
// on both the missing container and the monophony.
TEST_F (MidiControlNodes, MidiOutsideAMidiContainerOfAMonophonicNetworkIsAnError)
{
    auto* n = create ("control.midi");
    ASSERT_NE (n, nullptr);
    EXPECT_EQ (network->getErrorRegistry().getError (n).code, (uint32_t) Error::NoMatchingParent);

    auto* poly = create ("control.midi", true);
    ASSERT_NE (poly, nullptr);
    EXPECT_EQ (network->getErrorRegistry().getError (poly).code, (uint32_t) Error::OK);
}

TEST_F (MidiControlNodes, MidiCcSendsItsSourcesValueAndTheDefaultAtOnce)
{
    auto* n = create ("control.midi_cc");
    auto& sink = listen (*n);
    // Returns only what this one event caused, as the sink is emptied after each event.
    const auto send = [&] (Type t, int number, int value) {
        auto e = makeEvent (t, number, value);
        n->handleEvent (e);
        return sink.take();
    };

    // CCNumber 1 (the default): controller 1 only.
    EXPECT_EQ (send (Type::Controller, 1, 64), std::vector<double> ({ 64.0 / 127.0 }));
    EXPECT_TRUE (send (Type::Controller, 2, 64).empty());
    EXPECT_TRUE (send (Type::Aftertouch, 1, 64).empty());

    // 129 follows aftertouch (data byte 1) and ignores controllers.
    set (*n, "CCNumber", 129.0);
    // The pressure is in the first data byte, so 100 arrives through the number argument and the
    // second byte stays 0.
    EXPECT_EQ (send (Type::Aftertouch, 100, 0), std::vector<double> ({ 100.0 / 127.0 }));
    EXPECT_TRUE (send (Type::Controller, 1, 64).empty());

    // 128: pitch bend; 8192 is the middle.
    set (*n, "CCNumber", 128.0);
    quor::QuorEvent bend (Type::PitchBend, 0, 0, 1);
    bend.setPitchWheelValue (8192);
    n->handleEvent (bend);
    // The exact comparison fixes the divisor: 8192 / 16384 is 0.5, while 8192 / 16383 would be
    // about 0.50003 and fail.
    EXPECT_EQ (sink.take(), std::vector<double> ({ 0.5 }));

    // 130 and 131: note-on and note-off velocities.
    set (*n, "CCNumber", 130.0);
    EXPECT_EQ (send (Type::NoteOn, 60, 127), std::vector<double> ({ 1.0 }));
    EXPECT_TRUE (send (Type::NoteOff, 60, 64).empty());
    set (*n, "CCNumber", 131.0);
    EXPECT_EQ (send (Type::NoteOff, 60, 64), std::vector<double> ({ 64.0 / 127.0 }));

    // Rounding halves to even: 6.5 is controller 6.
    set (*n, "CCNumber", 6.5);
    // Rounding halves up would have selected controller 7, so its silence is checked as well as
    // the answer of controller 6.
    EXPECT_TRUE (send (Type::Controller, 7, 10).empty());
    EXPECT_EQ (send (Type::Controller, 6, 127), std::vector<double> ({ 1.0 }));

    // No event is needed: changing the default sends it immediately.
    set (*n, "DefaultValue", 0.3);
    EXPECT_EQ (sink.take(), std::vector<double> ({ 0.3 }));

    // Bad values keep the controller; nothing crashes.
    for (auto v : getBadParameterValues())
        for (const auto* name : { "CCNumber", "EnableMPE", "DefaultValue" })
            set (*n, name, v);

    sink.take(); // the finite defaults among them were sent
    // Selects a known controller again before the final check, whatever the values above left
    // behind.
    set (*n, "CCNumber", 6.0);
    EXPECT_EQ (send (Type::Controller, 6, 127), std::vector<double> ({ 1.0 }));
    // One name for each selectable source: the controllers 0 to 127 and the four special sources
    // 128 to 131.
    EXPECT_EQ (opaque (*n).parameters[0].valueNames.size(), 132);
}

TEST_F (MidiControlNodes, VoiceBangSendsItsValueOnEachNoteOnAndRefusesMonophonicNetworks)
{
    auto* n = create ("control.voice_bang", true);
    EXPECT_EQ (network->getErrorRegistry().getError (n).code, (uint32_t) Error::OK);
    auto& sink = listen (*n);
    set (*n, "Value", 0.6);
    // Storing the value sends nothing by itself; it waits for a note-on.
    EXPECT_TRUE (sink.take().empty());

    for (auto e : { makeEvent (Type::NoteOn, 60, 100), makeEvent (Type::NoteOff, 60, 0), makeEvent (Type::NoteOn, 62, 100) })
        n->handleEvent (e);

    // Two note-ons give two sends, the note-off none. Unlike the midi node, an unchanged value is
    // sent again.
    EXPECT_EQ (sink.take(), std::vector<double> ({ 0.6, 0.6 }));

    auto* mono = create ("control.voice_bang");
    const auto error = network->getErrorRegistry().getError (mono);
    EXPECT_EQ (error.code, (uint32_t) Error::IllegalMonophony);
    EXPECT_EQ (Error::getErrorMessage (error), "Can't use this node in a monophonic network");
}
