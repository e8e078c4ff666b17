// The content of the message windows: an icon at the top left of each kind and the message
// rendered from markdown beside it, sized by the message; a look-and-feel that takes over;
// the alert look the engine gives its windows.

#include "SettingsTestSupport.h"
#include "WidgetTestSupport.h"
#include "components/dialogs/MessageWithIcon.h"
#include "components/look_and_feel/AlertWindowLookAndFeel.h"
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"

namespace quor
{
namespace
{
using Icon = MessageWithIcon;

/** The first and last column of the area that has a visible pixel (-1, -1 when none). */
juce::Range<int> inkColumns (const juce::Image& img, juce::Rectangle<int> area)
{
    // -1 means no visible column found yet. The returned end is the last inked column itself, not
    // one past it: ink in columns 120 to 180 gives start 120 and end 180, so getLength() would say
    // 60 for 61 columns.
    int first = -1, last = -1;

    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (test::alphaAt (img, x, y) > 0x40)
            {
                if (first < 0)
                    first = x;

                last = x;
                // One visible pixel is enough for a column. Because x only rises, the last
                // assignment to last is the rightmost inked column.
                break;
            }

    return { first, last };
}

/** Rows of the area with a visible pixel, counted. */
int inkRows (const juce::Image& img, juce::Rectangle<int> area)
{
    int rows = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test::alphaAt (img, x, y) > 0x40)
            {
                ++rows;
                // Leaving the row after its first visible pixel keeps the count to one per row.
                // Blank rows between text lines add nothing, so the result is not the height of
                // the text block.
                break;
            }

    return rows;
}

/** Takes over the icons, the style and the painting. */
struct OwnMessageLook : public juce::LookAndFeel_V4,
                        public MessageWithIcon::LookAndFeelMethods
{
    // The solid red and the counter let a test tell this painting from the built-in one.
    void paintMessage (MessageWithIcon&, juce::Graphics& g) override { g.fillAll (juce::Colours::red); ++painted; }
    // The index is ignored, so every kind, valid or not, gets the same transparent 20 by 30 image.
    juce::Image getIconImage (int) override { return juce::Image (juce::Image::ARGB, 20, 30, true); }

    MarkdownStyleData getMessageStyleData() override
    {
        // The qualified call runs the base version directly; an unqualified one would call this
        // override again without end. Everything but the font size keeps its default.
        auto s = MessageWithIcon::LookAndFeelMethods::getMessageStyleData();
        s.fontSize = 30.0f;
        return s;
    }

    int painted = 0;
};
} // namespace

TEST (MessageWithIcon, EachIconKindIsDrawnAtTheTopLeftWithTheTextBesideIt)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    AlertWindowLookAndFeel laf;
    const juce::String text ("A **bold** word and more text");

    juce::Array<juce::Colour> centres;

    for (int kind = 0; kind < 4; ++kind)
    {
        MessageWithIcon m (kind, laf, text);
        ASSERT_TRUE (m.getIcon().isValid());
        EXPECT_EQ (m.getIcon().getWidth(), Icon::iconWidth);
        EXPECT_EQ (m.getIcon().getHeight(), Icon::iconHeight);

        // Width: the icon plus the text in its font plus 30; height: the icon's (the text is one line).
        const auto expectedText = m.getStyle().getRegularFont().getStringWidthFloat (text) + (float) Icon::textPadding;
        // The text is measured raw, with its four asterisks, so the component is a little wider
        // than the rendered words need. Padding is added before rounding up: a measured 170.2 plus
        // 30 gives 200.2, hence 201 pixels beside the icon.
        EXPECT_EQ (m.getWidth(), Icon::iconWidth + (int) std::ceil (expectedText)) << kind;
        EXPECT_EQ (m.getHeight(), Icon::iconHeight) << kind;
        EXPECT_EQ (m.getTextArea(), juce::Rectangle<float> ((float) Icon::iconWidth, 0.0f, (float) (m.getWidth() - Icon::iconWidth), (float) m.getHeight()));

        const auto img = test::paintToImage (m);
        const auto centre = img.getPixelAt (Icon::iconWidth / 2, Icon::iconHeight / 2 + 10);
        EXPECT_GT (centre.getAlpha(), 0xc0) << "the icon's plate at its centre, kind " << kind;
        // Each kind is sampled at the same point, so the comparison after the loop is between like
        // pixels.
        centres.add (centre);

        // The text starts right of the icon, in the top rows, and ends before the right edge.
        const auto textArea = juce::Rectangle<int> (Icon::iconWidth, 0, m.getWidth() - Icon::iconWidth, m.getHeight());
        const auto columns = inkColumns (img, textArea);
        EXPECT_GE (columns.getStart(), Icon::iconWidth) << kind;
        EXPECT_LT (columns.getStart(), Icon::iconWidth + 12) << kind;
        // At least half the padding must stay free of ink on the right.
        EXPECT_LE (columns.getEnd(), m.getWidth() - Icon::textPadding / 2) << kind;
        const int rows = inkRows (img, textArea);
        EXPECT_GT (rows, 6) << kind;
        EXPECT_LT (rows, 30) << "one line of text, kind " << kind;
    }

    // Four distinguishable icons.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE (centres[i].getARGB(), centres[j].getARGB()) << i << " " << j;

    // Kind 7 lies outside the 0 to 3 used above. The image is then invalid and the text area
    // starts at x 0, with no gap kept for an icon.
    MessageWithIcon none (7, laf, text);
    EXPECT_FALSE (none.getIcon().isValid()) << "no icon for another kind";
    EXPECT_EQ (none.getTextArea().getX(), 0.0f);
}

