/*
 * Exercises a 16 by 16 help button through its whole life: attaching to an owner component,
 * following it, opening its text in a call-out box and being deleted. Attaching makes the button a
 * sibling of its owner, so positions are compared in the parent's coordinates. Clicks are made by
 * calling buttonClicked directly, and the box is then read through getCurrentPopup. Boxes and
 * windows go away only once messages are dispatched, so the tests hold them in SafePointers and
 * pump until these turn null. The tests that open boxes need a display and a host that is a
 * TopLevelWindowWithOptionalOpenGL.
 */
#include "SettingsTestSupport.h"

#include "components/markdown/MarkdownHelpButton.h"
#include "components/settings/SettingWindows.h"
#include "tools/helpers/TopLevelWindowWithOptionalOpenGL.h"
#include "tools/markdown/MarkdownLinkResolver.h"

using namespace quor;
using namespace quor::test;

namespace
{
/** The editor stand-in help boxes open on. */
struct HelpHost : public juce::Component,
                  public TopLevelWindowWithOptionalOpenGL
{
    // The size leaves room around the owner for the largest box opened here, whose content is 700
    // high.
    HelpHost() { setSize (1000, 900); }
};

/** Pictures of one height for every image link. */
struct TallPictures : MarkdownParser::ImageProvider
{
    TallPictures (MarkdownParser* p, int h) : ImageProvider (p), height (h) {}

    // The link is ignored, so any image address gets a picture. A width of 400 gives one 200 wide
    // and cleared to transparent; the lower limit of 1 keeps widths below 2 from asking for an
    // empty image. The height does not depend on the width, which lets a test set the page height
    // to the pixel.
    juce::Image getImage (const MarkdownLink&, float width) override
    {
        return juce::Image (juce::Image::ARGB, juce::jmax (1, (int) width / 2), height, true);
    }

