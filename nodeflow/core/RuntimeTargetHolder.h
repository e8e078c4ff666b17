#pragma once

namespace quor
{

class MainController;

/** A host of nodes (a hard-coded effect, a processor holding node networks) whose nodes
    can reach the engine's run-time targets (global cables, neural networks).

    connect is called once the host's nodes exist, disconnect before they go; both run on
    the message thread while the audio thread cannot reach the nodes being (dis)connected.
    The main controller keeps no run-time targets yet, so the hosts only mark their nodes
    as connected or not until it does. */
class RuntimeTargetHolder
{
public:
    virtual ~RuntimeTargetHolder() = default;

    virtual void connectRuntimeTargets (MainController* mc) = 0;
    virtual void disconnectRuntimeTargets (MainController* mc) = 0;
};

} // namespace quor
