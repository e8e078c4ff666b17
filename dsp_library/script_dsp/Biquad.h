#pragma once

#include "dsp_library/script_dsp/ScriptingDspBase.h"

namespace quor::ScriptingDsp
{

/** "biquad": a second-order filter per channel (left and right) with the designs of
    Robert Bristow-Johnson's audio EQ cookbook, run in direct form II transposed with
    coefficients and state in double precision.

    Modes ("Mode", rounded): 0 low pass, 1 high pass, 2 band pass (0 dB peak gain),
    3 notch, 4 peak, 5 low shelf, 6 high shelf. "Frequency" in Hz is kept between 1 Hz and
    0.49 times the sample rate, "Q" between 0.01 and 100, "Gain" in dB (peak and shelves
    only) between -60 and 60.

    At creation (44100 Hz, Frequency 20000, Q 1, Gain 0, Mode 0) the coefficients are those
    of a second-order Butterworth low pass at 20 kHz (the bilinear design with
    c = 1 / tan (pi f / fs)); any parameter change or prepare designs the cookbook filter of
    the current settings. Channels past the second are left as they are.
*/
class Biquad : public ModuleWithNamedParameters
{
public:
    enum Mode { LowPass = 0, HighPass, BandPass, Notch, Peak, LowShelf, HighShelf, numModes };

    /** Feed-forward b0, b1, b2 and feedback a1, a2, normalised by a0. */
    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    Biquad();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;

    const Coefficients& getCoefficients() const noexcept { return coefficients; }

    /** The cookbook design of a mode (frequency, Q and gain as they are given). */
    static Coefficients design (int mode, double sampleRate, double frequency, double q, double gainDecibels) noexcept;

private:
    void updateCoefficients() noexcept;

    double sampleRate = 44100.0;
    float frequency = 20000.0f, q = 1.0f, gain = 0.0f;
    int mode = LowPass;
    Coefficients coefficients;
    double state[2][2] = {};
};

} // namespace quor::ScriptingDsp
