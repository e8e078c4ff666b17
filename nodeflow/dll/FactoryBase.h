#pragma once

#include "nodeflow/core/Error.h"

#include <juce_core/juce_core.h>

namespace nodeflow
{
class OpaqueNode;

namespace dll
{

/** A factory of compiled nodes: a list of node ids, each of which can fill an
    opaque node. The product's compiled nodes come through one compiled into the
    plug-in; a loaded library of compiled nodes is reached through another.

    Used on the message thread while networks and effects are built; the opaque
    nodes it fills reach the audio thread only afterwards, through their hosts.
*/
struct FactoryBase
{
    virtual ~FactoryBase() = default;

    virtual int getNumNodes() const = 0;

    /** The node id of the entry; its type path is "project." followed by it. */
    virtual juce::String getId (int index) const = 0;

    /** Fills the opaque node for the entry (the polyphonic variant when asked and
        offered). False when the entry has no usable creator; the node then holds
        do-nothing functions whose prepare raises "Initialisation error". */
    virtual bool initOpaqueNode (OpaqueNode* node, int index, bool polyphonicIfPossible) = 0;

    /** How many complex data objects of the type (table, slider pack, audio file,
        filter, display buffer) the node uses. */
    virtual int getNumDataObjects (int index, int dataType) const = 0;

    /** 1 when the node is a modulation source, else 0. */
    virtual int getWrapperType (int index) const = 0;

    /** Hash code of the node's source network; -1 when unknown. */
    virtual int getHash (int index) const = 0;

    /** The last error of the library; all fields 0 when there is none. */
    virtual Error getError() const = 0;
    virtual void clearError() = 0;

    virtual bool isThirdPartyNode (int index) const = 0;

    /** Releases what initOpaqueNode set up beyond the opaque node itself. */
    virtual void deInitOpaqueNode (OpaqueNode*) {}
};

} // namespace dll
} // namespace nodeflow
