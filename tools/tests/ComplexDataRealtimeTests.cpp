/*
 * Runs the calls an audio thread makes on a ring buffer, a lookup table and a slider pack, and
 * expects no heap allocation from them.
 */
#include <gtest/gtest.h>

#include "quor_test/AllocationCounter.h"
#include "tools/complex_data/SimpleRingBuffer.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"

namespace
{
using namespace quor;

TEST (ComplexDataRealtime, AudioThreadCallsNeverAllocate)
{
    SimpleRingBuffer::Ptr ring (new SimpleRingBuffer());
    // Sizing and construction happen before the counter exists, so their allocations are not
    // counted.
    ring->setRingBufferSize (2, 4096);
    SampleLookupTable table;
    SliderPackData sliders;
    juce::AudioBuffer<float> block (2, 512);
    block.clear();

    float sink = 0.0f;
    int allocations = 0;

    {
        const test::ScopedAllocationCounter counter;

        for (int i = 0; i < 20; ++i)
        {
            ring->write (block);
            ring->write (block, 100);
            ring->write (0.5, 1);
            ring->write (0.25, 700);
            sink += table.getInterpolatedValue (i / 20.0, juce::sendNotificationAsync);
            sink += sliders.getValue (i);
            sliders.setDisplayedIndex (i);
            ring->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, i);
        }

        ring->clear();
        // Copied out so that the test macros run after the counter's scope has ended and cannot
        // affect the count.
        allocations = counter.getNumAllocations();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_GT (sink, 0.0f);
}

} // namespace
