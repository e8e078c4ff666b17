#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>

namespace quor::effect_math
{

/** Attribute values beyond +-1e6 are taken as +-1e6: no control of these effects means
    anything there, and the limit keeps every product of samples and attributes finite. */
constexpr float maxAttributeMagnitude = 1.0e6f;

inline float limitHuge (float v) noexcept
{
    return juce::jlimit (-maxAttributeMagnitude, maxAttributeMagnitude, v);
}

/** Decibels to a linear factor: 10^(dB / 20), and 0 at -100 dB or below. Gains above
    +200 dB are taken as +200 dB (the same reason as limitHuge). */
inline float decibelsToGain (float dB) noexcept
{
    return dB <= -100.0f ? 0.0f : std::pow (10.0f, juce::jmin (dB, 200.0f) * 0.05f);
}

/** A linear factor in decibels, never below -100 (-100 for 0 or a negative factor). */
inline float gainToDecibels (float gain) noexcept
{
    return gain <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (gain));
}

/** Non-finite samples count as silence wherever they enter a path with state. */
inline float sanitise (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** The constant-power law of the balance and pan controls: both gains 1 for a position of
    exactly 0; otherwise v = p / 100 clamped to -1 ... 1, left sqrt(2) cos((v + 1) pi / 4) and
    right sqrt(2) sin((v + 1) pi / 4). A non-finite position counts as 0. */
struct BalanceGains
{
    float left = 1.0f;
    float right = 1.0f;
};

inline BalanceGains balanceGains (float positionPercent) noexcept
{
    if (positionPercent == 0.0f || ! std::isfinite (positionPercent))
        return {};

    const float v = juce::jlimit (-1.0f, 1.0f, positionPercent / 100.0f);
    const float angle = (v + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
    return { juce::MathConstants<float>::sqrt2 * std::cos (angle), juce::MathConstants<float>::sqrt2 * std::sin (angle) };
}

/** A float written by a control thread and read by the audio thread (relaxed order: each
    value stands alone). */
struct SharedFloat
{
    explicit SharedFloat (float v = 0.0f) noexcept : value (v) {}
    float get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (float v) noexcept { value.store (v, std::memory_order_relaxed); }

private:
    std::atomic<float> value;
};

} // namespace quor::effect_math
