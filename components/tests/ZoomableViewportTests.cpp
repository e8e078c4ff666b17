#include "WidgetTestSupport.h"
#include "components/floating_tiles/ZoomableViewport.h"

#include <gtest/gtest.h>

#include <memory>

namespace quor
{
namespace
{

juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = {},
                          juce::Point<float> down = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, 1, dragged);
}

juce::MouseWheelDetails wheel (float dx, float dy)
{
    juce::MouseWheelDetails w {};
    w.deltaX = dx;
    w.deltaY = dy;
    return w;
}

struct CountingZoomListener : public ZoomableViewport::ZoomListener
{
    void zoomChanged (float z) override
    {
        last = z;
        ++count;
    }

    float last = 0.0f;
    int count = 0;
};

struct Content : public juce::Component
{
    Content (int w, int h, bool* deletedFlag = nullptr) : flag (deletedFlag) { setSize (w, h); }
    ~Content() override
    {
        if (flag != nullptr)
            *flag = true;
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::orange); }
    bool* flag;
};

// A 400 x 300 viewport over content of the given size, centred as after its first resize.
std::unique_ptr<ZoomableViewport> makeViewport (int cw, int ch, bool* deleted = nullptr)
{
    auto vp = std::make_unique<ZoomableViewport> (new Content (cw, ch, deleted));
    vp->setSize (400, 300);
    test::pumpUntil ([&] { return vp->getHorizontalScrollBar().getCurrentRangeStart() == 0.5; }, 2000);
    return vp;
}

TEST (ZoomableViewport, TheScrollConventionPutsTheEdgesAt75And25Percent)
{
    // u = 0: the left edge at 75 % of the view; u = 1: the right edge at 25 %; between: linear.
    EXPECT_DOUBLE_EQ (ZoomableViewport::getContentEdgeForStart (0.0, 400.0, 800.0), 300.0);
    EXPECT_DOUBLE_EQ (ZoomableViewport::getContentEdgeForStart (1.0, 400.0, 800.0) + 800.0, 100.0);
    EXPECT_DOUBLE_EQ (ZoomableViewport::getContentEdgeForStart (0.5, 400.0, 800.0), -200.0); // centred
    EXPECT_DOUBLE_EQ (ZoomableViewport::getContentEdgeForStart (0.0, 300.0, 100.0), 225.0);
    EXPECT_DOUBLE_EQ (ZoomableViewport::getContentEdgeForStart (1.0, 300.0, 100.0) + 100.0, 75.0);

    // The inverse: the bar start that puts a content point at a view position.
    for (double u : { 0.0, 0.3, 1.0, 1.2 })
    {
        const auto edge = ZoomableViewport::getContentEdgeForStart (u, 400.0, 800.0);
        EXPECT_NEAR (ZoomableViewport::getStartForContentPoint (edge + 123.0, 123.0, 400.0, 800.0), u, 1e-12);
    }
}

TEST (ZoomableViewport, ContentFollowsTheBarsAndCentres)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto vp = makeViewport (800, 600);
    auto* c = vp->getContentComponent();
    EXPECT_EQ (c->getPosition(), juce::Point<int> (-200, -150)); // centred
    EXPECT_FLOAT_EQ (vp->getZoomFactor(), 1.0f);

    vp->getHorizontalScrollBar().setCurrentRangeStart (0.0, juce::sendNotificationSync);
    EXPECT_EQ (c->getX(), 300);
    vp->getVerticalScrollBar().setCurrentRangeStart (0.0, juce::sendNotificationSync);
    EXPECT_EQ (c->getY(), 225);

    // At zoom 2 the transform scales the content, and its position is divided by the zoom.
    vp->setZoomFactor (2.0f, { 400.0f, 300.0f });
    EXPECT_EQ (c->getTransform().mat00, 2.0f); // a plain scale: its x factor
    const auto centreOnScreen = c->getBoundsInParent().getCentre();
    EXPECT_NEAR (centreOnScreen.x, 200, 2); // the content centre in the middle of the view
    EXPECT_NEAR (centreOnScreen.y, 150, 2);

    EXPECT_EQ (vp->getVerticalScrollBar().getBounds(), juce::Rectangle<int> (386, 0, 14, 300));
    EXPECT_EQ (vp->getHorizontalScrollBar().getBounds(), juce::Rectangle<int> (0, 286, 386, 14));
}

