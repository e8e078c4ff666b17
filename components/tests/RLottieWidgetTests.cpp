// The Lottie player, the Lottie workbench and its panel, and the grouped index selector.

#include "WidgetTestSupport.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/RLottieFloatingTile.h"
#include "components/widgets/IndexComboBox.h"
#include "components/widgets/RLottieComponent.h"
#include "components/widgets/RLottieDevComponent.h"
#include "core/main_controller/MainController.h"
#include "scripting/tests/LottieTestSupport.h"

namespace quor
{
namespace
{
using namespace lottie_test;

/** Where the square of the fixture lies in a player of 200 x 100 at frame f: the centre x. */
double squareCentreIn (const juce::Image& img, int y)
{
    // Both ends stay at -1 until a pixel matches, so a row without the square is told apart from a
    // square that starts at x = 0.
    int first = -1, last = -1;

    // The comparison is exact, so edge pixels whose colour is blended with the background do not
    // count. The first match sets both ends and later ones move only the last.
    for (int x = 0; x < img.getWidth(); ++x)
        if (img.getPixelAt (x, y).getARGB() == squareColour)
            last = (first < 0 ? (first = x) : x);

    // The + 1 turns the inclusive last column into the right edge: columns 60 to 79 give (60 + 79
    // + 1) / 2 = 70.0. Without a match the result is -1.0, which the invalid-data check below
    // compares against.
    return first < 0 ? -1.0 : (first + last + 1) / 2.0;
}

TEST (RLottieComponent, PlaysAtTheFrameRateAndLoopsOverTheFrames)
{
    TestManager manager;
    RLottieComponent player (&manager);
    player.setSize (200, 100);

    struct Case { double rate; int interval; };

    // The expected interval is 1000 / rate cut to whole milliseconds: 33.3 becomes 33 and 41.67
    // becomes 41. Rounding to the nearest millisecond would give 42 and fail the second case.
    for (auto k : { Case { 30, 33 }, Case { 24, 41 } })
    {
        player.loadAnimation (squareJsonWith (k.rate, 30));
        player.play();
        EXPECT_TRUE (player.isTimerRunning());
        EXPECT_EQ (player.getTimerInterval(), k.interval) << k.rate << " fps";
        player.stop();
    }

    ASSERT_NE (player.getAnimation(), nullptr);
    // The canvas has twice the component's size in each direction, so 200 x 100 at a scale of 2
    // gives 400 x 200.
    EXPECT_EQ (player.getAnimation()->getScaleFactor(), 2.0f);
    EXPECT_EQ (player.getAnimation()->getCanvasBounds(), juce::Rectangle<int> (400, 200));

    // The timer steps and wraps after the last frame.
    player.setFrameNormalised (1.0);
    EXPECT_EQ (player.getCurrentFrame(), 29) << "the last frame that exists";
    // The loop above stopped the timer, so the step is made by hand: exactly one step, from frame
    // 29 to frame 0.
    player.timerCallback();
    EXPECT_EQ (player.getCurrentFrame(), 0);
    EXPECT_DOUBLE_EQ (player.getCurrentFrameNormalised(), 0.0);

    // The painted frame: black behind the square, the square where frame 15 has it.
    player.setFrameNormalised (0.5);
    EXPECT_EQ (player.getCurrentFrame(), 15);
    const auto img = test::paintToImage (player);
    // One pixel of tolerance leaves room for blended edge columns, which squareCentreIn() does not
    // count.
    EXPECT_NEAR (squareCentreIn (img, 50), 70.0, 1.0);
    EXPECT_EQ (img.getPixelAt (5, 5), juce::Colours::black);

    // Invalid data: no frames, play starts nothing, nothing but the background is drawn.
    player.loadAnimation ("not an animation");
    // An animation object exists even for bad data, so its state has to be read from isValid() and
    // not from a null check.
    EXPECT_FALSE (player.getAnimation()->isValid());
    player.play();
    EXPECT_FALSE (player.isTimerRunning());
    // With no frames the position must still be a number. Dividing 0.0 by a frame count of 0 would
    // give NaN, which fails this comparison.
    EXPECT_DOUBLE_EQ (player.getCurrentFrameNormalised(), 0.0);
    EXPECT_EQ (squareCentreIn (test::paintToImage (player), 50), -1.0);

    // A player of 0 x 0 keeps no canvas.
    RLottieComponent empty (&manager);
    // The data is the valid fixture this time. What is lacking is a size, because setSize() is not
    // called on this player.
    empty.loadAnimation (squareJson());
    EXPECT_FALSE (empty.getAnimation()->isValid());
}

TEST (RLottieDevComponent, CompressThenLoadRoundTripsTheJson)
{
    TestManager manager;
    RLottieDevComponent dev (&manager);
    EXPECT_EQ (dev.getBounds().getWidth(), 800);
    // A step of 0.001 is far finer than one frame of the fixture, which is about 0.033 of the
    // timeline for 30 frames.
    EXPECT_EQ (dev.getTimeline().getInterval(), 0.001);
    EXPECT_EQ (dev.getTimeline().getSliderStyle(), juce::Slider::LinearBar);

    dev.loadFromText (squareJson());
    const auto formatted = dev.getDocumentText();
    EXPECT_TRUE (formatted.containsChar ('\n')) << "written on several lines";
    // Both sides are parsed and printed again on one line, so the line breaks and indents of the
    // editor text do not matter while a changed value does.
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (formatted), true), juce::JSON::toString (juce::JSON::parse (squareJson()), true));
    ASSERT_NE (dev.getPlayer().getAnimation(), nullptr);
    EXPECT_EQ (dev.getPlayer().getAnimation()->getNumFrames(), 30);

