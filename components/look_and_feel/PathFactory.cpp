/*
 * Draws the processor icons as vector paths, fits a path into a rectangle or component, and runs a
 * toggle button that shows one of two such paths. An id is normalised by sanitiseId and matched
 * against getIconIds; the index found there picks a drawing function from chainBarIcons, so the
 * two lists must keep the same order. Icons are meant to be filled, so open lines pass through
 * strokeOf first. The drawing grid is only nominal, because fitPathInto scales by the path's real
 * bounds. The button asks the factory for shapes during construction and afterwards works from its
 * own copies.
 */
#include "PathFactory.h"

#include "tools/helpers/LinkIdSanitizer.h"

#include <cmath>
#include <iterator>

namespace quor
{
namespace
{
bool isSound (float v)
{
    // Zero is let through explicitly because std::isnormal is false for it, and an area at the
    // origin has zeros in its position.
    return v == 0.0f || std::isnormal (v);
}

bool isSound (juce::Rectangle<float> r)
{
    return isSound (r.getX()) && isSound (r.getY()) && isSound (r.getWidth()) && isSound (r.getHeight());
}

// The processor icons, drawn on a 100 x 100 grid from their descriptions.
void addSineWave (juce::Path& p, float x0, float x1, float cy, float amplitude)
{
    // The curve is 32 straight segments. Subtracting the sine makes the first half rise, as y
    // grows downwards: for x 0 to 100, cy 50 and amplitude 40, step 8 gives t = 0.25 and the crest
    // at (25, 10).
    p.startNewSubPath (x0, cy);

    for (int i = 1; i <= 32; ++i)
    {
        const auto t = (float) i / 32.0f;
        p.lineTo (x0 + t * (x1 - x0), cy - amplitude * std::sin (t * juce::MathConstants<float>::twoPi));
    }
}

// Turns a line into the outline of its stroke, so it can be filled and its thickness scales with
// the icon. Half the thickness lies on each side and the ends are rounded, so a level line from x
// 0 to 100 stroked at 10 covers -5 to 105.
juce::Path strokeOf (const juce::Path& p, float thickness)
{
    juce::Path out;
    juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (out, p);
    return out;
}

juce::Path ring (float cx, float cy, float outer, float inner)
{
    juce::Path p;
    p.addEllipse (cx - outer, cy - outer, outer * 2.0f, outer * 2.0f);
    p.addEllipse (cx - inner, cy - inner, inner * 2.0f, inner * 2.0f);
    // Even-odd filling leaves the middle empty because it lies in two ellipses. The flag travels
    // with the returned path and also governs the shapes a caller adds to it.
    p.setUsingNonZeroWinding (false);
    return p;
}

// midi: a five-pin DIN connector
juce::Path midiIcon()
{
    auto p = ring (50.0f, 50.0f, 50.0f, 42.0f);

    for (int i = 0; i < 5; ++i)
    {
        const auto a = juce::MathConstants<float>::pi * (0.75f + 0.25f * (float) i) + juce::MathConstants<float>::halfPi;
        // A pin in the hole lies in three shapes, an odd count, so it is filled. It must stay
        // clear of the ring's band, where the count would be two: pins reach 28 + 5 = 33 from the
        // centre, inside the inner radius of 42.
        p.addEllipse (50.0f + 28.0f * std::cos (a) - 5.0f, 50.0f + 28.0f * std::sin (a) - 5.0f, 10.0f, 10.0f);
    }

    p.addRectangle (44.0f, 80.0f, 12.0f, 8.0f);
    return p;
}

// gain: a small square beside a tall bar
juce::Path gainIcon()
{
    juce::Path p;
    p.addRectangle (0.0f, 60.0f, 40.0f, 40.0f);
    p.addRectangle (60.0f, 0.0f, 40.0f, 100.0f);
    return p;
}

// pitch and osc: one sine period
juce::Path sineIcon()
{
    juce::Path wave;
    addSineWave (wave, 0.0f, 100.0f, 50.0f, 40.0f);
    return strokeOf (wave, 10.0f);
}

// fx: the letters F and X
juce::Path fxIcon()
{
    juce::Path p, x;
    p.addRectangle (0.0f, 0.0f, 10.0f, 100.0f);
    p.addRectangle (0.0f, 0.0f, 40.0f, 10.0f);
    p.addRectangle (0.0f, 45.0f, 30.0f, 10.0f);
    x.startNewSubPath (55.0f, 0.0f);
    x.lineTo (100.0f, 100.0f);
    x.startNewSubPath (100.0f, 0.0f);
    x.lineTo (55.0f, 100.0f);
    p.addPath (strokeOf (x, 10.0f));
    return p;
}

// sample-start: a vertical bar, then a play triangle
juce::Path sampleStartIcon()
{
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 15.0f, 100.0f);
    p.addTriangle (30.0f, 0.0f, 30.0f, 100.0f, 100.0f, 50.0f);
    return p;
}

// group-fade: two crossing bands
juce::Path groupFadeIcon()
{
    juce::Path x;
    x.startNewSubPath (0.0f, 20.0f);
    x.lineTo (100.0f, 80.0f);
    x.startNewSubPath (0.0f, 80.0f);
    x.lineTo (100.0f, 20.0f);
    return strokeOf (x, 14.0f);
}

// speaker: a loudspeaker with two sound arcs
juce::Path speakerIcon()
{
    juce::Path p, arcs;
    p.addRectangle (0.0f, 35.0f, 20.0f, 30.0f);
    p.addTriangle (20.0f, 35.0f, 50.0f, 5.0f, 50.0f, 95.0f);
    p.addRectangle (20.0f, 35.0f, 30.0f, 30.0f);
    // Angles are in radians clockwise from the top, so 0.4 to 2.7 opens the arcs to the right. The
    // last argument starts a new sub-path; without it a line would join the two arcs.
    arcs.addCentredArc (50.0f, 50.0f, 22.0f, 22.0f, 0.0f, 0.4f, 2.7f, true);
    arcs.addCentredArc (50.0f, 50.0f, 42.0f, 42.0f, 0.0f, 0.4f, 2.7f, true);
    p.addPath (strokeOf (arcs, 7.0f));
    return p;
}

// fft: two peaks over a baseline
juce::Path fftIcon()
{
    juce::Path s;
    s.startNewSubPath (0.0f, 90.0f);
    s.lineTo (20.0f, 85.0f);
    s.lineTo (30.0f, 10.0f);
    s.lineTo (40.0f, 85.0f);
    s.lineTo (60.0f, 80.0f);
    s.lineTo (70.0f, 35.0f);
    s.lineTo (80.0f, 85.0f);
    s.lineTo (100.0f, 90.0f);
    auto p = strokeOf (s, 6.0f);
    p.addRectangle (0.0f, 95.0f, 100.0f, 5.0f);
    return p;
}

// stereo: two overlapping rings
juce::Path stereoIcon()
{
    auto p = ring (32.0f, 50.0f, 32.0f, 24.0f);
    // addPath leaves the even-odd flag of the first ring in place, so both holes stay open and the
    // patches where the two bands cross, lying in two shapes, are left unfilled.
    p.addPath (ring (68.0f, 50.0f, 32.0f, 24.0f));
    return p;
}

// cpu: a chip with pins on all sides
juce::Path cpuIcon()
{
    juce::Path p;
    p.addRectangle (20.0f, 20.0f, 60.0f, 60.0f);

    for (int i = 0; i < 4; ++i)
    {
        // Pins start at 25, 40, 55 and 70 and are 6 wide, so the last ends at 76, within the
        // body's 20 to 80.
        const auto o = 25.0f + 15.0f * (float) i;
        p.addRectangle (o, 0.0f, 6.0f, 15.0f);
        p.addRectangle (o, 85.0f, 6.0f, 15.0f);
        p.addRectangle (0.0f, o, 15.0f, 6.0f);
        p.addRectangle (85.0f, o, 15.0f, 6.0f);
    }

    return p;
}

// master-effects: a fork of four prongs on one stem
juce::Path masterEffectsIcon()
{
    juce::Path p;
    p.addRectangle (45.0f, 50.0f, 10.0f, 50.0f);
    p.addRectangle (5.0f, 45.0f, 90.0f, 10.0f);

    for (int i = 0; i < 4; ++i)
        p.addRectangle (5.0f + 26.67f * (float) i, 0.0f, 10.0f, 50.0f);

    return p;
}

// script: braces around three dots
juce::Path scriptIcon()
{
    juce::Path b;
    b.startNewSubPath (20.0f, 0.0f);
    b.quadraticTo (5.0f, 0.0f, 8.0f, 25.0f);
    b.quadraticTo (10.0f, 45.0f, 0.0f, 50.0f);
    b.quadraticTo (10.0f, 55.0f, 8.0f, 75.0f);
    b.quadraticTo (5.0f, 100.0f, 20.0f, 100.0f);
    auto p = strokeOf (b, 6.0f);
    // Mirrors the left brace by mapping x to 100 - x, so its tips at x 20 land at 80 and its point
    // at 0 lands at 100.
    p.addPath (strokeOf (b, 6.0f), juce::AffineTransform::scale (-1.0f, 1.0f).translated (100.0f, 0.0f));

    for (int i = 0; i < 3; ++i)
        p.addEllipse (29.0f + 16.0f * (float) i, 44.0f, 10.0f, 10.0f);

    return p;
}

// polyphonic-effects: a three-by-three grid of dots
juce::Path polyphonicEffectsIcon()
{
    juce::Path p;

    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            p.addEllipse (38.0f * (float) x, 38.0f * (float) y, 24.0f, 24.0f);

    return p;
}

// voice-start-modulator: a step line with dots at both corners
juce::Path voiceStartModulatorIcon()
{
    juce::Path s;
    s.startNewSubPath (0.0f, 80.0f);
    s.lineTo (40.0f, 80.0f);
    s.lineTo (40.0f, 20.0f);
    s.lineTo (100.0f, 20.0f);
    auto p = strokeOf (s, 6.0f);
    p.addEllipse (32.0f, 72.0f, 16.0f, 16.0f);
    p.addEllipse (32.0f, 12.0f, 16.0f, 16.0f);
    return p;
}

// time-variant-modulator: a sine wave with a dot at each end
juce::Path timeVariantModulatorIcon()
{
    juce::Path wave;
    addSineWave (wave, 10.0f, 90.0f, 50.0f, 35.0f);
    auto p = strokeOf (wave, 6.0f);
    // The dots are centred at x 8 and 92 with radius 8, so they cover the ends of the wave at 10
    // and 90.
    p.addEllipse (0.0f, 42.0f, 16.0f, 16.0f);
    p.addEllipse (84.0f, 42.0f, 16.0f, 16.0f);
    return p;
}

// envelope: attack and decay with dots at the corners
juce::Path envelopeIcon()
{
    juce::Path e;
    e.startNewSubPath (5.0f, 95.0f);
    e.lineTo (30.0f, 5.0f);
    e.quadraticTo (45.0f, 60.0f, 95.0f, 95.0f);
    auto p = strokeOf (e, 6.0f);

    for (auto pt : { juce::Point<float> (5.0f, 95.0f), juce::Point<float> (30.0f, 5.0f), juce::Point<float> (95.0f, 95.0f) })
        p.addEllipse (pt.x - 5.0f, pt.y - 5.0f, 10.0f, 10.0f);

    return p;
}

/** The shapes in the order of ChainBarPathFactory::getIconIds(). */
juce::Path (*const chainBarIcons[])() = {
    midiIcon, gainIcon, sineIcon, fxIcon, sampleStartIcon, groupFadeIcon, speakerIcon, fftIcon, stereoIcon,
    sineIcon, cpuIcon, masterEffectsIcon, scriptIcon, polyphonicEffectsIcon, voiceStartModulatorIcon,
    timeVariantModulatorIcon, envelopeIcon,
};

juce::Path createIcon (int index)
{
    // The range check turns an index outside the table into an empty path instead of a read past
    // its end.
    return juce::isPositiveAndBelow (index, (int) std::size (chainBarIcons)) ? chainBarIcons[index]() : juce::Path();
}
} // namespace

