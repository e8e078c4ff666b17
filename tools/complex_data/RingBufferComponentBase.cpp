/*
 * Turns the contents of a ring buffer into what its display shows: a waveform, a spectrum or a
 * cloud of stereo dots. A buffer event ends in refresh on the message thread, and the three
 * displays answer it with a repaint. The draw functions then shape the buffer's samples into paths
 * or rectangles and pass these to the look-and-feel methods, which ask the display back for the
 * colour. With no buffer set they stop after the background, the stereo display after its
 * diagonals.
 */
#include "tools/complex_data/RingBufferComponentBase.h"

#include <cmath>

namespace quor
{

//==============================================================================
void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserBackground (juce::Graphics& g, RingBufferComponentBase& ac,
                                                                          juce::Rectangle<float> area)
{
    g.setColour (ac.getColourForAnalyserBase (bgColour));
    g.fillRect (area);
}

void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserPath (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p)
{
    g.setColour (ac.getColourForAnalyserBase (fillColour));
    g.fillPath (p);
}

void RingBufferComponentBase::LookAndFeelMethods::drawGoniometerDots (juce::Graphics& g, RingBufferComponentBase& ac,
                                                                      const juce::RectangleList<float>& dots, int index)
{
    // These factors scale the colour's own alpha, so the oldest of six shapes shows at a twentieth
    // of the newest. An index outside 0 ... 5 gets the faintest step instead of reading past the
    // table.
    static constexpr float alphas[] = { 1.0f, 0.5f, 0.3f, 0.2f, 0.1f, 0.05f };
    const float alpha = juce::isPositiveAndBelow (index, 6) ? alphas[index] : 0.05f;
    g.setColour (ac.getColourForAnalyserBase (fillColour).withMultipliedAlpha (alpha));
    g.fillRectList (dots);
}

void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserGrid (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p)
{
    g.setColour (ac.getColourForAnalyserBase (lineColour));
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

//==============================================================================
RingBufferComponentBase::RingBufferComponentBase() = default;

RingBufferComponentBase::~RingBufferComponentBase()
{
    // Cleared first, so a refresh that onComplexDataEvent has posted finds a null reference
    // instead of a display that is being taken apart.
    masterReference.clear();

    if (rb != nullptr)
        rb->getUpdater().removeEventListener (this);

    rb = nullptr;
}

void RingBufferComponentBase::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    if (rb != nullptr)
        rb->getUpdater().removeEventListener (this);

    rb = dynamic_cast<SimpleRingBuffer*> (newData);

    if (rb != nullptr)
        rb->getUpdater().addEventListener (this);

    refresh();
}

void RingBufferComponentBase::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType, juce::var)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        refresh();
        return;
    }

    juce::WeakReference<ComplexDataUIUpdaterBase::EventListener> weak (this);

    // Only the weak reference travels with the message. It is resolved in the callback on the
    // message thread, where a destroyed display yields null and the cast then yields null too.
    juce::MessageManager::callAsync ([weak] {
        if (auto* display = dynamic_cast<RingBufferComponentBase*> (weak.get()))
            display->refresh();
    });
}

juce::Colour RingBufferComponentBase::getColourForAnalyserBase (int colourId)
{
    switch (colourId)
    {
        case fillColour: return juce::Colours::white.withAlpha ((juce::uint8) 0x0d);
        case lineColour: return juce::Colours::white.withAlpha ((juce::uint8) 0xe6);
        default:         return juce::Colours::transparentBlack;
    }
}

RingBufferComponentBase::LookAndFeelMethods& RingBufferComponentBase::getRingBufferLookAndFeel()
{
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (currentLookAndFeel))
        return *methods;

    return fallbackLookAndFeel;
}

juce::Rectangle<float> RingBufferComponentBase::drawBackground (juce::Graphics& g)
{
    auto* c = asComponent();

    if (c == nullptr)
        return {};

    const auto bounds = c->getLocalBounds().toFloat();
    getRingBufferLookAndFeel().drawAnalyserBackground (g, *this, bounds);
    return bounds;
}

void RingBufferComponentBase::repaintDisplay()
{
    if (auto* c = asComponent())
        c->repaint();
}

//==============================================================================
void OscilloscopeBase::drawOscilloscope (juce::Graphics& g)
{
    const auto bounds = drawBackground (g);

    if (rb == nullptr || bounds.isEmpty())
        return;

    // Held until the path is drawn, as setRingBufferSize replaces the read buffer's memory under
    // the write side of this lock. A failed try skips one frame instead of stalling the message
    // thread.
    const ReadWriteSpinLock::ScopedTryReadLock sl (rb->getDataLock());

    if (! sl.ok())
        return;

    juce::Path grid;
    const float w = bounds.getWidth(), h = bounds.getHeight();

    for (float y : { 0.25f * h, 0.75f * h, 0.5f * h })
    {
        grid.startNewSubPath (2.0f, y);
        grid.lineTo (w - 2.0f, y);
    }

    getRingBufferLookAndFeel().drawAnalyserGrid (g, *this, grid);
    drawOscilloscopePath (g, bounds);
}

