#pragma once

#include "dsp_library/script_dsp/DspBaseObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>

/** The small signal-processing modules of the core DSP factory ("delay", "smoother",
    "biquad" ...). Each module's header says what it does with its parameters; all of them
    follow the threading rules of quor::DspBaseObject and treat non-finite input samples as
    silence before any recursive state. */
namespace quor::ScriptingDsp
{

/** A module whose named constants are the names of its parameters, in parameter order:
    scripts write module.setParameter(module.Gain, 0.5). The integer form of the base gives
    each name its index. */
class ModuleWithNamedParameters : public DspBaseObject
{
public:
    int getNumParameters() const override { return numNames; }
    int getNumConstants() const override { return numNames; }
    void getConstantId (int index, char* name, int& size) const override;

protected:
    /** The names must be string literals (they are kept as pointers). */
    explicit ModuleWithNamedParameters (std::initializer_list<const char*> parameterNames);

    static constexpr int maxNames = 16;

private:
    const char* names[maxNames] = {};
    int numNames = 0;
};

/** Writes text NUL-terminated into a buffer whose capacity is `size` and sets `size` to
    the length written (the DspBaseObject text convention). */
void copyTextToBuffer (const char* text, char* buffer, int& size) noexcept;

/** Replaces non-finite and denormal samples of the first numChannels channels by 0. */
void sanitiseChannels (float** data, int numChannels, int numSamples) noexcept;

/** A value that moves in equal steps to its target over a given number of samples. */
struct LinearRamp
{
    /** Jumps to the value (no ramp running). */
    void setValue (float v) noexcept
    {
        current = target = v;
        stepsLeft = 0;
    }

    /** Ramps from the current value to newTarget over numSteps samples (jumps for 0). */
    void setTarget (float newTarget, int numSteps) noexcept
    {
        target = newTarget;
        stepsLeft = juce::jmax (0, numSteps);
        step = stepsLeft > 0 ? (target - current) / (float) stepsLeft : 0.0f;

        if (stepsLeft == 0)
            current = target;
    }

    /** Keeps the current value and target and spreads what is left over numSteps. */
    void setRampLength (int numSteps) noexcept { setTarget (target, isRamping() ? numSteps : 0); }

    /** The value for this sample; then one step on. */
    float next() noexcept
    {
        const auto v = current;

        if (stepsLeft > 0)
            current = --stepsLeft == 0 ? target : current + step;

        return v;
    }

    bool isRamping() const noexcept { return stepsLeft > 0; }

    float current = 0.0f, target = 0.0f, step = 0.0f;
    int stepsLeft = 0;
};

} // namespace quor::ScriptingDsp
