/*
 * Keeps a filter node's slot registered with whichever filter data it currently views. Every
 * change of view runs in one order: leave the old object, replace the view, join the new one. The
 * derived slot wraps its listener registration around the base's provider registration in the same
 * way.
 */
#include "nodeflow/data/FilterDataSlot.h"

namespace nodeflow
{
namespace data
{

filter_base::~filter_base()
{
    if (auto* fd = getFilterData())
        quor::FilterDataObject::removeBroadcaster (this, fd);

    externalData = {};
}

quor::FilterDataObject* filter_base::getFilterData() const noexcept
{
    // Gives null for an empty view and for complex data of another type alike, so one check covers
    // both.
    return dynamic_cast<quor::FilterDataObject*> (externalData.obj);
}

void filter_base::setExternalData (const sigex::ExternalData& data, int index)
{
    if (auto* old = getFilterData())
        quor::FilterDataObject::removeBroadcaster (this, old);

    // From here on getFilterData() answers for the new view, so the old object has to be left
    // before this call.
    base::setExternalData (data, index);

    if (auto* fd = getFilterData())
        quor::FilterDataObject::addBroadcaster (this, fd);
}

void filter_base::sendFilterUpdate() noexcept
{
    if (auto* fd = getFilterData())
    {
        // Never waits: while another thread holds the data's lock no update is posted.
        const auto position = fd->indexOfWithoutWaiting (this);

        if (position != -1)
            fd->getUpdater().sendDisplayIndexMessage ((float) position);
    }
}

filterT::~filterT()
{
    // The base destructor clears the view only afterwards, so the filter data can still be reached
    // here.
    if (auto* fd = getFilterData())
        fd->removeEventListener (this);
}

void filterT::setExternalData (const sigex::ExternalData& data, int index)
{
    if (auto* old = getFilterData())
        old->removeEventListener (this);

    filter_base::setExternalData (data, index);

    if (auto* fd = getFilterData())
        fd->addEventListener (this);
}

quor::FilterDataObject::CoefficientSet filterT::getApproximateCoefficients() const
{
    quor::FilterDataObject::CoefficientSet set;
    set.customContext = customContext;
    set.customResponse = customResponse;
    return set;
}

} // namespace data
} // namespace nodeflow
