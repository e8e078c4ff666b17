// Nodes that host compiled objects: parameter creation and its check, bypass, modulation
// and cable outputs, errors of preparation, complex data, the compiled-project builder
// and networks carried by a compiled-library item.

#include "ConnectionTestHelpers.h"

#include "core/main_controller/MainController.h"
#include "nodeflow/routing/GlobalRoutingManager.h"

#include "nodeflow/dll/StaticLibraryHostFactory.h"
#include "nodeflow/factory/FrontendHostFactory.h"
#include "node_network/connections/ConnectionBase.h"
#include "node_network/core/EmbeddedNetworkText.h"
#include "node_network/nodes/InterpretedNode.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "quor_test/AllocationCounter.h"
#include "tools/complex_data/SimpleRingBuffer.h"
#include "tools/complex_data/Table.h"

namespace nodeflow::hostedtests
{
using namespace testfamily;

//==============================================================================
// Compiled object types

/** Declares the parameters B, A and C, in that order. */
struct ThreeParameters
{
    void process (ProcessBlockData&) {}

    void createParameters (ParameterDataList& list)
    {
        // The index counts in list order, so B is 0, A is 1 and C is 2. The tests rely on this
        // order differing from the alphabetical one used in their stored trees.
        int index = 0;

        for (const auto* name : { "B", "A", "C" })
        {
            // All three start with the range 0 to 1. For "A" the value names set below replace it:
            // three names give the positions 0, 1 and 2, so the fresh-node test reads a maximum of
            // 2.
            ParameterDescription p (name, InvertibleParameterRange (0.0, 1.0));
            p.index = index++;

            // "A" is a choice parameter.
            if (juce::String (name) == "A")
                p.setValueNames ({ "Sine", "Saw", "Square" });

            list.add (p);
        }
    }
};

/** Counts what reaches it. */
struct Counter
{
    void prepare (PlaybackSpecs) {}
    void reset() { ++resets; }
    void process (ProcessBlockData&) { ++blocks; }
    // Mono and stereo frames add to the same count, so a test can see that a frame arrived but not
    // which kind it was.
    void processFrame (MonoFrame&) { ++frames; }
    void processFrame (StereoFrame&) { ++frames; }
    void handleEvent (quor::QuorEvent&) { ++events; }

    // Plain integers, so a copy of the whole object serves as a snapshot to compare with later
    // counts.
    int resets = 0, blocks = 0, frames = 0, events = 0;
};

/** Reports a modulation value of 0.25 after each event, nothing otherwise. */
struct EventModulator
{
    // Marks the value as one in 0 to 1 that the connection scales to the target's range: 0.25 sent
    // to a parameter of 0 to 10 arrives as 2.5.
    static constexpr bool isNormalisedModulation() { return true; }

    void process (ProcessBlockData&) {}
    void handleEvent (quor::QuorEvent&) { pending = true; }

    // Returns 1 and writes v once after an event, then 0 with v untouched until the next one.
    // Several events before one poll therefore give a single value.
    int handleModulation (double& v)
    {
        if (! pending)
            return 0;

        // Cleared before returning, otherwise each later poll would report the same value as new.
        pending = false;
        v = 0.25;
        return 1;
    }

    bool pending = false;
};

/** Listens to the global cable "mod" through the run-time target protocol, as compiled
    nodes do; counts how often it was offered the cable and taken off it. */
struct CableListener
{
    void process (ProcessBlockData&) {}

    // The same call adds and removes, as told by the flag. Connections of another type or with
    // another cable's hash are ignored and leave the counters alone.
    void connectToRuntimeTarget (bool add, const RuntimeTargetConnection& c)
    {
        if (c.type != RuntimeTargetConnection::TargetType::GlobalCable || c.hash != getRuntimeHash ("mod"))
            return;

        // Counts change only when the connection reports success, so connects and attached() show
        // real changes of the listener list and not mere offers.
        if (add ? c.connect (&listener) : c.disconnect (&listener))
        {
            ++(add ? connects : disconnects);
            attached() += add ? 1 : -1;
        }
    }

    /** Listeners of all CableListeners that a cable holds right now. */
    static int& attached() { static int n = 0; return n; }

    // The untyped pointer is the one handed to the listener member below, so the cast back to
    // CableListener is exact.
    static void onValue (void* object, double v) { static_cast<CableListener*> (object)->heard = v; }

    // Holds the address of this object, so the object must stay where it is while a cable has the
    // listener. A copy would still report to the original.
    RuntimeTargetListener listener { this, &CableListener::onValue };
    // Starts outside the range of 0 to 1 that the tests send, so a value that was never received
    // cannot pass for a real one.
    double heard = -1.0;
    int connects = 0, disconnects = 0;
};

/** A control object that owns its output: "Value" goes straight out. Records frames. */
struct CableObject
{
    static constexpr bool isNormalisedModulation() { return true; }

    void process (ProcessBlockData&) {}
    // Keeps the first sample of each mono frame, so a test can tell which channel a stereo frame
    // was reduced to. The vector may allocate, so this path does not belong in a test that counts
    // allocations.
    void processFrame (MonoFrame& f) { monoFrames.push_back (f[0]); }
    void processFrame (StereoFrame&) { ++stereoFrames; }
    // Forwards the value unscaled and at once, on the caller's thread. Chained cables thus pass a
    // value on within one call.
    void setValue (double v) { output.call (v); }

    void createParameters (ParameterDataList& list)
    {
        ParameterDescription p ("Value", InvertibleParameterRange (0.0, 1.0));
        // Binds the callback to this instance, so the object must not move once its parameters
        // were created.
        p.callback.bind<&CableObject::setValue> (*this);
        list.add (p);
    }

    // The host knows the object only as an untyped pointer and needs this function to find the
    // output inside it. It returns the address of the member, which lives exactly as long as the
    // object.
    static parameter::dynamic_base_holder* locate (void* o) { return &static_cast<CableObject*> (o)->output; }

    parameter::dynamic_base_holder output;
    std::vector<float> monoFrames;
    int stereoFrames = 0;
};

/** Takes complex data: remembers each view's object by its running index. */
struct DataUser : public data::base
{
    void process (ProcessBlockData&) {}

