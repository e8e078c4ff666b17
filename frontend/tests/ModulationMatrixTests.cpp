/*
 * Drives modulation matrices that interface scripts create and checks what reaches the modules.
 * Each fixture test compiles the script into a fresh module tree, where parameter targets act on
 * module attributes and modulator targets on slots in modulator chains. Values enter through a
 * source's cable or a control's value callback and are read back as attributes, slot states and
 * connection records. Connection events reach the script later, over the message and scripting
 * threads, so tests wait for the first, settle and only then count. Tests that send source values
 * by hand stop the audio first, so the container does not write into the same cables.
 */
#include "MatrixTestTree.h"

#include "compression/zstd/ZCompressor.h"
#include "core/main_controller/presets/UserPresetHandler.h"
#include "core/processors/EnvelopeModulator.h"
#include "core/processors/GlobalModulator.h"
#include "core/processors/Modulation.h"
#include "core/processors/ModulatorChain.h"
#include "modules/tests/ModulatorTestSupport.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/PolyFilterEffect.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "modules/modulators/LfoModulator.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingApiContent.h"

#include <cmath>
#include <thread>

using namespace quor;
using namespace quor::matrix_test;

namespace modulation_matrix_tests
{

using Cable = nodeflow::routing::GlobalRoutingManager::Cable;

/** The interface: a 0..1 knob for the parameter target "P" (the gain effect's delay, Scale by
    default), a 20..20000 knob with its middle at 1000 on the filter frequency ("F"), a combo
    box of four items on the delay too ("C"), and knobs for modulator targets. */
const char* const interfaceScript = R"(
const var knob = Content.addKnob("Knob", 0, 0);
knob.set("min", 0); knob.set("max", 1); knob.set("stepSize", 0);
const var freq = Content.addKnob("FreqKnob", 0, 50);
freq.set("min", 20); freq.set("max", 20000); freq.set("middlePosition", 1000);
const var combo = Content.addComboBox("Combo", 0, 100);
combo.set("items", "A\nB\nC\nD"); combo.set("min", 1); combo.set("max", 4);
const var cutoff = Content.addKnob("CutoffKnob", 0, 150);
const var pitch = Content.addKnob("PitchKnob", 0, 200);
pitch.set("min", -12); pitch.set("max", 12); pitch.set("stepSize", 1);
const var level = Content.addKnob("LevelKnob", 0, 250);
const var mm = Engine.createModulationMatrix("Container");
Test.hit("matrix", mm);
mm.addParameterTarget({"ID": "P", "Target": "Gain", "Component": "Knob", "Parameter": "Delay", "Mode": "Scale"});
mm.addParameterTarget({"ID": "F", "Target": "Filter", "Component": "FreqKnob", "Parameter": "Frequency", "Mode": "Unipolar"});
mm.addParameterTarget({"ID": "C", "Target": "Gain", "Component": "Combo", "Parameter": "Delay", "Mode": "Scale"});
mm.addModulatorTarget({"ID": "Cutoff", "Target": "Filter", "Component": "CutoffKnob", "Chain": 0, "Slots": [1, 1, 0], "Mode": "Bipolar"});
mm.addModulatorTarget({"ID": "Pitch", "Target": "Synth", "Component": "PitchKnob", "Chain": 2, "Slots": [0, 1, 0]});
mm.addModulatorTarget({"ID": "Level", "Target": "Synth", "Component": "LevelKnob", "Chain": 1, "Slots": [0, 1, 1]});
mm.setConnectionCallback(function(s, t, e) { Test.hit("conn", [s, t, e]); });
)";

// The tree owns the modules and the script, and matrix is a plain pointer to the object the script
// reported during its compile. A later compile reports a new matrix, so a test that compiles again
// must not go on using the old pointer.
struct MatrixFixture : public ::testing::Test
{
    void SetUp() override
    {
        // The script hands its matrix over through Test.hit("matrix", mm), so the compile has to
        // succeed before the pointer can be fetched.
        ASSERT_TRUE (tree.compile (interfaceScript).wasOk());
        matrix = tree.reportedMatrix();
        ASSERT_NE (matrix, nullptr);
    }

    ScriptComponent* component (const char* name)
    {
        return tree.script->getScriptingContent()->getComponentWithName (name);
    }

    /** Sets the target's base value as the interface control does. */
    void setControl (const char* name, double value)
    {
        // The value goes in as the control's own value, such as 1000 for the frequency knob, not
        // as a normalised one. A failed ASSERT leaves only this helper, so the calling test goes
        // on.
        auto data = component (name)->getModulationData();
        ASSERT_NE (data, nullptr);
        ASSERT_TRUE ((bool) data->valueCallback);
        data->valueCallback (value);
    }

    // The value travels the same cable that the container feeds, so the targets connected to this
    // source recalculate from it.
    void sendSource (const char* source, double v) { matrix->getSourceCable (source)->sendValue (nullptr, v); }

    // Builds a complete connection record, so that updateConnectionData can set mode, intensity
    // and inversion in one call.
    juce::var record (const char* source, const char* target, double intensity, const char* mode, bool inverted = false)
    {
        juce::var r (new juce::DynamicObject());
        r.getDynamicObject()->setProperty ("Source", source);
        r.getDynamicObject()->setProperty ("Target", target);
        r.getDynamicObject()->setProperty ("Intensity", intensity);
        r.getDynamicObject()->setProperty ("Inverted", inverted);
        r.getDynamicObject()->setProperty ("Mode", mode);
        return r;
    }

    /** Waits until the script has seen n connection events in all. */
    bool waitForEvents (int n) { return test::pumpUntil ([&] { return tree.hits ("conn").size() >= n; }, 5000); }

    /** One round trip over the message thread and the scripting thread: events posted before
        it have been delivered when it returns. */
    void settle()
    {
        // The condition never holds and the time-out is 0, so this only lets messages be
        // delivered. The pass is made twice because a delivered message can post work to the other
        // thread. The "settled" hits have their own name and leave the "conn" count alone.
        test::pumpUntil ([] { return false; }, 0);
        tree.run ("Test.hit(\"settled\", 1);");
        test::pumpUntil ([] { return false; }, 0);
        tree.run ("Test.hit(\"settled\", 1);");
    }

