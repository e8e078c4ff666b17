/*
 * Turns peak values into stored levels and paints them as mono bars or as two strips of LED
 * segments. setPeak is the entry point: the mono types store the cleaned value as it is, while the
 * stereo types pass each side through fallTo, which converts it to a level and slows its fall.
 * paint later maps the stored value to 0 ... 1 and hands it to the drawing methods of the
 * look-and-feel or of the meter itself. The unit of the stored values therefore depends on the
 * type, and their upper limit is applied only when painting.
 */
#include "tools/complex_data/VuMeter.h"

#include <cmath>

namespace quor
{

namespace
{
float silenceIfNotFinite (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

// A meter 21 pixels high leaves 17 after the inset, so each horizontal strip is 8 high: the first
// covers y 2 to 10, the second 11 to 19.
juce::Rectangle<float> strip (juce::Rectangle<float> meter, bool horizontal, bool first)
{
    // Two halves 2 pixels in from the edges with a pixel between them.
    const auto inner = meter.reduced (2.0f);

    if (horizontal)
    {
        const float h = (inner.getHeight() - 1.0f) * 0.5f;
        return first ? inner.withHeight (h) : inner.withTrimmedTop (h + 1.0f);
    }

    const float w = (inner.getWidth() - 1.0f) * 0.5f;
    return first ? inner.withWidth (w) : inner.withTrimmedLeft (w + 1.0f);
}
} // namespace

//==============================================================================
void VuMeterLookAndFeelMethods::drawMonoMeter (juce::Graphics& g, VuMeter& meter, int type, float value)
{
    const auto bounds = meter.getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight();
    const auto led = meter.getColour (VuMeter::ledColour);

    g.setColour (meter.getColour (VuMeter::backgroundColour));
    g.fillRect (bounds);
    g.setColour (meter.getColour (VuMeter::outlineColour));
    g.drawRect (bounds, 1.0f);

    if (type == VuMeter::MonoHorizontal)
    {
        const float barWidth = value * juce::jmax (0.0f, w - 4.0f);
        // Both ends keep the 2 pixel inset. With w = 104 and value 0.25 the bar is 25 wide and
        // starts at 2, or at 77 when it grows from the right.
        const float x = meter.isGrowingFromRight() ? w - 2.0f - barWidth : 2.0f;
        g.setGradientFill (juce::ColourGradient (led.withMultipliedAlpha (0.5f), 0.0f, 0.0f, led.withMultipliedAlpha (0.2f), w, 0.0f, false));
        g.fillRect (x, 2.0f, barWidth, juce::jmax (0.0f, h - 4.0f));
        return;
    }

    // withAlpha replaces the LED colour's alpha, so this track shows even for a fully transparent
    // LED colour; the bar below scales the colour's own alpha.
    g.setGradientFill (juce::ColourGradient (led.withAlpha ((juce::uint8) 0x33), 0.0f, 0.0f, led.withAlpha ((juce::uint8) 0x0d), 0.0f, h, false));
    g.fillRect (bounds.reduced (2.0f));

    const auto bar = juce::Rectangle<float> (2.0f, h - value * h, juce::jmax (0.0f, w - 4.0f), value * h);
    g.setGradientFill (juce::ColourGradient (led, 0.0f, bar.getY(), led.withMultipliedAlpha (0.5f), 0.0f, h, false));
    g.fillRect (bar);

    if (w >= 16.0f && ! bar.isEmpty())
    {
        juce::Path p;
        p.addRectangle (bar);
        juce::DropShadow (juce::Colours::white.withAlpha ((juce::uint8) 0x33), 5, {}).drawForPath (g, p);
    }
}

void VuMeterLookAndFeelMethods::drawStereoMeter (juce::Graphics& g, VuMeter& meter, int type, float left, float right)
{
    const auto bounds = meter.getLocalBounds().toFloat();
    const bool horizontal = type == VuMeter::StereoHorizontal;
    const auto led = meter.getColour (VuMeter::ledColour);

    g.setColour (meter.getColour (VuMeter::backgroundColour));
    g.fillRect (bounds);
    g.setColour (meter.getColour (VuMeter::outlineColour));
    g.drawRect (bounds, 1.0f);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto s = strip (bounds, horizontal, channel == 0);
        const float level = juce::jlimit (0.0f, 1.0f, channel == 0 ? left : right);

        g.setGradientFill (juce::ColourGradient (led.withAlpha ((juce::uint8) 0x0d), s.getX(), s.getY(),
                                                 led.withAlpha ((juce::uint8) 0x33), horizontal ? s.getRight() : s.getX(),
                                                 horizontal ? s.getY() : s.getBottom(), false));
        g.fillRect (s);

        g.setGradientFill (juce::ColourGradient (led.withMultipliedAlpha (0.5f), s.getX(), s.getBottom(), led,
                                                 horizontal ? s.getRight() : s.getX(), horizontal ? s.getBottom() : s.getY(), false));

        if (horizontal)
        {
            const float end = juce::jmin (bounds.getWidth() * level, bounds.getWidth());

            // Segments are 1 pixel wide, one every 3 pixels. At width 100 and level 0.5, end is 50
            // and the strip starts at 2, so 16 segments are drawn, the last at x = 47.
            for (float x = s.getX(); x < juce::jmin (end, s.getRight()); x += 3.0f)
                g.fillRect (x, s.getY(), 1.0f, s.getHeight());
        }
        else
        {
            const float top = s.getBottom() - juce::jmin (bounds.getHeight() * level, bounds.getHeight());

            for (float y = s.getBottom() - 1.0f; y >= juce::jmax (top, s.getY()); y -= 3.0f)
                g.fillRect (s.getX(), y, s.getWidth(), 1.0f);
        }
    }
}

//==============================================================================
VuMeter::VuMeter (float left, float right, int t) : leftValue (left), rightValue (right), type (t)
{
    colours[outlineColour] = juce::Colours::transparentBlack;
    colours[ledColour] = juce::Colour (0x0090bbb8);
    colours[backgroundColour] = juce::Colours::black;
    setOpaque (true);
}

// Returns the new level or the previous one less 3, whichever is higher, so a rise passes at once.
// In dB mode 0.1 is -20, and after a previous -10 the result is -13. In linear mode 0.5 counts as
// -50.
float VuMeter::fallTo (float value, float previous) const noexcept
{
    const float v = silenceIfNotFinite (value);
    const float level = isLinear ? v * 100.0f - 100.0f
                                 : (v <= 0.0f ? silenceDb : juce::jmax (silenceDb, 20.0f * std::log10 (v)));
    return juce::jmax (level, previous - maxFallPerCall);
}

void VuMeter::setPeak (float left, float right)
{
    if (type == StereoHorizontal || type == StereoVertical)
    {
        leftValue = fallTo (left, leftValue);
        rightValue = fallTo (right, rightValue);
        repaint();
        return;
    }

    const float v = juce::jmax (0.0f, silenceIfNotFinite (left));

    // An unchanged mono value needs no repaint. The stereo branch repaints on each call because
    // its levels can still be falling.
    if (v == leftValue)
        return;

    leftValue = v;
    repaint();
}

void VuMeter::setColour (int index, juce::Colour c)
{
    if (juce::isPositiveAndBelow (index, (int) numColours))
        colours[(size_t) index] = c;

    Component::setColour (index, c);
    repaint();
}

juce::Colour VuMeter::getColour (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numColours) ? colours[(size_t) index] : findColour (index);
}

void VuMeter::setType (int newType)
{
    type = newType;
    repaint();
}

void VuMeter::paint (juce::Graphics& g)
{
    auto* methods = dynamic_cast<VuMeterLookAndFeelMethods*> (&getLookAndFeel());
    // The meter derives from the drawing interface itself, so it can stand in when the
    // look-and-feel does not implement it.
    auto& laf = methods != nullptr ? *methods : static_cast<VuMeterLookAndFeelMethods&> (*this);

    if (type == MonoHorizontal || type == MonoVertical)
    {
        laf.drawMonoMeter (g, *this, type, juce::jlimit (0.0f, 1.0f, leftValue));
        return;
    }

    // Maps -100 ... 0 to 0 ... 1: a stored -25 becomes 0.75. Levels above 0 are cut to 1.
    laf.drawStereoMeter (g, *this, type, juce::jmin (1.0f, (leftValue + 100.0f) / 100.0f),
                         juce::jmin (1.0f, (rightValue + 100.0f) / 100.0f));
}

} // namespace quor
