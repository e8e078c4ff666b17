#pragma once

#include "nodeflow/core/PlaybackSpecs.h"

namespace nodeflow::smoothers
{

/** The base of the parameter smoothers of the smoothed-parameter nodes: each smoother type
    reads and sets its value and target, advances, resets, and re-applies its smoothing
    time at the control rate (the rate at which the node advances it: once per block).

    Thread contract: prepare runs where the node is prepared; the other operations on the
    audio thread, as the node that owns it calls them.
*/
struct base
{
    virtual ~base() = default;

    virtual float get() const = 0;
    virtual void set (double targetValue) = 0;
    virtual float advance() = 0;
    virtual void reset() = 0;

    /** control rate := sample rate / block size, then the smoothing time again. */
    virtual void prepare (PlaybackSpecs specs)
    {
        controlRate = specs.blockSize > 0 ? specs.sampleRate / (double) specs.blockSize : 0.0;
        refreshSmoothingTime();
    }

    /** Sets the smoothing time again for the current control rate. */
    virtual void refreshSmoothingTime() = 0;

    virtual void setSmoothingTime (double) {}

    double getControlRate() const noexcept { return controlRate; }

protected:
    double controlRate = 0.0;
};

} // namespace nodeflow::smoothers
