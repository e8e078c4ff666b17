#pragma once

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

    StereoOversampler();
    ~StereoOversampler();

    /** numStages 2-times stages (the first with transition width 0.06, the others 0.14,
        stop bands -110 dB up and -108 dB down), for blocks of up to maximumBlockLength host
        samples, run with the instruction set chosenSimdPath() gives now; allocates, then
        resets. */
    void prepare (Kind kind, int numStages, int maximumBlockLength);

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
};

} // namespace project::orvo_clip
