/*
 * Draws JUCE toggle buttons, linear bars and rotary sliders from vector paths, and offers static
 * painters for knobs, cables, curves and value rings. A rotary slider's value passes through
 * getSkewedProportion into drawVectorRotaryKnob, which turns the 0..1 result into angles and fits
 * unit-square paths into the knob's area. Bars and the value ring use the same proportion, so the
 * three agree on what a skewed value looks like. The painters keep no state between calls, apart
 * from one shared pin icon, and read hover, press and enabled flags afresh on each paint. Embedded
 * fonts are tried before the inherited typeface lookup.
 */
#include "GlobalQuorLookAndFeel.h"
#include "ScriptedForwardingLookAndFeel.h"

#include "FrameworkFonts.h"
#include "PathFactory.h"
#include "WidgetColourIds.h"
#include "core/main_controller/MainController.h"

#include <cmath>

namespace quor
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// An arc in the unit square whose path bounds are the whole square, so that fitting it
// keeps it where a full circle would be.
juce::Path createUnitArc (float fromRadians, float toRadians)
{
    juce::Path p;
    // These two empty sub-paths draw nothing but pull (0, 0) and (1, 1) into the bounds. Without
    // them a short arc would have small bounds and be stretched over the whole target when fitted.
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (1.0f, 1.0f);
    p.addCentredArc (0.5f, 0.5f, 0.5f, 0.5f, 0.0f, fromRadians, toRadians, true);
    return p;
}

// An area smaller than its insets collapses to zero width or height, never a negative size.
juce::Rectangle<float> reducedClamped (juce::Rectangle<float> r, float amount)
{
    r = r.reduced (amount);
    return r.withSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()));
}

void strokeFitted (juce::Graphics& g, juce::Path p, juce::Rectangle<float> area, float thickness)
{
    PathFactory::fitPathInto (p, area);
    g.strokePath (p, juce::PathStrokeType (thickness));
}

// The pin of a node cable: a hexagon with a round hole.
juce::Path createPinIcon()
{
    juce::Path p;
    p.addPolygon ({ 0.5f, 0.5f }, 6, 0.5f, 0.0f);
    p.addEllipse (0.3f, 0.3f, 0.4f, 0.4f);
    // Even-odd filling turns the inner ellipse into a hole; with non-zero winding the hole could
    // be filled in.
    p.setUsingNonZeroWinding (false);
    return p;
}

bool isMouseButtonDownOver (juce::Component& c)
{
    // Goes through every mouse source, so touches count as well. The component under the pointer
    // must be c itself: a press on one of its children does not match.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging() && source.getComponentUnderMouse() == &c)
            return true;

    return false;
}
} // namespace

juce::NormalisableRange<double> getSliderRange (const juce::Slider& s)
{
    juce::NormalisableRange<double> r;
    r.start = s.getMinimum();
    r.end = s.getMaximum();
    r.interval = s.getInterval();
    r.skew = s.getSkewFactor();
    return r;
}

double getSkewedProportion (const juce::Slider& s)
{
    const auto range = getSliderRange (s);
    const auto length = range.end - range.start;

    // Written as a negated test so that a NaN length also ends here, as do empty and reversed
    // ranges.
    if (! (length > 0.0))
        return 0.0;

    // The value is clamped into the range before the power is taken, so pow never sees a negative
    // base. With a range of 0 to 100, a skew of 0.5 and a value of 25, the result is 0.25 ^ 0.5 =
    // 0.5, the middle of the knob.
    const auto p = std::pow (juce::jlimit (0.0, 1.0, (s.getValue() - range.start) / length), range.skew);
    return std::isfinite (p) ? p : 0.0;
}

GlobalQuorLookAndFeel::GlobalQuorLookAndFeel()
{
    setComboBoxFont (FrameworkFonts::getLatoRegular (13.0f));

    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF252525));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFF999999));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFF999999));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF252525));
}

GlobalQuorLookAndFeel::~GlobalQuorLookAndFeel() = default;

