#pragma once

#include "nodeflow/factory/NodeFactory.h"

namespace nodeflow::routing
{

/** The node family "routing": every node that moves signals or values around inside a
    network or between networks. In registration order: "matrix", "send", "receive",
    "ms_encode", "ms_decode", "public_mod", "selector", "global_send", "global_receive",
    "global_cable", "local_cable", "local_cable_unscaled", "event_data_reader",
    "event_data_writer". A monophonic network finds all 14; a polyphonic one finds the
    256-voice variants of "selector", "global_receive", "event_data_reader" and
    "event_data_writer" first.

    Constructing the factory lists "public_mod" under the node property "IsPublicMod", so
    the property is known before any such node exists.

    Thread contract: built with its network and read afterwards (see NodeFactory).
*/
class Factory : public NodeFactory
{
public:
    explicit Factory (DspNetwork* network);

    juce::Identifier getId() const override { return "routing"; }
};

} // namespace nodeflow::routing
