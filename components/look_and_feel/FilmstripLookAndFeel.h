#pragma once

#include "components/look_and_feel/GlobalQuorLookAndFeel.h"

namespace quor
{

/** Draws rotary sliders and toggle buttons from a filmstrip: one image holding every frame
    of the control, stacked vertically or side by side. A slider shows frame
    (int) (proportion x (numStrips - 1)); a button uses 2 frames (off, on) or 6 (off, on,
    off pressed, on pressed, off hovered, on hovered). A disabled widget shows its frame at
    half opacity. Without a usable filmstrip (no image, numStrips below 1 or more strips
    than the image has pixels, or a button strip that is neither 2 nor 6 frames) it draws
    like the global look-and-feel.

    An empty slider range or a non-finite value counts as proportion 0.
    Message thread only.
*/
class FilmstripLookAndFeel : public GlobalQuorLookAndFeel
{
public:
    FilmstripLookAndFeel() = default;

    /** Stores the image (shared, not copied), the strip count and the direction. With
        numStrips 0 the frame sizes stay as they were and filmstrip drawing is off. */
    void setFilmstripImage (const juce::Image& imageToUse, int numStripsToUse, bool isVerticalStrip);

    /** The drawn frame size is the frame size times this factor, truncated. */
    void setScaleFactor (float newScaleFactor) noexcept { scaleFactor = newScaleFactor; }

    /** The frame a rotary slider with this value shows (before drawing), 0 when no strip is set. */
    int getFrameIndexForSlider (const juce::Slider& s) const;

    /** The frame a toggle button shows, or -1 when the strip count does not suit a button. */
    int getFrameIndexForButton (const juce::Button& b, bool isMouseOverButton, bool isButtonDown) const;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;

    int heightOfEach = 0;
    int widthOfEach = 0;

private:
    bool hasStrip() const noexcept { return image.isValid() && numStrips >= 1 && widthOfEach > 0 && heightOfEach > 0; }
    void drawFrame (juce::Graphics& g, int index, juce::Component& c) const;

    float scaleFactor = 1.0f;
    bool isVertical = true;
    juce::Image image;
    int numStrips = 0;
};

} // namespace quor