    // The index runs across all data types of the node. With one table and two display buffers, 0
    // is the table and 1 and 2 are the buffers.
    void setExternalData (const sigex::ExternalData& d, int index) override
    {
        // The base class gets every call first, including those whose index is outside the array
        // below.
        data::base::setExternalData (d, index);

        // Rejects negative indices as well as 4 and above, so the write stays inside the array.
        if (juce::isPositiveAndBelow (index, 4))
            objects[(size_t) index] = d.obj;
    }

    // Pointers to objects owned elsewhere. The library below uses three of the four slots, and an
    // entry stays null until its index is set.
    std::array<quor::ComplexDataUIBase*, 4> objects {};
};

//==============================================================================
/** The family "hosted": the types above in their hosts. */
class HostedFamily : public NodeFactory
{
public:
    explicit HostedFamily (DspNetwork* n) : NodeFactory (n)
    {
        registerNode ("three", &InterpretedNode::createNode<ThreeParameters>);
        registerNode ("counter", &InterpretedNode::createNode<Counter>);
        registerNode ("gain", &InterpretedNode::createNode<Gain>);
        registerNode ("modulator", &InterpretedModNode::createNode<EventModulator>);
        // The cable host needs the locate function as a third argument, so a lambda adapts it to
        // the two-argument creation function that registration takes.
        registerNode ("cable", [] (DspNetwork* network, juce::ValueTree t) -> NodeBase* {
            return InterpretedCableNode::createNode<CableObject> (network, t, &CableObject::locate);
        });
    }

    // This id is the first half of the factory path: "hosted.three" is the node "three" of this
    // family.
    juce::Identifier getId() const override { return "hosted"; }
};

/** The compiled library of these tests: a gain with its polyphonic stand-in, a data
    user with one table and two display buffers, a modulator, and an item that carries a
    network (one gain of 0.5 behind a root parameter "Level" that drives it). */
class TestLibrary : public dll::StaticLibraryHostFactory
{
public:
    TestLibrary()
    {
        // The second type is used in polyphonic networks. It records an error at preparation
        // instead of running the gain, and the audio passes unchanged.
        registerNodeType<Gain, wrap::illegal_poly<Gain>> ("gain");

        // One count per data type, indexed by the type's number. The empty braces set all to zero,
        // so types not named below, such as slider packs, have no objects.
        std::array<int, sigex::ExternalData::numDataTypes> counts {};
        counts[(size_t) sigex::ExternalData::DataType::Table] = 1;
        counts[(size_t) sigex::ExternalData::DataType::DisplayBuffer] = 2;
        registerNodeType<DataUser> ("data_user", counts);

        // Registered without complex data and flagged as a modulation source, which is why the
        // tests find it as an InterpretedModNode and not as a plain host.
        registerNodeType<EventModulator> ("modulator", {}, true);
        registerNodeType<CableListener> ("cable_listener");

        Entry e;
        e.id = "carried";
        // The item carries its network as text, which the host decodes when it creates the node.
        // The unreadable-text test below covers the case where that fails.
        e.networkText = EmbeddedNetworkText::write (makeCarriedNetwork());
        registerNode (e);
    }

    static juce::ValueTree makeCarriedNetwork()
    {
        // The stored gain of 1.0 differs from the Level of 0.5 on purpose: an output of 0.5 shows
        // that the root parameter drives the gain and that its stored value was replaced.
        auto gain = makeGainTree ("inner_gain", 1.0);
        auto network = makeNetworkTree ("carried", { gain });
        // A value tree is a handle to shared data, so what is appended to this root node below
        // also appears in the network that is returned.
        auto root = network.getChild (0);
        juce::ValueTree parameters (ids::Parameters);
        // The range 0 to 2 leaves room for the 1.5 that the test sets later; the initial value is
        // 0.5.
        auto level = makeParameterTree ("Level", { 0.0, 2.0 }, 0.5);
        juce::ValueTree connections (ids::Connections);
        // The connection sits under the parameter and names its target by node id and parameter
        // id, so renaming the inner gain means changing this line too.
        connections.appendChild (makeConnectionTree ("inner_gain", "Gain"), nullptr);
        level.appendChild (connections, nullptr);
        parameters.appendChild (level, nullptr);
        root.appendChild (parameters, nullptr);
        return network;
    }

    static dll::FactoryBase* create() { return new TestLibrary(); }
};

class HostedHolder : public Holder
{
public:
    using Holder::Holder;

    void addExtraFactories (DspNetwork& n, juce::OwnedArray<NodeFactory>& factories) override
    {
        // Keeps the families of the base holder. Without this call, paths such as "test.gain"
        // would not come from here alongside "hosted" and "project".
        Holder::addExtraFactories (n, factories);
        factories.add (new HostedFamily (&n));
        // Passes the function that makes the library, not a library object. Its items appear under
        // "project.", and their nodes are made by the host builder that the fixture registers.
        factories.add (new quor::FrontendHostFactory (&n, &TestLibrary::create));
    }
};

struct HostedNodes : public ::testing::Test
{
    // The builder is static state of the factory and must be set before a network with "project."
    // nodes is built.
    HostedNodes() { registerCompiledNodeHostBuilder(); }
    // Takes the static builder out again, so a later test of another fixture does not find it
    // still set.
    ~HostedNodes() override { quor::FrontendHostFactory::setCompiledNodeHostBuilder (nullptr); }

    DspNetwork* build (const juce::ValueTree& tree, bool polyphonic = false)
    {
        // The new network is constructed before the old one is released. Pointers to nodes of an
        // earlier build must not be used after this line.
        network = new DspNetwork (polyphonic ? polyHolder : holder, tree, polyphonic);
        return network.get();
    }

    // Null when the id is unknown or the node is of another class, so the tests check the result
    // before they rely on it. A network must have been built first.
    template <typename T = NodeBase>
    T* node (const juce::String& id) const { return dynamic_cast<T*> (network->getNodeWithId (id)); }

    // Precondition: the id names an InterpretedNode whose object is exactly a T. The cast is
    // unchecked because the host gives out an untyped pointer, and the reference ends with the
    // node.
    template <typename T>
    T& objectOf (const juce::String& id) const
    {
        auto* host = node<InterpretedNode> (id);
        return *static_cast<T*> (host->getOpaqueNode().getObjectPtr());
    }

