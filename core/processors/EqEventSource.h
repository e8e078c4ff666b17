#pragma once

#include "tools/events/LambdaBroadcaster.h"

#include <juce_core/juce_core.h>

namespace quor
{

/** An equaliser module that tells listeners about its bands: the curve equaliser (a higher
    area) implements it, so scripts can watch it without knowing the module.

    The broadcaster sends an event name ("BandAdded", "BandRemoved", "BandSelected",
    "FFTEnabled") with its value (a band index, or the analyser's state), synchronously on
    the thread that changed the bands (the message or scripting thread).
*/
class EqEventSource
{
public:
    virtual ~EqEventSource() = default;

    virtual LambdaBroadcaster<juce::String, juce::var>& getEqEventBroadcaster() noexcept = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (EqEventSource)
};

} // namespace quor
