/*
 * Keeps an owned list of child tiles, saves and restores it as panel properties, and lays the
 * children out in rows or columns with draggable bars between them. Adding or removing a tile runs
 * a hook that updates the component tree, then a refresh that travels down through nested
 * containers and rebuilds the bars. Layout turns sizes into pixels: a positive size is fixed,
 * while a negative one is a weight for sharing the room left over. Dragging a bar rewrites those
 * weights and lays out again. The restoringTiles flag holds layouts back while many children
 * change at once.
 */
#include "components/floating_tiles/FloatingTileContainer.h"

#include <cmath>

namespace quor
{

// ==== container ================================================================

FloatingTileContainer::FloatingTileContainer (FloatingTile* parent) : FloatingTileContent (parent) {}

FloatingTileContainer::~FloatingTileContainer()
{
    // Deletes the remaining tiles directly, without tileRemoved(): the derived part of the object
    // is already gone here, so its override could no longer be reached.
    tiles.clear();
}

juce::var FloatingTileContainer::getDefaultProperty (int index) const
{
    if (index == Dynamic)
        return true;

    if (index == Content)
        return juce::var (juce::Array<juce::var>());

    return FloatingTileContent::getDefaultProperty (index);
}

juce::Identifier FloatingTileContainer::getDefaultablePropertyId (int index) const
{
    if (index == Dynamic)
        return "Dynamic";

    if (index == Content)
        return "Content";

    return FloatingTileContent::getDefaultablePropertyId (index);
}

juce::var FloatingTileContainer::toDynamicObject() const
{
    auto o = FloatingTileContent::toDynamicObject();
    setDefaultValue (o, Dynamic, dynamic, true);

    juce::Array<juce::var> children;

    // Children are written in tile order, which is the order a restore appends them in. A tile
    // without a current panel adds no entry.
    for (auto* t : tiles)
        if (auto* p = t->getCurrentFloatingPanel())
            children.add (p->toDynamicObject());

    setDefaultValue (o, Content, juce::var (children), {});
    return o;
}

// Replaces the current children by those of the object. The old tiles are deleted first, and
// siblings are told and laid out only once the full set exists.
int FloatingTileContainer::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);
    dynamic = (bool) getDefaultValue (object, Dynamic);

    restoringTiles = true;
    removeAllTiles();
    restoringTiles = false;

    // Held here: without a "Content" key the default is a fresh array that only this var owns.
    const auto content = getDefaultValue (object, Content);

    if (auto* children = content.getArray())
    {
        // One layout after all children are there, not one per child.
        restoringTiles = true;

        for (const auto& child : *children)
            appendTile (new FloatingTile (getMainController(), this, child));

        restoringTiles = false;
    }

    notifyChildrenOfChange();
    refreshContainer();
    return getNumDefaultableProperties();
}

// An empty own title falls back to the first child's. If that child is a container with no title
// either, the same rule carries the search further down.
juce::String FloatingTileContainer::getDisplayTitle() const
{
    auto t = FloatingTileContent::getDisplayTitle();

    if (t.isEmpty() && ! tiles.isEmpty())
        if (auto* p = tiles.getFirst()->getCurrentFloatingPanel())
            return p->getDisplayTitle();

    return t;
}

void FloatingTileContainer::refreshContainer()
{
    // Every container below this one's tile, in pre-order, except this one.
    std::function<void (FloatingTile*)> visit = [&] (FloatingTile* t)
    {
        // The cast gives null for a plain panel or a tile without content, which ends that branch.
        // Another container takes over its own subtree through its virtual refreshContainer(), so
        // this walk enters only its own children.
        if (auto* c = dynamic_cast<FloatingTileContainer*> (t->getContentComponent()))
        {
            if (c != this)
                c->refreshContainer();
            else
                for (auto* child : tiles)
                    visit (child);
        }
    };

    if (auto* own = getParentTile())
        visit (own);
}

// Takes ownership of the tile. It joins the list before the hook runs, because the hook may lay
// out and must already count it.
void FloatingTileContainer::appendTile (FloatingTile* tile)
{
    tiles.add (tile);
    tileAdded (tile);

    if (! restoringTiles)
        FloatingTile::refreshParentContainer (getParentTile());
}