TEST (MessageWithIcon, TheMarkdownIsRenderedAndTheTextColumnIsAtMost600Wide)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    AlertWindowLookAndFeel laf;
    juce::String longText;

    // Builds one paragraph of 410 characters, word0 to word59 with a space after each, far too
    // long for a single line in the column.
    for (int i = 0; i < 60; ++i)
        longText << "word" << i << " ";

    MessageWithIcon m (1, laf, "# Heading\n\n" + longText);
    EXPECT_EQ (m.getWidth(), Icon::iconWidth + Icon::maxTextWidth);
    EXPECT_GT (m.getHeight(), Icon::iconHeight) << "the wrapped text is taller than the icon";
    // The height is the renderer's height at the full column width, rounded up so that a
    // fractional last row still fits.
    EXPECT_EQ ((float) m.getHeight(), std::ceil (m.getRenderer().getHeightForWidth ((float) Icon::maxTextWidth)));

    const auto img = test::paintToImage (m);
    const auto textArea = juce::Rectangle<int> (Icon::iconWidth, 0, Icon::maxTextWidth, m.getHeight());
    EXPECT_GT (inkRows (img, textArea), 40) << "heading and several wrapped lines";

    // The heading is drawn larger than the body text: its first ink row band is taller.
    MessageWithIcon plain (1, laf, "Heading");
    MessageWithIcon heading (1, laf, "# Heading");
    EXPECT_GT (inkRows (test::paintToImage (heading), { Icon::iconWidth, 0, heading.getWidth() - Icon::iconWidth, heading.getHeight() }),
               inkRows (test::paintToImage (plain), { Icon::iconWidth, 0, plain.getWidth() - Icon::iconWidth, plain.getHeight() }));
    // With whole-pixel widths, greater than plain minus 1 means at least as wide, so equal widths
    // pass too.
    EXPECT_GT (heading.getWidth(), plain.getWidth() - 1);

    // The alert look's fonts: the text in its alert-window font, bold in its title font.
    EXPECT_EQ (m.getStyle().font.getTypefaceName(), laf.getAlertWindowFont().getTypefaceName());
    EXPECT_EQ (m.getStyle().getBoldFont().getTypefaceName(), laf.getAlertWindowTitleFont().getTypefaceName());
    EXPECT_EQ (m.getStyle().fontSize, 14.0f);
    // 0xcc is 204 of 255, or 80 percent opaque. The cast picks the 8-bit overload of withAlpha; a
    // plain int would be ambiguous with the float one.
    EXPECT_EQ (m.getStyle().textColour, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
}

TEST (MessageWithIcon, ALookAndFeelWithTheMethodsTakesOverIconsStyleAndPainting)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    OwnMessageLook own;
    MessageWithIcon m (0, own, "Text");
    EXPECT_EQ (m.getIcon().getWidth(), 20);
    EXPECT_EQ (m.getStyle().fontSize, 30.0f);

    // Outside an alert window the built-in painting draws.
    const auto alone = test::paintToImage (m);
    // The custom painting fills the whole component, so any single pixel that is not red shows it
    // did not run.
    EXPECT_NE (alone.getPixelAt (m.getWidth() - 1, m.getHeight() - 1).getARGB(), juce::Colours::red.getARGB());
    EXPECT_EQ (own.painted, 0);

    // Inside an alert window, the window's look-and-feel paints.
    juce::AlertWindow window ("Title", {}, juce::MessageBoxIconType::NoIcon);
    window.setLookAndFeel (&own);
    window.addCustomComponent (&m);
    const auto inside = test::paintToImage (m);
    EXPECT_EQ (inside.getPixelAt (1, 1).getARGB(), juce::Colours::red.getARGB());
    EXPECT_GT (own.painted, 0);
    // The window does not own m, which lives on the stack, so it is taken out by its index, 0, as
    // the first custom component added.
    window.removeCustomComponent (0);
    window.setLookAndFeel (nullptr);
}