    int getPriority() const override { return 9; }
    juce::Identifier getId() const override { return "TallPictures"; }
    int height;
};

// Each case attaches a new button to the same owner, checks the computed position, then moves the
// owner to see the same offset kept.
TEST (MarkdownHelpButton, PlacesItselfByThePlacementAndFollowsItsOwner)
{
    juce::Component parent, owner;
    parent.setSize (500, 400);
    parent.addAndMakeVisible (owner);
    owner.setBounds (100, 50, 60, 30);

    struct Case { int placement; juce::Rectangle<int> ownerBounds; juce::Point<int> expected; };
    // With the owner at x 100, y 50 and 60 by 30, centring gives 100 + (60 - 16) / 2 = 122 and 50
    // + (30 - 16) / 2 = 57. The inside placements keep 2 pixels from the edge: 102 on the left,
    // 160 - 16 - 2 = 142 on the right. An owner 10 wide is too narrow for that, so both centre the
    // button at 97. A height of 31 still gives 57, as 15 / 2 rounds down to 7. Above the top right
    // is 160 - 16 = 144 and 50 - 16 = 34; outside on the left leaves a gap of 4.
    const Case cases[] = {
        { MarkdownHelpButton::CentredOnOwner, { 100, 50, 60, 30 }, { 122, 57 } },
        { MarkdownHelpButton::LeftInside, { 100, 50, 60, 30 }, { 102, 57 } },
        { MarkdownHelpButton::LeftInside, { 100, 50, 10, 30 }, { 97, 57 } },   // x + (10 - 16) / 2 = x - 3
        { MarkdownHelpButton::RightInside, { 100, 50, 60, 30 }, { 142, 57 } },
        { MarkdownHelpButton::RightInside, { 100, 50, 10, 31 }, { 97, 57 } },
        { MarkdownHelpButton::AboveTopRight, { 100, 50, 60, 30 }, { 144, 34 } },
        { MarkdownHelpButton::LeftOutside, { 100, 50, 60, 30 }, { 80, 52 } },
    };

    for (const auto& k : cases)
    {
        owner.setBounds (k.ownerBounds);
        juce::Component::SafePointer<MarkdownHelpButton> b (new MarkdownHelpButton());
        b->attachTo (&owner, k.placement);

        EXPECT_EQ (b->getParentComponent(), &parent);
        EXPECT_EQ (b->getWidth(), 16);
        EXPECT_EQ (b->getHeight(), 16);
        EXPECT_EQ (b->getPosition(), k.expected) << k.placement << " " << k.ownerBounds.toString();
        EXPECT_FALSE (b->getWantsKeyboardFocus());

        // moves with the owner
        owner.setTopLeftPosition (owner.getX() + 30, owner.getY() + 7);
        EXPECT_EQ (b->getPosition(), k.expected + juce::Point<int> (30, 7));

        // The owner outlives the loop pass, so the button has to be deleted here, or it would stay
        // in the parent and follow the owner into the next case.
        delete b.getComponent();
    }

    // an unknown placement leaves the button where it is
    owner.setBounds (100, 50, 60, 30);
    auto* b = new MarkdownHelpButton();
    // The position is set before attaching, so that a placement which wrongly moved the button
    // would show up as a change from (3, 4).
    b->setTopLeftPosition (3, 4);
    b->attachTo (&owner, 9);
    EXPECT_EQ (b->getPosition(), juce::Point<int> (3, 4));
    owner.setBounds (10, 10, 20, 20);
    EXPECT_EQ (b->getPosition(), juce::Point<int> (3, 4));
    delete b;
}

// The owners are held by unique_ptr so that they can be destroyed in the middle of the test, while
// the SafePointer tells whether the button went with them.
TEST (MarkdownHelpButton, ShowsWithItsOwnerAndGoesWithIt)
{
    juce::Component parent;
    auto owner = std::make_unique<juce::Component>();
    auto other = std::make_unique<juce::Component>();
    parent.addAndMakeVisible (*owner);
    parent.addAndMakeVisible (*other);
    owner->setBounds (40, 40, 100, 20);

    juce::Component::SafePointer<MarkdownHelpButton> b (new MarkdownHelpButton());
    b->attachTo (owner.get(), MarkdownHelpButton::LeftInside);
    EXPECT_TRUE (b->isVisible());
    owner->setVisible (false);
    EXPECT_FALSE (b->isVisible());
    owner->setVisible (true);
    EXPECT_TRUE (b->isVisible());

    // attached elsewhere, it no longer follows the first owner nor goes with it
    other->setBounds (200, 100, 40, 20);
    b->attachTo (other.get(), MarkdownHelpButton::LeftInside);
    // This is (202, 102), from 200 + 2 and 100 + (20 - 16) / 2. It is kept to show that moving,
    // hiding and deleting the first owner no longer has an effect.
    const auto placed = b->getPosition();
    owner->setTopLeftPosition (0, 0);
    owner->setVisible (false);
    owner = nullptr;
    // Has to stop the test on failure, since the next lines dereference the button.
    ASSERT_NE (b.getComponent(), nullptr);
    EXPECT_EQ (b->getPosition(), placed);
    EXPECT_TRUE (b->isVisible());

    // deleting its owner removes and deletes the button; the parent keeps only itself
    other = nullptr;
    EXPECT_EQ (b.getComponent(), nullptr);
    // The first owner was destroyed above, so with the second owner and the button gone no child
    // is left.
    EXPECT_EQ (parent.getNumChildComponents(), 0);

    // an owner without a parent: the button joins nothing, still goes with it
    auto lone = std::make_unique<juce::Component>();
    juce::Component::SafePointer<MarkdownHelpButton> c (new MarkdownHelpButton());
    c->attachTo (lone.get(), MarkdownHelpButton::AboveTopRight);
    EXPECT_EQ (c->getParentComponent(), nullptr);
    lone = nullptr;
    EXPECT_EQ (c.getComponent(), nullptr);
}

// The factory takes just an owner and a text, so this pins its defaults: the placement, the popup
// width and the name.
TEST (MarkdownHelpButton, CreateAndAttachToComponent)
{
    juce::Component parent, owner;
    parent.addAndMakeVisible (owner);
    owner.setBounds (50, 50, 100, 24);
    juce::Component::SafePointer<MarkdownHelpButton> b (MarkdownHelpButton::createAndAttachToComponent (&owner, "# Help\n\nSome help."));

    EXPECT_EQ (b->getParentComponent(), &parent);
    EXPECT_EQ (b->getPlacement(), (int) MarkdownHelpButton::AboveTopRight);
    // The right edge is 50 + 100 = 150, less the button's 16 gives 134; the top is 50 - 16 = 34.
    EXPECT_EQ (b->getPosition(), juce::Point<int> (134, 34));
    EXPECT_EQ (b->popupWidth, 400);
    ASSERT_NE (b->getRenderer(), nullptr);
    EXPECT_TRUE (b->getRenderer()->getParseResult().wasOk());
    // The headline and the paragraph make one element each.
    EXPECT_EQ (b->getRenderer()->getElements().size(), 2);
    EXPECT_EQ (b->getName(), "?");
    delete b.getComponent();
}

// Goes through opening, closing by a second click, closing by a press into the content, and a
// click where there is no window to open on.
TEST (MarkdownHelpButton, ClicksOpenAndCloseTheHelpOnTheWindow)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    HelpHost host;
    juce::Component owner;
    host.addAndMakeVisible (owner);
    owner.setBounds (300, 300, 120, 24);