bool isValidDrawingArea (const juce::Path& path, juce::Rectangle<float> area)
{
    if (! isSound (path.getBounds()))
        return false;

    // An empty area passes even if its position is infinite or NaN, so fitPathInto has to test the
    // area again before using its centre. A NaN width is not <= 0, so with a positive height it
    // reaches isSound and is refused.
    return area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || isSound (area);
}

juce::String PathFactory::sanitiseId (const juce::String& id)
{
    return sanitiseLinkId (id);
}

void PathFactory::fitPathInto (juce::Path& path, juce::Rectangle<float> area)
{
    if (! isValidDrawingArea (path, area))
        return;

    // JUCE leaves a path alone for an empty area; here it shrinks to nothing there.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
    {
        // Scaling by zero and then translating puts every point on one spot: the area's centre, or
        // the origin when the area's numbers are unusable.
        const auto centre = isSound (area) ? area.getCentre() : juce::Point<float>();
        path.applyTransform (juce::AffineTransform::scale (0.0f).translated (centre));
        return;
    }

    // The smaller of the two ratios wins: a 100 x 100 path in a 40 x 20 area is scaled by 0.2 to
    // 20 x 20, with 10 left free on either side.
    path.applyTransform (path.getTransformToScaleToFit (area, true));
}

void PathFactory::fitPathIntoComponent (juce::Path& path, juce::Component* component, float padding)
{
    if (component == nullptr)
        return;

    // Both rectangles are in the parent's coordinates, so the path lands where the component sits
    // in its parent, not at the component's own origin.
    auto area = component->isTransformed() ? component->getBoundsInParent().toFloat()
                                           : component->getBounds().toFloat();
    // Padding above half a side leaves that side at zero, for example 12 on a height of 20, and
    // fitPathInto then collapses the path to a point.
    area = area.reduced (padding);
    area.setSize (juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()));
    fitPathInto (path, area);
}

