/*
 * Draws the first channel of a ring buffer as a small modulation plot. Each refresh reads the
 * buffer under its read lock, chooses a one-sided or two-sided scale and rebuilds the path with
 * one point per pixel column, and paint hands the stored path to the look-and-feel. The choice of
 * scale and the value range are kept between refreshes.
 */
#include "tools/complex_data/ModPlotter.h"

#include <cmath>

namespace quor
{

namespace
{
float finitePlotValue (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

/** One point per pixel column from x = 0 to w: each column's step of samples (fewer at the
    end) reduced to its minimum and maximum (a non-finite one read as 0), which heightOf turns
    into the column's height from 0 (bottom) to 1 (top) in an area of height h. */
template <typename HeightOf>
void addStepPoints (juce::Path& path, const float* data, int numSamples, int samplesPerStep, float w, float h, HeightOf&& heightOf)
{
    int offset = 0;

    for (int x = 0; (float) x <= w; ++x)
    {
        const int n = juce::jmin (samplesPerStep, numSamples - offset);

        // Stops when the samples run out, or at once for a step of 0. With 1024 samples and w =
        // 256 the step is 4, columns 0 to 255 use them all and column 256 ends here.
        if (n < 1)
            break;

        const auto mm = juce::FloatVectorOperations::findMinAndMax (data + offset, n);
        // The offset of 2 centres the plot in the component, since w and h are 4 smaller than its
        // size. Height 1 lands at y = 2 and height 0 at h + 2.
        path.lineTo ((float) x + 2.0f, h - heightOf (finitePlotValue (mm.getStart()), finitePlotValue (mm.getEnd())) * h + 2.0f);
        offset += n;
    }
}
} // namespace

ModPlotter::ModPlotter()
{
    setColour (plotterBackgroundColour, juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    setColour (plotterFillColour, juce::Colour (0xff999999));
    setColour (plotterLineColour, juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    setInterceptsMouseClicks (false, false);
    setBounds (getFixedBounds());
}

ModPlotter::~ModPlotter()
{
    setLookAndFeel (nullptr);
}

juce::Colour ModPlotter::getColourForAnalyserBase (int colourId)
{
    switch (colourId)
    {
        case RingBufferComponentBase::bgColour: return findColour (plotterBackgroundColour);
        case RingBufferComponentBase::fillColour: return findColour (plotterFillColour);
        case RingBufferComponentBase::lineColour: return findColour (plotterLineColour);
        default: return juce::Colours::transparentBlack;
    }
}

void ModPlotter::addUnipolarPoints (const float* data, int numSamples, int samplesPerStep, float w, float h)
{
    addStepPoints (path, data, numSamples, samplesPerStep, w, h, [] (float lo, float hi)
    {
        // The larger distance from zero wins, and values beyond 1 are held at the top.
        return juce::jlimit (0.0f, 1.0f, juce::jmax (std::abs (lo), std::abs (hi)));
    });
}

void ModPlotter::addBipolarPoints (const float* data, int numSamples, int samplesPerStep, float w, float h)
{
    const auto all = juce::FloatVectorOperations::findMinAndMax (data, numSamples);
    // The range only widens, so the scale does not jump when the signal gets quieter. Including
    // minValue in the maximum keeps the span from going negative.
    minValue = juce::jmin (minValue, finitePlotValue (all.getStart()));
    maxValue = juce::jmax (maxValue, finitePlotValue (all.getEnd()), minValue);
    const float span = maxValue - minValue;
    const float lowest = minValue;

    addStepPoints (path, data, numSamples, samplesPerStep, w, h, [span, lowest] (float lo, float hi)
    {
        // The extreme further from zero represents the column. In a range of -1 to 1, a column
        // from -0.5 to 0.25 is drawn at -0.5, a height of 0.25. A span of 0 gives height 0.
        const float v = std::abs (lo) > std::abs (hi) ? lo : hi;
        return span > 0.0f ? (v - lowest) / span : 0.0f;
    });
}

void ModPlotter::refresh()
{
    if (rb == nullptr)
        return;

    const float w = (float) getWidth() - 4.0f, h = (float) getHeight() - 4.0f;

    {
        // The lock must cover the whole use of the data pointer, so the path is built inside this
        // block and the repaint comes after it.
        const juce::ScopedLock sl (rb->getReadLock());
        const auto& b = rb->getReadBuffer();
        const int numSamples = b.getNumChannels() > 0 ? b.getNumSamples() : 0;
        const int samplesPerStep = numSamples / juce::jmax (1, (int) w);

        path.clear();
        path.startNewSubPath (2.0f, h + 2.0f);

        if (numSamples > 0)
        {
            const float* data = b.getReadPointer (0);

            // Once a negative sample has been seen, the plot stays bipolar and the scan is
            // skipped.
            if (! isBipolar)
            {
                const float minimum = b.hasBeenCleared() ? 0.0f : juce::FloatVectorOperations::findMinimum (data, numSamples);
                isBipolar = minimum < 0.0f;
            }

            if (isBipolar)
                addBipolarPoints (data, numSamples, samplesPerStep, w, h);
            else
                addUnipolarPoints (data, numSamples, samplesPerStep, w, h);
        }

        // Returns to the baseline, so an empty buffer gives a flat line along the bottom.
        path.lineTo (w + 2.0f, h + 2.0f);
    }

    repaint();
}

void ModPlotter::paint (juce::Graphics& g)
{
    auto& laf = getRingBufferLookAndFeel();
    laf.drawAnalyserBackground (g, *this, getLocalBounds().toFloat());
    laf.drawAnalyserPath (g, *this, path);
}

} // namespace quor
