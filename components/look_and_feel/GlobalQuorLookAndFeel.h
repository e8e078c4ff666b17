#pragma once

#include "components/look_and_feel/AlertWindowLookAndFeel.h"

namespace quor
{

class MainController;

/** The framework's default look-and-feel, held by the main controller as its global
    look-and-feel and taken by every attribute-bound widget when it is attached. On top of
    the popup and alert drawing it inherits it draws the round-tick toggle button, the bar,
    two-value and plain linear sliders, and the rotary slider as a vector knob with a name
    box (the rotary style sets its own text box: right of the knob, editable, 80 x 28).
    FilmstripLookAndFeel and the scripted look-and-feel derive from it.

    Fonts named "Lato" or "Source Code Pro" (bold or not) resolve to the embedded faces.

    The static helpers are stateless and serve other look-and-feels too: the vector knob,
    the standard text-editor colours, the graph-curve style, node cables, the compact value
    ring and the default widget colours.

    Message thread only.
*/
class GlobalQuorLookAndFeel : public AlertWindowLookAndFeel
{
public:
    GlobalQuorLookAndFeel();
    ~GlobalQuorLookAndFeel() override;

    /** The main controller's global look-and-feel, made (as a GlobalQuorLookAndFeel) and
        handed to the controller on the first call. Message thread. */
    static juce::LookAndFeel& getGlobalFor (MainController& mc);

    /** Gives the component the defaults of the five WidgetColourIds (bg transparent,
        items 0x66333333 / 0xFB111111 / 0x4CFFFFFF, text white), in that order. */
    static void setDefaultColours (juce::Component& c);

    /** Text black on white at 0x73, outline black at 0xCC, highlight and focused outline
        0xFF90FFB1, Lato Bold 14, select-all on focus. */
    static void setTextEditorColours (juce::TextEditor& editor);

    /** The knob: shadow, body brightening with the value, track, value and modulation arcs,
        and the pointer (a grey ring outline instead when disabled). value and modValue are
        0..1; a bipolar knob's arcs start at the top. */
    static void drawVectorRotaryKnob (juce::Graphics& g, juce::Rectangle<float> area, double value, bool bipolar,
                                      bool hover, bool isDragging, bool enabled, float modValue);

    /** A curve stroked light grey with a faint frame, a white gradient fill and a soft glow;
        nothing when the curve's bounds are not sound. */
    static void drawCurveWithGraphStyle (juce::Graphics& g, const juce::Path& curve);

    /** A node cable between two pins (the lower one is the start), black under a coloured
        stroke; returns the point half way along the cable when asked, else (0, 0). */
    static juce::Point<float> paintCable (juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end,
                                          juce::Colour colour, float alpha, juce::Colour hoverColour,
                                          bool wantMidPoint, bool hanging, juce::Point<float> velocity);

    /** A compact 48-pixel ring with the slider's value text. */
    static void drawValueRing (juce::Graphics& g, juce::Slider& s);

    /** The knob's track: a 270-degree arc whose path bounds are the unit square. */
    static juce::Path createRingPath();

    /** The knob's pointer in its maximum position: a ring with a notch, in the unit square. */
    static juce::Path createPointerPath();

    // juce::Button::LookAndFeelMethods
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;

    // juce::Slider::LookAndFeelMethods
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalQuorLookAndFeel)
};

/** The slider's range with its interval and skew. */
juce::NormalisableRange<double> getSliderRange (const juce::Slider& s);

/** The 0..1 proportion of the slider's value in its range, raised to the skew; 0 for an
    empty range or a non-finite result (so no drawing ever sees a NaN). */
double getSkewedProportion (const juce::Slider& s);

} // namespace quor
