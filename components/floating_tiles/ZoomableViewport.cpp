/*
 * Shows one content component scaled by a zoom factor and scrolled by two bars, with an animated
 * change of content and a popup layer. The bars hold the scroll state: wheel, drags and edge
 * scrolling set bar starts, scrollBarMoved then calls placeContent, and that turns the starts into
 * the content's position. Starts from 0 to 1 span the travel along an axis, whatever the content's
 * size. A zoom change runs through applyZoom, which places the content before it refits the bars.
 * Listeners on the content have to come off before it is deleted or replaced.
 */
#include "components/floating_tiles/ZoomableViewport.h"

#include "scripting/graphics/StackBlur.h"

#include <cmath>

namespace quor
{

namespace
{
constexpr int swapStepMs = 30;
constexpr int zoomOntoTargetMs = 300;
constexpr int showNewContentMs = 500;

// The largest start is the limit's end less the thumb: with limits 0 to 1.4 and a thumb of 0.4, a
// start of 1.2 becomes 1.0. The inner jmax keeps the range valid when the thumb is longer than the
// limits.
double clampStart (const juce::ScrollBar& bar, double start)
{
    const auto limits = bar.getRangeLimit();
    const auto size = bar.getCurrentRangeSize();
    return juce::jlimit (limits.getStart(), juce::jmax (limits.getStart(), limits.getEnd() - size), start);
}
} // namespace

//==============================================================================
double ZoomableViewport::getContentEdgeForStart (double u, double W, double C)
{
    // e is the content's edge at start 1, where its far side lies at a quarter of the view; at
    // start 0 the edge lies at three quarters. With W = 400 and C = 1000, e = -900: start 0 gives
    // 300, 0.5 gives -300 (centred) and 1 gives -900.
    const auto e = 0.25 * W - C;
    return (1.0 - u) * (0.75 * W - e) + e;
}

// The inverse of getContentEdgeForStart: the start that puts a content point, already multiplied
// by the zoom, at a view position. With W = 400 and C = 1000, point 500 at position 200 means an
// edge of -300, and 1 - 600 / 1200 = 0.5. The result is not limited to 0 to 1.
double ZoomableViewport::getStartForContentPoint (double viewPosition, double scaledPoint, double W, double C)
{
    const auto e = 0.25 * W - C;
    const auto span = 0.75 * W - e;

    // The span equals W / 2 + C, so this catches a view and a content that both have no size.
    if (span <= 0.0)
        return 0.0;

    return 1.0 - (viewPosition - scaledPoint - e) / span;
}

//==============================================================================
ZoomableViewport::MouseWatcher::MouseWatcher (ZoomableViewport& p)
    : parent (p)
{
    refresh();
}

ZoomableViewport::MouseWatcher::~MouseWatcher()
{
    if (watched != nullptr)
        watched->removeMouseListener (this);
}

// Has to follow a change of content, so that the mouse position comes from the current one. With
// no content nothing is watched.
void ZoomableViewport::MouseWatcher::refresh()
{
    if (watched != nullptr)
        watched->removeMouseListener (this);

    watched = parent.content.get();

    if (watched != nullptr)
        watched->addMouseListener (this, true);
}

void ZoomableViewport::MouseWatcher::setToMidPoint()
{
    mousePos = parent.getLocalBounds().getCentre().toFloat();
}

void ZoomableViewport::MouseWatcher::mouseMove (const juce::MouseEvent& e)
{
    // The event may come from a nested child of the content, so its position is mapped to the view
    // first.
    mousePos = e.getEventRelativeTo (&parent).position;
}

//==============================================================================
void ZoomableViewport::MiddleButtonPanner::mouseDown (const juce::MouseEvent& e)
{
    // The press decides for the whole gesture: at mouse-up the released button is no longer among
    // the modifiers, so this flag tells whether the parent has a drag to end.
    active = e.mods.isMiddleButtonDown();

    if (active)
        parent.mouseDown (e.getEventRelativeTo (&parent));
}

void ZoomableViewport::MiddleButtonPanner::mouseDrag (const juce::MouseEvent& e)
{
    if (active)
        parent.mouseDrag (e.getEventRelativeTo (&parent));
}

void ZoomableViewport::MiddleButtonPanner::mouseUp (const juce::MouseEvent& e)
{
    if (active)
        parent.mouseUp (e.getEventRelativeTo (&parent));

    active = false;
}

//==============================================================================
void ZoomableViewport::DragScrollTimer::forward (const juce::MouseEvent& e, bool isMouseUp)
{
    if (isMouseUp)
    {
        // The next drag must pass through the inner area again before it scrolls. The timer is
        // shared with the bar animation, so it stops here only when none is running.
        armed = false;
        xVelocity = yVelocity = 0.0;

        if (animationCounter < 0)
            stopTimer();

        return;
    }

    if (animationCounter >= 0)
        return;

    const auto pos = e.getEventRelativeTo (&parent).getPosition();
    const int W = parent.getWidth(), H = parent.getHeight();
    // The edge zone is a sixth of the shorter side. In a 600 x 300 view m = 50 and right = 550: a
    // mouse at x = 580 gives dx = 30, one at x = 20 gives -30, and from 50 to 550 dx is 0.
    const int m = juce::jmin (W, H) / 6;
    const int right = W - 2 * m <= 0 ? m : W - m;
    const int bottom = H - 2 * m <= 0 ? m : H - m;

    dx = pos.x > right ? pos.x - right : (pos.x < m ? pos.x - m : 0);
    dy = pos.y > bottom ? pos.y - bottom : (pos.y < m ? pos.y - m : 0);

    // Only a drag that has been in the inner area once scrolls at the edges.
    if (dx == 0 && dy == 0)
        armed = true;

    if (armed && (dx != 0 || dy != 0))
    {
        if (! isTimerRunning())
            startTimer (30);
    }
    else if (std::abs (xVelocity) < 0.005 && std::abs (yVelocity) < 0.005)
    {
        // Back in the inner area the timer keeps running until both velocities have decayed, so
        // the scrolling eases out instead of stopping dead.
        stopTimer();
    }
}

void ZoomableViewport::DragScrollTimer::timerCallback()
{
    if (animationCounter >= 0)
    {
        // The sixth power starts slowly and ends fast: at counter 15 the bars are 1/64 of the way,
        // at 30 exactly at the target. After that step -1 marks the animation as over and
        // forward() accepts drags again.
        const auto t = std::pow ((double) animationCounter / 30.0, 6.0);
        ++animationCounter;
        parent.hBar.setCurrentRangeStart ((1.0 - t) * startX + t * targetX, juce::sendNotificationSync);
        parent.vBar.setCurrentRangeStart ((1.0 - t) * startY + t * targetY, juce::sendNotificationSync);

        if (animationCounter > 30)
        {
            animationCounter = -1;
            startX = startY = targetX = targetY = 0.0;
        }
    }

    // Full speed is reached a fifth of the view beyond the inner area's border. The jmax avoids a
    // division by zero in a tiny view.
    const int w5 = juce::jmax (1, parent.getWidth() / 5), h5 = juce::jmax (1, parent.getHeight() / 5);
    const auto cx = juce::jlimit (-1.0, 1.0, (double) dx / (double) w5);
    const auto cy = juce::jlimit (-1.0, 1.0, (double) dy / (double) h5);

    auto smooth = [] (double c, double v)
    {
        const auto sign = c < 0.0 ? -1.0 : (c > 0.0 ? 1.0 : 0.0);
        // A low-pass filter: as 0.26 + 0.74 = 1, the velocity settles at |c|^1.2 with the sign of
        // c. From rest, c = 1 gives 0.26, 0.45, 0.59 and on towards 1; with c = 0 each tick leaves
        // 74 percent.
        return sign * std::pow (std::abs (c), 1.2) * 0.26 + v * 0.74;
    };

    xVelocity = smooth (cx, xVelocity);
    yVelocity = smooth (cy, yVelocity);

    for (auto [bar, v] : { std::pair<juce::ScrollBar*, double> { &parent.hBar, xVelocity }, { &parent.vBar, yVelocity } })
    {
        // At a velocity of 1 one tick moves the start by 0.03 of the whole travel.
        const auto start = juce::jlimit (0.0, 1.0, bar->getCurrentRangeStart() + v * 0.03);
        bar->setCurrentRangeStart (clampStart (*bar, start), juce::sendNotificationAsync);
    }
}

//==============================================================================
void ZoomableViewport::Dark::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x801d1d1d));
    g.setColour (juce::Colour (0x1a90ffb1));
    g.fillRoundedRectangle (targetArea, 2.0f);

    if (! holderBounds.isEmpty())
    {
        // A soft drop shadow of radius 40 around the popup, without offset.
        for (int i = 40; i > 0; i -= 4)
        {
            // The rectangles overlap, so the shadow adds up towards the popup. The outermost (i =
            // 40) has a factor of 0, the innermost (i = 4) one of 0.108.
            g.setColour (juce::Colour (0x80000000).withMultipliedAlpha (0.12f * (1.0f - (float) i / 40.0f)));
            g.fillRoundedRectangle (holderBounds.expanded (i).toFloat(), (float) i);
        }
    }
}

