/*
 * Checks how toggle buttons and combo boxes carry a value between a processor's attribute, a macro
 * control and the undo history, and how labels paint and edit their text. The value tests build
 * the fixture first, then attach a control to an attribute index. From there a value travels down
 * through setAttributeDirect() and refreshFromAttribute(), or up through a click or a selection
 * that notifies. Where the write may arrive later, the test pumps messages until the attribute has
 * changed. The popup test needs a root tile instead of a processor, and the label tests judge
 * painted pixels and the open editor's flags.
 */
#include "WidgetProcessorFixture.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/look_and_feel/WidgetColourIds.h"
#include "components/widgets/MultilineLabel.h"
#include "components/widgets/QuComboBox.h"
#include "components/widgets/QuToggleButton.h"

#include <limits>

namespace quor
{
namespace
{
using test::WidgetProcessorFixture;

TEST (QuToggleButton, OnFromHalfAndClicksWriteOneUndoableStep)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    QuToggleButton b ("Bypass");
    b.attachToProcessor (f.processor.get(), 0, "Bypass");

    // The threshold includes 0.5 itself. NaN has to read as off, although no comparison with it
    // holds.
    const std::pair<float, bool> cases[] = { { 0.49f, false }, { 0.5f, true }, { 1.0f, true }, { 0.0f, false },
                                             { std::numeric_limits<float>::quiet_NaN(), false } };

    for (const auto& [value, on] : cases)
    {
        // The direct write sets up the attribute, and the refresh then brings the button in line
        // with it before the state is read.
        f.processor->setAttributeDirect (0, value);
        b.refreshFromAttribute (juce::sendNotificationSync);
        EXPECT_EQ (b.getToggleState(), on) << value;
    }

    auto& undo = *f.mc.getControlUndoManager();
    // Clearing the history puts earlier steps out of reach of the undo() below, and starting from
    // 0 gives the click a real change to record.
    undo.clearUndoHistory();
    f.processor->setAttributeDirect (0, 0.0f);
    b.refreshFromAttribute (juce::sendNotificationSync);

    b.triggerClick();
    // triggerClick() posts its click as a message, so the attribute changes only once the message
    // loop has run.
    EXPECT_TRUE (test::pumpUntil ([&] { return f.processor->getAttribute (0) == 1.0f; }));
    // One undo() takes back one transaction, so a value of 0 afterwards shows that the whole click
    // was recorded as a single step.
    undo.beginNewTransaction();
    undo.undo();
    EXPECT_FLOAT_EQ (f.processor->getAttribute (0), 0.0f);

    // The index of each text is the attribute value it stands for: 0 is Off and 1 is On, matching
    // the range's two ends.
    EXPECT_EQ (b.getTextConverter().itemList, juce::StringArray ({ "Off", "On" }));
    const auto r = b.getAttributeRange();
    EXPECT_DOUBLE_EQ (r.start, 0.0);
    EXPECT_DOUBLE_EQ (r.end, 1.0);
}

TEST (QuToggleButton, MacroMovesToZeroOr127)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    QuToggleButton b ("Switch");
    b.attachToProcessor (f.processor.get(), 2, "Switch");
    // Macro 5 drives attribute 2, the one the button is attached to. The notifications are
    // synchronous, so the macro can be read right after each change.
    f.connectMacro (5, 2);

    b.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.macros().getMacroControlData (5)->getValue(), 127.0f);
    b.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.macros().getMacroControlData (5)->getValue(), 0.0f);
}

