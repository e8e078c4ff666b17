// Connections between nodes: connection trees, their listeners and markers, and what the
// sources rebuild when trees change.

#include "ConnectionTestHelpers.h"

#include "node_network/connections/DynamicBypassParameter.h"
#include "quor_test/AllocationCounter.h"

#include <functional>

namespace nodeflow::testfamily
{

// Builds networks from value trees, edits the trees or the graph, and checks that the connections
// follow. A value set on a macro goes to its holder, which passes it to one target or to a chain
// that serves several, and the probes record what arrives after scaling to their own range. Tree
// changes rebuild what the holder points to, while a connection whose target cannot be found waits
// for runPostInitFunctions(). The tests therefore watch the listener state, the "Automated"
// marker, the rebuild count and the error registry beside the probe values.
struct Connections : public NetworkFixture
{
    // Defaults to the root chain, where makeMacroNetwork puts its macro. Null if the node has no
    // macro parameter.
    NodeContainer::MacroParameter* macro (const juce::String& id = "net") const { return macroOf (node (id)); }

    // Takes the node out by editing the tree, which is what the connection listeners react to.
    // Without an undo manager the removal cannot be taken back. The node has to exist and sit in a
    // parent.
    void removeNode (const juce::String& id, juce::UndoManager* um = nullptr)
    {
        auto t = node (id)->getValueTree();
        t.getParent().removeChild (t, um);
    }
};

TEST_F (Connections, AForwardReferenceResolvesAtLoadAndTheValueArrives)
{
    // The macro of the root comes before its target in the tree.
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.25, { { "p", "Value" } }, { makeProbeTree ("p") }));

    // Nothing is set between the build and these checks, so the 0.25 at the probe was sent by
    // loading alone. Both ranges are 0..1, which leaves the number unchanged.
    ASSERT_NE (macro(), nullptr);
    EXPECT_EQ (macro()->getNumListeners(), 1);
    EXPECT_TRUE (macro()->isListenerLive (0));
    EXPECT_TRUE (isAutomated (node ("p")));
    EXPECT_DOUBLE_EQ (probeValue (node ("p")), 0.25);

    macro()->setValueNow (0.75);
    EXPECT_DOUBLE_EQ (probeValue (node ("p")), 0.75);
}

// Walks a connection through its waiting states: target unknown, target created but outside the
// graph, target inserted, and finally live after the next run.
TEST_F (Connections, AConnectionToANodeNotInTheGraphStaysPendingUntilTheNextPostInitRun)
{
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, { { "late", "Value" } }, { makeGainTree ("g", 1.0) }));

    EXPECT_FALSE (macro()->isListenerLive (0));
    // Other functions may be queued too, so the count is remembered here and compared at the end:
    // exactly one, that of this connection, has to be gone.
    const auto queued = network->getNumPostInitFunctions();
    EXPECT_GE (queued, 1);

    // Created but not inserted: still pending, no marker.
    auto* late = dynamic_cast<NodeBase*> (network->createNodeFromPath ("test.probe", "late").getObject());
    ASSERT_NE (late, nullptr);
    // A run that does not find the target in the graph must keep the function queued, or the later
    // run would have nothing left to resolve.
    network->runPostInitFunctions();
    EXPECT_FALSE (macro()->isListenerLive (0));
    EXPECT_FALSE (isAutomated (late));

    // Inserted: the next run makes it live, marks it and sends the macro's value.
    ASSERT_TRUE (late->setParent ("net", -1).wasOk());
    // Inserting the node does not make the connection live by itself; only the run that follows
    // does.
    EXPECT_FALSE (macro()->isListenerLive (0));
    network->runPostInitFunctions();
    EXPECT_TRUE (macro()->isListenerLive (0));
    EXPECT_TRUE (isAutomated (late));
    EXPECT_DOUBLE_EQ (probeValue (late), 0.5);
    EXPECT_EQ (network->getNumPostInitFunctions(), queued - 1);
}