// The veil lies directly behind the popup and over the rest of the view, so a press beside the
// popup arrives here.
void ZoomableViewport::Dark::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

//==============================================================================
ZoomableViewport::Holder::Holder (juce::Component* shown, juce::Rectangle<int> t)
    : target (t), content (shown)
{
    addAndMakeVisible (*content);
    content->addComponentListener (this);
    updateSize();
}

ZoomableViewport::Holder::~Holder()
{
    content->removeComponentListener (this);
}

// Leaves 10 pixels around the content and 32 for the title strip: a content of 300 x 200 gives 320
// x 252, and resized() then returns exactly 300 x 200 to the content.
void ZoomableViewport::Holder::updateSize()
{
    setSize (content->getWidth() + 20, content->getHeight() + 52);
}

void ZoomableViewport::Holder::updatePosition()
{
    auto* p = getParentComponent();

    if (p == nullptr)
        return;

    auto centre = p->getLocalBounds().getCentre().toFloat();
    // The holder's transform also scales its position, so the centre is mapped back first. At
    // scale 2 a parent centre of (400, 300) becomes (200, 150), which is shown at (400, 300).
    getTransform().inverted().transformPoint (centre.x, centre.y);
    setCentrePosition (centre.roundToInt());
    positioned = true;
}

void ZoomableViewport::Holder::setBackground (juce::Image img)
{
    bg = img;
    repaint();
}

