// Connections whose values would call each other without end (a control node that drives
// its own input, two that drive each other, a loop through a cable node, macro parameters of
// two containers, a clone node inside a clone that drives its own input) are refused one
// connection each, with an error that names the loop; the rest of the network runs. Each
// network file also holds a healthy control node that drives a gain, whose output is checked.

#include "ConnectionTestHelpers.h"
#include "HostileNetworkFiles.h"

#include "node_network/connections/ConnectionLoopCheck.h"
#include "node_network/nodes/ModulationSourceNode.h"
#include "quor_test/ThreadCpuTime.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <tuple>

namespace nodeflow::testfamily
{
namespace
{

const juce::String arrow (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));

/** The connections tree's child with the target, among the source's live connections. */
bool isLive (const ConnectionSourceManager& source, const juce::String& nodeId, const juce::String& parameterId)
{
    for (const auto& c : source.getLiveConnections())
        if (c[ids::NodeId].toString() == nodeId && c[ids::ParameterId].toString() == parameterId)
            return true;

    return false;
}

struct LoopCase
{
    const char* file;
    juce::StringArray loop;                 // the steps of the error text
    const char* sourceNode;                 // the node whose refused connection closes the loop: it carries the error
    const char* sourceParameter;            // its macro parameter, or empty for a node's output
    const char* refusedNode;                // the refused connection's target
    const char* refusedParameter;
};

ConnectionSourceManager* findSource (DspNetwork& network, const LoopCase& c)
{
    auto* node = network.getNodeWithId (c.sourceNode);

    if (node == nullptr)
        return nullptr;

    if (juce::String (c.sourceParameter).isNotEmpty())
        return dynamic_cast<ConnectionSourceManager*> (node->getParameterFromName (c.sourceParameter));

    return dynamic_cast<ConnectionSourceManager*> (node);
}

struct ParameterLoops : public NetworkFixture
{
};

TEST_F (ParameterLoops, EveryLoopOfAFileIsRefusedOnceAndTheRestRuns)
{
    const LoopCase cases[] = {
        { "loop_pma_self.xml", { "pma1.Value", "pma1.Value" }, "pma1", "", "pma1", "Value" },
        { "loop_pma_pair.xml", { "pma2.Value", "pma1.Value", "pma2.Value" }, "pma2", "", "pma1", "Value" },
        { "loop_through_cable.xml", { "pma2.Value", "pma1.Value", "norm.Value", "pma2.Value" }, "pma2", "", "pma1", "Value" },
        { "loop_macros_across_containers.xml", { "inner.B", "net.A", "inner.B" }, "inner", "B", "net", "A" },
        { "loop_clone_source_own_value.xml", { "cc.Value", "cc.Value" }, "cc", "", "cc", "Value" },
    };

    const auto input = makeNoise (2, 512, 7);
    juce::AudioBuffer<float> reference (input);
    reference.applyGain (0.25f); // the healthy pma sets the gain's "Value" to 0.25

    for (const auto& c : cases)
    {
        const auto tree = readNetworkFile (hostileNetworkFolder().getChildFile (c.file));
        ASSERT_TRUE (tree.isValid()) << c.file;

        juce::String error, errorOnTarget;
        bool refusedIsLive = true, healthyIsLive = false;
        juce::AudioBuffer<float> output;

        // A value that called itself would run this small stack out long before it ended.
        runWithStack (256 * 1024, [&]
        {
            build (tree.createCopy());
            prepare (44100.0, 512);

            if (auto* source = findSource (*network, c))
                refusedIsLive = isLive (*source, c.refusedNode, c.refusedParameter);

            if (auto* healthy = dynamic_cast<ConnectionSourceManager*> (node ("hp")))
                healthyIsLive = isLive (*healthy, "hm", "Value");

            error = network->getErrorRegistry().getErrorMessage (node (c.sourceNode));

            if (juce::String (c.refusedNode) != c.sourceNode)
                errorOnTarget = network->getErrorRegistry().getErrorMessage (node (c.refusedNode));
            output = processCopy (*network, input);
            network = nullptr;
        });

        EXPECT_EQ (error, juce::String (c.sourceNode) + " - Connection would create a cycle: " + c.loop.joinIntoString (arrow)) << c.file;
        EXPECT_EQ (errorOnTarget, "") << c.file << ": the refused connection's target carries no error of the source's loop";
        EXPECT_FALSE (refusedIsLive) << c.file << ": the loop's connection is left out";
        EXPECT_TRUE (healthyIsLive) << c.file;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_FLOAT_EQ (output.getSample (ch, i), reference.getSample (ch, i)) << c.file << " " << ch << " " << i;
    }
}

TEST_F (ParameterLoops, AConnectionAddedLaterThatClosesALoopIsTheOneRefused)
{
    const auto tree = readNetworkFile (hostileNetworkFolder().getChildFile ("loop_pma_pair.xml"));
    auto copy = tree.createCopy();

    // pma2 drives nothing at first; then a script adds pma2 -> pma1.Value.
    auto root = copy.getChild (0);
    auto pma2 = root.getChildWithName (ids::Nodes).getChildWithProperty (ids::ID, "pma2");
    pma2.getChildWithName (ids::ModulationTargets).removeAllChildren (nullptr);

    build (copy);
    prepare (44100.0, 512);
    auto* first = dynamic_cast<ModulationSourceNode*> (node ("pma1"));
    auto* second = dynamic_cast<ModulationSourceNode*> (node ("pma2"));
    ASSERT_TRUE (isLive (*first, "pma2", "Value"));

    second->addTarget (node ("pma1")->getParameterFromName ("Value"));
    EXPECT_FALSE (isLive (*second, "pma1", "Value")) << "the connection made second closes the loop";
    EXPECT_TRUE (isLive (*first, "pma2", "Value"));
    EXPECT_EQ (network->getErrorRegistry().getNumErrorsThatStopProcessing(), 0);

    // The error is on the node whose new connection closed the loop, not on its target.
    EXPECT_EQ (network->getErrorRegistry().getErrorMessage (node ("pma2")),
               "pma2 - Connection would create a cycle: pma2.Value" + arrow + "pma1.Value" + arrow + "pma2.Value");
    EXPECT_EQ (network->getErrorRegistry().getError (node ("pma1")).code, (uint32_t) Error::OK);

    // Taking the connection away again clears the error with it.
    second->getConnectionsTree().removeAllChildren (nullptr);
    EXPECT_EQ (network->getErrorRegistry().getError (node ("pma2")).code, (uint32_t) Error::OK);

    // The kept side still drives: pma1's value reaches pma2's output holder, which drives nothing.
    node ("pma1")->getParameterFromName ("Value")->setValueNow (0.75);
    EXPECT_DOUBLE_EQ (node ("pma2")->getParameterFromName ("Value")->getValue(), 0.75);
}

// p0 -> p1 -> ... -> p299: acyclic, so every connection is live however many sources a
// value passes. A value set on p0 runs down the chain until it would nest deeper than the
// holders allow on one thread; there it stops (counted), and the stack holds.
TEST_F (ParameterLoops, ALongChainOfControlNodesIsKeptWholeAndItsValueStopsBeforeTheStackEnds)
{
    const int numNodes = 300;
    const int lastReached = parameter::dynamic_base_holder::maxNestedCalls;
    juce::Array<juce::ValueTree> children;

    for (int i = 0; i < numNodes; ++i)
    {
        auto n = makeNodeTree ("control.pma", "p" + juce::String (i));

        if (i < numNodes - 1)
        {
            juce::ValueTree targets (ids::ModulationTargets);
            targets.appendChild (makeConnectionTree ("p" + juce::String (i + 1), "Value"), nullptr);
            n.appendChild (targets, nullptr);
        }

        children.add (n);
    }

    juce::StringArray errors;
    int numLive = 0;
    double reachedValue = 0.0, beyondValue = 0.0;
    const auto droppedBefore = parameter::dynamic_base_holder::getNumCallsDroppedTooDeep();

    // The smallest stack an audio thread of a host is given (512 kB).
    runWithStack (512 * 1024, [&]
    {
        build (makeNetworkTree ("net", children));
        prepare (44100.0, 512);
        node ("p0")->getParameterFromName ("Value")->setValueNow (0.5);

        for (int i = 0; i < numNodes; ++i)
        {
            if (auto text = network->getErrorRegistry().getErrorMessage (node ("p" + juce::String (i))); text.isNotEmpty())
                errors.add (text);

            if (i < numNodes - 1 && isLive (*dynamic_cast<ConnectionSourceManager*> (node ("p" + juce::String (i))), "p" + juce::String (i + 1), "Value"))
                ++numLive;
        }

        reachedValue = node ("p" + juce::String (lastReached))->getParameterFromName ("Value")->getValue();
        beyondValue = node ("p" + juce::String (lastReached + 1))->getParameterFromName ("Value")->getValue();
        network = nullptr;
    });

    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    EXPECT_EQ (numLive, numNodes - 1);
    EXPECT_DOUBLE_EQ (reachedValue, 0.5);
    EXPECT_NE (beyondValue, 0.5);
    EXPECT_EQ (parameter::dynamic_base_holder::getNumCallsDroppedTooDeep(), droppedBefore + 1);
}

/** A node tree with its "Value" parameter (0..1) set. */
juce::ValueTree makeValueNode (const juce::String& path, const juce::String& id, double value)
{
    auto n = makeNodeTree (path, id);
    juce::ValueTree parameters (ids::Parameters);
    parameters.appendChild (makeParameterTree ("Value", { 0.0, 1.0 }, value), nullptr);
    n.appendChild (parameters, nullptr);
    return n;
}

// A crossfader whose second output drives its own input: that output is refused, the first
// one goes on sending its fade value (0.7 at 0.3).
TEST_F (ParameterLoops, AMultiOutputNodeKeepsItsHealthyOutputsWhenOneIsRefused)
{
    auto xf = makeValueNode ("control.xfader", "xf", 0.3);
    juce::ValueTree outputs (ids::SwitchTargets);

    for (const auto* target : { "hm", "xf" })
    {
        juce::ValueTree output (ids::SwitchTarget), connections (ids::Connections);
        connections.appendChild (makeConnectionTree (target, "Value"), nullptr);
        output.appendChild (connections, nullptr);
        outputs.appendChild (output, nullptr);
    }

    xf.appendChild (outputs, nullptr);
    addNodeProperty (xf, "NumParameters", 2);

    juce::String error;
    double healthy = -1.0;

    runWithStack (256 * 1024, [&]
    {
        // The fader's stored value reaches the healthy output when the network is built.
        build (makeNetworkTree ("net", { xf, makeValueNode ("math.mul", "hm", 1.0) }));
        prepare (44100.0, 512);
        healthy = node ("hm")->getParameterFromName ("Value")->getValue();
        error = network->getErrorRegistry().getErrorMessage (node ("xf"));
        network = nullptr;
    });

    EXPECT_NEAR (healthy, 0.7, 1e-9);
    EXPECT_EQ (error, "xf - Connection would create a cycle: xf.Value" + arrow + "xf.Value");
}

// Rings through an output of a crossfader (its second output drives a line of 1 or 2 control
// nodes whose last drives the fader's "Value"; its first output drives a healthy node): the
// connection added after the build closes the ring, from the fader's output or from the last
// control node. It is refused, its error is on the node it starts from, and no other node of
// the ring carries one.
TEST_F (ParameterLoops, TheConnectionThatClosesARingThroughAFaderOutputCarriesTheErrorOnItsSourceNode)
{
    struct Case
    {
        int numControlNodes;
        bool closedByTheFader; // else by the last control node
    };

    const Case cases[] = { { 1, true }, { 1, false }, { 2, true }, { 2, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numControlNodes) + (c.closedByTheFader ? " control nodes, closed by the fader" : " control nodes, closed by the last"));

        juce::StringArray line { "xf" };

        for (int i = 1; i <= c.numControlNodes; ++i)
            line.add ("p" + juce::String (i));

        auto xf = makeValueNode ("control.xfader", "xf", 0.3);
        juce::ValueTree outputs (ids::SwitchTargets);

        for (const auto* target : { "hm", "p1" })
        {
            juce::ValueTree output (ids::SwitchTarget), connections (ids::Connections);

            if (juce::String (target) == "hm" || ! c.closedByTheFader)
                connections.appendChild (makeConnectionTree (target, "Value"), nullptr);

            output.appendChild (connections, nullptr);
            outputs.appendChild (output, nullptr);
        }

        xf.appendChild (outputs, nullptr);
        addNodeProperty (xf, "NumParameters", 2);

        juce::Array<juce::ValueTree> children { xf, makeValueNode ("math.mul", "hm", 1.0) };

        for (int i = 1; i <= c.numControlNodes; ++i)
        {
            auto n = makeNodeTree ("control.pma", line[i]);
            juce::ValueTree targets (ids::ModulationTargets);
            const bool isLast = i == c.numControlNodes;

            if (! isLast || c.closedByTheFader)
                targets.appendChild (makeConnectionTree (isLast ? "xf" : line[i + 1], "Value"), nullptr);

            n.appendChild (targets, nullptr);
            children.add (n);
        }

        const auto closer = c.closedByTheFader ? juce::String ("xf") : line[line.size() - 1];
        juce::String closingError;
        juce::StringArray otherErrors;

        runWithStack (256 * 1024, [&]
        {
            build (makeNetworkTree ("net", children));
            prepare (44100.0, 512);

            EXPECT_EQ (network->getErrorRegistry().getErrorMessage (node (closer)), "") << "the open ring has no error";

            if (c.closedByTheFader)
                node ("xf")->getValueTree().getChildWithName (ids::SwitchTargets).getChild (1)
                    .getChildWithName (ids::Connections).appendChild (makeConnectionTree ("p1", "Value"), nullptr);
            else if (auto* last = dynamic_cast<ConnectionSourceManager*> (node (closer)))
                last->addTarget (node ("xf")->getParameterFromName ("Value"));

            prepare (44100.0, 256);
            closingError = network->getErrorRegistry().getErrorMessage (node (closer));

            for (const auto& id : line)
                if (auto text = network->getErrorRegistry().getErrorMessage (node (id)); text.isNotEmpty() && id != closer)
                    otherErrors.add (text);

            network = nullptr;
        });

        EXPECT_TRUE (closingError.startsWith (closer + " - Connection would create a cycle: ")) << closingError;
        EXPECT_TRUE (otherErrors.isEmpty()) << otherErrors.joinIntoString ("\n");
    }
}

