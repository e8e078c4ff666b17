#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace project::orvo_clip
{

/** JUCE's dsp::Oversampling<float> for two channels (cascaded 2-times half-band stages,
    polyphase IIR or equiripple FIR, without its integer-latency delay), run with both
    channels through each filter at once.

    The stages take their coefficients from the same juce::dsp::FilterDesign calls as JUCE's
    stages and do the same float arithmetic in the same order per channel (its snap to zero
    of the IIR states after each block included), so the output is juce::dsp::Oversampling's
    bit for bit; only the layout differs: the channels sit side by side in SSE lanes, and the
    IIR's two all-pass paths run in the same register, the FIR's two neighbouring outputs
    too, with no shifting of filter histories.

    Threads: prepare() allocates (message thread, no block running); reset() and the
    processing run on the audio thread and neither allocate, lock nor throw.
*/
class StereoOversampler
{
public:
    enum class Kind
    {
        polyphaseIIR,
        equirippleFIR
    };

    /** The working memory of a block: each stage's up-sampled signal and the FIR stages'
        windows. Nothing in it outlives a block (the filters keep their states and histories
        themselves), so oversamplers that never run at the same time, like a bank of which
        one is chosen per block, can share one. Sized (grown, never shrunk) by prepare; the
        audio thread only uses it.
        Threads: prepare() of the oversamplers that share it on one thread, while none of
        them processes; their processing on one thread, one oversampler at a time. */
    class Scratch
    {
    public:
        static constexpr int maxStages = 4;

        /** Holds each stage's signal for blocks of up to maximumBlockLength host samples
            (taken as 1 to largestBlockLength). */
        void reserveStages (int numStages, int maximumBlockLength);
        void reserveWindows (size_t numFloats);

        /** A stage's up-sampled signal: two signals taken in turn, the last stage's in signal
            0. A stage reads the previous stage's signal and writes its own (and back down the
            other way), so two never in use at once suffice. */
        static int signalOfStage (int stage, int numStages) noexcept { return (numStages - 1 - stage) % 2; }

        /** The bytes the signals and windows hold. */
        size_t getNumBytes() const noexcept;

        float* signal (int which, int channel) noexcept { return signals[(size_t) which][(size_t) channel].data(); }
        float* window (int which) noexcept { return windows[(size_t) which].data(); }

        /** Counts the times a signal or window moved (was grown); never 0. An oversampler
            whose stages were bound at this count still points at the right memory. */
        unsigned getGeneration() const noexcept { return generation; }

    private:
        std::vector<float> signals[2][2];
        std::vector<float> windows[2];
        unsigned generation = 1;
    };

    StereoOversampler();
    ~StereoOversampler();

    /** The longest block prepare() sizes for, in host samples: at 16 times its scratch holds
        2 x 1,048,576 floats per signal. */
    static constexpr int largestBlockLength = 1 << 16;

    /** numStages (1 to 4) 2-times stages (the first with transition width 0.06, the others
        0.14, stop bands -110 dB up and -108 dB down), for blocks of up to maximumBlockLength
        host samples (taken as 1 to largestBlockLength: see getMaximumBlockLength), run with
        the instruction set chosenSimdPath() gives now; allocates, then resets. With a shared
        scratch the oversampler works in it (see Scratch), which must outlive it; without one
        it has its own. */
    void prepare (Kind kind, int numStages, int maximumBlockLength, Scratch* shared = nullptr);

    /** The longest block processUp and processDown take, as prepared (0 before prepare). */
    int getMaximumBlockLength() const noexcept { return maximumBlock; }

    void reset() noexcept;

    int getFactor() const noexcept { return 1 << (int) stages.size(); }

    /** Up-samples len host samples of both channels; returns the two channels' len * factor
        samples, which the caller may change in place before processDown. */
    float* const* processUp (const float* const* input, int len) noexcept;

    /** Down-samples what processUp returned (as changed) into len host samples per channel. */
    void processDown (float* const* output, int len) noexcept;

    class Stage;

private:
    std::vector<std::unique_ptr<Stage>> stages;
    std::unique_ptr<Scratch> ownScratch;
    Scratch* scratch = nullptr;
    // The scratch's generation when the stages were last bound to it (0: not yet).
    unsigned boundGeneration = 0;
    int maximumBlock = 0;
};

} // namespace project::orvo_clip
