/*
 * Measures the signal and setup at one point of the network and turns them into text for display.
 * Preparation stores the setup, processing stores one level per channel, and getTextRows later
 * reads both. The two sides share only atomics, so neither waits for the other, and the audio data
 * is read but never written.
 */
#include "node_network/nodes/analyse/SpecNode.h"

#include "nodeflow/core/NodePropertyRegistry.h"
#include "nodeflow/core/VoiceIndexHandler.h"
#include "node_network/core/NetworkErrorRegistry.h"

#include <cmath>

namespace nodeflow::analyse
{

SpecNode::SpecNode (DspNetwork* network, juce::ValueTree tree) : NodeBase (network, tree)
{
    static const juce::Identifier uncompileable ("UncompileableNode");
    NodePropertyRegistry::get()->addNodeIdToProperty (getStaticId().toString(), uncompileable);
}

juce::Identifier SpecNode::getStaticId()
{
    static const juce::Identifier id ("specs");
    return id;
}

void SpecNode::prepare (PlaybackSpecs specs)
{
    NodeBase::prepare (specs);
    sampleRate.store (specs.sampleRate);
    blockSize.store (specs.blockSize);
    numChannels.store (specs.numChannels);
    voiceHandler.store (specs.voiceIndex);

    bool midi = true;

    // The check reports a missing MIDI context by throwing an Error, so the flag starts as true
    // and the handler clears it.
    try
    {
        NetworkErrorRegistry::checkMidiContainer (this);
    }
    catch (const Error&)
    {
        midi = false; // only recorded: this node works without MIDI
    }

    receivesMidi.store (midi);
}

float SpecNode::getLargestSample (const float* data, int numSamples) noexcept
{
    if (data == nullptr || numSamples <= 0)
        return 0.0f;

    auto lo = data[0], hi = data[0];

    for (int i = 1; i < numSamples; ++i)
    {
        lo = juce::jmin (lo, data[i]);
        hi = juce::jmax (hi, data[i]);
    }

    // The larger magnitude of the two extremes wins with its sign kept: for 0.2, -0.75, 0.5 the
    // extremes are -0.75 and 0.5, and the result is -0.75.
    return std::abs (lo) > std::abs (hi) ? lo : hi;
}

void SpecNode::process (ProcessBlockData& d)
{
    // Channels past the sixteenth are ignored, and a null channel list stores 0. Slots above the
    // current channel count keep old levels, which getTextRows does not show.
    for (int c = 0; c < juce::jmin (d.numChannels, maxNumChannels); ++c)
        values[(size_t) c].store (getLargestSample (d.data != nullptr ? d.data[c] : nullptr, d.numSamples), std::memory_order_relaxed);
}

void SpecNode::processFrame (FrameView& frame)
{
    for (int c = 0; c < juce::jmin ((int) frame.numChannels, maxNumChannels); ++c)
        values[(size_t) c].store (frame[c], std::memory_order_relaxed);
}

void SpecNode::reset()
{
    for (auto& v : values)
        v.store (0.0f, std::memory_order_relaxed);
}

float SpecNode::getValue (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, maxNumChannels) ? values[(size_t) channel].load (std::memory_order_relaxed) : 0.0f;
}

juce::String SpecNode::toFloatLiteral (float v)
{
    const auto d = (double) v;
    juce::String s;

    // Whole numbers are written through an integer to get a plain decimal form. The bound keeps
    // the cast within the 64-bit range, and infinities and NaN take the other branch.
    if (std::isfinite (d) && d == std::floor (d) && std::abs (d) < 1.0e15)
        s = juce::String ((juce::int64) d) + ".0";
    else
        s = juce::String (d);

    // Zeros are trimmed only after a decimal point and without an exponent, where they carry no
    // value: "1.0" becomes "1.", while the zero in "1e-10" has to stay.
    if (s.containsChar ('.') && ! s.containsChar ('e'))
        s = s.trimCharactersAtEnd ("0");

    return s + "f";
}

juce::StringArray SpecNode::getTextRows() const
{
    // Limits the level list to the slots that exist; the channel row below still prints the
    // unclamped count.
    const auto channels = juce::jlimit (0, maxNumChannels, numChannels.load());
    auto* handler = voiceHandler.load();
    const auto polyphonic = handler != nullptr && handler->isEnabled();

    juce::StringArray rows;
    rows.add ("Channel Amount: ");
    rows.add (juce::String (numChannels.load()) + "\n");
    rows.add ("Samplerate: ");
    rows.add (juce::String (juce::roundToInt (sampleRate.load())) + " | ");
    rows.add ("Block Size: ");
    rows.add (juce::String (blockSize.load()) + "\n");
    rows.add ("MIDI: ");
    rows.add (receivesMidi.load() ? "true | " : "false |");
    rows.add ("Polyphony: ");
    rows.add (polyphonic ? "true\n" : "false\n");

    juce::StringArray levels;

    for (int c = 0; c < channels; ++c)
        levels.add (toFloatLiteral (getValue (c)));

    rows.add ("Values: ");
    rows.add ("[ " + levels.joinIntoString (", ") + " ]\n");
    return rows;
}

} // namespace nodeflow::analyse