// Creates lazily: if the controller has no global look-and-feel, a scripted Laf is made and handed
// over by unique_ptr. Later calls return whatever the controller holds at that time. The reference
// is to the controller's object, so callers must not delete it or keep it past a replacement.
juce::LookAndFeel& GlobalQuorLookAndFeel::getGlobalFor (MainController& mc)
{
    if (mc.getGlobalLookAndFeel() == nullptr)
        mc.setGlobalLookAndFeel (std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (&mc));

    return *mc.getGlobalLookAndFeel();
}

juce::Path GlobalQuorLookAndFeel::createRingPath()
{
    juce::Path p;
    // Stretches the bounds down to y = 1. The arc itself ends near y = 0.87, so without this point
    // fitting would distort the ring and move its centre away from the value arcs. The arc's 2.396
    // radians on each side go slightly past the 0.75 pi (2.356) of the value arcs, leaving a small
    // dark margin at both ends.
    p.startNewSubPath (0.5f, 1.0f);
    p.addCentredArc (0.5f, 0.5f, 0.5f, 0.5f, 0.0f, -2.3961945f, 2.3961945f, true);
    return p;
}

juce::Path GlobalQuorLookAndFeel::createPointerPath()
{
    // A thin ring and a notch pointing to the knob's maximum (135 degrees clockwise from the top).
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    p.addEllipse (0.08f, 0.08f, 0.84f, 0.84f);
    // The ring between radius 0.42 and 0.5 is hollow because of even-odd filling.
    p.setUsingNonZeroWinding (false);

    juce::Path notch;
    // The notch is built pointing up around the origin, so that the rotation turns it about the
    // knob's centre; the move to (0.5, 0.5) has to come after the rotation.
    notch.addRoundedRectangle (-0.045f, -0.46f, 0.09f, 0.26f, 0.04f);
    notch.applyTransform (juce::AffineTransform::rotation (0.75f * pi).translated (0.5f, 0.5f));
    p.addPath (notch);
    return p;
}

void GlobalQuorLookAndFeel::setDefaultColours (juce::Component& c)
{
    c.setColour (bgColourId, juce::Colour (0x00000000));
    c.setColour (itemColour1Id, juce::Colour (0x66333333));
    c.setColour (itemColour2Id, juce::Colour (0xFB111111));
    c.setColour (itemColour3Id, juce::Colour (0x4CFFFFFF));
    c.setColour (textColourId, juce::Colour (0xFFFFFFFF));
}

void GlobalQuorLookAndFeel::setTextEditorColours (juce::TextEditor& ed)
{
    const juce::Colour highlight (0xFF90FFB1);
    ed.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    // The uint8 cast picks the 0 to 255 overload of withAlpha; the other overload takes a float
    // from 0 to 1.
    ed.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x73));
    ed.setColour (juce::TextEditor::focusedOutlineColourId, highlight);
    ed.setColour (juce::Label::outlineWhenEditingColourId, highlight);
    ed.setColour (juce::TextEditor::highlightColourId, highlight);
    ed.setColour (juce::TextEditor::outlineColourId, juce::Colours::black.withAlpha ((juce::uint8) 0xCC));
    ed.setFont (FrameworkFonts::getLatoBold (14.0f));
    // setFont covers text inserted from now on; text already in the editor keeps its old font
    // until this call.
    ed.applyFontToAllText (FrameworkFonts::getLatoBold (14.0f));
    ed.setSelectAllWhenFocused (true);
}