TEST_F (Connections, AConnectionToAnUnknownIdStaysInTheTreeInertAndDrivesNothing)
{
    // One good connection and two that fail in different ways: a node that does not exist, and an
    // existing node without such a parameter.
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, { { "p", "Value" }, { "nobody", "Value" }, { "p", "NoSuchParameter" } },
                            { makeProbeTree ("p") }));

    EXPECT_EQ (macro()->getConnectionsTree().getNumChildren(), 3);
    EXPECT_TRUE (macro()->isListenerLive (0));
    EXPECT_FALSE (macro()->isListenerLive (1));
    EXPECT_FALSE (macro()->isListenerLive (2));

    // A chain is never partial: the reachable target gets nothing either.
    EXPECT_EQ (macro()->getHolder().getTarget(), nullptr);
    const auto before = probeValue (node ("p"));
    macro()->setValueNow (0.9);
    EXPECT_EQ (probeValue (node ("p")), before);
}

// The target here is the node itself, not an entry in its parameter list, so there is no parameter
// tree that could carry the marker.
TEST_F (Connections, ABypassConnectionIsFoundByNodeIdSetsNoMarkerAndGoesWithItsTarget)
{
    build (makeMacroNetwork ({ 0.0, 1.0 }, 1.0, { { "sb", "Bypassed" } },
                            { makeNodeTree ("test.soft_bypass", "sb", { makeProbeTree ("inner") }) }));

    EXPECT_TRUE (macro()->isListenerLive (0));

    // Nothing anywhere is marked.
    std::function<bool (const juce::ValueTree&)> anyMarker = [&] (const juce::ValueTree& t) {
        if ((bool) t.getProperty (ids::Automated, false))
            return true;

        // Descends through the whole tree, so a marker written on the wrong node or parameter
        // would be found as well. The lambda calls itself by name, which is why it is held in a
        // std::function.
        for (const auto& c : t)
            if (anyMarker (c))
                return true;

        return false;
    };

    EXPECT_FALSE (anyMarker (network->getValueTree()));

    removeNode ("sb");
    EXPECT_EQ (macro()->getConnectionsTree().getNumChildren(), 0);
}

// A move takes the target out of one list and puts it into another, yet must not count as a
// deletion. The test moves, deletes and restores the same probe to tell these cases apart.
TEST_F (Connections, AMovedTargetKeepsItsConnectionADeletedOneLosesItAndUndoBringsItBack)
{
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, { { "p", "Value" } },
                            { makeNodeTree ("container.chain", "box", { makeProbeTree ("p") }),
                              makeNodeTree ("container.chain", "other", { makeGainTree ("g", 1.0) }) }));

    ASSERT_TRUE (isAutomated (node ("p")));
    auto& um = enableUndo();

    ASSERT_TRUE (node ("p")->setParent ("other", 0).wasOk());
    // Two steps up, because a container keeps its children in a list tree of its own.
    EXPECT_EQ (node ("p")->getValueTree().getParent().getParent(), node ("other")->getValueTree());
    EXPECT_EQ (macro()->getConnectionsTree().getNumChildren(), 1);
    EXPECT_TRUE (isAutomated (node ("p")));

    // After the move the new place is watched: deleting it now removes the connection.
    um.beginNewTransaction();
    // The pointer is fetched before the removal because the marker of the removed node is checked
    // afterwards. The transaction begun just before keeps the move out of the undo below, which
    // should restore the deleted node and its connection only.
    auto* p = node ("p");
    removeNode ("p", &um);
    EXPECT_EQ (macro()->getConnectionsTree().getNumChildren(), 0);
    EXPECT_FALSE (isAutomated (p));

    ASSERT_TRUE (um.undo());
    EXPECT_EQ (macro()->getConnectionsTree().getNumChildren(), 1);
    EXPECT_TRUE (node ("p")->isActive (true));

    // Undo brings the trees back, but the restored connection is only expected to be live, and its
    // target marked, after this run.
    network->runPostInitFunctions();
    EXPECT_TRUE (macro()->isListenerLive (0));
    EXPECT_TRUE (isAutomated (node ("p")));
    macro()->setValueNow (0.125);
    EXPECT_DOUBLE_EQ (probeValue (node ("p")), 0.125);
}

TEST_F (Connections, DeletingTheSourceRemovesItsConnectionsAndResetsEveryMarker)
{
    build (makeNetworkTree ("net", { makeMacroContainer ("src", { 0.0, 1.0 }, 0.5, { { "a", "Value" }, { "b", "Value" } }),
                                      makeProbeTree ("a"), makeProbeTree ("b") }));

    ASSERT_TRUE (isAutomated (node ("a")));
    ASSERT_TRUE (isAutomated (node ("b")));
    // Taken before the source goes; the handle keeps the removed tree readable, so its children
    // can still be counted.
    auto connections = macro ("src")->getConnectionsTree();

    removeNode ("src");
    EXPECT_EQ (connections.getNumChildren(), 0);
    EXPECT_FALSE (isAutomated (node ("a")));
    EXPECT_FALSE (isAutomated (node ("b")));
}

