/*
 * Turns the first channel of an audio buffer into a spectrogram image in two steps.
 * createSpectrumBuffer runs the windowed FFT frames and yields one channel per frame, already
 * warped in frequency, floored and shaped by gamma; createSpectrumImage then colours those values
 * through the lookup table held by the parameters. drawSpectrumImage is a separate static step
 * that turns the image upright. A Spectrum2D starts with default parameters of its own, so an
 * owner that wants its settings used has to assign them before computing. The audio is held by
 * reference and must outlive the object, while the holder is held weakly and may disappear.
 */
#include "tools/complex_data/Spectrum2D.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace quor
{

namespace spectrum_ids
{
static const juce::Identifier fftSizeId ("FFTSize"), dynamicRangeId ("DynamicRange"), oversamplingId ("Oversampling"),
    colourSchemeId ("ColourScheme"), gainFactorId ("GainFactor"), resamplingQualityId ("ResamplingQuality"), gammaId ("Gamma"),
    windowTypeId ("WindowType");

static const juce::StringArray qualityNames { "Low", "Mid", "High" };
} // namespace spectrum_ids

//==============================================================================
Spectrum2D::LookupTable::LookupTable (int scheme)
{
    setColourScheme (scheme);
}

void Spectrum2D::LookupTable::setColourScheme (int scheme)
{
    // The member starts at -1, so the constructor gets past this test for schemes 0 to 4 and fills
    // the table; later calls with the same scheme cost nothing.
    if (scheme == colourScheme)
        return;

    colourScheme = scheme;
    // The black and white end points are common to all schemes. A scheme without a case below,
    // such as 0, adds no stops and stays a plain grey ramp.
    juce::ColourGradient g (juce::Colours::black, 0.0f, 0.0f, juce::Colours::white, 1.0f, 0.0f, false);

    auto withBrightness = [] (juce::uint32 argb, float factor)
    {
        const juce::Colour c (argb);
        return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * factor)).withAlpha ((juce::uint8) 255);
    };

    switch (scheme)
    {
        case 1:
            g.addColour (0.2, juce::Colour (0xff0000ff));
            g.addColour (0.4, juce::Colour (0xff008000));
            g.addColour (0.6, juce::Colour (0xffffff00));
            g.addColour (0.8, juce::Colour (0xffffa500));
            g.addColour (0.9, juce::Colour (0xffff0000));
            break;
        case 2:
            g.addColour (0.2, withBrightness (0xff537374, 0.5f));
            g.addColour (0.4, withBrightness (0xff57339d, 0.8f));
            g.addColour (0.6, withBrightness (0xffb35259, 0.9f));
            g.addColour (0.8, juce::Colour (0xffff8c00));
            g.addColour (0.9, juce::Colour (0xffc0a252));
            break;
        case 3:
            g.addColour (0.33, juce::Colour (0xff3a6666));
            g.addColour (0.66, juce::Colour (0xff90ffb1));
            break;
        case 4:
            g.addColour (0.33, juce::Colour (0xff666666));
            g.addColour (0.66, juce::Colour (0xff9d629a));
            break;
        default:
            break;
    }

    g.createLookupTable (colours, numColours);
}

juce::PixelARGB Spectrum2D::LookupTable::getColour (float v) const noexcept
{
    // Rounding can give 512 at v = 1, one past the end, hence the limit. For v = 0.5 the entry is
    // 256 and the dim factor 0.65, so a red of 200 becomes 130.
    const auto index = juce::jlimit (0, numColours - 1, juce::roundToInt (v * (float) numColours));
    auto c = colours[index];
    const auto dim = juce::jlimit (0.0f, 1.0f, 0.3f + 0.7f * v);
    c.setARGB (c.getAlpha(), (juce::uint8) ((float) c.getRed() * dim), (juce::uint8) ((float) c.getGreen() * dim),
               (juce::uint8) ((float) c.getBlue() * dim));
    return c;
}

//==============================================================================
Spectrum2D::Parameters::Parameters() = default;

const juce::Array<juce::Identifier>& Spectrum2D::Parameters::getAllIds()
{
    using namespace spectrum_ids;
    // saveToJSON and loadFromJSON both walk this list, so an id missing here is neither stored nor
    // restored even if setParameter knows it.
    static const juce::Array<juce::Identifier> ids { fftSizeId, dynamicRangeId, oversamplingId, colourSchemeId, gainFactorId, resamplingQualityId, gammaId, windowTypeId };
    return ids;
}