TEST (QuToggleButton, PopupOpensAndASecondClickClosesIt)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // the button sits in a root tile, whose popup shows the tile the data describes
    FloatingTile root (nullptr, nullptr, {});
    root.setSize (400, 300);
    QuToggleButton b ("Menu");
    root.addAndMakeVisible (b);
    b.setBounds (10, 10, 40, 20);

    juce::DynamicObject::Ptr layout = new juce::DynamicObject();
    layout->setProperty ("Type", "Spacer");

    const auto leftPress = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // Calls the button's mouse handlers directly, so a press is complete on return and no message
    // loop is needed. The position (5, 5) lies inside both buttons used here.
    auto press = [&] (QuToggleButton& button, juce::ModifierKeys mods)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (source, { 5.0f, 5.0f }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button, juce::Time::getCurrentTime(),
                                  { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1, false);
        button.mouseDown (e);
        button.mouseUp (e.withNewPosition (juce::Point<float> (5.0f, 5.0f)));
    };

    press (b, leftPress); // no popup data: nothing
    EXPECT_EQ (root.getCurrentPopup(), nullptr);

    // The var shares the reference-counted layout object, which the inner button uses again
    // further down.
    b.popupData = juce::var (layout.get());
    b.popupPosition = { 10, 30, 200, 100 };
    press (b, leftPress);
    auto* popup = root.getCurrentPopup();
    ASSERT_NE (popup, nullptr);
    // The root tile and the button each keep track of the popup, so both are checked when it opens
    // and again when it closes.
    EXPECT_EQ (b.currentPopup.getComponent(), popup);
    auto* shownTile = dynamic_cast<FloatingTile*> (popup->getContent());
    ASSERT_NE (shownTile, nullptr);
    EXPECT_EQ (shownTile->getCurrentFloatingPanel()->getPanelTypeId().toString(), "Spacer");
    EXPECT_EQ (shownTile->getBounds().getWidth(), 200);
    EXPECT_EQ (shownTile->getBounds().getHeight(), 100);
    // The content keeps the 200 x 100 of popupPosition; the popup around it is 40 wider.
    EXPECT_EQ (popup->getWidth(), 240);

    // The same press that opened the popup closes it, because the button still has a current one.
    press (b, leftPress);
    EXPECT_EQ (root.getCurrentPopup(), nullptr);
    EXPECT_EQ (b.currentPopup.getComponent(), nullptr);

    press (b, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)); // learn menu only
    EXPECT_EQ (root.getCurrentPopup(), nullptr);

    // a button inside a popup never opens another
    press (b, leftPress);
    // The previous popup was closed, so this one holds a new tile and the content has to be
    // fetched again.
    ASSERT_NE (root.getCurrentPopup(), nullptr);
    shownTile = dynamic_cast<FloatingTile*> (root.getCurrentPopup()->getContent());
    ASSERT_NE (shownTile, nullptr);
    QuToggleButton inner ("Inner");
    shownTile->addAndMakeVisible (inner);
    inner.setBounds (0, 0, 20, 20);
    inner.popupData = juce::var (layout.get());
    inner.popupPosition = { 0, 0, 50, 50 };
    // Comparing with the popup from before the press shows that it was neither closed nor
    // replaced.
    auto* before = root.getCurrentPopup();
    press (inner, leftPress);
    EXPECT_EQ (root.getCurrentPopup(), before);
    EXPECT_EQ (inner.currentPopup.getComponent(), nullptr);
    // The tile does not own this local button, so it is detached before the popup holding the tile
    // goes away.
    shownTile->removeChildComponent (&inner);

    // layout data that fails the check opens nothing
    b.currentPopup = nullptr;
    // With no popup left on the button or the root, the next press is an attempt to open one, not
    // to close one.
    root.showComponentInRootPopup (nullptr, nullptr, {});
    // A Spacer alone opened a popup above, so it is the font size that gets this layout refused:
    // 1e999 is beyond the range of a double.
    b.popupData = juce::JSON::parse ("{\"Type\": \"Spacer\", \"FontSize\": 1e999}");
    press (b, leftPress);
    EXPECT_EQ (root.getCurrentPopup(), nullptr);
}

TEST (QuToggleButton, MomentaryIsOnOnlyWhileHeld)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    QuToggleButton b ("Hold");
    b.setSize (40, 20);
    b.isMomentary = true;
    b.attachToProcessor (f.processor.get(), 1, "Hold");

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent e (source, { 5.0f, 5.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f,
                              0.0f, 0.0f, 0.0f, &b, &b, juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1, false);

    // The toggle state has to change within the handler itself, while the attribute is given time
    // to follow. The one event serves for press, drag and release, so the pointer stays inside the
    // button.
    b.mouseDown (e);
    EXPECT_TRUE (b.getToggleState());
    EXPECT_TRUE (test::pumpUntil ([&] { return f.processor->getAttribute (1) == 1.0f; }));
    b.mouseDrag (e);
    EXPECT_TRUE (b.getToggleState());
    b.mouseUp (e);
    EXPECT_FALSE (b.getToggleState());
    EXPECT_TRUE (test::pumpUntil ([&] { return f.processor->getAttribute (1) == 0.0f; }));
}

