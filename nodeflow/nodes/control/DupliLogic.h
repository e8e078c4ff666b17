#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

/** The value each clone gets from a clone_cable node: one function of (clone index i,
    clone count n, input v, gamma g) per mode. Plain functions; any thread.
*/
namespace nodeflow::duplilogic
{

enum class Mode : int { Spread = 0, Scale, Harmonics, Random, Triangle, Fixed, Nyquist, Ducker, Toggle, numModes };

inline const juce::StringArray& getModeNames()
{
    static const juce::StringArray names { "Spread", "Scale", "Harmonics", "Random", "Triangle", "Fixed", "Nyquist", "Ducker", "Toggle" };
    return names;
}

/** One step of the 48-bit linear congruential generator of drand48 (multiplier
    0x5DEECE66D, increment 11) from the seed; bits 16..47 of the result / 2^32, in [0, 1). */
inline double drand48Step (uint64_t seed) noexcept
{
    constexpr uint64_t mask = (uint64_t (1) << 48) - 1;
    const auto next = (0x5DEECE66Dull * (seed & mask) + 11ull) & mask;
    return (double) (next >> 16) / 4294967296.0;
}

/** A fresh 48-bit seed for every call: the high-resolution clock and a counter, mixed
    (splitmix64). Lock-free; the counter is shared. */
inline uint64_t freshSeed() noexcept
{
    static std::atomic<uint64_t> counter { 0 };
    auto z = (uint64_t) juce::Time::getHighResolutionTicks() + 0x9E3779B97F4A7C15ull * (counter.fetch_add (1) + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (z ^ (z >> 31)) & ((uint64_t (1) << 48) - 1);
}

/** The value for clone i of n (see the mode table of the clone control nodes); r is the
    random draw the Random mode uses. Any other mode index gives 0. */
inline double getValue (int mode, int i, int n, double v, double g, double r) noexcept
{
    constexpr double pi = 3.141592653589793;
    const auto e = n > 1 ? (double) i / (double) (n - 1) : 0.0;
    auto f = e - 0.5;

    switch ((Mode) mode)
    {
        case Mode::Spread:
            if (n == 1)
                return 0.5;

            if (g != 0.0)
                f = std::sin (f * pi) * 0.5 * g + (1.0 - g) * f;

            return f * v + 0.5;

        case Mode::Scale:
        {
            if (n == 1)
                return v;

            auto s = v * e;

            if (g != 1.0)
                s = std::pow (s, g + 1.0);

            return s;
        }

        case Mode::Harmonics: return (double) (i + 1) * v;

        case Mode::Random:
            return juce::jlimit (0.0, 1.0, (2.0 * r - 1.0) * v + (n == 1 ? 0.5 : e));

        case Mode::Triangle:
        {
            if (n == 1)
                return 1.0;

            auto t = 2.0 * std::abs (f);

            if (g != 0.0)
            {
                const auto s = std::sin (t * pi / 2.0);
                t = s * s * g + (1.0 - g) * t;
            }

            return 1.0 - t * v;
        }

        case Mode::Fixed: return v;

        case Mode::Nyquist:
        {
            const auto h = juce::jlimit (0.0, 1.0, ((double) (i + 1) * v - 1.0) / (juce::jmin (g, 0.99) - 1.0));
            return juce::jlimit (0.0, 1.0, h * h * (3.0 - 2.0 * h));
        }

        case Mode::Ducker:
        {
            auto d = 1.0 / (double) juce::jmax (n, 1);

            if (g != 0.0)
                d = std::pow (d, 1.0 - g);

            return d;
        }

        case Mode::Toggle: return v >= (double) i / (double) n ? 1.0 : 0.0;

        case Mode::numModes:
        default: return 0.0;
    }
}

} // namespace nodeflow::duplilogic
