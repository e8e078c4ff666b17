#pragma once

#include "scripting/api_objects/DspFactory.h"

namespace quor
{

/** The built-in DSP factory "core": the twelve modules of quor::ScriptingDsp, registered
    in this order: "delay", "smoother", "smoothed_gainer", "stereo", "sine", "noise",
    "allpass", "ms_encoder", "peak_meter", "additive_synth", "glitch_creator", "biquad".
    Each module's header (dsp_library/script_dsp/) gives its parameters and its state at
    creation.

    Scripts reach it through the factory holder (DspFactory::Handler), which makes one for
    all users. The constructor registers the modules.
*/
class QuorCoreDspFactory : public StaticDspFactory
{
public:
    QuorCoreDspFactory();

    /** "core" */
    static juce::Identifier getFactoryId();
    juce::Identifier getId() const override { return getFactoryId(); }

    void registerModules() override;
};

} // namespace quor