// The probe stays in its own list inside the removed container, so from the connection's point of
// view it was not deleted. Only a removal of the target itself drops the connection.
TEST_F (Connections, DeletingTheContainerAroundATargetLeavesTheConnectionTree)
{
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, { { "p", "Value" } },
                            { makeNodeTree ("container.chain", "box", { makeProbeTree ("p") }) }));

    removeNode ("box");
    EXPECT_EQ (macro()->getConnectionsTree().getNumChildren(), 1);
}

// Every kind of source (a container's macro parameter, a control node, an output of a
// multi-output node) marks its target "Automated" once built, loses its connection when the
// target or the source itself is taken out of the graph, and keeps it when the target moves
// or a container around it goes; an undo of the removal brings the connection back.
TEST_F (Connections, EveryKindOfSourceLosesAConnectionOnlyWhenItsSourceOrTargetIsRemoved)
{
    // Describes one kind of source by two functions, because each kind stores its connections at a
    // different place in its tree. The loop below can then treat them alike.
    struct Source
    {
        const char* kind;
        std::function<juce::ValueTree()> makeTree;                  // the source node "s", driving "p"
        std::function<juce::ValueTree (juce::ValueTree)> connections; // its connections tree
    };

    const Source sources[] = {
        { "a macro parameter",
          [] { return makeMacroContainer ("s", { 0.0, 1.0 }, 0.5, { { "p", "Value" } }); },
          [] (juce::ValueTree s) { return s.getChildWithName (ids::Parameters).getChild (0).getChildWithName (ids::Connections); } },
        { "a control node",
          []
          {
              // A control node with a single output keeps its connections directly in a list under
              // the node.
              auto n = makeNodeTree ("control.pma", "s");
              juce::ValueTree targets (ids::ModulationTargets);
              targets.appendChild (makeConnectionTree ("p", "Value"), nullptr);
              n.appendChild (targets, nullptr);
              return n;
          },
          [] (juce::ValueTree s) { return s.getChildWithName (ids::ModulationTargets); } },
        { "an output of a multi-output node",
          []
          {
              // Each output has its own connections tree. Two are made and only the first drives
              // the probe, and the node property written below gives the same number of outputs.
              auto n = makeNodeTree ("control.xfader", "s");
              juce::ValueTree outputs (ids::SwitchTargets);

              for (int i = 0; i < 2; ++i)
              {
                  juce::ValueTree output (ids::SwitchTarget), connections (ids::Connections);

                  if (i == 0)
                      connections.appendChild (makeConnectionTree ("p", "Value"), nullptr);

                  output.appendChild (connections, nullptr);
                  outputs.appendChild (output, nullptr);
              }

              n.appendChild (outputs, nullptr);
              addNodeProperty (n, "NumParameters", 2);
              return n;
          },
          [] (juce::ValueTree s) { return s.getChildWithName (ids::SwitchTargets).getChild (0).getChildWithName (ids::Connections); } },
    };

    struct Edit
    {
        const char* what;
        const char* removedNode; // taken out of its list, or null
        bool keepsConnection;
    };

    // Four edits for three kinds of source make twelve networks. Only the removal of an end of the
    // connection itself may drop it.
    const Edit edits[] = {
        { "the target removed", "p", false },
        { "the source removed", "s", false },
        { "the container around the target removed", "box", true },
        { "the target moved to another container", nullptr, true },
    };

    for (const auto& source : sources)
    {
        for (const auto& edit : edits)
        {
            SCOPED_TRACE (juce::String (source.kind) + ", " + edit.what);
            build (makeNetworkTree ("net", { source.makeTree(), makeNodeTree ("container.chain", "box", { makeProbeTree ("p") }),
                                              makeNodeTree ("container.chain", "other", { makeGainTree ("g", 1.0) }) }));

            // Fetched before the edit, since the source may be gone afterwards. The handle still
            // refers to the same tree then.
            const auto connections = source.connections (node ("s")->getValueTree());
            ASSERT_EQ (connections.getNumChildren(), 1);
            EXPECT_TRUE (isAutomated (node ("p"))) << "the built connection marks its target";
            auto& um = enableUndo();

            if (edit.removedNode != nullptr)
                removeNode (edit.removedNode, &um);
            else
                ASSERT_TRUE (node ("p")->setParent ("other", 0).wasOk());

            EXPECT_EQ (connections.getNumChildren(), edit.keepsConnection ? 1 : 0);

            // The move has a null name here, which juce::String turns into an empty string, so the
            // comparison is valid for that case too.
            if (juce::String (edit.removedNode) == "s")
            {
                EXPECT_FALSE (isAutomated (node ("p"))) << "a target without its source is no longer marked";
            }

            if (! edit.keepsConnection)
            {
                // The edit was the only thing done since undo was enabled, so one undo restores
                // the node together with its connection. The count is checked on the old handle
                // and again through the node.
                ASSERT_TRUE (um.undo());
                network->runPostInitFunctions();
                EXPECT_EQ (connections.getNumChildren(), 1);
                EXPECT_EQ (source.connections (node ("s")->getValueTree()).getNumChildren(), 1);
            }
            else if (edit.removedNode == nullptr)
            {
                // Watched at its new place: a removal there ends the connection.
                removeNode ("p", &um);
                EXPECT_EQ (connections.getNumChildren(), 0);
            }

            // Lets go of this network before the next round builds one with the same node ids.
            network = nullptr;
        }
    }
}

