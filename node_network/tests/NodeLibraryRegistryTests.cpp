// The node library's family factories: every id in its order, the polyphonic lists, the
// math family's natural sort, lookups that must fail, and the flags of the created nodes
// against the creation table.

#include "node_network/nodes/ModulationSourceNode.h"
#include "NetworkTestFixture.h"

#include "node_network/factory/LibraryFactory.h"
#include "node_network/factory/NodeCreationFlags.h"
#include "node_network/instances/NodeCreation.h"
#include "node_network/nodes/InterpretedNode.h"
#include "nodeflow/wrap/IllegalPoly.h"

namespace nodeflow::testfamily
{
namespace
{

// Fixture for checks on what a network's factories list and what nodes they create. Each test
// starts from a network without child nodes, looks a family up with `family()` and makes nodes by
// path with `create()`. What comes out is compared with literal id lists or with the rows of
// `NodeCreationFlags`, so adding, removing or reordering a library node means changing the
// expectations here too.
struct NodeLibraryRegistry : public NetworkFixture
{
    NodeLibraryRegistry() { build (makeNetworkTree ("net")); }

    // Matches the whole id with case respected and gives null when no factory has it. Most callers
    // use the result at once, so pass only ids that the network registers.
    const NodeFactory* family (const juce::String& id) const
    {
        for (auto* f : network->getFactories())
            if (f->getId().toString() == id)
                return f;

        return nullptr;
    }

    /** Creates the path as a new node of the network (null when no factory makes it). */
    NodeBase* create (const juce::String& path, bool poly = true)
    {
        // The counter goes up before the text is built, so the ids run n1, n2, n3 and no two nodes
        // made by one test ask for the same id.
        return network->createFromValueTree (poly, makeNodeTree (path, "n" + juce::String (++counter)), true);
    }

    int counter = 0;
};

// Cuts each path at its first dot, so `core.fix_delay` becomes `fix_delay`, and keeps order and
// duplicates. It is needed because `getModuleList()` gives paths with the family in front while
// `getPolyphonicIds()` gives bare ids.
juce::StringArray withoutFamily (const juce::StringArray& paths)
{
    juce::StringArray ids;

    for (const auto& p : paths)
        ids.add (p.fromFirstOccurrenceOf (".", false, false));

    return ids;
}

TEST_F (NodeLibraryRegistry, FamiliesListEveryIdInRegistrationOrderWithTheirPolyphonicVariants)
{
    const struct { const char* family; int numIds; int numPoly; const char* first; const char* last; } table[] = {
        { "filters", 10, 9, "one_pole", "convolution" },
        { "jdsp", 7, 6, "jchorus", "jpanner" },
        { "envelope", 4, 3, "simple_ar", "silent_killer" },
        { "core", 21, 9, "fix_delay", "granulator" },
        { "control", 44, 16, "bipolar", "ppq" },
        { "math", 25, 12, "abs", "tanh" },
        { "fx", 5, 5, "reverb", "phase_delay" },
        { "dynamics", 5, 5, "gate", "envelope_follower" },
        { "analyse", 4, 1, "fft", "specs" },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.family);
        const auto* f = family (row.family);
        ASSERT_NE (f, nullptr);

        const auto ids = withoutFamily (f->getModuleList());
        EXPECT_EQ (ids.size(), row.numIds);
        EXPECT_EQ (ids[0], row.first);
        EXPECT_EQ (ids[ids.size() - 1], row.last);
        EXPECT_EQ (f->getPolyphonicIds().size(), row.numPoly);

        // Every polyphonic id also has its monophonic item; no id twice in a list.
        for (const auto& p : f->getPolyphonicIds())
            EXPECT_TRUE (ids.contains (p)) << p;

        // Works on a copy because `removeDuplicates` changes the array. Its `false` keeps case
        // significant, so ids that differ only in case count as two; a repeated id would make the
        // copy shorter than the list.
        auto unique = ids;
        unique.removeDuplicates (false);
        EXPECT_EQ (unique.size(), ids.size());
    }

