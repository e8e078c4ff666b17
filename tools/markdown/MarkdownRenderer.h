#pragma once

#include "MarkdownElement.h"
#include "ViewportWithScrollCallback.h"

namespace quor
{

/** A markdown parser that lays out and paints its page: the document height for a width,
    painting of the elements that meet a clip, scrolling to headline anchors, a navigation
    history of followed links (back/forward), element selection, search-hit areas, the
    hyperlink under the mouse and the mapping between source lines and y positions.

    Owners listen through Listener (held weakly; a deleted listener is skipped) and receive
    every parse result and every scroll request. Scroll requests are delivered asynchronously
    on the message thread and dropped when the renderer has been deleted meanwhile.
    Message thread only.
*/
class MarkdownRenderer : public MarkdownParser,
                         public ViewportWithScrollCallback::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void markdownWasParsed (const juce::Result& result) = 0;
        virtual void scrollToPosition (float /*y*/) {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** One followed link: undo shows the previous page at its old scroll position. Does
        nothing (and reports failure) when its renderer is gone. */
    struct NavigationAction : public juce::UndoableAction
    {
        NavigationAction (MarkdownRenderer& r, const MarkdownLink& newLinkToFollow);

        bool perform() override;
        bool undo() override;

        float previousY;
        MarkdownLink previousLink;
        MarkdownLink newLink;
        juce::WeakReference<MarkdownRenderer> renderer;
    };

    /** A cache of text layouts that several renderers may share. The renderer only keeps a weak
        reference to it; nothing reads it yet. */
    struct LayoutCache
    {
        virtual ~LayoutCache() = default;
        JUCE_DECLARE_WEAK_REFERENCEABLE (LayoutCache)
    };

    explicit MarkdownRenderer (const juce::String& markdownText, StringWidthFunction widthFunction = {},
                               LayoutCache* cacheToUse = nullptr);
    ~MarkdownRenderer() override;

    void parse() override;
    void scrollToCurrentAnchor() override;

    /** Records a navigation step and follows the link. */
    bool followLink (const MarkdownLink& link) override;

    void navigate (bool back);

    /** Forgets the images of the link and lays the page out again (updateHeight). */
    void imageArrived (const MarkdownLink& imageLink) override;

    /** The mouse's back button (raw flag 0x80) goes back, its forward button (0x100) forward;
        true when one of them was pressed. */
    bool handleNavigationButtons (const juce::MouseEvent& e) { return handleNavigationButtons (e.mods); }
    bool handleNavigationButtons (juce::ModifierKeys mods);

    static constexpr int backButtonFlag = 0x80;
    static constexpr int forwardButtonFlag = 0x100;

    /** Lays out again at the last width, tells the listeners the last parse result and scrolls
        back to where the view was. */
    void updateHeight();

    LayoutCache* getLayoutCache() const { return layoutCache.get(); }
    bool canNavigate (bool back) const;

    /** The document height at the width; cached per width (width 0 returns the last height). */
    float getHeightForWidth (float width, bool forceUpdate = false);

    /** Paints the elements into the total area; those outside a non-empty clip are skipped,
        except on the first paint after a relayout. */
    void draw (juce::Graphics& g, juce::Rectangle<float> totalArea, juce::Rectangle<int> clip = {});

    juce::String getHeadlineAnchorAt (int y) const;

    void updateSelection (juce::Rectangle<float> area);
    juce::String getSelectedText() const;

    juce::RectangleList<float> getSearchResultAreas (const juce::String& searchText);

    /** The link under the mouse position (relative to the view whose markdown area is area),
        or an invalid record. Of overlapping links the smallest wins. */
    TextLink findHyperLinkAt (juce::Point<float> position, juce::Rectangle<float> area);
    MarkdownLink findLinkAt (juce::Point<float> position, juce::Rectangle<float> area);

    float getYForLineNumber (int lineNumber) const;
    int getLineNumberForY (float y) const;

    /** Stores y as the scroll position (unless suppressed) and asks every listener to scroll
        there, asynchronously. */
    void scrollToY (float y);

    /** The component that element components (buttons, code) are placed into; changing it
        removes them from the old one. */
    void setTargetComponent (juce::Component* newTarget);

    /** Places every element component into the target (which must be wider than 0), at
        componentXOffset and from componentYOffset down as the page lays out, componentWidth
        wide (the target's width when 0). */
    void updateCreatedComponents();

    /** Follows the link under the position (relative to the area); false when there is none,
        and then the history stays as it is. */
    bool followLinkAt (juce::Point<float> position, juce::Rectangle<float> area);

    void addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l) { listeners.removeAllInstancesOf (l); }

    void scrolled (juce::Rectangle<int> visibleArea) override { currentScrollPosition = (float) visibleArea.getY(); }

    bool suppressScrolling = false;
    float currentScrollPosition = 0.0f;
    bool needsFullDraw = true;
    float cachedHeight = -1.0f;
    float lastWidth = -1.0f;
    int componentXOffset = 0;
    float componentYOffset = 0.0f;
    int componentWidth = 0;
    juce::UndoManager navigationHistory;

private:
    juce::WeakReference<LayoutCache> layoutCache;
    juce::Component::SafePointer<juce::Component> targetComponent;
    juce::Array<juce::WeakReference<Listener>> listeners;
    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownRenderer)
};

} // namespace quor