TEST_F (Connections, LegacyRangeKeysOfAConnectionGoOnceItsTargetResolves)
{
    auto tree = makeMacroNetwork ({ 0.0, 1.0 }, 0.5, { { "p", "Value" }, { "missing", "Value" } }, { makeProbeTree ("p") });
    // The path leads from the network to its root chain, then to the first parameter and its
    // connections. The handle shares its data with the tree that is built below, so the cleanup
    // shows here.
    auto connections = tree.getChild (0).getChildWithName (ids::Parameters).getChild (0).getChildWithName (ids::Connections);

    // Adds five old keys to each connection beside its two ids, which makes seven properties. The
    // loop copies only the handle, so the edits reach the real trees.
    for (auto c : connections)
        for (const auto* key : { "MinValue", "MaxValue", "StepSize", "SkewFactor", "Enabled" })
            c.setProperty (key, 3, nullptr);

    build (tree);

    EXPECT_EQ (connections.getChild (0).getNumProperties(), 2); // "NodeId", "ParameterId"
    EXPECT_EQ (connections.getChild (1).getNumProperties(), 7); // unresolved: untouched
}

TEST_F (Connections, OneRangeEditOfATargetIsOneRebuildAndTakesEffect)
{
    // The macro 0..100 drives a target 20..20000: 50 -> 10010; after the macro's range
    // ends at 50, 50 is the top of the target's range.
    build (makeMacroNetwork ({ 0.0, 100.0 }, 50.0, { { "p", "Value" } }, { makeProbeTree ("p", { 20.0, 20000.0 }) }));

    EXPECT_DOUBLE_EQ (probeValue (node ("p")), 10010.0);

    auto target = node ("p")->getParameterFromIndex (0)->getTreeWithValue();
    // Only the difference counts, since loading has already caused rebuilds. A rise of more than
    // one would mean that a single edit is handled several times.
    auto before = macro()->getNumRebuilds();
    target.setProperty (ids::MaxValue, 40000.0, nullptr);
    EXPECT_EQ (macro()->getNumRebuilds(), before + 1);

    // The macro still sits at the middle of 0..100, but the target now ends at 40000: 20 + 0.5 *
    // 39980 = 20010.
    macro()->setValueNow (50.0);
    EXPECT_DOUBLE_EQ (probeValue (node ("p")), 20010.0);

    before = macro()->getNumRebuilds();
    macro()->getTreeWithValue().setProperty (ids::MaxValue, 50.0, nullptr);
    EXPECT_EQ (macro()->getNumRebuilds(), before + 1);
    // The value was not set again after the edit, so the rebuild itself sent it: 50 of 0..50 is
    // the top, 40000.
    EXPECT_DOUBLE_EQ (probeValue (node ("p")), 40000.0);
}