TEST (QuComboBox, IdIsTheAttributeAndFourItemsSpanTheMacro)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    QuComboBox box ("Mode");
    box.addItemList ({ "One", "Two", "Three", "Four" }, 1);
    // A fractional attribute still finds an item: 2.4 selects ID 2.
    f.processor->setAttributeDirect (3, 2.4f);
    box.attachToProcessor (f.processor.get(), 3, "Mode");
    EXPECT_EQ (box.getSelectedId(), 2);

    // 7 is past the last of the four IDs and infinity has no integer value; both leave ID 0, which
    // is JUCE's "nothing selected".
    for (auto bad : { 7.0f, std::numeric_limits<float>::infinity() })
    {
        f.processor->setAttributeDirect (3, bad);
        box.refreshFromAttribute (juce::sendNotificationSync);
        EXPECT_EQ (box.getSelectedId(), 0) << bad;
    }

    // IDs 1 to 4 are spread evenly over the macro as (id - 1) / 3, so 1 gives 0 and 4 gives 127.
    // The attribute receives the ID itself, hence 4.0 below.
    f.connectMacro (1, 3);
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.macros().getMacroControlData (1)->getValue(), 0.0f);
    box.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.macros().getMacroControlData (1)->getValue(), 127.0f);
    EXPECT_FLOAT_EQ (f.processor->getAttribute (3), 4.0f);

    const auto c = box.getTextConverter();
    // The extra entry at index 0 stands for no selection and keeps each index equal to its item's
    // ID, so 3.0 reads "Three".
    EXPECT_EQ (c.itemList, juce::StringArray ({ "Nothing", "One", "Two", "Three", "Four" }));
    EXPECT_EQ (c (0.0), "Nothing");
    EXPECT_EQ (c (3.0), "Three");
}

TEST (QuComboBox, SingleItemCountsAsProportionZeroAndIdZeroIsNotWritten)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    QuComboBox box ("Only");
    box.addItem ("Only", 1);
    // Attribute 0 leaves the box without a selection, so choosing ID 1 below is a real change and
    // sends its notification.
    f.processor->setAttributeDirect (0, 0.0f);
    box.attachToProcessor (f.processor.get(), 0, "Only");
    f.connectMacro (0, 0);
    // Starting the macro at 50 makes the move to 0 visible. With one item the ID span is 1 - 1 =
    // 0, so the proportion cannot come from a division and is expected to be 0.
    f.macros().getMacroControlData (0)->setValue (50.0f);

    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.macros().getMacroControlData (0)->getValue(), 0.0f);

    // 0.5 is neither of the IDs in play, so a write of 0 or 1 would show.
    f.processor->setAttributeDirect (0, 0.5f);
    box.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.processor->getAttribute (0), 0.5f);
}

TEST (SubmenuComboBox, GroupedItemsBecomeSubMenusTickedBySelection)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    SubmenuComboBox box ("Groups");
    // The IDs run from 1: Kick is 1, Snare 2 and Bass 3. The part before "::" names the submenu.
    box.addItemList ({ "Drums::Kick", "Drums::Snare", "Bass" }, 1);
    box.setSelectedId (2, juce::dontSendNotification);
    box.setUseCustomPopup (true);

    juce::StringArray seen;
    // The iterator does not descend into submenus, so Kick and Snare are not listed; the star
    // marks a ticked entry.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        seen.add (it.getItem().text + (it.getItem().isTicked ? "*" : ""));

    EXPECT_EQ (seen.joinIntoString (","), "Drums*,Bass");

    box.setSelectedId (3, juce::sendNotificationSync);
    seen.clear();
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        seen.add (it.getItem().text + (it.getItem().isTicked ? "*" : ""));

    // Moving the selection to Bass takes the tick off the Drums submenu, and the plain item shows
    // none in this menu.
    EXPECT_EQ (seen.joinIntoString (","), "Drums,Bass");
}

