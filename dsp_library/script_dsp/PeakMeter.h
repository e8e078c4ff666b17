#pragma once

#include "dsp_library/script_dsp/ScriptingDspBase.h"

namespace quor::ScriptingDsp
{

/** "peak_meter": measures the peak and RMS levels of each block and passes the audio
    unchanged. Per block and channel (non-finite samples are skipped):
    - peak = max (block peak, previous peak * PeakDecayFactor), while "EnablePeak" is on;
    - rms = RMSDecayFactor * previous rms + (1 - RMSDecayFactor) * block rms, while
      "EnableRMS" is on (a one-pole smoothing of the block RMS).
    With "StereoMode" off both channels are measured together (peak of both, RMS over both)
    and both levels read the same. A level whose measurement is off reads 0.

    Parameters: 0 "EnablePeak" (on), 1 "EnableRMS" (off), 2 "StereoMode" (on),
    3 "PeakDecayFactor" (0.3), 4 "RMSDecayFactor" (0.5), both 0 to 1; the levels 5
    "PeakLevelLeft", 6 "PeakLevelRight", 7 "RMSLevelLeft", 8 "RMSLevelRight" are read-only
    (0 at creation). A mono block measures the left channel and copies it to the right.
*/
class PeakMeter : public ModuleWithNamedParameters
{
public:
    enum Parameter
    {
        EnablePeak = 0,
        EnableRMS,
        StereoMode,
        PeakDecayFactor,
        RMSDecayFactor,
        PeakLevelLeft,
        PeakLevelRight,
        RMSLevelLeft,
        RMSLevelRight,
        numParameters
    };

    PeakMeter();

    void prepareToPlay (double, int) override {}
    void processBlock (float** data, int numChannels, int numSamples) override;
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;

private:
    struct BlockLevels
    {
        float peak = 0.0f;
        double sumOfSquares = 0.0;
        int numValues = 0;

        void add (const float* samples, int numSamples) noexcept;
        float getRms() const noexcept;
    };

    void update (int channel, const BlockLevels& block) noexcept;

    bool peakEnabled = true, rmsEnabled = false, stereo = true;
    float peakDecay = 0.3f, rmsDecay = 0.5f;
    float peakLevels[2] = {}, rmsLevels[2] = {};
};

} // namespace quor::ScriptingDsp
