/*
 * Turns a mode index and an input value into a converted value or a fade gain. Both halves pair a
 * name table with a switch whose case numbers must follow the table's order, so a new mode needs
 * an entry in both. The fade side derives a linear weight per output, and several curves only
 * reshape that weight. Nothing but the name tables is kept between calls.
 */
#include "nodeflow/nodes/control/ValueCurves.h"

#include <cmath>

namespace nodeflow::conversion_logic
{

const juce::StringArray& getModeNames()
{
    static const juce::StringArray names { "Ms2Freq", "Freq2Ms", "Freq2Samples", "Ms2Samples", "Samples2Ms",
                                           "Ms2BPM", "Pitch2St", "St2Pitch", "Pitch2Cent", "Cent2Pitch",
                                           "Midi2Freq", "Freq2Norm", "Gain2dB", "db2Gain" };
    return names;
}

double convert (int mode, double x, double sampleRate) noexcept
{
    // The lowest frequency "Freq2Samples" converts is the single-precision 0.001.
    constexpr double minFrequency = (double) 0.001f;

    switch (mode)
    {
        case 0:  return x == 0.0 ? 0.0 : 1.0 / (x * 0.001);
        case 1:  return x == 0.0 ? 0.0 : (1.0 / x) * 1000.0;
        case 2:  return x > minFrequency ? sampleRate / x : 0.0;
        case 3:  return x * 0.001 * sampleRate;
        case 4:  return sampleRate == 0.0 ? 0.0 : x / sampleRate * 1000.0;
        // The floor of 1 ms keeps the divisor above 0 and caps the result at 60000 BPM; 500 ms
        // gives 60 / 0.5 = 120.
        case 5:  return 60.0 / (std::max (1.0, x) * 0.001);
        case 6:  return x > 0.0 ? std::log2 (x) * 12.0 : 0.0; // no pitch ratio at or below 0: no -inf or NaN
        case 7:  return std::pow (2.0, x / 12.0);
        case 8:  return x > 0.0 ? std::log2 (x) * 1200.0 : 0.0;
        case 9:  return std::pow (2.0, x / 1200.0);
        case 10:
        {
            // The note number is rounded in single precision, halves away from zero.
            const auto note = (double) std::round ((float) (x * 127.0));
            return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
        }
        case 11: return x * 0.00005;
        case 12: return x > 0.0 ? std::max (20.0 * std::log10 (x), -100.0) : -100.0;
        // -100 dB is the floor of the case above, so it maps back to exactly 0 instead of 0.00001.
        case 13: return x > -100.0 ? std::pow (10.0, x * 0.05) : 0.0;
        default: return x;
    }
}

} // namespace nodeflow::conversion_logic

namespace nodeflow::faders
{

namespace
{
/** 0 below 0, else the smaller of v and 1. */
double clampUnit (double v) noexcept { return v < 0.0 ? 0.0 : std::min (v, 1.0); }
} // namespace

const juce::StringArray& getModeNames()
{
    static const juce::StringArray names { "Switch", "Linear", "Overlap", "Squared", "RMS",
                                           "Cosine", "Cosine Half", "Harmonics", "Threshold" };
    return names;
}

double getLinearGain (int i, int n, double x) noexcept
{
    // The general formula would multiply x by 0 here and hold the gain at 1 for every x.
    if (n == 1)
        return 1.0 - x;

    // For n = 3 and x = 0.25 the scaled position is 0.5: outputs 0 and 1 get 0.5, output 2 comes
    // to -0.5 and is limited to 0.
    return clampUnit (1.0 - std::abs (x * (double) (n - 1) - (double) i));
}

double getFadeValue (int mode, int i, int n, double x) noexcept
{
    switch (mode)
    {
        case 0:
        {
            // Compared in double: trunc (n x) of a huge or NaN x never meets an int conversion.
            const auto active = std::min (std::trunc ((double) n * x), (double) (n - 1));
            // With n = 4, x = 1 truncates to 4 and is held at 3, the last output; a NaN equals no
            // index, so every output gets 0.
            return (double) i == active ? 1.0 : 0.0;
        }
        case 1: return getLinearGain (i, n, x);
        case 2:
        {
            if (n != 2 && n != 3)
                return getLinearGain (i, n, x);

            const auto k = (double) n;

            if (i == 0) return clampUnit (k - k * x);
            if (i == 1) return clampUnit (k * x);
            return 0.0;
        }
        case 3: { const auto w = getLinearGain (i, n, x); return w * w; }
        // Halfway between two outputs both weights are 0.5 and both gains 0.707, so their squares
        // still add up to 1.
        case 4: return std::sqrt (getLinearGain (i, n, x));
        case 5: return (std::sin (getLinearGain (i, n, x) * juce::MathConstants<double>::pi - juce::MathConstants<double>::halfPi) + 1.0) * 0.5;
        case 6: return std::sin (getLinearGain (i, n, x) * juce::MathConstants<double>::halfPi);
        case 7: return x * (double) (i + 1);
        case 8: return x >= (double) i / (double) n ? 1.0 : 0.0;
        default: return 0.0;
    }
}

} // namespace nodeflow::faders