TEST_F (Connections, AddingAndRemovingConnectionTreesMarksAndUnmarksTargets)
{
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, {}, { makeProbeTree ("a"), makeProbeTree ("b") }));

    // Connecting the same target twice hands out two separate objects but keeps one tree, so the
    // target is not served twice.
    auto first = macro()->addTarget (node ("a")->getParameterFromIndex (0));
    auto second = macro()->addTarget (node ("a")->getParameterFromIndex (0));
    EXPECT_TRUE (first.isObject());
    EXPECT_NE (first.getObject(), second.getObject());
    EXPECT_EQ (macro()->getConnectionsTree().getNumChildren(), 1);
    EXPECT_TRUE (isAutomated (node ("a")));
    EXPECT_TRUE (macro()->isConnectedTo (node ("a")->getParameterFromIndex (0)));
    EXPECT_FALSE (macro()->isConnectedTo (node ("b")->getParameterFromIndex (0)));

    macro()->addTarget (node ("b")->getParameterFromIndex (0));
    macro()->setValueNow (0.5);
    EXPECT_DOUBLE_EQ (probeValue (node ("a")), 0.5);
    EXPECT_DOUBLE_EQ (probeValue (node ("b")), 0.5);

    auto connections = macro()->getConnectionsTree();
    // The first tree is the one for "a". Only its marker may go, and since nothing drives it any
    // more, "a" keeps its last value, 0.5, while "b" follows to 0.25.
    connections.removeChild (0, nullptr);
    EXPECT_FALSE (isAutomated (node ("a")));
    EXPECT_TRUE (isAutomated (node ("b")));

    macro()->setValueNow (0.25);
    EXPECT_DOUBLE_EQ (probeValue (node ("a")), 0.5);
    EXPECT_DOUBLE_EQ (probeValue (node ("b")), 0.25);
}

//==============================================================================
// Bypass connections

TEST_F (Connections, ABypassConnectionRunsTheNodeOnlyInsideTheEnablingInterval)
{
    for (const auto* path : { "test.soft_bypass", "container.soft_bypass" })
    {
        SCOPED_TRACE (path);
        build (makeMacroNetwork ({ 0.0, 1.0 }, 1.0, { { "sb", "Bypassed" } },
                                { makeNodeTree (path, "sb", { makeGainTree ("g", 1.0) }) }));

        auto* target = dynamic_cast<NodeBase::DynamicBypassParameter*> (macro()->getHolder().getTarget());
        ASSERT_NE (target, nullptr) << "one bypass connection whose range matches goes to its target without a chain";

        // Both ends of 0.5..1 belong to the enabling interval. The value 1.01 is above the macro's
        // own range and still bypasses the node, so it is not clipped to 1.0 on the way. The order
        // alternates the state, so a value that had no effect would be noticed.
        const struct { double value; bool bypassed; } cases[] = {
            { 0.49, true }, { 0.5, false }, { 1.0, false }, { 1.01, true }, { 0.0, true }, { 0.75, false },
        };

        for (const auto& c : cases)
        {
            macro()->setValueNow (c.value);
            EXPECT_EQ (node ("sb")->isBypassed(), c.bypassed) << c.value;
            EXPECT_FALSE ((bool) node ("sb")->getValueTree()[ids::Bypassed]) << "the tree is not written";
        }
    }
}

TEST_F (Connections, ABypassConnectionToANodeThatTakesNoneIsRefusedWithAnError)
{
    // A plain chain takes no bypass connection, unlike the soft bypass nodes used above.
    build (makeMacroNetwork ({ 0.0, 1.0 }, 1.0, { { "box", "Bypassed" } },
                            { makeNodeTree ("container.chain", "box", { makeGainTree ("g", 1.0) }) }));

    EXPECT_EQ (macro()->getHolder().getTarget(), nullptr);

    auto& errors = network->getErrorRegistry();
    // The build has reported this error already. Clearing it first ensures that the checks below
    // see the one raised by the direct call.
    errors.removeError (node ("box"), Error::UseSoftBypass);

    EXPECT_EQ (parameter::createChainFromConnections (node ("net"), macro()->getConnectionsTree(), true), nullptr);
    EXPECT_EQ (errors.getError (node ("box")).code, (uint32_t) Error::UseSoftBypass);
    EXPECT_EQ (errors.getErrorMessage (node ("box")), "box - Can't add a bypass here");
}