void ZoomableViewport::Holder::resized()
{
    const int w = getWidth(), h = getHeight();
    const int title = juce::jmin (h, 32);
    content->setBounds (10, title + 10, juce::jmax (w - 20, 0), juce::jmax (h - title - 20, 0));
}

void ZoomableViewport::Holder::paint (juce::Graphics& g)
{
    // The background image is smaller than the holder; drawing it over the full bounds stretches
    // it back.
    if (bg.isValid())
        g.drawImage (bg, getLocalBounds().toFloat());

    g.fillAll (juce::Colour (0xaf2b2b2b));
    g.setColour (juce::Colour (0x33ffffff));
    g.drawRect (getLocalBounds(), 1);

    const juce::Rectangle<int> strip (1, 1, getWidth() - 2, juce::jmin (getHeight(), 32) - 2);
    g.setColour (juce::Colour (0x0dffffff));
    g.fillRect (strip);
    g.setColour (juce::Colours::white);
    g.setFont (16.0f);
    g.drawText (content->getName(), strip, juce::Justification::centred, true);
}

void ZoomableViewport::Holder::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void ZoomableViewport::Holder::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e, nullptr);

    // Lets the veil redraw the shadow at the popup's new place.
    if (onMove)
        onMove();
}

void ZoomableViewport::Holder::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
    {
        // This leads to resized(), which gives the content the size it already has, so no further
        // resize event follows and the calls do not loop.
        updateSize();
        updatePosition();
    }
}

//==============================================================================
ZoomableViewport::ZoomableViewport (juce::Component* c)
    : xDragger(), yDragger()
{
    dark = std::make_unique<Dark>();
    dark->onClick = [this] { setCurrentModalWindow (nullptr); };

    for (auto* a : { &xDragger, &yDragger })
    {
        a->behaviour.setFriction (0.92);
        a->behaviour.setMinimumVelocity (0.05);
    }

    content.reset (c);
    // Created after the content is set, because the watcher's constructor already attaches to it.
    mouseWatcher = std::make_unique<MouseWatcher> (*this);

    sf.addScrollBarToAnimate (hBar);
    sf.addScrollBarToAnimate (vBar);
    setColour (backgroundColourId, juce::Colour (0xff1d1d1d));

    if (content != nullptr)
    {
        content->addComponentListener (this);
        content->addMouseListener (&middlePanner, true);
    }

    hBar.setLookAndFeel (&slaf);
    vBar.setLookAndFeel (&slaf);
    vBar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x80));

    for (auto* bar : { &hBar, &vBar })
    {
        bar->setRangeLimits ({ 0.0, 1.0 });
        bar->setRangeLimits ({ 0.0, 1.2 });
    }

    if (content != nullptr)
        addAndMakeVisible (*content);

    addAndMakeVisible (hBar);
    addAndMakeVisible (vBar);
    addChildComponent (*dark);
    // Holds as long as the background colour is opaque, since paint() fills the whole view with
    // it.
    setOpaque (true);

    hBar.addListener (this);
    vBar.addListener (this);
    xDragger.addListener (this);
    yDragger.addListener (this);

    setScrollOnDragEnabled (true);
}