void OscilloscopeBase::drawOscilloscopePath (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (rb == nullptr || rb->getPropertyObject() == nullptr)
        return;

    const auto p = rb->getPropertyObject()->createPath ({ 0, rb->getReadBuffer().getNumSamples() }, { -1.0f, 1.0f }, area, 0.0);
    getRingBufferLookAndFeel().drawAnalyserPath (g, *this, p);
}

//==============================================================================
float FFTDisplayBase::getFrequencyX (double f, float width) noexcept
{
    // Places 20 Hz at 2.5 pixels from the left and 20 kHz at 2.5 from the right. At a width of
    // 305, 100 Hz gives ln 5 / ln 1000 = 0.233, times 300 plus 2.5 = 72.4. f must be above 0.
    return (float) (std::log (f / 20.0) / std::log (1000.0) * ((double) width - 5.0) + 2.5);
}

void FFTDisplayBase::drawSpectrum (juce::Graphics& g)
{
    const auto bounds = drawBackground (g);

    if (rb == nullptr || rb->getPropertyObject() == nullptr || bounds.isEmpty())
        return;

    auto& laf = getRingBufferLookAndFeel();
    const auto spectrum = rb->getPropertyObject()->createPath ({ 0, rb->getReadBuffer().getNumSamples() }, { 0.0f, 1.0f }, bounds, 0.0);
    juce::Path grid;

    for (double f : { 100.0, 1000.0, 10000.0 })
    {
        const float x = getFrequencyX (f, bounds.getWidth());
        grid.startNewSubPath (x, 0.0f);
        grid.lineTo (x, bounds.getHeight());
    }

    laf.drawAnalyserGrid (g, *this, grid);
    laf.drawAnalyserPath (g, *this, spectrum);
}

//==============================================================================
juce::RectangleList<float> GoniometerBase::createGoniometerShape (const juce::AudioBuffer<float>& b, juce::Rectangle<float> square)
{
    juce::RectangleList<float> shape;

    if (b.getNumChannels() < 2 || b.getNumSamples() < 1)
        return shape;

    // Spreads the dots over the whole buffer: 1024 samples give a stride of 8, so the dots come
    // from samples 0, 8, ... 1016.
    const int stride = b.getNumSamples() / numPointsPerShape;
    const float s = square.getWidth();
    // The square root moves quiet samples away from the centre, 0.25 to 0.5 and 0.01 to 0.1. It
    // works on the magnitude and puts the sign back, as a negative value has no real root.
    auto q = [] (float v) {
        v = std::isfinite (v) ? v : 0.0f;
        return (v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f)) * std::sqrt (std::abs (v));
    };

    for (int k = 0; k < numPointsPerShape; ++k)
    {
        const int index = juce::jmin (b.getNumSamples() - 1, k * stride);
        const float l = q (b.getSample (0, index)), r = q (b.getSample (1, index));
        // In a square of 200 at the origin, two channels at 1 land at (100, 0), the top centre.
        // Left at 1 with a silent right lands at (50, 50), on the diagonal from the top left
        // corner, and opposite channels land at (0, 100) or (200, 100).
        const float x = (1.0f + 0.5f * (r - l)) * 0.5f * s + square.getX();
        const float y = (1.0f - 0.5f * (l + r)) * 0.5f * s + square.getY();
        shape.addWithoutMerging ({ x, y, 2.0f, 2.0f });
    }

    return shape;
}

void GoniometerBase::paintGoniometer (juce::Graphics& g)
{
    const auto bounds = drawBackground (g);

    if (bounds.isEmpty())
        return;

    auto& laf = getRingBufferLookAndFeel();
    const float side = juce::jmin (bounds.getWidth(), bounds.getHeight());
    const auto square = bounds.withSizeKeepingCentre (side, side);

    juce::Path grid;
    grid.startNewSubPath (square.getTopLeft());
    grid.lineTo (square.getBottomRight());
    grid.startNewSubPath (square.getTopRight());
    grid.lineTo (square.getBottomLeft());
    laf.drawAnalyserGrid (g, *this, grid);

    if (rb == nullptr)
        return;

    {
        const ReadWriteSpinLock::ScopedTryReadLock sl (rb->getDataLock());

        if (! sl.ok())
            return;

        const juce::ScopedLock readSection (rb->getReadLock());
        // The slot after the newest holds the oldest shape, so it is the one to overwrite, 5
        // wrapping to 0. The loop below counts back from here: with shapeIndex 1, age 3 reads slot
        // (1 - 3 + 6) % 6 = 4, the added 6 keeping the dividend from going negative.
        shapeIndex = (shapeIndex + 1) % numShapes;
        shapes[(size_t) shapeIndex] = createGoniometerShape (rb->getReadBuffer(), square);
    }

    // Oldest first, each with its age (0 newest, at full alpha), so the newest dots lie on top.
    for (int age = numShapes - 1; age >= 0; --age)
        laf.drawGoniometerDots (g, *this, shapes[(size_t) ((shapeIndex - age + numShapes) % numShapes)], age);
}

} // namespace quor
