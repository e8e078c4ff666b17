#pragma once

#include "tools/complex_data/ComponentWithDefinedSize.h"
#include "tools/complex_data/RingBufferComponentBase.h"

namespace quor
{

/** The default display of a ring buffer: the last values of a modulation as a peak outline,
    one step per pixel column, 256 x 80 pixels.

    Unipolar (0 ... 1) until the buffer holds one negative sample; from then on it is bipolar
    for good, over a value range that only widens with the data.

    Colours (component colour ids): 0 background (black at 0x4c), 1 fill (0xff999999), 2 line
    (black at 0x4c); the analyser colour ids 12, 13 and 14 answer with them.

    Thread contract: the message thread (refreshes from other threads are posted by the base).
*/
class ModPlotter : public juce::Component,
                   public RingBufferComponentBase,
                   public ComponentWithDefinedSize
{
public:
    /** The property object of the ring buffers this plotter is made for (type code 1000). */
    using ModPlotterPropertyObject = quor::ModPlotterPropertyObject;

    enum ColourIds
    {
        plotterBackgroundColour = 0,
        plotterFillColour = 1,
        plotterLineColour = 2
    };

    ModPlotter();
    ~ModPlotter() override;

    juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, 256, 80 }; }
    juce::Colour getColourForAnalyserBase (int colourId) override;

    /** Rebuilds the outline from the read buffer and repaints; nothing without a buffer. */
    void refresh() override;

    void paint (juce::Graphics& g) override;

    bool isBipolarDisplay() const noexcept { return isBipolar; }
    juce::Range<float> getValueRange() const noexcept { return { minValue, maxValue }; }
    const juce::Path& getPath() const noexcept { return path; }

private:
    void addUnipolarPoints (const float* data, int numSamples, int samplesPerStep, float w, float h);
    void addBipolarPoints (const float* data, int numSamples, int samplesPerStep, float w, float h);

    bool isBipolar = false;
    float minValue = 0.0f, maxValue = 1.0f;
    juce::Path path;
};

} // namespace quor
