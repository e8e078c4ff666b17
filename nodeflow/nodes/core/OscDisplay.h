#pragma once

#include "tools/complex_data/ComplexDataEditors.h"
#include "tools/complex_data/RingBufferComponentBase.h"

namespace quor
{

/** The oscillator's display: one period of the waveform (the 256 points its display
    buffer holds) in a box 180 pixels wide, centred in the bounds less 10 pixels on each
    side horizontally and 3 vertically, over a background 3 pixels larger all round and a
    grid of the box's outline. A component narrower than the box still draws the whole
    box (beyond its reduced bounds).

    Thread contract: the message thread (refreshes from the buffer arrive through the
    ring-buffer base, which moves them there).
*/
class osc_display : public juce::Component,
                    public RingBufferComponentBase,
                    public ComponentWithDefinedSize
{
public:
    static constexpr int boxWidth = 180;

    osc_display();
    ~osc_display() override;

    /** The box of the waveform in local coordinates. */
    juce::Rectangle<float> getWaveformArea() const;

    /** A new path from the buffer's property object for the box (start value 0); repaints. */
    void refresh() override;

    void paint (juce::Graphics& g) override;
    void resized() override { refresh(); }

    juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, 200, 80 }; }

    const juce::Path& getPath() const noexcept { return path; }

private:
    juce::Path path;
};

} // namespace quor
