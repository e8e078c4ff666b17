#pragma once

namespace quor
{

class MainController;

/** A host of nodes (a hard-coded effect, a processor holding node networks) whose nodes
    can reach the engine's run-time targets (global cables, neural networks).

    connect is called once the host's nodes exist, disconnect before they go; both run on
    the message thread while the audio thread cannot reach the nodes being (dis)connected.
    Both end in MainController::connectToRuntimeTargets, which offers the controller's
    global cables to each compiled node. */
class RuntimeTargetHolder
{
public:
    virtual ~RuntimeTargetHolder() = default;

    virtual void connectRuntimeTargets (MainController* mc) = 0;
    virtual void disconnectRuntimeTargets (MainController* mc) = 0;
};

} // namespace quor
