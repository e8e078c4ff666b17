#pragma once

#include "nodeflow/factory/NodeFactory.h"

namespace nodeflow
{

/** A node family that knows its id but no node types yet: the families of the node
    library until it lands, each replaced by its own factory class then. */
template <const char* (*FamilyId)()>
class FamilyWithoutNodes : public NodeFactory
{
public:
    explicit FamilyWithoutNodes (DspNetwork* network) : NodeFactory (network) {}
    juce::Identifier getId() const override { return FamilyId(); }
};

namespace family_ids
{
inline const char* core() { return "core"; }
inline const char* math() { return "math"; }
inline const char* envelope() { return "envelope"; }
inline const char* routing() { return "routing"; }
inline const char* analyse() { return "analyse"; }
inline const char* fx() { return "fx"; }
inline const char* control() { return "control"; }
inline const char* dynamics() { return "dynamics"; }
inline const char* filters() { return "filters"; }
inline const char* jdsp() { return "jdsp"; }
} // namespace family_ids

namespace core { using Factory = FamilyWithoutNodes<&family_ids::core>; }
namespace math { using Factory = FamilyWithoutNodes<&family_ids::math>; }
namespace envelope { using Factory = FamilyWithoutNodes<&family_ids::envelope>; }
namespace routing { using Factory = FamilyWithoutNodes<&family_ids::routing>; }
namespace analyse { using Factory = FamilyWithoutNodes<&family_ids::analyse>; }
namespace fx { using Factory = FamilyWithoutNodes<&family_ids::fx>; }
namespace control { using Factory = FamilyWithoutNodes<&family_ids::control>; }
namespace dynamics { using Factory = FamilyWithoutNodes<&family_ids::dynamics>; }
namespace filters { using Factory = FamilyWithoutNodes<&family_ids::filters>; }
namespace jdsp { using Factory = FamilyWithoutNodes<&family_ids::jdsp>; }

} // namespace nodeflow