void GlobalQuorLookAndFeel::drawVectorRotaryKnob (juce::Graphics& g, juce::Rectangle<float> area, double value,
                                                  bool bipolar, bool hover, bool isDragging, bool enabled, float modValue)
{
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    // Every inset and stroke width below is a multiple of this sixteenth of the width, so the knob
    // scales as a whole.
    const auto l = w / 16.0f;

    g.setColour (juce::Colours::black.withAlpha (0.2f));
    g.fillEllipse (reducedClamped (area, l));

    // Strength of the value for shading: a bipolar knob measures the distance from the centre, so
    // 0.25 and 0.75 both give 0.5. The body's alpha then runs from 0.3 to 0.6, with 0.2 added on
    // hover.
    const auto v = juce::jlimit (0.0f, 1.0f, (float) (bipolar ? std::abs (value - 0.5) * 2.0 : value));
    auto a = juce::jlimit (0.0f, 1.0f, v * 0.3f + 0.3f + (hover ? 0.2f : 0.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF666666).withAlpha (a), 0.0f, 0.0f,
                                             juce::Colour (0xFF111111), 0.0f, h, false));
    g.fillEllipse (reducedClamped (area, 2.0f * l));

    // Maps 0..1 to -135..+135 degrees, measured clockwise from the top: 0.5 gives 0 and 0.75 gives
    // 67.5 degrees. Neither value nor modValue is clamped here, so callers must pass them in
    // range.
    auto valueAngle = (float) value * 1.5f * pi - 0.75f * pi;
    auto modAngle = modValue * 1.5f * pi - 0.75f * pi;
    auto startAngle = -0.75f * pi;

    if (bipolar)
    {
        startAngle = 0.0f;

        // At the exact centre the value arc would have no length and vanish, so both arcs become a
        // small tick 0.08 radians wide around the top.
        if (value == 0.5)
        {
            startAngle = -0.04f;
            valueAngle = modAngle = 0.04f;
        }
    }

    const auto arcArea = reducedClamped (area, l);
    g.setColour (juce::Colour (0xFF111118));
    // The dark track is 2 l thick and the arcs drawn over it at most 1.55 l, which leaves a dark
    // edge on both sides. It must be painted first.
    strokeFitted (g, createRingPath(), arcArea, 2.0f * l);

    const auto c = juce::Colour (isDragging ? 0xFF9099AA : 0xFF808899);
    const auto t = l * (isDragging ? 1.55f : 1.4f);

    // The value arc is very faint and the modulation arc on top is the strong one, so a caller
    // without modulation passes the value as modValue to get a clearly visible arc.
    g.setColour (c.withAlpha ((juce::uint8) 0x1A));
    strokeFitted (g, createUnitArc (startAngle, valueAngle), arcArea, t);
    g.setColour (c.withAlpha (v * 0.5f + 0.5f));
    strokeFitted (g, createUnitArc (startAngle, modAngle), arcArea, t);

    if (enabled)
    {
        auto pointer = createPointerPath();
        const auto pointerArea = reducedClamped (area, t);

        if (isValidDrawingArea (pointer, pointerArea))
        {
            PathFactory::fitPathInto (pointer, pointerArea);
            // The path points at the maximum, so it is turned back by the missing part of 270
            // degrees: value 1 leaves it alone, while 0.5 turns it back 135 degrees to point
            // straight up. It must be fitted first, because the rotation centre is in the
            // coordinates of pointerArea.
            pointer.applyTransform (juce::AffineTransform::rotation ((1.0f - (float) value) * -1.5f * pi,
                                                                     pointerArea.getCentreX(), pointerArea.getCentreY()));
            g.setColour (juce::Colour (hover ? 0xFFB2B2B2 : 0xFFAAAAAA));
            g.fillPath (pointer);
        }
    }
    else
    {
        g.setColour (juce::Colour (0xFF888888));
        g.drawEllipse (reducedClamped (area, 2.9f * l), 1.6f * l);
    }
}

void GlobalQuorLookAndFeel::drawCurveWithGraphStyle (juce::Graphics& g, const juce::Path& curve)
{
    const auto b = curve.getBounds();

    if (! isValidDrawingArea (curve, {}))
        return;

    const juce::Colour grey (0xFFD3D3D3);
    g.setColour (grey.withAlpha ((juce::uint8) 0xCC));
    g.strokePath (curve, juce::PathStrokeType (1.0f));

    g.setColour (grey.withAlpha ((juce::uint8) 0x1A));
    g.drawRect (b.expanded (1.0f), 1.0f);

    // The gradient runs between the curve's own top and bottom, so it fades over the same relative
    // height wherever the curve lies.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x88), 0.0f, b.getY(),
                                             juce::Colours::white.withAlpha ((juce::uint8) 0x11), 0.0f, b.getBottom(), false));
    g.fillPath (curve);

    juce::DropShadow (juce::Colours::white.withAlpha ((juce::uint8) 0x33), 5, {}).drawForPath (g, curve);
}