TEST_F (Connections, ARebuildClearsTheUnscaledRangeWarningOfEveryTargetItReaches)
{
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, { { "p", "Value" } }, { makeProbeTree ("p") }));

    auto& errors = network->getErrorRegistry();
    // Planted by hand, because the test is about clearing the warning and not about what raises
    // it. The range edit below then triggers the rebuild.
    errors.addError (node ("p"), { Error::UnscaledModRangeMismatch, 0, 0 });
    ASSERT_EQ (errors.getError (node ("p")).code, (uint32_t) Error::UnscaledModRangeMismatch);

    macro()->getTreeWithValue().setProperty (ids::MaxValue, 2.0, nullptr);
    EXPECT_EQ (errors.getError (node ("p")).code, (uint32_t) Error::OK);
}

//==============================================================================
// Faults mended

TEST_F (Connections, FortyTargetsAreAllServed)
{
    Targets targets;
    juce::Array<juce::ValueTree> children;

    // Gives each probe a different range, so a target that was skipped or mixed up with another
    // shows in its value: at 0.5, "p0" gets 0.5 and "p39" gets 20.
    for (int i = 0; i < 40; ++i)
    {
        targets.push_back ({ "p" + juce::String (i), "Value" });
        children.add (makeProbeTree ("p" + juce::String (i), { 0.0, (double) (i + 1) }));
    }

    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.0, targets, children));

    auto* chain = dynamic_cast<parameter::dynamic_chain<1>*> (macro()->getHolder().getTarget());
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->getNumTargets(), 40);

    macro()->setValueNow (0.5);

    for (int i = 0; i < 40; ++i)
        EXPECT_DOUBLE_EQ (probeValue (node ("p" + juce::String (i))), 0.5 * (i + 1)) << i;
}

TEST_F (Connections, MacroParametersThatWouldDriveEachOtherAreRefused)
{
    // a.Macro drives b.Macro and pa, b.Macro drives a.Macro and pb: the chains would hold
    // each other's holders, so a value would recurse without end on the audio thread.
    build (makeNetworkTree ("net", { makeMacroContainer ("a", { 0.0, 1.0 }, 0.5, { { "b", "Macro" }, { "pa", "Value" } }),
                                      makeMacroContainer ("b", { 0.0, 1.0 }, 0.5, { { "a", "Macro" }, { "pb", "Value" } }),
                                      makeProbeTree ("pa"), makeProbeTree ("pb") }));

    // Only the connection that closes the loop is left out: each side keeps its probe.
    const auto drivesOther = [this] (const char* id) {
        for (const auto& c : macro (id)->getLiveConnections())
            if (c[ids::ParameterId].toString() == "Macro")
                return true;

        return false;
    };

    // The test does not fix which of the two connections is refused, as long as it is exactly one.
    // Of the four connections three stay live: both probes and one link between the containers.
    const bool aDrives = drivesOther ("a");
    const bool bDrives = drivesOther ("b");
    EXPECT_NE (aDrives, bDrives) << "exactly one side of the cycle is refused";
    EXPECT_EQ (macro ("a")->getLiveConnections().size() + macro ("b")->getLiveConnections().size(), 3);

    // The refused side (the container whose connection closes the loop) carries the error,
    // which names the loop; the container it would have driven carries none.
    EXPECT_EQ (network->getErrorRegistry().getError (aDrives ? node ("a") : node ("b")).code, (uint32_t) Error::OK);
    // If "a" still drives "b", it was the link from "b" back to "a" that was refused, so "b"
    // carries the error, and the other way round.
    const auto e = network->getErrorRegistry().getError (aDrives ? node ("b") : node ("a"));
    EXPECT_EQ (e.code, (uint32_t) Error::ConnectionWarning);
    EXPECT_EQ (e.actual, Error::connectionCycleSubKind);
    EXPECT_TRUE (network->getErrorRegistry().getErrorMessage().contains ("Connection would create a cycle: "));

    // Values flow (and end) through both sides; the kept side reaches the other's probe too.
    auto* kept = aDrives ? macro ("a") : macro ("b");
    // If "a" is the kept side, 0.3 goes to "pa" directly and to "pb" through the macro of "b". All
    // ranges are 0..1, so the number stays the same.
    kept->setValueNow (0.3);
    EXPECT_DOUBLE_EQ (probeValue (node ("pa")), 0.3);
    EXPECT_DOUBLE_EQ (probeValue (node ("pb")), 0.3);
}

