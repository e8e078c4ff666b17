/*
 * Lays the parsed elements out from top to bottom, draws them and translates between page
 * positions, links, headlines and source lines. getHeightForWidth does the layout and records the
 * width, the total height and each headline's position. Several other walks add up the same
 * margins and the elements' last heights, so they rely on a layout having run. Links are followed
 * through an undo history, which gives back and forward navigation. Listeners are told of new
 * content directly, but of scroll positions through a later message.
 */
#include "MarkdownRenderer.h"

#include "MarkdownTextElements.h"

namespace quor
{

MarkdownRenderer::NavigationAction::NavigationAction (MarkdownRenderer& r, const MarkdownLink& newLinkToFollow)
    : previousY (r.currentScrollPosition), previousLink (r.getCurrentLink()), newLink (newLinkToFollow), renderer (&r)
{
}

bool MarkdownRenderer::NavigationAction::perform()
{
    auto* r = renderer.get();

    if (r == nullptr)
        return false;

    // The qualified call bypasses MarkdownRenderer::followLink, which would open another
    // transaction and perform a new action from inside this one.
    r->MarkdownParser::followLink (newLink);
    return true;
}

bool MarkdownRenderer::NavigationAction::undo()
{
    auto* r = renderer.get();

    if (r == nullptr)
        return false;

    r->MarkdownParser::followLink (previousLink);
    // Scrolling comes after the link is followed, so the saved position is the last one requested.
    r->scrollToY (previousY);
    return true;
}

MarkdownRenderer::MarkdownRenderer (const juce::String& markdownText, StringWidthFunction widthFunction,
                                    LayoutCache* cacheToUse)
    : MarkdownParser (markdownText, std::move (widthFunction)), layoutCache (cacheToUse)
{
}

MarkdownRenderer::~MarkdownRenderer()
{
    // The components must leave the target while the elements still exist; the base class part,
    // which holds them, is destroyed after this body.
    setTargetComponent (nullptr);
    listeners.clear();
    navigationHistory.clearUndoHistory();
    // Clearing the master reference turns the weak references null, so a scroll message still
    // queued by scrollToY does nothing when it runs.
    masterReference.clear();
}

void MarkdownRenderer::parse()
{
    // -1 marks that no layout exists for the new elements: the next positive width is laid out
    // afresh, and scrollToCurrentAnchor returns early until then.
    lastWidth = -1.0f;
    needsFullDraw = true;
    MarkdownParser::parse();

    // The size is read again on each round, so a callback that shortens the list cannot push the
    // loop past its end. Listeners that have gone read as null and are skipped.
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners.getReference (i).get())
            l->markdownWasParsed (parseResult);
}

float MarkdownRenderer::getHeightForWidth (float width, bool forceUpdate)
{
    if (width == 0.0f && cachedHeight > 0.0f)
        return cachedHeight;

    if (width == lastWidth && ! forceUpdate)
        return cachedHeight;

    float y = 0.0f;

    for (auto* e : elements)
    {
        // The anchor is taken before the headline's own top margin is added. After one element
        // with margin 10 and height 40, a headline's anchor is 50.
        if (auto* h = dynamic_cast<Headline*> (e))
            h->anchorY = y;

        y += e->getTopMargin() + e->getHeightCached (width, forceUpdate);
    }

    lastWidth = width;
    cachedHeight = y;
    needsFullDraw = true;
    return y;
}

void MarkdownRenderer::draw (juce::Graphics& g, juce::Rectangle<float> totalArea, juce::Rectangle<int> clip)
{
    auto remaining = totalArea;
    // An empty clip counts as none, and every element is then drawn.
    const bool clipSet = clip.getWidth() > 0 && clip.getHeight() > 0;

    for (auto* e : elements)
    {
        const auto h = e->getHeightCached (totalArea.getWidth());
        remaining.removeFromTop (e->getTopMargin());
        // Margin and height are cut off before the clip test, so skipped elements still push later
        // ones down.
        const auto area = remaining.removeFromTop (h);

        if (! needsFullDraw && clipSet && ! area.toNearestInt().intersects (clip))
        {
            // The elements lie top to bottom: past the clip's bottom nothing more meets it.
            if (area.getY() > (float) clip.getBottom())
                break;

            continue;
        }

        e->draw (g, area);
    }

    needsFullDraw = false;
}