juce::Point<float> GlobalQuorLookAndFeel::paintCable (juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end,
                                                      juce::Colour colour, float alpha, juce::Colour hoverColour,
                                                      bool wantMidPoint, bool hanging, juce::Point<float> velocity)
{
    // From here on start is the pin with the smaller y, the upper one on screen. Both rectangles
    // are copies, so the caller's pins keep their order. A hanging cable relies on this to sag
    // below its lower end.
    if (start.getCentreY() > end.getCentreY())
        std::swap (start, end);

    // The hover colour shows on pins of full-strength cables; at any other alpha the pins take the
    // cable's colour.
    if (alpha != 1.0f)
        hoverColour = colour;

    // One pin icon for every cable, drawn through a transform instead of copied and moved.
    static const juce::Path pinIcon = createPinIcon();

    for (auto pin : { start, end })
    {
        g.setColour (juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
        g.fillEllipse (pin);

        if (const auto area = pin.expanded (1.5f); isValidDrawingArea (pinIcon, area) && ! area.isEmpty())
        {
            g.setColour (hoverColour);
            g.fillPath (pinIcon, pinIcon.getTransformToScaleToFit (area, true));
        }
    }

    const auto s = start.getCentre();
    const auto e = end.getCentre();
    juce::Path p;
    p.startNewSubPath (s);

    if (hanging)
    {
        // The sag shrinks as the cable moves faster: 100 pixels at rest, 60 at a speed of 10, and
        // none from 25 upwards.
        const auto sag = 100.0f - juce::jmin (4.0f * velocity.getDistanceFromOrigin(), 100.0f);
        p.quadraticTo (start.getX() + (end.getX() - start.getX()) * 0.5f, end.getY() + sag, e.x, e.y);
    }
    else
    {
        // Two curves meet at the midpoint. Their control points mirror each other around it, and
        // velocity shifts them in opposite directions, so the join stays smooth at any velocity.
        // Changing one of the offsets alone would put a kink in the middle.
        const juce::Point<float> mid ((s.x + e.x) * 0.5f, (s.y + e.y) * 0.5f);
        p.quadraticTo (s.x + 0.2f * (e.x - s.x) - velocity.x, s.y - velocity.y, mid.x, mid.y);
        p.quadraticTo (s.x + 0.8f * (e.x - s.x) + velocity.x, e.y + velocity.y, e.x, e.y);
    }

    // The black edge under the stroke only shows on a cable drawn at a good part of its
    // strength; faint (hidden or dimmed) cables and black ones are stroked once.
    if (alpha >= 0.25f && colour.getPerceivedBrightness() > 0.05f)
    {
        g.setColour (juce::Colours::black.withMultipliedAlpha (alpha));
        g.strokePath (p, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (colour.withMultipliedAlpha (alpha));
    g.strokePath (p, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (! wantMidPoint)
        return {};

    // Length and point lookup use the same 0.6 tolerance, so both measure the same flattened path
    // and half the length lands in the middle.
    return p.getPointAlongPath (p.getLength (juce::AffineTransform(), 0.6f) * 0.5f, juce::AffineTransform(), 0.6f);
}

void GlobalQuorLookAndFeel::drawValueRing (juce::Graphics& g, juce::Slider& s)
{
    const auto p = (float) getSkewedProportion (s);
    const auto enabled = s.isEnabled();
    // Alpha of the track (a) and of the value arc (b): 0.1 / 0.7 disabled, 0.2 / 0.7 idle, 0.3 /
    // 0.8 hovered, and 0.1 more on each while pressed.
    auto a = 0.1f;
    auto b = 0.7f;

    if (enabled)
    {
        const auto over = s.isMouseOver (true);
        a = over ? 0.3f : 0.2f;
        b = over ? 0.8f : 0.7f;

        if (isMouseButtonDownOver (s))
        {
            a += 0.1f;
            b += 0.1f;
        }
    }

    juce::Path track, valueArc;
    // The ring is 6 pixels thick: outer radius 24, inner radius 0.75 of that. The size is fixed at
    // 48 x 48 from the origin whatever the slider's bounds. The value arc sweeps 4.8 radians times
    // p, so p = 0.5 ends at the top.
    track.addPieSegment (0.0f, 0.0f, 48.0f, 48.0f, -2.4f, 2.4f, 0.75f);
    valueArc.addPieSegment (0.0f, 0.0f, 48.0f, 48.0f, -2.4f, -2.4f + 4.8f * p, 0.75f);

    g.setColour (juce::Colours::white.withAlpha (a));
    g.fillPath (track);
    g.setColour (juce::Colour (0xFF90FFB1).withAlpha (b));
    g.fillPath (valueArc);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4C));
    g.setFont (FrameworkFonts::getLatoBold (14.0f));
    g.drawText (s.getTextFromValue (s.getValue()), 0, 0, 48, 48, juce::Justification::centred, false);
}

//==============================================================================
void GlobalQuorLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool isDown)
{
    juce::ignoreUnused (isDown);
    const auto w = b.getWidth();
    const auto h = b.getHeight();
    const auto on = b.getToggleState();

    drawWidgetBackground (g, 0, 0, w, h - 2, &b, isHighlighted);

    g.setFont (FrameworkFonts::getLatoRegular (13.0f));
    g.setColour (juce::Colours::white.withAlpha (on ? 0.9f : 0.4f));

    // These minimum sizes keep the text rectangle at least one pixel wide and high after its
    // margins are taken off.
    if (h >= 13 && w >= 37)
        g.drawText (b.getButtonText(), 30, 6, w - 36, h - 12, juce::Justification::centredLeft, true);

    // Centres the tick in a square at the left end: a button 128 wide and 28 high puts it at (7,
    // 7).
    const auto x0 = (juce::jmin (w, h) - 16) / 2 + 1;
    const auto y0 = (h - 16) / 2 + 1;
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse ((float) x0, (float) y0, 14.0f, 14.0f);
    g.setColour (juce::Colours::white.withAlpha (on ? 0.8f : 0.2f));
    g.fillEllipse ((float) x0 + 3.0f, (float) y0 + 3.0f, 8.0f, 8.0f);
}

void GlobalQuorLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float minSliderPos,
                                              float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& s)
{
    const auto fw = (float) width;
    const auto fh = (float) height;

    // A two-value slider has no single value to turn into a proportion, so this branch works from
    // the two positions JUCE passes in. It returns before the transparency layer is opened.
    if (style == juce::Slider::TwoValueHorizontal)
    {
        g.fillAll (s.findColour (juce::Slider::backgroundColourId));
        g.setColour (s.findColour (juce::Slider::thumbColourId));
        g.fillRect (minSliderPos - 1.0f, -1.0f, juce::jmax (0.0f, maxSliderPos - minSliderPos + 2.0f), juce::jmax (0.0f, fh + 2.0f));

        g.setColour (s.findColour (juce::Slider::trackColourId));
        g.drawRect (0, 0, width, height, 1);
        g.drawVerticalLine ((int) minSliderPos, 0.0f, fh);
        g.drawVerticalLine ((int) maxSliderPos, 0.0f, fh);

        const auto interval = s.getInterval();
        // Decimals follow from the interval: 0.01 gives 2, while 10 gives -1, which is raised to
        // 0. Without an interval the slider's own setting is used, since log10 of 0 is not finite.
        const auto decimals = interval > 0.0 ? juce::jmax (0, (int) -std::log10 (interval)) : s.getNumDecimalPlacesToDisplay();
        g.setColour (s.findColour (juce::Slider::textBoxTextColourId));
        g.setFont (FrameworkFonts::getLatoRegular (13.0f));
        g.drawText (juce::String (s.getMinValue(), decimals) + " - " + juce::String (s.getMaxValue(), decimals),
                    0, 0, width, height, juce::Justification::centred, false);
        return;
    }

    // The layer fades the finished drawing as one image, so overlapping parts do not show through
    // each other. Each begin needs its matching end below.
    if (! s.isEnabled())
        g.beginTransparencyLayer (0.4f);

    const auto p = (float) getSkewedProportion (s);
    g.fillAll (s.findColour (juce::Slider::backgroundColourId));
    g.setColour (s.findColour (juce::Slider::thumbColourId));

    // A vertical bar grows from the bottom: at height 100 and p = 0.25 it fills from y = 75 down.
    // Styles other than these two bars get just the background and outline.
    if (style == juce::Slider::LinearBar)
        g.fillRect (0.0f, 0.0f, p * fw, fh);
    else if (style == juce::Slider::LinearBarVertical)
        g.fillRect (0.0f, (1.0f - p) * fh, fw, p * fh);

    g.setColour (s.findColour (juce::Slider::trackColourId));
    g.drawRect (0, 0, width, height, 1);

    if (! s.isEnabled())
        g.endTransparencyLayer();
}

int GlobalQuorLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    // JUCE shortens a linear slider's track by this radius at both ends; 0 lets it use the full
    // length.
    return 0;
}

void GlobalQuorLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                              juce::Slider& s)
{
    // This runs during painting, and setting the style lays the slider out again, so it is done
    // only when one of the four settings differs. The false passed to setTextBoxStyle means not
    // read-only.
    if (s.getTextBoxPosition() != juce::Slider::TextBoxRight || s.isTextBoxEditable() == false
        || s.getTextBoxWidth() != 80 || s.getTextBoxHeight() != 28)
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 28);

    const auto enabled = s.isEnabled();

    if (! enabled)
        g.beginTransparencyLayer (0.4f);

    drawWidgetBackground (g, 12, 10, width - 12, 30, &s, false);

    const auto range = getSliderRange (s);
    const auto value = getSkewedProportion (s);
    // A range that is symmetric around zero counts as bipolar: -12 to 12 does, 0 to 1 does not.
    const auto bipolar = -range.start == range.end;
    const auto hover = s.isMouseOver (true);
    const auto dragging = s.isMouseButtonDown (false);

    drawVectorRotaryKnob (g, { 0.0f, 2.0f, (float) juce::jmin (width, height), (float) height }, value, bipolar, hover,
                          dragging, enabled, (float) value);

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (FrameworkFonts::getLatoBold (14.0f));
    // The name's width follows the slider: at 128 pixels it is 10 + 69 = 79, so the text spans x =
    // 45 to 124.
    g.drawText (s.getName(), 45, 13, 10 + (int) std::floor (0.5391 * width), 12, juce::Justification::centred, true);

    if (! enabled)
        g.endTransparencyLayer();
}

