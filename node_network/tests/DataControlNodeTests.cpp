// The control nodes over slider packs, tables and audio files (resizer, writers, slider
// bank, cable_pack, cable_table, file analyser) and the clone control nodes (clone_forward,
// clone_cable with the duplilogic modes against a Python drand48 step, clone_pack).

#include "ControlTestSupport.h"
#include "DataNodeTestSupport.h"

#include "node_network/containers/CloneNode.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/nodes/control/CloneControlNodes.h"
#include "node_network/nodes/control/DataControlNodes.h"
#include "quor_test/AllocationCounter.h"

#include <atomic>
#include <functional>
#include <thread>

namespace nodeflow::testfamily
{
namespace
{
namespace ids = PropertyIds;

using Values = std::vector<double>;

void expectNear (const Values& actual, const Values& expected, const char* what = "")
{
    // Checked first, so the loop cannot read past the shorter list. ASSERT_EQ leaves this helper
    // alone; the calling test goes on.
    ASSERT_EQ (actual.size(), expected.size()) << what;

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-6) << what << " [" << i << "]";
}

// Holds one control node named "n" in a network of its own. The helpers look the node up by that
// name on each call, so make has to come first, and after another make they work on the new node.
struct DataControlNodes : public NetworkFixture
{
    InterpretedCableNode* make (const juce::String& path)
    {
        build (makeNetworkTree ("net", { makeNodeTree (path, "n") }));
        prepare (44100.0, 512);
        auto* n = node<InterpretedCableNode> ("n");
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_NE (n, nullptr) << path;
        return n;
    }

    // The cast is unchecked: T and H have to be exactly the types the node at this path was built
    // with, otherwise the reference points at something else.
    template <typename T, typename H>
    wrap::data<T, H>& wrapped() { return *static_cast<wrap::data<T, H>*> (node<InterpretedCableNode> ("n")->getOpaqueNode().getObjectPtr()); }

    /** The node's single output goes to a fresh target. */
    ValueSink& connectOutput()
    {
        output = new ValueSink();
        node<InterpretedCableNode> ("n")->getParameterHolder()->setParameter (nullptr, output);
        // Drops whatever connecting has delivered, so a test's first take holds only what the test
        // itself caused.
        output->values.clear();
        return *output;
    }

    // Calls the parameter's callback directly, and returns from inside the loop once the name
    // matches. The failure at the end is reached just for an unknown name, so a misspelled
    // parameter cannot pass unnoticed.
    void set (const juce::String& name, double value)
    {
        for (const auto& p : node<InterpretedCableNode> ("n")->getOpaqueNode().parameters)
            if (p.getName() == name)
                return p.callback.call (value);

        ADD_FAILURE() << "no parameter " << name;
    }