void Spectrum2D::Parameters::setParameter (const juce::Identifier& id, const juce::var& value, juce::NotificationType n)
{
    using namespace spectrum_ids;
    const int i = (int) value;

    // The value is the exponent, not the length: 11 means 2048 samples, and 20 is held to 13. The
    // upper limit bounds the work buffers and the lower one keeps the bin count a power of two,
    // which the index mask in createSpectrumBuffer relies on.
    if (id == fftSizeId)                 order = juce::jlimit (7, 13, i);
    else if (id == dynamicRangeId)       dynamicRange = juce::jmax (1, i);
    else if (id == oversamplingId)       oversampling = juce::jlimit (1, maxOversampling, i);
    else if (id == colourSchemeId)       lookupTable->setColourScheme (i);
    else if (id == gainFactorId)         gainFactor = i;
    else if (id == gammaId)              gamma = juce::jlimit (0, 150, i);
    else if (id == windowTypeId)         windowType = i;
    else if (id == resamplingQualityId)
    {
        // Quality is set by its text and kept as an index into qualityNames. An unknown text
        // leaves the old quality and returns before any listener is told.
        const auto index = qualityNames.indexOf (value.toString());

        if (index < 0)
            return;

        quality = index;
    }
    else
        return;

    if (n != juce::dontSendNotification)
        notifier.sendMessage (n, id, i);
}

juce::var Spectrum2D::Parameters::getParameter (const juce::Identifier& id) const
{
    using namespace spectrum_ids;

    if (id == fftSizeId)           return order;
    if (id == dynamicRangeId)      return dynamicRange;
    if (id == oversamplingId)      return oversampling;
    if (id == colourSchemeId)      return lookupTable->getColourScheme();
    if (id == gainFactorId)        return gainFactor;
    // Returned as text because setParameter looks the name up; a saved index would not be
    // recognised on loading.
    if (id == resamplingQualityId) return qualityNames[quality];
    if (id == gammaId)             return gamma;
    if (id == windowTypeId)        return windowType;
    return 0;
}

void Spectrum2D::Parameters::saveToJSON (juce::var object) const
{
    if (auto* o = object.getDynamicObject())
        for (const auto& id : getAllIds())
            o->setProperty (id, getParameter (id));
}

void Spectrum2D::Parameters::loadFromJSON (const juce::var& object)
{
    if (! object.isObject())
        return;

    // Values pass through setParameter, so the same limits apply as for scripts, and absent ids
    // keep their current value. The individual changes stay silent; the single message after the
    // loop covers them.
    for (const auto& id : getAllIds())
        if (object.hasProperty (id))
            setParameter (id, object[id]);

    notifier.sendMessage (juce::sendNotificationAsync, juce::Identifier ("Allofem"), 0);
}

void Spectrum2D::Parameters::resetFFTSize()
{
    setParameter (spectrum_ids::fftSizeId, 11);
    notifier.sendMessage (juce::sendNotificationSync, juce::Identifier ("All"), -1);
}

//==============================================================================
Spectrum2D::Holder::~Holder()
{
    // Makes the weak pointers to this holder return null, which createSpectrumBuffer tests for
    // before calling mapBinPosition.
    masterReference.clear();
}

float Spectrum2D::Holder::mapMagnitude (float linear) const
{
    const auto range = (float) getParameters()->getDynamicRange();
    // Zero and negative input go straight to the floor because their logarithm is unusable. With a
    // range of 110, 0.01 is -40 dB, giving 70 / 110 = 0.636 and, squared, about 0.405. Input above
    // 1 gives a result above 1, as there is no upper limit.
    const auto db = linear > 0.0f ? juce::jmax (-range, 20.0f * std::log10 (linear)) : -range;
    const auto v = (db + range) / range;
    return v * v;
}

float Spectrum2D::Holder::mapBinPosition (float x) const
{
    // Falls as x rises: x = 0 gives 1 (the logarithm is minus infinity and its exponential 0), 0.5
    // gives about 0.13 and 1 gives 0. createSpectrumBuffer undoes this reversal when it writes the
    // bins.
    return 1.0f - std::exp (0.2f * std::log (x));
}

//==============================================================================
Spectrum2D::Spectrum2D (Holder* h, const juce::AudioSampleBuffer& d)
    : parameters (new Parameters()), holder (h), data (d)
{
}