// A pointer that is not in the list is ignored. Otherwise the tile is deleted before this returns,
// so the caller must not use it afterwards.
void FloatingTileContainer::removeTile (FloatingTile* tile)
{
    if (! tiles.contains (tile))
        return;

    // Taken out without being deleted, so that the hook and the refresh see a list that no longer
    // holds the tile while the tile itself is still alive. The deletion has to stay last.
    tiles.removeObject (tile, false);
    tileRemoved (tile);

    if (! restoringTiles)
        FloatingTile::refreshParentContainer (getParentTile());

    delete tile;
}

void FloatingTileContainer::removeAllTiles()
{
    while (! tiles.isEmpty())
        removeTile (tiles.getLast());
}

// An invalid source index does nothing, and an invalid target means the end: with three tiles,
// moving 0 to 7 or to -1 puts it at index 2. No layout is started here, so the caller has to
// refresh.
void FloatingTileContainer::moveTile (int from, int to)
{
    if (! juce::isPositiveAndBelow (from, tiles.size()))
        return;

    tiles.move (from, juce::isPositiveAndBelow (to, tiles.size()) ? to : tiles.size() - 1);
}

void FloatingTileContainer::notifyChildrenOfChange()
{
    for (auto* t : tiles)
        if (auto* p = t->getCurrentFloatingPanel())
            p->siblingContentChanged();
}

// Counts the visible flag of the layout data, not the component's visibility. A folded tile
// counts, and so does one that the layout has hidden for being below its minimum size.
int FloatingTileContainer::getNumVisibleTiles() const
{
    int n = 0;

    for (auto* t : tiles)
        n += t->getLayoutData().isVisible() ? 1 : 0;

    return n;
}

// Counts the tiles that share the free room: visible, unfolded and without a positive size. A size
// of exactly zero is relative too.
int FloatingTileContainer::getNumOpenRelativeTiles() const
{
    int n = 0;

    for (auto* t : tiles)
        n += (t->getLayoutData().isVisible() && ! t->isFolded() && ! t->getLayoutData().isAbsolute()) ? 1 : 0;

    return n;
}

void FloatingTileContainer::setSwapModeForChildren (bool on, FloatingTile* source)
{
    // Switching off clears the source, so the children are then handed null whatever source was
    // passed in.
    swapSource = on ? source : nullptr;

    for (auto* t : tiles)
        t->setSwapMode (on, swapSource.getComponent());
}

// ==== resizable container ======================================================

static juce::Path addIcon (bool rows)
{
    juce::Path p;
    p.addRectangle (0.0f, 4.0f, 10.0f, 2.0f);
    p.addRectangle (4.0f, 0.0f, 2.0f, 10.0f);

    // A plus sign fills the left 10 by 10 units. The three bars beside it are stacked at y 0, 4
    // and 8 for rows, or stand at x 14, 18 and 22 for columns.
    for (int i = 0; i < 3; ++i)
        rows ? p.addRectangle (14.0f, (float) i * 4.0f, 12.0f, 2.0f) : p.addRectangle (14.0f + (float) i * 4.0f, 0.0f, 2.0f, 10.0f);

    return p;
}

ResizableFloatingTileContainer::ResizableFloatingTileContainer (FloatingTile* parent, bool isRow)
    : FloatingTileContainer (parent),
      rowLayout (isRow)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xff373737));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0xff666666));

    addButton = std::make_unique<juce::ShapeButton> ("Add Column", juce::Colour (0xb2ffffff), juce::Colours::white, juce::Colours::white);
    addButton->setShape (addIcon (isRow), false, false, true);
    addButton->addListener (this);
    // Added hidden; resized() decides whether it shows.
    addChildComponent (*addButton);

    // A new container starts with one tile, which fromDynamicObject() removes before it loads
    // others. Called from a constructor, the virtual hooks resolve to this class's versions even
    // when a further class derives from it.
    appendTile (new FloatingTile (parent != nullptr ? parent->getMainController() : nullptr, this, {}));
    // Clicks on the bare container pass through it, while its tiles, bars and button still receive
    // theirs.
    setInterceptsMouseClicks (false, true);
}

ResizableFloatingTileContainer::~ResizableFloatingTileContainer()
{
    // Going away: no layout per removed child.
    restoringTiles = true;
    // The bars go first, as each holds a reference to this container. The tiles are removed here
    // and not left to the base destructor, so that tileRemoved() still detaches each one.
    resizers.clear();
    removeAllTiles();
}

juce::Rectangle<int> ResizableFloatingTileContainer::getTileArea() const
{
    // A showing title takes the top 20 pixels. A container lower than that gets an area of height
    // zero, not a negative one.
    if (auto* t = getParentTile(); t != nullptr && t->showTitle())
        return { 0, 20, getWidth(), juce::jmax (0, getHeight() - 20) };

    return getLocalBounds();
}

