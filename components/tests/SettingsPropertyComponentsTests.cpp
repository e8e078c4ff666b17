/*
 * Tests the building blocks of the settings form on their own, without a controller: a row of
 * toggles packed into one number, a row for a folder path, and the look and feel that divides a
 * row into label and content. Both rows are bound to a juce::Value. The tests work the toggles or
 * the text editor and read the value back, or set the value and refresh the row to go the other
 * way. The look and feel is checked by its computed rectangles and by the pixels it draws into an
 * image.
 */
#include "SettingsTestSupport.h"
#include "WidgetTestSupport.h"

#include "components/look_and_feel/QuPropertyPanelLookAndFeel.h"
#include "components/settings/FileNameValuePropertyComponent.h"
#include "components/settings/ToggleButtonListPropertyComponent.h"
#include "quor_test/UniqueTemporaryFolder.h"

using namespace quor;
using namespace quor::test;

TEST (ToggleButtonListProperty, BitsOfTheValueAreTheToggles)
{
    // 5 is 4 + 1, so bits 0 and 2 are set and toggles A and C are on. The text below lists the
    // lowest bit first, hence "1010".
    juce::Value value { juce::var ((juce::int64) 5) };
    ToggleButtonListPropertyComponent row ("Midi Input", value, { "A", "B", "C", "D" });

    EXPECT_EQ (row.getPreferredHeight(), 4 * ToggleButtonList::rowHeight);
    const auto states = [&]
    {
        juce::String s;
        for (int i = 0; i < row.getList().getNumButtons(); ++i)
            s << (row.getList().getButton (i)->getToggleState() ? "1" : "0");
        return s;
    };

    EXPECT_EQ (states(), "1010");

    // Toggle 1 stands for the value 2: 5 + 2 = 7, and switching it off gives 5 again.
    row.getList().getButton (1)->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ ((juce::int64) value.getValue(), 7);
    row.getList().getButton (1)->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ ((juce::int64) value.getValue(), 5);

    // A negative value reads as its magnitude and is written back negated.
    value = (juce::int64) -2;
    // A juce::Value tells its listeners asynchronously, so the row is refreshed by hand before its
    // toggles are read.
    row.refresh();
    EXPECT_EQ (states(), "0100");
    // The magnitude 2 gains bit 3, worth 8, and the sign is put back: -(2 + 8) = -10.
    row.getList().getButton (3)->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ ((juce::int64) value.getValue(), -10);
}

TEST (ToggleButtonListProperty, ChoicesFrom63OnCannotBeStored)
{
    juce::StringArray names;
    for (int i = 0; i < 65; ++i)
        names.add ("Device " + juce::String (i));

    juce::Value value { juce::var ((juce::int64) 0) };
    ToggleButtonListPropertyComponent row ("Midi Input", value, names);

    row.getList().getButton (62)->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ ((juce::int64) value.getValue(), (juce::int64) 1 << 62);
    // Bit 62 is the highest below the sign of a 64-bit number. Toggle 64 has no bit to go to, so
    // the value has to stay as it was.
    row.getList().getButton (64)->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ ((juce::int64) value.getValue(), (juce::int64) 1 << 62);
}

TEST (FileNameValueProperty, OnlyEmptyTextOrAnExistingAbsoluteFolderIsStored)
{
    const auto folder = createUniqueTemporaryFolder ("file-name-row");
    juce::Value value ("/start");
    FileNameValuePropertyComponent row ("Global Sample Path", {}, FileNameValuePropertyComponent::folderMode, value);
    auto& editor = row.getEditor();

    EXPECT_EQ (editor.editor.getText(), "/start");

    // One path is relative, the other absolute but missing. Setting the text stores nothing yet;
    // applyTypedText makes the check.
    for (const auto* ignored : { "relative/folder", "/no/such/folder/anywhere" })
    {
        editor.editor.setText (ignored);
        editor.applyTypedText();
        EXPECT_EQ (value.toString(), "/start") << ignored;
    }

    editor.editor.setText (folder.getFullPathName());
    editor.applyTypedText();
    EXPECT_EQ (value.toString(), folder.getFullPathName());

    editor.editor.setText ({});
    editor.applyTypedText();
    EXPECT_EQ (value.toString(), "");

    row.setBounds (0, 0, 400, 25);
    editor.setBounds (0, 0, 300, 25);
    // The button takes the right 60 of 300 pixels, from 240 on, and the text ends 5 pixels before
    // it, at 235.
    EXPECT_EQ (editor.browseButton.getBounds(), juce::Rectangle<int> (240, 0, 60, 25));
    EXPECT_EQ (editor.editor.getBounds(), juce::Rectangle<int> (0, 0, 235, 25));
    folder.deleteRecursively();
}

TEST (QuPropertyPanelLookAndFeel, LabelColumnAndColours)
{
    QuPropertyPanelLookAndFeel laf;
    EXPECT_EQ (laf.labelWidth, 110);
    EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xFF999999));
    EXPECT_EQ (laf.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xFF90FFB1));

    juce::Value v;
    juce::TextPropertyComponent row (v, "Autosave Interval", 100, false);
    laf.labelWidth = 190;

    struct Case
    {
        int width;
        juce::Rectangle<int> content;
    };

    // The label column is labelWidth or a third of the row, whichever is less: 190 of 900, 100 of
    // 300, 6 of 20. The content takes the rest less one pixel, as in 900 - 190 - 1 = 709.
    for (const auto& c : { Case { 900, { 190, 1, 709, 22 } }, Case { 300, { 100, 1, 199, 22 } }, Case { 20, { 6, 1, 13, 22 } } })
    {
        row.setSize (c.width, 25);
        EXPECT_EQ (laf.getPropertyComponentContentPosition (row), c.content) << c.width;
    }

    // A label column narrower than 9 pixels draws no label.
    row.setLookAndFeel (&laf);
    // A third of 20 is 6, below the limit of 9; at 400 the column is 133 wide and the label
    // appears.
    row.setSize (20, 25);
    const auto narrow = drawToImage (20, 25, [&] (juce::Graphics& g) { laf.drawPropertyComponentLabel (g, 20, 25, row); });
    EXPECT_TRUE (isEmpty (narrow));
    row.setSize (400, 25);
    const auto wide = drawToImage (400, 25, [&] (juce::Graphics& g) { laf.drawPropertyComponentLabel (g, 400, 25, row); });
    EXPECT_FALSE (isEmpty (wide));
    row.setLookAndFeel (nullptr);

    // Rows: the background colour with a faint light line on top and a dark one at the bottom.
    const auto bg = drawToImage (50, 25, [&] (juce::Graphics& g) { laf.drawPropertyComponentBackground (g, 50, 25, row); });
    EXPECT_EQ (bg.getPixelAt (20, 10).getARGB(), 0xFF3D3D3Du);
    EXPECT_GT (bg.getPixelAt (20, 0).getBrightness(), bg.getPixelAt (20, 10).getBrightness());
    EXPECT_LT (bg.getPixelAt (20, 24).getBrightness(), bg.getPixelAt (20, 10).getBrightness());
}