    // Keeps the connected sink alive for the test; the next connectOutput replaces it.
    juce::ReferenceCountedObjectPtr<ValueSink> output;
};

TEST_F (DataControlNodes, ThePackResizerRoundsHalvesToEvenAndKeepsOneTo128Sliders)
{
    make ("control.pack_resizer");
    auto& pack = *wrapped<control::pack_resizer, data::dynamic::sliderpack>().holder.getEmbedded();
    EXPECT_EQ (pack.getNumSliders(), 1) << "the default 0 gives one slider";

    // 2.5 and 3.5 are ties and go to the even neighbours 2 and 4. Values below 1 give 1 and values
    // above 128 give 128. The 7 has to stay last, since the NaN check below expects the pack to
    // keep it.
    const struct { double in; int sliders; } cases[] = { { 0.0, 1 }, { 2.5, 2 }, { 3.5, 4 }, { 128.4, 128 }, { 1000.0, 128 }, { -4.0, 1 }, { 7.0, 7 } };

    for (const auto& c : cases)
    {
        set ("NumSliders", c.in);
        EXPECT_EQ (pack.getNumSliders(), c.sliders) << c.in;
    }

    set ("NumSliders", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (pack.getNumSliders(), 7);
}

TEST_F (DataControlNodes, AWriterKeepsItsPackAtItsSizeAndWritesEachSlider)
{
    make ("control.pack3_writer");
    auto& pack = *wrapped<control::pack_writer<3>, data::dynamic::sliderpack>().holder.getEmbedded();
    EXPECT_EQ (pack.getNumSliders(), 3) << "the embedded pack of 16 shrinks to the writer's size";
    EXPECT_EQ (node<InterpretedCableNode> ("n")->getOpaqueNode().parameters.size(), 3);
    EXPECT_EQ (node<InterpretedCableNode> ("n")->getOpaqueNode().parameters[2].getName(), "Value3");

    // Parameter names count from 1 and sliders from 0, so Value2 writes slider 1.
    set ("Value2", 0.7);
    EXPECT_FLOAT_EQ (pack.getValue (1), 0.7f);
    set ("Value1", std::numeric_limits<double>::infinity());
    EXPECT_FLOAT_EQ (pack.getValue (0), 0.0f);

    // A resize in progress: the write is skipped.
    {
        // The braces limit the lock to this one write. It has to be free again before the write of
        // 0.4 further down, which must succeed.
        const ForeignWriter writer (pack.getDataLock());
        set ("Value3", 0.9);
    }

    EXPECT_FLOAT_EQ (pack.getValue (2), 0.0f);

    // The callback is fetched before counting starts. Going through set would compare names inside
    // the counted part, where string handling could add allocations that are not the writer's.
    ParameterDescription::Callback value3;

    for (const auto& p : node<InterpretedCableNode> ("n")->getOpaqueNode().parameters)
        if (p.getName() == "Value3")
            value3 = p.callback;

    quor::test::ScopedAllocationCounter counter;
    // Writing a slider has to work without touching the heap.
    value3.call (0.4);
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_FLOAT_EQ (pack.getValue (2), 0.4f);

    // The same pattern for the sizes 2 to 8: each writer has one parameter per slider.
    for (int n = 2; n <= 8; ++n)
    {
        make ("control.pack" + juce::String (n) + "_writer");
        EXPECT_EQ (node<InterpretedCableNode> ("n")->getOpaqueNode().parameters.size(), n);
    }
}

TEST_F (DataControlNodes, TheSliderBankScalesEachSliderAndSendsAnEditedSliderAlone)
{
    make ("control.sliderbank");
    // One property drives both sides: it creates the output slots and resizes the slider pack to
    // match.
    node ("n")->setNodePropertyValue ("NumParameters", 3);
    auto& w = wrapped<control::sliderbank, control::sliderbank_pack>();
    auto& pack = *w.holder.getEmbedded();
    EXPECT_EQ (pack.getNumSliders(), 3) << "the pack follows the outputs";

    auto& list = w.getWrappedObject().getParameter();
    ASSERT_EQ (list.getNumSlots(), 3);
    juce::ReferenceCountedArray<ValueSink> outputs;

    for (int i = 0; i < 3; ++i)
    {
        outputs.add (new ValueSink());
        list.getSlot (i)->getHolder().setParameter (nullptr, outputs[i]);
        // Cleared after connecting, so the lists below start empty.
        outputs[i]->values.clear();
    }

    juce::Array<float> v { 1.0f, 0.5f, 0.0f };
    // Sent without notification, so the outputs stay quiet until Value is set.
    pack.setFromFloatArray (v, juce::dontSendNotification, false);

    set ("Value", 0.8);
    EXPECT_EQ (outputs[0]->take(), (Values { 0.8 }));
    // Slider times Value, 0.5 * 0.8 = 0.4. The product is written out so that the exact comparison
    // sees the same double result.
    EXPECT_EQ (outputs[1]->take(), (Values { 0.5 * 0.8 }));
    EXPECT_EQ (outputs[2]->take(), (Values { 0.0 }));

    // A notified edit sends this one slider again, scaled by the last Value: 0.25 * 0.8 = 0.2. The
    // neighbours must stay silent.
    pack.setValue (1, 0.25f, juce::sendNotificationSync);
    EXPECT_TRUE (outputs[0]->take().empty());
    EXPECT_EQ (outputs[1]->take(), (Values { (double) 0.25f * 0.8 }));
    EXPECT_TRUE (outputs[2]->take().empty());

    // Ten outputs: values reach the first eight only.
    node ("n")->setNodePropertyValue ("NumParameters", 10);
    ASSERT_EQ (list.getNumSlots(), 10);
    EXPECT_EQ (pack.getNumSliders(), 10);
    juce::ReferenceCountedArray<ValueSink> ten;

    // All ten slots get new sinks, including the three connected before, so the counts below start
    // from zero.
    for (int i = 0; i < 10; ++i)
    {
        ten.add (new ValueSink());
        list.getSlot (i)->getHolder().setParameter (nullptr, ten[i]);
        ten[i]->values.clear();
        pack.setValue (i, 1.0f, juce::dontSendNotification);
    }

    set ("Value", 0.5);

    // take returns one value for outputs 0 to 7 and an empty list for outputs 8 and 9, although
    // these have a slot and a slider too.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (ten[i]->take().size(), i < 8 ? 1u : 0u) << i;
}

TEST_F (DataControlNodes, CablePackSelectsASliderAndCableTableInterpolatesLikeNumpy)
{
    make ("control.cable_pack");
    auto& pack = *wrapped<control::cable_pack, data::dynamic::sliderpack>().holder.getEmbedded();
    pack.setNumSliders (4);
    juce::Array<float> v { 0.1f, 0.2f, 0.3f, 0.4f };
    pack.setFromFloatArray (v, juce::dontSendNotification, false);
    auto& out = connectOutput();

    // The slider is the whole part of Value times 4, limited to 0..3. 0.24 gives 0.96 and so
    // slider 0, 0.25 gives exactly 1, and 1.0 gives 4, which is limited to the last slider.
    const struct { double in; float slider; } cases[] = { { 0.24, 0.1f }, { 0.25, 0.2f }, { 1.0, 0.4f }, { -3.0, 0.1f }, { 7.0, 0.4f } };

    for (const auto& c : cases)
    {
        set ("Value", c.in);
        EXPECT_EQ (out.take(), (Values { (double) c.slider })) << c.in;
    }

    set ("Value", 0.6);
    // The display shows the slider's index, not the input: 0.6 * 4 = 2.4 selects slider 2.
    EXPECT_FLOAT_EQ (pack.getUpdater().getLastDisplayValue(), 2.0f);
    // Discards the value sent for 0.6, so the check under the lock sees only what happens there.
    out.take();

    {
        // The pack is locked by another writer, so the node cannot read it and sends nothing at
        // all.
        const ForeignWriter writer (pack.getDataLock());
        set ("Value", 0.1);
        EXPECT_TRUE (out.take().empty()) << "the target keeps the last value";
    }

    // cable_table through a curve, against numpy's interpolation of its lookup.
    make ("control.cable_table");
    auto& table = *wrapped<control::cable_table, data::dynamic::table>().holder.getEmbedded();
    using P = quor::Table::GraphPoint;
    // The curve falls from 1 to 0.2 at 0.4 and rises again to 0.6, so a wrong index or a reversed
    // table would show.
    table.setGraphPoints (juce::Array<P> { P { 0.0f, 1.0f, 0.5f }, P { 0.4f, 0.2f, 0.8f }, P { 1.0f, 0.6f, 0.5f } }, -1, true);
    auto& tableOut = connectOutput();
    const auto* t = table.getReadPointer();

    Signal inputs;

    // 101 inputs from 0 to 1 in steps of 0.01, both ends included. The last one is needed for the
    // check of t[511].
    for (int i = 0; i <= 100; ++i)
        inputs.push_back ((float) i / 100.0f);

    for (auto x : inputs)
        set ("Value", (double) x);

    const auto sent = tableOut.take();
    juce::StringArray lookup;

    // Nine decimals keep the text within about 5e-10 of the table's values, far below the
    // tolerance of the comparison.
    for (int i = 0; i < 512; ++i)
        lookup.add (juce::String (t[i], 9));

    const auto reference = runDataReference ({ "lut", lookup.joinIntoString (",") }, inputs, inputs.size());
    // One value per input; without this check a skipped or doubled send would shift the pairs
    // compared below.
    ASSERT_EQ (sent.size(), inputs.size());

    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_NEAR (sent[i], reference[i], 1.0e-6) << inputs[i];

    EXPECT_DOUBLE_EQ (sent.back(), t[511]) << "1.0 reads t(511)";
    // The table's display shows the input position, here 1.0, where the pack above shows an index.
    EXPECT_FLOAT_EQ (table.getUpdater().getLastDisplayValue(), 1.0f);
}

// The value-driven data nodes ignore a value that is not finite: nothing is sent, and the
// last finite value stays the one the data is read with (an edited slider shows it).
TEST_F (DataControlNodes, ValuesThatAreNotFiniteAreIgnoredByEveryValueDrivenDataNode)
{
    // One row per node type. connect prepares the data and returns the sink to watch. editData may
    // be empty, and the part of the test that needs it is then left out.
    struct Case
    {
        const char* path;
        std::function<ValueSink& (DataControlNodes&)> connect;
        std::function<void (DataControlNodes&)> editData; // sends again with the last value
    };

    const Case cases[] = {
        { "control.sliderbank",
          [] (DataControlNodes& f) -> ValueSink&
          {
              f.node ("n")->setNodePropertyValue ("NumParameters", 1);
              auto& w = f.wrapped<control::sliderbank, control::sliderbank_pack>();
              w.holder.getEmbedded()->setValue (0, 0.5f, juce::dontSendNotification);
              // Stored in the fixture, so the sink is still there after the lambda returns the
              // reference.
              f.output = new ValueSink();
              w.getWrappedObject().getParameter().getSlot (0)->getHolder().setParameter (nullptr, f.output);
              f.output->values.clear();
              return *f.output;
          },
          [] (DataControlNodes& f)
          {
              // Writes the 0.5 the slider already has. The notification alone makes the bank send
              // again, so the result can be compared with the first one.
              f.wrapped<control::sliderbank, control::sliderbank_pack>().holder.getEmbedded()->setValue (0, 0.5f, juce::sendNotificationSync);
          } },
        { "control.cable_pack",
          [] (DataControlNodes& f) -> ValueSink&
          {
              auto& pack = *f.wrapped<control::cable_pack, data::dynamic::sliderpack>().holder.getEmbedded();
              // With a single slider, Value 1.0 is limited to index 0 and sends 0.5.
              pack.setNumSliders (1);
              pack.setValue (0, 0.5f, juce::dontSendNotification);
              return f.connectOutput();
          },
          nullptr },
        { "control.cable_table", [] (DataControlNodes& f) -> ValueSink& { return f.connectOutput(); }, nullptr },
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        make (c.path);
        auto& out = c.connect (*this);

        // A finite value goes first, so there is something to fall back on when the data is edited
        // later.
        set ("Value", 1.0);
        const auto sent = out.take();
        ASSERT_EQ (sent.size(), 1u);

        for (auto v : { nan, inf, -inf })
        {
            set ("Value", v);
            EXPECT_TRUE (out.take().empty()) << v;
        }

        if (c.editData)
        {
            // Had NaN or an infinity been stored, the product with 0.5 would not equal the value
            // sent for 1.0.
            c.editData (*this);
            EXPECT_EQ (out.take(), sent) << "the data is read with the last finite value";
        }
    }
}

TEST_F (DataControlNodes, TheFileAnalyserSendsLengthPeakAndPitchOnLoad)
{
    make ("control.file_analyser");
    auto& file = *wrapped<control::file_analyser, data::dynamic::audiofile>().holder.getEmbedded();
    auto& out = connectOutput();

    juce::AudioBuffer<float> second (1, 44100);
    second.clear();
    // The mode is set before the file is loaded, since loading is what starts the analysis.
    node ("n")->setNodePropertyValue ("Mode", "Length");
    file.loadFromBuffer (second, 44100.0);
    // 44,100 samples at 44,100 Hz are 1000 ms: the length is sent in milliseconds.
    EXPECT_EQ (out.take(), (Values { 1000.0 }));

    node ("n")->setNodePropertyValue ("Mode", "Peak");
    file.loadFromBuffer (second, 44100.0);
    // Covers the switch to Peak as well as the load, since nothing was taken from the sink between
    // them.
    EXPECT_TRUE (out.take().empty()) << "a silent file sends nothing";

    // A single negative sample in a silent buffer: the peak is its magnitude, 0.75.
    second.setSample (0, 300, -0.75f);
    file.loadFromBuffer (second, 44100.0);
    EXPECT_EQ (out.take(), (Values { 0.75 }));

    // An unknown mode sends the last result again.
    node ("n")->setNodePropertyValue ("Mode", "Loudness");
    EXPECT_EQ (out.take(), (Values { 0.75 }));

    // Pitch of a sox sine.
    if (! quor::test::isProgramAvailable ({ "sox", "--version" }))
        GTEST_SKIP() << "sox is not installed";

    const juce::TemporaryFile raw (".f32");
    // One second of mono 32-bit floats without a header, so the file can be read back as exactly
    // 44,100 plain values.
    ASSERT_EQ (quor::test::runProgram ({ "sox", "-n", "-r", "44100", "-c", "1", "-t", "f32", raw.getFile().getFullPathName(), "synth", "1", "sine", "440" }), 0);
    const auto sine = readFloats (raw.getFile(), 44100);
    juce::AudioBuffer<float> b (1, 44100);
    b.copyFrom (0, 0, sine.data(), 44100);
    node ("n")->setNodePropertyValue ("Mode", "Pitch");
    file.loadFromBuffer (b, 44100.0);
    const auto pitch = out.take();
    ASSERT_FALSE (pitch.empty());
    // The last value counts, because the switch to Pitch may already have sent one for the earlier
    // buffer. The tolerance is 1 % of 440 Hz.
    EXPECT_NEAR (pitch.back(), 440.0, 4.4);
}

//==============================================================================
/** A clone container of probe clones (Value 0..1) and one control node "src". */
struct CloneControlNodes : public NetworkFixture
{
    // The index goes into both names, so each probe can be found on its own as p0, p1 and so on.
    static juce::ValueTree makeProbeClone (int index)
    {
        return makeNodeTree ("container.chain", "clone" + juce::String (index), { makeNodeTree ("test.probe", "p" + juce::String (index)) });
    }

    // Builds numCloneTrees clones next to the control node. Only the first probe's Value is
    // connected by hand; the clone holder reaches the same parameter in the other clones from
    // there.
    InterpretedCableNode& make (const juce::String& path, int numCloneTrees)
    {
        juce::Array<juce::ValueTree> clones;

        for (int i = 0; i < numCloneTrees; ++i)
            clones.add (makeProbeClone (i));

        build (makeNetworkTree ("net", { makeNodeTree ("container.clone", "cl", clones), makeNodeTree (path, "src") }));
        auto* src = node<InterpretedCableNode> ("src");
        auto* holder = dynamic_cast<parameter::clone_holder*> (src->getParameterHolder());
        EXPECT_NE (holder, nullptr);
        holder->setParameter (node ("p0"), node ("p0")->getParameterFromName ("Value")->getDynamicParameter());
        return *src;
    }

    void set (const juce::String& name, double value)
    {
        for (const auto& p : node<InterpretedCableNode> ("src")->getOpaqueNode().parameters)
            if (p.getName() == name)
                return p.callback.call (value);

        ADD_FAILURE() << "no parameter " << name;
    }

    // Reads the first n probes in clone order. n may be larger than the number of active clones,
    // which lets a test see that the others were left alone.
    Values probes (int n) const
    {
        Values v;

        for (int i = 0; i < n; ++i)
            v.push_back (node<ProbeNode> ("p" + juce::String (i))->getObject().value.load());

        return v;
    }

    // The default of -1 lies outside the 0..1 the probes normally receive, so an untouched probe
    // can be told from one that was sent 0.
    void resetProbes (int n, double v = -1.0)
    {
        for (int i = 0; i < n; ++i)
            node<ProbeNode> ("p" + juce::String (i))->getObject().value.store (v);
    }

    // The cast goes through mothernode, so that the compiler can adjust the address from that base
    // to T. T has to be the node's real type, as nothing checks it.
    template <typename T>
    T& object() { return *static_cast<T*> (static_cast<mothernode*> (node<InterpretedCableNode> ("src")->getObjectPtr())); }
};

TEST_F (CloneControlNodes, CloneForwardSendsTheRawValueToEveryActiveClone)
{
    make ("control.clone_forward", 4);
    set ("NumClones", 3);
    set ("Value", 0.35);
    // The fourth clone exists but is not active, so its probe still has its initial 0.
    EXPECT_EQ (probes (4), (Values { 0.35, 0.35, 0.35, 0.0 }));

    EXPECT_TRUE (NodePropertyRegistry::get()->isNodeIdListed ("IsCloneCableNode", "clone_forward"));
    EXPECT_TRUE (NodePropertyRegistry::get()->isNodeIdListed ("UseUnnormalisedModulation", "clone_forward"));
    EXPECT_TRUE (NodePropertyRegistry::get()->isUnscaledParameter ("clone_forward", "Value"));

    // The container's count reaches it: 0 gives one clone, 200 at most 128.
    auto& n = object<control::clone_forward>();
    n.numClonesChanged (0);
    EXPECT_EQ (n.getNumClones(), 1);
    n.numClonesChanged (200);
    EXPECT_EQ (n.getNumClones(), 128);
    // Nothing connects the two nodes' counts here: changing the container's count is enough to
    // update the control node.
    node<CloneNode> ("cl")->setNumClones (2.0);
    EXPECT_EQ (n.getNumClones(), 2);
}

TEST_F (CloneControlNodes, DuplilogicModesGiveTheTabledValues)
{
    namespace dl = duplilogic;
    // Columns are mode, clone count, value, gamma and the result per clone. Spread gives i / (n -
    // 1), and a single clone gets 0.5 instead of a division by zero. Harmonics gives (i + 1) * v.
    // In the Nyquist row the third clone gets (3 - 1) * 0.25 = 0.5.
    const struct { dl::Mode mode; int n; double v, g; Values expected; } table[] = {
        { dl::Mode::Spread, 5, 1.0, 0.0, { 0.0, 0.25, 0.5, 0.75, 1.0 } },
        { dl::Mode::Spread, 1, 1.0, 0.0, { 0.5 } },
        { dl::Mode::Scale, 3, 1.0, 0.0, { 0.0, 0.5, 1.0 } },
        { dl::Mode::Scale, 3, 1.0, 0.5, { 0.0, std::pow (0.5, 1.5), 1.0 } },
        { dl::Mode::Scale, 3, 1.0, 1.0, { 0.0, 0.5, 1.0 } },
        { dl::Mode::Harmonics, 4, 0.01, 0.0, { 0.01, 0.02, 0.03, 0.04 } },
        { dl::Mode::Triangle, 5, 1.0, 0.0, { 0.0, 0.5, 1.0, 0.5, 0.0 } },
        { dl::Mode::Fixed, 3, 0.3, 0.7, { 0.3, 0.3, 0.3 } },
        { dl::Mode::Nyquist, 4, 0.25, 0.5, { 1.0, 1.0, (3.0 - 2.0 * 0.5) * 0.25, 0.0 } },
        { dl::Mode::Ducker, 4, 0.9, 0.0, { 0.25, 0.25, 0.25, 0.25 } },
        { dl::Mode::Ducker, 4, 0.9, 0.5, { 0.5, 0.5, 0.5, 0.5 } },
        { dl::Mode::Toggle, 4, 0.5, 0.0, { 1.0, 1.0, 1.0, 0.0 } },
    };

    // The last argument is the random draw. It is 0 here because no row of the table uses the
    // Random mode.
    for (const auto& row : table)
        for (int i = 0; i < row.n; ++i)
            EXPECT_NEAR (dl::getValue ((int) row.mode, i, row.n, row.v, row.g, 0.0), row.expected[(size_t) i], 1.0e-12)
                << dl::getModeNames()[(int) row.mode] << " clone " << i;

    // A mode number below or above the known ones gives 0.
    EXPECT_EQ (dl::getValue (-1, 0, 4, 1.0, 0.0, 0.0), 0.0);
    EXPECT_EQ (dl::getValue (9, 0, 4, 1.0, 0.0, 0.0), 0.0);

    // Random: (2r - 1) v + e limited to 0..1, r one drand48 step: against Python's.
    const std::vector<uint64_t> seeds { 0, 1, 0x1234ABCDull, 0xFFFFFFFFFFFFull, 0x330E, 987654321012ull };
    juce::StringArray seedTexts;

    // The seeds have at most 48 bits, so the cast to a signed 64-bit number does not change them.
    for (auto s : seeds)
        seedTexts.add (juce::String ((juce::int64) s));

    const auto python = runDataReferenceDoubles ({ "drand48", seedTexts.joinIntoString (",") }, { 0.0f }, seeds.size());

    for (size_t i = 0; i < seeds.size(); ++i)
    {
        const auto r = dl::drand48Step (seeds[i]);
        // Exact equality: both sides compute the same 48-bit step and have to end at the same
        // double.
        EXPECT_EQ (r, python[i]) << seeds[i];
        // Clone 1 of 3 sits at 0.5. A draw of 0.75 would give (1.5 - 1) * 0.4 + 0.5 = 0.7.
        EXPECT_DOUBLE_EQ (dl::getValue ((int) dl::Mode::Random, 1, 3, 0.4, 0.0, r), juce::jlimit (0.0, 1.0, (2.0 * python[i] - 1.0) * 0.4 + 0.5));
    }
}

TEST_F (CloneControlNodes, CloneCableSendsItsModePerCloneAndFollowsNotesAndCounts)
{
    make ("control.clone_cable", 4);
    set ("NumClones", 4);
    node ("src")->setNodePropertyValue ("Mode", "Triangle");
    resetProbes (4);
    EXPECT_EQ (probes (4), (Values { -1.0, -1.0, -1.0, -1.0 })) << "a mode change sends nothing by itself";

    set ("Value", 1.0);
    // Clones 1 and 2 of four sit at 1/3 and 2/3, equally far from the middle, so both get 1 - 1/3
    // = 2/3. The outer two get 0.
    const auto third = 2.0 * std::abs (1.0 / 3.0 - 0.5);
    expectNear (probes (4), { 0.0, 1.0 - third, 1.0 - third, 0.0 });

    // Harmonics follow a note's frequency / 20000.
    node ("src")->setNodePropertyValue ("Mode", "Harmonics");
    quor::QuorEvent a4 (quor::QuorEvent::Type::NoteOn, 69, 100, 1);
    node<InterpretedCableNode> ("src")->getOpaqueNode().handleEvent (a4);
    const auto f = 440.0 / 20000.0;
    // Note 69 is 440 Hz, which gives 0.022 for the first clone and 0.044, 0.066 and 0.088 for the
    // next. The note's frequency takes the place of the Value set before.
    expectNear (probes (4), { f, 2 * f, 3 * f, 4 * f });

    // An unknown mode sends 0.
    node ("src")->setNodePropertyValue ("Mode", "Unknown");
    set ("Value", 0.5);
    // The probes held the harmonics until now, so the zeros show that 0 was really sent and not
    // merely left over.
    EXPECT_EQ (probes (4), (Values { 0.0, 0.0, 0.0, 0.0 }));

    // Toggle keeps its own count; the other modes follow the container.
    auto& n = object<control::clone_cable>();
    node ("src")->setNodePropertyValue ("Mode", "Toggle");
    node<CloneNode> ("cl")->setNumClones (2.0);
    EXPECT_EQ (n.getNumClones(), 4);
    node ("src")->setNodePropertyValue ("Mode", "Spread");
    // 3 differs from the node's own 4 and from the container's earlier 2, so the check below can
    // only pass if the new count arrived.
    node<CloneNode> ("cl")->setNumClones (3.0);
    EXPECT_EQ (n.getNumClones(), 3);

    // Random: new values per note, each inside 0..1. A clone's draw is spread by Value around
    // its place (0, 0.5 and 1 for three clones) and clamped to 0..1, so the outer clones often
    // give the same 0 or 1 for two notes; the middle one at Value 0.4 lies in 0.1..0.9, never
    // clamped, and two notes giving it the same draw is next to impossible.
    node ("src")->setNodePropertyValue ("Mode", "Random");
    set ("Value", 0.4);
    const auto first = probes (3);
    // The same note again: the event itself causes the new draw, not a change of pitch or Value.
    node<InterpretedCableNode> ("src")->getOpaqueNode().handleEvent (a4);
    const auto second = probes (3);
    ASSERT_EQ (second.size(), 3u);
    EXPECT_NE (first[1], second[1]);
    EXPECT_TRUE (second[1] >= 0.1 && second[1] <= 0.9) << second[1];

    for (auto v : second)
        EXPECT_TRUE (v >= 0.0 && v <= 1.0);

    // Fetched before the counter starts, so the lookup by name is not counted. The notes below
    // have to draw and send to the clones without allocating.
    auto& opaque = node<InterpretedCableNode> ("src")->getOpaqueNode();
    quor::test::ScopedAllocationCounter counter;

    for (int i = 0; i < 20; ++i)
        opaque.handleEvent (a4);

    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST_F (CloneControlNodes, ClonePackSendsOnlyToNewClonesAndAnEditedSliderToItsClone)
{
    make ("control.clone_pack", 8);
    auto& src = *node<InterpretedCableNode> ("src");
    // clone_pack sits inside a data wrapper, so the pack is reached through wrap::data here and
    // not with the object helper.
    auto& w = *static_cast<wrap::data<control::clone_pack, data::dynamic::sliderpack>*> (src.getOpaqueNode().getObjectPtr());
    auto& pack = *w.holder.getEmbedded();
    pack.setNumSliders (8);
    juce::Array<float> v { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f };
    pack.setFromFloatArray (v, juce::dontSendNotification, false);

    set ("NumClones", 2);
    set ("Value", 1.0);
    // Marks all probes, so the next change shows exactly which clones were sent something.
    resetProbes (8);

    // Going from 2 to 4 sends to the two clones that became active, slider times Value: 0.3 and
    // 0.4. The first two already have their values and are left alone.
    set ("NumClones", 4);
    expectNear (probes (5), { -1.0, -1.0, 0.3, 0.4, -1.0 }, "clones 2 and 3 only");

    resetProbes (8);
    set ("NumClones", 3);
    EXPECT_EQ (probes (4), (Values { -1.0, -1.0, -1.0, -1.0 })) << "fewer clones send nothing";

    set ("Value", 0.5);
    // Each slider times 0.5 for the three active clones; the fourth keeps its mark.
    expectNear (probes (4), { 0.05, 0.1, 0.15, -1.0 });

    // The edited slider is scaled by the last Value as well: 1.0 * 0.5 = 0.5.
    pack.setValue (1, 1.0f, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (probes (2)[1], 0.5);
    // Slider 5 exists in the pack, but only clones 0 to 2 are active.
    pack.setValue (5, 1.0f, juce::sendNotificationSync);
    EXPECT_EQ (probes (6)[5], -1.0) << "a slider past the clones sends nothing";

    // The count is limited to 1..128, as it is for clone_forward, whatever the number of sliders
    // in the pack.
    w.getWrappedObject().numClonesChanged (200);
    EXPECT_EQ (w.getWrappedObject().getNumClones(), 128);
    w.getWrappedObject().numClonesChanged (0);
    EXPECT_EQ (w.getWrappedObject().getNumClones(), 1);
}

} // namespace
} // namespace nodeflow::testfamily