void ResizableFloatingTileContainer::refreshContainer()
{
    // The nested containers are refreshed before this one rebuilds its bars and lays out.
    FloatingTileContainer::refreshContainer();
    recreateResizers();
    // Cleared only after recreateResizers() has laid out, so the animation applies to that one
    // layout and later ones, such as those of a drag, place tiles at once.
    animateNextLayout = false;
}

// The bounds set here are placeholders until the next layout. During a restore the hook stops
// after them, and the caller lays out once at the end.
void ResizableFloatingTileContainer::tileAdded (FloatingTile* t)
{
    addAndMakeVisible (t);
    t->setBounds (rowLayout ? juce::Rectangle<int> (0, 0, 0, getHeight()) : juce::Rectangle<int> (0, 0, getWidth(), 0));

    if (restoringTiles)
        return;

    notifyChildrenOfChange();
    refreshContainer();
}

void ResizableFloatingTileContainer::tileRemoved (FloatingTile* t)
{
    removeChildComponent (t);

    if (restoringTiles)
        return;

    notifyChildrenOfChange();
    refreshContainer();
}

// Makes one bar fewer than there are tiles, bar k - 1 standing before tile k. They are built anew
// because a bar sorts the tiles into its two sides only in its constructor, so a fold or a change
// between fixed and relative size needs new ones.
void ResizableFloatingTileContainer::recreateResizers()
{
    for (auto* r : resizers)
        removeChildComponent (r);

    resizers.clear();

    for (int k = 1; k < getNumTiles(); ++k)
    {
        auto* r = resizers.add (new InternalResizer (*this, k - 1));
        addChildComponent (r);
        r->setVisible (true);
    }

    resized();
}

void ResizableFloatingTileContainer::paint (juce::Graphics& g)
{
    g.setColour (getColour (ColourHolder::bgColour));
    g.fillRect (getTileArea());
}

void ResizableFloatingTileContainer::resized()
{
    auto* tile = getParentTile();

    // While the container is being constructed, or is not yet its tile's content, there is nothing
    // to lay out against. Calls made in that state end here.
    if (getParentComponent() == nullptr || tile == nullptr || tile->getContentComponent() != this)
        return;

    addButton->setVisible (tile->showTitle() && isDynamic());
    // Moves right to leave room for the fold button when that one shows.
    addButton->setBounds (tile->isFoldButtonShown() ? 18 : 1, 1, 30, 15);
    addButton->toFront (false);

    layOutChildren (getTileArea());

    for (auto* r : resizers)
        r->setVisible (true);
}

void ResizableFloatingTileContainer::mouseDown (const juce::MouseEvent& e)
{
    if (auto* t = getParentTile())
        t->mouseDown (e.getEventRelativeTo (t));
}

void ResizableFloatingTileContainer::buttonClicked (juce::Button* b)
{
    if (b == addButton.get())
        appendTile (new FloatingTile (getMainController(), this, {}));
}

// Maps a position and an extent along the layout axis to bounds: rows run along y and fill the
// width, columns run along x and fill the height.
void ResizableFloatingTileContainer::place (juce::Component& c, juce::Rectangle<int> area, int pos, int extent, bool isResizer)
{
    const auto bounds = rowLayout ? juce::Rectangle<int> (area.getX(), pos, area.getWidth(), extent)
                                  : juce::Rectangle<int> (pos, area.getY(), extent, area.getHeight());

    // Only tiles that are already visible glide to their place; bars and hidden tiles jump. This
    // is why callers set the visibility before placing.
    if (animateNextLayout && ! isResizer && c.isVisible())
        juce::Desktop::getInstance().getAnimator().animateComponent (&c, bounds, 1.0f, 150, false, 1.3, 0.0);
    else
        c.setBounds (bounds);
}