    void prepare (double rate = 44100.0, int block = 64, int channels = 2)
    {
        // The channel count is set first, so that preparation already runs with it.
        network->setNumChannels (channels);
        network->prepareToPlay (rate, block);
    }

    CreationErrors errors;
    HostedHolder holder;
    HostedHolder polyHolder { nullptr, true };
    // Declared after the holders and therefore released before them, so that the network does not
    // outlive the holder it was built with.
    DspNetwork::Ptr network;
};

//==============================================================================
TEST_F (HostedNodes, AStoredParameterListThatDiffersGetsTheInitialisationErrorUntilTheNextPrepare)
{
    auto tree = makeNodeTree ("hosted.three", "t");
    juce::ValueTree parameters (ids::Parameters);
    // The stored list differs in two ways: A comes before B, and C is absent. The values 0.3 and
    // 0.7 differ so that a mix-up of the two would show.
    parameters.appendChild (makeParameterTree ("A", { 0.0, 1.0 }, 0.3), nullptr);
    parameters.appendChild (makeParameterTree ("B", { 0.0, 1.0 }, 0.7), nullptr);
    tree.appendChild (parameters, nullptr);
    build (makeNetworkTree ("net", { tree }));

    auto* t = node ("t");
    ASSERT_NE (t, nullptr);

    const auto error = network->getErrorRegistry().getError (t);
    EXPECT_EQ (error.code, (uint32_t) Error::InitialisationError);
    // Compares the whole text, with the stored names first and the declared ones second, each in
    // its own order. The trailing commas and spaces are part of the message.
    EXPECT_EQ (network->getErrorRegistry().getErrorMessage (t),
               "t - Error when loading t: Wrong parameter list in XML data:  \n> `A`, `B`,   \nExpected parameter list:  \n> `B`, `A`, `C`, ");

    // The stored trees stay (with their values), the missing one is appended.
    ASSERT_EQ (t->getNumParameters(), 3);
    const auto stored = t->getValueTree().getChildWithName (ids::Parameters);
    ASSERT_EQ (stored.getNumChildren(), 3);
    // The tree keeps the stored order A, B, C, not the object's order B, A, C, so a position in
    // the tree is not the index of the description.
    EXPECT_EQ (stored.getChild (0)[ids::ID].toString(), "A");
    EXPECT_EQ (stored.getChild (1)[ids::ID].toString(), "B");
    EXPECT_EQ (stored.getChild (2)[ids::ID].toString(), "C");
    // B comes second in the tree but first in the object. Reading 0.7 shows that the value was
    // matched by name and not by position, which would have given 0.3.
    EXPECT_DOUBLE_EQ (t->getParameterFromName ("B")->getValue(), 0.7);

    // A successful preparation clears the recorded error although the stored order still differs.
    prepare();
    EXPECT_EQ (network->getErrorRegistry().getError (t).code, (uint32_t) Error::OK);
}

TEST_F (HostedNodes, AFreshNodeGetsOneParameterTreePerDescriptionAndNoError)
{
    build (makeNetworkTree ("net", { makeNodeTree ("hosted.three", "t") }));

    auto* t = node ("t");
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (network->getErrorRegistry().getNumErrors(), 0);

    juce::StringArray ids;

    for (const auto& p : t->getValueTree().getChildWithName (ids::Parameters))
        ids.add (p[ids::ID].toString());

    EXPECT_EQ (ids, juce::StringArray ({ "B", "A", "C" }));
    EXPECT_EQ (t->getExtraAreaSize(), juce::Rectangle<int> (0, 0, 0, 0));

    // The choice parameter carries its value names and the range they make.
    auto* a = t->getParameterFromName ("A");
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->getValueNames(), juce::StringArray ({ "Sine", "Saw", "Square" }));
    EXPECT_EQ ((double) a->getTreeWithValue()[ids::MaxValue], 2.0);
    EXPECT_TRUE (t->getParameterFromName ("B")->getValueNames().isEmpty());
}

TEST_F (HostedNodes, ABypassedNodeSkipsProcessAndResetButStillTakesEvents)
{
    build (makeNetworkTree ("net", { makeNodeTree ("hosted.counter", "c") }));
    prepare();

    auto* c = node<InterpretedNode> ("c");
    auto& counter = objectOf<Counter> ("c");
    NetworkFixture::runBlock (*c, 2, 16);
    c->reset();
    float frame[2] = { 0.5f, 0.5f };
    c->processStereoFrame (frame);
    // A copy and not a reference: it freezes the counts here. The resets are compared with this
    // baseline because preparation may have caused some already.
    const auto before = counter;
    EXPECT_EQ (before.blocks, 1);
    EXPECT_EQ (before.frames, 1);

    c->setBypassed (true);
    NetworkFixture::runBlock (*c, 2, 16);
    c->reset();
    c->processStereoFrame (frame);
    quor::QuorEvent e;
    // Events must get through a bypass, unlike blocks, frames and resets, so this is the one count
    // expected to rise below.
    c->handleEvent (e);

    EXPECT_EQ (counter.blocks, before.blocks);
    EXPECT_EQ (counter.resets, before.resets);
    EXPECT_EQ (counter.frames, before.frames);
    EXPECT_EQ (counter.events, before.events + 1);

    // Ending the bypass takes effect with the next block, without another preparation.
    c->setBypassed (false);
    NetworkFixture::runBlock (*c, 2, 16);
    EXPECT_EQ (counter.blocks, before.blocks + 1);
}

TEST_F (HostedNodes, AModulationNodeSendsOnlyWhenItsObjectReportsANewValue)
{
    auto mod = makeNodeTree ("hosted.modulator", "m");
    juce::ValueTree targets (ids::ModulationTargets);
    targets.appendChild (makeConnectionTree ("p", "Value"), nullptr);
    mod.appendChild (targets, nullptr);
    build (makeNetworkTree ("net", { mod, makeProbeTree ("p", { 0.0, 10.0 }) }));
    prepare();

    auto* m = node<InterpretedModNode> ("m");
    ASSERT_NE (m, nullptr);
    auto& probe = *static_cast<Probe*> (node<ProbeNode> ("p")->getOpaqueNode().getObjectPtr());
    // Loading and preparing may already have sent values to the probe, so the test counts from
    // here and not from zero.
    const auto before = probe.numValues.load();

    NetworkFixture::runBlock (*m, 2, 16); // nothing new to report
    EXPECT_EQ (probe.numValues.load(), before);

    quor::QuorEvent e;
    // The event sets the object's flag and the host asks for a new value straight afterwards, so
    // the probe is reached without a block being processed.
    m->handleEvent (e);
    EXPECT_EQ (probe.numValues.load(), before + 1);
    EXPECT_DOUBLE_EQ (probe.value.load(), 2.5); // 0.25 of 0..10
}

