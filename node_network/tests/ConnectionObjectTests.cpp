// The script side of connections: connection objects, the connection operations of
// parameters (addConnectionFrom and friends) and of nodes (connectToBypass).

#include "ConnectionTestHelpers.h"

#include "node_network/connections/ConnectionBase.h"

#include <stdexcept>

namespace nodeflow::testfamily
{

// Calls the connection operations both by name, as a script does, and through the C++ methods,
// then checks what they left in the value trees. The tests build a small network in which a macro
// parameter drives, or could drive, a probe, a bypass or another macro. A connection shows in
// three places: the object handed back, the source's connections tree and the target's "Automated"
// marker, so an edit is usually checked in more than one of them. The helpers turn node ids into
// parameters and therefore need a network that is already built.
struct ConnectionObjects : public NetworkFixture
{
    // Looks the method up by name and calls it through its slot. The argument count has to match
    // exactly; a wrong name or count throws, which fails the test before slot -1 could be called.
    static juce::var call (quor::ApiClass& o, const char* name, juce::Array<juce::var> args = {})
    {
        int slot = -1, numArgs = -1;

        if (! o.findFunction (name, slot, numArgs) || numArgs != args.size())
            throw std::runtime_error (std::string ("no method ") + name);

        return o.callFunction (slot, args.getRawDataPointer(), args.size());
    }

    // Describes a source by node id and parameter id, the object form that addConnectionFrom and
    // connectToBypass take. The returned var holds a reference to the new object, so nobody has to
    // delete it.
    static juce::var sourceObject (const juce::String& nodeId, const juce::String& parameterId)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty (ids::ID, nodeId);
        o->setProperty (ids::ParameterId, parameterId);
        return juce::var (o);
    }

    // Index 0 is "Value" on a probe and "Macro" on a container from makeMacroContainer. The node
    // has to exist.
    Parameter* parameterOf (const juce::String& nodeId) const { return node (nodeId)->getParameterFromIndex (0); }

    // Null if the node is missing or its first parameter is not a macro parameter.
    NodeContainer::MacroParameter* macro (const juce::String& id) const { return macroOf (node (id)); }
};

TEST_F (ConnectionObjects, ADisconnectedConnectionReportsItselfGone)
{
    build (makeNetworkTree ("net", { makeMacroContainer ("src", { 0.0, 1.0 }, 0.5, {}), makeProbeTree ("p") }));

    // The var has to outlive the raw pointer taken from it below: it keeps the connection object
    // alive after the disconnect, when the object is still asked for its state.
    auto c = parameterOf ("p")->addConnectionFrom (sourceObject ("src", "Macro"));
    auto* connection = dynamic_cast<ConnectionBase*> (c.getObject());
    ASSERT_NE (connection, nullptr);

    EXPECT_TRUE ((bool) call (*connection, "isConnected"));
    EXPECT_EQ (call (*connection, "getTarget").getObject(), parameterOf ("p"));
    EXPECT_EQ (call (*connection, "getSourceNode", { false }).getObject(), node ("src"));
    EXPECT_EQ (call (*connection, "getSourceNode", { true }).getObject(), node ("src"));
    EXPECT_EQ ((int) call (*connection, "getConnectionType"), 0);
    EXPECT_FALSE (connection->targetWasDeleted());

    // Disconnecting returns undefined, while the source node of a dead connection is void. These
    // are two different states of a juce::var, so the checks are not interchangeable.
    EXPECT_TRUE (call (*connection, "disconnect").isUndefined());
    EXPECT_FALSE ((bool) call (*connection, "isConnected"));
    EXPECT_TRUE (connection->targetWasDeleted());
    EXPECT_TRUE (call (*connection, "getSourceNode", { false }).isVoid());
    EXPECT_FALSE (isAutomated (node ("p")));

    // A second disconnect does nothing.
    call (*connection, "disconnect");
    // The count is 0 after both calls, so the repeated disconnect neither fails nor touches the
    // tree again.
    EXPECT_EQ (macro ("src")->getConnectionsTree().getNumChildren(), 0);
}

