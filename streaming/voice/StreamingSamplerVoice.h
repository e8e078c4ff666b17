#pragma once

#include "streaming/voice/SampleLoader.h"
#include "streaming/voice/TimeStretchEngine.h"

namespace quor
{

/** Plays one streaming sound: reads the samples a block needs through its loader into a
    temporary buffer that all voices of a sampler share, and interpolates them linearly at
    the voice's rate (uptimeDelta per output sample, or per-sample values when the caller
    gives pitch values).

    Positions (uptime) count samples from the sample start of the sound, the start offset
    included; after a release-start jump they go on counting from the jump.

    Thread contract: every playback call (startNote, renderNextBlock, reset, the release
    trigger) runs on the audio thread without allocating or blocking. prepareToPlay, the
    temporary buffer and the logger are set while the voice is silent. The temporary buffer
    is written by one voice at a time (voices render one after the other).
*/
class StreamingSamplerVoice
{
public:
    /** The fastest a voice reads a sound that streams (samples of the sound per output
        sample); its owner sizes the loader buffers for it. A sound held wholly in memory
        plays at any rate. */
    static constexpr double maxUptimeDelta = 32.0;

    explicit StreamingSamplerVoice (SampleThreadPool* pool);
    ~StreamingSamplerVoice();

    void prepareToPlay (double sampleRate, int samplesPerBlock);
    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Both channels of the shared buffer are used; its length bounds what one pass reads. */
    void setTemporaryVoiceBuffer (juce::AudioBuffer<float>* buffer) noexcept { tempBuffer = buffer; }
    void setDebugLogger (StreamingLogger* l) noexcept { logger = l; }

    /** The start setup: uptimeDelta = global factor x 2^((played - root)/12) x the file rate
        over the engine rate, capped at maxUptimeDelta unless the sound holds its whole sample. */
    void setPitchFactor (int playedNote, int rootNote, const StreamingSamplerSound* s, double globalPitchFactor, bool pitchTracking) noexcept;

    /** Starts the sound at the stored start offset (samples from the sample start). */
    void startNote (StreamingSamplerSound* s) noexcept;

    void setSampleStartOffset (int offset) noexcept { sampleStartOffset = juce::jmax (0, offset); }
    int getSampleStartOffset() const noexcept { return sampleStartOffset; }

    /** Renders numSamples into channels 0 and 1 of the output from startSample (replacing what
        is there). When the sound ends the rest is silence and the voice becomes inactive. */
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;

    /** Per-sample increments for the next block (null: uptimeDelta per sample). */
    void setPitchValues (const float* values) noexcept { pitchData = values; }

    /** Moves to the sound's release start from the next block on: with the sound's release
        fade time above 0 it crossfades from the playing position into the release (fade-in
        t^gamma, fade-out 1 - t^gamma, over the fade time in output samples, at most what half
        of the release buffer holds at the current pitch), else it jumps. With the "Volume"
        gain matching the release plays at the playing level over the release buffer's peak
        (the playing level: the block peaks smoothed with the sound's peak smoothing; the
        factor within 0..4). During the fade the release is read from the release buffer;
        at its end the loader takes over the release segment. */
    void triggerReleaseStart() noexcept { releaseTriggerPending = true; }
    bool hasJumpedToRelease() const noexcept { return jumpedToRelease; }
    bool isFadingToRelease() const noexcept { return fade.remaining > 0; }

    void reset() noexcept;

    bool isActive() const noexcept { return active; }
    StreamingSamplerSound* getLoadedSound() const noexcept { return loader->getSound(); }

    double getUptime() const noexcept { return uptime; }
    double getUptimeDelta() const noexcept { return uptimeDelta; }
    void setUptimeDelta (double d) noexcept { uptimeDelta = d; }

    SampleLoader& getLoader() noexcept { return *loader; }
    const SampleLoader& getLoader() const noexcept { return *loader; }

    void setNonRealtime (bool isNonRealtime) noexcept { loader->setSynchronous (isNonRealtime); }