juce::Label* GlobalQuorLookAndFeel::createSliderTextBox (juce::Slider& s)
{
    // The slider that asks for the label takes ownership of it. Editing is off here; the slider
    // switches it on according to its own text box setting.
    auto* l = new juce::Label ("Textbox");
    l->setFont (FrameworkFonts::getLatoRegular (13.0f));
    l->setEditable (false, false, false);
    l->setJustificationType (juce::Justification::centred);

    juce::Colour text, highlightedText;

    if (s.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag)
    {
        text = juce::Colour (0x66FFFFFF);
        highlightedText = juce::Colours::black;
    }
    else
    {
        text = s.findColour (juce::Slider::textBoxTextColourId);
        // The selection is painted in the text colour, so selected text needs a contrasting one to
        // stay readable.
        highlightedText = text.contrasting (1.0f);
    }

    l->setColour (juce::Label::textColourId, text);
    l->setColour (juce::Label::textWhenEditingColourId, text);
    l->setColour (juce::TextEditor::highlightColourId, text);
    l->setColour (juce::TextEditor::focusedOutlineColourId, text);
    l->setColour (juce::TextEditor::highlightedTextColourId, highlightedText);
    l->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    return l;
}

juce::Slider::SliderLayout GlobalQuorLookAndFeel::getSliderLayout (juce::Slider& s)
{
    auto layout = juce::LookAndFeel_V2::getSliderLayout (s);

    // Moves the box to 3 pixels above the slider's bottom edge: a 28-pixel box in a 48-pixel
    // slider starts at y = 17.
    if (s.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag)
        layout.textBoxBounds.setY (s.getHeight() - layout.textBoxBounds.getHeight() - 3);

    return layout;
}

juce::Typeface::Ptr GlobalQuorLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = FrameworkFonts::findTypefaceFor (font))
        return face;

    return AlertWindowLookAndFeel::getTypefaceForFont (font);
}

} // namespace quor
