#pragma once

namespace quor
{

class MainController;

/** A module whose hosted node can reach run-time targets (global cables, neural
    networks) of the engine.

    Stand-in: the main controller keeps no run-time targets yet, so both calls only mark
    the node as connected or not; the connection itself joins when the targets exist. */
class RuntimeTargetHolder
{
public:
    virtual ~RuntimeTargetHolder() = default;

    virtual void connectRuntimeTargets (MainController* mc) = 0;
    virtual void disconnectRuntimeTargets (MainController* mc) = 0;
};

} // namespace quor
