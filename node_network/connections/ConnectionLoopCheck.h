#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace nodeflow
{

class ConnectionSourceManager;
class NodeBase;

/** Keeps the connections of the networks free of loops.

    A value set on some parameters goes on at once, on the same call, to other parameters:
    every parameter of a control node (a cable node) makes the node send its output to its
    targets; a global cable node's "Value" goes into its cable, which hands it to the other
    nodes on that cable (in any network), and each of them sends it to its own targets; a
    container's macro parameter sends to its connections; a clone container's "NumClones"
    reaches the clone nodes that serve it (the one whose connection is being checked
    included), and a clone node's connection to the first clone reaches the same parameter
    in every clone. A connection whose value would come back to its own source through any
    of these would make a value call itself without end, so it is refused.

    The check of one connection is a depth-first search from its target along the live
    connections (ConnectionSourceManager::getLiveConnections), the cable bus and the clone
    counts, marking each place it has passed: it takes each place and each live connection
    once, so a build of a whole network costs about its nodes plus its connections (a
    connection that is live already and whose cables have kept their nodes is not checked
    again). There is no limit on how many sources a value may pass; the run time bounds how
    deep values nest on one thread (dynamic_base_holder, Cable::sendValue) so that the stack
    never overflows. Only live connections count, so of two connections that would drive
    each other, the one made second is refused; a cable whose nodes change can close a loop
    that no connection check saw, which the cable's send guard stops at run time.

    Runs on the thread that edits the network (inside the sources' rebuilds); reads trees,
    node lists and cable lists and takes no lock but the cables' own. The walk keeps its own
    stack, so any graph is checked without deep recursion.
*/
namespace ConnectionLoopCheck
{
    struct Refusal
    {
        bool refused = false;

        /** "Connection would create a cycle: pma1.Value → pma2.Value → pma1.Value" (from the
            parameter that closes the loop, through the refused connection, back to it). */
        juce::String text;
    };

    /** Checks the connection of the source (a child of its connections tree) to the target
        node against the live connections. Nothing is refused for a source without origin
        (one that sends only while its node processes). */
    Refusal check (const ConnectionSourceManager& source, NodeBase* targetNode, const juce::ValueTree& connection);

    /** The origin of a control node: the node itself when its parameters send its output at
        once, else null. */
    const void* getNodeOrigin (const NodeBase* node);
}

} // namespace nodeflow
