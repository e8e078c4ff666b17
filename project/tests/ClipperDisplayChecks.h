#pragma once

// The clipper's display buffers as the interface reads them, once audio has run through it.

#include "tools/complex_data/SimpleRingBuffer.h"

#include <gtest/gtest.h>

namespace quor::test
{

/** The holder's four display buffers are each filled, and the telemetry record (the fourth)
    starts with its present flag and carries the rate the node runs at (48 kHz). The holder
    is anything with getDisplayBuffer (index): the network's data holder or the effect. */
template <typename Holder>
void expectClipperDisplaysFilled (Holder& holder)
{
    for (int i = 0; i < 4; ++i)
    {
        auto* ring = holder.getDisplayBuffer (i);
        ASSERT_NE (ring, nullptr) << "display " << i;
        EXPECT_GT (ring->getLength(), 0);

        juce::AudioBuffer<float> read;
        ring->prepareReadBuffer (read);
        ring->read (read);
        EXPECT_GT (read.getMagnitude (0, 0, read.getNumSamples()), 0.0f) << "display " << i;
    }

    juce::AudioBuffer<float> telemetry;
    holder.getDisplayBuffer (3)->prepareReadBuffer (telemetry);
    holder.getDisplayBuffer (3)->read (telemetry);
    EXPECT_EQ (telemetry.getSample (0, 0), 1.0f);
    EXPECT_EQ (telemetry.getSample (0, 14), 48000.0f);
}

} // namespace quor::test
