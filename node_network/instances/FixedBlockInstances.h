#pragma once

#include "node_network/containers/SerialNode.h"
#include "node_network/instances/ContainerInstances.h"
#include "tools/events/QuorEvent.h"

namespace nodeflow::instances
{

/** The most channels a chunked block may carry: the chunk's channel table lives on the
    stack. Containers refuse to be prepared for more (kind 3, expected 16). */
static constexpr int maxChunkChannels = 16;

/** Cuts the block into chunks of chunkSize samples (the last one shorter) and runs the
    children on each, in order. A chunk gets the events whose timestamps lie inside it,
    moved to the chunk's start while it runs and moved back afterwards, so the block's
    event list leaves unchanged. A block shorter than chunkSize runs whole, unsplit.
    Nothing is carried between blocks. A block wider than maxChunkChannels is left
    untouched and false is returned. */
inline bool processInChunks (const SerialNode::DynamicSerialProcessor& children, ProcessBlockData& d, int chunkSize) noexcept
{
    if (d.numChannels > maxChunkChannels || chunkSize <= 0)
        return false;

    if (d.numSamples < chunkSize)
    {
        children.process (d);
        return true;
    }

    const ChildSpan nodes (children);
    float* channels[maxChunkChannels];

    for (int c = 0; c < d.numChannels; ++c)
        channels[c] = d.data[c];

    const int numEvents = d.events != nullptr ? d.numEvents : 0;

    if (numEvents == 0)
    {
        // No events to move: the chunks only walk the channels.
        ProcessBlockData chunk;
        chunk.data = channels;
        chunk.numChannels = d.numChannels;

        for (int offset = 0; offset < d.numSamples; offset += chunkSize)
        {
            chunk.numSamples = juce::jmin (chunkSize, d.numSamples - offset);
            nodes.process (chunk);

            for (int c = 0; c < d.numChannels; ++c)
                channels[c] += chunk.numSamples;
        }

        return true;
    }

    int last = 0;

    for (int offset = 0; offset < d.numSamples; offset += chunkSize)
    {
        const int length = juce::jmin (chunkSize, d.numSamples - offset);

        // Events before the chunk are skipped; the scan stops at the first one past it.
        // It goes on from the previous chunk's end: the list is in time order.
        int first = last;

        while (first < numEvents && d.events[first].getTimestamp() < offset)
            ++first;

        last = first;

        while (last < numEvents && d.events[last].getTimestamp() < offset + length)
            ++last;

        for (int e = first; e < last; ++e)
            d.events[e].addToTimestamp (-offset);

        ProcessBlockData chunk;
        chunk.data = channels;
        chunk.numChannels = d.numChannels;
        chunk.numSamples = length;
        chunk.events = last > first ? d.events + first : nullptr;
        chunk.numEvents = last - first;

        nodes.process (chunk);

        for (int e = first; e < last; ++e)
            d.events[e].addToTimestamp (offset);

        for (int c = 0; c < d.numChannels; ++c)
            channels[c] += length;
    }

    return true;
}

/** processInChunks with a chunk size fixed at compile time (8 to 512 samples). */
template <int ChunkSize>
inline bool processFixedBlock (const SerialNode::DynamicSerialProcessor& children, ProcessBlockData& d) noexcept
{
    static_assert (ChunkSize >= 8 && ChunkSize <= 512 && juce::isPowerOfTwo (ChunkSize));
    return processInChunks (children, d, ChunkSize);
}

/** The fixed-block path for a size chosen at run time: 8, 16, ... 512 take their instance;
    false, with the block untouched, for any other size. */
inline bool processFixedBlockForSize (const SerialNode::DynamicSerialProcessor& children, ProcessBlockData& d, int size) noexcept
{
    switch (size)
    {
        case 8: return processFixedBlock<8> (children, d);
        case 16: return processFixedBlock<16> (children, d);
        case 32: return processFixedBlock<32> (children, d);
        case 64: return processFixedBlock<64> (children, d);
        case 128: return processFixedBlock<128> (children, d);
        case 256: return processFixedBlock<256> (children, d);
        case 512: return processFixedBlock<512> (children, d);
        default: return false;
    }
}

} // namespace nodeflow::instances
