#pragma once

#include "tools/complex_data/SimpleRingBuffer.h"

#include <array>

namespace quor
{

/** The part every display of a quor::SimpleRingBuffer shares: it holds the buffer,
    listens to its event channel and refreshes when new data is posted; its look-and-feel
    methods draw the background, the grid and the waveform or dots.

    Colour ids: 12 background, 13 fill, 14 line. This base answers 12 (and any other id)
    with transparent black, 13 with white at 5 % and 14 with white at 90 %; displays that
    know better override getColourForAnalyserBase.

    Drawing goes through the special look-and-feel when it provides LookAndFeelMethods,
    else through the default one this base owns (a JUCE look-and-feel with the methods'
    defaults).

    Thread contract: the message thread, apart from onComplexDataEvent, which may arrive
    on the thread that delivers the buffer's events: it refreshes at once on the message
    thread and otherwise posts the refresh, holding the display weakly so a display
    destroyed meanwhile is skipped.
*/
class RingBufferComponentBase : public ComplexDataUIBase::EditorBase,
                                public ComplexDataUIUpdaterBase::EventListener
{
public:
    enum ColourIds
    {
        bgColour = 12,
        fillColour = 13,
        lineColour = 14
    };

    /** The drawing operations; scripted and style-sheet look-and-feels override them under
        these names. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        /** Fills the area with colour 12. */
        virtual void drawAnalyserBackground (juce::Graphics& g, RingBufferComponentBase& ac, juce::Rectangle<float> area);

        /** Fills the path with colour 13. */
        virtual void drawAnalyserPath (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p);

        /** Fills the dots with colour 13 at the alpha of their age (index 0 newest ... 5). */
        virtual void drawGoniometerDots (juce::Graphics& g, RingBufferComponentBase& ac, const juce::RectangleList<float>& dots, int index);

        /** Strokes the path with colour 14, 1 pixel wide. */
        virtual void drawAnalyserGrid (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p);
    };

    struct DefaultLookAndFeel : public juce::LookAndFeel_V4,
                                public LookAndFeelMethods
    {
    };

    RingBufferComponentBase();
    ~RingBufferComponentBase() override;

    /** Leaves the old buffer's channel, keeps the object only when it is a ring buffer,
        joins its channel and refreshes. */
    void setComplexDataUIBase (ComplexDataUIBase* newData) override;

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var newValue) override;

    /** Redraws from the buffer's read buffer. */
    virtual void refresh() = 0;

    virtual juce::Colour getColourForAnalyserBase (int colourId);

    SimpleRingBuffer* getRingBuffer() const noexcept { return rb.get(); }

    /** The methods of the special look-and-feel, or the default ones. */
    LookAndFeelMethods& getRingBufferLookAndFeel();

    /** The display component this base is part of (null while constructing). */
    juce::Component* asComponent() noexcept { return dynamic_cast<juce::Component*> (this); }

protected:
    /** Draws the background over the whole component and returns its local bounds (empty,
        drawing nothing, while the component is not constructed yet). */
    juce::Rectangle<float> drawBackground (juce::Graphics& g);

    /** Repaints the display component (the refresh of displays that draw in paint). */
    void repaintDisplay();

    SimpleRingBuffer::Ptr rb;

private:
    DefaultLookAndFeel fallbackLookAndFeel;
};

/** The waveform display's drawing: background, three horizontal grid lines (a quarter,
    half and three quarters of the height) and the property object's path over the whole
    read buffer, values -1 ... 1. */
class OscilloscopeBase : public RingBufferComponentBase
{
public:
    /** Over the whole component; draws nothing but the background when a resize holds the
        buffer's data lock. */
    void drawOscilloscope (juce::Graphics& g);

    /** The waveform alone, into area. */
    void drawOscilloscopePath (juce::Graphics& g, juce::Rectangle<float> area);

    void refresh() override { repaintDisplay(); }
};

/** The spectrum display's drawing: background, grid lines at 100 Hz, 1 kHz and 10 kHz on
    a logarithmic axis from 20 Hz, and the property object's spectrum path. */
class FFTDisplayBase : public RingBufferComponentBase
{
public:
    void drawSpectrum (juce::Graphics& g);

    /** The grid line of frequency f over a width: ln (f / 20) / ln 1000 x (width - 5) + 2.5. */
    static float getFrequencyX (double f, float width) noexcept;

    void refresh() override { repaintDisplay(); }
};

/** The stereo display's drawing: in the largest centred square, the diagonals and the
    six last shapes of 128 dots each, fading with age. */
class GoniometerBase : public RingBufferComponentBase
{
public:
    static constexpr int numShapes = 6;
    static constexpr int numPointsPerShape = 128;

    /** Paints the component: a new shape from the read buffer replaces the oldest, then the
        six shapes are drawn oldest first, each with its age (5 down to 0, the newest). */
    void paintGoniometer (juce::Graphics& g);

    /** 128 dots (2 x 2 rectangles) of a two-channel buffer in the square of side s at
        (x0, y0): the k-th from sample k (N / 128), with q (v) = sign (v) sqrt |v|,
        x = (1 + (q (R) - q (L)) / 2) s / 2 + x0, y = (1 - (q (L) + q (R)) / 2) s / 2 + y0.
        Fewer than two channels give no dots; non-finite samples count as 0. */
    static juce::RectangleList<float> createGoniometerShape (const juce::AudioBuffer<float>& b, juce::Rectangle<float> square);

    void refresh() override { repaintDisplay(); }

private:
    std::array<juce::RectangleList<float>, numShapes> shapes;
    int shapeIndex = 0;
};

} // namespace quor
