#pragma once

#include "dsp_library/script_dsp/ScriptingDspBase.h"

namespace quor::ScriptingDsp
{

/** "ms_encoder": the width of a stereo pair through mid and side:
    M = (L + R) / 2, S = (L - R) / 2, L' = M (2 - w) + S w, R' = M (2 - w) - S w.
    A width of 1 leaves the pair as it is, 0 gives both channels the mid signal twice
    (L' = R' = L + R), 2 leaves only the side signal. Non-finite samples count as 0.

    Parameter 0 "Width", 0 to 2 (1 at creation). Blocks with fewer than two channels pass
    unchanged; channels past the second are left as they are.
*/
class MidSideEncoder : public ModuleWithNamedParameters
{
public:
    static constexpr float maxWidth = 2.0f;

    MidSideEncoder();

    void prepareToPlay (double, int) override {}
    void processBlock (float** data, int numChannels, int numSamples) override;
    float getParameter (int index) const override { return index == 0 ? width : 0.0f; }
    void setParameter (int index, float newValue) override;

private:
    float width = 1.0f;
};

} // namespace quor::ScriptingDsp
