#include "nodeflow/core/NeuralNetworkConnection.h"

namespace nodeflow
{

RuntimeTargetConnection createNeuralNetworkConnection (quor::NeuralNetwork& network)
{
    RuntimeTargetConnection c;
    c.type = RuntimeTargetConnection::TargetType::NeuralNetwork;
    c.hash = (int32_t) network.getRuntimeHash();
    c.source = &network;
    return c;
}

quor::NeuralNetwork* getNeuralNetwork (const RuntimeTargetConnection& c) noexcept
{
    return c.type == RuntimeTargetConnection::TargetType::NeuralNetwork ? static_cast<quor::NeuralNetwork*> (c.source) : nullptr;
}

} // namespace nodeflow
