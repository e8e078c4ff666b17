#pragma once

#include "node_network/containers/SmoothedBypass.h"

namespace nodeflow
{

/** "container.soft_bypass": a serial container whose bypass switch fades between its
    children's output and the dry signal over the node property "SmoothingTime"
    (milliseconds, default 20, limited to 0..1000; see bypass::smoothed). Events reach the
    children whatever the bypass state; the children are prepared with the container's
    own rate and block size, also while bypassed. */
class SoftBypassNode : public SerialNode
{
public:
    SoftBypassNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~SoftBypassNode() override;

    static juce::Identifier getStaticId() { return "soft_bypass"; }
    static juce::Identifier getSmoothingTimeId() { return "SmoothingTime"; }

    void prepare (PlaybackSpecs specs) override;
    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override;
    void reset() override { smoother.reset(); }

    /** The one container a "Bypassed" connection may drive: it fades instead of clicking. */
    bool acceptsBypassConnections() const override { return true; }
    void handleEvent (quor::QuorEvent& e) override { obj.handleEvent (e); }
    void setBypassed (bool shouldBeBypassed) override;
    juce::String getKindDescription() const override { return "Allows soft bypassing without clicks"; }

    /** The property callback: a number (or numeric text) is limited to 0..1000 ms; a value
        that is no number (NaN, empty or other text) keeps the current time. */
    void updateSmoothingTime (const juce::var& newValue);

    using Smoother = bypass::smoothed<-1, DynamicSerialProcessor>;
    const Smoother& getSmoother() const noexcept { return smoother; }

private:
    Smoother smoother;
    quor::valuetree::PropertyListener smoothingTimeListener;
};

} // namespace nodeflow