//==============================================================================
const juce::StringArray& ChainBarPathFactory::getIconIds()
{
    static const juce::StringArray names { "midi", "gain", "pitch", "fx", "sample-start", "group-fade", "speaker", "fft",
                                           "stereo", "osc", "cpu", "master-effects", "script", "polyphonic-effects",
                                           "voice-start-modulator", "time-variant-modulator", "envelope" };
    return names;
}

juce::Path ChainBarPathFactory::createPath (const juce::String& url)
{
    const auto id = sanitiseId (url);
    juce::Path result;
    const auto& names = getIconIds();

    for (int i = 0; i < names.size(); ++i)
    {
        // The loop has no early exit because one call must record every name in ids, even when the
        // match comes first. Later calls find the names already there and add nothing.
        ids.addIfNotAlreadyThere (names[i]);

        if (id == names[i])
            result = createIcon (i);
    }

    return result;
}

//==============================================================================
QuorShapeButton::QuorShapeButton (const juce::String& name, juce::Button::Listener* listener, PathFactory& factory,
                                  const juce::String& offShapeName)
    : juce::ShapeButton (name, juce::Colours::white.withAlpha ((juce::uint8) 0x80),
                         juce::Colours::white.withAlpha ((juce::uint8) 0xCC), juce::Colours::white)
{
    // The name is both the button's name and the id of its on shape. The factory is not kept, so
    // it may go away after construction.
    onShape = factory.createPath (name);
    offShape = offShapeName.isNotEmpty() ? factory.createPath (offShapeName) : onShape;

    if (listener != nullptr)
        addListener (listener); // juce::Button skips a listener that is already registered

    showShapeForState();
    refreshShape();
}

