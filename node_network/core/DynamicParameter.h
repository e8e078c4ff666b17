#pragma once

#include "nodeflow/core/InvertibleParameterRange.h"
#include "nodeflow/core/ParameterDescription.h"

#include <atomic>

namespace nodeflow::parameter
{

/** The run-time target of one parameter value: what a value set on a node parameter (or
    sent by a modulation source) reaches. The base stores the value and calls the node's
    parameter callback, a plain function with the node object's address (see
    ParameterDescription::Callback); either may be empty, then only the value is kept.

    Chains and holders that fan one value out to several targets derive from it (built by
    the connections); they override call and the range queries.

    Thread contract: call may run on any thread that sends values (the audio thread among
    them) and takes no lock; the last value is an atomic so that the message thread can
    read it meanwhile. The callback and the range are set on the tree-editing thread
    before the target is reachable from the audio thread, or while the owning network's
    holder lock is held for writing (Parameter::setDynamicParameter).
*/
class dynamic_base : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<dynamic_base>;
    using Callback = ParameterDescription::Callback;

    /** Range 0..1, interval 0, skew 1, not inverted; last value 0; no callback. */
    dynamic_base();

    /** As above, calling the callback with every value. */
    explicit dynamic_base (const Callback& callbackToUse);

    ~dynamic_base() override;

    /** Stores the value as the last value and calls the callback when it is set. */
    virtual void call (double value) noexcept
    {
        lastValue.store (value, std::memory_order_relaxed);
        callback.call (value);
    }

    /** The last value passed to call. */
    virtual double getDisplayValue() const noexcept { return lastValue.load(); }

    /** A copy of the range with both flags. */
    virtual InvertibleParameterRange getRange() const { return range; }

    /** A 0..1 value in this target's range (with inversion): what a scaling chain sends
        it. The same as getRange().convertFrom0to1 (p, true) without copying the range. */
    virtual double convertFromNormalised (double p) const noexcept { return range.convertFrom0to1 (p, true); }

    /** Reads "MinValue", "MaxValue", "StepSize", "SkewFactor" and "Inverted" of the tree
        (missing ends read 0 and 1) and refreshes the identity flag. */
    virtual void updateRange (const juce::ValueTree& parameterTree);

    const Callback& getCallback() const noexcept { return callback; }

protected:
    Callback callback;
    InvertibleParameterRange range;
    std::atomic<double> lastValue { 0.0 };

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_base)
    JUCE_DECLARE_NON_COPYABLE (dynamic_base)
};

} // namespace nodeflow::parameter