TEST (MultilineLabel, ALongTextOfASingleLineLabelStaysOnOneLineAndAMultilineOneWraps)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The rows with text pixels: one line of a 13-point font spans well under 20 of them.
    auto textRows = [] (const juce::Image& img)
    {
        juce::Range<int> rows;

        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                if (img.getPixelAt (x, y).getBrightness() > 0.5f)
                {
                    // The first row found replaces the empty range, because a union with the
                    // default 0..0 would stretch the result up to row 0.
                    rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.getUnionWith (juce::Range<int> (y, y + 1));
                    break;
                }

        return rows;
    };

    const auto longName = juce::String ("A preset name far longer than its field is wide, again and again and again");

    struct Case { bool multiline; int height; bool oneLine; };
    // The second case has room for several lines and must still use one, so it is the flag and not
    // the height that decides about wrapping.
    const Case cases[] = { { false, 28, true }, { false, 60, true }, { true, 60, false } };

    for (const auto& c : cases)
    {
        MultilineLabel label ("name");
        label.setSize (200, c.height);
        label.setFont (juce::Font (13.0f));
        label.setColour (juce::Label::backgroundColourId, juce::Colours::black);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setMultiline (c.multiline);
        label.setText (longName, juce::dontSendNotification);

        const auto rows = textRows (test::paintToImage (label));
        // An empty range has length 0 and would pass as one line, so the text must be shown to be
        // there first.
        EXPECT_FALSE (rows.isEmpty()) << c.multiline << " " << c.height;
        EXPECT_EQ (rows.getLength() < 20, c.oneLine) << c.multiline << " " << c.height << ": rows " << rows.getStart() << ".." << rows.getEnd();
    }
}

TEST (MultilineLabel, PasswordDrawsOneStarPerCharacterAndEditorsFollowTheFlags)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    MultilineLabel label ("pw");
    EXPECT_EQ (label.getProperties()["custom-type"].toString(), "label");
    label.setSize (120, 30);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    label.setUsePasswordCharacter (true);

    auto countBrightColumns = [] (const juce::Image& img)
    {
        int n = 0;
        // The 3-pixel margin leaves out the 2-pixel outline, and the saturation limit rejects red,
        // which is as bright as white. A column counts once, however many of its pixels are lit.
        for (int x = 3; x < img.getWidth() - 3; ++x)
            for (int y = 3; y < img.getHeight() - 3; ++y)
                if (img.getPixelAt (x, y).getBrightness() > 0.5f && img.getPixelAt (x, y).getSaturation() < 0.2f)
                {
                    ++n;
                    break;
                }
        return n;
    };

    label.setText ("", juce::dontSendNotification);
    const auto empty = test::paintToImage (label);
    EXPECT_EQ (countBrightColumns (empty), 0);
    EXPECT_EQ (empty.getPixelAt (0, 15), juce::Colours::red); // the 2-pixel outline
    EXPECT_EQ (empty.getPixelAt (60, 15), juce::Colours::black);

    label.setText ("abc", juce::dontSendNotification);
    const auto three = countBrightColumns (test::paintToImage (label));
    label.setText ("abcdef", juce::dontSendNotification);
    const auto six = countBrightColumns (test::paintToImage (label));
    EXPECT_GT (three, 0);
    // The tolerance allows a ratio from 1.65 to 2.35, since smoothed glyph edges can shift the
    // column count a little.
    EXPECT_NEAR ((double) six / (double) three, 2.0, 0.35); // twice as many stars

    // Both flags are set before showEditor(), because the editor takes them over when it is
    // created.
    label.setEditable (true);
    label.setMultiline (true);
    label.showEditor();
    auto* ed = label.getCurrentTextEditor();
    ASSERT_NE (ed, nullptr);
    EXPECT_TRUE (ed->isMultiLine());
    EXPECT_TRUE (ed->getReturnKeyStartsNewLine());
    EXPECT_EQ (ed->getPasswordCharacter(), (juce::juce_wchar) '*');

    label.setMultiline (false); // the open editor keeps its setting
    EXPECT_TRUE (ed->isMultiLine());
    // Hiding discards the editor, so ed must not be used from here on; the next showEditor() makes
    // a new one that follows the changed flag.
    label.hideEditor (true);

    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_FALSE (label.getCurrentTextEditor()->getReturnKeyStartsNewLine());
    label.hideEditor (true);
}

} // namespace
} // namespace quor