    // The targets P and C both write this attribute, so a test reads either result here and has to
    // keep the other target unconnected.
    float delay() { return tree.find ("Gain")->getAttribute (GainEffect::Delay); }

    Processor* slot (const char* id) { return tree.find (id); }

    MatrixTree tree;
    Matrix* matrix = nullptr;
};

} // namespace modulation_matrix_tests

using namespace modulation_matrix_tests;

// The test first covers the names and lists the script sees. It then checks that a source is
// bypassed exactly while no target uses it, and last what lookups give for unknown names.
TEST_F (MatrixFixture, ConstantsSourcesAndTheBypassRule)
{
    // The three numbers are the values that the interface script passes as "Chain": 1 for Level, 2
    // for Pitch and 0 for Cutoff. The other constants equal their own names.
    const struct { const char* name; juce::var value; } constants[] = {
        { "Gain", 1 }, { "Pitch", 2 }, { "Frequency", 0 }, { "Scale", "Scale" }, { "Intensity", "Intensity" }, { "Bipolar", "Bipolar" },
        { "Unipolar", "Unipolar" }, { "Add", "Add" }, { "Delete", "Delete" }, { "Update", "Update" }, { "Rebuild", "Rebuild" }
    };

    for (const auto& c : constants)
        EXPECT_EQ (tree.eval (juce::String ("mm.") + c.name), c.value) << c.name;

    EXPECT_EQ (matrix->getSourceList(), juce::var (juce::Array<juce::var> { "Lfo", "Vel", "Env", "Key" }));
    // The targets come in the order in which the script declared them.
    EXPECT_EQ (matrix->getTargetList(), juce::var (juce::Array<juce::var> { "P", "F", "C", "Cutoff", "Pitch", "Level" }));

    // The targets' refresh bypasses every source: none is connected yet.
    for (auto* id : { "Lfo", "Vel", "Env", "Key" })
        EXPECT_TRUE (tree.find (id)->isBypassed()) << id;

    auto* lfo = tree.find ("Lfo");
    // Two targets share one source, so that the first disconnection below still leaves a user and
    // must not bypass the LFO.
    EXPECT_TRUE (matrix->connect ("Lfo", "P", true));
    EXPECT_TRUE (matrix->connect ("Lfo", "F", true));
    EXPECT_FALSE (lfo->isBypassed()) << "a connection un-bypasses its source";
    EXPECT_TRUE (tree.find ("Vel")->isBypassed());

    EXPECT_TRUE (matrix->connect ("Lfo", "P", false));
    EXPECT_FALSE (lfo->isBypassed()) << "still connected to F";
    EXPECT_TRUE (matrix->connect ("Lfo", "F", false));
    EXPECT_TRUE (lfo->isBypassed()) << "the last disconnection bypasses it again";

    // An unknown source or target makes connect() return false and raises no error.
    EXPECT_FALSE (matrix->connect ("Nope", "P", true));
    EXPECT_FALSE (matrix->connect ("Lfo", "Nope", true));
    // An unknown component gives 1.0, the value that changes nothing in a multiplication.
    EXPECT_DOUBLE_EQ (matrix->getModValue ("NoSuchKnob"), 1.0);
    // The two lookups run in opposite directions: from a component to its target's id, and from a
    // target id to its component.
    EXPECT_EQ (matrix->getTargetId ("FreqKnob"), "F");
    EXPECT_EQ (matrix->getComponentId ("C"), "Combo");
    EXPECT_TRUE (matrix->getIntensitySliderData ("Nope", "P").isVoid());
    EXPECT_TRUE (matrix->getValueModeData ("Lfo", "Nope").isVoid());
}

