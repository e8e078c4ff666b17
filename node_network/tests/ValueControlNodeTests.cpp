// The value nodes of the control family: converter and crossfader against numpy over input
// sweeps, the forwarding, random, toggle, reset and xy nodes, the modulation slot node, and
// non-finite input and mode texts that must change nothing but the value.

#include "ControlTestSupport.h"

#include "node_network/nodes/control/ValueNodes.h"
#include "node_network/routing/PublicMod.h"
#include "nodeflow/nodes/control/ValueCurves.h"

using namespace nodeflow;
using namespace nodeflow::testfamily;

namespace valuenodes_test
{
using Fader = control::xfader<parameter::dynamic_list, faders::dynamic>;

// Tests drive a node through the fixture's create, listen and set, then read what left it with a
// sink's take(). take() hands over the values received so far and leaves the sink empty, so each
// check sees just the sends since the one before.
struct ValueControlNodes : public LibraryNodeFixture
{
    /** The crossfader with n outputs, each connected to a sink of its own. */
    std::vector<ValueSink*> connectOutputs (NodeBase& n, int numOutputs)
    {
        // The number of slots follows this property, so it has to be set before the list is
        // walked; otherwise sinks would be attached to the old set of slots.
        n.setNodePropertyValue ("NumParameters", numOutputs);
        auto& list = object<Fader> (n).getParameter();
        EXPECT_EQ (list.getNumSlots(), numOutputs);
        std::vector<ValueSink*> outputs;

        for (int i = 0; i < list.getNumSlots(); ++i)
        {
            sinks.add (new ValueSink());
            // The returned pointers are plain ones: the fixture's sinks array holds the objects,
            // so the pointers are good as long as that array keeps them.
            list.getSlot (i)->getHolder().setParameter (nullptr, sinks.getLast());
            // Anything that arrives while the connection is made is dropped here, which lets a
            // caller demand exactly one value per later change.
            sinks.getLast()->values.clear();
            outputs.push_back (sinks.getLast().get());
        }

        return outputs;
    }

    /** The inputs of the sweeps: exact decimals, so that numpy reads the same numbers. */
    static std::vector<double> makeSweep (double from, double to, int steps)
    {
        // Gives steps + 1 points with both ends included: from 0 to 1 in 40 steps is 41 points,
        // 0.025 apart. steps must be above 0, since it is the divisor.
        std::vector<double> x;

        for (int i = 0; i <= steps; ++i)
            x.push_back (from + (to - from) * (double) i / (double) steps);

        return x;
    }
};

bool closeEnough (double engine, double reference)
{
    // A NaN reference stands for "no finite result", so NaN and both infinities are accepted from
    // the engine. It needs its own branch because a comparison with NaN is false for every engine
    // value.
    if (std::isnan (reference))
        return ! std::isfinite (engine);

    return std::abs (engine - reference) <= 1.0e-9 * juce::jmax (1.0, std::abs (reference));
}
} // namespace valuenodes_test

using namespace valuenodes_test;

