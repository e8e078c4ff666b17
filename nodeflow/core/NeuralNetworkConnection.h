#pragma once

#include "dsp_library/neural/NeuralNetwork.h"
#include "nodeflow/core/RuntimeTargetConnection.h"

namespace nodeflow
{

/** A neural network as a run-time source: the record a node connects through (type
    NeuralNetwork, the hash of the network's id, the network as the source). The record
    holds the network by pointer; whoever keeps it keeps a counted reference as well. */
RuntimeTargetConnection createNeuralNetworkConnection (quor::NeuralNetwork& network);

/** The network of a record of that type (null for any other record). */
quor::NeuralNetwork* getNeuralNetwork (const RuntimeTargetConnection& c) noexcept;

} // namespace nodeflow
