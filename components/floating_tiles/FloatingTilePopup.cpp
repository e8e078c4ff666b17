/*
 * Shows a content component in a rounded box beside an anchor and keeps position and outline in
 * step with both. Listener callbacks from the two lead to placeNextToAnchor(), which chooses the
 * position, stores arrowX and arrowOnBottom and calls resized(); that places the children and
 * rebuilds boxPath, which paint() draws. The toggle state of the move button is the one record of
 * being detached. Closing takes the same road: with a null anchor placeNextToAnchor() makes the
 * tile drop the popup, so members must not be used after a call that may close it.
 */
#include "components/floating_tiles/FloatingTilePopup.h"

#include "components/floating_tiles/FloatingTile.h"

namespace quor
{

struct FloatingTilePopup::CloseButton : public juce::Button
{
    CloseButton() : juce::Button ("closeButton") {}

    void resized() override
    {
        cross.clear();
        cross.startNewSubPath (0.0f, 0.0f);
        cross.lineTo (1.0f, 1.0f);
        cross.startNewSubPath (0.0f, 1.0f);
        cross.lineTo (1.0f, 0.0f);
        // The margin of 7 on each side turns a 24 x 24 button into a 10 x 10 cross at (7, 7); a
        // side of 14 or less leaves nothing to scale into.
        const auto area = juce::Rectangle<float> (7.0f, 7.0f, juce::jmax (0.0f, (float) getWidth() - 14.0f),
                                                  juce::jmax (0.0f, (float) getHeight() - 14.0f));

        if (! area.isEmpty())
            cross.applyTransform (cross.getTransformToScaleToFit (area, true));
    }

    void paintButton (juce::Graphics& g, bool over, bool down) override
    {
        const auto b = getLocalBounds().toFloat();
        g.setColour (juce::Colour (0xff212121));
        g.fillEllipse (b);
        g.setColour (juce::Colour (0xff6a6a6a));
        g.drawEllipse (b.reduced (2.0f), 1.0f);
        g.setColour (juce::Colours::white.withAlpha (down ? 0.9f : (over ? 0.7f : 0.5f)));
        g.strokePath (cross, juce::PathStrokeType (2.0f));
    }