TEST_F (ConnectionObjects, TheUpdateRateIsTheCommonContainersLastBlockWhileProfiling)
{
    // Source (a container with a macro) and target side by side in "box": box is the
    // common container. The root's macro driving a node inside it has none.
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, {},
                            { makeNodeTree ("container.chain", "box", { makeMacroContainer ("src", { 0.0, 1.0 }, 0.5, {}),
                                                                         makeProbeTree ("p") }),
                              makeProbeTree ("q") }));

    // Connecting "p" to "src" keeps both ends inside "box", while "q" is driven by the container
    // that holds it. Both vars stay in scope because the raw pointers below depend on them.
    const auto inBoxObject = parameterOf ("p")->addConnectionFrom (sourceObject ("src", "Macro"));
    const auto fromRootObject = parameterOf ("q")->addConnectionFrom (sourceObject ("net", "Macro"));
    auto* inBox = dynamic_cast<ConnectionBase*> (inBoxObject.getObject());
    auto* fromRoot = dynamic_cast<ConnectionBase*> (fromRootObject.getObject());
    ASSERT_NE (inBox, nullptr);
    ASSERT_NE (fromRoot, nullptr);

    EXPECT_EQ (inBox->getCommonContainer(), node ("box"));
    EXPECT_EQ (fromRoot->getCommonContainer(), nullptr);
    EXPECT_EQ (inBox->getUpdateRate(), 0) << "nothing reported yet";

    // Prepared for 256 samples but processed with 128, so an expected rate of 128 can only come
    // from the block that really ran, not from the prepared maximum.
    prepare (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();

    network->process (const_cast<float**> (buffer.getArrayOfWritePointers()), 2, 128);
    EXPECT_EQ ((int) call (*inBox, "getUpdateRate"), 0) << "profiling off: nothing is reported";

    // Switching profiling on reports nothing by itself; the rate appears with the next processed
    // block. The connection without a common container has nowhere to read it from and stays at 0.
    network->setCpuProfilingEnabled (true);
    network->process (const_cast<float**> (buffer.getArrayOfWritePointers()), 2, 128);
    EXPECT_EQ ((int) call (*inBox, "getUpdateRate"), 128);
    EXPECT_EQ ((int) call (*fromRoot, "getUpdateRate"), 0);
}

