#pragma once

#include "nodeflow/dll/StaticLibraryHostFactory.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "project/nodes/orvo_clip_dsp.h"

namespace project
{

/** The product's compiled-node factory: one item, the clipper node "orvo_clip_dsp"
    (four display buffers, no other data), with the stand-in for polyphonic networks.
    Built on the message thread; read only afterwards. */
class Factory : public nodeflow::dll::StaticLibraryHostFactory
{
public:
    static constexpr const char* clipperId = "orvo_clip_dsp";

    Factory();

    /** A new factory, owned by the caller: the creator the node-network host calls. */
    static nodeflow::dll::FactoryBase* create();

    /** Makes the framework's host factory of compiled nodes offer this factory's nodes.
        Call once at start-up, before any network is built. */
    static void registerWithFrontendHost();
};

} // namespace project