    // no text: clicks do nothing
    juce::Component::SafePointer<MarkdownHelpButton> b (new MarkdownHelpButton());
    b->attachTo (&owner, MarkdownHelpButton::RightInside);
    b->buttonClicked (b);
    EXPECT_EQ (b->getCurrentPopup(), nullptr);

    b->setHelpText ("# Help\n\nThe **help** text.");
    b->buttonClicked (b);
    juce::Component::SafePointer<juce::CallOutBox> box (b->getCurrentPopup());
    ASSERT_NE (box.getComponent(), nullptr);
    EXPECT_EQ (box->getParentComponent(), &host);
    EXPECT_TRUE (box->isAlwaysOnTop());
    auto* help = dynamic_cast<MarkdownHelpButton::MarkdownHelp*> (box->getChildComponent (0));
    ASSERT_NE (help, nullptr);
    // The picture is as wide as the popup width, 400, and the component adds a margin of 20 on
    // every side, hence 440 and the picture's height plus 40.
    EXPECT_EQ (help->getImage().getWidth(), 400);
    EXPECT_EQ (help->getImage().getHeight(), (int) b->getRenderer()->getHeightForWidth (400.0f));
    EXPECT_EQ (help->getWidth(), 440);
    EXPECT_EQ (help->getHeight(), help->getImage().getHeight() + 40);

    // the picture holds the rendered text; the box paints it on 0xff333333 at (20, 20)
    int inked = 0;
    // Counts the pixels that are not fully transparent. A blank picture would have the right size
    // too, so the size checks alone do not prove that text was drawn.
    for (int y = 0; y < help->getImage().getHeight(); ++y)
        for (int x = 0; x < 400; ++x)
            inked += help->getImage().getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (inked, 200);
    const auto painted = help->createComponentSnapshot (help->getLocalBounds(), false);
    // The point (5, 5) lies in the margin, where no text can cover the background.
    EXPECT_EQ (painted.getPixelAt (5, 5), juce::Colour (0xff333333));

    // the second click closes it
    b->buttonClicked (b);
    // The button forgets its box at once, while the box itself lives on until messages have been
    // pumped.
    EXPECT_EQ (b->getCurrentPopup(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return box == nullptr; }));

    // a press into the help closes it too
    b->buttonClicked (b);
    box = b->getCurrentPopup();
    ASSERT_NE (box.getComponent(), nullptr);
    auto* inside = box->getChildComponent (0);
    // The press is built by hand and handed to the content, so the real mouse is not involved. The
    // point (30, 30) is past the margin, on the picture itself.
    inside->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 30.0f, 30.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                         0.0f, inside, inside, juce::Time::getCurrentTime(), { 30.0f, 30.0f },
                                         juce::Time::getCurrentTime(), 1, false));
    ASSERT_TRUE (pumpUntil ([&] { return box == nullptr && b->getCurrentPopup() == nullptr; }));

    // outside a top-level window nothing is shown
    juce::Component bare, bareOwner;
    // This owner has a parent, so the button attaches as usual; what it lacks is a top-level
    // window among its ancestors.
    bare.addAndMakeVisible (bareOwner);
    juce::Component::SafePointer<MarkdownHelpButton> lost (new MarkdownHelpButton());
    lost->attachTo (&bareOwner, MarkdownHelpButton::LeftInside);
    lost->setHelpText ("Help.");
    lost->buttonClicked (lost);
    EXPECT_EQ (lost->getCurrentPopup(), nullptr);
    delete lost.getComponent();
    delete b.getComponent();
}