TEST (ZoomableViewport, ZoomIsClampedEverywhere)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto vp = makeViewport (800, 600);
    CountingZoomListener listener;
    vp->addZoomListener (&listener);
    vp->addZoomListener (&listener);
    const auto cmd = juce::ModifierKeys (juce::ModifierKeys::commandModifier);

    vp->setZoomFactor (3.0f);
    vp->mouseWheelMove (eventAt (*vp, { 100.0f, 100.0f }, cmd), wheel (0.0f, 1.0f));
    EXPECT_FLOAT_EQ (vp->getZoomFactor(), 3.0f);
    EXPECT_FALSE (vp->changeZoom (true));
    vp->setZoomFactor (10.0f);
    EXPECT_FLOAT_EQ (vp->getZoomFactor(), 3.0f); // never above the maximum

    vp->setZoomFactor (0.25f);
    vp->mouseWheelMove (eventAt (*vp, { 100.0f, 100.0f }, cmd), wheel (0.0f, -1.0f));
    EXPECT_FLOAT_EQ (vp->getZoomFactor(), 0.25f);
    EXPECT_FALSE (vp->changeZoom (false));

    EXPECT_TRUE (vp->changeZoom (true));
    EXPECT_FLOAT_EQ (vp->getZoomFactor(), 0.275f);
    vp->mouseWheelMove (eventAt (*vp, { 100.0f, 100.0f }, cmd), wheel (0.0f, 1.0f));
    EXPECT_FLOAT_EQ (vp->getZoomFactor(), 0.275f * 1.15f);

    // A pinch stays inside 0.25 .. maximum as well.
    vp->mouseMagnify (eventAt (*vp, { 100.0f, 100.0f }), 0.01f);
    EXPECT_FLOAT_EQ (vp->getZoomFactor(), 0.25f);
    vp->mouseMagnify (eventAt (*vp, { 100.0f, 100.0f }), 100.0f);
    EXPECT_FLOAT_EQ (vp->getZoomFactor(), 3.0f);
    vp->mouseMagnify (eventAt (*vp, { 100.0f, 100.0f }), 0.5f);
    EXPECT_FLOAT_EQ (vp->getZoomFactor(), 1.5f);

    EXPECT_EQ (listener.last, 1.5f);
    const int told = listener.count;
    vp->removeZoomListener (&listener);
    vp->setZoomFactor (1.0f);
    EXPECT_EQ (listener.count, told);

    // zoomToRectangle fills the view with the area.
    vp->zoomToRectangle ({ 0, 0, 200, 100 });
    EXPECT_FLOAT_EQ (vp->getZoomFactor(), 2.0f);
    vp->zoomToRectangle ({ 0, 0, 4000, 4000 });
    EXPECT_FLOAT_EQ (vp->getZoomFactor(), 0.25f);
}

