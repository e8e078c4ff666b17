// The simple reverb: what its controls do to an impulse, its state and its audio callback's
// allocations.

#include "EffectFactoryFixture.h"
#include "modules/effects/SimpleReverbEffect.h"
#include "quor_test/AllocationCounter.h"

#include <cmath>
#include <limits>

using namespace quor;

namespace simple_reverb_tests
{
constexpr double rate = 44100.0;
constexpr int reverbBlockSize = 512;

/** Energy of the channel over [start, end). */
double energy (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    double sum = 0.0;

    for (int i = start; i < end; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);

    return sum;
}

struct SimpleReverbTest : public test::EffectFactoryFixture
{
    /** An impulse in both channels (the right one half as loud) through the reverb, in blocks. */
    juce::AudioBuffer<float> renderImpulse (SimpleReverbEffect& fx, int length)
    {
        juce::AudioBuffer<float> b (2, length);
        b.clear();
        b.setSample (0, 0, 1.0f);
        b.setSample (1, 0, 0.5f);

        for (int start = 0; start < length; start += reverbBlockSize)
            fx.applyEffect (b, start, juce::jmin (reverbBlockSize, length - start));

        return b;
    }

    std::unique_ptr<SimpleReverbEffect> make (std::initializer_list<std::pair<int, float>> values)
    {
        auto fx = createAs<SimpleReverbEffect> ("SimpleReverb", "Reverb");

        for (const auto& [index, value] : values)
            fx->setAttributeDirect (index, value);

        fx->prepareToPlay (rate, reverbBlockSize);
        return fx;
    }
};
} // namespace simple_reverb_tests

using namespace simple_reverb_tests;
using R = SimpleReverbEffect;

TEST_F (SimpleReverbTest, TheControlsShapeAnImpulsesAnswer)
{
    auto plain = make ({});
    ASSERT_NE (plain, nullptr) << "the effect chain's factory makes the type";
    EXPECT_EQ (plain->getName(), "Simple Reverb");
    EXPECT_TRUE (plain->hasTail());

    const float defaults[] = { 0.5f, 0.5f, 0.33f, 0.4f, 1.0f, 0.0f };
    const char* names[] = { "RoomSize", "Damping", "WetLevel", "DryLevel", "Width", "FreezeMode" };

    for (int i = 0; i < R::numParameters; ++i)
    {
        EXPECT_FLOAT_EQ (plain->getAttribute (i), defaults[i]) << names[i];
        EXPECT_EQ (plain->getAttributeId (i).toString(), names[i]);
    }

    const int n = (int) rate; // one second
    const int early = (int) (0.02 * rate);

    // Dry only at 0.5 (the reverb's dry scale is 2): the input comes back as it went in.
    auto dry = make ({ { R::WetLevel, 0.0f }, { R::DryLevel, 0.5f } });
    auto d = renderImpulse (*dry, n);
    EXPECT_FLOAT_EQ (d.getSample (0, 0), 1.0f);
    EXPECT_FLOAT_EQ (d.getSample (1, 0), 0.5f);
    EXPECT_EQ (energy (d, 0, 1, n), 0.0);

    // Wet only: nothing before the shortest comb delay (1116 samples at 44.1 kHz), then a tail.
    auto wet = make ({ { R::DryLevel, 0.0f } });
    auto w = renderImpulse (*wet, n);
    EXPECT_EQ (energy (w, 0, 0, 1116), 0.0);
    EXPECT_GT (energy (w, 0, 1116, n), 1.0e-4);

    // A larger room rings longer: the share of the tail's energy after half a second grows.
    auto lateShare = [&] (float roomSize)
    {
        auto fx = make ({ { R::DryLevel, 0.0f }, { R::RoomSize, roomSize } });
        auto b = renderImpulse (*fx, n);
        return energy (b, 0, n / 2, n) / energy (b, 0, 0, n);
    };

    const double small = lateShare (0.2f), medium = lateShare (0.6f), large = lateShare (0.95f);
    EXPECT_LT (small, medium);
    EXPECT_LT (medium, large);

    // More damping takes the highs away: fewer sign changes in the tail.
    auto signChanges = [&] (float damping)
    {
        auto fx = make ({ { R::DryLevel, 0.0f }, { R::Damping, damping } });
        auto b = renderImpulse (*fx, n);
        int changes = 0;

        for (int i = early + 1; i < n; ++i)
            changes += (b.getSample (0, i) > 0.0f) != (b.getSample (0, i - 1) > 0.0f);

        return changes;
    };

    EXPECT_LT (signChanges (1.0f), signChanges (0.0f));

    // Width 0: both channels get the same wet signal.
    auto narrow = make ({ { R::DryLevel, 0.0f }, { R::Width, 0.0f } });
    auto nb = renderImpulse (*narrow, n);
    double diff = 0.0;

    for (int i = 0; i < n; ++i)
        diff += std::abs (nb.getSample (0, i) - nb.getSample (1, i));

    EXPECT_LT (diff, 1.0e-3);

    // Frozen after the impulse went in (a frozen reverb takes no input): the tail holds;
    // left unfrozen it decays.
    auto holdRatio = [&] (float freeze)
    {
        auto fx = make ({ { R::DryLevel, 0.0f } });
        juce::AudioBuffer<float> b (2, 2 * n);
        b.clear();
        b.setSample (0, 0, 1.0f);

        for (int start = 0; start < 2 * n; start += reverbBlockSize)
        {
            if (start == 16 * reverbBlockSize)
                fx->setAttributeDirect (R::FreezeMode, freeze);

            fx->applyEffect (b, start, juce::jmin (reverbBlockSize, 2 * n - start));
        }

        return energy (b, 0, 3 * n / 2, 2 * n) / energy (b, 0, n / 2, n);
    };

    EXPECT_GT (holdRatio (1.0f), 0.5);
    EXPECT_LT (holdRatio (0.0f), 0.01);
}