/** What a ring of control nodes (each driving the next one's "Value", the last the first's)
    left after its build and two prepares, and the thread CPU time they took. */
struct RingRun
{
    juce::StringArray errors; // every error text on a node of the ring
    int numLive = 0;          // the ring's connections that stayed live
    double cpuSeconds = 0.0;
};

RingRun buildRing (NetworkFixture& f, int numNodes)
{
    const auto idOf = [] (int i) { return "p" + juce::String (i); };
    juce::Array<juce::ValueTree> children;

    for (int i = 0; i < numNodes; ++i)
    {
        auto n = makeNodeTree ("control.pma", idOf (i));
        juce::ValueTree targets (ids::ModulationTargets);
        targets.appendChild (makeConnectionTree (idOf ((i + 1) % numNodes), "Value"), nullptr);
        n.appendChild (targets, nullptr);
        children.add (n);
    }

    const auto tree = makeNetworkTree ("net", children);
    RingRun r;

    runWithStack (512 * 1024, [&]
    {
        r.cpuSeconds = quor::test::threadSecondsFor ([&]
        {
            f.build (tree);
            f.prepare (44100.0, 512);
            f.prepare (44100.0, 256); // a second prepare checks nothing twice
        });
        f.node ("p0")->getParameterFromName ("Value")->setValueNow (0.5);

        for (int i = 0; i < numNodes; ++i)
        {
            auto* n = f.node (idOf (i));

            if (auto text = f.network->getErrorRegistry().getErrorMessage (n); text.isNotEmpty())
                r.errors.add (text);

            if (isLive (*dynamic_cast<ConnectionSourceManager*> (n), idOf ((i + 1) % numNodes), "Value"))
                ++r.numLive;
        }

        f.network = nullptr;
    });

    return r;
}