// Works in two passes: the first takes bars, folded and fixed tiles off the extent and sums the
// weights, the second places everything in order. For example, 508 pixels with two 4-pixel bars, a
// fixed tile of 100 and weights -0.75 and -0.25 leave 400, shared as 300 and 100.
void ResizableFloatingTileContainer::layOutChildren (juce::Rectangle<int> area)
{
    const int n = getNumTiles();

    // A single visible tile gets the whole area, even when folded, unless its size is fixed. With
    // nothing to divide, all bars are disabled.
    if (getNumVisibleTiles() == 1)
    {
        for (auto* r : resizers)
            r->setEnabled (false);

        for (int i = 0; i < n; ++i)
        {
            auto* t = getTile (i);
            const auto& l = t->getLayoutData();
            t->setVisible (l.isVisible());

            if (l.isAbsolute())
                place (*t, area, axisStart (area), juce::jmax (foldedExtent, (int) l.getCurrentSize()), false);
            else
                place (*t, area, axisStart (getTileArea()), axisExtent (getTileArea()), false);
        }

        return;
    }

    int available = axisExtent (area);
    double weightSum = 0.0;
    int numRelative = 0;

    for (int i = 0; i < n; ++i)
    {
        auto* t = getTile (i);
        const auto& l = t->getLayoutData();
        t->setVisible (l.isVisible());

        if (! l.isVisible())
            continue;

        // The last tile has no bar after it. The null check covers a layout that runs before the
        // bars match the current number of tiles.
        if (i < n - 1)
            if (auto* r = resizers[i])
                available -= r->getThickness();

        if (t->isFolded())
            available -= foldedExtent;
        else if (l.isAbsolute())
            available -= (int) l.getCurrentSize();
        else
        {
            weightSum += -l.getCurrentSize();
            ++numRelative;
        }
    }

    // Relative children whose weights are all zero share the room equally.
    const bool equalShares = numRelative > 0 && ! (weightSum > 0.0);

    int pos = axisStart (area);

    for (int k = 0; k < n; ++k)
    {
        auto* t = getTile (k);
        const auto& l = t->getLayoutData();

        // The bar before a hidden tile is disabled and takes no room in this pass.
        if (k > 0)
        {
            if (auto* r = resizers[k - 1])
            {
                if (l.isVisible())
                {
                    r->setEnabled (true);
                    place (*r, area, pos, r->getThickness(), true);
                    pos += r->getThickness();
                }
                else
                {
                    r->setEnabled (false);
                }
            }
        }

        if (! l.isVisible())
            continue;

        if (t->isFolded())
        {
            place (*t, area, pos, foldedExtent, false);
            pos += foldedExtent;
        }
        else
        {
            int e;

            if (l.isAbsolute())
                e = juce::jmax (foldedExtent, (int) l.getCurrentSize());
            else
            {
                const auto share = equalShares ? 1.0 / (double) numRelative : -l.getCurrentSize() / weightSum;
                // The share is cut to whole pixels, so three equal tiles in 100 get 33 each and
                // one pixel stays free. The lower bound also applies when little or no room is
                // left, and the tiles may then reach past the end of the area.
                e = juce::jmax (foldedExtent, (int) (share * (double) available));
            }

            // A tile shows only when its extent exceeds its minimum: with a minimum of 100 it is
            // hidden at 100 and shown at 101. Its slot is kept and the layout flag is untouched,
            // so it returns when there is room again.
            t->setVisible (l.getMinSize() < e);
            place (*t, area, pos, e, false);

            // The next child starts after the extent this one was given (a small absolute
            // child is placed 16 high, so the next one starts 16 after it too).
            pos += e;
        }
    }
}

// ==== resizer ==================================================================

ResizableFloatingTileContainer::InternalResizer::InternalResizer (ResizableFloatingTileContainer& parent, int i)
    : container (parent),
      index (i)
{
    for (int k = 0; k < container.getNumTiles(); ++k)
    {
        auto* t = container.getTile (k);
        const auto& l = t->getLayoutData();

        // Folded and fixed tiles take no part in a drag. Hidden relative ones do, as their visible
        // flag is not tested here.
        if (t->isFolded() || l.isAbsolute())
            continue;

        (k <= index ? prevTiles : nextTiles).add (t);
    }

    setRepaintsOnMouseActivity (true);

    if (hasTileBefore())
        setMouseCursor (container.isRowLayout() ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::LeftRightResizeCursor);

    handle.addArrow ({ 0.5f, 0.5f, 0.5f, 0.0f }, 0.15f, 0.4f, 0.3f);
    handle.addArrow ({ 0.5f, 0.5f, 0.5f, 1.0f }, 0.15f, 0.4f, 0.3f);

    // The two arrows point up and down from the centre of a unit square; a quarter turn about that
    // centre makes them point sideways for columns.
    if (! container.isRowLayout())
        handle.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, 0.5f, 0.5f));
}