TEST_F (ConnectionObjects, AddConnectionFromRefusesSelfConnectionsAndMissingSourcesWithoutAMarker)
{
    build (makeNetworkTree ("net", { makeMacroContainer ("src", { 0.0, 1.0 }, 0.5, {}), makeProbeTree ("p") }));

    // The first source is aimed at its own macro, the other three at the probe. The last one names
    // a parameter that exists but belongs to a probe, not to a macro.
    const struct { const char* name; juce::var source; } cases[] = {
        { "itself", sourceObject ("src", "Macro") },
        { "missing node", sourceObject ("nobody", "Macro") },
        { "missing macro", sourceObject ("src", "NoSuchMacro") },
        { "not a source", sourceObject ("p", "Value") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Compared as a std::string, because comparing the two char pointers would test addresses
        // and not the text.
        auto* target = std::string (c.name) == "itself" ? macro ("src") : parameterOf ("p");
        // A refusal has to show in all three places: no object, no marker on the target and no
        // tree under the source. A marker left behind would show the parameter as driven with
        // nothing driving it.
        EXPECT_TRUE (target->addConnectionFrom (c.source).isVoid());
        EXPECT_FALSE ((bool) target->getTreeWithValue().getProperty (ids::Automated, false));
        EXPECT_EQ (macro ("src")->getConnectionsTree().getNumChildren(), 0);
    }

    // The parameter stays free for a real connection.
    EXPECT_TRUE (parameterOf ("p")->addConnectionFrom (sourceObject ("src", "Macro")).isObject());
    EXPECT_TRUE (isAutomated (node ("p")));

    // Already driven: a second source is refused.
    EXPECT_TRUE (parameterOf ("p")->addConnectionFrom (sourceObject ("net", "Macro")).isVoid());
}

// Passing false instead of a source object asks the target to drop its connection. That changes
// two trees, the source's connections and the target's marker, and both have to come back with a
// single undo.
TEST_F (ConnectionObjects, RemovingAConnectionFromTheTargetIsOneUndoStep)
{
    build (makeNetworkTree ("net", { makeMacroContainer ("src", { 0.0, 1.0 }, 0.5, { { "p", "Value" } }), makeProbeTree ("p") }));

    // Enabled after the build, so that the removal is the only step to undo and canUndo() has to
    // be false once it is taken back.
    auto* um = &enableUndo();

    EXPECT_TRUE (call (*parameterOf ("p"), "addConnectionFrom", { false }).isVoid());
    EXPECT_FALSE (isAutomated (node ("p")));
    EXPECT_EQ (macro ("src")->getConnectionsTree().getNumChildren(), 0);
    EXPECT_FALSE (parameterOf ("p")->getLastConnectionTree().isValid());

    ASSERT_TRUE (um->undo());
    EXPECT_TRUE (isAutomated (node ("p")));
    EXPECT_EQ (macro ("src")->getConnectionsTree().getNumChildren(), 1);
    EXPECT_FALSE (um->canUndo()) << "both changes were one step";
}

TEST_F (ConnectionObjects, ConnectToBypassAddsAndRemovesABypassConnection)
{
    build (makeNetworkTree ("net", { makeMacroContainer ("src", { 0.0, 1.0 }, 1.0, {}),
                                      makeNodeTree ("test.soft_bypass", "sb", { makeGainTree ("g", 1.0) }) }));

    call (*node ("sb"), "connectToBypass", { "src.Macro" });
    // A ValueTree is a handle to shared data, so this one variable shows the later removals and
    // additions without being fetched again.
    auto connections = macro ("src")->getConnectionsTree();
    ASSERT_EQ (connections.getNumChildren(), 1);
    EXPECT_EQ (connections.getChild (0)[ids::NodeId].toString(), "sb");
    EXPECT_EQ (connections.getChild (0)[ids::ParameterId].toString(), "Bypassed");
    EXPECT_EQ (node ("sb")->getDynamicBypassSource (true), "src.Macro");

    // The node runs while the macro is between 0.5 and 1: 0.2 lies below that and bypasses it, 0.8
    // lies inside and lets it run.
    macro ("src")->setValueNow (0.2);
    EXPECT_TRUE (node ("sb")->isBypassed());
    macro ("src")->setValueNow (0.8);
    EXPECT_FALSE (node ("sb")->isBypassed());

    // A value naming no source removes it.
    call (*node ("sb"), "connectToBypass", { "" });
    EXPECT_EQ (connections.getNumChildren(), 0);

    // The object form does the same; a node that is no container adds nothing.
    node ("sb")->connectToBypass (sourceObject ("src", "Macro"));
    EXPECT_EQ (connections.getNumChildren(), 1);
    // The old connection goes even though the new source is not accepted, so the count falls from
    // 1 to 0 and does not stay at 1.
    node ("sb")->connectToBypass (sourceObject ("g", "Gain"));
    EXPECT_EQ (connections.getNumChildren(), 0);
}

TEST_F (ConnectionObjects, ParametersFindTheConnectionAndTheMacrosThatDriveThem)
{
    // Two macros at different depths list the same probe: "net" at the root and "box" directly
    // around it. "q" is listed by neither and serves as the counterexample.
    build (makeMacroNetwork ({ 0.0, 1.0 }, 0.5, { { "p", "Value" } },
                            { makeMacroContainer ("box", { 0.0, 1.0 }, 0.5, { { "p", "Value" } }, { makeProbeTree ("p"), makeProbeTree ("q") }) }));

    auto* p = parameterOf ("p");
    const auto macros = p->getConnectedMacroParameters();
    ASSERT_EQ (macros.size(), 2);
    EXPECT_EQ (macros[0], macro ("box")) << "nearest first";
    EXPECT_EQ (macros[1], macro ("net"));
    EXPECT_TRUE (parameterOf ("q")->getConnectedMacroParameters().isEmpty());

    // With false the call only returns what an earlier search has stored, which is nothing yet.
    // With true it searches and keeps the result, so the order of these calls matters: the next
    // call with false returns the same tree.
    EXPECT_FALSE (p->getConnectionSourceTree (false).isValid());
    const auto found = p->getConnectionSourceTree (true);
    EXPECT_TRUE (found.hasType (ids::Connection));
    EXPECT_EQ (p->getConnectionSourceTree (false), found);
    EXPECT_TRUE (p->isModulated());

    // Both ends match, the container of a driving macro as well as the parameter's own node; an
    // unrelated sibling does not.
    EXPECT_TRUE (p->matchesConnection (node ("box")->getValueTree()));
    EXPECT_TRUE (p->matchesConnection (node ("p")->getValueTree()));
    EXPECT_FALSE (p->matchesConnection (node ("q")->getValueTree()));
}

TEST_F (ConnectionObjects, ADeletedMacroTakesTheConnectionThatTargetsItAlong)
{
    build (makeNetworkTree ("net", { makeMacroContainer ("src", { 0.0, 1.0 }, 0.5, {}), makeMacroContainer ("dst", { 0.0, 1.0 }, 0.5, {}) }));

    ASSERT_TRUE (macro ("dst")->addConnectionFrom (sourceObject ("src", "Macro")).isObject());
    ASSERT_TRUE (macro ("dst")->getConnectionSourceTree (true).isValid());

    // Only the parameter's tree is removed and the node "dst" stays in the graph, so the
    // connection has to react to the loss of the parameter itself and not just to that of its
    // node.
    auto parameters = node ("dst")->getValueTree().getChildWithName (ids::Parameters);
    parameters.removeChild (0, nullptr);
    EXPECT_EQ (macro ("src")->getConnectionsTree().getNumChildren(), 0);
}

} // namespace nodeflow::testfamily