TEST (ZoomableViewport, WheelScrollingAndDragPanning)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto vp = makeViewport (800, 600);
    auto& h = vp->getHorizontalScrollBar();
    auto& v = vp->getVerticalScrollBar();
    const auto h0 = h.getCurrentRangeStart(), v0 = v.getCurrentRangeStart();

    vp->setMouseWheelScrollEnabled (false);
    vp->mouseWheelMove (eventAt (*vp, { 100.0f, 100.0f }), wheel (0.5f, 0.5f));
    EXPECT_EQ (h.getCurrentRangeStart(), h0);
    EXPECT_EQ (v.getCurrentRangeStart(), v0);

    vp->setMouseWheelScrollEnabled (true);
    vp->mouseWheelMove (eventAt (*vp, { 100.0f, 100.0f }), wheel (0.5f, -1.0f));
    EXPECT_DOUBLE_EQ (h.getCurrentRangeStart(), h0 - 0.05);
    EXPECT_DOUBLE_EQ (v.getCurrentRangeStart(), v0 + 0.1);

    // With shift the vertical wheel moves the horizontal bar.
    vp->mouseWheelMove (eventAt (*vp, { 100.0f, 100.0f }, juce::ModifierKeys::shiftModifier), wheel (0.0f, 1.0f));
    EXPECT_DOUBLE_EQ (h.getCurrentRangeStart(), h0 - 0.15);

    auto dragBy = [&] (juce::ModifierKeys mods, float dx)
    {
        const juce::Point<float> from (200.0f, 150.0f), to (200.0f + dx, 150.0f);
        vp->mouseDown (eventAt (*vp, from, mods, from));
        vp->mouseDrag (eventAt (*vp, to, mods, from, true));
        vp->mouseUp (eventAt (*vp, to, {}, from, true));
        test::pumpMessages (50);
    };

    // Drag-to-pan off: a left drag leaves the content, a middle drag moves it with the mouse.
    vp->setScrollOnDragEnabled (false);
    test::pumpMessages (50); // the wheel's bar moves place the content asynchronously
    const auto x0 = vp->getContentComponent()->getX();
    dragBy (juce::ModifierKeys::leftButtonModifier, 100.0f);
    EXPECT_EQ (vp->getContentComponent()->getX(), x0);
    dragBy (juce::ModifierKeys::middleButtonModifier, 100.0f);
    EXPECT_TRUE (test::pumpUntil ([&] { return vp->getContentComponent()->getX() >= x0 + 99; }, 3000));

    vp->setScrollOnDragEnabled (true);
    const auto x1 = vp->getContentComponent()->getX();
    dragBy (juce::ModifierKeys::leftButtonModifier, -50.0f);
    EXPECT_TRUE (test::pumpUntil ([&] { return vp->getContentComponent()->getX() <= x1 - 49; }, 3000));
}

TEST (ZoomableViewport, ThumbsAreAtLeastAThirdOfTheBar)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    const struct { int w, h; double thumbX; } cases[] = {
        { 1200, 900, 1.0 / 3.0 },     // 3 times: the view over the content
        { 1334, 1000, 0.3 },          // 3 1/3 times: 0.3
        { 4000, 3000, 0.3 },          // larger: still 0.3, not less
        { 200, 150, 2.0 },            // smaller than the view: longer than 1
    };

    for (const auto& c : cases)
    {
        auto vp = makeViewport (c.w, c.h);
        vp->getContentComponent()->setSize (c.w, c.h + 1); // a resize recomputes the bars
        EXPECT_NEAR (vp->getHorizontalScrollBar().getCurrentRangeSize(), c.thumbX, 1e-3) << c.w;
        EXPECT_NEAR (vp->getHorizontalScrollBar().getRangeLimit().getEnd(), 1.0 + c.thumbX, 1e-3) << c.w;
    }
}