// The knob runs from 0 to 1, so its value equals the normalised one and the table can be worked
// out by hand. After the table come a skewed range and a stepped one, where the two differ.
TEST_F (MatrixFixture, ValueModesCombineThroughTheCablesInConnectionOrder)
{
    tree.stopAudio(); // the container would feed the LFO's own values into its cable

    struct Connection
    {
        const char* source;
        const char* mode;
        double intensity;
        bool inverted;
        double value;
    };

    // Scale multiplies by 1 - intensity + intensity * source: 0.5 * (1 - 0.5 + 0) = 0.25. Unipolar
    // adds intensity * source: 0.8 + 0.5 = 1.3, limited to 1. Bipolar maps the source to -1 ... 1
    // first: 0.5 - 1 = -0.5, limited to 0. Inverting takes 1 - source, so 0.25 adds 0.75. In the
    // last two rows the order decides: (0.5 + 1) * 0 = 0, but 0.5 * 0 + 1 = 1.
    const struct
    {
        const char* name;
        double base;
        std::vector<Connection> connections;
        double expected;
    } rows[] = {
        { "Scale, source 0", 0.5, { { "Lfo", "Scale", 0.5, false, 0.0 } }, 0.25 },
        { "Scale, source 1", 0.5, { { "Lfo", "Scale", 0.5, false, 1.0 } }, 0.5 },
        { "Unipolar clamps at 1", 0.8, { { "Lfo", "Unipolar", 0.5, false, 1.0 } }, 1.0 },
        { "Bipolar clamps at 0", 0.5, { { "Lfo", "Bipolar", 1.0, false, 0.0 } }, 0.0 },
        { "Bipolar at the centre", 0.5, { { "Lfo", "Bipolar", 1.0, false, 0.5 } }, 0.5 },
        { "inverted 0.25 adds 0.75", 0.0, { { "Lfo", "Unipolar", 1.0, true, 0.25 } }, 0.75 },
        { "Unipolar then Scale", 0.5, { { "Lfo", "Unipolar", 1.0, false, 1.0 }, { "Vel", "Scale", 1.0, false, 0.0 } }, 0.0 },
        { "Scale then Unipolar", 0.5, { { "Vel", "Scale", 1.0, false, 0.0 }, { "Lfo", "Unipolar", 1.0, false, 1.0 } }, 1.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The fixture is shared by all rows, so a connection left from the row before would take
        // part in this one.
        matrix->clearAllConnections();
        setControl ("Knob", row.base);

        for (const auto& c : row.connections)
        {
            // The order of these connect calls is the order in which the modes are applied, which
            // the last two rows depend on. The mode can only be set once the connection exists.
            ASSERT_TRUE (matrix->connect (c.source, "P", true));
            matrix->updateConnectionData (record (c.source, "P", c.intensity, c.mode, c.inverted));
        }

        // The values are sent after all connections are set up, so the attribute read below comes
        // from the complete chain.
        for (const auto& c : row.connections)
            sendSource (c.source, c.value);

        EXPECT_NEAR (delay(), row.expected, 1.0e-6);
    }

    // A skewed range: the middle position 1000 of 20 ... 20000 sits at 0.5.
    matrix->clearAllConnections();
    // The exponent that brings the middle position to 0.5: (1000 - 20) / (20000 - 20) = 0.04905,
    // and 0.04905 to the power of about 0.2299 is 0.5.
    const double skew = std::log (0.5) / std::log (980.0 / 19980.0);
    setControl ("FreqKnob", 1000.0);
    EXPECT_NEAR (tree.find ("Filter")->getAttribute (PolyFilterEffect::Frequency), 1000.0, 0.01);
    ASSERT_TRUE (matrix->connect ("Lfo", "F", true));
    // The base sits at 0.5 in the normalised range, and the source at 1 adds 0.25. Converting 0.75
    // back gives 20 + 19980 * 0.75^(1 / 0.2299), about 5737 Hz. Adding a quarter of the plain
    // range would give 5995 Hz.
    matrix->updateIntensity ("Lfo", "F", 0.25);
    sendSource ("Lfo", 1.0);
    EXPECT_NEAR (tree.find ("Filter")->getAttribute (PolyFilterEffect::Frequency), 20.0 + 19980.0 * std::pow (0.75, 1.0 / skew), 0.05)
        << "Unipolar adds 0.25 in the skewed normalised range";

    // The combo box's interval is 1: 1 + 3 * (2/3 * 0.75) = 2.5 is truncated to the item 2.
    ASSERT_TRUE (matrix->connect ("Vel", "C", true));
    setControl ("Combo", 3.0);
    // C scales by default, so the source at 0.5 with intensity 0.5 gives the factor 1 - 0.5 + 0.5
    // * 0.5 = 0.75. Item 3 of 1 ... 4 is 2/3 normalised.
    matrix->updateIntensity ("Vel", "C", 0.5);
    sendSource ("Vel", 0.5);
    EXPECT_FLOAT_EQ (delay(), 2.0f);
}

// The data that the interface reads for its intensity slider and mode box is followed through the
// states of one connection: none, new with the default mode, changed, and after refused changes.
TEST_F (MatrixFixture, IntensitySliderAndValueModeDataFollowTheConnection)
{
    tree.stopAudio();
    auto slider = matrix->getIntensitySliderData ("Lfo", "F");
    EXPECT_EQ ((double) slider["MinValue"], 0.0) << "unconnected, default mode Unipolar";
    EXPECT_EQ ((double) slider["Value"], 0.0);
    ASSERT_TRUE (matrix->connect ("Lfo", "F", true));
    slider = matrix->getIntensitySliderData ("Lfo", "F");
    // The connection widens the slider to negative intensities and starts it at full intensity.
    // Unconnected, its lower end and its value were both 0.
    EXPECT_EQ ((double) slider["MinValue"], -1.0) << "connected with mode Default: the target's Unipolar";
    EXPECT_EQ ((double) slider["Value"], 1.0);

    juce::StringArray keys;

    for (auto& p : slider.getDynamicObject()->getProperties())
        keys.add (p.name.toString());

    // Joining the keys checks their order and exact spelling too, including the lower-case start
    // of defaultValue.
    EXPECT_EQ (keys.joinIntoString (","), "MinValue,MaxValue,StepSize,SkewFactor,Value,defaultValue");

    const auto modes = matrix->getValueModeData ("Lfo", "F");
    EXPECT_EQ (modes["items"].size(), 4);
    EXPECT_EQ (modes["Value"], juce::var ("Default"));

    // The names are case-sensitive: "scale" and "Undefined" both reach the target as Undefined.
    EXPECT_TRUE (matrix->updateValueMode ("Lfo", "F", "scale"));
    // A mode name that is not known is accepted and stored as Undefined. Setting "Undefined" next
    // therefore changes nothing and returns false.
    EXPECT_EQ (matrix->getValueModeData ("Lfo", "F")["Value"], juce::var ("Undefined"));
    EXPECT_FALSE (matrix->updateValueMode ("Lfo", "F", "Undefined")) << "no change";
    EXPECT_TRUE (matrix->updateValueMode ("Lfo", "F", "Bipolar"));
    EXPECT_FALSE (matrix->updateIntensity ("Lfo", "F", std::numeric_limits<double>::quiet_NaN()));
    // 1.0e308 is a finite double, but a float ends near 3.4e38, so narrowing it would not keep a
    // usable intensity.
    EXPECT_FALSE (matrix->updateIntensity ("Lfo", "F", 1.0e308)) << "beyond the float range";
    EXPECT_EQ ((double) matrix->getIntensitySliderData ("Lfo", "F")["Value"], 1.0) << "refused intensities change nothing";
}

// This checks how many events the script gets, not only which ones. Each count is taken after
// waiting for the first event and then settling, so that a second, late event would be seen.
TEST_F (MatrixFixture, EventsAreCoalescedAndStateRoundTripsThroughBase64)
{
    tree.stopAudio();

    // Two connects before the message thread delivers: one callback with the second's data.
    ASSERT_TRUE (matrix->connect ("Lfo", "P", true));
    ASSERT_TRUE (matrix->connect ("Vel", "F", true));
    ASSERT_TRUE (waitForEvents (1));
    settle();
    ASSERT_EQ (tree.hits ("conn").size(), 1);
    // Only the second connection's data arrives. The first call's event is replaced, so a script
    // cannot count connections by counting events.
    EXPECT_EQ (tree.hits ("conn")[0], juce::var (juce::Array<juce::var> { "Vel", "F", "Add" }));

    // The records get different modes, intensities and inversions, and Env keeps the defaults, so
    // a field lost on the way through the text would show in the comparison.
    matrix->updateConnectionData (record ("Lfo", "P", 0.3, "Unipolar", true));
    matrix->updateConnectionData (record ("Vel", "F", 0.6, "Bipolar"));
    ASSERT_TRUE (matrix->connect ("Env", "P", true));
    const auto before = juce::JSON::toString (matrix->getConnectionData (""));
    const auto text = matrix->toBase64();

    matrix->clearAllConnections();
    EXPECT_EQ (matrix->getConnectionData ("").size(), 0);

    tree.clearHits();
    matrix->fromBase64 (text);
    // Env was connected after Vel, yet its record stands before that of Vel, because P comes
    // before F in the list of targets. The restored state gives the same order.
    EXPECT_EQ (juce::JSON::toString (matrix->getConnectionData ("")), before) << "the records come back in target order";
    // A component name limits the records to its own target: Knob belongs to P, which Lfo and Env
    // use. An empty name gives all records, an unknown one gives none.
    EXPECT_EQ (matrix->getConnectionData ("Knob").size(), 2);
    EXPECT_EQ (matrix->getConnectionData ("Unknown").size(), 0);
    ASSERT_TRUE (waitForEvents (1));
    settle();
    ASSERT_EQ (tree.hits ("conn").size(), 1) << "the restore's own events stay silent";
    // A restore is reported as a single Rebuild with empty source and target, so the script has to
    // read the connections again instead of following each one.
    EXPECT_EQ (tree.hits ("conn")[0], juce::var (juce::Array<juce::var> { "", "", "Rebuild" }));

    tree.clearHits();
    matrix->fromBase64 ("");
    ASSERT_TRUE (waitForEvents (1));
    settle();
    EXPECT_EQ (tree.hits ("conn").size(), 1);
    EXPECT_EQ (tree.hits ("conn")[0], juce::var (juce::Array<juce::var> { "", "", "Rebuild" }));
    EXPECT_EQ (matrix->getConnectionData ("").size(), 0) << "an empty text is an empty state";
}

// Clearing and changing an intensity are each undone by one step, and the script hears of both
// reversals.
TEST_F (MatrixFixture, UndoRestoresClearedConnectionsAndIntensities)
{
    tree.stopAudio();
    auto* um = tree.mc.getControlUndoManager();
    // Undo has to be switched on before the first change, because only later changes are recorded.
    // Each change then gets its own transaction, so that one undo() reverses that change alone.
    matrix->setUseUndoManager (true);

    um->beginNewTransaction();
    ASSERT_TRUE (matrix->connect ("Lfo", "P", true));
    um->beginNewTransaction();
    ASSERT_TRUE (matrix->connect ("Vel", "F", true));
    um->beginNewTransaction();
    ASSERT_TRUE (matrix->updateIntensity ("Lfo", "P", 0.4));
    // The comparison text is taken after the intensity change, so the undone clear also has to
    // bring back 0.4 and not only the two connections.
    const auto connected = juce::JSON::toString (matrix->getConnectionData (""));

    um->beginNewTransaction();
    matrix->clearAllConnections();
    EXPECT_EQ (matrix->getConnectionData ("").size(), 0);
    tree.clearHits();
    ASSERT_TRUE (um->undo());
    // Clearing removed connections of two targets, and a single undo() returns both.
    EXPECT_EQ (juce::JSON::toString (matrix->getConnectionData ("")), connected);
    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (tree.hits ("conn").getLast()[2], juce::var ("Rebuild"));

    um->beginNewTransaction();
    ASSERT_TRUE (matrix->updateIntensity ("Lfo", "P", 0.9));
    tree.clearHits();
    ASSERT_TRUE (um->undo());
    // The intensity returns to the value before the last transaction. The small tolerance allows
    // for 0.4 being stored as a float.
    EXPECT_NEAR ((double) matrix->getIntensitySliderData ("Lfo", "P")["Value"], 0.4, 1.0e-6);
    ASSERT_TRUE (waitForEvents (1));
    // Undoing an intensity names its connection, unlike the undone clear, which could only be
    // reported as a Rebuild.
    EXPECT_EQ (tree.hits ("conn").getLast(), juce::var (juce::Array<juce::var> { "Lfo", "P", "Intensity" }));
}

// The matrix writes itself into a preset as a child tree of its own. A preset without that child
// stands for no connections, so loading it must not leave the previous preset's connections in
// place.
TEST_F (MatrixFixture, UserPresetsCarryTheMatrixAndAPresetWithoutItClears)
{
    tree.stopAudio();
    ASSERT_TRUE (matrix->connect ("Lfo", "P", true));
    ASSERT_TRUE (matrix->connect ("Vel", "Cutoff", true));

    auto& handler = tree.mc.getUserPresetHandler();
    juce::ValueTree preset ("AdditionalStates");
    // The matrix adds one child to the tree, and that holds one "Connection" for each record, with
    // the fields as properties.
    handler.storeManagedState (preset, "AdditionalStates");
    const auto stored = preset.getChildWithName ("ModulationMatrix");
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored.getNumChildren(), 2);
    EXPECT_EQ (stored.getChild (0).getType().toString(), "Connection");
    EXPECT_EQ (stored.getChild (0)["Source"].toString(), "Lfo");

    tree.clearHits();
    // An empty state tree has no matrix child. It clears both connections, and the script is told
    // by a Rebuild.
    handler.restoreManagedState (juce::ValueTree ("AdditionalStates"), "AdditionalStates");
    EXPECT_EQ (matrix->getConnectionData ("").size(), 0);
    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (tree.hits ("conn").getLast()[2], juce::var ("Rebuild"));

    handler.restoreManagedState (preset, "AdditionalStates");
    EXPECT_EQ (matrix->getConnectionData ("").size(), 2) << "the stored connections come back";
}