TEST_F (Connections, AMacroConnectedToItselfIsRefused)
{
    // The only connection is the refused one, so the holder ends up without a target. Setting a
    // value then has to return and not call the macro again.
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, { { "net", "Macro" } }, { makeGainTree ("g", 1.0) }));
    EXPECT_EQ (macro()->getHolder().getTarget(), nullptr);
    macro()->setValueNow (0.4);
    EXPECT_EQ (network->getErrorRegistry().getError (node ("net")).actual, Error::connectionCycleSubKind);
}

TEST_F (Connections, AThousandConnectionsOnOneSourceLoadAndServeEveryTarget)
{
    Targets targets;
    juce::Array<juce::ValueTree> children;

    for (int i = 0; i < 100; ++i)
        children.add (makeProbeTree ("p" + juce::String (i), { 0.0, 2.0 }));

    // The index wraps at 100, so each probe is named by ten connections. Duplicates that are
    // already in a loaded tree are all kept and served, unlike a second addTarget() for the same
    // parameter.
    for (int i = 0; i < 1000; ++i)
        targets.push_back ({ "p" + juce::String (i % 100), "Value" });

    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.0, targets, children));

    EXPECT_EQ (macro()->getNumListeners(), 1000);
    EXPECT_LE (macro()->getNumRebuilds(), 2) << "loading folds the rebuilds";

    auto* chain = dynamic_cast<parameter::dynamic_chain<1>*> (macro()->getHolder().getTarget());
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->getNumTargets(), 1000);

    // A quarter of the range 0..2 is 0.5, and each of a probe's ten connections sends that same
    // value.
    macro()->setValueNow (0.25);

    for (int i = 0; i < 100; ++i)
        EXPECT_DOUBLE_EQ (probeValue (node ("p" + juce::String (i))), 0.5);
}

// The two ways in differ: the holder ignores such a value, while the macro parameter replaces it
// and sends the replacement.
TEST_F (Connections, NonFiniteValuesNeverReachATarget)
{
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, { { "a", "Value" }, { "b", "Value" } },
                            { makeProbeTree ("a", { 0.0, 10.0 }), makeProbeTree ("b") }));

    // Sent to the holder itself (as a modulation source does), such a value is dropped.
    const auto count = dynamic_cast<ProbeNode*> (node ("a"))->getObject().numValues.load();

    for (auto v : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity() })
        macro()->getHolder().call (v);

    EXPECT_EQ (dynamic_cast<ProbeNode*> (node ("a"))->getObject().numValues.load(), count);
    EXPECT_DOUBLE_EQ (probeValue (node ("a")), 5.0);

    // Set on the macro parameter, it stands for the macro's default (the start of its range).
    for (auto v : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity() })
    {
        // Going back to 0.5 first puts the probe at 5.0, so the 0.0 expected below has to come
        // from the non-finite value and is not left over from the previous round.
        macro()->setValueNow (0.5);
        macro()->setValueNow (v);
        EXPECT_DOUBLE_EQ (probeValue (node ("a")), 0.0) << v;
    }
}

TEST_F (Connections, HoldersAndChainsAllocateNothingWhileTheyForward)
{
    // Mixes an ordinary, an inverted and a raw target, so the different ways of forwarding a value
    // run while allocations are counted.
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, { { "a", "Value" }, { "b", "Value" }, { "r", "Value" } },
                            { makeProbeTree ("a", { 20.0, 20000.0, 0.0, 0.3 }), makeProbeTree ("b", { 1.0, 0.0 }),
                              makeProbeTree ("r", { 0.0, 1.0 }, "test.raw_probe") }));

    auto& holder = macro()->getHolder();
    // With a single target the holder might skip the chain, so the test makes sure that one is in
    // use before it counts.
    ASSERT_NE (dynamic_cast<parameter::dynamic_chain<1>*> (holder.getTarget()), nullptr);

    // Starts only now, because building the network and its chain may allocate. Only the
    // forwarding has to do without.
    const quor::test::ScopedAllocationCounter counter;

    for (int i = 0; i < 1000; ++i)
        holder.call (i / 1000.0);

    EXPECT_EQ (counter.getNumAllocations(), 0);
    // The last value sent is 999 / 1000, so this shows that the calls really reached a target and
    // the count of 0 does not come from an idle holder.
    EXPECT_DOUBLE_EQ (probeValue (node ("r")), 0.999);
}

} // namespace nodeflow::testfamily