// 4,096 control nodes in a ring: the connection that closes it is refused with its error,
// the others stay live, within a bound of the thread's CPU time that the old walk per
// connection (cubic in the nodes) could not meet.
TEST_F (ParameterLoops, ARingOf4096ControlNodesIsRefusedOnceInBoundedTime)
{
    const auto ring = buildRing (*this, 4096);

    ASSERT_EQ (ring.errors.size(), 1) << ring.errors.joinIntoString ("\n");
    EXPECT_TRUE (ring.errors[0].contains ("Connection would create a cycle: ")) << ring.errors[0];
    EXPECT_EQ (ring.numLive, 4095);
    EXPECT_LT (ring.cpuSeconds, 20.0);
}

// The build and prepare of a ring grows with its nodes, not with their square: four times
// the nodes take less than eight times the thread CPU time (a square would take sixteen).
// Both rings are measured in this run, so the ratio holds on a slow or loaded machine; each
// is taken at its fastest of three runs, the two sizes taking turns (a loaded machine's
// shared caches slow a single run by more than the margin, the small and the big ring alike).
TEST_F (ParameterLoops, ARingsBuildAndPrepareGrowsLinearlyWithItsNodes)
{
    const auto seconds = [this] (int numNodes)
    {
        const auto ring = buildRing (*this, numNodes);
        EXPECT_EQ (ring.errors.size(), 1) << ring.errors.joinIntoString ("\n");
        EXPECT_EQ (ring.numLive, numNodes - 1);
        return ring.cpuSeconds;
    };

    const auto growth = quor::test::growthOfLeast ([&] { return seconds (1024); }, [&] { return seconds (4096); });

    std::cout << "[ figures  ] ring build and prepare: 4,096 nodes against 1,024, thread time ratio " << growth << std::endl;
    EXPECT_LT (growth, 8.0);
}