    juce::Path cross;
};

juce::Path FloatingTilePopup::Factory::createPath (const juce::String&)
{
    juce::Path p;
    // Four arrows run from the centre of a unit square to the middle of each side.
    p.addArrow ({ 0.5f, 0.5f, 0.0f, 0.5f }, 0.1f, 0.3f, 0.2f);
    p.addArrow ({ 0.5f, 0.5f, 1.0f, 0.5f }, 0.1f, 0.3f, 0.2f);
    p.addArrow ({ 0.5f, 0.5f, 0.5f, 0.0f }, 0.1f, 0.3f, 0.2f);
    p.addArrow ({ 0.5f, 0.5f, 0.5f, 1.0f }, 0.1f, 0.3f, 0.2f);
    return p;
}

// Takes ownership of c but only watches a, which may be null or be deleted first. The point is in
// the anchor's own coordinates.
FloatingTilePopup::FloatingTilePopup (juce::Component* c, juce::Component* a, juce::Point<int> point)
    : content (c),
      anchor (a),
      anchorPoint (point)
{
    if (content != nullptr)
        content->addComponentListener (this);

    if (anchor != nullptr)
        anchor->addComponentListener (this);

    moveButton = std::make_unique<QuorShapeButton> ("move", this, factory);
    moveButton->addSelfAsListener();
    addAndMakeVisible (*moveButton);

    if (content != nullptr)
        addAndMakeVisible (*content);

    closeButton = std::make_unique<CloseButton>();
    closeButton->addListener (this);
    addAndMakeVisible (*closeButton);

    setWantsKeyboardFocus (true);
    setColour (0x1001700, juce::Colour (0x99ffffff));

    // A tile as content lends the popup its panel's colours: paint() looks up id 0 for the box and
    // 0x1001700 for the outline.
    if (auto* tile = dynamic_cast<FloatingTile*> (c))
        if (auto* panel = tile->getCurrentFloatingPanel())
        {
            setColour (0, panel->getColour (0));
            setColour (0x1001700, panel->getColour (4));
        }

    // Comes last because it triggers resized(), which uses both buttons without a null check.
    setSize (getFullRectangle().getWidth(), getFullRectangle().getHeight());
}

FloatingTilePopup::~FloatingTilePopup()
{
    if (anchor != nullptr)
        anchor->removeComponentListener (this);

    // Unregistering before reset() keeps the content's deletion from calling back into a popup
    // that is being destroyed.
    if (content != nullptr)
        content->removeComponentListener (this);

    content.reset();
}

int FloatingTilePopup::getTitleHeight() const
{
    return content != nullptr && content->getName().trim().isNotEmpty() ? 22 : 0;
}

// Content of 200 x 100 without a title gives 240 x 140 here, a box of 216 x 116 at (12, 12) and
// the content at (20, 20). The 12 pixels around the box are the height of the arrow, the 8 inside
// it are padding.
juce::Rectangle<int> FloatingTilePopup::getFullRectangle() const
{
    const int cw = content != nullptr ? juce::jmax (0, content->getWidth()) : 0;
    const int ch = content != nullptr ? juce::jmax (0, content->getHeight()) : 0;
    return { 0, 0, cw + 40, ch + 40 + getTitleHeight() };
}

juce::Rectangle<int> FloatingTilePopup::getBoxRectangle() const
{
    const int cw = content != nullptr ? juce::jmax (0, content->getWidth()) : 0;
    const int ch = content != nullptr ? juce::jmax (0, content->getHeight()) : 0;
    return { 12, 12, cw + 16, ch + 16 + getTitleHeight() };
}

juce::Rectangle<int> FloatingTilePopup::getContentRectangle() const
{
    const int cw = content != nullptr ? juce::jmax (0, content->getWidth()) : 0;
    const int ch = content != nullptr ? juce::jmax (0, content->getHeight()) : 0;
    return { 20, showsTitle() ? 42 : 20, cw, ch };
}

bool FloatingTilePopup::isDetached() const
{
    return moveButton->getToggleState();
}

void FloatingTilePopup::placeNextToAnchor()
{
    auto* tile = findParentComponentOfClass<FloatingTile>();

    if (tile == nullptr)
        return;

    if (anchor == nullptr)
    {
        // Closing deletes this popup: nothing of it may be touched afterwards.
        if (tile->getCurrentPopup() == this)
            tile->showComponentInRootPopup (nullptr, nullptr, {});
        else
            tile->discardPopup (this);

        return;
    }

    // From here on everything is in the tile's coordinates, except arrowX, which counts from the
    // popup's left edge.
    const auto p = tile->getLocalPoint (anchor.getComponent(), anchorPoint);
    const int w = getWidth(), h = getHeight(), W = tile->getWidth(), H = tile->getHeight();

    // Centred on the point unless that would pass the right edge. With W = 800 and w = 240, p.x =
    // 400 gives x = 280 and arrowX = 120; p.x = 750 gives x = 560 and arrowX = 190; p.x = 50 is
    // clamped to x = 0 with arrowX = 50.
    int x = (w / 2 < W - p.x) ? p.x - w / 2 : W - w;

    if (x < 1)
        x = 0;

    arrowX = p.x - x;
    int y;

    // Below the point if there is room, else 30 pixels above it. With H = 600 and h = 140, p.y =
    // 300 gives y = 300, and p.y = 550 gives y = 380 with the arrow at the bottom.
    if (h < H - p.y)
    {
        y = p.y;
        arrowOnBottom = false;
    }
    else
    {
        y = p.y - h - 30;
        arrowOnBottom = true;

        if (y <= 0)
        {
            // It fits neither below nor above, so it starts at the tile's top edge; -1 tells
            // rebuildBoxPath() to leave the arrow out.
            y = 0;
            arrowX = -1;
        }
    }

    setBounds (x, y, w, h);
    // setBounds() calls resized() only when the size changes, but a mere move can change the arrow
    // too, so the path is rebuilt explicitly.
    resized();
    repaint();
}

// Clearing the anchor is what turns the placement call into a close. The popup may be deleted on
// return, so callers have to leave at once.
void FloatingTilePopup::closePopup()
{
    if (anchor != nullptr)
        anchor->removeComponentListener (this);

    anchor = nullptr;
    placeNextToAnchor();
}

void FloatingTilePopup::rebuildBoxPath()
{
    boxPath.clear();
    const auto b = getBoxRectangle().toFloat();
    const float r = 5.0f;

    // An arrow needs 34 pixels of width: two corners of 5 and its base of 24. This test also keeps
    // the lower limit of the clamp below from exceeding the upper one.
    if (arrowX < 0 || isDetached() || b.getWidth() < 2.0f * r + 24.0f || b.getHeight() < 2.0f * r)
    {
        boxPath.addRoundedRectangle (b, r);
        return;
    }

    // Rounded corners as quarter arcs and a 24 x 12 arrow toward the anchor on the top or
    // bottom edge, kept clear of the corners.
    const float x = b.getX(), y = b.getY(), R = b.getRight(), B = b.getBottom();
    // For a box from 12 to 228 the tip stays between 29 and 211, so an arrowX of 5 is drawn at 29.
    const float ax = juce::jlimit (x + r + 12.0f, R - r - 12.0f, (float) arrowX);
    constexpr float pi = juce::MathConstants<float>::pi;

    boxPath.startNewSubPath (x + r, y);

    if (! arrowOnBottom)
    {
        boxPath.lineTo (ax - 12.0f, y);
        boxPath.lineTo (ax, y - 12.0f);
        boxPath.lineTo (ax + 12.0f, y);
    }

    boxPath.lineTo (R - r, y);
    boxPath.addCentredArc (R - r, y + r, r, r, 0.0f, 0.0f, pi * 0.5f);
    boxPath.lineTo (R, B - r);
    boxPath.addCentredArc (R - r, B - r, r, r, 0.0f, pi * 0.5f, pi);

    // The outline runs clockwise, so the bottom edge is drawn from right to left and the arrow's
    // points come in reverse order.
    if (arrowOnBottom)
    {
        boxPath.lineTo (ax + 12.0f, B);
        boxPath.lineTo (ax, B + 12.0f);
        boxPath.lineTo (ax - 12.0f, B);
    }

    boxPath.lineTo (x + r, B);
    boxPath.addCentredArc (x + r, B - r, r, r, 0.0f, pi, pi * 1.5f);
    boxPath.lineTo (x, y + r);
    boxPath.addCentredArc (x + r, y + r, r, r, 0.0f, pi * 1.5f, pi * 2.0f);
    boxPath.closeSubPath();
}

void FloatingTilePopup::paint (juce::Graphics& g)
{
    // The box behind the content: the popup's background colour when it has one, else dark.
    const auto bg = findColour (0, false);
    g.setColour (bg.isTransparent() ? juce::Colour (0xff222222) : bg);
    g.fillPath (boxPath);
    g.setColour (findColour (0x1001700, false).withMultipliedAlpha (0.3f));
    g.strokePath (boxPath, juce::PathStrokeType (1.0f));
}

void FloatingTilePopup::resized()
{
    const auto full = getFullRectangle();
    // At 24 x 24 the button is centred on the box's top right corner.
    closeButton->setBounds (full.getRight() - juce::jmin (full.getWidth(), 24), 0, juce::jmin (full.getWidth(), 24), juce::jmin (full.getHeight(), 24));

    const auto box = getBoxRectangle();
    const int t = getTitleHeight();
    // A square inside the title strip: a title height of 22 gives 18 x 18. Without a title the
    // size is 0, which leaves nothing to click for detaching.
    moveButton->setBounds (box.getX() + 2, box.getY() + 2, juce::jmax (0, juce::jmin (box.getWidth(), t) - 4),
                           juce::jmax (0, juce::jmin (box.getHeight(), t) - 4));
    rebuildBoxPath();

    // Moving the content calls componentMovedOrResized(), which may lead back here; the second
    // pass finds the content in place, so JUCE reports no move and the recursion ends.
    if (content != nullptr)
        content->setTopLeftPosition (getContentRectangle().getPosition());
}

bool FloatingTilePopup::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        closePopup();
        return true;
    }

    return false;
}