TEST_F (HostedNodes, ACableNodeTakesAStereoFrameAsAMonoFrame)
{
    build (makeNetworkTree ("net", { makeNodeTree ("hosted.cable", "k") }));
    prepare();

    auto* k = node<InterpretedCableNode> ("k");
    ASSERT_NE (k, nullptr);
    auto& object = *static_cast<CableObject*> (k->getObjectPtr());

    // Two different samples, so the recorded value shows that the left one was taken.
    float frame[2] = { 0.125f, 0.75f };
    k->processStereoFrame (frame);

    EXPECT_EQ (object.stereoFrames, 0);
    ASSERT_EQ (object.monoFrames.size(), 1u);
    EXPECT_EQ (object.monoFrames[0], 0.125f);
    // The host must give out the object's own output and not a copy, since a connection made on a
    // copy would never hear the object.
    EXPECT_EQ (k->getParameterHolder(), &object.output);
}

TEST_F (HostedNodes, AMonophonicOnlyNodeInAPolyphonicNetworkRecordsError15AndTheAudioPasses)
{
    build (makeNetworkTree ("net", { makeNodeTree ("project.gain", "g") }), true);
    ASSERT_NE (node<InterpretedNode> ("g"), nullptr);
    // A gain of 0.5 would halve the samples if the node ran. The unchanged 0.5 and -0.5 at the end
    // therefore show that the gain was not applied.
    network->getNodeWithId ("g")->getParameterFromName ("Gain")->setValueNow (0.5);

    // The error goes into the registry instead of being thrown, so the rest of the network can
    // still be prepared.
    EXPECT_NO_THROW (prepare());
    EXPECT_EQ (network->getErrorRegistry().getError (node ("g")).code, (uint32_t) Error::IllegalPolyphonyNetwork);

    float left[8], right[8];
    std::fill (std::begin (left), std::end (left), 0.5f);
    std::fill (std::begin (right), std::end (right), -0.5f);
    float* channels[] = { left, right };
    network->process (channels, 2, 8);
    EXPECT_EQ (left[7], 0.5f);
    EXPECT_EQ (right[0], -0.5f);
}

TEST_F (HostedNodes, ACompiledLibraryNodeRunsInItsHostAndItsDataIsReachable)
{
    build (makeNetworkTree ("net", { makeNodeTree ("project.gain", "g"), makeNodeTree ("project.data_user", "d"),
                                     makeNodeTree ("project.modulator", "m") }));
    ASSERT_NE (node<InterpretedNode> ("g"), nullptr);
    ASSERT_NE (node<InterpretedModNode> ("m"), nullptr);
    EXPECT_EQ (node ("g")->getKindDescription(), "gain");
    node ("g")->getParameterFromName ("Gain")->setValueNow (0.5);
    prepare();

    // Different levels per channel: with the gain of 0.5, 1 becomes 0.5 on the left and 2 becomes
    // 1 on the right, so swapped channels would be noticed.
    float left[4] = { 1, 1, 1, 1 }, right[4] = { 2, 2, 2, 2 };
    float* channels[] = { left, right };
    network->process (channels, 2, 4);
    EXPECT_EQ (left[3], 0.5f);
    EXPECT_EQ (right[0], 1.0f);

    // One table, two display buffers: indices run across the types.
    auto* d = node<InterpretedNode> ("d");
    auto* holder = d->getOpaqueDataHolder();
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (holder->getNumDataObjects ((int) sigex::ExternalData::DataType::Table), 1);
    EXPECT_EQ (holder->getNumDataObjects ((int) sigex::ExternalData::DataType::DisplayBuffer), 2);
    EXPECT_EQ (holder->getNumDataObjects ((int) sigex::ExternalData::DataType::SliderPack), 0);

    const auto& user = objectOf<DataUser> ("d");
    // The object sees one running index, while the holder counts per type: running index 1 is
    // display buffer 0 and running index 2 is display buffer 1.
    EXPECT_EQ (user.objects[0], holder->getTable (0));
    EXPECT_EQ (user.objects[1], holder->getDisplayBuffer (0));
    EXPECT_EQ (user.objects[2], holder->getDisplayBuffer (1));
    EXPECT_NE (user.objects[1], user.objects[2]);

    // Beyond the counts: null, whatever the type.
    EXPECT_EQ (holder->getTable (1), nullptr);
    EXPECT_EQ (holder->getDisplayBuffer (2), nullptr);
    EXPECT_EQ (holder->getDisplayBuffer (-1), nullptr);
    EXPECT_EQ (holder->getSliderPack (0), nullptr);
    EXPECT_EQ (holder->getNumDataObjects (7), 0);
}

TEST_F (HostedNodes, ConnectToWithoutSwitchTargetsGivesAConnectionInNoNetwork)
{
    build (makeNetworkTree ("net", { makeNodeTree ("hosted.counter", "c"), makeProbeTree ("p") }));
    // A deep copy is needed here. A second handle to the same tree would change along with it and
    // always compare equal.
    const auto before = network->getValueTree().createCopy();

    auto result = node ("c")->addModulationConnection (0, node ("p")->getParameterFromIndex (0));
    ASSERT_NE (dynamic_cast<ConnectionBase*> (result.getObject()), nullptr);
    EXPECT_TRUE (network->getValueTree().isEquivalentTo (before)); // the connection went nowhere
    EXPECT_FALSE (isAutomated (node ("p")));
}

