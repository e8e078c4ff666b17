#include "dsp_library/convolution/RealFft.h"

#include <fftw3.h>

#include <mutex>
#include <vector>

namespace fftconvolver
{

namespace
{
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

/** Plans that assume nothing about their arrays' alignment: the convolvers keep their
    imaginary parts right after the real ones. FFTW_ESTIMATE keeps planning fast. */
constexpr unsigned planFlags = FFTW_ESTIMATE | FFTW_UNALIGNED;
} // namespace

RealFft::RealFft (size_t n) : size (n), scale (1.0f / (float) n)
{
    // FFTW keeps the distance between a split spectrum's two arrays in the plan, so the
    // plans are made on the layout every caller uses: imaginary parts right after the real.
    const auto numBins = n / 2 + 1;
    std::vector<float> samples (n), spectrum (2 * numBins);
    fftwf_iodim dim { (int) n, 1, 1 };

    const std::lock_guard<std::mutex> sl (plannerLock());
    forwardPlan = fftwf_plan_guru_split_dft_r2c (1, &dim, 0, nullptr, samples.data(), spectrum.data(), spectrum.data() + numBins, planFlags);
    inversePlan = fftwf_plan_guru_split_dft_c2r (1, &dim, 0, nullptr, spectrum.data(), spectrum.data() + numBins, samples.data(), planFlags);
}

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> sl (plannerLock());
    fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
}

void RealFft::forward (const float* input, float* spectrum) const noexcept
{
    // The r2c transform reads its input only; FFTW's signature is not const.
    fftwf_execute_split_dft_r2c (static_cast<fftwf_plan> (forwardPlan), const_cast<float*> (input), spectrum, spectrum + getNumBins());
}

void RealFft::inverse (float* spectrum, float* output) const noexcept
{
    fftwf_execute_split_dft_c2r (static_cast<fftwf_plan> (inversePlan), spectrum, spectrum + getNumBins(), output);

    for (size_t i = 0; i < size; ++i)
        output[i] *= scale;
}

} // namespace fftconvolver
