#include "node_network/containers/RepitchNode.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NodeProfiler.h"

#include <cmath>

namespace nodeflow
{

namespace wrap
{

resampler::resampler()
{
    lock.setEnabled (true);

    for (auto& s : slots)
        s.setMode (instances::RepitchInterpolator::Cubic);
}

void resampler::prepare (int blockSize, int numChannels)
{
    if (blockSize == 1)
    {
        std::vector<float>().swap (buffer); // a frame context runs nothing: no buffer
        return;
    }

    const auto needed = (size_t) (2 * juce::jmax (0, blockSize) + 3) * (size_t) juce::jlimit (0, 2, numChannels);

    if (needed > buffer.size())
        buffer.assign (needed, 0.0f);
}

int resampler::getStretchedLength (int numSamples) const noexcept
{
    // The quotient in single precision, rounded half away from zero.
    return (int) std::round ((float) numSamples / (float) factor.load (std::memory_order_relaxed));
}

void resampler::process (const SerialNode::DynamicSerialProcessor& children, ProcessBlockData& d) noexcept
{
    const int numChannels = d.numChannels;
    const int n = d.numSamples;

    if ((numChannels != 1 && numChannels != 2) || n <= 0)
        return;

    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (! sl.ok())
        return;

    const int m = getStretchedLength (n);

    if (m <= 0 || (size_t) (m * numChannels) > buffer.size())
        return;

    const double ratio = (double) m / (double) n;
    float* work[2] = { buffer.data(), buffer.data() + m };

    for (int c = 0; c < numChannels; ++c)
        if (! slots[(size_t) c].process (1.0 / ratio, d.data[c], work[c], m, n))
            return; // no interpolator selected: the block leaves unchanged

    ProcessBlockData inner;
    inner.data = work;
    inner.numChannels = numChannels;
    inner.numSamples = m;
    children.process (inner);

    for (int c = 0; c < numChannels; ++c)
        slots[(size_t) (2 + c)].process (ratio, work[c], d.data[c], n, m);
}

void resampler::reset() noexcept
{
    const quor::ReadWriteSpinLock::ScopedReadLock sl (lock);

    for (auto& s : slots)
        s.resetCurrent();
}

void resampler::setRepitchFactor (double value) noexcept
{
    if (std::isnan (value))
        return;

    const double limited = juce::jlimit (0.5, 2.0, value);

    // A child driving its own container's factor holds the read side on this thread: the
    // factor is an atomic read once per block, so it is stored without the write side.
    if (DspNetwork::isProcessingOnThisThread())
    {
        factor.store (limited);
        return;
    }

    const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
    factor.store (limited);
    reciprocal = 1.0 / limited;
}

void resampler::setInterpolation (double value) noexcept
{
    if (std::isnan (value))
        return;

    // Limited before the conversion; a mode outside 0..2 selects no interpolator.
    const int mode = (int) juce::jlimit (-1.0, 3.0, value);

    if (DspNetwork::isProcessingOnThisThread() && lock.getNumReaders() > 0)
        return; // cannot wait for the write side here; the mode stays

    const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);

    for (auto& s : slots)
        s.setMode (mode);
}

} // namespace wrap

//==============================================================================
RepitchNode::RepitchNode (DspNetwork* network, juce::ValueTree nodeTree) : SerialNode (network, nodeTree)
{
    initListeners (false);
    initFixedParameters();
}

RepitchNode::~RepitchNode() { clearChildren(); }

ParameterDataList RepitchNode::listOwnParameters() const
{
    auto* self = const_cast<RepitchNode*> (this);

    ParameterDescription factorParameter ("RepitchFactor", InvertibleParameterRange (0.5, 2.0));
    factorParameter.setSkewForCentre (1.0);
    factorParameter.defaultValue = 1.0f;
    factorParameter.callback.set (&self->resampler, [] (void* o, double v) { static_cast<wrap::resampler*> (o)->setRepitchFactor (v); });

    ParameterDescription mode ("Interpolation");
    mode.setValueNames ({ "Cubic", "Linear", "None" });
    mode.defaultValue = 0.0f;
    mode.callback.set (&self->resampler, [] (void* o, double v) { static_cast<wrap::resampler*> (o)->setInterpolation (v); });

    ParameterDataList list;
    list.add (factorParameter);
    list.add (mode);
    return list;
}

void RepitchNode::prepare (PlaybackSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs); // the children get twice the block size: the longest stretch
    resampler.prepare (specs.blockSize, specs.numChannels);
}

void RepitchNode::process (ProcessBlockData& d)
{
    const NodeProfiler profiler (this, d.numSamples);
    resampler.process (obj, d);
}

void RepitchNode::reset()
{
    resampler.reset();
    resetChildren();
}

} // namespace nodeflow
