/*
 * Follows audio from a sample buffer to a drawn spectrogram. A holder supplies the parameters and
 * the mappings, createSpectrumBuffer turns the audio into one channel per frame and one sample per
 * bin, and createSpectrumImage turns that into one row per frame. drawSpectrumImage then rotates
 * the picture so that time runs to the right. Parameters have to be set before the spectrum is
 * created. Synthetic sines serve as input for most tests, while one compares the magnitudes with
 * SciPy and one needs a display.
 */
#include "EditorTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/complex_data/QuorAudioThumbnail.h"
#include "tools/complex_data/Spectrum2D.h"
#include "tools/complex_data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor
{
namespace
{

struct PlainHolder : public Spectrum2D::Holder
{
    // Overrides nothing but the parameters, so the holder's default mappings of bins and
    // magnitudes stay in force.
    Spectrum2D::Parameters::Ptr getParameters() const override { return p; }
    Spectrum2D::Parameters::Ptr p { new Spectrum2D::Parameters() };
};

// Maps output column j onto bin j exactly, so the spectrum holds the plain magnitudes.
struct UnwarpedHolder : public PlainHolder
{
    // The count is kept as a float so that mapBinPosition divides without truncating. It must be
    // above 1, because n - 1 is the divisor. With 1024 bins, 512 / 1024 becomes 512 / 1023.
    explicit UnwarpedHolder (int numBins) : n ((float) numBins) {}
    float mapBinPosition (float x) const override { return x * n / (n - 1.0f); }
    float n;
};

// The notifier registers a listener together with an object that can be weakly referenced. This
// one has no other content.
struct ListenerTarget
{
    JUCE_DECLARE_WEAK_REFERENCEABLE (ListenerTarget)
};

// One channel at 44100 Hz with amplitude 0.4 per sine, so two sines together stay below 1. The
// phase is computed in double and narrowed at the end, which keeps it accurate in long buffers.
juce::AudioSampleBuffer sines (int numSamples, std::initializer_list<double> freqs)
{
    juce::AudioSampleBuffer b (1, numSamples);
    b.clear();
    for (int i = 0; i < numSamples; ++i)
        for (auto f : freqs)
            b.addSample (0, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * f * i / 44100.0));
    return b;
}

TEST (Spectrum2D, FramesFollowTheFftSizeAndOversampling)
{
    PlainHolder h;
    const auto oneFrame = sines (2048, { 1000.0 });

    struct Case { int oversampling; int frames; };
    // The counts fit oversampling x samples / FFT size - 1. With 2048 samples and an FFT of 2048
    // that is 1 - 1 = 0, 2 - 1 = 1 and 4 - 1 = 3.
    for (const auto& c : { Case { 1, 0 }, Case { 2, 1 }, Case { 4, 3 } })
    {
        Spectrum2D s (&h, oneFrame);
        s.parameters->setParameter ("Oversampling", c.oversampling);
        const auto spectrum = s.createSpectrumBuffer();
        EXPECT_EQ (spectrum.getNumChannels(), c.frames) << c.oversampling;
        // A spectrum without frames gives an invalid image instead of failing.
        EXPECT_EQ (s.createSpectrumImage (spectrum).isValid(), c.frames > 0);

        if (c.frames > 0)
        {
            // Half the FFT size: 2048 / 2 bins.
            EXPECT_EQ (spectrum.getNumSamples(), 1024);
        }
    }

    // Oversampling below 1 is held at 1, so no frame count divides or goes negative.
    const auto fourFrames = sines (8192, { 1000.0 });
    Spectrum2D s (&h, fourFrames);
    s.parameters->setParameter ("Oversampling", 0);
    EXPECT_EQ (s.parameters->getOversampling(), 1);
    // The stored 0 reads back as 1, and 8192 samples are four FFT lengths: 1 x 4 - 1 = 3 frames.
    EXPECT_EQ (s.createSpectrumBuffer().getNumChannels(), 3);
    s.parameters->setParameter ("Oversampling", -5);
    EXPECT_EQ (s.parameters->getOversampling(), 1);

    // Nothing to analyse: no frames, no image.
    juce::AudioSampleBuffer none (1, 0);
    Spectrum2D empty (&h, none);
    EXPECT_EQ (empty.createSpectrumBuffer().getNumChannels(), 0);
}

TEST (Spectrum2D, ParametersKeepTheirLimits)
{
    Spectrum2D::Parameters p;
    // The cases share one parameter object and run in order. The unknown text "Ultra" leaves the
    // "Mid" of the case before it, so these two must stay together. FFTSize is a power of two
    // given by its exponent, held within 7 to 13.
    const struct { const char* id; juce::var in; juce::var out; } cases[] = {
        { "FFTSize", 20, 13 },
        { "FFTSize", 3, 7 },
        { "Gamma", 200, 150 },
        { "Gamma", -3, 0 },
        { "DynamicRange", 0, 1 },        // 0 dB would divide by zero
        { "DynamicRange", 60, 60 },
        { "ResamplingQuality", "Mid", "Mid" },
        { "ResamplingQuality", "Ultra", "Mid" }, // unknown texts are ignored
        { "ResamplingQuality", "High", "High" },
        { "WindowType", 6, 6 },
    };

    for (const auto& c : cases)
    {
        p.setParameter (c.id, c.in);
        EXPECT_EQ (p.getParameter (c.id), c.out) << c.id << " " << c.in.toString();
    }

    p.setParameter ("ResamplingQuality", "Mid");
    EXPECT_EQ (p.getQuality(), 1);
    p.setParameter ("FFTSize", 20);
    // The exponent 20 is held at 13, and 2 to the power of 13 is 8192.
    EXPECT_EQ (p.getFFTSize(), 8192);
    EXPECT_EQ (p.getParameter ("Unknown"), juce::var (0));

    // The dynamic range floor at 1 dB keeps the magnitude mapping finite.
    PlainHolder h;
    h.p->setParameter ("DynamicRange", 0);
    // Zero is the critical input, as it has no finite level in decibels. Full scale must still map
    // to exactly 1.
    for (float x : { 0.0f, 1e-9f, 0.5f, 1.0f })
        EXPECT_TRUE (std::isfinite (h.mapMagnitude (x))) << x;
    EXPECT_FLOAT_EQ (h.mapMagnitude (1.0f), 1.0f);

    // JSON: wrong types read as numbers, then one ("Allofem", 0) after the load.
    juce::Identifier lastId;
    // Starts at a value that neither expected notification carries (0 and -1), so a match proves
    // that the listener was called.
    int lastValue = -7;
    ListenerTarget target;
    p.notifier.addListener (target, [&] (ListenerTarget&, juce::Identifier id, int v) { lastId = id; lastValue = v; }, false);

    auto* obj = new juce::DynamicObject();
    // The text reads as 0, which Gamma accepts. The array also reads as 0, which is below the
    // smallest exponent and is raised to 7.
    obj->setProperty ("Gamma", "not a number");
    obj->setProperty ("FFTSize", juce::Array<juce::var> { 1, 2 });
    p.loadFromJSON (juce::var (obj));
    // The notification after a load arrives through the message loop, so the test has to pump for
    // it. The one from resetFFTSize below is checked without pumping and must have arrived when
    // the call returns.
    ASSERT_TRUE (test::pumpUntil ([&] { return lastId == juce::Identifier ("Allofem"); }, 2000));
    EXPECT_EQ (lastValue, 0);
    EXPECT_EQ (p.getGamma(), 0);
    EXPECT_EQ (p.getFFTOrder(), 7);

    p.resetFFTSize();
    EXPECT_EQ (p.getFFTOrder(), 11);
    EXPECT_EQ (lastId, juce::Identifier ("All"));
    EXPECT_EQ (lastValue, -1);
    // The listener writes to locals declared after p, which are destroyed before it, so it is
    // removed while they still exist.
    p.notifier.removeListener (target);

    // saveToJSON fills an object that the caller provides, so the var has to hold one beforehand.
    auto saved = juce::var (new juce::DynamicObject());
    p.saveToJSON (saved);
    EXPECT_EQ (saved.getDynamicObject()->getProperties().size(), 8);
    // The id is looked up by its position, so reordering the list breaks this check.
    EXPECT_EQ (Spectrum2D::Parameters::getAllIds()[5], juce::Identifier ("ResamplingQuality"));
}

TEST (Spectrum2D, ColoursWindowsAndTheGainFactor)
{
    // Every scheme runs from black to white: entry 511 at full brightness is the white end.
    Spectrum2D::LookupTable table (1);
    const auto top = table.getColour (1.0f);
    EXPECT_GE (top.getRed(), 250);
    EXPECT_GE (top.getGreen(), 250);
    EXPECT_GE (top.getBlue(), 250);
    EXPECT_GT (table.getColour (0.85f).getRed(), 4 * table.getColour (0.85f).getBlue()); // the red stop

    Spectrum2D::LookupTable grey (0);
    const auto bottom = grey.getColour (0.0f), mid = grey.getColour (0.5f);
    EXPECT_EQ (bottom.getRed(), 0);                       // entry 0 is black
    // Entry 256 is grey 128, and its brightness is 0.65, which gives about 83.
    EXPECT_NEAR (mid.getRed(), 128.0 * 0.65, 2.0);        // entry 256 at 0.3 + 0.7 * 0.5

    float samples[16];
    std::fill (std::begin (samples), std::end (samples), 1.0f);
    // Valid types run from 0 to 6, so 7 is the first unknown one. It blanks the samples instead of
    // leaving them unwindowed, and its name is empty.
    Spectrum2D::applyWindow (7, samples, 16, false);
    for (auto v : samples)
        EXPECT_EQ (v, 0.0f);
    EXPECT_TRUE (Spectrum2D::getWindowTypeName (7).isEmpty());
    EXPECT_EQ (Spectrum2D::getWindowTypeName (6), "FlatTop");
    EXPECT_EQ (Spectrum2D::getAllWindowTypes().size(), 7);

    PlainHolder h;
    const auto audio = sines (16384, { 1000.0 });

    Spectrum2D normalised (&h, audio);
    const auto a = normalised.createSpectrumBuffer();
    // With the default gain factor the loudest bin is scaled to exactly 1, although the sine has
    // an amplitude of only 0.4.
    EXPECT_FLOAT_EQ (a.getMagnitude (0, a.getNumSamples()), 1.0f);

    Spectrum2D raw (&h, audio);
    // Without that scaling the peak keeps a level of its own, somewhere between 0 and 0.9.
    raw.parameters->setParameter ("GainFactor", 0);
    const auto b = raw.createSpectrumBuffer();
    EXPECT_LT (b.getMagnitude (0, b.getNumSamples()), 0.9f);
    EXPECT_GT (b.getMagnitude (0, b.getNumSamples()), 0.0f);
}

TEST (Spectrum2D, LongBuffersAreCappedAndSaySo)
{
    PlainHolder h;
    // 26,460,000 samples are about 12,920 FFT lengths of 2048. Silence is enough because only the
    // sizes matter.
    juce::AudioSampleBuffer tenMinutes (1, 44100 * 600);
    tenMinutes.clear();
    Spectrum2D s (&h, tenMinutes);
    const auto spectrum = s.createSpectrumBuffer();
    EXPECT_EQ (spectrum.getNumChannels(), Spectrum2D::maxFrames);
    // Asked after createSpectrumBuffer, which is where the frames are limited.
    EXPECT_TRUE (s.wasCut());

    const auto img = s.createSpectrumImage (spectrum);
    EXPECT_EQ (img.getHeight(), Spectrum2D::maxFrames);
    EXPECT_EQ (img.getWidth(), 1024);
}

TEST (Spectrum2D, TheImageIsDrawnWithTimeToTheRightAndLowFrequenciesAtTheBottom)
{
    // 4 frames x 8 bins: frame 0 bright, everything else dark; bin 0 (low) bright in frame 3.
    juce::Image img (juce::Image::RGB, 8, 4, true);
    for (int x = 0; x < 8; ++x)
        img.setPixelAt (x, 0, juce::Colours::white);
    img.setPixelAt (0, 3, juce::Colours::red);

    juce::Image out (juce::Image::ARGB, 40, 80, true);
    {
        juce::Graphics g (out);
        // Four frames across 40 pixels and eight bins down 80 make each cell 10 x 10. The bright
        // and red cells are probed near their middle, away from blending at the borders.
        Spectrum2D::drawSpectrumImage (g, img, { 0, 0, 40, 80 }, juce::Graphics::lowResamplingQuality);
    }

    EXPECT_GT (out.getPixelAt (5, 40).getBrightness(), 0.9f);    // frame 0 on the left
    EXPECT_LT (out.getPixelAt (20, 40).getBrightness(), 0.1f);
    EXPECT_GT (out.getPixelAt (35, 75).getRed(), 200);           // frame 3, bin 0: right bottom
    EXPECT_LT (out.getPixelAt (35, 5).getRed(), 50);
}

TEST (Spectrum2D, FrameMagnitudesMatchScipyStft)
{
    // A missing tool fails the test here; it is not skipped.
    ASSERT_TRUE (test::isProgramAvailable ({ "sox", "--version" }));
    ASSERT_TRUE (test::isProgramAvailable ({ "/usr/bin/python3", "-c", "import scipy" }));

    const auto folder = test::createUniqueTemporaryFolder ("spectrum-scipy");
    const auto wav = folder.getChildFile ("two.wav");
    ASSERT_EQ (test::runProgram ({ "sox", "-n", "-r", "44100", "-b", "16", "-c", "1", wav.getFullPathName(), "synth", "1",
                                   "sine", "1000", "sine", "5000", "remix", "1-2", "gain", "-3" }), 0);

    juce::WavAudioFormat format;
    // The reader takes over the stream, hence release(). The true makes the format delete the
    // stream if it cannot be opened as WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioSampleBuffer audio (1, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);

    constexpr int order = 11, fftSize = 1 << order, numBins = fftSize / 2, oversampling = 4;
    UnwarpedHolder h (numBins);
    Spectrum2D s (&h, audio);
    // The spectrum and the holder now use the same parameter object, so the settings made through
    // h.p below reach both the analysis and the magnitude mapping.
    s.parameters = h.p;
    h.p->setParameter ("FFTSize", order);
    h.p->setParameter ("Oversampling", oversampling);
    h.p->setParameter ("WindowType", 3);          // Hann
    h.p->setParameter ("DynamicRange", 200);      // no floor
    h.p->setParameter ("Gamma", 100);             // no curve
    h.p->setParameter ("GainFactor", 0);          // no normalisation
    const auto spectrum = s.createSpectrumBuffer();
    ASSERT_GT (spectrum.getNumChannels(), 10);

    // Our columns run from the highest bin down: write them back in bin order.
    const auto magnitudes = folder.getChildFile ("ours.f32");
    {
        // The inner scope closes the stream, so the file is complete before the script reads it.
        // writeFloat stores little-endian 32-bit values, which the script reads as '<f4'.
        juce::FileOutputStream out (magnitudes);
        for (int frame = 0; frame < spectrum.getNumChannels(); ++frame)
            for (int bin = 0; bin < numBins; ++bin)
                out.writeFloat (spectrum.getSample (frame, numBins - 1 - bin));
    }

    // SciPy divides by the window's sum, so twice the one-sided magnitude is a sine's amplitude.
    // The hop is 2048 / 4 = 512 samples. Padding is off so that frame k starts at k x 512, and the
    // symmetric Hann window replaces SciPy's periodic default. The highest of the 1025 bins is
    // dropped, and the shorter frame count limits the comparison.
    const juce::String script = R"(
import sys, numpy as np
from scipy.io import wavfile
from scipy import signal
rate, x = wavfile.read(sys.argv[1])
x = x.astype(np.float64) / 32768.0
n, hop, bins = int(sys.argv[3]), int(sys.argv[3]) // int(sys.argv[4]), int(sys.argv[3]) // 2
f, t, Z = signal.stft(x, fs=rate, window=signal.windows.hann(n, sym=True), nperseg=n, noverlap=n - hop,
                      boundary=None, padded=False, detrend=False, return_onesided=True)
ref = 2.0 * np.abs(Z[:bins, :]).T
ours = np.fromfile(sys.argv[2], dtype='<f4').reshape(-1, bins)
m = min(len(ref), len(ours))
diff = np.max(np.abs(ref[:m] - ours[:m]))
peaks_ref = sorted(np.argsort(ref[:m].mean(axis=0))[-2:])
peaks_ours = sorted(np.argsort(ours[:m].mean(axis=0))[-2:])
print("frames", m, "diff", diff, "peaks", peaks_ref, peaks_ours)
sys.exit(0 if diff < 1e-4 and peaks_ref == peaks_ours and m > 10 else 1)
)";

    const auto scriptFile = folder.getChildFile ("compare.py");
    scriptFile.replaceWithText (script);
    juce::String output;
    const int rc = test::runProgram ({ "/usr/bin/python3", scriptFile.getFullPathName(), wav.getFullPathName(),
                                       magnitudes.getFullPathName(), juce::String (fftSize), juce::String (oversampling) },
                                     &output, 60000);
    EXPECT_EQ (rc, 0) << output;
    // A bin is 44100 / 2048 = 21.53 Hz wide, so 1000 Hz lies at 46.4 and 5000 Hz at 232.2.
    EXPECT_TRUE (output.contains ("peaks [46, 232] [46, 232]")) << output;
    folder.deleteRecursively();
}

TEST (Spectrum2D, AThumbnailRendersItsSpectrogramBeneathTheWaveform)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    QuorAudioThumbnail th;
    th.setSize (200, 100);
    // Both colours are made transparent so that what they paint adds nothing to the colours
    // counted at the end.
    th.setColour (2, juce::Colours::transparentBlack);
    th.setColour (1, juce::Colours::transparentBlack);
    th.setSpectrumAlpha (1.0f);

    auto* b = new VariantBuffer (20000);
    const auto audio = sines (20000, { 3000.0 });
    juce::FloatVectorOperations::copy (b->getWritePointer(), audio.getReadPointer (0), 20000);
    th.setBuffer (juce::var (b), {});

    const auto img = th.getSpectrumImage();
    ASSERT_TRUE (img.isValid());
    // The image's width is its number of bins and has nothing to do with the component's 200
    // pixels.
    EXPECT_EQ (img.getWidth(), 1024);
    const auto shot = test::editors::snapshot (th);
    // An empty or evenly filled picture would have too few colours to pass.
    EXPECT_GT (test::editors::countColours (shot), 3);
}

} // namespace
} // namespace quor
