#pragma once

namespace quor
{

/** Something that renders differently when the engine renders offline (bouncing): it is
    told before such a render starts and after it ends. Stand-in for the engine's
    interface of that name until the engine's offline rendering lands. */
class NonRealtimeProcessor
{
public:
    virtual ~NonRealtimeProcessor() = default;

    virtual void setNonRealtime (bool isNonRealtime) = 0;
};

} // namespace quor