// The rows run in order on one matrix, and the middle three expect the values that the first one
// stored.
TEST_F (MatrixFixture, SlotCountsAreCheckedAndStored)
{
    // The first row shows that 1.7 is cut to 1. Then a list of the wrong length, a plain number
    // and a huge count are refused as a whole, so 1, 2, 3 stays. The last row shows that a valid
    // list still gets through, zeros included.
    const struct { const char* argument; std::array<int, 3> expected; } rows[] = {
        { "[1.7, 2, 3]", { 1, 2, 3 } },
        { "[2, 1]", { 1, 2, 3 } },
        { "3", { 1, 2, 3 } },
        { "[1000000, 0, 0]", { 1, 2, 3 } },
        { "[0, 0, 4]", { 0, 0, 4 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.argument);
        // A refused argument does not make the script fail, so the run is expected to succeed in
        // every row.
        ASSERT_TRUE (tree.run (juce::String ("mm.setNumModulationSlots(") + row.argument + ");").wasOk());

        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (matrix->getDefaultSlotCount (k), row.expected[(size_t) k]);
    }
}

// Modulator targets do no arithmetic of their own: the matrix connects a source to a ready-made
// slot in a chain. The test covers where the slots are made, how a change of mode picks another
// slot, and that a recompile finds the existing ones.
TEST_F (MatrixFixture, ModulatorTargetsFillTheirChainsAndMoveBetweenFilterSlots)
{
    tree.stopAudio();

    // The filter's frequency chain: ordinary slots in chain 0, additive ones in chain 2.
    auto* filter = tree.find ("Filter");
    auto* chain0 = filter->getChildProcessor (PolyFilterEffect::FrequencyChain);
    auto* chain2 = filter->getChildProcessor (PolyFilterEffect::BipolarFrequencyChain);

    // A slot's id is the target's id, a space, the slot's kind and an index, with "Add" in the
    // kind for the additive ones. Cutoff asked for the counts 1, 1 and 0, and each slot of the
    // first two kinds exists in both chains.
    for (auto [id, chain] : { std::pair<const char*, Processor*> { "Cutoff VS0", chain0 }, { "Cutoff TV0", chain0 },
                              { "Cutoff VSAdd0", chain2 }, { "Cutoff TVAdd0", chain2 } })
    {
        auto* p = tree.find (id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_EQ (findParentProcessor (p), chain) << id;
    }

    EXPECT_EQ (tree.find ("Cutoff EN0"), nullptr) << "no envelope slot was asked for";
    // The additive chain only takes full effect with this intensity at 1, so declaring the target
    // sets it.
    EXPECT_FLOAT_EQ (filter->getAttribute (PolyFilterEffect::BipolarIntensity), 1.0f);
    EXPECT_TRUE (tree.find ("Cutoff VS0")->isBypassed()) << "Bipolar uses the additive slots";
    EXPECT_TRUE (tree.find ("Cutoff TV0")->isBypassed());

    // One voice-start slot: a second voice-start source finds none free.
    EXPECT_TRUE (matrix->connect ("Vel", "Cutoff", true));
    // canConnect gives the same answer beforehand that connect then gives, so an interface can
    // grey out the choice.
    EXPECT_FALSE (matrix->canConnect ("Key", "Cutoff"));
    EXPECT_FALSE (matrix->connect ("Key", "Cutoff", true));
    EXPECT_FALSE (tree.find ("Cutoff VSAdd0")->isBypassed()) << "the connected additive slot plays";

    // Scale moves the LFO's connection from the additive slot to chain 0 at the same place.
    ASSERT_TRUE (matrix->connect ("Lfo", "Cutoff", true));
    // Both slots for the same place are kept at hand, because a change of mode connects one and
    // disconnects the other. At any time only one of them may be connected, or the LFO would act
    // twice.
    auto* tv = dynamic_cast<GlobalModulator*> (tree.find ("Cutoff TV0"));
    auto* tvAdd = dynamic_cast<GlobalModulator*> (tree.find ("Cutoff TVAdd0"));
    ASSERT_TRUE (tv != nullptr && tvAdd != nullptr);
    EXPECT_TRUE (tvAdd->isConnected());
    EXPECT_FALSE (tv->isConnected());
    // Scale multiplies and therefore needs the ordinary chain. The source stays the same, only the
    // slot that holds the connection changes.
    EXPECT_TRUE (matrix->updateValueMode ("Lfo", "Cutoff", "Scale"));
    EXPECT_TRUE (tv->isConnected());
    EXPECT_FALSE (tvAdd->isConnected());
    EXPECT_TRUE (matrix->updateValueMode ("Lfo", "Cutoff", "Unipolar"));
    EXPECT_TRUE (tvAdd->isConnected());
    // Unipolar and Bipolar share the additive slot, and only the slot's bipolar flag tells them
    // apart.
    EXPECT_FALSE (dynamic_cast<Modulation*> (tree.find ("Cutoff TVAdd0"))->isBipolar());
    EXPECT_EQ (matrix->getValueModeData ("Lfo", "Cutoff")["Value"], juce::var ("Unipolar"));

    // The pitch slot shows semitones.
    ASSERT_TRUE (matrix->connect ("Lfo", "Pitch", true));
    auto* pitchSlot = dynamic_cast<Modulation*> (tree.find ("Pitch TV0"));
    ASSERT_NE (pitchSlot, nullptr);
    // The slot stores an intensity of up to 1, and the pitch data shows it times 12: 0.5 becomes 6
    // semitones. On the way back 12 semitones become 1.0.
    pitchSlot->setIntensity (0.5f);
    EXPECT_FLOAT_EQ ((float) (double) matrix->getIntensitySliderData ("Lfo", "Pitch")["Value"], 6.0f);
    EXPECT_TRUE (matrix->updateIntensity ("Lfo", "Pitch", 12.0));
    EXPECT_FLOAT_EQ (pitchSlot->getIntensity(), 1.0f);
    // False means that the mode was already set, so nothing changed, as in the repeated call
    // below.
    EXPECT_FALSE (matrix->updateValueMode ("Lfo", "Pitch", "Bipolar")) << "a pitch slot starts bipolar";
    EXPECT_TRUE (matrix->updateValueMode ("Lfo", "Pitch", "Unipolar"));
    EXPECT_FALSE (dynamic_cast<Modulation*> (tree.find ("Pitch TV0"))->isBipolar());
    EXPECT_FALSE (matrix->updateValueMode ("Lfo", "Pitch", "Unipolar")) << "no change the second time";
    EXPECT_FALSE (matrix->updateValueMode ("Lfo", "Level", "Bipolar")) << "a gain slot ignores value modes";

    // The records of a modulator target, and their way back.
    const auto records = juce::JSON::toString (matrix->getConnectionData ("CutoffKnob"));
    const auto text = matrix->toBase64();
    matrix->clearAllConnections();
    // Clearing has to free both slots, whichever of them held the connection. Otherwise the
    // restore that follows could pass without doing anything.
    EXPECT_FALSE (tv->isConnected() || tvAdd->isConnected());
    matrix->fromBase64 (text);
    EXPECT_EQ (juce::JSON::toString (matrix->getConnectionData ("CutoffKnob")), records);

    // A recompile declares the targets again and finds the slots already there.
    const int before = chain0->getChildProcessor (0) != nullptr ? dynamic_cast<Chain*> (chain0)->getHandler()->getNumProcessors() : 0;
    // The new script reports its own matrix, and the pointer from the first compile is not used
    // after this line.
    ASSERT_TRUE (tree.compile (interfaceScript).wasOk());
    EXPECT_EQ (dynamic_cast<Chain*> (chain0)->getHandler()->getNumProcessors(), before);
    EXPECT_EQ (dynamic_cast<Chain*> (chain2)->getHandler()->getNumProcessors(), 2);
}

// Renders a voice with an LFO and an envelope connected through the matrix and compares it, sample
// by sample, with the product of two reference models.
TEST_F (MatrixFixture, AnLfoThroughASlotOfTheSynthsGainChainMatchesItsModelInTheSustain)
{
    tree.stopAudio();
    // Prepared at the rate of the test first: the modulators compute their steps from it.
    tree.mc.prepareToPlay (48000.0, 512);
    auto* lfo = tree.find ("Lfo");
    // The frequency of 8 and the smoothing of 5 are passed to the LFO model below, so both places
    // have to change together.
    lfo->setAttribute (LfoModulator::Frequency, 8.0f, dispatch::DispatchType::dontDispatch);
    lfo->setAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Sine, dispatch::DispatchType::dontDispatch);
    lfo->setAttribute (LfoModulator::Legato, 1.0f, dispatch::DispatchType::dontDispatch);
    lfo->setAttribute (LfoModulator::SmoothingTime, 5.0f, dispatch::DispatchType::dontDispatch);
    lfo->setAttribute (LfoModulator::FadeIn, 0.0f, dispatch::DispatchType::dontDispatch);

    auto* env = dynamic_cast<AhdsrEnvelope*> (tree.find ("Env"));
    ASSERT_NE (env, nullptr);

    // The same times and curves go to the envelope model below, while the two levels are given
    // here in decibels and are read back from the envelope for the model.
    for (auto [index, value] : { std::pair<int, float> { AhdsrEnvelope::Attack, 15.0f }, { AhdsrEnvelope::AttackLevel, 0.0f },
                                 { AhdsrEnvelope::Hold, 5.0f }, { AhdsrEnvelope::Decay, 40.0f }, { AhdsrEnvelope::Sustain, -6.0f },
                                 { AhdsrEnvelope::Release, 25.0f }, { AhdsrEnvelope::AttackCurve, 0.3f }, { AhdsrEnvelope::DecayCurve, 0.0f } })
        env->setAttribute (index, value, dispatch::DispatchType::dontDispatch);

    // The level target's gain chain holds one time-variant and one envelope slot.
    ASSERT_TRUE (matrix->connect ("Lfo", "Level", true));
    ASSERT_TRUE (matrix->connect ("Env", "Level", true));
    EXPECT_FALSE (lfo->isBypassed());
    EXPECT_EQ (matrix->getValueModeData ("Lfo", "Level")["Value"], juce::var ("Scale")) << "a gain chain scales";
    // The effects are bypassed so that the output holds only the looper's signal times the gain
    // chain, which is what the models describe.
    tree.find ("Gain")->setBypassed (true, dispatch::DispatchType::dontDispatch);
    tree.find ("Filter")->setBypassed (true, dispatch::DispatchType::dontDispatch);
    ASSERT_TRUE (tree.runEngine());

    // The chains learn of the bypass changes through their asynchronous notifications.
    auto* levelChain = dynamic_cast<ModulatorChain*> (tree.looper->getChildProcessor (ModulatorSynth::GainModulation));
    // Rendering before both chains count their envelope would leave the envelope out, so messages
    // are pumped until both report it.
    ASSERT_TRUE (test::pumpUntil ([&] { return tree.container->getModulatorChain()->hasPolyphonicEnvelopes() && levelChain->hasPolyphonicEnvelopes(); }, 5000));

    // Half a second at 48 kHz. The note-off at 14,123 avoids a round position, so it is unlikely
    // to fall on the start of a block.
    const int n = 24000, off = 14000 + 123;
    // The container is listed before the looper, because the looper's slots read the values that
    // the container's modulators produce in the same block.
    const auto left = test::renderSynths (tree.mc, { tree.container, tree.looper }, n,
                                          { { 0, QuorEvent (QuorEvent::Type::NoteOn, 64, 100, 1) },
                                            { off, QuorEvent (QuorEvent::Type::NoteOff, 64, 0, 1) } },
                                          test::oddBlocks()).first;

    const auto lfoModel = test::runModulatorModel ("lfo", test::params ({ { "sr", "48000" }, { "n", juce::String (n) }, { "freq", "8" }, { "smooth", "5" } }));
    // The envelope model gets one sample more and a note-off one sample later, because its values
    // are compared one index ahead of the output: left[i] belongs to ahdsr[i + 1]. The attack
    // level and the sustain are taken from the envelope itself, so that both sides use the same
    // converted numbers.
    const auto ahdsr = test::runModulatorModel ("ahdsr", test::params ({
        { "sr", "48000" }, { "n", juce::String (n + 1) }, { "off", juce::String (off + 1) }, { "attack", "15" },
        { "level", juce::String (env->getCore().attackLevel, 9) }, { "hold", "5" }, { "decay", "40" },
        { "sustain", juce::String (env->getCore().sustain, 9) }, { "release", "25" }, { "attackcurve", "0.3" }, { "decaycurve", "0" } }));
    ASSERT_EQ (lfoModel.size(), (size_t) n);
    ASSERT_EQ (ahdsr.size(), (size_t) n + 1);

    // Only the largest difference and its place are kept, so a mismatch gives one message and not
    // thousands. The comparison starts at 3000 because attack, hold and decay take 15 + 5 + 40 =
    // 60 ms, which is 2,880 samples.
    double worst = 0.0;
    size_t worstAt = 0;

    // From the sustain (attack 15, hold 5, decay 40 ms: past 3000 samples) to the note-off.
    for (size_t i = 3000; i < (size_t) off; ++i)
    {
        if (const double d = std::abs ((double) left[i] - ahdsr[i + 1] * lfoModel[i]); d > worst)
        {
            worst = d;
            worstAt = i;
        }
    }

    EXPECT_LT (worst, 1.0e-6) << "the looper's constant 1.0 times the mirrored envelope and LFO, at " << worstAt;
    // This makes sure that the render holds a sounding voice.
    EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.05f) << "the voice played";
}