/** A ring member: a control node (its output drives the next member) or a container whose
    macro parameter does. */
enum class RingMember
{
    modulationNode,
    cableNode,
    macro
};

struct RingCase
{
    const char* name;
    std::vector<RingMember> members; // member i drives member i + 1, the last the first
    int closer;                      // the member whose connection is added last, closing the ring
};

juce::String ringId (int i) { return "r" + juce::String (i); }

juce::String ringParameter (RingMember m) { return m == RingMember::macro ? "Macro" : "Value"; }

/** The tree of member i, driving the next member unless it is the closer (whose connection
    closes the ring and is added after the build). */
juce::ValueTree makeRingMember (const RingCase& c, int i)
{
    const auto numMembers = (int) c.members.size();
    const auto next = (i + 1) % numMembers;
    Targets targets;

    if (i != c.closer)
        targets.push_back ({ ringId (next), ringParameter (c.members[(size_t) next]) });

    if (c.members[(size_t) i] == RingMember::macro)
        return makeMacroContainer (ringId (i), { 0.0, 1.0 }, 0.5, targets);

    auto n = makeNodeTree (c.members[(size_t) i] == RingMember::modulationNode ? "control.pma" : "control.normaliser", ringId (i));
    juce::ValueTree connections (ids::ModulationTargets);

    for (const auto& [nodeId, parameterId] : targets)
        connections.appendChild (makeConnectionTree (nodeId, parameterId), nullptr);

    n.appendChild (connections, nullptr);
    return n;
}

ConnectionSourceManager* ringSource (NetworkFixture& f, RingMember m, int i)
{
    auto* n = f.node (ringId (i));

    if (n == nullptr)
        return nullptr;

    if (m == RingMember::macro)
        return dynamic_cast<ConnectionSourceManager*> (n->getParameterFromName ("Macro"));

    return dynamic_cast<ConnectionSourceManager*> (n);
}

