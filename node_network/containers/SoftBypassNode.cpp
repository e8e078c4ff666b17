/*
 * Connects a serial container to a smoother that fades between the children's output and the dry
 * signal. Audio goes through the smoother, which calls the children through its own processor
 * object, while events use the inherited obj. Property changes and the bypass switch only leave
 * requests in the smoother, which it applies at its next block, frame, reset or prepare.
 */
#include "node_network/containers/SoftBypassNode.h"
#include "tools/text/ParserTextCheck.h"

#include "node_network/core/NetworkIds.h"
#include "node_network/core/NodeProfiler.h"

#include <cmath>

namespace nodeflow
{

SoftBypassNode::SoftBypassNode (DspNetwork* network, juce::ValueTree nodeTree) : SerialNode (network, nodeTree)
{
    smoother.getObject().initialise (this);
    initListeners (true);

    auto properties = getPropertyTree();
    auto property = properties.getChildWithProperty (PropertyIds::ID, getSmoothingTimeId().toString());

    // Added before the listener is attached, so its first report finds a value: a new node starts
    // with 20 ms.
    if (! property.isValid())
    {
        property = juce::ValueTree (PropertyIds::Property);
        property.setProperty (PropertyIds::ID, getSmoothingTimeId().toString(), nullptr);
        property.setProperty (PropertyIds::Value, 20, nullptr);
        properties.appendChild (property, nullptr);
    }

    // Reports the stored value at once.
    smoothingTimeListener.setCallback (property, { PropertyIds::Value }, quor::valuetree::AsyncMode::Synchronously,
                                       [this] (juce::Identifier, juce::var v) { updateSmoothingTime (v); });
}

SoftBypassNode::~SoftBypassNode() { clearChildren(); }

void SoftBypassNode::updateSmoothingTime (const juce::var& newValue)
{
    double ms = 0.0;

    if (newValue.isString())
    {
        const auto text = newValue.toString().trim();

        if (text.isEmpty() || ! text.containsOnly ("0123456789.+-eE"))
            return;

        ms = quor::parser_text::readNumber (text);
    }
    else if (newValue.isInt() || newValue.isInt64() || newValue.isDouble() || newValue.isBool())
    {
        ms = quor::parser_text::toDouble (newValue);
    }
    else
    {
        return;
    }

    // NaN has to be stopped here, because limiting does not remove it and its conversion to int is
    // undefined.
    if (std::isnan (ms))
        return;

    // Limited before the conversion: no value is out of int's range when converted.
    smoother.setSmoothingTime ((int) juce::jlimit (0.0, (double) Smoother::maxTimeMs, ms));
}

void SoftBypassNode::prepare (PlaybackSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);
    // The smoother sets up only its ramp and scratch buffers, so prepareContainer has to prepare
    // the children.
    smoother.prepare (specs);
}

void SoftBypassNode::process (ProcessBlockData& d)
{
    const NodeProfiler profiler (this, getStoredBlockSize());
    smoother.process (d);
}

void SoftBypassNode::processFrame (FrameView& frame)
{
    smoother.processFrame (frame);
}

void SoftBypassNode::setBypassed (bool shouldBeBypassed)
{
    SerialNode::setBypassed (shouldBeBypassed);
    smoother.setBypassed (shouldBeBypassed);
}

} // namespace nodeflow