TEST (MessageWithIcon, AMessageOverADarkBackdropClosesOnABackdropClickWhenAllowed)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct MessageDialog : public juce::Component,
                           public QuasiModalComponent
    {
        MessageDialog (juce::LookAndFeel& laf, bool& deletedFlag) : message (2, laf, "Something **happened**."), deleted (deletedFlag)
        {
            useDarkBackdrop = true;
            closeOnBackdropClick = true;
            addAndMakeVisible (message);
            // The dialog is exactly as large as the message at its origin, so the icon's offsets
            // can be added straight to the dialog's position further down.
            setSize (message.getWidth(), message.getHeight());
        }

        // The destructor reports through the caller's flag, since the test cannot ask a deleted
        // dialog anything.
        ~MessageDialog() override { deleted = true; }

        MessageWithIcon message;
        bool& deleted;
    };

    AlertWindowLookAndFeel laf;
    test::ModalHost host;
    bool deleted = false;
    // The test never deletes the dialog itself; the backdrop click leads to that. The pointer must
    // not be used once the flag is set.
    auto* dialog = new MessageDialog (laf, deleted);
    dialog->showOnModalBaseWindow (&host);
    // This has to stop the test on failure, because the backdrop is dereferenced below.
    ASSERT_NE (host.getBackdrop(), nullptr);

    const auto shot = test::paintToImage (host);
    const auto topLeft = dialog->getPosition();
    // The point (5, 5) must lie outside the dialog; the click below uses the same spot.
    EXPECT_EQ (shot.getPixelAt (5, 5).getARGB(), 0xaa161616u) << "the backdrop around the message";
    EXPECT_GT (shot.getPixelAt (topLeft.x + Icon::iconWidth / 2, topLeft.y + Icon::iconHeight / 2 + 10).getAlpha(), 0xc0) << "the warning icon";

    const auto now = juce::Time::getCurrentTime();
    auto* backdrop = host.getBackdrop();
    // A hand-built single left click without a drag: press position equals current position, both
    // times are equal, and the backdrop is both the event's component and its originator.
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier,
                                  1.0f, 0.0f, 0.0f, 0.0f, 0.0f, backdrop, backdrop, now, { 5.0f, 5.0f }, now, 1, false);
    backdrop->mouseDown (press);
    EXPECT_FALSE (deleted) << "never inside the mouse event";
    // The deletion arrives only once messages are dispatched, so the loop is pumped until the flag
    // turns true or the limit is reached.
    ASSERT_TRUE (test::pumpUntil ([&] { return deleted; }, 5000));
    EXPECT_FALSE (host.isShowingModalComponent());
}

TEST (MessageWithIcon, AlertWindowsGetThePlainLookWithoutAScriptedOne)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    AlertWindowLookAndFeel::registerAsAlertLookAndFeel();
    // The current controller and the alert factory are shared by the whole process, so the old
    // controller is kept here and put back at the end.
    auto* previous = PresetHandler::getCurrentMainController();
    PresetHandler::setCurrentMainController (nullptr);

    auto plain = PresetHandler::createAlertWindowLookAndFeel();
    EXPECT_NE (dynamic_cast<AlertWindowLookAndFeel*> (plain.get()), nullptr);
    EXPECT_EQ (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (plain.get()), nullptr);

    {
        MainController mc; // now current, without a script look
        auto noScript = PresetHandler::createAlertWindowLookAndFeel();
        EXPECT_EQ (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (noScript.get()), nullptr);

        // A controller that holds a script look-and-feel object gets a scripted window look.
        struct ScriptLookStandIn : juce::ReferenceCountedObject {};
        // This reference keeps the object alive while the controller is handed only a raw pointer.
        juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> stand (new ScriptLookStandIn());
        mc.setCurrentScriptLookAndFeel (stand.get());
        auto scripted = PresetHandler::createAlertWindowLookAndFeel();
        EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (scripted.get()), nullptr);
        // The scripted look goes first, then the controller lets go of the script object, both
        // while mc still exists.
        scripted.reset();
        mc.setCurrentScriptLookAndFeel (nullptr);
    }

    // By now mc is destroyed, so the saved controller becomes current again and the factory is
    // cleared, leaving later tests unaffected.
    PresetHandler::setCurrentMainController (previous);
    PresetHandler::setAlertLookAndFeelFactory (nullptr);
}

} // namespace quor
