/*
 * Shows tempo and transport state inside node boxes. On each timer tick the displays compare the
 * engine's or node's current state with a cached copy and repaint on a change; painting uses only
 * the cached copy. The tempo display also runs its own blink from the millisecond counter. Both
 * keep working without their source: a missing node or controller makes the tick return early and
 * leaves the last state on show.
 */
#include "TimingDisplays.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "components/node_graph/NodeComponent.h"
#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/MainController.h"
#include "core/processors/MidiPlayerBaseType.h"

#include <cmath>

namespace nodeflow::control
{

namespace
{
/** A centre with four pointed spokes inside a ring broken into four arcs, in a 1 x 1 box. */
juce::Path createTempoIcon()
{
    juce::Path p;
    const auto c = juce::Point<float> (0.5f, 0.5f);

    // Each quarter arc stops 0.25 rad short at both ends, which leaves gaps of 0.5 rad between
    // neighbours.
    for (int i = 0; i < 4; ++i)
    {
        const auto a = juce::MathConstants<float>::halfPi * (float) i;
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, 0.45f, 0.45f, 0.0f, a + 0.25f, a + juce::MathConstants<float>::halfPi - 0.25f, true);
        // The stroke becomes an outline here because the caller fills the whole icon as one path.
        juce::PathStrokeType (0.08f).createStrokedPath (arc, arc);
        p.addPath (arc);

        juce::Path spoke;
        spoke.addTriangle (-0.05f, 0.0f, 0.05f, 0.0f, 0.0f, -0.32f);
        // The spoke is built pointing up from the origin, so it must be rotated before it is moved
        // to the centre.
        p.addPath (spoke, juce::AffineTransform::rotation (a).translated (c));
    }

    p.addEllipse (0.42f, 0.42f, 0.16f, 0.16f);
    return p;
}
} // namespace

//==============================================================================
TempoDisplay::TempoDisplay (tempo_sync_base* n, quor::PooledUIUpdater* updater)
    : ModulationSourceBaseComponent (updater),
      node (n)
{
    setSize (200, 40);
}

juce::Component* TempoDisplay::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    // The pointer must be the address of a mothernode, since the static cast from void* cannot
    // check it. Another node kind yields null, and the display is still created, showing "0 ms".
    auto* n = object != nullptr ? dynamic_cast<tempo_sync_base*> (static_cast<mothernode*> (object)) : nullptr;
    return new TempoDisplay (n, updater);
}

juce::String TempoDisplay::getText() const
{
    // The clamp keeps the integer cast in range and non-finite values read as 0; 499.9 gives "499
    // ms".
    const auto d = std::isfinite (duration) ? juce::jlimit (-1.0e9, 1.0e9, duration) : 0.0;
    return juce::String ((juce::int64) d) + " ms";
}

void TempoDisplay::tick (juce::uint32 now)
{
    auto* n = node.get();

    if (n == nullptr)
        return;

    const auto d = n->getUIData().currentTempoMilliseconds;

    if (d != duration)
    {
        duration = d;
        repaint();
    }

    // The unsigned difference stays right when the millisecond counter wraps. With a duration of
    // 500, a tick 510 ms after the last toggle flips the dot, and the next period counts from that
    // tick.
    if (duration < (double) (now - lastToggle))
    {
        blink = ! blink;
        lastToggle = now;
        repaint();
    }
}

void TempoDisplay::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto area = juce::Rectangle<float> (6.0f, 6.0f, juce::jmax (w - 12.0f, 0.0f), juce::jmax ((float) getHeight() - 12.0f, 0.0f));
    const auto d = area.getHeight();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (area, d / 2.0f);

    auto* box = findParentComponentOfClass<NodeComponent>();
    const auto header = box != nullptr ? box->getHeader().colour : juce::Colour();
    // Colour value 0 stands for no colour, both for a box without one and for a display outside
    // any box; both get the grey.
    g.setColour (header.getARGB() == 0 ? juce::Colour (0xffaaaaaa) : header);
    g.setFont (quor::FrameworkFonts::getLatoBold (14.0f));

    // At 200 x 40 the area is 188 x 28, so q = 28, r = 160 and m = 28. The text spans x 34 to 166,
    // the ring 172 to 188, and the 8 pixel dot sits centred in it.
    const auto q = juce::jmin (area.getWidth(), d);
    const auto r = area.getWidth() - q;
    const auto iconBox = juce::Rectangle<float> (9.0f, 9.0f, juce::jmax (q - 6.0f, 0.0f), juce::jmax (d - 6.0f, 0.0f));

    if (iconBox.getWidth() > 0.0f && iconBox.getHeight() > 0.0f)
    {
        auto icon = createTempoIcon();
        icon.applyTransform (icon.getTransformToScaleToFit (iconBox, true));
        g.fillPath (icon);
    }

    const auto m = juce::jmin (r, d);
    g.drawText (getText(), juce::Rectangle<float> (q + 6.0f, 6.0f, juce::jmax (0.0f, r - m), d), juce::Justification::centred, true);
    g.drawEllipse (juce::Rectangle<float> (w - m, 12.0f, juce::jmax (m - 12.0f, 0.0f), juce::jmax (d - 12.0f, 0.0f)), 2.0f);

    if (blink)
        g.fillEllipse (juce::Rectangle<float> (w - m + 4.0f, 16.0f, juce::jmax (m - 20.0f, 0.0f), juce::jmax (d - 20.0f, 0.0f)));
}

//==============================================================================
TransportDisplay::TransportDisplay (quor::PooledUIUpdater* updater)
    : SimpleTimer (updater, false),
      dragger (updater)
{
    addAndMakeVisible (dragger);
    setSize (128, 32);

    if (updater != nullptr)
        start();
}

void TransportDisplay::timerCallback()
{
    // The owner is looked up on each tick because it can be found only once the display sits
    // inside its parent.
    auto* owner = findParentComponentOfClass<quor::ControlledObject>();
    auto* mc = owner != nullptr ? owner->getMainController() : nullptr;

    if (mc == nullptr)
        return;

    const auto nowPlaying = mc->getEngineClock().isPlaying();

    if (nowPlaying != playing)
    {
        playing = nowPlaying;
        repaint();
    }
}

void TransportDisplay::resized()
{
    // At 128 x 32 the icon gets the left 32 pixel square, inset by 4, and the drag handle the
    // remaining 96.
    const auto s = juce::jmin (getWidth(), getHeight());
    iconArea = { 4.0f, 4.0f, (float) juce::jmax (s - 8, 0), (float) juce::jmax (getHeight() - 8, 0) };
    dragger.setBounds (s, 0, getWidth() - s, getHeight());
    repaint();
}

void TransportDisplay::paint (juce::Graphics& g)
{
    auto icon = quor::MidiPlayerBaseType::TransportPaths::createPath (playing ? "Start" : "Stop");

    if (icon.isEmpty() || iconArea.getWidth() <= 0.0f || iconArea.getHeight() <= 0.0f)
        return;

    icon.applyTransform (icon.getTransformToScaleToFit (iconArea, true));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.fillPath (icon);
}

} // namespace nodeflow::control
