#pragma once

#include "dsp_library/script_dsp/ScriptingDspBase.h"

namespace quor::ScriptingDsp
{

/** "sine": writes a sine into every channel (the input is replaced). A phase accumulator
    in double precision advances by frequency / sampleRate cycles per sample; the output is
    amplitude * sin (2 pi phase + "Phase").

    Parameters:
    - 0 "ResetPhase": writing a value of 0.5 or more sets the accumulator back to 0 (reads 0);
    - 1 "Frequency" in Hz, 0 to half the sample rate (220 at creation);
    - 2 "Phase": an offset in radians, kept within -pi..pi (0 at creation);
    - 3 "Amplitude": the gain factor (1 at creation), reached over 20 ms after a change;
    - 4 "GlideTime": milliseconds over which the frequency moves in a straight line to a new
      value (0 at creation: it jumps). Negative counts as 0.
    Nothing is written before the first prepare (no sample rate).
*/
class SineGenerator : public ModuleWithNamedParameters
{
public:
    SineGenerator();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;

private:
    int millisecondsToSamples (float ms) const noexcept;
    void setFrequency (float hz) noexcept;

    float frequency = 220.0f;
    float glideTime = 0.0f;
    float phaseOffset = 0.0f;
    double phase = 0.0; // elapsed cycles, kept in 0..1
    double sampleRate = 0.0;
    LinearRamp amplitude, frequencyRamp;
};

} // namespace quor::ScriptingDsp