TEST (ZoomableViewport, AClickOnTheDarkAreaDeletesThePopup)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto vp = makeViewport (800, 600);
    bool popupDeleted = false;
    auto* popup = new Content (200, 100, &popupDeleted);
    popup->setName ("Settings");

    vp->setCurrentModalWindow (popup, { 10, 10, 50, 20 });
    ASSERT_EQ (vp->getCurrentModalWindow(), popup);
    auto* holder = vp->getPopupHolder();
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (holder->getWidth(), 220);
    EXPECT_EQ (holder->getHeight(), 152);
    EXPECT_EQ (popup->getBounds(), juce::Rectangle<int> (10, 42, 200, 100));
    EXPECT_EQ (holder->getBoundsInParent().getCentre(), juce::Point<int> (200, 150));
    EXPECT_TRUE (vp->getDarkArea()->isVisible());

    // On screen: darkened content around the popup, the popup's own frame in the middle.
    const auto shot = test::paintToImage (*vp);
    const auto outside = shot.getPixelAt (380, 20), content = juce::Colours::orange;
    EXPECT_LT (outside.getBrightness(), content.getBrightness() * 0.75f);
    EXPECT_GT (outside.getBrightness(), 0.1f);
    EXPECT_NE (shot.getPixelAt (200, 150), shot.getPixelAt (380, 20));

    // A resize of the shown component resizes the popup.
    popup->setSize (100, 50);
    EXPECT_EQ (holder->getWidth(), 120);

    vp->getDarkArea()->mouseDown (eventAt (*vp->getDarkArea(), { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (popupDeleted);
    EXPECT_EQ (vp->getPopupHolder(), nullptr);
    EXPECT_FALSE (vp->getDarkArea()->isVisible());
}

TEST (ZoomableViewport, EdgeScrollingWaitsForTheInnerArea)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto vp = makeViewport (800, 600);
    auto* c = vp->getContentComponent();

    auto forwardAt = [&] (juce::Point<int> inViewport, bool up = false)
    {
        const auto p = c->getLocalPoint (vp.get(), inViewport).toFloat();
        ZoomableViewport::forwardToHolder (eventAt (*c, p, juce::ModifierKeys::leftButtonModifier, p, true), up);
    };

    // The bands are min (400, 300) / 6 = 50 px wide: a drag that starts in one does nothing.
    forwardAt ({ 395, 150 });
    EXPECT_FALSE (vp->isEdgeScrolling());

    forwardAt ({ 200, 150 }); // the inner area arms it
    EXPECT_FALSE (vp->isEdgeScrolling());
    const auto start = vp->getHorizontalScrollBar().getCurrentRangeStart();
    forwardAt ({ 395, 150 });
    EXPECT_TRUE (vp->isEdgeScrolling());
    ASSERT_TRUE (test::pumpUntil ([&] { return vp->getHorizontalScrollBar().getCurrentRangeStart() > start + 0.01; }, 3000));

    forwardAt ({ 395, 150 }, true);
    EXPECT_FALSE (vp->isEdgeScrolling());
}

TEST (ZoomableViewport, NewContentReplacesTheOldAfterTheAnimation)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    bool oldDeleted = false;
    auto vp = makeViewport (800, 600, &oldDeleted);
    juce::Component* told = nullptr;
    vp->contentFunction = [&told] (juce::Component* c) { told = c; };

    auto* next = new Content (400, 300);
    vp->setNewContent (next);
    EXPECT_FALSE (oldDeleted);
    EXPECT_FALSE (vp->getContentComponent()->isVisible()); // the snapshot fades out instead

    ASSERT_TRUE (test::pumpUntil ([&] { return vp->getContentComponent() == next; }, 5000));
    EXPECT_TRUE (oldDeleted);
    EXPECT_EQ (told, next);
    EXPECT_TRUE (next->isVisible());
    EXPECT_FLOAT_EQ (vp->getZoomFactor(), 1.0f); // 400 x 300 fits the view exactly

    // A viewport deleted while a swap waits: the delayed steps do nothing.
    vp->setNewContent (new Content (100, 100));
    vp.reset();
    test::pumpMessages (700);
}

// What the view shows of the content (less the scroll bars), in content coordinates.
juce::Rectangle<int> shownArea (ZoomableViewport& vp)
{
    const auto view = vp.getLocalBounds().withTrimmedRight (ZoomableViewport::scrollBarWidth).withTrimmedBottom (ZoomableViewport::scrollBarWidth);
    return vp.getContentComponent()->getLocalArea (&vp, view);
}

