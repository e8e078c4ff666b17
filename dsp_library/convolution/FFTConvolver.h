#pragma once

#include "dsp_library/convolution/RealFft.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace fftconvolver
{

/** The smallest power of two not below n (1 for 0): the convolvers' block sizes. */
inline size_t nextPowerOfTwo (size_t n) noexcept
{
    size_t p = 1;

    while (p < n)
        p <<= 1;

    return p;
}

/** A uniformly partitioned FFT convolver with no latency.

    The impulse is cut into segments of one block (a power of two) whose spectra are
    kept; the input is collected into the current block, and every call transforms the
    block as far as it is filled, so each output sample is ready in the call that
    brings its input sample (overlap-add over FFTs of twice the block size). The sum
    over the older input blocks is computed once per block.

    Cost per call: one forward and one inverse real FFT of 2 x block size, plus one
    complex multiply-add per impulse segment and new block.

    init and reset allocate and run on a preparing thread; process and clearState
    never allocate, lock or throw. One thread processes at a time.
*/
class FFTConvolver
{
public:
    FFTConvolver() = default;
    ~FFTConvolver() = default;

    /** Partitions the impulse into blocks of blockSize (rounded up to a power of two,
        at least 1). An empty impulse leaves the convolver silent. */
    void init (size_t blockSize, const float* ir, size_t irLen);

    /** Writes len output samples for len input samples (input and output may be the
        same array). A convolver without impulse writes silence. */
    void process (const float* input, float* output, size_t len) noexcept;

    /** Releases the impulse and every buffer: the convolver is silent until init. */
    void reset();

    /** Forgets the input heard so far, keeping the impulse. */
    void clearState() noexcept;

    size_t getBlockSize() const noexcept { return blockSize; }
    bool hasImpulse() const noexcept { return segCount > 0; }

private:
    using Spectrum = std::vector<float>; // bins 0 .. blockSize: the real parts, then the imaginary parts

    void transformCurrentBlock() noexcept;

    std::unique_ptr<RealFft> fft;
    size_t blockSize = 0, segSize = 0, segCount = 0, numBins = 0;
    std::vector<Spectrum> segments;   // input block spectra, newest at `current`
    std::vector<Spectrum> segmentsIR; // impulse segment spectra
    std::vector<float> fftBuffer;     // segSize samples: impulse segments and inverse transforms
    Spectrum preMultiplied, conv;
    std::vector<float> overlap, inputBuffer;
    size_t current = 0, inputBufferFill = 0;

    JUCE_DECLARE_NON_COPYABLE (FFTConvolver)
};

/** The two-stage convolver: a head of short blocks for no latency, and a tail of long
    blocks for low cost on long impulses.

    - the head (block h) convolves the impulse's first t samples;
    - the first tail stage convolves samples t .. 2t in blocks of max(h, t / 4) (its result
      is due a tail block later);
    - the second tail stage (block t) convolves the rest, one whole tail block per t
      input samples. That step is the expensive one: it runs between the hooks
      startBackgroundProcessing (its input is complete) and waitForBackgroundProcessing
      (its output is needed, one tail block later), so a subclass can compute it on
      another thread. The base runs it inline.

    Threads: as FFTConvolver; the background step touches only its own input and
    output buffers, which process leaves alone between the two hooks.
*/
class TwoStageFFTConvolver
{
public:
    TwoStageFFTConvolver() = default;
    virtual ~TwoStageFFTConvolver() = default;

    /** headBlockSize and tailBlockSize are rounded up to powers of two (the head at
        most the tail). */
    void init (size_t headBlockSize, size_t tailBlockSize, const float* ir, size_t irLen);

    void process (const float* input, float* output, size_t len) noexcept;

    /** Releases the impulse and all buffers; silent until the next init. */
    void reset();

    /** Zeroes every buffer and the three stages' states, keeping the impulse: the next
        output continues as if the convolver had heard silence. Call it while no
        background step runs. */
    void clearState() noexcept;

    size_t getHeadBlockSize() const noexcept { return headBlockSize; }
    size_t getTailBlockSize() const noexcept { return tailBlockSize; }

    /** Runs the second tail stage over the collected input into the tail output. */
    void doBackgroundProcessing() noexcept;

protected:
    virtual void startBackgroundProcessing() { doBackgroundProcessing(); }
    virtual void waitForBackgroundProcessing() {}

private:
    size_t headBlockSize = 0, tailBlockSize = 0, tail0BlockSize = 0;
    FFTConvolver headConvolver, tailConvolver0, tailConvolver;
    std::vector<float> tailOutput0, tailPrecalculated0;
    std::vector<float> tailOutput, tailPrecalculated;
    std::vector<float> tailInput, backgroundProcessingInput;
    size_t tailInputFill = 0;

    JUCE_DECLARE_NON_COPYABLE (TwoStageFFTConvolver)
};

} // namespace fftconvolver
