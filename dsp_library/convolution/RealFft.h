#pragma once

#include <cstddef>

namespace fftconvolver
{

/** A real FFT of one power-of-two size over FFTW (single precision), with spectra in split
    form: the size / 2 + 1 real parts in one array, the imaginary parts in another, which is
    what the convolvers' multiply-adds want (no interleaving pass).

    A spectrum is one array of 2 x getNumBins() floats, the imaginary parts right after the
    real ones: the plans are made for that layout (FFTW keeps the distance of the two parts
    in a plan), so spectrum pointers handed in must always be (p, p + getNumBins()).

    forward leaves its input alone; inverse uses the spectrum as scratch and scales by
    1 / size, so inverse (forward (x)) is x.

    Threads: construction and destruction make and destroy FFTW plans under one
    process-wide lock (FFTW's planner is not thread-safe); transforms run on any thread,
    one per object at a time, and never allocate or lock.
*/
class RealFft
{
public:
    explicit RealFft (size_t size);
    ~RealFft();

    size_t getSize() const noexcept { return size; }
    size_t getNumBins() const noexcept { return size / 2 + 1; }

    /** size samples into the spectrum (2 x getNumBins() floats). */
    void forward (const float* input, float* spectrum) const noexcept;

    /** The spectrum (overwritten) into size samples. */
    void inverse (float* spectrum, float* output) const noexcept;

private:
    size_t size;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
    float scale;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
};

} // namespace fftconvolver