juce::String Spectrum2D::getWindowTypeName (int windowType)
{
    static const char* const names[] = { "Rectangle", "Triangle", "Hamming", "Hann", "Blackman Harris", "Kaiser", "FlatTop" };
    return isValidWindowType (windowType) ? juce::String (names[windowType]) : juce::String();
}

juce::Array<int> Spectrum2D::getAllWindowTypes()
{
    return { 0, 1, 2, 3, 4, 5, 6 };
}

void Spectrum2D::applyWindow (int windowType, float* samples, int numSamples, bool normalise)
{
    using W = juce::dsp::WindowingFunction<float>;

    if (numSamples <= 0)
        return;

    if (! isValidWindowType (windowType))
    {
        juce::FloatVectorOperations::clear (samples, numSamples);
        return;
    }

    if (windowType == 0)
        return;

    // The order must match the names in getWindowTypeName and the range in isValidWindowType,
    // since the type is used directly as the index. The 15 below is the Kaiser beta; the other
    // shapes ignore it.
    static const W::WindowingMethod methods[] = { W::rectangular, W::triangular, W::hamming, W::hann, W::blackmanHarris, W::kaiser, W::flatTop };
    std::vector<float> window ((size_t) numSamples);
    W::fillWindowingTables (window.data(), (size_t) numSamples, methods[windowType], normalise, 15.0f);
    juce::FloatVectorOperations::multiply (samples, window.data(), numSamples);
}

juce::AudioSampleBuffer Spectrum2D::createSpectrumBuffer()
{
    cut = false;

    if (data.getNumChannels() == 0)
        return {};

    const int order = parameters->getFFTOrder();
    const int fftSize = 1 << order;
    const int numBins = fftSize / 2;
    const int overlap = parameters->getOversampling();
    const int numSamples = data.getNumSamples();
    // Counts whole FFT lengths first: 8192 samples with size 2048 and overlap 4 give 4 * 4 - 1 =
    // 15 frames. A single length with overlap 1 gives 0 and so an empty result.
    const auto wanted = (juce::int64) (numSamples / fftSize) * overlap - 1;

    if (wanted < 1)
        return {};

    const auto numFrames = (int) juce::jmin ((juce::int64) maxFrames, wanted);
    cut = wanted > maxFrames;

    juce::AudioSampleBuffer spectrum (numFrames, numBins);
    spectrum.clear();

    std::vector<float> window ((size_t) fftSize, 1.0f), work ((size_t) (2 * fftSize)), magnitudes ((size_t) fftSize), warp ((size_t) numBins);
    // The vector starts as ones, so multiplying it by the window leaves the window itself.
    // Normalising scales its mean to 1, so the window shape doesn't change the level of a steady
    // tone.
    applyWindow (parameters->getWindowType(), window.data(), fftSize, true);

    auto* h = holder.get();

    for (int j = 0; j < numBins; ++j)
    {
        const auto x = (float) j / (float) numBins;
        warp[(size_t) j] = h != nullptr ? h->mapBinPosition (x) : 1.0f - std::exp (0.2f * std::log (x));
    }

    const auto range = parameters->getDynamicRange();
    // A range of 110 dB gives a floor of about 0.0000032; from 140 dB on the floor is simply 0.
    const float floor = -range > -140 ? std::pow (10.0f, (float) -range / 20.0f) : 0.0f;
    const float exponent = (float) parameters->getGamma() / 100.0f;
    const bool cubic = parameters->getQuality() == 2;
    const int mask = numBins - 1;

    juce::dsp::FFT fft (order);
    const auto* input = data.getReadPointer (0);

    for (int i = 0; i < numFrames; ++i)
    {
        // Multiplying before dividing keeps rounding from adding up: with size 2048 and overlap 3,
        // frame 3 starts at exactly 2048, not at 3 * 682 = 2046.
        const int start = (int) ((juce::int64) i * fftSize / overlap);
        // The last frame can reach past the end. With the 15 frames of 8192 samples it starts at
        // 7168 and finds 1024 samples; the zeros filled in below pad the rest and also clear the
        // previous frame's transform.
        const int count = juce::jmin (numSamples - start, fftSize);

        std::fill (work.begin(), work.end(), 0.0f);

        if (count > 0)
            juce::FloatVectorOperations::copy (work.data(), input + start, count);

        juce::FloatVectorOperations::multiply (work.data(), window.data(), fftSize);
        // Works in place: real samples go in and interleaved real and imaginary pairs come out,
        // which is why work holds twice the FFT size. The 2 / fftSize below brings a full-scale
        // sine centred on a bin to about 1.
        fft.performRealOnlyForwardTransform (work.data(), false);

        for (int k = 0; k < fftSize; ++k)
            magnitudes[(size_t) k] = std::hypot (work[(size_t) (2 * k)], work[(size_t) (2 * k + 1)]) * 2.0f / (float) fftSize;

        auto* out = spectrum.getWritePointer (i);

        for (int j = 0; j < numBins; ++j)
        {
            const auto position = (float) (numBins - 1) * warp[(size_t) j];
            // The mask keeps the index inside the bins even when a replaced mapBinPosition leaves
            // 0..1. Neighbours past the last bin wrap to the start; with the default mapping the
            // top position has a fraction of 0, so they carry no weight there.
            const int k = ((int) position) & mask;
            const auto f = position - (float) (int) position;
            float value;

            if (cubic)
            {
                const auto a = magnitudes[(size_t) (juce::jmax (0, k - 1))];
                const auto b = magnitudes[(size_t) k];
                const auto c = magnitudes[(size_t) ((k + 1) & mask)];
                const auto d = magnitudes[(size_t) ((k + 2) & mask)];
                // A Catmull-Rom curve through b (f = 0) and c (f = 1). It can dip below its
                // neighbours, even below zero, which the floor in the write below catches.
                value = b + f * (0.5f * (c - a) + f * (a - 2.5f * b + 2.0f * c - 0.5f * d + f * (0.5f * (d - a) + 1.5f * (b - c))));
            }
            else
            {
                value = (1.0f - f) * magnitudes[(size_t) k] + f * magnitudes[(size_t) ((k + 1) & mask)];
            }

            // Subtracting the floor keeps the base of the power from going negative and maps
            // anything at or below the floor to 0 for a gamma above 0. A gamma of 0 turns every
            // value into 1. The reversed index puts low frequencies at column 0.
            out[numBins - 1 - j] = std::pow (juce::jmax (floor, value) - floor, exponent);
        }
    }

    const auto gain = parameters->getGainFactor();

    if (gain == 1000 || gain <= -100)
    {
        // One peak over all frames keeps their relative levels: a peak of 0.5 doubles everything.
        // A silent spectrum has no peak to divide by and stays at zero.
        const auto peak = spectrum.getMagnitude (0, numBins);

        if (peak > 0.0f)
            spectrum.applyGain (1.0f / peak);
    }

    return spectrum;
}

