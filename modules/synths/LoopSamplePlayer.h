#pragma once

#include "dsp_library/stretch/SampleStretcher.h"
#include "streaming/voice/TimeStretchEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace quor
{

/** The sample player of one looper voice: reads the looper's audio at a speed, with
    linear interpolation, looped or once, forwards or reversed, and carries the
    resampling setup (ratio and scratch space) and the optional time-stretch engine the
    looper hands it.

    Stretched playback (renderStretched) feeds the audio to the engine at the time ratio
    (audio seconds per output second) and lets the engine keep the pitch: the loop's length
    follows the ratio, its pitch only the transposition. The engine works at the audio's
    rate and renders through the scratch space when the processing rate differs.

    Thread contract: setResampling, prepareStretchEngine and enableTimeStretch run on the
    message or loading thread while the caller holds the main controller's audio lock and
    the synth's voice lock, so no render runs meanwhile; they allocate (the engine the first
    time, the engine's buffers and the player's input buffer when the setup changes).
    render, renderStretched and startStretch run on the audio thread and never allocate.
*/
class LoopSamplePlayer
{
public:
    /** The time ratios stretched playback accepts; others are limited to them (a ratio
        that is not a number plays at 1). */
    static constexpr double minTimeRatio = 0.125;
    static constexpr double maxTimeRatio = 4.0;
    static double limitTimeRatio (double ratio) noexcept;

    /** The lowest processing rate stretched playback runs at, as a fraction of the audio's
        rate (processor rate / audio rate); below it renderStretched plays plainly, so the
        input an engine is fed per block stays bounded whatever the rate. */
    static constexpr double minStretchRateRatio = 1.0 / SampleStretcher::maxSourcePerOutput;

    /** processor rate / audio rate; the scratch is used as two channels of
        scratchSize / 2 floats when the ratio is not 1 (the looper owns it). */
    void setResampling (double ratio, float* scratch, int scratchSize) noexcept;

    double getResampleRatio() const noexcept { return resampleRatio; }
    const float* getScratchChannel (int channel) const noexcept;
    int getScratchChannelSize() const noexcept { return resampleRatio != 1.0 ? scratchSize / 2 : 0; }

    /** Configures the engine (when there is one) for the channels and the audio's rate (the
        engine reconfigures only when either changed) and sizes the input the engine is fed
        for blocks of up to maxBlockSize samples at the current ratio. */
    void prepareStretchEngine (int numChannels, double sourceSampleRate, int maxBlockSize);

    /** Switches the engine on (creating the named engine, or the default one for an empty
        name, the first time) or off. */
    void enableTimeStretch (bool shouldBeOn, const juce::String& engineName = {});

    bool hasTimeStretchEngine() const noexcept { return stretchOn.load(); }
    const TimeStretchEngine* getEngine() const noexcept { return engine.get(); }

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

    /** The next stretched render starts the engine afresh from the position (a new note). */
    void startStretch() noexcept { needsStart = true; }

    /** Writes numSamples through the engine: the audio is read from position (looped or
        once, forwards or reversed) at timeRatio (limited, see above) audio samples per
        output sample at the audio's rate, and transposed by spec.increment (a factor; the
        first pitch value of the block multiplies it). position counts the audio samples
        fed. Without an engine ready, the range is silent. Returns false once a one-shot's
        audio has left the engine. Below the lowest stretching rate (minStretchRateRatio) it
        renders plainly, as render does at the note's speed. */
    bool renderStretched (const juce::AudioBuffer<float>& audio, double& position, juce::AudioBuffer<float>& out,
                          int startSample, int numSamples, const RenderSpec& spec, double timeRatio) noexcept;

    /** The input samples fed per channel at most in one block (0 before preparation). */
    int getStretchInputCapacity() const noexcept { return inputCapacity; }

private:
    void feed (const juce::AudioBuffer<float>& audio, double& position, int count, const RenderSpec& spec) noexcept;
    void passResamplingToEngine() noexcept;

    double resampleRatio = 1.0;
    float* scratchData = nullptr;
    int scratchSize = 0;
    std::unique_ptr<TimeStretchEngine> engine;
    std::atomic<bool> stretchOn { false };

    // Stretched playback: the input handed to the engine (two channels), the fraction of
    // an input sample carried between blocks and the transposition last set.
    std::vector<float> input;
    int inputCapacity = 0;
    double inputCarry = 0.0;
    double lastTranspose = 0.0;
    bool needsStart = true;
};

} // namespace quor