// Removing itself has no effect if addSelfAsListener was never called. The listener given to the
// constructor is not owned and stays registered until someone removes it.
QuorShapeButton::~QuorShapeButton()
{
    removeListener (this);
}

void QuorShapeButton::showShapeForState()
{
    // The flags mean: do not resize the button to the shape, keep the shape's proportions, and
    // draw a drop shadow.
    setShape (getToggleState() ? onShape : offShape, false, true, true);
}

void QuorShapeButton::refreshShape()
{
    if (getToggleState())
        setColours (onColour.withAlpha ((juce::uint8) 0xCC), onColour, onColour);
    else
        setColours (offColour.withMultipliedAlpha (0.5f), offColour.withMultipliedAlpha (0.8f), offColour);

    repaint();
}

void QuorShapeButton::setToggleStateAndUpdateIcon (bool on, bool force)
{
    // Forcing is needed after setShapes or a change of onColour or offColour, when the state is
    // the same but the look is not.
    if (! force && getToggleState() == on)
        return;

    // Without a notification buttonClicked does not run, so the colours and shape are updated by
    // hand below.
    setToggleState (on, juce::dontSendNotification);
    refreshShape();
    showShapeForState();
}

void QuorShapeButton::setShapes (const juce::Path& newOnShape, const juce::Path& newOffShape)
{
    onShape = newOnShape;
    offShape = newOffShape;
}

void QuorShapeButton::addSelfAsListener()
{
    // JUCE flips the toggle state before it tells the listeners, so buttonClicked already reads
    // the new state.
    setClickingTogglesState (true);

    if (! listeningToSelf)
    {
        listeningToSelf = true;
        addListener (this);
    }
}

void QuorShapeButton::clicked (const juce::ModifierKeys& modifiers)
{
    // Stored before the listeners are called, so a buttonClicked handler can read the modifiers of
    // the click it is handling.
    lastModifiers = modifiers.getRawFlags();
    juce::ShapeButton::clicked();
}

void QuorShapeButton::buttonClicked (juce::Button*)
{
    showShapeForState();
    refreshShape();
}

} // namespace quor