    //==============================================================================
    // Time stretching: with an engine and stretching on, each block reads round(n x ratio)
    // samples of the sound at the voice's step (per-sample pitch values count by their mean)
    // and the engine turns them into the block's n samples: the ratio changes the duration,
    // not the pitch. Mode 2 (skip latency) feeds the engine its pre-roll from the sample at
    // the start, so the output starts with the sample and ends after length / ratio; mode 3
    // lets the engine fill its pre-roll as it plays (the output trails by the latency). After
    // the sample's end the engine is fed silence until what it holds has played.

    /** Hands over the engine (configured here when the rate is known) and sizes the input
        buffer; null removes it. Loading thread, voice silent. Allocates. */
    void setTimeStretchEngine (std::unique_ptr<TimeStretchEngine> engine);
    bool hasTimeStretchEngine() const noexcept { return stretchEngine != nullptr; }

    /** Switches stretching on or off (mode 2 skips the latency, 3 does not); tonality 0..1 is
        kept for engines that use it. Takes effect at the next note. */
    void setTimeStretchOptions (bool enabled, int mode, double tonality) noexcept;
    bool isTimeStretchEnabled() const noexcept { return stretchEnabled.load() && stretchEngine != nullptr; }
    int getTimeStretchMode() const noexcept { return stretchMode.load(); }
    double getTonality() const noexcept { return tonality.load(); }

    /** Clamped to 0.0625..2; audio thread, any time. */
    void setTimeStretchRatio (double ratio) noexcept;
    double getTimeStretchRatio() const noexcept { return stretchRatio; }

    enum GainMatching { NoGainMatching = 0, VolumeMatching = 1 };

private:
    struct ReleaseFade
    {
        int length = 0;
        int remaining = 0;
        float gamma = 1.0f;
        double origin = 0.0;
    };

    double nextIncrement (int index) const noexcept;

    /** The sound's samples at the voice's step into the range; true when the sound ended
        (the rest of the range is clear and no release fade is left). */
    bool renderSource (StreamingSamplerSound& s, juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;
    void renderStretched (StreamingSamplerSound& s, juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;
    void sizeStretchBuffer();

    /** The current segment into the range; true when the segment ended (the rest is clear). */
    bool renderSegment (StreamingSamplerSound& s, juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;

    void beginRelease (StreamingSamplerSound& s) noexcept;
    void mixReleaseFade (StreamingSamplerSound& s, juce::AudioBuffer<float>& output, int startSample, int numSamples, double uptimeBefore) noexcept;
    void completeReleaseJump() noexcept;
    void trackPlayingPeak (const StreamingSamplerSound& s, const juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;

    SampleLoader::Ptr loader;
    juce::AudioBuffer<float>* tempBuffer = nullptr;
    StreamingLogger* logger = nullptr;
    const float* pitchData = nullptr;

    double sampleRate = -1.0;
    double uptime = 0.0;
    double uptimeDelta = 1.0;
    double segmentOrigin = 0.0;
    int sampleStartOffset = 0;
    bool active = false;
    bool releaseTriggerPending = false;
    bool jumpedToRelease = false;
    ReleaseFade fade;
    float releaseGain = 1.0f;
    float playingPeak = 0.0f;
    bool playingPeakValid = false;

    std::unique_ptr<TimeStretchEngine> stretchEngine;
    juce::AudioBuffer<float> stretchInput { 2, 0 };
    int maxBlockSize = 512;
    std::atomic<bool> stretchEnabled { false }; // options: written by the loading thread's job
    std::atomic<int> stretchMode { 3 };
    std::atomic<double> tonality { 0.0 };
    double stretchRatio = 1.0;
    double stretchCarry = 0.0;
    bool stretchStarted = false;
    bool sourceEnded = false;
    int stretchTail = 0;

    JUCE_DECLARE_NON_COPYABLE (StreamingSamplerVoice)
};

} // namespace quor
