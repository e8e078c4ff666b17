#include "tools/events/LambdaBroadcaster.h"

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

thread_local Delivery deliveringBroadcasters[maxNestedDeliveries];
thread_local int numDeliveringBroadcasters = 0;
} // namespace

DeliveryScope::DeliveryScope (const void* broadcaster, bool walksLiveList) noexcept
    : recorded (numDeliveringBroadcasters < maxNestedDeliveries)
{
    if (recorded)
        deliveringBroadcasters[numDeliveringBroadcasters++] = { broadcaster, walksLiveList };
}

DeliveryScope::~DeliveryScope() noexcept
{
    if (recorded)
        --numDeliveringBroadcasters;
}

bool DeliveryScope::isWalkingLiveListOnThisThread (const void* broadcaster) noexcept
{
    for (int i = 0; i < numDeliveringBroadcasters; ++i)
        if (deliveringBroadcasters[i].broadcaster == broadcaster && deliveringBroadcasters[i].walksLiveList)
            return true;

    return false;
}

} // namespace quor::lambda_broadcaster_detail