    dev.compressDocument();
    const auto compressed = dev.getDocumentText();
    // Without the opening brace the text is no longer plain JSON. loadFromText() has to take both
    // forms, which the reload below relies on.
    EXPECT_FALSE (compressed.startsWithChar ('{'));
    EXPECT_LT (compressed.length(), formatted.length());

    dev.loadFromText (compressed);
    EXPECT_EQ (dev.getDocumentText(), formatted);
    EXPECT_EQ (dev.getPlayer().getAnimation()->getNumFrames(), 30);

    // Text that is no animation leaves an empty editor and an empty player.
    dev.loadFromText ("12.garbage");
    EXPECT_EQ (dev.getDocumentText(), "");
    // The player held 30 frames before this load, so 0 shows that a failed load replaces the old
    // animation instead of keeping it.
    EXPECT_EQ (dev.getPlayer().getAnimation()->getNumFrames(), 0);
}

TEST (RLottieDevComponent, TheControlRowAndTheTimelineFollowTheLayoutAndThePlayer)
{
    TestManager manager;
    RLottieDevComponent dev (&manager);

    struct Case { int w, h; juce::Rectangle<int> load, apply, play, compress, timeline, player, editor; };

    // The editor takes the lower third (300 / 3 = 100, 600 / 3 = 200) and the row of 28 lies on
    // top of it, at 300 - 100 - 28 = 172 and 600 - 200 - 28 = 372. At a width of 200, Load and
    // Apply fill the row, so Play, Compress and the timeline shrink to a width of 0 and not below.
    // At 800 the timeline ends at 205 + 430 = 635, 5 before Play.
    for (auto k : { Case { 200, 300, { 0, 172, 100, 28 }, { 100, 172, 100, 28 }, { 200, 172, 0, 28 }, { 200, 172, 0, 28 },
                           { 205, 174, 0, 24 }, { 5, 0, 195, 172 }, { 0, 200, 200, 100 } },
                    Case { 800, 600, { 0, 372, 100, 28 }, { 100, 372, 100, 28 }, { 640, 372, 80, 28 }, { 720, 372, 80, 28 },
                           { 205, 374, 430, 24 }, { 5, 0, 795, 372 }, { 0, 400, 800, 200 } } })
    {
        // The same component goes from the small to the large size, so widths that shrank to 0
        // must also grow back.
        dev.setSize (k.w, k.h);
        EXPECT_EQ (dev.getLoadButton().getBounds(), k.load) << k.w;
        EXPECT_EQ (dev.getApplyButton().getBounds(), k.apply) << k.w;
        EXPECT_EQ (dev.getPlayButton().getBounds(), k.play) << k.w;
        EXPECT_EQ (dev.getCompressButton().getBounds(), k.compress) << k.w;
        EXPECT_EQ (dev.getTimeline().getBounds(), k.timeline) << k.w;
        EXPECT_EQ (dev.getPlayer().getBounds(), k.player) << k.w;
        EXPECT_EQ (dev.getEditor().getBounds(), k.editor) << k.w;
    }

    // Play: both timers run and the button says Stop; moving the timeline stops and shows
    // the frame at that point.
    dev.loadFromText (squareJson());
    // triggerClick() posts the click as a message, so the new state is waited for and not read at
    // once.
    dev.getPlayButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return dev.getPlayButton().getToggleState(); }));
    EXPECT_EQ (dev.getPlayButton().getButtonText(), "Stop");
    EXPECT_TRUE (dev.isTimerRunning());
    EXPECT_TRUE (dev.getPlayer().isTimerRunning());
    EXPECT_FALSE (dev.getPlayer().isEnabled());

    // Frame 0 puts the timeline at 0.0, so a value above 0 needs at least one step of the player
    // to have arrived.
    ASSERT_TRUE (test::pumpUntil ([&] { return dev.getTimeline().getValue() > 0.0; })) << "the timeline follows the player";

    // The synchronous notification runs the slider's listeners inside this call, so the checks
    // below need no message loop. Half of 30 frames is frame 15.
    dev.getTimeline().setValue (0.5, juce::sendNotificationSync);
    EXPECT_FALSE (dev.getPlayButton().getToggleState());
    EXPECT_EQ (dev.getPlayButton().getButtonText(), "Play");
    EXPECT_FALSE (dev.getPlayer().isTimerRunning());
    EXPECT_EQ (dev.getPlayer().getCurrentFrame(), 15);
}