void MarkdownRenderer::scrollToCurrentAnchor()
{
    if (lastWidth == -1.0f)
        return;

    const auto anchor = currentLink.toString (MarkdownLink::HashAnchor);

    if (anchor.isEmpty())
        return scrollToY (0.0f);

    // The forced layout refreshes each anchorY even though the width has not changed.
    getHeightForWidth (lastWidth, true);

    // The loop does not stop at a match: when several headlines share an anchor, the last one sets
    // the final position. Without a match nothing scrolls.
    for (auto* e : elements)
        if (auto* h = dynamic_cast<Headline*> (e))
            if (h->getAnchorURL() == anchor)
                scrollToY (h->anchorY);
}

void MarkdownRenderer::scrollToY (float y)
{
    if (suppressScrolling)
        return;

    // The position is stored at once while listeners hear of it later. The callback holds a weak
    // reference because the renderer may be destroyed before it runs.
    currentScrollPosition = y;
    juce::WeakReference<MarkdownRenderer> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, y]
    {
        if (auto* r = safeThis.get())
            for (int i = 0; i < r->listeners.size(); ++i)
                if (auto* l = r->listeners.getReference (i).get())
                    l->scrollToPosition (y);
    });
}

bool MarkdownRenderer::followLink (const MarkdownLink& link)
{
    // Each link gets its own transaction, so one step back undoes exactly one link. The history
    // takes ownership of the action.
    navigationHistory.beginNewTransaction ("New Link");
    return navigationHistory.perform (new NavigationAction (*this, link));
}

void MarkdownRenderer::navigate (bool back)
{
    if (back)
        navigationHistory.undo();
    else
        navigationHistory.redo();
}

bool MarkdownRenderer::canNavigate (bool back) const
{
    return back ? navigationHistory.canUndo() : navigationHistory.canRedo();
}

juce::String MarkdownRenderer::getHeadlineAnchorAt (int y) const
{
    int p = 0;
    Headline* found = nullptr;

    for (auto* e : elements)
    {
        if (auto* h = dynamic_cast<Headline*> (e))
            found = h;

        p = (int) ((float) p + e->getTopMargin()) + (int) e->getLastHeight();

        if (p >= y)
            break;
    }

    // A headline that opens the page yields no anchor, which scrollToCurrentAnchor treats as the
    // top.
    if (found != nullptr && found != elements.getFirst())
        return found->getAnchorURL();

    return {};
}

void MarkdownRenderer::updateSelection (juce::Rectangle<float> area)
{
    float top = 0.0f;
    const auto selection = juce::Range<float>::between (area.getY(), area.getBottom());

    for (auto* e : elements)
    {
        const auto bottom = top + e->getTopMargin() + e->getLastHeight();
        // Whole elements are selected, by vertical overlap alone. With elements at 0 to 50 and 50
        // to 90, an area from 40 to 50 selects only the first, since touching ends do not
        // intersect.
        e->selected = juce::Range<float>::between (top, bottom).intersects (selection);
        top = bottom;
    }
}

juce::String MarkdownRenderer::getSelectedText() const
{
    juce::String s;

    for (auto* e : elements)
        if (e->selected)
            s << e->getTextToCopy() << "\n";

    return s;
}

juce::RectangleList<float> MarkdownRenderer::getSearchResultAreas (const juce::String& searchText)
{
    juce::RectangleList<float> areas;
    float y = 0.0f;

    for (auto* e : elements)
    {
        e->findSearchMatches (searchText);
        const auto m = e->getTopMargin();

        for (const auto& r : e->searchMatches)
            if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
                areas.add (r.translated (0.0f, y + m));

        y += m + e->getLastHeight();
    }

    return areas;
}

MarkdownParser::TextLink MarkdownRenderer::findHyperLinkAt (juce::Point<float> position, juce::Rectangle<float> area)
{
    if (! hasLinks())
        return {};

    float y = 0.0f;

    for (auto* e : elements)
    {
        const auto h = e->getHeightCached (area.getWidth());
        const auto m = e->getTopMargin();

        // The lower bounds are inclusive and the upper ones exclusive, so a point on the border of
        // two elements belongs to the lower one only.
        const bool hit = position.x >= area.getX() && position.y >= y
                      && position.x < area.getRight() && position.y < y + m + h;

        if (hit)
        {
            // Link areas are relative to the rectangle the element is drawn into (below its
            // top margin, from the view's left edge), where draw puts their glyphs.
            const juce::Point<float> local (position.x - area.getX(), position.y - (y + m));
            const TextLink* best = nullptr;

            // Where link areas overlap the smallest wins: 30 by 20 (600) beats 100 by 20 (2000).
            // On a tie the earlier link stays.
            for (const auto& l : e->getLinks())
                if (l.area.contains (local) && (best == nullptr
                    || l.area.getWidth() * l.area.getHeight() < best->area.getWidth() * best->area.getHeight()))
                    best = &l;

            if (best != nullptr)
                return *best;
        }

        y += m + h;
    }

    return {};
}