void Spectrum2D::drawSpectrumImage (juce::Graphics& g, const juce::Image& img, juce::Rectangle<int> area,
                                    juce::Graphics::ResamplingQuality quality)
{
    if (! img.isValid() || g.getClipBounds().isEmpty() || area.isEmpty())
        return;

    juce::Graphics::ScopedSaveState ss (g);
    g.setImageResamplingQuality (quality);

    // Rows are frames and columns bins: a quarter turn puts time on x and frequency up.
    const auto t = juce::AffineTransform::translation (-(float) img.getWidth() * 0.5f, -(float) img.getHeight() * 0.5f)
                       .rotated (juce::MathConstants<float>::pi * 1.5f)
                       .scaled ((float) area.getWidth() / (float) img.getHeight(), (float) area.getHeight() / (float) img.getWidth())
                       .translated (area.getCentre().toFloat());
    // The scale factors cross over because the turn lays the image height along x: 15 frames in an
    // area 300 wide are stretched by 20.
    g.drawImageTransformed (img, t);
}

juce::Image Spectrum2D::createSpectrumImage (const juce::AudioSampleBuffer& spectrum) const
{
    const int width = spectrum.getNumSamples();
    const int height = spectrum.getNumChannels();

    if (width == 0 || height == 0)
        return {};

    juce::Image image (useAlphaChannel ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    const auto& table = *parameters->lookupTable;

    for (int y = 0; y < height; ++y)
    {
        const auto* row = spectrum.getReadPointer (y);

        for (int x = 0; x < width; ++x)
        {
            auto c = table.getColour (row[x]);

            // The brightest channel becomes the alpha, so dark values fade out: (40, 90, 10) gets
            // an alpha of 90.
            if (useAlphaChannel)
                c.setARGB (juce::jmax (c.getRed(), c.getGreen(), c.getBlue()), c.getRed(), c.getGreen(), c.getBlue());

            bitmap.setPixelColour (x, y, juce::Colour (c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()));
        }
    }

    return image;
}

} // namespace quor