TEST (RLottieDevComponent, AFailedManagerShowsOnlyItsMessage)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    TestManager manager (false);
    RLottieDevComponent dev (&manager);
    dev.setSize (800, 600);

    for (auto* c : dev.getChildren())
        EXPECT_FALSE (c->isVisible());

    const auto img = test::paintToImage (dev);
    EXPECT_EQ (img.getPixelAt (5, 5), juce::Colour (0xFF555555));

    // Bright pixels are counted in a band of 20 rows around the middle (300 of 600) instead of
    // comparing glyphs, whose shapes depend on the font. The background 0x55 has a brightness of
    // about 0.33, well below the limit of 0.8.
    int white = 0;

    for (int y = 290; y < 310; ++y)
        for (int x = 0; x < 800; ++x)
            white += img.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;

    EXPECT_GT (white, 50) << "the message is drawn in the middle";
}

TEST (RLottieFloatingTile, ThePanelTypeHoldsTheWorkbenchOverItsWholeArea)
{
    MainController mc;
    // The type name in the JSON picks the panel, so the cast below fails if that name yields
    // another class.
    FloatingTile root (&mc, nullptr, juce::JSON::parse ("{\"Type\": \"RLottieDevPanel\"}"));
    auto* tile = dynamic_cast<RLottieFloatingTile*> (root.getContentComponent());
    ASSERT_NE (tile, nullptr);

    tile->setSize (300, 200);
    EXPECT_EQ (tile->getDevComponent().getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_TRUE (tile->getDevComponent().getLoadButton().isVisible()) << "the controller's manager is initialised";

    tile->getDevComponent().loadFromText (squareJson());
    EXPECT_TRUE (tile->getDevComponent().getPlayer().getAnimation()->isValid());
}

//==============================================================================
/** The menu as lines: an item "text", a sub-menu "text:" followed by its entries indented. */
juce::StringArray describe (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    juce::StringArray lines;

    // The iterator is told not to enter sub-menus, because the recursion below visits them.
    // Otherwise their entries would be listed twice.
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();

        if (item.subMenu != nullptr)
        {
            lines.add (indent + item.text + ":");
            lines.addArray (describe (*item.subMenu, indent + "  "));
        }
        else
        {
            lines.add (indent + item.text + " #" + juce::String (item.itemID));
        }
    }

    return lines;
}

TEST (IndexComboBox, LongListsGroupCallbacksAndSlashNamesInSortedSubMenus)
{
    IndexComboBox box ("Index");
    box.setUseGroupedPopup (true);
    box.addItemList ({ "Disconnect", "onInit", "onNoteOn", "Zeta", "alpha", "Group/Beta", "Group/Alpha", "Mid" }, 1);
    // "Disconnect" stays on top and the callbacks follow. The rest is sorted without regard to
    // case, as "alpha" comes before "Group" and "Zeta" comes last, and a group takes its place by
    // its own name. The part before the slash names the sub-menu, the part after it the entry.
    box.rebuildPopupMenu();

    // Every entry keeps the id of its text in the flat list.
    EXPECT_EQ (describe (*box.getRootMenu()),
               juce::StringArray ({ "Disconnect #1", "Callbacks:", "  onInit #2", "  onNoteOn #3", "alpha #5", "Group:",
                                    "  Alpha #7", "  Beta #6", "Mid #8", "Zeta #4" }));

    // Choosing in a sub-menu selects what the flat list would.
    box.setSelectedId (7, juce::dontSendNotification);
    EXPECT_EQ (box.getSelectedId(), 7);

    // A text "online" is a callback too (only the prefix counts); four entries stay flat.
    EXPECT_EQ (IndexComboBox::getGroupedMenuTexts ({ "online", "b", "A" }), juce::StringArray ({ "Disconnect", "Callbacks::online", "A", "b" }));

    IndexComboBox shortList ("Index");
    shortList.setUseGroupedPopup (true);
    shortList.addItemList ({ "Disconnect", "onInit", "a/b", "c" }, 1);
    // Grouping was asked for here too, but with four entries in the list "onInit" and "a/b" keep
    // their full texts and their places.
    shortList.rebuildPopupMenu();
    EXPECT_EQ (describe (*shortList.getRootMenu()), juce::StringArray ({ "Disconnect #1", "onInit #2", "a/b #3", "c #4" }));
}

} // namespace
} // namespace quor