// Rings of 2, 3 and 5 members through every kind of place a value passes at once (control
// nodes, cable nodes, containers' macro parameters, and mixed): all but one member's
// connection are built and prepared, then that connection is added (from the first, a middle
// or the last member of the network). It closes the ring, so it is the one refused, also
// after a further prepare, and the error is on its source's node (the node the closing
// connection starts from), with the loop named from that source; every other member stays
// free of errors and keeps its connection live.
TEST_F (ParameterLoops, TheConnectionThatClosesARingCarriesTheErrorOnItsSourceNode)
{
    using M = RingMember;

    const RingCase cases[] = {
        { "two control nodes, closed by the last", { M::modulationNode, M::modulationNode }, 1 },
        { "two control nodes, closed by the first", { M::modulationNode, M::modulationNode }, 0 },
        { "three control nodes, closed by the last", { M::modulationNode, M::modulationNode, M::modulationNode }, 2 },
        { "three control nodes, closed by the first", { M::modulationNode, M::modulationNode, M::modulationNode }, 0 },
        { "five control nodes, closed by the last", { M::modulationNode, M::modulationNode, M::modulationNode, M::modulationNode, M::modulationNode }, 4 },
        { "five control nodes, closed in the middle", { M::modulationNode, M::modulationNode, M::modulationNode, M::modulationNode, M::modulationNode }, 2 },
        { "two cable nodes, closed by the last", { M::cableNode, M::cableNode }, 1 },
        { "three cable nodes, closed by the first", { M::cableNode, M::cableNode, M::cableNode }, 0 },
        { "five cable nodes, closed by the last", { M::cableNode, M::cableNode, M::cableNode, M::cableNode, M::cableNode }, 4 },
        { "five cable nodes, closed in the middle", { M::cableNode, M::cableNode, M::cableNode, M::cableNode, M::cableNode }, 3 },
        { "two macros, closed by the last", { M::macro, M::macro }, 1 },
        { "two macros, closed by the first", { M::macro, M::macro }, 0 },
        { "three macros, closed by the last", { M::macro, M::macro, M::macro }, 2 },
        { "three macros, closed in the middle", { M::macro, M::macro, M::macro }, 1 },
        { "five macros, closed by the last", { M::macro, M::macro, M::macro, M::macro, M::macro }, 4 },
        { "five macros, closed by the first", { M::macro, M::macro, M::macro, M::macro, M::macro }, 0 },
        { "control node and macro, closed by the macro", { M::modulationNode, M::macro }, 1 },
        { "control node and macro, closed by the control node", { M::modulationNode, M::macro }, 0 },
        { "macro, cable node, control node, closed by the cable node", { M::macro, M::cableNode, M::modulationNode }, 1 },
        { "five mixed, closed by a macro", { M::modulationNode, M::macro, M::cableNode, M::macro, M::macro }, 4 },
        { "five mixed, closed by a control node", { M::macro, M::cableNode, M::macro, M::modulationNode, M::modulationNode }, 3 },
        { "five mixed, closed by the first", { M::cableNode, M::macro, M::modulationNode, M::macro, M::cableNode }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto numMembers = (int) c.members.size();
        const auto closer = c.closer;
        const auto next = [numMembers] (int i) { return (i + 1) % numMembers; };
        const auto label = [&c] (int i) { return ringId (i) + "." + ringParameter (c.members[(size_t) i]); };
        juce::Array<juce::ValueTree> children;

        for (int i = 0; i < numMembers; ++i)
            children.add (makeRingMember (c, i));

        juce::StringArray errors, loop;
        juce::String closingError, closingErrorAfterPrepare;
        int numLiveBefore = 0, numLiveAfter = 0;
        bool closingIsLive = true;

        for (int i = 0; i <= numMembers; ++i)
            loop.add (label ((closer + i) % numMembers));

        runWithStack (256 * 1024, [&]
        {
            build (makeNetworkTree ("net", children));
            prepare (44100.0, 512);

            const auto countLive = [&]
            {
                int n = 0;

                for (int i = 0; i < numMembers; ++i)
                    if (auto* s = ringSource (*this, c.members[(size_t) i], i); s != nullptr && i != closer)
                        n += isLive (*s, ringId (next (i)), ringParameter (c.members[(size_t) next (i)])) ? 1 : 0;

                return n;
            };

            numLiveBefore = countLive();

            auto* closing = ringSource (*this, c.members[(size_t) closer], closer);
            auto* closedNode = node (ringId (next (closer)));

            if (closing != nullptr && closedNode != nullptr)
                closing->addTarget (closedNode->getParameterFromName (ringParameter (c.members[(size_t) next (closer)])));

            closingError = network->getErrorRegistry().getErrorMessage (node (ringId (closer)));
            prepare (44100.0, 256);

            if (closing != nullptr)
                closingIsLive = isLive (*closing, ringId (next (closer)), ringParameter (c.members[(size_t) next (closer)]));

            numLiveAfter = countLive();
            closingErrorAfterPrepare = network->getErrorRegistry().getErrorMessage (node (ringId (closer)));

            for (int i = 0; i < numMembers; ++i)
                if (auto text = network->getErrorRegistry().getErrorMessage (node (ringId (i))); text.isNotEmpty() && i != closer)
                    errors.add (text);

            // A value set anywhere in the ring ends (on this small stack).
            for (int i = 0; i < numMembers; ++i)
                if (auto* p = node (ringId (i))->getParameterFromName (ringParameter (c.members[(size_t) i])))
                    p->setValueNow (0.25);

            network = nullptr;
        });

        const auto expectedError = ringId (closer) + " - Connection would create a cycle: " + loop.joinIntoString (arrow);
        EXPECT_EQ (numLiveBefore, numMembers - 1) << "the open ring is built whole";
        EXPECT_FALSE (closingIsLive) << "the connection that closes the ring is left out";
        EXPECT_EQ (numLiveAfter, numMembers - 1) << "the ring's other connections stay live";
        EXPECT_EQ (closingError, expectedError) << "when the connection is added";
        EXPECT_EQ (closingErrorAfterPrepare, expectedError) << "after a further prepare";
        EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    }
}

/** The edges of a ring through a clone container "cl" of three clones (each a chain "c<k>"
    holding a control node "ip<k>"), with a clone cable node "cc" beside it that drives
    "ip0.Value" (and so the same parameter in every clone) and follows "cl.NumClones". */
enum class CloneRing
{
    inside,      // ip<k> -> cl.NumClones
    beside,      // ip<k> -> p.Value, p -> cl.NumClones
    throughMacro // ip<k> -> net.Macro, net.Macro -> cl.NumClones
};

struct CloneRingCase
{
    const char* name;
    CloneRing ring;
    const char* closer; // "ip" (the connection made in the first clone, so in every clone), "cc", "p" or "net"
    juce::StringArray loop; // the error's steps; "ip#" stands for the closing clone's node
    const char* cloneSource = "control.clone_cable"; // the node "cc"
};

struct CloneRingNetwork
{
    const CloneRingCase& c;

    bool closes (const juce::String& source) const { return source == c.closer; }

    juce::String clonedTarget() const
    {
        return c.ring == CloneRing::inside ? "cl.NumClones" : c.ring == CloneRing::beside ? "p.Value" : "net.Macro";
    }

    static juce::ValueTree targetsOf (const juce::StringArray& labels)
    {
        juce::ValueTree targets (ids::ModulationTargets);

        for (const auto& l : labels)
            targets.appendChild (makeConnectionTree (l.upToFirstOccurrenceOf (".", false, false), l.fromFirstOccurrenceOf (".", false, false)), nullptr);

        return targets;
    }

    juce::ValueTree makeTree() const
    {
        juce::Array<juce::ValueTree> clones;

        for (int k = 0; k < 3; ++k)
        {
            auto ip = makeNodeTree ("control.pma", "ip" + juce::String (k));
            ip.appendChild (targetsOf (closes ("ip") ? juce::StringArray() : juce::StringArray (clonedTarget())), nullptr);
            clones.add (makeNodeTree ("container.chain", "c" + juce::String (k), { ip }));
        }

        auto cl = makeNodeTree ("container.clone", "cl", clones);
        juce::ValueTree parameters (ids::Parameters);
        parameters.appendChild (makeParameterTree ("NumClones", { 1.0, 16.0, 1.0 }, 3.0), nullptr);
        cl.appendChild (parameters, nullptr);

        auto cc = makeNodeTree (c.cloneSource, "cc");
        cc.appendChild (targetsOf (closes ("cc") ? juce::StringArray() : juce::StringArray ("ip0.Value")), nullptr);

        juce::Array<juce::ValueTree> children { cl, cc };

        if (c.ring == CloneRing::beside)
        {
            auto p = makeNodeTree ("control.pma", "p");
            p.appendChild (targetsOf (closes ("p") ? juce::StringArray() : juce::StringArray ("cl.NumClones")), nullptr);
            children.add (p);
        }

        if (c.ring != CloneRing::throughMacro)
            return makeNetworkTree ("net", children);

        Targets macroTargets;

        if (! closes ("net"))
            macroTargets.push_back ({ "cl", "NumClones" });

        return makeMacroNetwork ({ 0.0, 1.0 }, 0.5, macroTargets, children);
    }

    /** The ring's sources with the target each drives: (source node, target node, target
        parameter); the source "net" is the network's macro. */
    struct Edge
    {
        juce::String source, targetNode, targetParameter;
    };

    std::vector<Edge> edges() const
    {
        const auto target = clonedTarget();
        std::vector<Edge> e { { "cc", "ip0", "Value" } };

        for (int k = 0; k < 3; ++k)
            e.push_back ({ "ip" + juce::String (k), target.upToFirstOccurrenceOf (".", false, false), target.fromFirstOccurrenceOf (".", false, false) });

        if (c.ring == CloneRing::beside)
            e.push_back ({ "p", "cl", "NumClones" });

        if (c.ring == CloneRing::throughMacro)
            e.push_back ({ "net", "cl", "NumClones" });

        return e;
    }

    bool isClosing (const Edge& e) const { return e.source.startsWith (c.closer); }
};

ConnectionSourceManager* cloneRingSource (NetworkFixture& f, const juce::String& id)
{
    if (id == "net")
        return dynamic_cast<ConnectionSourceManager*> (f.node ("net")->getParameterFromName ("Macro"));

    return dynamic_cast<ConnectionSourceManager*> (f.node (id));
}

// Rings through a clone container's "NumClones": the count reaches the clone cable node that
// serves the container, which drives a control node in every clone, which drives the count
// back (itself, through a control node beside the container, or through the network's macro
// parameter). All but the closing connection are built and prepared, then it is added: from
// the clone cable, from the control node beside, from the macro, or from the control node in
// the first clone (the clones copy it, so each clone's node is a source that closes a ring of
// its own). Each closing connection is refused with the error on its source's node, also
// after a further prepare; every other connection stays live and carries no error, and a
// value set anywhere ends. The registry keeps one custom text, the last loop refused: each
// clone's node shows its own id before the loop of one of the clones.
TEST_F (ParameterLoops, TheConnectionThatClosesARingThroughACloneCountCarriesTheErrorOnItsSourceNode)
{
    using R = CloneRing;

    const CloneRingCase cases[] = {
        { "a clone's node drives the count, closed in the first clone", R::inside, "ip", { "ip#.Value", "cl.NumClones", "cc (NumClones)", "ip#.Value" } },
        { "a clone's node drives the count, closed by the clone cable", R::inside, "cc", { "cc (NumClones)", "ip0.Value", "cl.NumClones", "cc (NumClones)" } },
        { "a node beside drives the count, closed by it", R::beside, "p", { "p.Value", "cl.NumClones", "cc (NumClones)", "ip0.Value", "p.Value" } },
        { "a node beside drives the count, closed in the first clone", R::beside, "ip", { "ip#.Value", "p.Value", "cl.NumClones", "cc (NumClones)", "ip#.Value" } },
        { "a node beside drives the count, closed by the clone cable", R::beside, "cc", { "cc (NumClones)", "ip0.Value", "p.Value", "cl.NumClones", "cc (NumClones)" } },
        { "a macro drives the count, closed by the macro", R::throughMacro, "net", { "net.Macro", "cl.NumClones", "cc (NumClones)", "ip0.Value", "net.Macro" } },
        { "a macro drives the count, closed in the first clone", R::throughMacro, "ip", { "ip#.Value", "net.Macro", "cl.NumClones", "cc (NumClones)", "ip#.Value" } },
        { "a macro drives the count, closed by the clone cable", R::throughMacro, "cc", { "cc (NumClones)", "ip0.Value", "net.Macro", "cl.NumClones", "cc (NumClones)" } },
        // Every kind of clone source node follows the count.
        { "a clone forward node, closed in the first clone", R::inside, "ip", { "ip#.Value", "cl.NumClones", "cc (NumClones)", "ip#.Value" }, "control.clone_forward" },
        { "a clone forward node, closed by it", R::beside, "cc", { "cc (NumClones)", "ip0.Value", "p.Value", "cl.NumClones", "cc (NumClones)" }, "control.clone_forward" },
        { "a clone pack node, closed in the first clone", R::throughMacro, "ip", { "ip#.Value", "net.Macro", "cl.NumClones", "cc (NumClones)", "ip#.Value" }, "control.clone_pack" },
        { "a clone pack node, closed by it", R::inside, "cc", { "cc (NumClones)", "ip0.Value", "cl.NumClones", "cc (NumClones)" }, "control.clone_pack" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const CloneRingNetwork ring { c };
        const auto edges = ring.edges();

        struct Seen
        {
            juce::StringArray liveBefore, liveAfterAdding, liveAfterPrepare;
            std::map<juce::String, juce::String> errorsAfterAdding, errorsAfterPrepare;
            juce::String customTextAfterAdding, customTextAfterPrepare;
        } seen;

        const auto collect = [&] (juce::StringArray& live, std::map<juce::String, juce::String>& errors, juce::String& customText)
        {
            for (const auto& e : edges)
            {
                if (auto* s = cloneRingSource (*this, e.source); s != nullptr && isLive (*s, e.targetNode, e.targetParameter))
                    live.add (e.source);

                const auto error = network->getErrorRegistry().getError (node (e.source));

                if (error.code == (uint32_t) Error::ConnectionWarning && error.actual == Error::connectionCycleSubKind)
                    errors[e.source] = network->getErrorRegistry().getErrorMessage (node (e.source));
                else if (error.code != (uint32_t) Error::OK)
                    errors[e.source] = "another error: " + network->getErrorRegistry().getErrorMessage (node (e.source));
            }

            customText = network->getErrorRegistry().getCustomMessage();
        };

        runWithStack (256 * 1024, [&]
        {
            build (ring.makeTree());
            prepare (44100.0, 512);
            std::map<juce::String, juce::String> none;
            juce::String noText;
            collect (seen.liveBefore, none, noText);
            EXPECT_TRUE (none.empty());

            const auto closing = std::find_if (edges.begin(), edges.end(), [&] (const auto& e) { return ring.isClosing (e); });

            if (auto* s = cloneRingSource (*this, closing->source))
                if (auto* target = node (closing->targetNode))
                    s->addTarget (target->getParameterFromName (closing->targetParameter));

            collect (seen.liveAfterAdding, seen.errorsAfterAdding, seen.customTextAfterAdding);
            prepare (44100.0, 256);
            collect (seen.liveAfterPrepare, seen.errorsAfterPrepare, seen.customTextAfterPrepare);

            // A value set anywhere in the ring ends (on this small stack).
            for (const auto& e : edges)
                if (auto* n = node (e.source))
                    for (int i = 0; i < n->getNumParameters(); ++i)
                        n->getParameterFromIndex (i)->setValueNow (0.25);

            node ("cl")->getParameterFromName ("NumClones")->setValueNow (2.0);
            network = nullptr;
        });

        juce::StringArray open, loops;

        for (const auto& e : edges)
        {
            if (! ring.isClosing (e))
            {
                open.add (e.source);
                continue;
            }

            auto loop = c.loop;

            for (auto& step : loop)
                step = step.replace ("ip#", e.source);

            loops.add ("Connection would create a cycle: " + loop.joinIntoString (arrow));
        }

        EXPECT_EQ (seen.liveBefore.joinIntoString (" "), open.joinIntoString (" ")) << "the open ring is built whole";
        EXPECT_EQ (seen.liveAfterAdding.joinIntoString (" "), open.joinIntoString (" ")) << "every closing connection is left out";
        EXPECT_EQ (seen.liveAfterPrepare.joinIntoString (" "), open.joinIntoString (" ")) << "after a further prepare";

        for (const auto& [when, errors, customText] : { std::tuple { "when the connection is added", &seen.errorsAfterAdding, seen.customTextAfterAdding },
                                                        std::tuple { "after a further prepare", &seen.errorsAfterPrepare, seen.customTextAfterPrepare } })
        {
            SCOPED_TRACE (when);
            EXPECT_TRUE (loops.contains (customText)) << customText << "\nnot one of\n" << loops.joinIntoString ("\n");

            std::map<juce::String, juce::String> expected;

            for (const auto& e : edges)
                if (ring.isClosing (e))
                    expected[e.source] = e.source + " - " + customText;

            EXPECT_EQ (*errors, expected);
        }
    }
}

// A control node in every clone that drives its own container's "NumClones" with no clone
// cable node to bring the count back is no ring: every clone's connection is live, no error.
TEST_F (ParameterLoops, CloneNodesDrivingTheirOwnCloneCountWithoutACloneCableAreNoRing)
{
    juce::Array<juce::ValueTree> clones;

    for (int k = 0; k < 3; ++k)
    {
        auto ip = makeNodeTree ("control.pma", "ip" + juce::String (k));
        juce::ValueTree targets (ids::ModulationTargets);
        targets.appendChild (makeConnectionTree ("cl", "NumClones"), nullptr);
        ip.appendChild (targets, nullptr);
        clones.add (makeNodeTree ("container.chain", "c" + juce::String (k), { ip }));
    }

    build (makeNetworkTree ("net", { makeNodeTree ("container.clone", "cl", clones) }));
    prepare (44100.0, 512);

    for (int k = 0; k < 3; ++k)
    {
        const auto id = "ip" + juce::String (k);
        EXPECT_TRUE (isLive (*dynamic_cast<ConnectionSourceManager*> (node (id)), "cl", "NumClones")) << id;
        EXPECT_EQ (network->getErrorRegistry().getErrorMessage (node (id)), "") << id;
    }

    // The value reaches the count (whose range ends at the number of clones).
    node ("ip2")->getParameterFromName ("Value")->setValueNow (0.0);
    EXPECT_EQ ((double) node ("cl")->getParameterFromName ("NumClones")->getValue(), 1.0);
    node ("ip2")->getParameterFromName ("Value")->setValueNow (1.0);
    EXPECT_EQ ((double) node ("cl")->getParameterFromName ("NumClones")->getValue(), 3.0);
}

TEST_F (ParameterLoops, ConnectionLoopsLeaveTheNetworkRunning)
{
    Error refused { Error::ConnectionWarning, 0, Error::connectionCycleSubKind };
    EXPECT_FALSE (NetworkErrorRegistry::stopsProcessing (refused));
    EXPECT_TRUE (NetworkErrorRegistry::stopsProcessing ({ Error::ConnectionWarning, 0, 1 }));
    EXPECT_TRUE (NetworkErrorRegistry::stopsProcessing ({ Error::SampleRateMismatch, 0, 0 }));
}

} // namespace
} // namespace nodeflow::testfamily