TEST_F (HostedNodes, ACarriedNetworkRunsAsANodeAndItsRootParametersBecomeTheNodes)
{
    build (makeNetworkTree ("net", { makeNodeTree ("project.carried", "c") }));

    auto* c = node<InterpretedNode> ("c");
    ASSERT_NE (c, nullptr);
    ASSERT_NE (c->getEmbeddedNetwork(), nullptr);
    ASSERT_EQ (c->getNumParameters(), 1);
    EXPECT_EQ (c->getParameterFromIndex (0)->getId(), "Level");

    prepare();
    EXPECT_EQ (network->getErrorRegistry().getNumErrors(), 0);

    // Processing works in place, so each run starts with fresh buffers of 1 and -1. The last
    // sample of each channel is then the gain that was applied, with its sign.
    auto run = [this] {
        float left[4] = { 1, 1, 1, 1 }, right[4] = { -1, -1, -1, -1 };
        float* channels[] = { left, right };
        network->process (channels, 2, 4);
        return std::pair<float, float> (left[3], right[3]);
    };

    EXPECT_EQ (run(), std::make_pair (0.5f, -0.5f)); // the stored Level of 0.5 drives the inner gain

    // The value goes from the outer node's parameter to the root parameter of the inner network
    // and through its connection to the inner gain: 1 times 1.5 gives 1.5.
    c->getParameterFromIndex (0)->setValueNow (1.5);
    EXPECT_EQ (run(), std::make_pair (1.5f, -1.5f));
}

TEST_F (HostedNodes, AnItemWithAnUnreadableNetworkTextMakesNoNodeAndSaysWhy)
{
    struct BadLibrary : public dll::StaticLibraryHostFactory
    {
        BadLibrary()
        {
            Entry e;
            e.id = "broken";
            e.networkText = "12.notbase64";
            registerNode (e);
        }
    };

    BadLibrary library;
    // An empty network is enough: the test calls the builder directly, as the "project" family of
    // this fixture serves TestLibrary and not the library above.
    build (makeNetworkTree ("net"));
    juce::ValueTree t = makeNodeTree ("project.broken", "b");
    EXPECT_EQ (buildCompiledNodeHost (network.get(), t, library, 0), nullptr);
    // The fixture's errors object is not passed to the builder, yet it receives the message. It
    // must therefore exist before the call, which the fixture ensures.
    ASSERT_FALSE (errors.get().isEmpty());
    EXPECT_TRUE (errors.get().joinIntoString ("\n").contains ("Can't load the network of broken")) << errors.get().joinIntoString ("\n");
}

//==============================================================================
// Modulation sources

/** A network with a modulator whose stored targets are the probes a and b. */
juce::ValueTree makeModulatorNetwork()
{
    auto mod = makeNodeTree ("hosted.modulator", "m");
    juce::ValueTree targets (ids::ModulationTargets);
    targets.appendChild (makeConnectionTree ("a", "Value"), nullptr);
    targets.appendChild (makeConnectionTree ("b", "Value"), nullptr);
    mod.appendChild (targets, nullptr);
    return makeNetworkTree ("net", { mod, makeProbeTree ("a"), makeProbeTree ("b") });
}

TEST_F (HostedNodes, StoredTargetsGetAChainOnlyAfterTheFirstPrepareAndTheLastRemovalStopsTheValues)
{
    build (makeModulatorNetwork());
    auto* m = node<InterpretedModNode> ("m");
    ASSERT_NE (m, nullptr);
    EXPECT_FALSE (m->isPrepared());
    EXPECT_EQ (m->getParameterHolder()->getTarget(), nullptr); // nothing built while loading

    prepare();
    ASSERT_NE (m->getParameterHolder()->getTarget(), nullptr);

    // Sends straight through the output without the modulator object, so one call must reach both
    // targets.
    m->getParameterHolder()->call (0.75);
    EXPECT_DOUBLE_EQ (probeValue (node ("a")), 0.75);
    EXPECT_DOUBLE_EQ (probeValue (node ("b")), 0.75);

    // A handle to the live tree, so each removal below acts on the running connections at once,
    // with no new preparation.
    auto targets = m->getConnectionsTree();
    // Removes b, the second target. It keeps its last value of 0.75 while a follows to 0.5.
    targets.removeChild (1, nullptr);
    m->getParameterHolder()->call (0.5);
    EXPECT_DOUBLE_EQ (probeValue (node ("a")), 0.5);
    EXPECT_DOUBLE_EQ (probeValue (node ("b")), 0.75);

    targets.removeChild (0, nullptr);
    EXPECT_EQ (m->getParameterHolder()->getTarget(), nullptr);
    // Without a target the call must do nothing: a stays at 0.5 and does not take 0.25.
    m->getParameterHolder()->call (0.25);
    EXPECT_DOUBLE_EQ (probeValue (node ("a")), 0.5);
}

/** modulator m -> cable k1 -> cable k2 -> probe p (each through its "Value"). */
juce::ValueTree makeCableNetwork (bool cycle)
{
    // The tree is taken by value, but it is a handle, so the targets end up on the node that is
    // returned.
    auto withTarget = [] (juce::ValueTree n, const juce::String& targetId) {
        juce::ValueTree targets (ids::ModulationTargets);
        targets.appendChild (makeConnectionTree (targetId, "Value"), nullptr);
        n.appendChild (targets, nullptr);
        return n;
    };

    auto k1 = withTarget (makeNodeTree ("hosted.cable", "k1"), "k2");
    // With a cycle, k2 points back to k1, so the two cables feed each other and nothing feeds
    // them. The modulator is left out and the probe stays unconnected.
    auto k2 = withTarget (makeNodeTree ("hosted.cable", "k2"), cycle ? "k1" : "p");

    if (cycle)
        return makeNetworkTree ("net", { k1, k2, makeProbeTree ("p") });

    return makeNetworkTree ("net", { withTarget (makeNodeTree ("hosted.modulator", "m"), "k1"), k1, k2, makeProbeTree ("p") });
}

TEST_F (HostedNodes, TheRealSourceFollowsCableNodesBackToTheNodeThatMakesTheValue)
{
    build (makeCableNetwork (false));
    prepare();

    // Two steps back: k2 is fed by k1, which is fed by m. The modulator makes its own values, so
    // the search stops there.
    EXPECT_EQ (ModulationSourceNode::getRealSource (node ("k2")), node ("m"));
    EXPECT_EQ (ModulationSourceNode::getRealSource (node ("k1")), node ("m"));
    EXPECT_EQ (ModulationSourceNode::getRealSource (node ("m")), node ("m"));
    // A node that is not a cable is its own source, even when something modulates it.
    EXPECT_EQ (ModulationSourceNode::getRealSource (node ("p")), node ("p"));

    // The connection object of k2 -> p names the modulator as its signal source.
    ConnectionBase c (network.get(), node ("k2")->getValueTree().getChildWithName (ids::ModulationTargets).getChild (0));
    // With true the search goes back through the cables to the modulator; with false it stops at
    // the node that holds the connection.
    EXPECT_EQ (c.getSourceNode (true).getObject(), node ("m"));
    EXPECT_EQ (c.getSourceNode (false).getObject(), node ("k2"));

    // Values pass along the cables.
    node<InterpretedModNode> ("m")->getParameterHolder()->call (0.4);
    EXPECT_DOUBLE_EQ (probeValue (node ("p")), 0.4);
}