// Tests the nearest tile before the bar again, since it may have been folded or given a fixed size
// after the constructor sorted it in. A tile deleted since then counts as present.
bool ResizableFloatingTileContainer::InternalResizer::hasTileBefore() const
{
    if (prevTiles.isEmpty())
        return false;

    auto* last = prevTiles.getLast().getComponent();
    return last == nullptr || (! last->isFolded() && ! last->getLayoutData().isAbsolute());
}

int ResizableFloatingTileContainer::InternalResizer::getThickness() const
{
    return container.wideResizers[index] ? 32 : 4;
}

void ResizableFloatingTileContainer::InternalResizer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff373737));

    // The bar's own shape tells its direction: narrower than high means that it stands between
    // columns.
    if (getWidth() < getHeight())
    {
        g.setColour (juce::Colour (0xff4c4c4c));
        g.drawVerticalLine (0, 0.0f, (float) getHeight());
        g.drawVerticalLine (getWidth() - 1, 0.0f, (float) getHeight());
    }
    else
    {
        g.setColour (juce::Colour (0xff404040));
        g.drawHorizontalLine (0, 0.0f, (float) getWidth());
        g.drawHorizontalLine (getHeight() - 1, 0.0f, (float) getWidth());
    }

    if (! hasTileBefore())
        return;

    if (dragging)
        g.fillAll (juce::Colour (0xff90ffb1).withBrightness (0.8f).withAlpha (1.0f));
    else if (isMouseOver())
        g.fillAll (juce::Colour (0x3390ffb1));

    // Only a wide bar of 32 pixels has room for the handle; the 4-pixel one never draws it.
    if (getWidth() >= 18 && getHeight() >= 18)
    {
        auto p = handle;
        p.applyTransform (p.getTransformToScaleToFit (getLocalBounds().withSizeKeepingCentre (24, 24).toFloat(), true));
        g.setColour (dragging ? juce::Colours::white : juce::Colour (0x33ffffff));
        g.fillPath (p);
    }
}

// Records the sizes at the start of the drag, so that dragTo() computes each step from them and
// rounding or clamping does not add up over many mouse moves.
void ResizableFloatingTileContainer::InternalResizer::startDrag (int position)
{
    downPosition = position;
    dragging = true;
    prevSizes.clearQuick();
    nextSizes.clearQuick();
    double before = 0.0, after = 0.0;

    // A drag keeps each weight within -1 .. -0.001. Weights beyond -1 (-3 and -1 share the
    // room as -0.75 and -0.25 do) are first scaled, all relative ones of the container by the
    // same factor, so that they sum to -1: the window shows the same shares, and the bar
    // then follows the pointer instead of jumping to where the clamped weights put it.
    {
        double sum = 0.0, largest = 0.0;

        for (int k = 0; k < container.getNumTiles(); ++k)
            if (const auto s = container.getTile (k)->getLayoutData().getCurrentSize(); s < 0.0)
            {
                sum += s;
                largest = juce::jmin (largest, s);
            }

        // Only a weight beyond -1 triggers the scaling; -1 and -0.5 stay as they are although they
        // sum to -1.5. Folded and hidden relative tiles are scaled along, so they keep their
        // proportion when they open later.
        if (largest < -1.0)
            for (int k = 0; k < container.getNumTiles(); ++k)
                if (auto& l = container.getTile (k)->getLayoutData(); l.getCurrentSize() < 0.0)
                    l.setCurrentSize (l.getCurrentSize() / -sum);
    }

    for (auto& t : prevTiles)
    {
        // A deleted tile records 0, which keeps the sizes parallel to the tile list by index.
        const auto s = t != nullptr ? t->getLayoutData().getCurrentSize() : 0.0;
        prevSizes.add (s);
        before += s;
    }

    for (auto& t : nextTiles)
    {
        const auto s = t != nullptr ? t->getLayoutData().getCurrentSize() : 0.0;
        nextSizes.add (s);
        after += s;
    }

    // A drag over tiles whose sizes sum to zero has no proportions to keep: it is ignored.
    const auto total = -(before + after);
    // Both sides need some weight, because dragTo() divides by each fraction. The fractions are
    // negative and sum to -1: sides of -0.6 and -0.2 give -0.75 and -0.25.
    dragValid = total > 0.0 && before < 0.0 && after < 0.0;
    prevFraction = dragValid ? before / total : 0.0;
    nextFraction = dragValid ? after / total : 0.0;

    // The layout gives every open tile at least the folded extent. A drag that went on would
    // leave a weight that tells less than the window shows, and the tiles on the other side
    // would take their full shares beyond the container's end: the bar stops where the first
    // tile on either side reaches the folded extent. The bound is the drag's factor for a
    // side at which its smallest shown tile gets that extent of the pixels the tiles share.
    minShift = -1.0;
    maxShift = 1.0;

    if (dragValid)
    {
        double shownWeight = 0.0;
        int room = 0;

        for (auto* side : { &prevTiles, &nextTiles })
            for (auto& t : *side)
                if (t != nullptr && t->getLayoutData().isVisible())
                {
                    shownWeight -= t->getLayoutData().getCurrentSize();
                    room += container.isRowLayout() ? t->getHeight() : t->getWidth();
                }

        // Gives the factor at which the first shown tile of a side shrinks to the folded extent,
        // hence the largest over its tiles. With two tiles of -0.5 sharing 500 pixels and a folded
        // extent of 16, it is 16 * 1 / (0.5 * 500) = 0.064.
        auto smallestFactor = [&] (const juce::Array<juce::Component::SafePointer<FloatingTile>>& tiles, const juce::Array<double>& sizes)
        {
            double f = 0.0;

            for (int i = 0; i < tiles.size(); ++i)
                if (auto* t = tiles.getReference (i).getComponent(); t != nullptr && t->getLayoutData().isVisible() && sizes[i] < 0.0)
                    f = juce::jmax (f, (double) foldedExtent * shownWeight / (-sizes[i] * (double) room));

            return f;
        };

        if (room > 0 && shownWeight > 0.0)
        {
            // Solves the factors used in dragTo() for the shift. In the same example the bounds
            // are -0.468 and 0.468: at the lower one the first weight becomes -0.032, which is 16
            // of the 500 pixels.
            const auto lowest = -prevFraction * (smallestFactor (prevTiles, prevSizes) - 1.0);
            const auto highest = -nextFraction * (1.0 - smallestFactor (nextTiles, nextSizes));

            // Tiles that cannot all have the folded extent leave the drag as it was.
            if (lowest <= highest)
            {
                minShift = juce::jmax (-1.0, lowest);
                maxShift = juce::jmin (1.0, highest);
            }
        }
    }

    repaint();
}

