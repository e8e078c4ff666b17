/*
 * Convolves a stream of samples with a long impulse by multiplying spectra block by block, without
 * delaying the output. The single-stage convolver keeps a ring of input spectra and transforms the
 * block being filled again on each run, adding the second half of the last full block's result.
 * The two-stage one divides the impulse among three of these: the head answers at once, while the
 * tail stages work ahead into buffers that are swapped in at tail block boundaries. init has to
 * come first; without an impulse, process writes silence.
 */
#include "dsp_library/convolution/FFTConvolver.h"

#include <algorithm>
#include <cstring>

namespace fftconvolver
{

namespace
{
/** acc += a x b over spectra in split form (numBins real parts, then numBins imaginary
    parts): plain loops over contiguous arrays that the compiler vectorises. */
void complexMultiplyAccumulate (float* acc, const float* a, const float* b, size_t numBins) noexcept
{
    // acc must not overlap a or b, as __restrict promises the compiler; process passes only
    // preMultiplied and conv here, which are separate from the stored spectra.
    float* __restrict accRe = acc;
    float* __restrict accIm = acc + numBins;
    const float* __restrict aRe = a;
    const float* __restrict aIm = a + numBins;
    const float* __restrict bRe = b;
    const float* __restrict bIm = b + numBins;

    for (size_t i = 0; i < numBins; ++i)
    {
        accRe[i] += aRe[i] * bRe[i] - aIm[i] * bIm[i];
        accIm[i] += aRe[i] * bIm[i] + aIm[i] * bRe[i];
    }
}

void zero (std::vector<float>& v) noexcept
{
    std::fill (v.begin(), v.end(), 0.0f);
}

void addInto (float* target, const float* source, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        target[i] += source[i];
}
} // namespace

//==============================================================================
void FFTConvolver::init (size_t newBlockSize, const float* ir, size_t irLen)
{
    reset();

    if (ir == nullptr || irLen == 0)
        return;

    // A block size of 100 with 300 impulse samples gives blocks of 128, transforms of 256, (300 +
    // 127) / 128 = 3 segments and 129 bins. Two blocks convolve to 2 x 128 - 1 samples, so the
    // doubled size keeps the result from wrapping around.
    blockSize = nextPowerOfTwo (std::max<size_t> (1, newBlockSize));
    segSize = 2 * blockSize;
    segCount = (irLen + blockSize - 1) / blockSize;
    numBins = blockSize + 1;
    fft = std::make_unique<RealFft> (segSize);

    fftBuffer.assign (segSize, 0.0f);
    segments.assign (segCount, Spectrum (2 * numBins, 0.0f));
    segmentsIR.assign (segCount, Spectrum (2 * numBins, 0.0f));

    for (size_t s = 0; s < segCount; ++s)
    {
        const size_t remaining = irLen - s * blockSize;
        const size_t n = std::min (remaining, blockSize);
        // Clears what the previous segment left, so a short last segment (44 samples in the
        // example) is padded with zeros.
        zero (fftBuffer);
        std::memcpy (fftBuffer.data(), ir + s * blockSize, n * sizeof (float));
        fft->forward (fftBuffer.data(), segmentsIR[s].data());
    }

    preMultiplied.assign (2 * numBins, 0.0f);
    conv.assign (2 * numBins, 0.0f);
    overlap.assign (blockSize, 0.0f);
    inputBuffer.assign (segSize, 0.0f);
    current = 0;
    inputBufferFill = 0;
}

void FFTConvolver::reset()
{
    fft.reset();
    blockSize = segSize = segCount = numBins = 0;
    segments.clear();
    segmentsIR.clear();
    fftBuffer.clear();
    preMultiplied.clear();
    conv.clear();
    overlap.clear();
    inputBuffer.clear();
    current = 0;
    inputBufferFill = 0;
}

void FFTConvolver::clearState() noexcept
{
    for (auto& s : segments)
        zero (s);

    zero (fftBuffer);
    zero (preMultiplied);
    zero (conv);
    zero (overlap);
    zero (inputBuffer);
    current = 0;
    inputBufferFill = 0;
}

// Each run overwrites the same slot with the spectrum of a fuller block; the run that completes
// the block leaves the spectrum that later blocks use.
void FFTConvolver::transformCurrentBlock() noexcept
{
    // The input buffer's second half stays zero: the block's zero padding.
    fft->forward (inputBuffer.data(), segments[current].data());
}

void FFTConvolver::process (const float* input, float* output, size_t len) noexcept
{
    // Without an impulse the block size is 0, and the loop below would never advance.
    if (segCount == 0)
    {
        std::fill (output, output + len, 0.0f);
        return;
    }

    size_t processed = 0;

    while (processed < len)
    {
        const bool blockStarts = inputBufferFill == 0;
        const size_t processing = std::min (len - processed, blockSize - inputBufferFill);
        std::memcpy (inputBuffer.data() + inputBufferFill, input + processed, processing * sizeof (float));

        transformCurrentBlock();

        // The older blocks' share changes only when a block starts.
        if (blockStarts)
        {
            zero (preMultiplied);

            // current moves down by one per block, so slot current + i holds the input from i
            // blocks back, which belongs to impulse segment i: with 3 segments and current at 2,
            // these are slots 0 and 1.
            for (size_t i = 1; i < segCount; ++i)
                complexMultiplyAccumulate (preMultiplied.data(), segmentsIR[i].data(),
                                           segments[(current + i) % segCount].data(), numBins);
        }

        std::memcpy (conv.data(), preMultiplied.data(), 2 * numBins * sizeof (float));
        complexMultiplyAccumulate (conv.data(), segments[current].data(), segmentsIR[0].data(), numBins);

        // The inverse uses the sum as scratch: it is built again for every call.
        fft->inverse (conv.data(), fftBuffer.data());

        // Starts at the old fill level: the samples before it went out in earlier runs, and later
        // input cannot change them.
        for (size_t i = 0; i < processing; ++i)
            output[processed + i] = fftBuffer[inputBufferFill + i] + overlap[inputBufferFill + i];

        inputBufferFill += processing;

        if (inputBufferFill == blockSize)
        {
            // Saved only from a full block, since the second half of an unfinished one still lacks
            // input.
            std::memcpy (overlap.data(), fftBuffer.data() + blockSize, blockSize * sizeof (float));
            std::fill (inputBuffer.begin(), inputBuffer.end(), 0.0f);
            inputBufferFill = 0;
            current = current > 0 ? current - 1 : segCount - 1;
        }

        processed += processing;
    }
}

//==============================================================================
void TwoStageFFTConvolver::init (size_t headSize, size_t tailSize, const float* ir, size_t irLen)
{
    reset();

    if (ir == nullptr || irLen == 0)
        return;

    headBlockSize = nextPowerOfTwo (std::max<size_t> (1, headSize));
    // Both sizes are powers of two, so the tail block is a whole multiple of the head block. Head
    // 64, tail 1000 and 5000 impulse samples give a tail block of 1024: the head takes samples 0
    // to 1023, the first tail stage 1024 to 2047 in blocks of 256, the second the other 2952.
    tailBlockSize = std::max (headBlockSize, nextPowerOfTwo (std::max<size_t> (1, tailSize)));

    const size_t headIrLen = std::min (irLen, tailBlockSize);
    headConvolver.init (headBlockSize, ir, headIrLen);

    if (irLen > tailBlockSize)
    {
        // Its output is due a whole tail block later, so it may work in blocks of a quarter
        // tail block: far fewer segments than at the head's block size, for the same result.
        const size_t tailIrLen0 = std::min (irLen - tailBlockSize, tailBlockSize);
        tail0BlockSize = std::max (headBlockSize, tailBlockSize / 4);
        tailConvolver0.init (tail0BlockSize, ir + tailBlockSize, tailIrLen0);
        tailOutput0.assign (tailBlockSize, 0.0f);
        tailPrecalculated0.assign (tailBlockSize, 0.0f);
    }

    if (irLen > 2 * tailBlockSize)
    {
        tailConvolver.init (tailBlockSize, ir + 2 * tailBlockSize, irLen - 2 * tailBlockSize);
        tailOutput.assign (tailBlockSize, 0.0f);
        tailPrecalculated.assign (tailBlockSize, 0.0f);
        backgroundProcessingInput.assign (tailBlockSize, 0.0f);
    }

    if (! tailPrecalculated0.empty() || ! tailPrecalculated.empty())
        tailInput.assign (tailBlockSize, 0.0f);

    tailInputFill = 0;
}

void TwoStageFFTConvolver::reset()
{
    headConvolver.reset();
    tailConvolver0.reset();
    tailConvolver.reset();
    tailOutput0.clear();
    tailPrecalculated0.clear();
    tailOutput.clear();
    tailPrecalculated.clear();
    tailInput.clear();
    backgroundProcessingInput.clear();
    headBlockSize = tailBlockSize = tail0BlockSize = 0;
    tailInputFill = 0;
}

void TwoStageFFTConvolver::clearState() noexcept
{
    headConvolver.clearState();
    tailConvolver0.clearState();
    tailConvolver.clearState();

    for (auto* v : { &tailOutput0, &tailPrecalculated0, &tailOutput, &tailPrecalculated, &tailInput, &backgroundProcessingInput })
        zero (*v);

    tailInputFill = 0;
}

void TwoStageFFTConvolver::doBackgroundProcessing() noexcept
{
    tailConvolver.process (backgroundProcessingInput.data(), tailOutput.data(), tailBlockSize);
}

void TwoStageFFTConvolver::process (const float* input, float* output, size_t len) noexcept
{
    if (tailInput.empty())
    {
        headConvolver.process (input, output, len);
        return;
    }

    size_t processed = 0;

    // Runs of at most one head block, so that each run's input is copied for the tail
    // before the head writes its output (input and output may share memory).
    while (processed < len)
    {
        // Runs end at head block boundaries, which include those of both tail stages, so the fill
        // level meets the equality tests below exactly: at fill 100 with head 64, the first run is
        // at most 64 - 36 = 28 samples.
        const size_t processing = std::min (len - processed, headBlockSize - (tailInputFill % headBlockSize));
        const size_t precalculatedPos = tailInputFill % tailBlockSize;

        std::memcpy (tailInput.data() + tailInputFill, input + processed, processing * sizeof (float));
        headConvolver.process (input + processed, output + processed, processing);

        // The tail stages' results of the previous tail block(s), due now.
        if (! tailPrecalculated0.empty())
            addInto (output + processed, tailPrecalculated0.data() + precalculatedPos, processing);

        if (! tailPrecalculated.empty())
            addInto (output + processed, tailPrecalculated.data() + precalculatedPos, processing);

        tailInputFill += processing;

        if (! tailPrecalculated0.empty() && tailInputFill % tail0BlockSize == 0)
        {
            // Written at the input's own offset and heard one tail block later, which is the delay
            // of this stage's first impulse sample. The swap waits for the full block because
            // process still reads the other buffer until then.
            const size_t blockOffset = tailInputFill - tail0BlockSize;
            tailConvolver0.process (tailInput.data() + blockOffset, tailOutput0.data() + blockOffset, tail0BlockSize);

            if (tailInputFill == tailBlockSize)
                std::swap (tailPrecalculated0, tailOutput0);
        }

        if (! tailPrecalculated.empty() && tailInputFill == tailBlockSize)
        {
            // The wait comes first because the step may still be writing tailOutput and reading
            // its input. The block handed over now is swapped in one tail block later and heard
            // two blocks after it came in, matching the impulse offset of 2 x tailBlockSize.
            waitForBackgroundProcessing();
            std::swap (tailPrecalculated, tailOutput);
            std::memcpy (backgroundProcessingInput.data(), tailInput.data(), tailBlockSize * sizeof (float));
            startBackgroundProcessing();
        }

        if (tailInputFill == tailBlockSize)
            tailInputFill = 0;

        processed += processing;
    }
}

} // namespace fftconvolver