ZoomableViewport::~ZoomableViewport()
{
    stopTimer();
    dragScrollTimer.stopTimer();
    // The watcher detaches from the content in its destructor, so it goes while the content still
    // exists.
    mouseWatcher.reset();

    if (content != nullptr)
    {
        content->removeComponentListener (this);
        content->removeMouseListener (&middlePanner);
    }

    currentHolder.reset();
    content.reset();
    pendingNewContent.reset();
    zoomListeners.clear();
    hBar.removeListener (this);
    vBar.removeListener (this);
    hBar.setLookAndFeel (nullptr);
    vBar.setLookAndFeel (nullptr);
    masterReference.clear();
}

void ZoomableViewport::applyZoom (float z)
{
    // Limited from above only; the lower limit is left to the callers, and placeContent does
    // nothing for a zoom of 0 or less.
    zoomFactor = juce::jmin (z, maxZoom);

    if (content != nullptr)
        content->setTransform (juce::AffineTransform::scale (zoomFactor));

    // The scaled content has a new size: the bars' thumbs and limits follow it at once.
    placeContent();
    refreshScrollbars();
}

void ZoomableViewport::setZoomFactor (float z, juce::Point<float> centre)
{
    zoomSetSinceFirstLayout = true;
    applyZoom (z);

    // A centre at the origin counts as none: the bars then stay as applyZoom left them.
    if (content != nullptr && ! centre.isOrigin())
    {
        const auto W = (double) getWidth(), H = (double) getHeight();
        const auto C = (double) content->getWidth() * zoomFactor, Ch = (double) content->getHeight() * zoomFactor;
        // Puts the given point in the middle of the view. The point is in unscaled content
        // coordinates, so it is multiplied by the zoom here.
        const auto ux = getStartForContentPoint (W * 0.5, zoomFactor * centre.x, W, C);
        const auto uy = getStartForContentPoint (H * 0.5, zoomFactor * centre.y, H, Ch);
        hBar.setCurrentRange (ux, hBar.getCurrentRangeSize(), juce::sendNotificationSync);
        vBar.setCurrentRange (uy, vBar.getCurrentRangeSize(), juce::sendNotificationSync);
        placeContent();
    }

    // Runs backwards, so a listener that removes itself during the call makes the loop skip no
    // other one. Listeners that are gone read as null.
    for (int i = zoomListeners.size(); --i >= 0;)
        if (auto* l = zoomListeners[i].get())
            l->zoomChanged (zoomFactor);
}

bool ZoomableViewport::changeZoom (bool zoomIn)
{
    const auto z = juce::jlimit (minZoom, maxZoom, zoomIn ? zoomFactor * 1.1f : zoomFactor / 1.1f);

    // At a limit the clamped value equals the current zoom; false tells the caller that nothing
    // changed, and no listener is called.
    if (z == zoomFactor)
        return false;

    setZoomFactor (z);
    return true;
}

void ZoomableViewport::zoomToRectangle (juce::Rectangle<int> r)
{
    if (r.isEmpty())
        return;

    // The tighter axis decides, so the whole rectangle fits: 400 x 200 in a view of 800 x 600
    // gives min (2, 3) = 2, if maxZoom allows it. With minZoom as the floor, a very large
    // rectangle may still stick out.
    const auto z = juce::jmax (minZoom, juce::jmin ((float) getWidth() / (float) r.getWidth(),
                                                    (float) getHeight() / (float) r.getHeight(), maxZoom));
    setZoomFactor (z, r.getCentre().toFloat());
}

void ZoomableViewport::centerCanvas()
{
    setZoomFactor (1.0f);

    if (content != nullptr && content->getWidth() > 0 && content->getHeight() > 0)
    {
        // Both bars in the middle, their thumbs fitted to the content: it sits centred.
        setBarRanges (0.5, 0.5);
        placeContent();
    }
    else
    {
        if (content != nullptr)
            content->setTopLeftPosition ((getWidth() - content->getWidth()) / 2, (getHeight() - content->getHeight()) / 2);

        for (auto* bar : { &hBar, &vBar })
        {
            const auto limits = bar->getRangeLimit();
            const auto start = juce::jlimit (limits.getStart(), limits.getEnd(), 0.5);
            // No notification: scrollBarMoved would call placeContent, which would replace the
            // position just set. With limits 0 to 1.2 the thumb covers 0.5 to 0.7.
            bar->setCurrentRange (start, juce::jmin (0.2, limits.getEnd() - start), juce::dontSendNotification);
        }
    }

    // Until the next mouse move, refreshScrollbars uses the middle of the view as its fixed point.
    if (mouseWatcher != nullptr)
        mouseWatcher->setToMidPoint();
}

