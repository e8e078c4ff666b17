#pragma once

#include "nodeflow/data/ExternalData.h"

namespace nodeflow
{
namespace data
{

/** The data slot of a node object that takes complex data: it keeps the last
    view handed to the node. Node classes derive from it and override
    setExternalData to bind the object of a slot index.

    Written on the message thread while the node is built or its data changes,
    under the host's lock; read by the node's own processing.
*/
struct base
{
    virtual ~base() = default;

    /** Replaces the kept view. Overrides call this first, then bind the object. */
    virtual void setExternalData (const sigex::ExternalData& data, int /*index*/)
    {
        externalData = data;
    }

    sigex::ExternalData externalData;
};

} // namespace data
} // namespace nodeflow
