// Waveform and spectrogram costs against JUCE baselines over the same samples, in the same run:
// - the thumbnail of a 60 s stereo buffer (paths computed, then painted into a 1000 x 200
//   image) against juce::AudioThumbnail fed the same samples and drawing both channels into
//   the same image;
// - the spectrogram of a 10 s buffer against a bare FFT loop over the same frames (copy,
//   window, forward transform, magnitudes).
// Figures are medians of paired thread-CPU-time ratios.

#include "bench/BenchArguments.h"
#include "bench/PairedRatio.h"
#include "tools/complex_data/QuorAudioThumbnail.h"
#include "tools/complex_data/Spectrum2D.h"
#include "tools/complex_data/VariantBuffer.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_dsp/juce_dsp.h>

#include <iostream>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int width = 1000, height = 200;

juce::AudioSampleBuffer makeSignal (int numChannels, int numSamples)
{
    juce::AudioSampleBuffer b (numChannels, numSamples);
    juce::Random r (11);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, 0.5f * std::sin ((float) i * (0.01f + 0.003f * (float) c)) * (0.5f + 0.5f * r.nextFloat()));

    return b;
}

// Owns the one parameter object that both spectrogram sides read, so FFT order, overlap and window
// type cannot drift apart between them.
struct Holder : public quor::Spectrum2D::Holder
{
    quor::Spectrum2D::Parameters::Ptr getParameters() const override { return p; }
    quor::Spectrum2D::Parameters::Ptr p { new quor::Spectrum2D::Parameters() };
};
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    const int rounds = arguments.wholeNumber (1, 9, 3);

    // Thumbnail ---------------------------------------------------------------------------
    auto audio = makeSignal (2, (int) (60.0 * sampleRate));
    juce::var left (new quor::VariantBuffer (audio.getWritePointer (0), audio.getNumSamples()));
    juce::var right (new quor::VariantBuffer (audio.getWritePointer (1), audio.getNumSamples()));
    juce::Image ours (juce::Image::ARGB, width, height, true), theirs (juce::Image::ARGB, width, height, true);

    // The component is built anew in each round, so the figure covers setup, path computation and
    // painting. With image buffering off, the paint draws straight into the image and no cached
    // picture can stand in for it.
    auto quorThumbnail = [&]
    {
        quor::QuorAudioThumbnail th;
        th.setBufferedToImage (false);
        th.setSize (width, height);
        th.setBuffer (left, right);
        th.refresh (true);
        juce::Graphics g (ours);
        th.paintEntireComponent (g, false);
    };

    juce::AudioFormatManager formats;
    auto juceThumbnail = [&]
    {
        // The cache is local to the round, so a thumbnail kept from an earlier round cannot spare
        // this one the work. At 512 samples per thumbnail point, the 2,646,000 samples of a
        // channel give about 5,168 points.
        juce::AudioThumbnailCache cache (1);
        juce::AudioThumbnail th (512, formats, cache);
        th.reset (2, sampleRate, audio.getNumSamples());
        th.addBlock (0, audio, 0, audio.getNumSamples());
        juce::Graphics g (theirs);
        th.drawChannels (g, { 0, 0, width, height }, 0.0, th.getTotalLength(), 1.0f);
    };

    // The baseline goes first and the measured side second; the result is second over first, so
    // lower is better.
    const auto thumbnailRatio = quor::bench::medianPairedRatio (rounds, juceThumbnail, quorThumbnail);

    // Spectrogram ---------------------------------------------------------------------------
    const auto tenSeconds = makeSignal (1, (int) (10.0 * sampleRate));
    Holder holder;
    const auto order = holder.p->getFFTOrder();
    const int fftSize = 1 << order, overlap = holder.p->getOversampling();
    // As an example, an FFT size of 8192 with overlap 4 gives 441000 / 8192 = 53 whole windows and
    // 53 * 4 - 1 = 211 frames, unless maxFrames is lower.
    const int frames = juce::jmin (quor::Spectrum2D::maxFrames, (tenSeconds.getNumSamples() / fftSize) * overlap - 1);
    // Volatile, so the compiler has to keep the reads and writes that make both sides' results
    // count as used.
    volatile float sink = 0.0f;

    auto spectrum = [&]
    {
        quor::Spectrum2D s (&holder, tenSeconds);
        s.parameters = holder.p;
        const auto b = s.createSpectrumBuffer();
        sink = sink + b.getSample (0, 0);
    };

    auto bareFft = [&]
    {
        // The transform works in place and needs twice the FFT size: real input in the first half,
        // interleaved complex bins on return.
        juce::dsp::FFT fft (order);
        std::vector<float> window ((size_t) fftSize, 1.0f), work ((size_t) (2 * fftSize)), mags ((size_t) fftSize);
        // The window is computed once per round, so a frame pays only for the multiplication.
        quor::Spectrum2D::applyWindow (holder.p->getWindowType(), window.data(), fftSize, true);

        for (int i = 0; i < frames; ++i)
        {
            const int start = i * fftSize / overlap;
            // With an overlap above 2 the last frames can reach past the last whole window, so the
            // copy is cut at the end of the signal.
            const int count = juce::jmin (tenSeconds.getNumSamples() - start, fftSize);
            // Clears the previous frame's spectrum, which fills the whole buffer, and leaves zeros
            // behind a shortened copy.
            std::fill (work.begin(), work.end(), 0.0f);
            juce::FloatVectorOperations::copy (work.data(), tenSeconds.getReadPointer (0, start), count);
            juce::FloatVectorOperations::multiply (work.data(), window.data(), fftSize);
            // Passing false asks for the negative frequencies too, so the loop below may read all
            // fftSize bins.
            fft.performRealOnlyForwardTransform (work.data(), false);

            for (int k = 0; k < fftSize; ++k)
                mags[(size_t) k] = std::hypot (work[(size_t) (2 * k)], work[(size_t) (2 * k + 1)]);

            sink = sink + mags[1];
        }
    };

    const auto spectrumRatio = quor::bench::medianPairedRatio (rounds, bareFft, spectrum);

    std::cout << "audio thumbnail, 60 s stereo at 44.1 kHz onto " << width << " x " << height << " px\n"
              << "  ratio to juce::AudioThumbnail (addBlock + drawChannels): " << thumbnailRatio << " (target <= 1.5)\n"
              << "spectrogram, 10 s, FFT " << fftSize << ", oversampling " << overlap << ", " << frames << " frames\n"
              << "  ratio to a bare FFT loop of the same frames:            " << spectrumRatio << " (target <= 1.3)\n";
    // The targets are only printed; a missed one does not change the exit code.
    return 0;
}