juce::Rectangle<int> ZoomableViewport::getViewArea() const
{
    // The part the bars do not cover; scrollToShow brings areas into this rectangle.
    return getLocalBounds().withTrimmedRight (scrollBarWidth).withTrimmedBottom (scrollBarWidth);
}

void ZoomableViewport::scrollToShow (juce::Rectangle<int> areaInContent)
{
    if (content == nullptr || areaInContent.isEmpty())
        return;

    const auto shown = getLocalArea (content.get(), areaInContent.toFloat());
    const auto view = getViewArea().toFloat();

    // How far the content moves along one axis: none while the area lies inside the view, else
    // the least that brings it in (its start first when it is larger than the view).
    const auto shift = [] (float start, float size, float viewStart, float viewSize) {
        if (start < viewStart || size > viewSize)
            return viewStart - start;

        // In a view from 0 to 400, an area from 450 to 500 gives min (0, 400 - 500) = -100, and
        // one from 100 to 150 gives 0.
        return juce::jmin (0.0f, viewStart + viewSize - (start + size));
    };

    const auto dx = shift (shown.getX(), shown.getWidth(), view.getX(), view.getWidth());
    const auto dy = shift (shown.getY(), shown.getHeight(), view.getY(), view.getHeight());

    // The content's edge in the view is its position times the zoom (placeContent).
    const auto position = content->getPosition();
    const auto scroll = [this] (juce::ScrollBar& bar, float d, int viewSize, int contentSize, int edge) {
        // A scaled point of 0 is the content's edge itself, so this asks for the start that moves
        // the edge by d. An axis that needs no move keeps its bar untouched.
        if (d != 0.0f)
            bar.setCurrentRangeStart (getStartForContentPoint ((double) edge * zoomFactor + d, 0.0, viewSize, contentSize * (double) zoomFactor),
                                      juce::sendNotificationSync);
    };

    // Takes the full width and not that of the view area, because placeContent maps the starts
    // over the full width.
    scroll (hBar, dx, getWidth(), content->getWidth(), position.x);
    scroll (vBar, dy, getHeight(), content->getHeight(), position.y);
}

void ZoomableViewport::addZoomListener (ZoomListener* l)
{
    if (l != nullptr && ! zoomListeners.contains (l))
        zoomListeners.add (l);
}

void ZoomableViewport::removeZoomListener (ZoomListener* l)
{
    zoomListeners.removeAllInstancesOf (l);
}

void ZoomableViewport::placeContent()
{
    if (content == nullptr || zoomFactor <= 0.0f)
        return;

    const auto W = (double) getWidth(), H = (double) getHeight();
    const auto C = (double) content->getWidth() * zoomFactor, Ch = (double) content->getHeight() * zoomFactor;
    const auto x = getContentEdgeForStart (hBar.getCurrentRangeStart(), W, C);
    const auto y = getContentEdgeForStart (vBar.getCurrentRangeStart(), H, Ch);
    // The transform scales the position along with the content, hence the division: at zoom 2 an
    // edge wanted at -300 needs a position of -150.
    content->setTopLeftPosition (juce::roundToInt (x / zoomFactor), juce::roundToInt (y / zoomFactor));
}

void ZoomableViewport::refreshScrollbars()
{
    // A content without a size would make setBarRanges divide by zero.
    if (content == nullptr || mouseWatcher == nullptr || content->getWidth() <= 0 || content->getHeight() <= 0)
        return;

    const auto W = (double) getWidth(), H = (double) getHeight();
    const auto C = (double) content->getWidth() * zoomFactor, Ch = (double) content->getHeight() * zoomFactor;

    // The content point under the mouse stays there. It is taken now, not at the last mouse
    // move: the view may have been scrolled since (wheel, bars, a reveal), and a point kept
    // from before would move the view back to where it was then.
    const auto mouse = mouseWatcher->mousePos;
    const auto point = content->getLocalPoint (this, mouse);

    setBarRanges (getStartForContentPoint (mouse.x, point.x * zoomFactor, W, C),
                  getStartForContentPoint (mouse.y, point.y * zoomFactor, H, Ch));
}

