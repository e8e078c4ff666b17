#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tools/complex_data/SliderPackData.h"

namespace
{
using namespace quor;

TEST (SliderPackThreading, ReadersNeverSeeABufferBeingReplaced)
{
    SliderPackData::Ptr data (new SliderPackData());
    data->setDefaultValue (0.5);
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, badValues { 0 };

    // Plays the audio thread: once per short block, reads every value. Each read
    // takes the read side on its own (read entries must not nest: a writer waiting
    // for readers to leave would hold off the inner entry).
    std::thread reader ([&]
    {
        while (! stop)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (100));
            const int n = data->getNumSliders();

            for (int i = 0; i < n; ++i)
            {
                const float v = data->getValue (i);

                if (! (v >= 0.0f && v <= 1.0f))
                    ++badValues;
            }

            ++reads;
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 300;

    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
    {
        data->setNumSliders (8 + (i * 7) % 100);

        if (i % 5 == 0)
            data->setUsePreallocatedLength ((i % 10) == 0 ? 128 : 0);

        if (i % 3 == 0)
            data->fromBase64String (SliderPackData::arrayToBase64 (juce::Array<juce::var> { 0.1, 0.2, 0.3 }));
    }

    stop = true;
    reader.join();

    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (badValues.load(), 0);
}

} // namespace
