/*
 * Chains three allpasses and a mid/side encoder over the first two channels, in place. Parameter
 * writes are turned into settings of these inner modules at once, so processBlock only passes the
 * audio through them in order. The width and amount are also kept here for reading back.
 */
#include "dsp_library/script_dsp/StereoWidener.h"

namespace quor::ScriptingDsp
{

namespace
{
/** The delays of the three allpass stages at full pseudo-stereo amount (left, right): small
    and unrelated, so the two phase responses never line up. */
constexpr float fullAmountDelays[StereoWidener::numAllpasses][2] = { { 0.5f, 1.1f }, { 1.7f, 2.3f }, { 3.1f, 4.3f } };

enum AllpassParameter { allpassDelayLeft = 0, allpassDelayRight, allpassSmoothingTime };
} // namespace

StereoWidener::StereoWidener() : ModuleWithNamedParameters ({ "Width", "PseudoStereoAmount" })
{
    for (auto& a : allpasses)
    {
        // Zero delays match the initial amount of 0, so the constructor need not call
        // updatePseudoStereoDelays.
        a.setParameter (allpassDelayLeft, 0.0f);
        a.setParameter (allpassDelayRight, 0.0f);
        a.setParameter (allpassSmoothingTime, 20.0f);
    }

    encoder.setParameter (0, 2.0f * width);
}

void StereoWidener::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    for (auto& a : allpasses)
        a.prepareToPlay (sampleRate, samplesPerBlock);

    encoder.prepareToPlay (sampleRate, samplesPerBlock);
}

void StereoWidener::processBlock (float** data, int numChannels, int numSamples)
{
    if (numChannels < 2)
        return;

    for (auto& a : allpasses)
        a.processBlock (data, 2, numSamples);

    // Runs after the allpasses so that the width also governs the difference they create: at width
    // 0 the pair ends up mono whatever the amount.
    encoder.processBlock (data, 2, numSamples);
}

float StereoWidener::getParameter (int index) const
{
    switch (index)
    {
        case 0: return width;
        case 1: return pseudoStereoAmount;
        default: return 0.0f;
    }
}

void StereoWidener::setParameter (int index, float newValue)
{
    switch (index)
    {
        case 0:
            width = juce::jlimit (0.0f, 1.0f, newValue);
            // The encoder's neutral width is 1, so the parameter's middle value 0.5 maps to it.
            encoder.setParameter (0, 2.0f * width);
            break;
        case 1:
            pseudoStereoAmount = juce::jlimit (0.0f, 1.0f, newValue);
            updatePseudoStereoDelays();
            break;
        default:
            break;
    }
}

void StereoWidener::updatePseudoStereoDelays() noexcept
{
    for (int i = 0; i < numAllpasses; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            // Scales the table and keeps the result for getPseudoStereoDelay: an amount of 0.5
            // gives the second stage 0.85 samples left and 1.15 right.
            pseudoStereoDelays[i][c] = pseudoStereoAmount * fullAmountDelays[i][c];
            allpasses[i].setParameter (c == 0 ? allpassDelayLeft : allpassDelayRight, pseudoStereoDelays[i][c]);
        }
    }
}

} // namespace quor::ScriptingDsp