// Needs a content with a size and a zoom above 0. The limits are set before the ranges, because a
// bar fits its range into its current limits; the synchronous notifications then place the
// content.
void ZoomableViewport::setBarRanges (double ux, double uy)
{
    const auto W = (double) getWidth(), H = (double) getHeight();
    const auto C = (double) content->getWidth() * zoomFactor, Ch = (double) content->getHeight() * zoomFactor;
    // The thumb shows the visible share but at least 0.3: W = 400 gives 0.4 for C = 1000, and 0.3
    // instead of 0.2 for C = 2000. Limits up to 1 + thumb let the start reach exactly 1.
    const auto thumbX = juce::jmax (W / C, 0.3), thumbY = juce::jmax (H / Ch, 0.3);

    hBar.setRangeLimits ({ 0.0, 1.0 + thumbX }, juce::dontSendNotification);
    vBar.setRangeLimits ({ 0.0, 1.0 + thumbY }, juce::dontSendNotification);
    hBar.setCurrentRange (ux, thumbX, juce::sendNotificationSync);
    vBar.setCurrentRange (uy, thumbY, juce::sendNotificationSync);
    xDragger.setLimits (hBar.getRangeLimit());
    yDragger.setLimits (vBar.getRangeLimit());
}

// The start at which the content's edge would lie at the mouse. Only differences of it matter to a
// drag: with W = 400 and C = 1000 the span is 1200, so 120 pixels to the right give -0.1, which
// moves the content by the same 120 pixels.
double ZoomableViewport::getNormalisedMousePosition (bool horizontal, float mouse) const
{
    const auto W = (double) (horizontal ? getWidth() : getHeight());
    const auto C = content != nullptr ? (double) (horizontal ? content->getWidth() : content->getHeight()) * zoomFactor : 0.0;
    const auto e = 0.25 * W - C;
    const auto span = 0.75 * W - e;
    return span > 0.0 ? 1.0 - ((double) mouse - e) / span : 0.0;
}

void ZoomableViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isCommandDown())
    {
        const auto z = wheel.deltaY > 0.0f ? zoomFactor * 1.15f : zoomFactor / 1.15f;
        setZoomFactor (juce::jlimit (minZoom, maxZoom, z));
        return;
    }

    // Switches off scrolling alone; zooming with the command key has already been handled above.
    if (! mouseWheelScroll)
        return;

    // The same change of start moves a larger content further, so the step shrinks with the zoom:
    // a delta of 0.5 changes the start by 0.05 at zoom 1 and by 0.025 at zoom 4.
    const auto s = std::sqrt ((double) zoomFactor);

    if (e.mods.isShiftDown())
    {
        // With shift held, the vertical wheel drives the horizontal bar and the vertical bar stays
        // put.
        hBar.setCurrentRangeStart (clampStart (hBar, hBar.getCurrentRangeStart() - wheel.deltaY * 0.1 / s), juce::sendNotificationAsync);
        return;
    }

    hBar.setCurrentRangeStart (clampStart (hBar, hBar.getCurrentRangeStart() - wheel.deltaX * 0.1 / s), juce::sendNotificationAsync);
    vBar.setCurrentRangeStart (clampStart (vBar, vBar.getCurrentRangeStart() - wheel.deltaY * 0.1 / s), juce::sendNotificationAsync);
}

void ZoomableViewport::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    normDragStartX = getNormalisedMousePosition (true, e.position.x);
    normDragStartY = getNormalisedMousePosition (false, e.position.y);
    scrollPosDragStartX = hBar.getCurrentRangeStart();
    scrollPosDragStartY = vBar.getCurrentRangeStart();

    // Clamped like every other zoom: a pinch never takes the zoom towards 0.
    setZoomFactor (juce::jlimit (minZoom, maxZoom, zoomFactor * scaleFactor));
}

void ZoomableViewport::mouseDown (const juce::MouseEvent& e)
{
    normDragStartX = getNormalisedMousePosition (true, e.position.x);
    normDragStartY = getNormalisedMousePosition (false, e.position.y);
    scrollPosDragStartX = hBar.getCurrentRangeStart();
    scrollPosDragStartY = vBar.getCurrentRangeStart();

    for (auto [a, start] : { std::pair<Animator*, double> { &xDragger, scrollPosDragStartX }, { &yDragger, scrollPosDragStartY } })
    {
        // Wheel or bars may have scrolled since the last drag, so the animator takes the bar's
        // current start before beginDrag(), which remembers it as the base for drag(). Without
        // this the content would jump back to the old position.
        a->endDrag();
        a->setPosition (start);
        a->beginDrag();
        a->behaviour.setFriction (0.92);
        // Higher than the constructor's 0.05, so the glide after a release ends sooner.
        a->behaviour.setMinimumVelocity (0.12);
    }
}

void ZoomableViewport::mouseDrag (const juce::MouseEvent& e)
{
    if (! (dragToScroll || e.mods.isMiddleButtonDown()))
        return;

    // drag() expects the distance from the press, not from the previous event, so the normalised
    // position at mouse-down is subtracted.
    xDragger.drag (getNormalisedMousePosition (true, e.position.x) - normDragStartX);
    yDragger.drag (getNormalisedMousePosition (false, e.position.y) - normDragStartY);
}