TEST (ZoomableViewport, ScrollToShowMovesTheLeastThatShowsTheArea)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Areas of a 2000 x 1500 content around what the view shows of its top left part, each
    // with the edge of the view it must end at (none: the view stays).
    enum Edge { stays, right, bottom, left, top, topLeft };
    const struct { const char* name; juce::Rectangle<int> area; Edge edge; } cases[] = {
        { "inside", { 40, 40, 60, 30 }, stays },
        { "right", { 1500, 40, 80, 40 }, right },
        { "below", { 40, 1300, 80, 40 }, bottom },
        { "right and below", { 1500, 1300, 80, 40 }, bottom },
        { "left", { 0, 40, 60, 30 }, left },
        { "above", { 40, 0, 60, 30 }, top },
        { "larger than the view", { 600, 500, 1300, 990 }, topLeft },
    };

    for (const auto zoom : { 0.5f, 1.0f, 2.0f })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at zoom " + juce::String (zoom));
            auto vp = makeViewport (2000, 1500);
            vp->setZoomFactor (zoom);

            // The view's top left at content (20, 20) (content (0, 0) left of and above it).
            const auto z = (double) zoom;
            vp->getHorizontalScrollBar().setCurrentRangeStart (ZoomableViewport::getStartForContentPoint (0.0, 20.0 * z, 400.0, 2000.0 * z),
                                                               juce::sendNotificationSync);
            vp->getVerticalScrollBar().setCurrentRangeStart (ZoomableViewport::getStartForContentPoint (0.0, 20.0 * z, 300.0, 1500.0 * z),
                                                             juce::sendNotificationSync);
            const auto area = c.area;
            const auto before = shownArea (*vp);
            ASSERT_EQ (before.contains (area), c.edge == stays) << before.toString();

            vp->scrollToShow (area);
            const auto after = shownArea (*vp);
            EXPECT_FLOAT_EQ (vp->getZoomFactor(), zoom);
            const auto slack = 2; // the content's position is rounded to whole pixels of its own

            if (c.edge == topLeft)
            {
                EXPECT_LE (std::abs (after.getX() - area.getX()), slack) << after.toString();
                EXPECT_LE (std::abs (after.getY() - area.getY()), slack) << after.toString();
                continue;
            }

            EXPECT_TRUE (after.expanded (slack).contains (area)) << area.toString() << " in " << after.toString();

            switch (c.edge)
            {
                case stays:   EXPECT_EQ (after, before); break;
                case right:   EXPECT_LE (std::abs (after.getRight() - area.getRight()), slack); EXPECT_LE (std::abs (after.getY() - before.getY()), slack); break;
                case bottom:  EXPECT_LE (std::abs (after.getBottom() - area.getBottom()), slack); break;
                case left:    EXPECT_LE (std::abs (after.getX() - area.getX()), slack); EXPECT_LE (std::abs (after.getY() - before.getY()), slack); break;
                case top:     EXPECT_LE (std::abs (after.getY() - area.getY()), slack); EXPECT_LE (std::abs (after.getX() - before.getX()), slack); break;
                case topLeft: break;
            }
        }
    }
}

TEST (ZoomableViewport, AContentResizeAfterAScrollKeepsTheView)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The content point under the mouse stays under it through a resize: the point where the
    // view is now, not where it was at the last mouse move or centring.
    for (const auto how : { "bars", "wheel", "scrollToShow" })
    {
        SCOPED_TRACE (how);
        auto vp = makeViewport (800, 600);
        auto* c = vp->getContentComponent();
        vp->mouseMove (eventAt (*vp, { 120.0f, 90.0f }));

        if (juce::String (how) == "bars")
        {
            vp->getHorizontalScrollBar().setCurrentRangeStart (0.1, juce::sendNotificationSync);
            vp->getVerticalScrollBar().setCurrentRangeStart (0.9, juce::sendNotificationSync);
        }
        else if (juce::String (how) == "wheel")
        {
            vp->mouseWheelMove (eventAt (*vp, { 120.0f, 90.0f }), wheel (0.5f, -1.0f));
            ASSERT_TRUE (test::pumpUntil ([&] { return c->getPosition() != juce::Point<int> (-200, -150); }, 3000)); // placed when posted
        }
        else
        {
            vp->scrollToShow ({ 700, 550, 40, 40 });
        }

        const auto position = c->getPosition();
        ASSERT_NE (position, juce::Point<int> (-200, -150)) << "scrolled from the centre";
        c->setSize (800, 1400);
        EXPECT_EQ (c->getPosition(), position) << "grown downwards";
        c->setSize (1200, 1400);
        EXPECT_EQ (c->getPosition(), position) << "grown to the right";
    }
}