TEST_F (HostedNodes, ACableNodeWithNothingConnectedOrInACycleHasNoRealSource)
{
    build (makeNetworkTree ("net", { makeNodeTree ("hosted.cable", "k"), makeProbeTree ("p") }));
    EXPECT_EQ (ModulationSourceNode::getRealSource (node ("k")), nullptr);

    auto connection = node ("k")->addModulationConnection (0, node ("p")->getParameterFromIndex (0));
    auto* c = dynamic_cast<ConnectionBase*> (connection.getObject());
    ASSERT_NE (c, nullptr);
    // The connection exists and its direct source is k, but nothing feeds k, so the real source is
    // empty and not the cable itself.
    EXPECT_TRUE (c->getSourceNode (true).isVoid());
    EXPECT_EQ (c->getSourceNode (false).getObject(), node ("k"));

    // Building again releases the first network, so the objects taken from it are not used below
    // this line.
    build (makeCableNetwork (true));
    // The search must notice the loop and end; following the cables blindly would never return.
    EXPECT_EQ (ModulationSourceNode::getRealSource (node ("k1")), nullptr);
    EXPECT_EQ (ModulationSourceNode::getRealSource (node ("k2")), nullptr);
}

TEST_F (HostedNodes, HostedNodesAndTheirOutputsAllocateNothingWhileAudioRuns)
{
    build (makeCableNetwork (false));
    auto* net = network.get();
    prepare (48000.0, 256);

    // The sample buffers are allocated before the counter starts, so they do not count.
    std::vector<float> left (256, 0.25f), right (256, -0.25f);
    float* channels[] = { left.data(), right.data() };
    quor::QuorEvent e;
    auto* m = node<InterpretedModNode> ("m");

    // Counting begins here, so everything that may allocate, including building, preparing and
    // looking up the node, has to stay above.
    const quor::test::ScopedAllocationCounter counter;

    for (int i = 0; i < 100; ++i)
    {
        net->process (channels, 2, 256);
        m->handleEvent (e); // sends 0.25 through both cables to the probe
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_DOUBLE_EQ (probeValue (node ("p")), 0.25);
}

TEST_F (HostedNodes, ACompiledNodeHearsTheControllersCablesFromCreationUntilItGoes)
{
    quor::MainController mc;
    auto manager = routing::GlobalRoutingManager::getOrCreate (&mc);
    // Only a plain pointer is kept, so it relies on the manager holding the slot. The cable is
    // made before the network because a node is offered the cables when it is created.
    auto cable = dynamic_cast<routing::GlobalRoutingManager::Cable*> (
        manager->getOrCreateSlot ("mod", routing::GlobalRoutingManager::SlotType::Cable).get());
    ASSERT_NE (cable, nullptr);

    // Declared after the controller, so this holder is destroyed before it. The network is a
    // member of the fixture and would outlive both, hence its explicit release at the end.
    HostedHolder controlled (&mc);
    // Built by hand, because build() uses the fixture's holders, which have no controller.
    network = new DspNetwork (controlled, makeNetworkTree ("net", { makeNodeTree ("project.cable_listener", "l") }), false);
    auto* host = node<InterpretedNode> ("l");
    ASSERT_NE (host, nullptr);
    auto& listener = objectOf<CableListener> ("l");
    // Makes the network known to the holder, whose disconnect and connect calls below are expected
    // to reach its nodes.
    controlled.setActiveNetwork (network.get());

    // Offered the cable once, when it was made.
    EXPECT_EQ (listener.connects, 1);
    cable->sendValue (nullptr, 0.75);
    EXPECT_DOUBLE_EQ (listener.heard, 0.75);

    // The holder takes its nodes off the sources and offers them again.
    controlled.disconnectRuntimeTargets (&mc);
    EXPECT_EQ (listener.disconnects, 1);
    cable->sendValue (nullptr, 0.25);
    // The value stays at 0.75: the 0.25 sent after the disconnect did not arrive.
    EXPECT_DOUBLE_EQ (listener.heard, 0.75);

    controlled.connectRuntimeTargets (&mc);
    cable->sendValue (nullptr, 0.5);
    EXPECT_DOUBLE_EQ (listener.heard, 0.5);

    // The node takes its listener off the cable before it goes: no dangling listener.
    EXPECT_EQ (CableListener::attached(), 1);
    // Both references must go, the holder's here and the fixture's on the next line, before the
    // node is deleted. After that the listener reference above is dead, so the test reads the
    // static count instead.
    controlled.clearAllNetworks();
    network = nullptr;
    EXPECT_EQ (CableListener::attached(), 0);
    // If the listener were still on the cable, this value would be written into a deleted object.
    cable->sendValue (nullptr, 1.0);
}

TEST_F (HostedNodes, WithoutAControllerACompiledNodeIsOfferedNothing)
{
    build (makeNetworkTree ("net", { makeNodeTree ("project.cable_listener", "l") }));
    // An explicit request must also do nothing, as there is no controller whose cables could be
    // offered.
    node ("l")->linkRuntimeTargets (true);
    EXPECT_EQ (objectOf<CableListener> ("l").connects, 0);
}

//==============================================================================
// The network's script methods

struct NetworkScripting : public HostedNodes
{
    // Calls a method the way a script does: the name gives a slot and an argument count, and the
    // slot is then called. The count is only checked as an expectation, and errors arrive as a
    // thrown juce::String.
    juce::var call (const char* name, juce::Array<juce::var> args)
    {
        int slot = -1, numArgs = -1;
        EXPECT_TRUE (network->findFunction (name, slot, numArgs)) << name;
        EXPECT_EQ (numArgs, args.size()) << name;
        return network->callFunction (slot, args.getRawDataPointer(), args.size());
    }

    static juce::var buffer (int size, float value)
    {
        // The returned var takes a reference to the buffer and thereby owns it. Copies of the var
        // share the samples, which lets the tests read results after a call.
        auto* b = new quor::VariantBuffer (size);
        b->fill (value);
        return juce::var (b);
    }
};

TEST_F (NetworkScripting, MethodsTakeTheirSlotsInRegistrationOrderPerArgumentCount)
{
    build (makeNetworkTree ("net"));

    // The outer position is the argument count and the inner one the slot, since slots are
    // numbered separately per count. Adding or reordering a method means updating this table.
    const std::vector<std::vector<const char*>> expected {
        { "undo" },
        { "processBlock", "get", "setForwardControlsToParameters", "setParameterDataFromJSON", "createTest" },
        { "prepareToPlay", "create", "clear", "createFromJSON" },
        { "createAndAdd" },
    };

    for (int numArgs = 0; numArgs < (int) expected.size(); ++numArgs)
    {
        for (int slot = 0; slot < (int) expected[(size_t) numArgs].size(); ++slot)
            EXPECT_EQ (network->getFunctionName (numArgs, slot).toString(), expected[(size_t) numArgs][(size_t) slot]);

        // One slot past the last must have no name, so a newly added method cannot go unnoticed.
        EXPECT_TRUE (network->getFunctionName (numArgs, (int) expected[(size_t) numArgs].size()).isNull());
    }

    const auto doc = DspNetwork::getApiDocumentation();
    EXPECT_EQ (doc.getType().toString(), "DspNetwork");
    // One more than the 11 names in the table above, because "deleteIfUnused" is documented but
    // not among them.
    ASSERT_EQ (doc.getNumChildren(), 12);
    EXPECT_EQ (doc.getChild (5)["name"].toString(), "deleteIfUnused");
    EXPECT_EQ (doc.getChild (0)["arguments"].toString(), "(bool removeNodesFromSignalChain, bool removeUnusedNodes)");
    EXPECT_FALSE (doc.getChild (0).hasProperty ("returnType"));
    EXPECT_EQ (doc.getChild (11)["returnType"].toString(), "bool");
    EXPECT_EQ (doc.getChild (11)["arguments"].toString(), "");

    for (const auto& entry : doc)
        EXPECT_TRUE (entry["description"].toString().endsWith (". ")) << entry["name"].toString();
}

TEST_F (NetworkScripting, ProcessBlockRunsTheBuffersInPlaceAsChannels)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 0.5) }));

    // The text between the buffers must be skipped and not take up a channel, so the third entry
    // becomes the second channel.
    juce::Array<juce::var> buffers { buffer (512, 1.0f), juce::var ("not a buffer"), buffer (512, 2.0f) };
    EXPECT_THROW (call ("processBlock", { juce::var (buffers) }), juce::String); // not prepared yet

    call ("prepareToPlay", { 44100.0, 512 });
    call ("processBlock", { juce::var (buffers) });
    EXPECT_EQ (network->getCurrentSpecs().numChannels, 2); // the buffers, not the text
    // Both channels are halved in the caller's own buffers: 1 becomes 0.5 and 2 becomes 1.
    EXPECT_EQ ((*quor::VariantBuffer::fromVar (buffers[0]))[511], 0.5f);
    EXPECT_EQ ((*quor::VariantBuffer::fromVar (buffers[2]))[0], 1.0f);

    // Three buffers: the channel count follows.
    juce::Array<juce::var> three { buffer (64, 1.0f), buffer (64, 1.0f), buffer (64, 1.0f) };
    // No prepareToPlay in between: the call itself adapts the network from two channels to three,
    // and a shorter block of 64 is accepted after preparing for 512.
    call ("processBlock", { juce::var (three) });
    EXPECT_EQ (network->getCurrentSpecs().numChannels, 3);
    EXPECT_EQ ((*quor::VariantBuffer::fromVar (three[2]))[63], 0.5f);

    // Refused without processing anything.
    juce::Array<juce::var> mismatch { buffer (64, 1.0f), buffer (32, 1.0f) };
    try { call ("processBlock", { juce::var (mismatch) }); FAIL(); }
    catch (const juce::String& e) { EXPECT_EQ (e, "Buffer mismatch"); }
    // Still 1 and not 0.5, so the sizes are checked before the first buffer is touched.
    EXPECT_EQ ((*quor::VariantBuffer::fromVar (mismatch[0]))[0], 1.0f);

    juce::Array<juce::var> many;

    // More buffers than the method accepts as channels. As with the mismatch, the call throws and
    // the samples stay as they were.
    for (int i = 0; i < 17; ++i)
        many.add (buffer (8, 1.0f));

    EXPECT_THROW (call ("processBlock", { juce::var (many) }), juce::String);
    EXPECT_EQ ((*quor::VariantBuffer::fromVar (many[0]))[0], 1.0f);

    // Not an array, or an empty one: nothing happens.
    EXPECT_NO_THROW (call ("processBlock", { juce::var (1.0) }));
    EXPECT_NO_THROW (call ("processBlock", { juce::var (juce::Array<juce::var>()) }));
    // Still the 3 of the last accepted call, so neither the refused nor the ignored calls changed
    // the specs.
    EXPECT_EQ (network->getCurrentSpecs().numChannels, 3);
}