TEST_F (SimpleReverbTest, ValuesAreLimitedAndSurviveARoundTrip)
{
    auto fx = make ({});
    const float given[] = { 0.9f, 1.5f, -0.2f, 0.25f, 0.75f, 1.0f };
    const float kept[] = { 0.9f, 1.0f, 0.0f, 0.25f, 0.75f, 1.0f };

    for (int i = 0; i < R::numParameters; ++i)
        fx->setAttributeDirect (i, given[i]);

    fx->setAttributeDirect (R::RoomSize, std::numeric_limits<float>::infinity());

    for (int i = 0; i < R::numParameters; ++i)
        EXPECT_FLOAT_EQ (fx->getAttribute (i), kept[i]) << i;

    const auto saved = fx->saveToValueTree();
    auto restored = createAs<SimpleReverbEffect> ("SimpleReverb", "Reverb");
    restored->loadFromValueTree (saved);
    EXPECT_TRUE (restored->saveToValueTree().isEquivalentTo (saved)) << restored->saveToValueTree().toXmlString();

    // A stored tree without the values gives the defaults.
    auto bare = saved.createCopy();
    bare.removeProperty ("RoomSize", nullptr);
    restored->loadFromValueTree (bare);
    EXPECT_FLOAT_EQ (restored->getAttribute (R::RoomSize), 0.5f);
}

TEST_F (SimpleReverbTest, TheAudioCallbackNeverAllocatesAndSkipsBadSamples)
{
    auto fx = make ({ { R::DryLevel, 0.0f } });
    auto noise = test::effectNoise (2, reverbBlockSize, 0.5f, 3);
    juce::AudioBuffer<float> mono (1, reverbBlockSize);
    mono.clear();
    noise.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());

    test::ScopedAllocationCounter counter;
    fx->applyEffect (noise, 0, reverbBlockSize);
    fx->setAttributeDirect (R::RoomSize, 0.9f); // handed to the reverb in the next block
    fx->applyEffect (noise, 0, reverbBlockSize);
    fx->applyEffect (mono, 0, reverbBlockSize);
    EXPECT_EQ (counter.getNumAllocations(), 0);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < reverbBlockSize; ++i)
            ASSERT_TRUE (std::isfinite (noise.getSample (c, i))) << "a NaN enters as silence";
}
