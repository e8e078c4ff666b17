// A sample's stored gains, its "Volume" in decibels and its "NormalizedPeak" factor, play
// within the ranges the sampler gives them (-100 ... 18 dB, 0 ... 1024) wherever a map or an
// SFZ file is read: a sampler's sound, an audio-file slot's sample map and its SFZ file. A
// damaged map's 1000 dB overflowed the float gain to infinity and the sampler sent no finite
// sample while the note played.
#include "PooledControllerSupport.h"

#include "modules/effects/HardcodedMasterFX.h"

#include <cmath>

namespace sample_gain_range_tests
{
using namespace quor;
using namespace sampler_tests;

constexpr float level = 0.25f;

/** The largest magnitude of a buffer, infinity when a sample is no finite number. */
float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            peak = std::isfinite (b.getSample (c, i)) ? juce::jmax (peak, std::abs (b.getSample (c, i))) : std::numeric_limits<float>::infinity();

    return peak;
}

struct Row
{
    const char* what;
    std::vector<std::pair<const char*, juce::var>> properties;
    const char* sfzOpcodes; // the same as SFZ opcodes, or nullptr where SFZ has none for it
    float gain;
};

const float plus18 = std::pow (10.0f, 18.0f / 20.0f);

const Row rows[] = {
    { "nothing set", {}, "", 1.0f },
    { "-6 dB", { { "Volume", -6 } }, "volume=-6", std::pow (10.0f, -6.0f / 20.0f) },
    { "18 dB, the top of the range", { { "Volume", 18 } }, "volume=18", plus18 },
    { "30 dB", { { "Volume", 30 } }, "volume=30", plus18 },
    { "1000 dB", { { "Volume", 1000 } }, "volume=1000", plus18 },
    { "the largest int in dB", { { "Volume", 2147483647 } }, "volume=2147483647", plus18 },
    { "-1000 dB", { { "Volume", -1000 } }, "volume=-1000", 0.0f },
    { "a normalised gain of 4", { { "Normalized", 1 }, { "NormalizedPeak", 4.0 } }, nullptr, 4.0f },
    { "a normalised gain of 1e30", { { "Normalized", 1 }, { "NormalizedPeak", 1.0e30 } }, nullptr, 1024.0f },
    { "both past their ends", { { "Normalized", 1 }, { "NormalizedPeak", 1.0e30 }, { "Volume", 1000 } }, nullptr, 1024.0f * plus18 },
};

struct SampleGainRange : public SamplerFixture
{
    void SetUp() override
    {
        SamplerFixture::SetUp();
        folder.getChildFile ("SampleMaps").createDirectory();
        wav = writeWav (folder.getChildFile ("tone.wav"), sine (375.0, 48000, level), 48000.0, 32);
    }

    juce::ValueTree mapWith (const Row& row, const juce::String& id) const
    {
        auto map = makeMap ({ wav.getFullPathName() });
        map.setProperty ("ID", id, nullptr);

        for (const auto& [name, value] : row.properties)
            map.getChild (0).setProperty (name, value, nullptr);

        return map;
    }

    /** The sampler's output peak over the first 20 blocks of note 60 (the sample's root). */
    float samplerPeak (const Row& row) const
    {
        MainController mc;
        DeletionWaiter waiter;
        auto s = makeSampler (mc, 4);
        s->getSampleMap()->loadUnsavedValueTree (mapWith (row, "sampler"));
        EXPECT_TRUE (test::pumpUntil ([&] { return s->getNumSounds() == 1; })) << row.what;
        s->prepareToPlay (48000.0, 512);
        s->setNonRealtime (true);
        startEngine (mc);
        return peakOf (render (mc, *s, 20, 512, 60));
    }

    /** The peak of the audio an audio-file slot holds for its one entry, by the reference. */
    static float slotPeak (MultiChannelAudioBuffer& slot, const juce::String& reference)
    {
        slot.fromBase64String ("");

        if (! slot.fromBase64String (reference))
            return -1.0f;

        const auto items = slot.getXYZItems();
        return items.size() == 1 ? peakOf (items[0].data->buffer) : -1.0f;
    }

    juce::File wav;
};

TEST_F (SampleGainRange, EveryReaderOfASamplesGainsKeepsThemWithinTheirRanges)
{
    PooledController pc (folder);
    HardcodedMasterFX fx (&pc.mc, "fx");
    auto* slot = fx.getAudioFile (0);
    ASSERT_NE (slot, nullptr);

    const auto samplerUnity = samplerPeak (rows[0]);
    ASSERT_GT (samplerUnity, 0.9f * level);
    int index = 0;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto tolerance = 1.0e-4f * juce::jmax (1.0f, row.gain);

        EXPECT_NEAR (samplerPeak (row) / samplerUnity, row.gain, tolerance) << "a sampler's sound";

        const auto id = "map" + juce::String (index++);
        folder.getChildFile ("SampleMaps/" + id + ".xml").replaceWithText (mapWith (row, id).toXmlString());
        EXPECT_NEAR (slotPeak (*slot, "{XYZ::SampleMap}{PROJECT_FOLDER}" + id + ".xml") / level, row.gain, tolerance) << "a slot's sample map";

        if (row.sfzOpcodes != nullptr)
        {
            const auto sfz = folder.getChildFile (id + ".sfz");
            sfz.replaceWithText ("<region> sample=tone.wav " + juce::String (row.sfzOpcodes) + "\n");
            EXPECT_NEAR (slotPeak (*slot, "{XYZ::SFZ}" + sfz.getFullPathName()) / level, row.gain, tolerance) << "a slot's SFZ file";
        }
    }
}

} // namespace sample_gain_range_tests