void ZoomableViewport::mouseUp (const juce::MouseEvent&)
{
    // The released button is no longer in the modifiers: every press ends its drag (one
    // that did not pan ends with no momentum).
    xDragger.endDrag();
    yDragger.endDrag();
}

void ZoomableViewport::positionChanged (Animator& a, double p)
{
    auto& bar = &a == &xDragger ? hBar : vBar;
    // The animators' limits include the thumb and reach beyond 1, so the position is clamped to
    // the bar's largest start here.
    bar.setCurrentRangeStart (clampStart (bar, p), juce::sendNotificationAsync);
}

void ZoomableViewport::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    // During a change of content the old component is hidden and its fading picture is painted in
    // its place.
    if (content != nullptr && ! content->isVisible() && swapImage.isValid())
    {
        g.setOpacity (swapAlpha);
        g.drawImage (swapImage, swapBounds);
    }
}

void ZoomableViewport::resized()
{
    dark->setBounds (getLocalBounds());
    vBar.setBounds (getWidth() - scrollBarWidth, 0, scrollBarWidth, getHeight());
    hBar.setBounds (0, getHeight() - scrollBarWidth, getWidth() - scrollBarWidth, scrollBarWidth);

    // The bars fit the new view at once; the first layout also centres the content (posted:
    // the owner may still size it), unless a zoom was set meanwhile (the owner's own, or an
    // animation's first steps), which it would undo.
    if (! firstResize)
    {
        firstResize = true;
        zoomSetSinceFirstLayout = false;
        // The view may be deleted before the posted call runs; the safe pointer is then null.
        juce::Component::SafePointer<ZoomableViewport> safe (this);
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr && ! safe->zoomSetSinceFirstLayout)
                safe->centerCanvas();
        });
    }

    refreshScrollbars();
}

void ZoomableViewport::scrollBarMoved (juce::ScrollBar*, double)
{
    placeContent();
}

void ZoomableViewport::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // placeContent moves the content and so comes back here; reacting to size changes alone keeps
    // the two from calling each other.
    if (wasResized && &c == content.get())
        refreshScrollbars();
}

