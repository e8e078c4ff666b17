#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace nodeflow::instances
{

/** The three interpolators of the repitch container: cubic (Catmull-Rom over a ring of 4
    samples), linear (a ring of 2) and hold (the last sample). Each keeps its ring, its
    sub-sample phase and its write index between calls, so consecutive blocks join
    seamlessly. A reset state has a silent ring, phase 1 and write index 0.

    resample (state, step, input, output, numOutputs, numInputs) writes numOutputs samples
    and returns how many inputs it consumed. The step is inputs per output: below 1 it
    makes more outputs than inputs. Once the numInputs inputs are used up it goes on with
    zeros. Plain arithmetic, no allocation: safe on the audio thread. */
struct RepitchInterpolator
{
    enum Mode
    {
        Cubic = 0,
        Linear = 1,
        None = 2
    };

    template <int RingSize>
    struct State
    {
        std::array<float, (size_t) RingSize> ring {};
        double phase = 1.0;
        int index = 0;

        void reset() noexcept
        {
            ring.fill (0.0f);
            phase = 1.0;
            index = 0;
        }

        void push (float x) noexcept
        {
            ring[(size_t) index] = x;
            index = (index + 1) % RingSize;
        }

        /** Ring sample k, counted from the oldest (0) to the newest (RingSize - 1). */
        float at (int k) const noexcept { return ring[(size_t) ((index + k) % RingSize)]; }
    };

    struct CubicTraits
    {
        static constexpr int ringSize = 4;

        static float valueAt (const State<4>& s, float f) noexcept
        {
            const float x0 = s.at (0), x1 = s.at (1), x2 = s.at (2), x3 = s.at (3);
            return (((-0.5f * x0 + 1.5f * x1 - 1.5f * x2 + 0.5f * x3) * f + (x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3)) * f
                    + (0.5f * x2 - 0.5f * x0)) * f + x1;
        }
    };

    struct LinearTraits
    {
        static constexpr int ringSize = 2;

        static float valueAt (const State<2>& s, float f) noexcept { return (1.0f - f) * s.at (0) + f * s.at (1); }
    };

    struct HoldTraits
    {
        static constexpr int ringSize = 1;

        static float valueAt (const State<1>& s, float) noexcept { return s.ring[0]; }
    };

    template <typename Traits>
    static int resample (State<Traits::ringSize>& s, double step, const float* input, float* output, int numOutputs, int numInputs) noexcept
    {
        int used = 0;

        auto pushNext = [&] {
            s.push (used < numInputs ? input[used] : 0.0f);
            ++used;
        };

        if (step < 1.0)
        {
            for (int i = 0; i < numOutputs; ++i)
            {
                if (s.phase >= 1.0)
                {
                    pushNext();
                    s.phase -= 1.0;
                }

                output[i] = Traits::valueAt (s, (float) s.phase);
                s.phase += step;
            }
        }
        else
        {
            for (int i = 0; i < numOutputs; ++i)
            {
                while (s.phase < step)
                {
                    pushNext();
                    s.phase += 1.0;
                }

                s.phase -= step;
                output[i] = Traits::valueAt (s, juce::jmax (0.0f, 1.0f - (float) s.phase));
            }
        }

        return juce::jmin (used, numInputs);
    }

    /** Resets every state and selects the mode (any value outside 0..2 selects none). */
    void setMode (int newMode) noexcept
    {
        mode = newMode;
        resetCurrent();
    }

    /** Resets the state of the mode in use. */
    void resetCurrent() noexcept
    {
        switch (mode)
        {
            case Cubic: cubic.reset(); break;
            case Linear: linear.reset(); break;
            case None: hold.reset(); break;
            default: break;
        }
    }

    /** Runs the interpolator of the mode in use; false (nothing written) for a mode outside
        0..2. */
    bool process (double step, const float* input, float* output, int numOutputs, int numInputs) noexcept
    {
        switch (mode)
        {
            case Cubic: resample<CubicTraits> (cubic, step, input, output, numOutputs, numInputs); return true;
            case Linear: resample<LinearTraits> (linear, step, input, output, numOutputs, numInputs); return true;
            case None: resample<HoldTraits> (hold, step, input, output, numOutputs, numInputs); return true;
            default: return false;
        }
    }

    int mode = Cubic;
    State<4> cubic;
    State<2> linear;
    State<1> hold;
};

} // namespace nodeflow::instances
