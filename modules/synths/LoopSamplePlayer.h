#pragma once

#include "dsp_library/stretch/SampleStretcher.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace quor
{

/** The sample player of one looper voice: reads the looper's audio at a speed, with
    linear interpolation, looped or once, forwards or reversed, and carries the
    resampling setup (ratio and scratch space) and the optional time-stretch engine the
    looper hands it.

    Thread contract: setResampling, prepareStretchEngine and enableTimeStretch run on the
    message or loading thread while the caller holds the main controller's audio lock and
    the synth's voice lock, so no render runs meanwhile; enableTimeStretch allocates the
    engine the first time only. render runs on the audio thread and never allocates.
*/
class LoopSamplePlayer
{
public:
    /** processor rate / audio rate; the scratch is used as two channels of
        scratchSize / 2 floats when the ratio is not 1 (the looper owns it). */
    void setResampling (double ratio, float* scratch, int scratchSize) noexcept;

    double getResampleRatio() const noexcept { return resampleRatio; }
    const float* getScratchChannel (int channel) const noexcept;
    int getScratchChannelSize() const noexcept { return resampleRatio != 1.0 ? scratchSize / 2 : 0; }

    /** Configures the engine (when there is one) for the channels and the audio's rate; the
        engine reconfigures only when either changed. */
    void prepareStretchEngine (int numChannels, double sourceSampleRate);

    /** Switches the engine on (creating the named engine, or the default one for an empty
        name, the first time) or off. */
    void enableTimeStretch (bool shouldBeOn, const juce::String& engineName = {});

    bool hasTimeStretchEngine() const noexcept { return stretchOn.load(); }
    const SampleStretcher* getEngine() const noexcept { return engine.get(); }

    struct RenderSpec
    {
        double increment = 1.0;         // audio samples per output sample, before pitch values
        const float* pitchValues = nullptr; // per-sample factors, or null
        bool loop = false;
        bool reversed = false;
    };

    /** Adds nothing: writes numSamples of the audio (channel count of out, the audio's last
        channel repeated) from position into out at startSample and advances position.
        Non-finite audio samples are written as 0. Returns false once a one-shot ran past
        the end (the rest of the range is silent). */
    static bool render (const juce::AudioBuffer<float>& audio, double& position, juce::AudioBuffer<float>& out,
                        int startSample, int numSamples, const RenderSpec& spec) noexcept;

private:
    double resampleRatio = 1.0;
    float* scratchData = nullptr;
    int scratchSize = 0;
    std::unique_ptr<SampleStretcher> engine;
    std::atomic<bool> stretchOn { false };
};

} // namespace quor
