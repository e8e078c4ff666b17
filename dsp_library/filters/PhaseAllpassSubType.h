#pragma once

#include "dsp_library/filters/FilterChannels.h"

namespace quor
{

/** A phaser all-pass ("allpass", mode "All Pass") in single precision: six equal
    first-order all-pass stages in a feedback loop, added to the dry input. The corner
    follows the frequency; Q sets the feedback, from 0 at Q 0.3 up to 0.99 (held below 1,
    where the loop would grow without bound). The mode only chooses the display.

    resetChannels clears the stages of the channels it names, so a reset silences a ringing
    chain. A sample rate that is not positive leaves the coefficients as they were.

    Audio thread only; nothing allocates. */
class PhaseAllpassSubType : public PerSampleFilter<PhaseAllpassSubType>
{
public:
    static constexpr float maxFeedback = 0.99f;

    static juce::Identifier getId() { static const juce::Identifier id ("allpass"); return id; }
    static juce::StringArray getModeNames() { return { "All Pass" }; }
    static juce::Array<int> getDisplayKinds() { return { 7 }; }
    static int getBankIndex() { return 6; }

    void setMode (int) noexcept {}
    void resetChannels (int numChannels) noexcept;
    void computeCoefficients (double sampleRate, double frequency, double q, double gain) noexcept;
    float processSample (float x, int channel) noexcept;

    float getFeedback() const noexcept { return channels[0].fb; }

private:
    struct Stage
    {
        float a = 0.0f, z = 0.0f;
    };

    struct Channel
    {
        Stage stages[6];
        float d = 0.0f, fb = 0.0f, frequency = 0.0f, zOut = 0.0f;
    };

    int numChannels = maxFilterChannels;
    Channel channels[maxFilterChannels];
};

} // namespace quor