void ResizableFloatingTileContainer::InternalResizer::dragTo (int position)
{
    if (! dragging || ! dragValid)
        return;

    const auto area = container.getTileArea();
    const auto start = container.axisStart (area), extent = container.axisExtent (area);

    if (extent <= 0)
        return;

    const auto newPos = juce::jlimit (start, start + extent, position);
    // The shift is a fraction of the whole extent, measured from where the drag began: 50 pixels
    // in 500 give 0.1.
    const auto c = juce::jlimit (minShift, maxShift, (double) (newPos - downPosition) / (double) extent);

    // The clamp keeps each weight negative, since a positive size would turn the tile into a fixed
    // one. Tiles deleted during the drag are skipped.
    auto apply = [] (juce::Array<juce::Component::SafePointer<FloatingTile>>& tiles, const juce::Array<double>& sizes, double factor)
    {
        for (int i = 0; i < tiles.size(); ++i)
            if (auto* t = tiles.getReference (i).getComponent())
                t->getLayoutData().setCurrentSize (juce::jlimit (-1.0, -0.001, sizes[i] * factor));
    };

    // What one side gains the other loses, so the sum stays the same unless a weight is clamped.
    // With fractions of -0.5 each, a shift of 0.1 gives factors 1.2 and 0.8, turning -0.5 and -0.5
    // into -0.6 and -0.4.
    apply (prevTiles, prevSizes, (prevFraction - c) / prevFraction);
    apply (nextTiles, nextSizes, (nextFraction + c) / nextFraction);
    // Only a layout, not refreshContainer(): that would rebuild the bars and delete this one in
    // the middle of its own drag.
    container.resized();
}

void ResizableFloatingTileContainer::InternalResizer::mouseDown (const juce::MouseEvent& e)
{
    // Positions are taken in the container's coordinates because the bar itself moves during the
    // drag, which would shift any position measured from it.
    const auto p = e.getEventRelativeTo (&container).getPosition();
    startDrag (container.isRowLayout() ? p.y : p.x);
}

void ResizableFloatingTileContainer::InternalResizer::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (&container).getPosition();
    dragTo (container.isRowLayout() ? p.y : p.x);
}

void ResizableFloatingTileContainer::InternalResizer::mouseUp (const juce::MouseEvent&)
{
    // The weights were already written during the drag, so nothing is left to store; dragTo()
    // ignores further positions until the next startDrag().
    dragging = false;
    repaint();
}

} // namespace quor