TEST_F (ValueControlNodes, TheConverterMatchesNumpyInAllFourteenModesOverASweep)
{
    // Runs 109 inputs through each mode: 97 sweep points 2.5 apart, then 12 single values. The
    // reference is computed once for all modes and indexed as reference[mode][input], so the order
    // of both lists must stay the same in the request and in the loops.
    auto* n = create ("control.converter", false, 48000.0);
    auto& sink = listen (*n);
    std::vector<double> inputs;

    for (auto x : makeSweep (-110.0, 130.0, 96))
        inputs.push_back (x);

    // The sweep has no points between 0 and 2.5, so the small values, where divisions and
    // logarithms change fastest, are added by hand, along with a few large ones beyond its end.
    for (auto x : { 0.0, 0.0005, 0.001, 0.002, 0.25, 0.5, 1.0, 69.0 / 127.0, 0.5 / 127.0, 250.0, 1000.0, 44100.0 })
        inputs.push_back (x);

    const auto& modes = conversion_logic::getModeNames();
    // A fixed count makes the test fail when a mode is added or removed, so that the reference
    // script gets looked at too.
    ASSERT_EQ (modes.size(), 14);

    juce::DynamicObject::Ptr request (new juce::DynamicObject());
    request->setProperty ("kind", "converter");
    request->setProperty ("modes", modes);
    request->setProperty ("inputs", toVar (inputs));
    request->setProperty ("sampleRate", 48000.0);
    const auto reference = runNumpyReference ("control/value_curves.py", request.get())["results"];
    ASSERT_EQ (reference.size(), modes.size());

    for (int m = 0; m < modes.size(); ++m)
    {
        // The mode is changed once per pass and its inputs follow. The sink needs no emptying
        // here, as a mode change by itself sends nothing.
        n->setNodePropertyValue ("Mode", modes[m]);
        const auto expected = toDoubles (reference[m]);
        ASSERT_EQ (expected.size(), inputs.size());

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            set (*n, "Value", inputs[i]);
            const auto sent = sink.take();

            // The output holder drops what is not finite: nothing is sent then.
            if (std::isnan (expected[i]))
            {
                EXPECT_TRUE (sent.empty()) << modes[m] << " " << inputs[i];
                continue;
            }

            // One send per set, no more and no fewer: a second send would mean the node converts
            // twice for one change.
            ASSERT_EQ (sent.size(), 1u) << modes[m] << " " << inputs[i];
            EXPECT_PRED2 (closeEnough, sent[0], expected[i]) << modes[m] << " x " << inputs[i];
        }
    }
}

TEST_F (ValueControlNodes, TheConvertersNamedCasesAndItsRateAtPreparation)
{
    // Checks values worked out by hand, then the sample rate. Ms2Freq is 1000 / x, so 250 gives 4,
    // while 0 gives 0 instead of a division by zero. Midi2Freq takes the note divided by 127, so
    // 69 / 127 is note 69, 440 Hz. Mode texts are case sensitive: "ms2freq" counts as unknown and
    // returns 250 unchanged.
    auto* n = create ("control.converter");
    auto& sink = listen (*n);
    const struct { const char* mode; double x; double expected; } table[] = {
        { "Ms2Freq", 250.0, 4.0 }, { "Ms2Freq", 0.0, 0.0 }, { "Freq2Ms", 0.0, 0.0 }, { "Gain2dB", 0.0, -100.0 },
        { "db2Gain", -100.0, 0.0 }, { "Midi2Freq", 69.0 / 127.0, 440.0 }, { "Ms2BPM", 0.5, 60000.0 },
        { "Freq2Samples", 0.001, 0.0 }, { "St2Pitch", 12.0, 2.0 },
        // A pitch ratio at or below 0 has no semitones: 0, never -inf or NaN.
        { "Pitch2St", 2.0, 12.0 }, { "Pitch2St", 0.0, 0.0 }, { "Pitch2St", -0.5, 0.0 },
        { "Pitch2Cent", 0.5, -1200.0 }, { "Pitch2Cent", 0.0, 0.0 }, { "Pitch2Cent", -3.0, 0.0 },
        // Unknown texts pass the value through.
        { "", 0.7, 0.7 }, { "ms2freq", 250.0, 250.0 },
    };

    for (const auto& row : table)
    {
        n->setNodePropertyValue ("Mode", row.mode);
        // Also empties the sink, so the single value expected below can come just from the set
        // that follows.
        EXPECT_TRUE (sink.take().empty()) << "a mode change sends nothing";
        set (*n, "Value", row.x);
        const auto sent = sink.take();
        ASSERT_EQ (sent.size(), 1u) << row.mode;
        EXPECT_NEAR (sent[0], row.expected, 1.0e-9) << row.mode;
    }

    // Ms2Samples before any preparation converts with rate 0; a preparation at 48 kHz
    // sends 480 for the same value without a new one.
    build (makeNetworkTree ("net", { makeNodeTree ("control.converter", "n") }));
    // This node is fetched from a newly built network and not through create, because it must not
    // have seen a sample rate yet.
    auto* fresh = network->getNodeWithId ("n");
    auto& freshSink = listen (*fresh);
    fresh->setNodePropertyValue ("Mode", "Ms2Samples");
    fresh->getParameterFromName ("Value")->setValueNow (10.0);
    // 10 ms at rate 0 is 0 samples. The value is still sent, as 0 is finite. At 48000 Hz the same
    // 10 ms is 10 / 1000 * 48000 = 480.
    EXPECT_EQ (freshSink.take(), std::vector<double> ({ 0.0 }));
    prepare (48000.0, 512);
    // The node converts its last value again; the network then sends the parameter's value
    // once more, which gives the same.
    const auto sent = freshSink.take();
    // How often the value is sent during preparation is left open. Required are at least one send
    // and 480 in each of them, so no send may still use rate 0.
    ASSERT_FALSE (sent.empty());

    for (auto v : sent)
        EXPECT_EQ (v, 480.0);
}

