#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "node_network/nodes/control/Smoothers.h"
#include "nodeflow/nodes/ModValue.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/nodes/control/ControlBases.h"
#include "nodeflow/wrap/IllegalPoly.h"

#include <cmath>

namespace nodeflow::control
{

/** What the smoother editor reaches through the node object. */
struct smoothed_parameter_base : public mothernode
{
    virtual smoothers::dynamic_base* getSmootherObject() = 0;
};

/** "smoothed_parameter" (Scaled = true: a normalised output) and
    "smoothed_parameter_unscaled" (raw values): "Value" is smoothed by the smoother that
    "Mode" picks, one step per processing call (block or frame), and each new value is
    reported once as the node's modulation output. "Enabled" 0 freezes the output; 1 jumps it
    to the last target.

    In a polyphonic network each call steps the current voice's smoother state; the last
    reported value is one per node.

    Thread contract: parameters from any thread; processing, reset and the modulation query
    on the audio thread (the reported value and its flag are touched only there). */
template <int NV, typename SmootherType, bool Scaled>
struct smoothed_parameter_pimpl : public pimpl::templated_mode,
                                  public polyphonic_base,
                                  public smoothed_parameter_base,
                                  public pimpl::unscaled_value_registration<! Scaled>
{
    smoothed_parameter_pimpl()
        : pimpl::templated_mode (getStaticId(), "smoothers"),
          polyphonic_base (getStaticId()),
          pimpl::unscaled_value_registration<! Scaled> (getStaticId())
    {
        NodePropertyRegistry::get()->addNodeIdToProperty (getStaticId().toString(), "TemplateArgumentIsPolyphonic");
    }

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id (Scaled ? "smoothed_parameter" : "smoothed_parameter_unscaled");
        return id;
    }

    static juce::String getDescription() { return "Smoothes an incoming modulation signal"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isNormalisedModulation() { return Scaled; }

    smoothers::dynamic_base* getSmootherObject() override { return &smoother; }

    void initialise (NodeBase* n) { smoother.initialise (n); }
    void prepare (PlaybackSpecs specs) { smoother.prepare (specs); }

    void reset() noexcept
    {
        smoother.reset();
        mod.setModValue (smoother.value.load()); // the value before the reset: the jump shows next call
    }

    void process (ProcessBlockData&) noexcept { step(); }

    template <size_t C>
    void processFrame (std::array<float, C>&) noexcept { step(); }

    int handleModulation (double& v) noexcept { return mod.getChangedValue (v); }

    /** Non-finite targets are ignored (they would poison the ramp state). */
    void setValue (double v)
    {
        if (std::isfinite (v))
            smoother.set (v);
    }

    void setSmoothingTime (double ms)
    {
        if (std::isfinite (ms) && ms >= 0.0 && ms != smoother.getSmoothingTime())
            smoother.setSmoothingTime (ms);
    }

    void setEnabled (double v)
    {
        const auto on = v > 0.5;
        smoother.enabled.store (on);

        if (on)
            smoother.reset();
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&smoothed_parameter_pimpl::setValue> (list, *this, "Value", 0.0, 1.0, 0.0);
        addNodeParameter<&smoothed_parameter_pimpl::setSmoothingTime> (list, *this, "SmoothingTime", 0.1, 1000.0, 100.0, 0.1);
        addNodeParameter<&smoothed_parameter_pimpl::setEnabled> (list, *this, "Enabled", 0.0, 1.0, 1.0, 1.0);
    }

    SmootherType smoother;
    ModValue mod;

private:
    void step() noexcept { mod.setModValueIfChanged (smoother.advance()); }
};

} // namespace nodeflow::control