// Scripts pass numbers as text too: a text whose exponent an int cannot hold reads as "0" reads
// (parser_text), where JUCE's reader wrapped the exponent and read 1e10.
TEST_F (NetworkScripting, ANumberTextWithAnExponentBeyondAnIntReadsAsZero)
{
    struct Row
    {
        const char* name;
        // Feeds the number through one entry point and returns what the network made of it, so
        // every row can be compared in the same way.
        std::function<double (NetworkScripting& f, const juce::var& number)> read;
    };

    const Row rows[] = {
        { "prepareToPlay sample rate", [] (NetworkScripting& f, const juce::var& number) {
              f.call ("prepareToPlay", { number, 512 });
              return f.network->getCurrentSpecs().sampleRate;
          } },
        { "prepareToPlay block size", [] (NetworkScripting& f, const juce::var& number) {
              f.call ("prepareToPlay", { 44100.0, number });
              return (double) f.network->getCurrentSpecs().blockSize;
          } },
        { "setParameterDataFromJSON value", [] (NetworkScripting& f, const juce::var& number) {
              auto* json = new juce::DynamicObject();
              json->setProperty ("g.Gain", number);
              f.call ("setParameterDataFromJSON", { juce::var (json) });
              return (double) f.node ("g")->getParameterFromName ("Gain")->getTreeWithValue()[ids::Value];
          } },
        { "container index expression", [] (NetworkScripting& f, const juce::var& number) {
              return (double) f.node<NodeContainer> ("box")->getCachedIndex (number);
          } },
    };

    for (const auto& row : rows)
    {
        // A new network for each reading, so a value left over from the first text cannot make the
        // second look equal.
        auto readFresh = [&] (const char* text) {
            build (makeNetworkTree ("net", { makeNodeTree ("container.chain", "box", { makeGainTree ("g", 1.0) }) }));
            return row.read (*this, text);
        };

        // The exponent 4294967306 is 2 to the power of 32 plus 10, so cut to 32 bits it would be
        // 10. The comparison is with how "0" reads and not with 0, as an entry point may adjust
        // zero itself.
        EXPECT_EQ (readFresh ("1e4294967306"), readFresh ("0")) << row.name;
    }
}