void ZoomableViewport::setScrollOnDragEnabled (bool shouldBeEnabled)
{
    dragToScroll = shouldBeEnabled;
    setMouseCursor (shouldBeEnabled ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

// Passes the event to the edge-scroll timer of the closest ZoomableViewport around the event's
// component; without one nothing happens. The result is false in every case.
bool ZoomableViewport::forwardToHolder (const juce::MouseEvent& e, bool isMouseUp)
{
    if (auto* c = e.eventComponent)
        if (auto* vp = c->findParentComponentOfClass<ZoomableViewport>())
            vp->dragScrollTimer.forward (e, isMouseUp);

    return false;
}

//==============================================================================
void ZoomableViewport::setNewContent (juce::Component* newContent, juce::Component* target)
{
    // With nothing to fade out, the new content is shown at once. It must not be null on this
    // path. Before the first layout the bars are left alone, as resized() will fit them.
    if (content == nullptr)
    {
        content.reset (newContent);
        addAndMakeVisible (*content);
        content->addComponentListener (this);
        content->addMouseListener (&middlePanner, true);
        mouseWatcher->refresh();

        if (firstResize)
            refreshScrollbars();

        return;
    }

    // Taken before the content is hidden and at the current zoom, so the picture matches what was
    // on screen.
    swapImage = content->createComponentSnapshot (content->getLocalBounds(), true, zoomFactor);
    swapBounds = content->getBoundsInParent().toFloat();
    swapScale = 1.005f;
    swapAlpha = 1.0f;
    content->setVisible (false);
    startTimer (swapStepMs);

    pendingNewContent.reset (newContent);

    // The rectangle to zoom onto, in the old content's coordinates, taken now.
    const auto zoomArea = target != nullptr ? content->getLocalArea (target, target->getLocalBounds()) : content->getLocalBounds();
    juce::Component::SafePointer<ZoomableViewport> safe (this);

    juce::Timer::callAfterDelay (zoomOntoTargetMs, [safe, zoomArea]
                                 {
                                     if (safe != nullptr)
                                         safe->zoomToRectangle (zoomArea);
                                 });

    juce::Timer::callAfterDelay (showNewContentMs, [safe]
                                 {
                                     auto* vp = safe.getComponent();

                                     // When a second change starts before the first is done, the
                                     // earlier callback installs the newest content and the later
                                     // one finds nothing pending.
                                     if (vp == nullptr || vp->pendingNewContent == nullptr)
                                         return;

                                     // Both listeners come off first, since the assignment below
                                     // deletes the old content.
                                     vp->content->removeComponentListener (vp);
                                     vp->content->removeMouseListener (&vp->middlePanner);
                                     vp->content = std::move (vp->pendingNewContent);
                                     vp->addAndMakeVisible (*vp->content, 0);
                                     vp->content->addComponentListener (vp);
                                     vp->content->addMouseListener (&vp->middlePanner, true);

                                     // Called before the final zoom, so a size the function gives
                                     // the content is the one zoomed to.
                                     if (vp->contentFunction)
                                         vp->contentFunction (vp->content.get());

                                     vp->swapImage = {};
                                     // Starts at the alpha the old picture has faded to, so the
                                     // new content does not flash up at full strength;
                                     // timerCallback raises it from there.
                                     vp->content->setAlpha (vp->swapAlpha);
                                     vp->content->setVisible (true);
                                     vp->mouseWatcher->refresh();
                                     vp->zoomToRectangle (vp->content->getLocalBounds());
                                 });
}

void ZoomableViewport::timerCallback()
{
    const auto c = swapBounds.getCentre();
    swapBounds = swapBounds.withSizeKeepingCentre (swapBounds.getWidth() * swapScale, swapBounds.getHeight() * swapScale)
                     .withCentre (c);

    // The content's visibility selects the phase. While it is hidden the picture fades by 0.9 a
    // step, about 16 steps or down to roughly 0.19 in 500 ms; once the new content shows, alpha
    // grows by 1.2 a step and reaches 1 after about 10 more.
    if (content != nullptr && content->isVisible())
    {
        swapAlpha *= 1.2f;
        content->setAlpha (juce::jmin (1.0f, swapAlpha));

        if (swapAlpha >= 1.0f)
            stopTimer();
    }
    else
    {
        swapAlpha *= 0.9f;
    }

    repaint();
}

//==============================================================================
void ZoomableViewport::setCurrentModalWindow (juce::Component* c, juce::Rectangle<int> targetArea)
{
    // An earlier popup goes first, so at most one exists at a time; a null component just closes
    // it.
    currentHolder.reset();

    if (c != nullptr)
    {
        currentHolder = std::make_unique<Holder> (c, targetArea);
        addAndMakeVisible (*currentHolder);

        const auto W = (float) getWidth(), H = (float) getHeight();
        // The popup grows more slowly than the zoom, keeps a margin where it can, and is not
        // shrunk below its own size. In a view of 850 x 650 at zoom 2, a holder of 320 x 252 gets
        // min (2.38, 2.5, 1.62) = 1.62.
        const auto f = juce::jmax (juce::jmin ((H - 50.0f) / (float) currentHolder->getHeight(),
                                               (W - 50.0f) / (float) currentHolder->getWidth(), std::pow (zoomFactor, 0.7f)),
                                   1.0f);
        currentHolder->setTransform (juce::AffineTransform::scale (f));
        // Has to follow setTransform, because it uses the transform to find the centre.
        currentHolder->updatePosition();

        // The frosted background: what lies under the popup, halved and blurred.
        currentHolder->setVisible (false);
        auto under = createComponentSnapshot (currentHolder->getBoundsInParent().getIntersection (getLocalBounds()), true, 1.0f);
        currentHolder->setVisible (true);

        if (under.isValid())
        {
            under = under.rescaled (juce::jmax (1, under.getWidth() / 2), juce::jmax (1, under.getHeight() / 2));
            ImageEffects::applyStackBlur (under, 20);
        }

        currentHolder->setBackground (under);
        currentHolder->onMove = [this]
        {
            dark->holderBounds = currentHolder != nullptr ? currentHolder->getBoundsInParent() : juce::Rectangle<int>();
            dark->repaint();
        };

        // JUCE expects a component to be showing when it takes the keyboard focus.
        if (currentHolder->isShowing())
            currentHolder->grabKeyboardFocus();
    }
    else if (content != nullptr && content->isShowing())
    {
        content->grabKeyboardFocus();
    }

    // Done for opening and closing alike: without a holder the shadow bounds are empty and the
    // veil is hidden.
    dark->targetArea = targetArea.toFloat();
    dark->holderBounds = currentHolder != nullptr ? currentHolder->getBoundsInParent() : juce::Rectangle<int>();
    dark->setVisible (currentHolder != nullptr);
    dark->repaint();

    if (currentHolder != nullptr)
        dark->toBehind (currentHolder.get());
}

// Gives the component passed to setCurrentModalWindow, not the holder that frames it.
juce::Component* ZoomableViewport::getCurrentModalWindow() const
{
    return currentHolder != nullptr ? currentHolder->content.get() : nullptr;
}

} // namespace quor
