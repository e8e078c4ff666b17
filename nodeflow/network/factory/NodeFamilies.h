#pragma once

#include "nodeflow/factory/NodeFactory.h"
#include "nodeflow/network/factory/LibraryFactory.h"

namespace nodeflow
{

/** A node family that knows its id but no node types yet: the routing family until its
    own factory class lands. */
template <const char* (*FamilyId)()>
class FamilyWithoutNodes : public NodeFactory
{
public:
    explicit FamilyWithoutNodes (DspNetwork* network) : NodeFactory (network) {}
    juce::Identifier getId() const override { return FamilyId(); }
};

namespace family_ids
{
inline const char* routing() { return "routing"; }
} // namespace family_ids

namespace routing { using Factory = FamilyWithoutNodes<&family_ids::routing>; }

} // namespace nodeflow