// Tests both sides of the limit: content of exactly 700 is put into the box directly, and one
// pixel more is wrapped in a viewport.
TEST (MarkdownHelpButton, HelpTallerThan700IsScrolledInABox700High)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    HelpHost host;
    juce::Component owner;
    host.addAndMakeVisible (owner);
    owner.setBounds (300, 300, 120, 24);

    auto makeButton = [&] (int pictureHeight)
    {
        auto* b = new MarkdownHelpButton();
        b->attachTo (&owner, MarkdownHelpButton::LeftInside);
        b->setHelpText ("![tall](/images/tall.png)");
        // The provider has to be in place before the page is measured or opened, because the
        // picture's height decides the page's height.
        b->getRenderer()->setImageProvider (new TallPictures (b->getRenderer(), pictureHeight));
        return b;
    };

    // the page's own height above a picture of 100
    auto* probe = makeButton (100);
    // Measuring avoids fixing the page's spacing in the test. If a picture of 100 gave a help of
    // 148, extra would be 48, and pictures of 652 and 653 would give 700 and 701. The temporary
    // help uses the probe's renderer and is gone before the probe is deleted.
    const auto extra = MarkdownHelpButton::MarkdownHelp (*probe->getRenderer(), 400).getHeight() - 100;
    delete probe;

    for (int helpHeight : { 700, 701 })
    {
        juce::Component::SafePointer<MarkdownHelpButton> b (makeButton (helpHeight - extra));
        b->buttonClicked (b);
        auto* box = b->getCurrentPopup();
        ASSERT_NE (box, nullptr);
        auto* content = box->getChildComponent (0);

        if (helpHeight == 700)
        {
            auto* help = dynamic_cast<MarkdownHelpButton::MarkdownHelp*> (content);
            ASSERT_NE (help, nullptr);
            EXPECT_EQ (help->getHeight(), 700);
        }
        else
        {
            auto* viewport = dynamic_cast<juce::Viewport*> (content);
            ASSERT_NE (viewport, nullptr);
            auto* help = dynamic_cast<MarkdownHelpButton::MarkdownHelp*> (viewport->getViewedComponent());
            ASSERT_NE (help, nullptr);
            EXPECT_EQ (help->getHeight(), 701);
            EXPECT_EQ (viewport->getHeight(), 700);
            // The viewport is wider by the scroll bar's thickness, so the vertical bar takes no
            // width from the help and no horizontal bar is needed.
            EXPECT_EQ (viewport->getWidth(), help->getWidth() + viewport->getScrollBarThickness());
            EXPECT_TRUE (viewport->isVerticalScrollBarShown());
            EXPECT_FALSE (viewport->isHorizontalScrollBarShown());
        }

        delete b.getComponent();
        // Deleting the button also closes its box. The one child left is the owner, so the next
        // pass starts with a clean host.
        ASSERT_TRUE (pumpUntil ([&] { return host.getNumChildComponents() == 1; }));
    }
}

/** A settings window shown in a window that help boxes can open on, as the editor is. */
struct SettingsOnAWindow : public ModalHost,
                           public TopLevelWindowWithOptionalOpenGL
{
};

// Checks the buttons as a real settings window creates them, one attached to each of its rows.
TEST (MarkdownHelpButton, TheSettingsWindowsButtonsOpenTheirTexts)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    SettingsEngine engine;
    SettingsOnAWindow host;
    juce::Component::SafePointer<SettingWindows> window (new SettingWindows (&engine.data));
    window->setModalBaseWindowComponent (&host);

    const auto buttons = window->getHelpButtons();
    ASSERT_EQ (buttons.size(), 10);

    for (auto* b : buttons)
    {
        auto* row = b->getOwner();
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (b->getParentComponent(), row->getParentComponent());
        // The left inside placement again, here for whatever bounds the rows were laid out with: a
        // row 30 high puts its button 7 below the row's top.
        EXPECT_EQ (b->getPosition(), juce::Point<int> (row->getX() + 2, row->getY() + (row->getHeight() - 16) / 2));
        EXPECT_EQ (b->styleData.fontSize, 15.0f);
    }

    auto* first = buttons[0];
    first->buttonClicked (first);
    juce::Component::SafePointer<juce::CallOutBox> box (first->getCurrentPopup());
    ASSERT_NE (box.getComponent(), nullptr);
    auto* help = dynamic_cast<MarkdownHelpButton::MarkdownHelp*> (box->getChildComponent (0));
    ASSERT_NE (help, nullptr);
    EXPECT_GT (help->getImage().getHeight(), 10);
    // Ties the text to the right row, as the help has to open with a third-level heading that
    // holds the row's name.
    EXPECT_TRUE (first->getHelpText().startsWith ("### " + first->getOwner()->getName()));
    first->buttonClicked (first);
    ASSERT_TRUE (pumpUntil ([&] { return box == nullptr; }));

    // closing the window deletes the rows, and every button goes with its row
    juce::Array<juce::Component::SafePointer<MarkdownHelpButton>> old;
    // The array holds plain pointers, which dangle once the window is deleted, so they are copied
    // into SafePointers while the buttons still exist.
    for (auto* b : buttons)
        old.add (b);

    host.clearModalComponent();
    ASSERT_TRUE (pumpUntil ([&] { return window == nullptr; }));

    for (auto& b : old)
        EXPECT_EQ (b.getComponent(), nullptr);
}
} // namespace
