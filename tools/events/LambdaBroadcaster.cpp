#include "tools/events/LambdaBroadcaster.h"
#include "tools/threading/NestingRecordPool.h"

namespace quor::lambda_broadcaster_detail
{

namespace
{
constexpr int maxNestedDeliveries = 16;
struct Delivery
{
    const void* broadcaster;
    bool walksLiveList;
};

/** The deliveries the calling thread is inside, innermost last; from a pool rather than
    thread-local storage (see NestingRecordPool): 64 threads may deliver at the same moment,
    and a delivery beyond that, as one nested deeper than maxNestedDeliveries, is not listed. */
struct Deliveries
{
    Delivery list[maxNestedDeliveries] = {};
    int num = 0;
};

using DeliveryLists = NestingRecordPool<Deliveries, 64>;

bool enterDelivery (const void* broadcaster, bool walksLiveList) noexcept
{
    auto* d = DeliveryLists::enter();

    if (d == nullptr)
        return false;

    if (d->num < maxNestedDeliveries)
    {
        d->list[d->num++] = { broadcaster, walksLiveList };
        return true;
    }

    DeliveryLists::leave();
    return false;
}
} // namespace

DeliveryScope::DeliveryScope (const void* broadcaster, bool walksLiveList) noexcept
    : recorded (enterDelivery (broadcaster, walksLiveList))
{
}

DeliveryScope::~DeliveryScope() noexcept
{
    if (recorded)
    {
        --DeliveryLists::held()->num;
        DeliveryLists::leave();
    }
}

bool DeliveryScope::isWalkingLiveListOnThisThread (const void* broadcaster) noexcept
{
    const auto* d = DeliveryLists::held();

    for (int i = 0; d != nullptr && i < d->num; ++i)
        if (d->list[i].broadcaster == broadcaster && d->list[i].walksLiveList)
            return true;

    return false;
}

} // namespace quor::lambda_broadcaster_detail
