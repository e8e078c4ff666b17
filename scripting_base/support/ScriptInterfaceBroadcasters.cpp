/*
 * Turns values sent through the script broadcasters into changes on JUCE widgets: fades, repaints,
 * cursors and viewport positions. Each attach method registers a lambda without captures that
 * receives its widget as an argument. A custom cursor is drawn anew whenever its handler runs.
 */
#include "scripting_base/support/ScriptInterfaceBroadcasters.h"

namespace quor
{

juce::MouseCursor MouseCursorInfo::toMouseCursor() const
{
    if (path.isEmpty())
        return juce::MouseCursor (defaultCursorType);

    constexpr int size = 24;
    juce::Image image (juce::Image::ARGB, size, size, true);

    {
        juce::Graphics g (image);
        g.setColour (colour);
        // Scaling modifies the path, so this const method works on a copy.
        auto p = path;
        p.scaleToFit (0.0f, 0.0f, (float) size, (float) size, true);
        g.fillPath (p);
    }

    // A hit point of 0.5 gives pixel 12; 1.0 gives 24, which is clamped to 23, the last pixel
    // inside the image.
    const auto hx = juce::jlimit (0, size - 1, juce::roundToInt (hitPoint.x * (float) size));
    const auto hy = juce::jlimit (0, size - 1, juce::roundToInt (hitPoint.y * (float) size));
    return juce::MouseCursor (image, hx, hy);
}

void ScriptComponentBroadcasters::attachFadeHandler (juce::Component& widget)
{
    fadeBroadcaster.addListener (widget, [] (juce::Component& w, bool shouldBeVisible, int milliseconds) {
        auto& animator = juce::Desktop::getInstance().getAnimator();

        if (shouldBeVisible)
        {
            animator.fadeIn (&w, juce::jmax (0, milliseconds));
            return;
        }

        if (w.isShowing() && milliseconds > 0)
            animator.fadeOut (&w, milliseconds);

        // fadeOut animates a proxy image, so the widget itself can be hidden at once.
        w.setVisible (false);
    }, false);
}

void ScriptComponentBroadcasters::attachRefreshHandler (juce::Component& widget)
{
    repaintBroadcaster.addListener (widget, [] (juce::Component& w, bool) { w.repaint(); }, false);
}

void ScriptPanelBroadcasters::attachCursorHandler (juce::Component& widget)
{
    cursorBroadcaster.addListener (widget, [] (juce::Component& w, const MouseCursorInfo& info) {
        w.setMouseCursor (info.toMouseCursor());
    });
}

void ScriptViewportBroadcasters::attachPositionHandler (juce::Viewport& viewport)
{
    // Weak references exist for juce::Component only, so the handler is bound to the base.
    positionBroadcaster.addListener (static_cast<juce::Component&> (viewport), [] (juce::Component& c, double x, double y) {
        // NaN and infinity have no integer value; one such coordinate leaves the whole position
        // unchanged.
        if (std::isfinite (x) && std::isfinite (y))
            static_cast<juce::Viewport&> (c).setViewPosition (juce::roundToInt (x), juce::roundToInt (y));
    });
}

} // namespace quor
