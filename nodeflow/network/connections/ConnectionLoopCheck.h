#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace nodeflow
{

class ConnectionSourceManager;
class DspNetwork;
class NodeBase;
class Parameter;

/** Keeps the connections of a network free of loops.

    A value set on some parameters goes on at once, on the same call, to other parameters:
    every parameter of a control node (a cable node or a global cable node) makes the node
    send its output to its targets; a container's macro parameter sends to its connections;
    a clone container's "NumClones" reaches the clone nodes that serve it. Each of these
    senders is an origin: the node for a control node, the parameter for the other two.

    The connections that sources have made live (ConnectionSourceManager::getLiveConnections)
    form a graph of origins: "a value of origin A reaches parameter P of node B", and P is
    itself origin B (or belongs to one). A new connection that would close a loop in that
    graph would make a value call itself without end, so it is refused; so is one behind
    which a value would pass more than maxDepth origins. Only live connections count, so of
    two connections that would drive each other, the one made second is refused.

    Runs on the thread that edits the network (inside the sources' rebuilds); reads trees and
    node lists only and takes no lock. The walk keeps its own stack, so any graph is checked
    without deep recursion.
*/
namespace ConnectionLoopCheck
{
    /** How many origins a value may pass behind one source. */
    static constexpr int maxDepth = 64;

    struct Refusal
    {
        bool refused = false;

        /** "Connection would create a cycle: pma1.Value → pma2.Value → pma1.Value" (from the
            parameter that closes the loop, through the refused connection, back to it), or
            the depth text. */
        juce::String text;
    };

    /** Checks the connection of the source (a child of its connections tree) against the
        network's live connections. Nothing is refused for a source without origin (one that
        sends only while its node processes). */
    Refusal check (DspNetwork& network, const ConnectionSourceManager& source, const juce::ValueTree& connection);

    /** The origin that a value set on the parameter sends through at once; null when the
        value goes no further. */
    const void* getOrigin (NodeBase* node, Parameter* parameter);

    /** The origin of a control node: the node itself when its parameters send its output at
        once, else null. */
    const void* getNodeOrigin (const NodeBase* node);
}

} // namespace nodeflow