void FloatingTilePopup::mouseDown (const juce::MouseEvent& e)
{
    if (! isDetached())
        return;

    toFront (true);
    dragStarted = false;
    dragger.startDraggingComponent (this, e);
}

void FloatingTilePopup::mouseDrag (const juce::MouseEvent& e)
{
    if (! isDetached())
        return;

    // Once set, the flag stays until the button is released, so dragging back to the exact start
    // point still moves the popup.
    if (e.getDistanceFromDragStart() > 0)
        dragStarted = true;

    if (dragStarted)
        dragger.dragComponent (this, e, &constrainer);
}

void FloatingTilePopup::mouseUp (const juce::MouseEvent&)
{
    dragStarted = false;
}

void FloatingTilePopup::buttonClicked (juce::Button* b)
{
    if (b == closeButton.get())
    {
        closePopup();
        return;
    }

    if (b == moveButton.get())
    {
        // The outline depends on isDetached(): a detached box has no arrow.
        rebuildBoxPath();
        repaint();

        if (auto* tile = findParentComponentOfClass<FloatingTile>())
            tile->detachOrAttachPopup (this);

        // A detached popup ignores its anchor's moves but still goes with it when it is deleted.
        if (isDetached())
        {
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        }
        else
        {
            setMouseCursor (juce::MouseCursor::NormalCursor);
            placeNextToAnchor();
        }
    }
}

void FloatingTilePopup::componentMovedOrResized (juce::Component& c, bool, bool)
{
    if (&c == anchor.getComponent())
    {
        if (! isDetached())
            placeNextToAnchor();

        return;
    }

    if (&c == content.get())
    {
        setSize (getFullRectangle().getWidth(), getFullRectangle().getHeight());

        if (isDetached())
        {
            // Demanding the full height and width on every side means that no part of the popup
            // may leave the allowed area; the values follow the size, so they are renewed when the
            // content changes it.
            constrainer.setMinimumOnscreenAmounts (getHeight(), getWidth(), getHeight(), getWidth());
            constrainer.setBoundsForComponent (this, getBounds(), false, false, false, false);
        }
        else
        {
            placeNextToAnchor();
        }
    }
}

void FloatingTilePopup::componentBeingDeleted (juce::Component& c)
{
    if (&c == anchor.getComponent())
    {
        c.removeComponentListener (this);
        // The null anchor makes the later placeNextToAnchor() close the popup, even a detached
        // one, since that method does not ask isDetached().
        anchor = nullptr;

        // Deleting this popup from inside the anchor's deletion would leave the anchor's
        // listener walk pointing at a dead listener: close on the next message.
        juce::Component::SafePointer<FloatingTilePopup> self (this);
        // The popup may be gone before the message arrives; the pointer is null then and nothing
        // happens.
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                self->placeNextToAnchor();
        });
    }
}

} // namespace quor
