#include "CustomKeyboardLookAndFeel.h"

#include "core/main_controller/CustomKeyboardState.h"

#include <cmath>

namespace quor
{

namespace
{
/** The state's colour for the note, none (transparent black) without a state. */
juce::Colour keyColourOf (const CustomKeyboardState* state, int note)
{
    return state != nullptr ? state->getColourForSingleKey (note) : juce::Colour (0x00000000);
}

/** A flat key: the fill, the outline, and over a pressed key the pressed colour. */
void drawFlatKey (juce::Graphics& g, const CustomKeyboardLookAndFeelBase& laf, juce::Colour fill, juce::Rectangle<float> area,
                  float corner, bool isDown)
{
    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
    g.setColour (laf.highlightColour);
    g.drawRoundedRectangle (area, corner, 1.0f);

    if (isDown)
    {
        g.setColour (laf.pressedColour);
        g.fillRoundedRectangle (area, corner);
    }
}

void fillIfColoured (juce::Graphics& g, juce::Colour c, juce::Rectangle<float> area, float corner)
{
    if (c.getARGB() == 0)
        return;

    g.setColour (c);
    g.fillRoundedRectangle (area, corner);
}
} // namespace

void CustomKeyboardLookAndFeelBase::drawKeyboardBackground (juce::Graphics& g, juce::Component*, int width, int height)
{
    if (useFlatStyle)
        return;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x7d000000), 0.0f, 80.0f, juce::Colour (0x00008000), 5.0f, 80.0f, false));
    g.fillRect (0, 0, 16, height);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x7d000000), (float) width, 80.0f, juce::Colour (0x00008000),
                                             (float) width - 5.0f, 80.0f, false));
    g.fillRect (width - 16, 0, 16, height);
}

juce::Rectangle<int> CustomKeyboardLookAndFeelBase::getFlatWhiteKeyArea (int x, int y, int w, int h) noexcept
{
    const int o = juce::jmax (h - 2, 0);
    const int m = juce::jmin (o, 4);
    return { x + 2, y + 1 + m, juce::jmax (w - 4, 0), o - m };
}

int CustomKeyboardLookAndFeelBase::getDefaultWhiteKeyHeight (int h, bool isDown) noexcept
{
    return isDown ? h : h + h / -20;
}

void CustomKeyboardLookAndFeelBase::drawWhiteNote (CustomKeyboardState* state, juce::Component*, int note, juce::Graphics& g,
                                                   int x, int y, int w, int h, bool isDown, bool isOver,
                                                   const juce::Colour&, const juce::Colour&)
{
    if (useFlatStyle)
    {
        const float r = (float) juce::roundToInt (w * 0.05);
        drawFlatKey (g, *this, whiteKeyColour, getFlatWhiteKeyArea (x, y, w, h).toFloat(), r, isDown);
        return;
    }

    const float r = (float) w * 0.1f;
    const int o = getDefaultWhiteKeyHeight (h, isDown);
    const juce::Rectangle<float> body ((float) x + 1.0f, (float) y - r, (float) w - 2.0f, (float) o + r);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeeeeee), 0.0f, 0.0f,
                                             juce::Colour (isDown ? 0xffaaaaaa : 0xffcccccc), 0.0f, (float) (y + o), false));
    g.fillRoundedRectangle (body, r);

    if (isOver)
    {
        g.setColour (highlightColour);
        g.fillRoundedRectangle (body, r);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x33000000), 0.0f, 0.0f, juce::Colour (0x00000000), 0.0f, 8.0f, false));
    g.fillRect (x, y, w, 8);

    g.setColour (juce::Colour (0xff646464));
    g.drawLine ((float) x, (float) y, (float) (x + w), (float) y, 2.0f);

    fillIfColoured (g, keyColourOf (state, note), body, r);
}

void CustomKeyboardLookAndFeelBase::drawBlackNote (CustomKeyboardState* state, juce::Component*, int note, juce::Graphics& g,
                                                   int x, int y, int w, int h, bool isDown, bool isOver, const juce::Colour&)
{
    if (useFlatStyle)
    {
        const float r = (float) juce::roundToInt (w * 0.09);
        const juce::Rectangle<float> area ((float) x + 1.0f, (float) y + 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0));
        drawFlatKey (g, *this, blackKeyColour, area, r, isDown);
        return;
    }

    const float r = (float) w * 0.1f;
    const juce::Rectangle<float> body ((float) x, (float) y - r, (float) w, ((float) h - r) * 0.9f);
    const float s = (float) w * 0.22f;
    const float d = isDown ? 0.05f : (float) h * 0.18f;

    g.setColour (juce::Colour (0xff333333));
    g.fillRoundedRectangle (body, r);

    const juce::Rectangle<float> inner (body.getX() + s, body.getY() + d, juce::jmax (0.0f, body.getWidth() - 2.0f * s),
                                        juce::jmax (0.0f, body.getHeight() - 2.0f * d));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff333333), 0.0f, 0.0f,
                                             juce::Colour (isDown ? 0xff333333 : 0xff505050), 0.0f, (float) h, false));
    g.fillRoundedRectangle (inner, r);

    if (isOver)
    {
        g.setColour (highlightColour);
        g.fillRoundedRectangle (body, r);
    }

    const float bottom = body.getBottom();
    juce::Path shine;
    shine.startNewSubPath ((float) x, bottom);
    shine.lineTo ((float) x + s, bottom - d);
    shine.lineTo ((float) (x + w) - s, bottom - d);
    shine.lineTo ((float) (x + w), bottom);
    shine.closeSubPath();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x36ffffff), 0.0f, shine.getBounds().getY(),
                                             juce::Colour (0x00ffffff), 0.0f, bottom, false));
    g.fillPath (shine);

    fillIfColoured (g, keyColourOf (state, note), body, r);
}

} // namespace quor