// Feeds the matrix declarations and state texts it should not accept as they are, then removes a
// source and a target module while they are connected. Later calls have to answer with false or an
// empty result.
TEST_F (MatrixFixture, HostileDeclarationsAndStatesAreRefusedOrBounded)
{
    tree.stopAudio();
    const int targetsBefore = matrix->getNumTargets();

    // Declarations: twice the same id makes two targets (the first answers); a 10,000-character
    // id is just an id; huge slot counts are refused (no slots made).
    const auto longId = juce::String::repeatedString ("x", 10000);
    // This repeats the script's own declaration of P. Lookups by id stop at the first match, so
    // the second target stays without connections.
    matrix->addParameterTarget (juce::JSON::parse (R"({"ID": "P", "Target": "Gain", "Component": "Knob", "Parameter": "Delay", "Mode": "Scale"})"));
    juce::var longTarget (new juce::DynamicObject());
    longTarget.getDynamicObject()->setProperty ("ID", longId);
    longTarget.getDynamicObject()->setProperty ("Target", "Synth");
    longTarget.getDynamicObject()->setProperty ("Component", "LevelKnob");
    longTarget.getDynamicObject()->setProperty ("Chain", 1);
    longTarget.getDynamicObject()->setProperty ("Slots", juce::Array<juce::var> { 0, 1000000, 0 });
    matrix->addModulatorTarget (longTarget);
    // Both declarations are added, the one with the refused slot count as well. It becomes a
    // target without slots.
    EXPECT_EQ (matrix->getNumTargets(), targetsBefore + 2);
    EXPECT_EQ (tree.find (longId + " TV0"), nullptr) << "a slot count of 10^6 is refused";
    EXPECT_TRUE (matrix->connect ("Lfo", "P", true));
    EXPECT_EQ (matrix->getConnectionData ("Knob").size(), 1) << "the first target with the id took it";

    // States from outside: junk, oversized and overfull texts are reported and change nothing.
    const auto connected = juce::JSON::toString (matrix->getConnectionData (""));

    juce::var many;
    {
        // These records are well formed one by one, and the text is compressed and encoded like a
        // real state. Only their number, 100,000, can be the reason for refusing it.
        juce::Array<juce::var> records;

        for (int i = 0; i < 100000; ++i)
            records.add (record ("Lfo", "P", 0.5, "Scale"));

        juce::MemoryBlock mb;
        ASSERT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (Matrix::recordsToTree (records), mb).wasOk());
        many = mb.toBase64Encoding();
    }

    // The part before the dot is the size in bytes, so "12.abc" has too few characters for its 12
    // bytes, and "100000000." announces 100 MB with only 64 characters behind it. The long row has
    // 2^20 = 1,048,576 characters and no dot.
    for (const auto& text : { juce::String ("junk"), juce::String ("12.abc"), juce::String::repeatedString ("A", 1 << 20),
                              juce::String ("100000000.") + juce::String::repeatedString ("z", 64), many.toString() })
    {
        SCOPED_TRACE (text.substring (0, 20));
        juce::ValueTree t;
        // The reader is checked by itself first. Then the same text goes through fromBase64, which
        // has to keep the current connections instead of clearing them before it reads.
        EXPECT_TRUE (Matrix::readStateText (text, t).failed());
        matrix->fromBase64 (text);
        EXPECT_EQ (juce::JSON::toString (matrix->getConnectionData ("")), connected);
    }

    // A source modulator removed while connected: it matches no source id any more.
    auto* key = tree.find ("Key");
    ASSERT_TRUE (matrix->connect ("Key", "P", true));
    tree.container->getModulatorChain()->getHandler()->remove (key);
    // The module leaves the tree some time after remove() returns, so messages are pumped until it
    // can no longer be found.
    test::pumpUntil ([&] { return tree.find ("Key") == nullptr; }, 1000);
    EXPECT_FALSE (matrix->connect ("Key", "F", true));
    EXPECT_EQ (matrix->getSourceIndex ("Key"), -1);
    // With a source gone this only has to return, as it goes over the remaining sources.
    matrix->refreshSourceStates();

    // A target module removed while connected: its operations skip it.
    auto* gain = tree.find ("Gain");
    tree.looper->getEffectChain()->getHandler()->remove (gain);
    EXPECT_TRUE (test::pumpUntil ([&] { return tree.find ("Gain") == nullptr; }, 2000));
    EXPECT_FALSE (matrix->connect ("Vel", "P", true));
    EXPECT_EQ (matrix->getConnectionData ("Combo").size(), 0);
    // Lfo is still connected to P, whose module no longer exists, so this sends a value to a
    // target that has nothing left to write to.
    sendSource ("Lfo", 0.3);
    matrix->clearAllConnections();
    EXPECT_EQ (matrix->getConnectionData ("").size(), 0);
}

