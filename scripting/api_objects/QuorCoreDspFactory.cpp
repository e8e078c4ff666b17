#include "scripting/api_objects/QuorCoreDspFactory.h"

#include "dsp_library/script_dsp/AdditiveSynthesiser.h"
#include "dsp_library/script_dsp/Allpass.h"
#include "dsp_library/script_dsp/Biquad.h"
#include "dsp_library/script_dsp/Delay.h"
#include "dsp_library/script_dsp/GlitchCreator.h"
#include "dsp_library/script_dsp/MidSideEncoder.h"
#include "dsp_library/script_dsp/NoiseGenerator.h"
#include "dsp_library/script_dsp/PeakMeter.h"
#include "dsp_library/script_dsp/SignalSmoother.h"
#include "dsp_library/script_dsp/SineGenerator.h"
#include "dsp_library/script_dsp/SmoothedGainer.h"
#include "dsp_library/script_dsp/StereoWidener.h"

namespace quor
{

namespace
{
template <typename ModuleType>
DspBaseObject* createCoreModule()
{
    return new ModuleType();
}
} // namespace

QuorCoreDspFactory::QuorCoreDspFactory()
{
    registerModules();
}

juce::Identifier QuorCoreDspFactory::getFactoryId()
{
    static const juce::Identifier id ("core");
    return id;
}

void QuorCoreDspFactory::registerModules()
{
    if (getNumModules() > 0)
        return;

    using namespace ScriptingDsp;

    static const juce::Identifier delay ("delay"), smoother ("smoother"), smoothedGainer ("smoothed_gainer"),
        stereo ("stereo"), sine ("sine"), noise ("noise"), allpass ("allpass"), msEncoder ("ms_encoder"),
        peakMeter ("peak_meter"), additiveSynth ("additive_synth"), glitchCreator ("glitch_creator"), biquad ("biquad");

    registerModule (delay, &createCoreModule<Delay>);
    registerModule (smoother, &createCoreModule<SignalSmoother>);
    registerModule (smoothedGainer, &createCoreModule<SmoothedGainer>);
    registerModule (stereo, &createCoreModule<StereoWidener>);
    registerModule (sine, &createCoreModule<SineGenerator>);
    registerModule (noise, &createCoreModule<NoiseGenerator>);
    registerModule (allpass, &createCoreModule<Allpass>);
    registerModule (msEncoder, &createCoreModule<MidSideEncoder>);
    registerModule (peakMeter, &createCoreModule<PeakMeter>);
    registerModule (additiveSynth, &createCoreModule<AdditiveSynthesiser>);
    registerModule (glitchCreator, &createCoreModule<GlitchCreator>);
    registerModule (biquad, &createCoreModule<Biquad>);
}

} // namespace quor
