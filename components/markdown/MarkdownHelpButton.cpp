/*
 * Gives a component a question-mark button that follows it and opens its help text in a call-out
 * box. setHelpText feeds the renderer, and a click lets MarkdownHelp draw that renderer into a
 * picture, which becomes the content of the box. The listener callbacks of the owner move, show,
 * hide and finally delete the button. Owner and box are held through SafePointers, since either
 * can go before the button does.
 */
#include "components/markdown/MarkdownHelpButton.h"

#include "components/markdown/MarkdownScriptTokeniser.h"
#include "tools/helpers/TopLevelWindowWithOptionalOpenGL.h"
#include "tools/markdown/MarkdownLinkResolver.h"

namespace quor
{

MarkdownHelpButton::MarkdownHelpButton()
    : juce::ShapeButton ("?", juce::Colours::white, juce::Colours::white, juce::Colours::white)
{
    installMarkdownScriptTokeniser();
    // The icon lives in a 100 x 100 space; the flags leave the button's size alone, keep the
    // proportions and add a drop shadow.
    setShape (createHelpIcon(), false, true, true);
    setWantsKeyboardFocus (false);
    setSize (buttonSize, buttonSize);
    addListener (this);
}

MarkdownHelpButton::MarkdownHelpButton (float fontSize) : MarkdownHelpButton()
{
    // Infinite, NaN, zero and negative sizes leave the style's own font size in place.
    if (std::isfinite (fontSize) && fontSize > 0.0f)
        styleData.fontSize = fontSize;
}

MarkdownHelpButton::~MarkdownHelpButton()
{
    removeListener (this);

    if (auto* o = owner.getComponent())
        o->removeComponentListener (this);

    if (auto* box = currentPopup.getComponent())
        box->dismiss();
}

juce::Path MarkdownHelpButton::createHelpIcon()
{
    // A ring with a question mark cut into its disc (even-odd filling).
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (juce::Font (90.0f, juce::Font::bold), "?", 20.0f, 12.0f, 60.0f, 76.0f, juce::Justification::centred, 1);
    juce::Path mark;
    glyphs.createPath (mark);
    p.addPath (mark);
    p.setUsingNonZeroWinding (false);
    return p;
}

MarkdownHelpButton* MarkdownHelpButton::createAndAttachToComponent (juce::Component* c, const juce::String& markdownText)
{
    auto* b = new MarkdownHelpButton();
    b->attachTo (c, AboveTopRight);
    b->setHelpText (markdownText);
    b->popupWidth = 400;
    return b;
}

void MarkdownHelpButton::attachTo (juce::Component* newOwner, int newPlacement)
{
    if (auto* previous = owner.getComponent())
        previous->removeComponentListener (this);

    owner = newOwner;
    placement = newPlacement;

    if (newOwner == nullptr)
        return;

    // The button has to share the owner's parent, because updatePosition uses the owner's bounds
    // without converting them.
    if (auto* parent = newOwner->getParentComponent())
        parent->addAndMakeVisible (this);

    setVisible (newOwner->isVisible());
    newOwner->addComponentListener (this);
    // Attaching causes no move event, so the first placement is triggered by hand.
    componentMovedOrResized (*newOwner, true, true);
}

void MarkdownHelpButton::createRenderer()
{
    renderer = std::make_unique<MarkdownRenderer> (juce::String());
    renderer->setStyleData (styleData);
}

void MarkdownHelpButton::setHelpText (const juce::String& markdownText)
{
    helpText = markdownText;

    if (renderer == nullptr)
        createRenderer();

    renderer->setNewText (markdownText);
    renderer->setImageProvider (new MarkdownParser::ImageProvider (renderer.get()));
    renderer->setStyleData (styleData);
    renderer->parse();
}

// Example for an owner at (100, 50), 200 wide and 30 high: RightInside gives x = 100 + 200 - 20 +
// 2 = 282 and y = 50 + 7 = 57. An owner narrower than 20 uses its own width as the strip, so at 10
// wide the button sticks out 3 on both sides.
std::optional<juce::Point<int>> MarkdownHelpButton::getPositionFor (juce::Rectangle<int> b, int where)
{
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const auto inner = juce::jmin (w, 20);

    switch (where)
    {
        case CentredOnOwner: return juce::Point<int> (x + (w - buttonSize) / 2, y + (h - buttonSize) / 2);
        case LeftInside:     return juce::Point<int> (x + (inner - buttonSize) / 2, y + (h - buttonSize) / 2);
        case RightInside:    return juce::Point<int> (x + w - inner + (inner - buttonSize) / 2, y + (h - buttonSize) / 2);
        case AboveTopRight:  return juce::Point<int> (x + w - buttonSize, y - buttonSize);
        case LeftOutside:    return juce::Point<int> (x - 20, y + 2);
        default:             return std::nullopt;
    }
}

void MarkdownHelpButton::updatePosition()
{
    if (auto* o = owner.getComponent())
        if (const auto p = getPositionFor (o->getBounds(), placement))
            setTopLeftPosition (*p);
}

void MarkdownHelpButton::componentMovedOrResized (juce::Component& c, bool, bool)
{
    if (&c == owner.getComponent())
        updatePosition();
}

void MarkdownHelpButton::componentVisibilityChanged (juce::Component& c)
{
    if (&c == owner.getComponent())
        setVisible (c.isVisible());
}

void MarkdownHelpButton::componentBeingDeleted (juce::Component& c)
{
    // The button only listens to its owner.
    c.removeComponentListener (this);

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    // Has to stay last: no member may be touched afterwards.
    delete this;
}

void MarkdownHelpButton::buttonClicked (juce::Button* b)
{
    if (b != this || renderer == nullptr)
        return;

    if (auto* box = currentPopup.getComponent())
    {
        box->dismiss();
        // dismiss() closes the box later, by a message; clearing the pointer now lets the next
        // click open a new box.
        currentPopup = nullptr;
        return;
    }

    auto help = std::make_unique<MarkdownHelp> (*renderer, popupWidth);
    auto* root = dynamic_cast<juce::Component*> (TopLevelWindowWithOptionalOpenGL::findRoot (this));

    if (root == nullptr)
        return;

    std::unique_ptr<juce::Component> content;

    // The height includes the 40 of margin, so a picture 660 high still fits without scrolling.
    if (help->getHeight() <= maximumHelpHeight)
    {
        content = std::move (help);
    }
    else
    {
        auto viewport = std::make_unique<juce::Viewport>();
        // The width is read before help gives up its component to the viewport, which then owns
        // and deletes it.
        const auto w = help->getWidth() + viewport->getScrollBarThickness();
        viewport->setScrollBarsShown (true, false);
        viewport->setViewedComponent (help.release(), true);
        viewport->setSize (w, maximumHelpHeight);
        content = std::move (viewport);
    }

    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), root->getLocalArea (this, getLocalBounds()), root);
    box.setAlwaysOnTop (true);
    box.setWantsKeyboardFocus (true);
    box.grabKeyboardFocus();
    currentPopup = &box;
}

//==============================================================================
MarkdownHelpButton::MarkdownHelp::MarkdownHelp (MarkdownRenderer& r, int width)
{
    // An image needs at least one pixel each way; the upper limits bound its memory, and whatever
    // lies beyond them is not in the picture.
    const auto w = juce::jlimit (1, 4096, width);
    const auto h = juce::jlimit (1, 16384, (int) r.getHeightForWidth ((float) w));

    image = juce::Image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    r.draw (g, image.getBounds().toFloat());

    setSize (image.getWidth() + 40, image.getHeight() + 40);
    setWantsKeyboardFocus (false);
}

void MarkdownHelpButton::MarkdownHelp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));
    g.drawImageAt (image, 20, 20);
}

void MarkdownHelpButton::MarkdownHelp::mouseDown (const juce::MouseEvent&)
{
    // Searching upwards finds the box also when a viewport sits between it and the picture.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

} // namespace quor
