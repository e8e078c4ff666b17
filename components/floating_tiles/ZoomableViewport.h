#pragma once

#include "tools/helpers/ScrollbarFader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quor
{

/** Shows one large content component (a node graph, an editor) that the user zooms and pans:
    the wheel with the command key and trackpad pinches zoom (0.25 up to the maximum, 3.0 by
    default), dragging pans with momentum (a middle-button drag always does), two thin fading
    scroll bars show the position, a drag near the edges from inside the content scrolls, the
    content can be swapped with a zoom-and-fade animation, and a popup can be shown over the
    darkened content with a frosted, blurred background.

    Scroll positions: each bar works in a unit space. At bar start u = 0 the content's left
    (top) edge sits at 75 % of the view's width (height); at u = 1 its right (bottom) edge sits
    at 25 %. With view width W, scaled content width C and e = 0.25 W - C the content's left
    edge is at (1 - u)(0.75 W - e) + e; the vertical axis alike. A bar's thumb is the view over
    the scaled content, at least 0.3; its limits are [0, 1 + thumb]. Every layout, zoom and new
    content fits the bars at once. After its first layout the viewport centres the content at
    zoom 1 (posted), unless a zoom was set before that.

    Message thread only. The delayed steps of a content swap hold the viewport through a safe
    pointer and do nothing once it has gone.
*/
class ZoomableViewport : public juce::Component,
                         public juce::ScrollBar::Listener,
                         public juce::ComponentListener,
                         public juce::Timer,
                         public juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>::Listener
{
public:
    using Animator = juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>;

    static constexpr float minZoom = 0.25f;
    static constexpr int scrollBarWidth = 14;
    enum ColourIds { backgroundColourId = 9000 };

    struct ZoomListener
    {
        virtual ~ZoomListener() { masterReference.clear(); }
        virtual void zoomChanged (float newZoomFactor) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (ZoomListener)
    };

    /** Takes over and owns the content. */
    explicit ZoomableViewport (juce::Component* content);
    ~ZoomableViewport() override;

    /** Limits z to the maximum (callers keep it above 0.25); a centre other than (0, 0) is the
        content point put in the middle of the view. Tells the zoom listeners. */
    void setZoomFactor (float z, juce::Point<float> centre = {});
    float getZoomFactor() const noexcept { return zoomFactor; }

    /** x 1.1 or / 1.1, clamped to 0.25 .. maximum; false when that leaves the zoom unchanged. */
    bool changeZoom (bool zoomIn);

    /** Zooms so the content rectangle fills the view, centred on it. */
    void zoomToRectangle (juce::Rectangle<int> areaInContent);

    /** Scrolls as little as it takes for the content area to lie inside the view (less the
        scroll bars); an area larger than the view shows its top left. Nothing while it lies
        inside already. The zoom stays. */
    void scrollToShow (juce::Rectangle<int> areaInContent);

    /** The view less the two scroll bars along its right and bottom edges, in the viewport's
        coordinates: what a popup or a revealed area lies inside to be seen whole. */
    juce::Rectangle<int> getViewArea() const;

    /** Zoom 1, the content in the middle of the view. */
    void centerCanvas();

    void setMaxZoomFactor (float newMax) noexcept { maxZoom = newMax; }
    float getMaxZoomFactor() const noexcept { return maxZoom; }
    juce::Component* getContentComponent() const noexcept { return content.get(); }

    void addZoomListener (ZoomListener* l);
    void removeZoomListener (ZoomListener* l);

    /** Fades the old content out while zooming onto the target (or the old content), then
        shows the new content zoomed to fit (after 500 ms). */
    void setNewContent (juce::Component* newContent, juce::Component* target = nullptr);
    std::function<void (juce::Component*)> contentFunction;

    /** Shows the component in a popup over the darkened content (null closes it). A click on
        the dark area closes the popup and deletes its component. */
    void setCurrentModalWindow (juce::Component* c, juce::Rectangle<int> targetArea = {});
    juce::Component* getCurrentModalWindow() const;
    juce::Component* getDarkArea() const noexcept { return dark.get(); }
    juce::Component* getPopupHolder() const noexcept { return currentHolder.get(); }

    /** For components inside the viewport: passes their drags (and the mouse-up) to the
        viewport's edge scrolling. Returns false. */
    static bool forwardToHolder (const juce::MouseEvent& e, bool isMouseUp);

    /** A left-button drag pans only while enabled (with the dragging-hand cursor); a
        middle-button drag always pans. */
    void setScrollOnDragEnabled (bool shouldBeEnabled);
    void setMouseWheelScrollEnabled (bool shouldBeEnabled) noexcept { mouseWheelScroll = shouldBeEnabled; }
    bool isEdgeScrolling() const { return dragScrollTimer.isTimerRunning(); }

    juce::ScrollBar& getHorizontalScrollBar() noexcept { return hBar; }
    juce::ScrollBar& getVerticalScrollBar() noexcept { return vBar; }

    /** The content's left (top) edge for a bar start, and the bar start for a content point
        that should be at a view position: the scroll convention above. */
    static double getContentEdgeForStart (double u, double viewSize, double scaledContentSize);
    static double getStartForContentPoint (double viewPosition, double scaledContentPoint, double viewSize,
                                           double scaledContentSize);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    void timerCallback() override;
    void positionChanged (Animator& animator, double newPosition) override;

private:
    struct MouseWatcher : public juce::MouseListener
    {
        explicit MouseWatcher (ZoomableViewport& p);
        ~MouseWatcher() override;
        void refresh();
        void setToMidPoint();
        void mouseMove (const juce::MouseEvent& e) override;

        ZoomableViewport& parent;
        juce::Component::SafePointer<juce::Component> watched;
        juce::Point<float> mousePos;
    };

    /** Pans with the middle button over the content and its children too, which take the
        other buttons' clicks themselves. */
    struct MiddleButtonPanner : public juce::MouseListener
    {
        explicit MiddleButtonPanner (ZoomableViewport& p) : parent (p) {}
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        ZoomableViewport& parent;
        bool active = false;
    };

    struct DragScrollTimer : public juce::Timer
    {
        explicit DragScrollTimer (ZoomableViewport& p) : parent (p) {}
        void timerCallback() override;
        void forward (const juce::MouseEvent& e, bool isMouseUp);

        bool armed = false;
        int dx = 0, dy = 0;
        double xVelocity = 0.0, yVelocity = 0.0;
        double startX = 0.0, startY = 0.0, targetX = 0.0, targetY = 0.0;
        int animationCounter = -1;
        ZoomableViewport& parent;
    };

    struct Dark : public juce::Component
    {
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;

        juce::Rectangle<float> targetArea;
        juce::Rectangle<int> holderBounds;
        std::function<void()> onClick;
    };

    struct Holder : public juce::Component,
                    public juce::ComponentListener
    {
        Holder (juce::Component* shown, juce::Rectangle<int> target);
        ~Holder() override;
        void updateSize();
        void updatePosition();
        void setBackground (juce::Image img);
        void resized() override;
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;

        juce::Image bg;
        juce::Rectangle<int> target;
        std::unique_ptr<juce::Component> content;
        bool positioned = false;
        juce::ComponentDragger dragger;
        std::function<void()> onMove;
    };

    void placeContent();
    /** Fits the bars' limits and thumbs to the view over the scaled content, keeping the
        content point under the mouse where it is. */
    void refreshScrollbars();

    /** The bars' limits and thumbs for the scaled content, their starts at ux and uy (the
        content follows them). The content has a size. */
    void setBarRanges (double ux, double uy);
    void applyZoom (float z);
    double getNormalisedMousePosition (bool horizontal, float mouse) const;

    DragScrollTimer dragScrollTimer { *this };
    ScrollbarFader::Laf slaf;
    std::unique_ptr<Dark> dark;
    float zoomFactor = 1.0f;
    juce::ScrollBar hBar { false }, vBar { true };
    juce::Rectangle<float> swapBounds;
    juce::Image swapImage;
    float swapScale = 1.005f, swapAlpha = 1.0f;
    std::unique_ptr<Holder> currentHolder;
    std::unique_ptr<juce::Component> pendingNewContent;
    bool firstResize = false, zoomSetSinceFirstLayout = false;
    float maxZoom = 3.0f;
    bool dragToScroll = false, mouseWheelScroll = true;
    double normDragStartX = 0.0, normDragStartY = 0.0, scrollPosDragStartX = 0.0, scrollPosDragStartY = 0.0;
    ScrollbarFader sf;
    Animator xDragger, yDragger;
    juce::Array<juce::WeakReference<ZoomListener>> zoomListeners;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<MouseWatcher> mouseWatcher;
    MiddleButtonPanner middlePanner { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZoomableViewport)
};

} // namespace quor