/** What the bars show: their limits, thumbs and starts, and where the content sits. */
struct BarState
{
    juce::Range<double> hLimits, vLimits;
    double hSize = 0.0, vSize = 0.0, hStart = 0.0, vStart = 0.0;
    bool hShown = false, vShown = false;
    juce::Point<int> position;

    explicit BarState (ZoomableViewport& vp)
        : hLimits (vp.getHorizontalScrollBar().getRangeLimit()), vLimits (vp.getVerticalScrollBar().getRangeLimit()),
          hSize (vp.getHorizontalScrollBar().getCurrentRangeSize()), vSize (vp.getVerticalScrollBar().getCurrentRangeSize()),
          hStart (vp.getHorizontalScrollBar().getCurrentRangeStart()), vStart (vp.getVerticalScrollBar().getCurrentRangeStart()),
          hShown (vp.getHorizontalScrollBar().isVisible()), vShown (vp.getVerticalScrollBar().isVisible()),
          position (vp.getContentComponent() != nullptr ? vp.getContentComponent()->getPosition() : juce::Point<int>())
    {
    }
};

/** The bars as they are equal what a further layout of the viewport makes of them. */
void expectBarsFitTheContent (ZoomableViewport& vp)
{
    const BarState once (vp);
    vp.resized();
    const BarState twice (vp);
    constexpr double eps = 1e-6;
    EXPECT_NEAR (once.hLimits.getEnd(), twice.hLimits.getEnd(), eps);
    EXPECT_NEAR (once.vLimits.getEnd(), twice.vLimits.getEnd(), eps);
    EXPECT_NEAR (once.hSize, twice.hSize, eps);
    EXPECT_NEAR (once.vSize, twice.vSize, eps);
    EXPECT_NEAR (once.hStart, twice.hStart, 1e-3);
    EXPECT_NEAR (once.vStart, twice.vStart, 1e-3);
    EXPECT_EQ (once.hShown, twice.hShown);
    EXPECT_EQ (once.vShown, twice.vShown);
    EXPECT_NEAR (once.position.x, twice.position.x, 1);
    EXPECT_NEAR (once.position.y, twice.position.y, 1);

    // The thumb is the view over the scaled content (at least 0.3), the limits 0 .. 1 + thumb.
    if (auto* c = vp.getContentComponent())
    {
        const auto z = (double) vp.getZoomFactor();
        const auto thumbX = juce::jmax ((double) vp.getWidth() / (c->getWidth() * z), 0.3);
        const auto thumbY = juce::jmax ((double) vp.getHeight() / (c->getHeight() * z), 0.3);
        EXPECT_NEAR (once.hSize, thumbX, eps) << c->getBounds().toString() << " at zoom " << z;
        EXPECT_NEAR (once.vSize, thumbY, eps) << c->getBounds().toString() << " at zoom " << z;
        EXPECT_NEAR (once.hLimits.getEnd(), 1.0 + thumbX, eps);
        EXPECT_NEAR (once.vLimits.getEnd(), 1.0 + thumbY, eps);
    }
}