TEST_F (ValueControlNodes, TheCrossfaderMatchesNumpyInNineModesWithOneToFourOutputs)
{
    const auto inputs = makeSweep (0.0, 1.0, 40);
    const auto& modes = faders::getModeNames();
    ASSERT_EQ (modes.size(), 9);

    juce::DynamicObject::Ptr request (new juce::DynamicObject());
    request->setProperty ("kind", "xfader");
    request->setProperty ("modes", modes);
    // The counts start at 1 and have no gaps, which is why the reference for numOutputs is found
    // at index numOutputs - 1.
    request->setProperty ("counts", juce::Array<juce::var> { 1, 2, 3, 4 });
    request->setProperty ("inputs", toVar (inputs));
    const auto reference = runNumpyReference ("control/value_curves.py", request.get())["results"];
    ASSERT_EQ (reference.size(), modes.size());

    for (int numOutputs = 1; numOutputs <= 4; ++numOutputs)
    {
        // Each output count gets a node of its own, so no slots or stored values carry over from
        // the previous count.
        auto* n = create ("control.xfader");
        const auto outputs = connectOutputs (*n, numOutputs);

        for (int m = 0; m < modes.size(); ++m)
        {
            n->setNodePropertyValue ("Mode", modes[m]);

            for (size_t k = 0; k < inputs.size(); ++k)
            {
                set (*n, "Value", inputs[k]);
                const auto expected = toDoubles (reference[m][numOutputs - 1][(int) k]);

                for (int i = 0; i < numOutputs; ++i)
                {
                    const auto sent = outputs[(size_t) i]->take();
                    // Every output must be sent its value for each input, even when that value is
                    // the same as before or 0.
                    ASSERT_EQ (sent.size(), 1u);
                    EXPECT_NEAR (sent[0], expected[(size_t) i], 1.0e-12)
                        << modes[m] << " outputs " << numOutputs << " x " << inputs[k] << " output " << i;
                }
            }
        }
    }
}

TEST_F (ValueControlNodes, TheCrossfadersNamedCases)
{
    // One node serves all rows, so its outputs grow and shrink between them. "Linear" with 3
    // outputs puts 0.25 at position 0.25 * 2 = 0.5, halfway between the first two outputs: 0.5,
    // 0.5, 0. With a single output it is 1 - x, so 0.3 gives 0.7. Unknown mode texts send 0 to
    // each output, unlike the converter, which passes the value through.
    auto* n = create ("control.xfader");
    EXPECT_EQ (object<Fader> (*n).getParameter().getNumSlots(), 2) << "a new crossfader has two outputs";

    const struct { const char* mode; int outputs; double x; std::vector<double> expected; } table[] = {
        { "Linear", 3, 0.25, { 0.5, 0.5, 0.0 } },
        { "Linear", 3, 0.5, { 0.0, 1.0, 0.0 } },
        { "Linear", 1, 0.3, { 0.7 } },
        { "Switch", 3, 1.0, { 0.0, 0.0, 1.0 } },
        { "Threshold", 4, 0.5, { 1.0, 1.0, 1.0, 0.0 } },
        { "Overlap", 2, 0.25, { 1.0, 0.5 } },
        { "Overlap", 4, 0.25, { 0.25, 0.75, 0.0, 0.0 } }, // four outputs: the "Linear" curve
        { "Harmonics", 2, 0.4, { 0.4, 0.8 } },
        { "nonsense", 2, 0.4, { 0.0, 0.0 } },
        { "", 3, 0.4, { 0.0, 0.0, 0.0 } },
    };

    for (const auto& row : table)
    {
        // Connects new sinks for every row, so values sent to an earlier row's outputs can't be
        // mistaken for this one's.
        const auto outputs = connectOutputs (*n, row.outputs);
        n->setNodePropertyValue ("Mode", row.mode);
        set (*n, "Value", row.x);

        // at (0) throws when an output got nothing, so a silent output fails the test even where 0
        // is expected.
        for (int i = 0; i < row.outputs; ++i)
            EXPECT_NEAR (outputs[(size_t) i]->take().at (0), row.expected[(size_t) i], 1.0e-12) << row.mode << " " << i;
    }

    // Outputs past the ninth get nothing.
    const auto many = connectOutputs (*n, 12);
    n->setNodePropertyValue ("Mode", "Linear");
    set (*n, "Value", 1.0);

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (many[(size_t) i]->take().size(), i < 9 ? 1u : 0u) << i;

    // The display value holds the input, not an output: it is the 1.0 set above.
    EXPECT_EQ (object<Fader> (*n).displayValue.load(), 1.0f);
}