// A matrix is created for a name that does not exist and for a module that is no container for
// sources. In both cases the script gets an object that works but offers no sources.
TEST (ModulationMatrix, UnknownContainersGiveAMatrixWithoutSources)
{
    MatrixTree tree;
    ASSERT_TRUE (tree.compile (R"(
const var knob = Content.addKnob("Knob", 0, 0);
const var a = Engine.createModulationMatrix("NoSuchContainer");
const var b = Engine.createModulationMatrix("Synth");
Test.hit("lists", [a.getSourceList().length, b.getSourceList().length]);
a.addParameterTarget({"ID": "P", "Target": "Gain", "Component": "Knob", "Parameter": "Delay", "Mode": "Scale"});
Test.hit("ops", [a.connect("Lfo", "P", true), a.canConnect("Lfo", "P"), a.getConnectionData("").length, a.toBase64().length > 0]);
)").wasOk());

    EXPECT_EQ (tree.hits ("lists").getLast(), juce::var (juce::Array<juce::var> { 0, 0 }));
    // The last value shows that the state of a matrix without connections is still a text of some
    // length and not an empty one.
    EXPECT_EQ (tree.hits ("ops").getLast(), juce::var (juce::Array<juce::var> { false, false, 0, true }));
}

// Three threads use one matrix at the same time: one sends values as the audio thread does, one
// toggles a connection as the popup does, and the script connects and disconnects. The final state
// is known because each editor's last call is.
TEST_F (MatrixFixture, TheAudioThreadReadsCableSnapshotsWhileScriptAndPopupEditThem)
{
    tree.stopAudio();
    ASSERT_TRUE (matrix->connect ("Env", "P", true)); // one connection that stays

    // With connections in place, a send allocates nothing on the audio thread.
    {
        // The value of -1 would fail the check if the thread never got to the end of its loop.
        int allocations = -1;

        auto* envCable = matrix->getSourceCable ("Env");

        std::thread ([&] {
            // The thread is registered as an audio thread before the counter exists, so the
            // registration itself is not counted.
            tree.mc.getKillStateHandler().addAudioThreadId();
            const test::ScopedAllocationCounter counter;

            for (int i = 0; i < 1000; ++i)
                envCable->sendValue (nullptr, (double) (i % 100) / 100.0);

            allocations = counter.getNumAllocations();
        }).join();

        EXPECT_EQ (allocations, 0);
    }

    std::atomic<bool> stop { false };
    std::atomic<int> sends { 0 };

    // The audio thread: values into the sources' cables, as the container sends them.
    Cable* cables[] = { matrix->getSourceCable ("Lfo"), matrix->getSourceCable ("Vel"), matrix->getSourceCable ("Env") };

    // This loop runs until stop is set. sends goes up after a full pass over all three cables,
    // with values from 0 to 63 / 63 = 1.
    std::thread audio ([&] {
        tree.mc.getKillStateHandler().addAudioThreadId();

        for (int i = 0; ! stop.load(); ++i)
        {
            for (auto* c : cables)
                c->sendValue (nullptr, (double) (i % 64) / 63.0);

            sends.fetch_add (1);
        }
    });

    // The popup: toggles the velocity source on P from another thread, as the interface does.
    auto popup = component ("Knob")->getModulationData();
    ASSERT_NE (popup, nullptr);
    // The index is looked up once, before the thread starts, because the popup works with source
    // indices and not with ids.
    const int vel = matrix->getSourceIndex ("Vel");

    std::thread interfaceThread ([&] {
        for (int i = 0; i < 300; ++i)
        {
            // Even rounds connect and odd ones disconnect, so round 299, the last, leaves the
            // velocity disconnected. The script's loop ends on 299 in the same way.
            popup->toggleConnection (vel, i % 2 == 0);
            popup->queryConnection (vel, true);
        }
    });

    // The script: connects and disconnects the LFO meanwhile.
    const auto r = tree.run ("for (i = 0; i < 300; i++) { mm.connect(\"Lfo\", \"P\", i % 2 == 0); mm.updateIntensity(\"Lfo\", \"P\", 0.5); }");
    interfaceThread.join();
    // The editing may finish before the audio loop has run often, so the test waits for more than
    // 100 passes. stop must be set before the join, or the join would never return.
    EXPECT_TRUE (test::pumpUntil ([&] { return sends.load() > 100; }, 10000));
    stop.store (true);
    audio.join();

    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    // canConnect is false for a pair that is already connected, so these three lines read the
    // final connections of P.
    EXPECT_FALSE (matrix->canConnect ("Env", "P")) << "the connection that stayed is still there";
    EXPECT_TRUE (matrix->canConnect ("Lfo", "P")) << "the script's last call disconnected the LFO";
    EXPECT_TRUE (matrix->canConnect ("Vel", "P")) << "the popup's last toggle disconnected the velocity";
    EXPECT_EQ (matrix->getConnectionData ("Knob").size(), 1);
}

// Reads state texts from files, so that the reader is checked against texts that this code's own
// writer did not produce.
TEST (ModulationMatrix, TheFuzzSeedsReadAsTheirNamesSay)
{
    // The seeds were written by an encoder of our own in python (zstd's command-line tool for the
    // frame): the reader agrees with it on the valid ones and refuses the damaged ones.
    const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName()))
                            .getChildFile ("scripting/fuzz/matrix-state-seeds");
    ASSERT_TRUE (folder.isDirectory()) << folder.getFullPathName();

    // Only the top level of children is counted, which is why the nested file gives 1. An empty
    // file reads as a valid empty state, and a refused text leaves the tree without children.
    const struct { const char* file; bool reads; int children; } rows[] = {
        { "two-connections.txt", true, 2 }, { "empty-state.txt", true, 0 }, { "nested-children.txt", true, 1 }, { "empty.txt", true, 0 },
        { "raw-tree-not-compressed.txt", false, 0 }, { "count-mismatch.txt", false, 0 }, { "junk.txt", false, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.file);
        juce::ValueTree tree;
        const auto r = Matrix::readStateText (folder.getChildFile (row.file).loadFileAsString(), tree);
        EXPECT_EQ (r.wasOk(), row.reads) << r.getErrorMessage();
        EXPECT_EQ (tree.getNumChildren(), row.children);
    }

    // One valid file is also looked at inside, because the right number of children says nothing
    // about their fields.
    juce::ValueTree two;
    ASSERT_TRUE (Matrix::readStateText (folder.getChildFile ("two-connections.txt").loadFileAsString(), two).wasOk());
    EXPECT_EQ (two.getType().toString(), "ModulationMatrix");
    EXPECT_EQ (two.getChild (1)["Target"].toString(), "Cutoff");
    EXPECT_DOUBLE_EQ ((double) two.getChild (0)["Intensity"], 0.5);
}