void MarkdownRenderer::setTargetComponent (juce::Component* newTarget)
{
    if (targetComponent.getComponent() == newTarget)
        return;

    if (auto* old = targetComponent.getComponent())
        for (auto* e : elements)
            if (auto* c = e->createComponent (old->getWidth()))
                old->removeChildComponent (c);

    targetComponent = newTarget;
}

void MarkdownRenderer::updateCreatedComponents()
{
    auto* target = targetComponent.getComponent();

    if (target == nullptr || target->getWidth() == 0)
        return;

    const auto width = componentWidth != 0 ? componentWidth : target->getWidth();
    auto y = componentYOffset;

    for (auto* e : elements)
    {
        y += e->getTopMargin();

        if (auto* c = e->createComponent (width))
        {
            // Only components without a parent are added, so repeated calls just move those
            // already placed.
            if (c->getParentComponent() == nullptr)
                target->addAndMakeVisible (c);

            c->setTopLeftPosition (componentXOffset, (int) y);
        }

        y += e->getLastHeight();
    }
}

bool MarkdownRenderer::handleNavigationButtons (juce::ModifierKeys mods)
{
    const auto flags = mods.getRawFlags();

    // Back is tested first and wins if both flags are set. The result says that a button was
    // handled, not that there was a page to go to.
    if ((flags & backButtonFlag) != 0)
    {
        navigate (true);
        return true;
    }

    if ((flags & forwardButtonFlag) != 0)
    {
        navigate (false);
        return true;
    }

    return false;
}

void MarkdownRenderer::imageArrived (const MarkdownLink& imageLink)
{
    MarkdownParser::imageArrived (imageLink);

    if (lastWidth > 0.0f)
        updateHeight();
}

void MarkdownRenderer::updateHeight()
{
    const auto y = currentScrollPosition;
    // The width is unchanged, so without the forced update the cached height would be returned.
    // The scroll position saved above is requested again once listeners know the new content.
    getHeightForWidth (lastWidth, true);

    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners.getReference (i).get())
            l->markdownWasParsed (parseResult);

    scrollToY (y);
}

bool MarkdownRenderer::followLinkAt (juce::Point<float> position, juce::Rectangle<float> area)
{
    const auto link = findHyperLinkAt (position, area);

    if (! link.valid)
        return false;

    followLink (link.url);
    return true;
}

MarkdownLink MarkdownRenderer::findLinkAt (juce::Point<float> position, juce::Rectangle<float> area)
{
    return findHyperLinkAt (position, area).url;
}

float MarkdownRenderer::getYForLineNumber (int n) const
{
    float sum = 0.0f;

    for (int i = 0; i < elements.size(); ++i)
    {
        auto* e = elements[i];
        const auto f = e->getLineNumber();
        const auto f2 = juce::jmax (f, i + 1 < elements.size() ? elements[i + 1]->getLineNumber() : f);
        const auto span = e->getTopMargin() + e->getLastHeight();

        if (f <= n && n < f2)
            return sum + (float) (n - f) / (float) (f2 - f) * span;

        sum += span;
    }

    return 0.0f;
}

int MarkdownRenderer::getLineNumberForY (float y) const
{
    float sum = 0.0f;

    for (int i = 0; i < elements.size(); ++i)
    {
        auto* e = elements[i];
        const auto b = e->getTopMargin() + e->getLastHeight();
        sum += b;

        if (y < sum)
        {
            const auto d = e->getLineNumber();
            const auto next = i + 1 < elements.size() ? elements[i + 1]->getLineNumber() - d : 0;
            return b > 0.0f ? d + juce::roundToInt ((1.0f - (sum - y) / b) * (float) next) : d;
        }
    }

    return 0;
}

} // namespace quor
