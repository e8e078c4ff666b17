#pragma once

#include "dsp_library/script_dsp/Allpass.h"
#include "dsp_library/script_dsp/MidSideEncoder.h"

namespace quor::ScriptingDsp
{

/** "stereo": widens or narrows a stereo pair and can make a mono signal sound wide.

    - The pseudo-stereo stage runs each channel through three first-order allpasses
      (quor::ScriptingDsp::Allpass, 20 ms smoothing) whose delays are the amount times fixed
      per-channel delays (left 0.5, 1.7, 3.1 and right 1.1, 2.3, 4.3 samples): the two
      channels keep their spectra and drift apart in phase. At amount 0 every delay is 0
      and the stage passes the signal unchanged.
    - The width stage is the mid/side encoder (MidSideEncoder) with width 2 w: w = 0.5
      leaves the pair as it is, 0 makes it mono (L = R), 1 keeps only the side signal.

    Parameters: 0 "Width", 0 to 1 (0.5 at creation); 1 "PseudoStereoAmount", 0 to 1 (0 at
    creation). Blocks with fewer than two channels pass unchanged.
*/
class StereoWidener : public ModuleWithNamedParameters
{
public:
    static constexpr int numAllpasses = 3;

    StereoWidener();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;

    /** The allpass delays that the amount gives (left, right) for stage i. */
    float getPseudoStereoDelay (int stage, int channel) const noexcept { return pseudoStereoDelays[stage][channel]; }

private:
    void updatePseudoStereoDelays() noexcept;

    Allpass allpasses[numAllpasses];
    MidSideEncoder encoder;
    float width = 0.5f;
    float pseudoStereoAmount = 0.0f;
    float pseudoStereoDelays[numAllpasses][2] = {};
};

} // namespace quor::ScriptingDsp
