#include "tools/events/LambdaBroadcaster.h"

namespace quor::lambda_broadcaster_detail
{

namespace
{
constexpr int maxNestedDeliveries = 16;
thread_local const void* deliveringBroadcasters[maxNestedDeliveries];
thread_local int numDeliveringBroadcasters = 0;
} // namespace

DeliveryScope::DeliveryScope (const void* broadcaster) noexcept
    : recorded (numDeliveringBroadcasters < maxNestedDeliveries)
{
    if (recorded)
        deliveringBroadcasters[numDeliveringBroadcasters++] = broadcaster;
}

DeliveryScope::~DeliveryScope() noexcept
{
    if (recorded)
        --numDeliveringBroadcasters;
}

bool DeliveryScope::isDeliveringOnThisThread (const void* broadcaster) noexcept
{
    for (int i = 0; i < numDeliveringBroadcasters; ++i)
        if (deliveringBroadcasters[i] == broadcaster)
            return true;

    return false;
}

} // namespace quor::lambda_broadcaster_detail
