#pragma once

#include <cstdint>

namespace nodeflow
{

/** One run-time target that the main controller offers to a compiled node: a
    global cable or a neural network. The same record reaches every opaque node;
    the node keeps the target pointer only between its add and remove calls. */
struct RuntimeTargetConnection
{
    enum class TargetType : int32_t
    {
        GlobalCable = 0,
        NeuralNetwork = 1
    };

    TargetType type = TargetType::GlobalCable;
    int32_t hash = 0;        // hash code of the target's id, so a node can match the one it wants
    void* target = nullptr;  // the cable or network object
};

} // namespace nodeflow