TEST_F (ValueControlNodes, ForwardingRandomToggleResetAndXyNodesSendWhatTheyShould)
{
    // The forwarding kinds send "Value" unchanged; the unscaled ones list it as raw.
    for (const auto* id : { "normaliser", "unscaler", "locked_mod", "locked_mod_unscaled" })
    {
        auto* n = create (juce::String ("control.") + id);
        auto& sink = listen (*n);
        // The same value is set twice to show that these nodes forward repeats and do not filter
        // them.
        set (*n, "Value", 0.3);
        set (*n, "Value", 0.3);
        EXPECT_EQ (sink.take(), std::vector<double> ({ 0.3, 0.3 })) << id;
        // "unscal" occurs in both "unscaler" and "locked_mod_unscaled" and in neither of the other
        // two ids.
        const bool raw = juce::String (id).contains ("unscal");
        EXPECT_EQ (NodePropertyRegistry::get()->isUnscaledParameter (id, "Value"), raw) << id;
        // The registry entry and the node's flag must say the opposite of each other; a node
        // listed as raw but flagged as normalised would fail here.
        EXPECT_EQ (opaque (*n).isNormalisedModulation, ! raw) << id;
    }

    // random ignores the value: two calls, two values in [0, 1).
    {
        auto* n = create ("control.random");
        auto& sink = listen (*n);
        set (*n, "Value", 0.9);
        set (*n, "Value", 0.9);
        const auto sent = sink.take();
        ASSERT_EQ (sent.size(), 2u);

        for (auto v : sent)
        {
            EXPECT_GE (v, 0.0);
            EXPECT_LT (v, 1.0);
        }

        EXPECT_NE (sent[0], sent[1]);
    }

    // input_toggle: "Input" 0.5 selects Value2; a change of Value1 is then only stored.
    {
        auto* n = create ("control.input_toggle");
        auto& sink = listen (*n);
        set (*n, "Value1", 0.2);
        set (*n, "Value2", 0.8);
        // Drops what setting up the two values sent, so that the next check sees the effect of
        // "Input" alone.
        sink.take();
        set (*n, "Input", 0.5);
        EXPECT_EQ (sink.take(), std::vector<double> ({ 0.8 }));
        set (*n, "Value1", 0.3);
        EXPECT_TRUE (sink.take().empty());
        // Switching back sends 0.3, the value stored silently while Value2 was selected, and not
        // the older 0.2.
        set (*n, "Input", 0.0);
        EXPECT_EQ (sink.take(), std::vector<double> ({ 0.3 }));
        set (*n, "Value1", 0.4);
        EXPECT_EQ (sink.take(), std::vector<double> ({ 0.4 }));
    }

    // resetter: exactly 0 then 1 per call, counted.
    {
        auto* n = create ("control.resetter");
        auto& sink = listen (*n);
        auto& counter = object<control::resetter<parameter::dynamic_base_holder>> (*n).triggerCounter;
        // Counted as a difference, because the counter may already have moved before the test's
        // own calls.
        const auto before = counter.load();
        set (*n, "Value", 0.7);
        set (*n, "Value", 0.0);
        EXPECT_EQ (sink.take(), std::vector<double> ({ 0.0, 1.0, 0.0, 1.0 }));
        EXPECT_EQ (counter.load() - before, 2);
    }

    // xy: X to output 0, Y to output 1.
    {
        auto* n = create ("control.xy");
        auto& list = object<control::xy<parameter::dynamic_list>> (*n).getParameter();
        ASSERT_EQ (list.getNumSlots(), 2);
        sinks.add (new ValueSink());
        sinks.add (new ValueSink());
        // The sink for X is the last but one in the array and the one for Y the last, so nothing
        // may be added to sinks until the checks below are done.
        list.getSlot (0)->getHolder().setParameter (nullptr, sinks[sinks.size() - 2]);
        list.getSlot (1)->getHolder().setParameter (nullptr, sinks.getLast());
        sinks[sinks.size() - 2]->take();
        sinks.getLast()->take();
        set (*n, "X", 0.25);
        set (*n, "Y", -0.5);
        EXPECT_EQ (sinks[sinks.size() - 2]->take(), std::vector<double> ({ 0.25 }));
        EXPECT_EQ (sinks.getLast()->take(), std::vector<double> ({ -0.5 }));
    }
}