    // The table above would not notice two ids swapped in the middle of a list. Joining everything
    // into one string checks each position and prints the whole order when it fails.
    EXPECT_EQ (withoutFamily (family ("control")->getModuleList()).joinIntoString (" "),
               "bipolar blend intensity pma pma_unscaled minmax logic_op bang change delay_cable pack_resizer pack2_writer "
               "pack3_writer pack4_writer pack5_writer pack6_writer pack7_writer pack8_writer sliderbank cable_pack "
               "cable_table normaliser unscaler locked_mod locked_mod_unscaled random input_toggle converter clone_forward "
               "clone_cable clone_pack xfader xy resetter smoothed_parameter smoothed_parameter_unscaled midi timer midi_cc "
               "voice_bang file_analyser tempo_sync transport ppq");
    EXPECT_EQ (withoutFamily (family ("core")->getModuleList()).joinIntoString (" "),
               "fix_delay fm table file_player stretch_player recorder gain smoother faust extra_mod pitch_mod global_mod "
               "peak peak_unscaled ramp clock_ramp mono2stereo oscillator phasor phasor_fm granulator");
}

TEST_F (NodeLibraryRegistry, TheMathFamilyIsTheOnlyOneSortedNaturally)
{
    // The order differs from a plain character sort: `mod_inv` stands before `mod2sig`, although
    // the character 2 comes before the underscore in ASCII.
    EXPECT_EQ (withoutFamily (family ("math")->getModuleList()).joinIntoString (" "),
               "abs add clear clip div fill1 fmod intensity inv map mod_inv mod2sig mul neural pack pi pow rect sig2mod sin "
               "sqrt square sub table tanh");
    // The polyphonic ids are expected in sorted order as well, so sorting has to cover both lists
    // and not just the module list.
    EXPECT_EQ (family ("math")->getPolyphonicIds().joinIntoString (" "),
               "add clip div fmod intensity mul neural pow sqrt square sub tanh");

    // Digit runs compare by value: an id ending in 2 sorts before the same id ending in 10.
    struct Sorted : public LibraryFactory
    {
        explicit Sorted (DspNetwork* n) : LibraryFactory (n)
        {
            // The ids go in deliberately out of order, with mixed case and digit runs of different
            // length. Only the listing is examined, so no node has to be creatable from them.
            for (const auto* id : { "x10", "x2", "B", "a1" })
                addMonoUnavailable (id);

            sortItemsById();
        }

        juce::Identifier getId() const override { return "sorted"; }
    } sorted (network.get());

    // A plain character sort would give B, a1, x10, x2. Here B falls between a1 and x2 because
    // case is ignored, and x2 comes before x10 because 2 is less than 10.
    EXPECT_EQ (sorted.getModuleList(), juce::StringArray ({ "sorted.a1", "sorted.B", "sorted.x2", "sorted.x10" }));

    // The jdsp family keeps registration order although it is not alphabetical.
    EXPECT_EQ (withoutFamily (family ("jdsp")->getModuleList()).joinIntoString (" "),
               "jchorus jlinkwitzriley jdelay jdelay_thiran jdelay_cubic jcompressor jpanner");
}

TEST_F (NodeLibraryRegistry, ComposedIdsAreFoundByTheirFullText)
{
    const auto paths = network->getAllNodePaths();

    for (const auto* p : { "control.pack2_writer", "control.pack5_writer", "control.pack8_writer", "container.oversample4x",
                           "container.fix128_block", "container.frame2_block" })
        EXPECT_TRUE (paths.contains (p)) << p;

    // The loop above only proves that the paths are listed; this takes one of them through
    // creation as well.
    EXPECT_NE (create ("container.oversample4x"), nullptr);
}

TEST_F (NodeLibraryRegistry, PathsThatNameNoNodeTypeCreateNothingAndAreReported)
{
    const juce::String longId = juce::String::repeatedString ("a", 10000);

    // The cases cover an empty path, a lone dot, a family without an id, a doubled dot, a family
    // without a dot, an unknown family and very long text with and without a family. `math.Abs`
    // and `MATH.add` differ from a real path only in case, so they show that both halves of a path
    // are case-sensitive.
    for (const auto& path : { juce::String(), juce::String ("."), juce::String ("math."), juce::String ("math..add"),
                              juce::String ("math.Abs"), juce::String ("math"), juce::String ("nofamily.add"),
                              juce::String ("math.") + longId, longId, juce::String ("MATH.add") })
    {
        // Cut to 40 characters so that a failure on the 10000-character paths stays readable.
        SCOPED_TRACE (path.substring (0, 40));
        EXPECT_EQ (create (path), nullptr);
    }

    // A stored child with such a path is reported with its parent.
    errors.messages.clear();
    // The bad child comes first on purpose: the good one after it must still be created, so one
    // unknown path does not stop the rest of the network from loading.
    build (makeNetworkTree ("bad", { makeNodeTree ("math..add", "odd"), makeNodeTree ("math.add", "good") }));
    ASSERT_EQ (errors.get().size(), 1);
    EXPECT_TRUE (errors.get()[0].contains ("Can't create node with factory path `math..add`"));
    EXPECT_NE (network->getNodeWithId ("good"), nullptr);

    // The family part decides: four different node types.
    EXPECT_NE (create ("math.intensity"), nullptr);
    EXPECT_NE (create ("control.intensity"), nullptr);
    // `intensity` exists in both families, and the cast shows which one was used: math gives a
    // signal node, control a cable node. A failed creation fails here too, since casting null
    // gives null.
    EXPECT_NE (dynamic_cast<InterpretedNode*> (create ("math.intensity")), nullptr);
    EXPECT_NE (dynamic_cast<InterpretedCableNode*> (create ("control.intensity")), nullptr);
}

TEST_F (NodeLibraryRegistry, TheLastNodeTypesToLandAreListedAndCreated)
{
    for (const auto* path : { "core.recorder", "control.sliderbank", "math.neural", "core.granulator", "core.stretch_player",
                              "control.clone_pack", "core.global_mod" })
    {
        // Listing and creation are checked apart because a listed path may still create nothing, a
        // case the flag comparison below skips silently.
        EXPECT_TRUE (network->getAllNodePaths().contains (path)) << path;
        EXPECT_NE (create (path), nullptr) << path;
    }
}

/** Compares a created library node's record with the creation table. */
void expectFlagsOfTable (NodeBase& n, const juce::String& path, bool polyItem)
{
    SCOPED_TRACE (path + (polyItem ? " (poly)" : " (mono)"));
    const auto flags = NodeCreationFlags::get (path);
    // An ASSERT leaves only this helper, not the calling test, so the caller goes on with its next
    // node.
    ASSERT_TRUE (flags.has_value());

    const OpaqueNode* opaque = nullptr;

    // The class of the created node decides which host the table must name. Each of the three
    // interpreted branches also sets `opaque`, and the last branch returns, so the pointer is
    // never null at the comparisons below.
    if (auto* s = dynamic_cast<InterpretedNode*> (&n))
    {
        EXPECT_EQ (flags->host, NodeCreationFlags::Host::signal);
        opaque = &s->getOpaqueNode();
    }
    else if (auto* m = dynamic_cast<InterpretedModNode*> (&n))
    {
        EXPECT_EQ (flags->host, NodeCreationFlags::Host::modulation);
        opaque = &m->getOpaqueNode();
    }
    else if (auto* c = dynamic_cast<InterpretedCableNode*> (&n))
    {
        EXPECT_EQ (flags->host, NodeCreationFlags::Host::cable);
        EXPECT_EQ (c->getParameterHolder() != nullptr, flags->hasSingleHolder);
        // A cable node reports itself monophonic even when it was made from a polyphonic item. The
        // flag of the opaque node inside it is a separate value and is still compared with the
        // table below.
        EXPECT_FALSE (c->isPolyphonic());
        opaque = &c->getOpaqueNode();
    }
    else
    {
        // A node with a class of its own has no opaque node to read here, so the host is all that
        // is compared.
        EXPECT_EQ (flags->host, NodeCreationFlags::Host::ownClass);
        return;
    }

    // The table holds separate values for the two items of a type. For
    // `dynamics.envelope_follower` the polyphonic value is false, so even its polyphonic item must
    // come out as not polyphonic.
    EXPECT_EQ (opaque->isPolyphonic, polyItem ? flags->polyIsPoly : flags->monoIsPoly);
    EXPECT_EQ (opaque->processesEvents, flags->processesEvents);
    EXPECT_EQ (opaque->isNormalisedModulation, polyItem ? flags->polyNormalised : flags->monoNormalised);
    EXPECT_EQ (opaque->numChannels, -1);
    EXPECT_EQ (n.queryNodeFlag(), flags->processesEvents);
}

TEST_F (NodeLibraryRegistry, CreatedNodesCarryTheFlagsOfTheCreationTable)
{
    DspNetwork::Ptr mono = network;
    DspNetwork::Ptr poly = new DspNetwork (holder, makeNetworkTree ("poly"), true);
    int numChecked = 0;

    for (const auto* familyId : { "filters", "jdsp", "envelope", "core", "control", "math", "fx", "dynamics", "analyse" })
    {
        const auto* f = family (familyId);
        const auto polyIds = f->getPolyphonicIds();

        for (const auto& path : f->getModuleList())
        {
            ASSERT_TRUE (NodeCreationFlags::get (path).has_value()) << path;

            // A path that creates nothing is skipped here without a failure; the minimum count
            // after the loops keeps the test from passing on empty results.
            if (auto* n = mono->createFromValueTree (false, makeNodeTree (path, "m" + juce::String (++counter)), true))
            {
                expectFlagsOfTable (*n, path, false);
                ++numChecked;
            }

            // A type without a polyphonic item is made from the monophonic list even in a
            // polyphonic network. `core.fix_delay` therefore gives false here and is compared with
            // the monophonic values.
            const bool hasPolyItem = polyIds.contains (path.fromFirstOccurrenceOf (".", false, false));

            if (auto* n = poly->createFromValueTree (true, makeNodeTree (path, "p" + juce::String (++counter)), true))
                expectFlagsOfTable (*n, path, hasPolyItem);
        }
    }

    EXPECT_GE (numChecked, 31); // 21 operators, 10 combined-parameter nodes (and specs)

    // The rows named for the created node types.
    auto* add = dynamic_cast<InterpretedNode*> (poly->createFromValueTree (true, makeNodeTree ("math.add", "padd"), true));
    ASSERT_NE (add, nullptr);
    EXPECT_TRUE (add->isPolyphonic());
    EXPECT_EQ (add->getKindDescription(), "Adds a scalar value to the signal");
    EXPECT_EQ (add->getExtraAreaSize(), juce::Rectangle<int> (0, 0, 0, 0));

    // Passing true does not make the node polyphonic by itself: in the fixture's network
    // `math.add` still comes out monophonic.
    auto* monoAdd = dynamic_cast<InterpretedNode*> (mono->createFromValueTree (true, makeNodeTree ("math.add", "madd"), true));
    ASSERT_NE (monoAdd, nullptr);
    EXPECT_FALSE (monoAdd->isPolyphonic());

    // A monophonic-only operator in a polyphonic network is its 1-voice instance.
    auto* abs = dynamic_cast<InterpretedNode*> (poly->createFromValueTree (true, makeNodeTree ("math.abs", "pabs"), true));
    ASSERT_NE (abs, nullptr);
    EXPECT_FALSE (abs->isPolyphonic());

    // Library nodes in the polyphonic network: the voice count follows the family's lists.
    auto* fixDelay = poly->createFromValueTree (true, makeNodeTree ("core.fix_delay", "pfix"), true);
    auto* oscillator = poly->createFromValueTree (true, makeNodeTree ("core.oscillator", "posc"), true);
    auto* follower = poly->createFromValueTree (true, makeNodeTree ("dynamics.envelope_follower", "pfol"), true);
    ASSERT_NE (fixDelay, nullptr);
    ASSERT_NE (oscillator, nullptr);
    ASSERT_NE (follower, nullptr);
    EXPECT_FALSE (fixDelay->isPolyphonic()) << "a mono-only type takes its one-voice instance";
    EXPECT_TRUE (oscillator->isPolyphonic()) << "256 voices";
    EXPECT_FALSE (follower->isPolyphonic()) << "256 voices that report themselves monophonic";

    auto* stretch = poly->createFromValueTree (true, makeNodeTree ("core.stretch_player", "pstr"), true);
    ASSERT_NE (stretch, nullptr);
    EXPECT_FALSE (stretch->isPolyphonic()) << "the stretch player has one voice in any network";

    // The reverb's polyphonic item is the stand-in, which refuses to prepare.
    auto* reverb = poly->createFromValueTree (true, makeNodeTree ("fx.reverb", "prev"), true);
    ASSERT_NE (reverb, nullptr);
    EXPECT_EQ (reverb->getKindDescription(), "(not available in a poly network)");
    reverb->prepare ({ 44100.0, 64, 2, &poly->getVoiceIndexHandler() });
    EXPECT_TRUE (poly->getErrorRegistry().getErrorMessage (reverb).contains ("Can't use this node in a polyphonic network"))
        << poly->getErrorRegistry().getErrorMessage (reverb);

    // A crossfader sends to several outputs: no single parameter holder.
    auto* xfader = dynamic_cast<ModulationSourceNode*> (mono->createFromValueTree (false, makeNodeTree ("control.xfader", "xf"), true));
    ASSERT_NE (xfader, nullptr);
    EXPECT_EQ (xfader->getParameterHolder(), nullptr);

    // The table's own rows the issue names.
    EXPECT_FALSE (NodeCreationFlags::get ("dynamics.envelope_follower")->polyIsPoly);
    EXPECT_FALSE (NodeCreationFlags::get ("control.xfader")->hasSingleHolder);
    EXPECT_FALSE (NodeCreationFlags::get ("core.file_player")->processesEvents);
    EXPECT_TRUE (NodeCreationFlags::get ("fx.reverb")->polyIsPoly);
    EXPECT_FALSE (NodeCreationFlags::get ("fx.reverb")->polyNormalised);
    EXPECT_FALSE (NodeCreationFlags::get ("math.nothing").has_value());
}

TEST_F (NodeLibraryRegistry, PolyphonicListsHoldTheVoicePairsAndTheStandInsOfMonoOnlyTypes)
{
    // Types without a 256-voice variant are created from the monophonic list in a
    // polyphonic network; the mono-only pairs (reverb, jchorus, the dynamics) have a
    // polyphonic item that is the illegal_poly stand-in; stretch_player and specs share one
    // creator in both lists.
    const auto corePoly = family ("core")->getPolyphonicIds();
    EXPECT_FALSE (corePoly.contains ("fix_delay"));
    EXPECT_TRUE (corePoly.contains ("oscillator"));
    EXPECT_TRUE (corePoly.contains ("stretch_player"));
    EXPECT_TRUE (family ("fx")->getPolyphonicIds().contains ("reverb"));
    EXPECT_EQ (family ("dynamics")->getPolyphonicIds().joinIntoString (" "), "gate comp limiter updown_comp envelope_follower");
    EXPECT_EQ (family ("analyse")->getPolyphonicIds(), juce::StringArray ({ "specs" }));

    // The stand-in made by the library's create function: the wrapped node's parameters,
    // the stand-in's description, and error 15 when a polyphonic network prepares it.
    DspNetwork::Ptr poly = new DspNetwork (holder, makeNetworkTree ("poly"), true);
    auto tree = makeNodeTree ("test.gain", "standin");
    // Calls the create function directly, without a factory, so the test owns the node. `owner` is
    // declared after `poly` and is thus destroyed first, while the node's network still exists.
    std::unique_ptr<NodeBase> owner (instances::createSignalNode<wrap::illegal_poly<Gain>> (poly.get(), tree));
    auto* standIn = dynamic_cast<InterpretedNode*> (owner.get());
    ASSERT_NE (standIn, nullptr);
    EXPECT_EQ (standIn->getKindDescription(), "(not available in a poly network)");
    EXPECT_TRUE (standIn->isPolyphonic());
    EXPECT_NE (standIn->getParameterFromName ("Gain"), nullptr);
    EXPECT_TRUE (NodePropertyRegistry::get()->isNodeIdListed ("IsPolyphonic", "illegal_poly"));

    standIn->prepare ({ 44100.0, 64, 2, &poly->getVoiceIndexHandler() });
    EXPECT_TRUE (poly->getErrorRegistry().getErrorMessage (standIn).contains ("Can't use this node in a polyphonic network"))
        << poly->getErrorRegistry().getErrorMessage (standIn);
    // Clears the error while the node it is registered for is still alive; `owner` deletes that
    // node at the end of the test.
    poly->getErrorRegistry().removeError (standIn, NetworkErrorRegistry::anyRemovableCode);
}

TEST_F (NodeLibraryRegistry, TheSpecsNodePassesTheSignalAndIsUncompileable)
{
    auto* specs = create ("analyse.specs");
    ASSERT_NE (specs, nullptr);
    EXPECT_TRUE (NodePropertyRegistry::get()->isNodeIdListed ("UncompileableNode", "specs"));

    // The samples are compared for exact equality, without a tolerance, so even a tiny gain change
    // or a delay of one sample would fail.
    const auto out = runBlock (*specs, 2, 16);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (out[(size_t) c][(size_t) i], input (c, i));

    // The same node type in a polyphonic network.
    DspNetwork::Ptr poly = new DspNetwork (holder, makeNetworkTree ("poly"), true);
    EXPECT_NE (poly->createFromValueTree (true, makeNodeTree ("analyse.specs", "s"), true), nullptr);
}

TEST_F (NodeLibraryRegistry, EventsReachEveryNodeWhateverItsEventFlag)
{
    // A node whose handler works but whose flag is off (as midi_cc and voice_bang are) gets
    // the events of its MIDI container: no container gates on the flag.
    build (makeNetworkTree ("events", { makeNodeTree ("container.midichain", "mc", { makeNodeTree ("test.event_counter", "counter") }) }));
    prepare (44100.0, 64);

    auto* counter = node<OpaqueTestNode<EventCounter>> ("counter");
    ASSERT_NE (counter, nullptr);
    // Without this the count below would prove nothing: the flag has to be off for the test to
    // show that events arrive regardless of it.
    EXPECT_FALSE (counter->queryNodeFlag());

    quor::QuorEvent on (quor::QuorEvent::Type::NoteOn, 64, 100, 1), off (quor::QuorEvent::Type::NoteOff, 64, 0, 1);
    // The events enter at the network and must pass through the MIDI container to the counter, one
    // note-on and one note-off, which makes two.
    network->handleEvent (on);
    network->handleEvent (off);

    EXPECT_EQ (counter->getObject().numEvents.load(), 2);
}

} // namespace
} // namespace nodeflow::testfamily