TEST_F (NetworkScripting, ParameterDataFromJsonWritesTheNamedParametersAndSkipsTheRest)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 1.0) }));

    auto* json = new juce::DynamicObject();
    json->setProperty ("g.Gain", 1.5);
    // This key and the two after it match nothing: an unknown parameter, an unknown node and a key
    // without a dot. They are skipped, and the call still answers true.
    json->setProperty ("g.Nothing", 0.1);
    json->setProperty ("nobody.Gain", 0.1);
    json->setProperty ("g", 0.1);

    EXPECT_EQ (call ("setParameterDataFromJSON", { juce::var (json) }), juce::var (true));
    auto* p = node ("g")->getParameterFromName ("Gain");
    EXPECT_DOUBLE_EQ ((double) p->getTreeWithValue()[ids::Value], 1.5);
    // Besides the value, the parameter must remember that it was changed by data.
    EXPECT_TRUE (p->isChangedByData());
    EXPECT_EQ (call ("setParameterDataFromJSON", { juce::var ("text") }), juce::var (true));

    // Undo is off: undo answers false.
    EXPECT_EQ (call ("undo", {}), juce::var (false));
}

TEST_F (NetworkScripting, CreateFromJsonBuildsNestedNodesAndStopsAtTheFirstFailure)
{
    build (makeNetworkTree ("net"));

    auto json = juce::JSON::parse (R"({"FactoryPath": "container.chain", "ID": "outer",
        "Nodes": [ {"FactoryPath": "test.gain", "ID": "inner"},
                   {"FactoryPath": "container.chain", "ID": "deeper", "Nodes": [ {"FactoryPath": "test.probe", "ID": "leaf"} ]} ]})");

    // The second argument is the id of the parent, here the root node, so the outer chain must end
    // up directly below it.
    auto result = call ("createFromJSON", { json, "net" });
    ASSERT_NE (dynamic_cast<NodeBase*> (result.getObject()), nullptr);
    EXPECT_EQ (node ("inner")->getParentNode(), node ("outer"));
    EXPECT_EQ (node ("leaf")->getParentNode(), node ("deeper"));
    EXPECT_EQ (node ("outer")->getParentNode(), network->getRootNode());

    // A child of an unknown path: empty, the parent stays.
    auto failing = juce::JSON::parse (R"({"FactoryPath": "container.chain", "ID": "kept",
        "Nodes": [ {"FactoryPath": "nowhere.node", "ID": "x"}, {"FactoryPath": "test.gain", "ID": "never"} ]})");
    EXPECT_TRUE (call ("createFromJSON", { failing, "net" }).isVoid());
    // Parents are created before their children and are not removed on failure, so "kept" remains.
    // Creation stops at "x", so its later sibling is never made.
    EXPECT_NE (node ("kept"), nullptr);
    EXPECT_EQ (node ("never"), nullptr);

    // An argument that is not an object answers false, whereas a failure while building gives an
    // empty value.
    EXPECT_EQ (call ("createFromJSON", { juce::var ("text"), "net" }), juce::var (false));

    // An object nested far deeper than a network may nest ends in bounded time, empty.
    auto* deepest = new juce::DynamicObject();
    juce::var deep (deepest);

    // Each pass wraps the previous object as the only child of a new chain, so d499 is the
    // outermost node and the object without any properties the innermost.
    for (int i = 0; i < 500; ++i)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("FactoryPath", "container.chain");
        o->setProperty ("ID", "d" + juce::String (i));
        o->setProperty ("Nodes", juce::Array<juce::var> { deep });
        deep = juce::var (o);
    }

    EXPECT_TRUE (call ("createFromJSON", { deep, "net" }).isVoid());
}

TEST_F (NetworkScripting, ClearEmptiesTheRootAndThenDropsTheUnconnectedNodes)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 1.0) }));

    // The first flag takes the nodes out of the root's tree but leaves them in the network, where
    // they can still be found by id.
    call ("clear", { true, false });
    EXPECT_EQ (network->getRootNode()->getValueTree().getChildWithName (ids::Nodes).getNumChildren(), 0);
    EXPECT_NE (node ("g"), nullptr); // still listed

    // The second flag drops nodes that no container holds; g became one of these through the call
    // before.
    call ("clear", { false, true });
    EXPECT_EQ (node ("g"), nullptr);

    // Indexing: ids, positions and texts without digits.
    call ("createAndAdd", { "test.gain", "a", "net" });
    EXPECT_EQ (network->getAssignedValue (network->getCachedIndex ("a")).getObject(), node ("a"));
    // An unknown id gives 0, which is also a valid position, so the index alone does not show
    // whether the id was found.
    EXPECT_EQ (network->getCachedIndex ("no such id"), 0);
    // A position past the end gives an empty value instead of failing.
    EXPECT_TRUE (network->getAssignedValue (99).isVoid());
    EXPECT_EQ (call ("get", { "a" }).getObject(), node ("a"));
    EXPECT_TRUE (call ("createTest", { juce::var() }).isVoid());
}

} // namespace nodeflow::hostedtests