TEST_F (ValueControlNodes, NonFiniteValuesAndOddModeTextsChangeNothingButAreSurvived)
{
    const juce::String longText = juce::String::repeatedString ("x", 10000);

    for (const auto* id : { "normaliser", "unscaler", "locked_mod", "locked_mod_unscaled", "random", "input_toggle",
                            "converter", "xfader", "xy", "resetter" })
    {
        SCOPED_TRACE (id);
        auto* n = create (juce::String ("control.") + id);

        for (const auto& text : { juce::String(), longText })
            n->setNodePropertyValue ("Mode", text);

        // Calls the callbacks directly, so the values reach the node just as they are in the list.
        for (const auto& p : opaque (*n).parameters)
            for (auto v : getBadParameterValues())
                p.callback.call (v);

        // Preparing comes after the bad values on purpose: a node may work on its stored value
        // again at that point, as the converter does.
        prepare (48000.0, 256);
    }

    // After a bad value the converter still converts the next good one.
    auto* n = create ("control.converter");
    auto& sink = listen (*n);
    n->setNodePropertyValue ("Mode", "Ms2Freq");
    set (*n, "Value", std::numeric_limits<double>::quiet_NaN());
    // The NaN must not stick: the next value, 500, is converted as usual to 1000 / 500 = 2.
    EXPECT_TRUE (sink.take().empty());
    set (*n, "Value", 500.0);
    EXPECT_EQ (sink.take(), std::vector<double> ({ 2.0 }));
}

TEST (PublicModulationSlot, AValueReachesTheSlotOnlyWhenItDiffersAndNeverWhenNotFinite)
{
    routing::public_mod node;
    EXPECT_TRUE (NodePropertyRegistry::get()->isNodeIdListed ("IsPublicMod", "public_mod"));

    sigex::Types::DllBoundaryTempoSyncer relay;
    routing::public_mod::Slot slot;
    // The node gets to the slot by way of the specs: they point to the handler, the handler to the
    // relay, and the relay to the slot. The chain therefore has to be complete before prepare is
    // called.
    relay.setModulationOutput (&slot);
    VoiceIndexHandler handler (false, &relay);
    PlaybackSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 64;
    specs.voiceIndex = &handler;

    node.setValue (0.25); // not bound yet: kept
    node.prepare (specs);
    // exchange (0) reads the mark and clears it in one step, so the next check sees just what the
    // following setValue does. The value set before binding has been delivered by prepare.
    EXPECT_EQ (slot.changed.exchange (0), 1);
    EXPECT_EQ (slot.value.load(), 0.25f);

    node.setValue (0.25);
    EXPECT_EQ (slot.changed.load(), 0) << "the same value again marks nothing";
    node.setValue (0.5);
    EXPECT_EQ (slot.changed.exchange (0), 1);
    EXPECT_EQ (slot.value.load(), 0.5f);

    for (auto v : getBadParameterValues())
    {
        node.setValue (v);
        EXPECT_TRUE (std::isfinite (slot.value.load()));
    }

    node.setValue (std::numeric_limits<double>::quiet_NaN());
    // NaN leaves the slot as it was, so this result depends on which finite value comes last in
    // the list used above.
    EXPECT_EQ (slot.value.load(), 0.0f) << "the last finite value (-1e9, limited to 0) stays";
}
