#pragma once

#include "dsp_library/stretch/SincResampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace quor
{

/** Time stretching that keeps the pitch, and pitch shifting that keeps the time: an own
    time-domain stretcher (WSOLA: waveform-similarity overlap-add).

    The engine cuts the input into Hann-windowed frames of about 25 ms and lays them half
    a frame apart on the output. Each frame is read from where the input should be at that
    output time, moved by up to a quarter frame to the position whose first half best
    matches (cross-correlation) the natural continuation of the frame before, so periods
    line up and no phase jumps are heard. The match is refined between samples (a parabola
    through the similarity around the best sample) and such a frame is read between the
    input's samples with a windowed sinc, so even a pure tone continues without a step. Reading the input faster or slower than the
    frames are laid out changes the duration, not the pitch. A transposition lays out
    more (or fewer) frames and reads the result back at that factor with linear
    interpolation, so the duration stays and the pitch moves.

    Streaming: every process call is handed k new input samples and asked for h output
    samples; the frames consume the input at k / h per output sample, so over time the
    engine reads exactly what it is given. It keeps getPreRoll() samples of input ahead of
    the frame it reads (its latency); start feeds them at once.

    The holder part (the stretcher the nodes and the looper own) adds the resampling
    between the source's rate and the processing rate: with a ratio r other than 1, the
    engine renders at the source's rate into a two-channel scratch buffer (in as many
    pieces as the scratch needs), and a windowed-sinc resampler turns those samples into
    the h real outputs, its phase carried from block to block (so the pitch is exact
    whatever the block sizes).

    Thread contract: configure allocates and runs on the message or loading thread; the
    other calls take the stretcher's spin lock, which process only tries (a block that
    meets a configure or reset elsewhere is left as it is). process, reset, start and the
    transposition never allocate.
*/
class SampleStretcher
{
public:
    /** The engine name stored files use for the stretcher ("signalsmith"). */
    static constexpr const char* defaultEngineName = "signalsmith";

    /** The most source samples per output sample its callers stretch at: at a processing
        rate below an eighth of the source's they play plainly, so the input they feed per
        block stays bounded whatever the rate. */
    static constexpr double maxSourcePerOutput = 8.0;

    /** The most channels the engine stretches; further channels are left silent. */
    static constexpr int maxChannels = 2;

    /** The stretcher answering to the name (or to an empty name); null for another name. */
    static std::unique_ptr<SampleStretcher> create (const juce::String& engineName);

    SampleStretcher();
    ~SampleStretcher();

    juce::String getName() const { return defaultEngineName; }

    /** Prepares the engine for the channels (1 or 2) and the source's rate; nothing when
        both are unchanged or either is not above 0. Allocates. Returns whether it
        reconfigured. */
    bool configure (int numChannels, double sourceSampleRate);

    int getNumChannels() const noexcept { return numChannels; }
    double getSourceSampleRate() const noexcept { return sampleRate; }
    int getNumConfigurations() const noexcept { return numConfigurations; }

    /** The ratio source rate / processing rate and the scratch it renders into when the
        ratio is not 1 (two halves of size / 2 floats); nothing when ratio, buffer and size
        are unchanged. */
    void setResampleBuffer (double ratio, float* buffer, int size) noexcept;

    double getResampleRatio() const noexcept { return resampleRatio; }

    /** Reads numInput new samples from the input channels and writes numOutput samples
        into the output channels (see the class comment). Skipped while the lock is held
        elsewhere or before configure. */
    void process (const float* const* input, int numInput, float* const* output, int numOutput) noexcept;

    /** Forgets the input and the frames (silence until new input fills the pre-roll). */
    void reset() noexcept;

    /** Resets and feeds the pre-roll from the input (at most numAvailable samples);
        returns how many input samples it took. */
    int start (const float* const* input, int numAvailable) noexcept;

    /** Transposition in semitones (limited to +-24); the second value (the upper limit
        of the tonal range an engine may treat with care) is kept but not used. */
    void setTransposeSemitones (double semitones, double tonalityLimit) noexcept;

    double getTransposeSemitones() const noexcept { return transposeSemitones; }

    /** Input samples the engine keeps ahead of the frame it reads. */
    int getPreRoll() const noexcept { return frameSize + tolerance; }

private:
    void resetState() noexcept;
    void pushInput (const float* const* input, int numInput) noexcept;
    void render (float* const* output, int numOutput, double inputPerOutput) noexcept;
    void synthesiseFrame (double inputPerIntermediate) noexcept;
    double findBestStart (juce::int64 ideal) noexcept;
    float readInput (int channel, juce::int64 position) const noexcept;
    float readInputBetween (int channel, double position) const noexcept;

    juce::SpinLock lock;
    int numChannels = 0;
    double sampleRate = 0.0;
    int numConfigurations = 0;

    double resampleRatio = 1.0;
    float* resampleBuffer = nullptr;
    int resampleBufferSize = 0;
    SincResampler resampler;

    double transposeSemitones = 0.0;
    double pitchFactor = 1.0;
    double tonality = 0.0;

    int frameSize = 0, hop = 0, tolerance = 0;
    std::vector<float> window;

    // Input: a ring per channel over absolute sample positions.
    static constexpr int inputRingSize = 1 << 17;
    std::vector<float> inputRing[maxChannels];
    std::vector<float> mono; // channel sum of the ring, for the similarity search
    juce::int64 inputEnd = 0;

    // Frames: where the next one reads, where the last one read, and the overlap-add sum.
    double analysisPosition = 0.0;
    double previousStart = -1.0; // between samples: frames line up to a fraction of one
    std::vector<float> natural;  // the continuation of the last frame, every second sample
    float frameWeights[2 * SincResampler::fractionalReach] = {};
    std::vector<float> overlap[maxChannels];

    // Finished samples between the frames and the interpolating read-back.
    static constexpr int outputRingSize = 1 << 15;
    std::vector<float> outputRing[maxChannels];
    juce::int64 outputWritten = 0;
    double outputReadPosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE (SampleStretcher)
};

} // namespace quor
