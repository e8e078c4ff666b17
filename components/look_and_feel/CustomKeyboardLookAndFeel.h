#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

class CustomKeyboardState;

/** Draws the on-screen keyboard: its background, each white key and each black key, in one
    of two styles, and over each key the colour its keyboard state holds for the note (0,
    transparent black, means none).

    The shaded default style draws gradient keys with edge shadows; the flat style fills
    the keys with whiteKeyColour and blackKeyColour, outlines them in highlightColour and
    covers a pressed key with pressedColour. In the default style highlightColour covers the
    key under the mouse. The keyboard and its panel switch the style and set the colours; a
    keyboard whose look-and-feel is not one of these draws nothing of its own.

    Message thread only (called while the keyboard paints).
*/
class CustomKeyboardLookAndFeelBase
{
public:
    virtual ~CustomKeyboardLookAndFeelBase() = default;

    /** The edge shadows of the default style; nothing in flat style. */
    virtual void drawKeyboardBackground (juce::Graphics& g, juce::Component* keyboard, int width, int height);

    /** One white key in the (integer) key area. The line and text colours are JUCE's key
        colours; the default drawing does not use them. */
    virtual void drawWhiteNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber,
                                juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver,
                                const juce::Colour& lineColour, const juce::Colour& textColour);

    /** One black key; the note fill colour is JUCE's and unused by the default drawing. */
    virtual void drawBlackNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber,
                                juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver,
                                const juce::Colour& noteFillColour);

    /** True when every key is drawn inside its own area (the keyboard then skips keys outside
        the area it redraws); a look that draws elsewhere answers false. */
    virtual bool keepsKeysInsideTheirArea() { return true; }

    /** The rectangle a flat white key fills: (x + 2, y + 1 + m, max (w - 4, 0), o - m) with
        o = max (h - 2, 0) and m = min (o, 4). */
    static juce::Rectangle<int> getFlatWhiteKeyArea (int x, int y, int w, int h) noexcept;

    /** The height a default-style white key shows: h when pressed, else h + h / -20. */
    static int getDefaultWhiteKeyHeight (int h, bool isDown) noexcept;

    bool useFlatStyle = false;
    juce::Colour whiteKeyColour { 0xff646464 };
    juce::Colour blackKeyColour { 0xff8b0000 };
    juce::Colour highlightColour { 0x1fff0000 };
    juce::Colour pressedColour { 0x00000000 };
};

/** The keyboard look on JUCE's V3 look for everything else. */
class CustomKeyboardLookAndFeel : public juce::LookAndFeel_V3,
                                  public CustomKeyboardLookAndFeelBase
{
};

} // namespace quor