TEST (ZoomableViewport, OneLayoutFitsTheBarsToEachNewContentSizeAndZoom)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Each change that gives the view a new scaled content size, done once: the bars fit it
    // at once, without a second layout of the viewport.
    const struct { const char* name; std::function<void (std::unique_ptr<ZoomableViewport>&)> change; } cases[] = {
        { "first layout", [] (auto& vp) {
              vp = std::make_unique<ZoomableViewport> (new Content (800, 600));
              vp->setSize (400, 300);
              test::pumpUntil ([&] { return vp->getContentComponent()->getPosition() == juce::Point<int> (-200, -150); }, 2000);
          } },
        { "content set into an empty viewport", [] (auto& vp) {
              vp = std::make_unique<ZoomableViewport> (nullptr);
              vp->setSize (400, 300);
              test::pumpMessages (50);
              vp->setNewContent (new Content (1600, 900));
          } },
        { "content swapped", [] (auto& vp) {
              vp = makeViewport (800, 600);
              auto* next = new Content (1200, 200);
              vp->setNewContent (next);
              test::pumpUntil ([&] { return vp->getContentComponent() == next; }, 5000);
          } },
        { "content grown", [] (auto& vp) { vp = makeViewport (800, 600); vp->getContentComponent()->setSize (2400, 700); } },
        { "content shrunk", [] (auto& vp) { vp = makeViewport (800, 600); vp->getContentComponent()->setSize (120, 90); } },
        { "zoomed in", [] (auto& vp) { vp = makeViewport (800, 600); vp->setZoomFactor (2.0f); } },
        { "zoomed out on a point", [] (auto& vp) { vp = makeViewport (800, 600); vp->setZoomFactor (0.5f, { 100.0f, 100.0f }); } },
        { "zoomed by a step", [] (auto& vp) { vp = makeViewport (800, 600); vp->changeZoom (true); } },
        { "zoomed onto an area", [] (auto& vp) { vp = makeViewport (800, 600); vp->zoomToRectangle ({ 0, 0, 200, 100 }); } },
        { "centred", [] (auto& vp) { vp = makeViewport (800, 600); vp->setZoomFactor (2.0f); vp->centerCanvas(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<ZoomableViewport> vp;
        c.change (vp);
        ASSERT_NE (vp, nullptr);
        ASSERT_NE (vp->getContentComponent(), nullptr);
        expectBarsFitTheContent (*vp);
    }
}

TEST (ZoomableViewport, AZoomSetBeforeTheFirstLayoutsCentringArrivesIsKept)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The first layout centres the content on a posted call; a zoom set in between (by code,
    // or the first step of an animated zoom) stays, and the bars fit it.
    for (const auto withCentre : { false, true })
    {
        SCOPED_TRACE (withCentre ? "zoom on a point" : "zoom");
        ZoomableViewport vp (new Content (800, 600));
        vp.setSize (400, 300);
        vp.setZoomFactor (2.0f, withCentre ? juce::Point<float> (100.0f, 100.0f) : juce::Point<float>());
        const auto position = vp.getContentComponent()->getPosition();

        // Posted after the centring: once it has run, the centring has too.
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        ASSERT_TRUE (test::pumpUntil ([&] { return *done; }, 5000));
        EXPECT_FLOAT_EQ (vp.getZoomFactor(), 2.0f);
        EXPECT_EQ (vp.getContentComponent()->getPosition(), position);
        expectBarsFitTheContent (vp);
    }

    // Without a zoom of its own the first layout still centres the content.
    auto vp = makeViewport (800, 600);
    EXPECT_EQ (vp->getContentComponent()->getPosition(), juce::Point<int> (-200, -150));
    EXPECT_FLOAT_EQ (vp->getZoomFactor(), 1.0f);
}

TEST (ZoomableViewport, TheViewAreaLeavesOutTheScrollBars)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto vp = makeViewport (800, 600);
    EXPECT_EQ (vp->getViewArea(), juce::Rectangle<int> (0, 0, 386, 286));
    EXPECT_FALSE (vp->getViewArea().intersects (vp->getVerticalScrollBar().getBounds()));
    EXPECT_FALSE (vp->getViewArea().intersects (vp->getHorizontalScrollBar().getBounds()));
    vp->setSize (10, 10);
    EXPECT_TRUE (vp->getViewArea().isEmpty());
}

} // namespace
} // namespace quor
