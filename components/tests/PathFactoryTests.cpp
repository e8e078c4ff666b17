/*
 * Checks how an icon name becomes a drawn shape. A name is first reduced to an id, the icon set
 * turns the id into a path, and the path is then fitted into an area, painted into a documentation
 * image or shown by a toggle button. The icon set fills its public id list as a side effect of a
 * lookup, so the list is empty until the first one. The button tests need a display, and a running
 * message loop where clicks are involved.
 */
#include "WidgetTestSupport.h"
#include "components/look_and_feel/PathFactory.h"
#include "tools/markdown/MarkdownPathProvider.h"

#include <limits>

namespace quor
{
namespace
{
TEST (PathFactory, IdsAreSanitisedBeforeTheLookup)
{
    // Letters become lower case, spaces become hyphens, and punctuation and the file extension go.
    // Text from the first slash on is dropped, so "docs/Page One" gives "docs" and "/leading"
    // gives an empty id.
    const std::pair<const char*, const char*> cases[] = {
        { "Getting Started (Intro).md", "getting-started-intro" },
        { "docs/Page One", "docs" },
        { "/leading", "" },
        { "a:b,c;d?e", "abcde" },
        { "Gain", "gain" },
        { "Master Effects", "master-effects" },
    };

    for (const auto& [in, out] : cases)
        EXPECT_EQ (PathFactory::sanitiseId (in), juce::String (out)) << in;
}

TEST (ChainBarPathFactory, KnowsItsSeventeenIconsInOrder)
{
    ChainBarPathFactory f;
    EXPECT_EQ (f.getId(), "Processor Icons");
    EXPECT_TRUE (f.ids.isEmpty());

    // Even a lookup that finds nothing fills the id list, which was empty up to here.
    EXPECT_TRUE (f.createPath ("nothing-like-this").isEmpty());
    EXPECT_EQ (f.ids, ChainBarPathFactory::getIconIds()); // every call tests every entry
    EXPECT_EQ (f.ids.size(), 17);
    EXPECT_EQ (f.ids[0], "midi");
    EXPECT_EQ (f.ids[16], "envelope");

    for (const auto& id : ChainBarPathFactory::getIconIds())
        EXPECT_FALSE (f.createPath (id).isEmpty()) << id;

    // Two ids may share one shape. Comparing the paths as text compares their geometry.
    EXPECT_EQ (f.createPath ("osc").toString(), f.createPath ("pitch").toString());
    EXPECT_EQ (f.createPath ("Gain").toString(), f.createPath ("gain").toString());
    EXPECT_NE (f.createPath ("gain").toString(), f.createPath ("fx").toString());
    // Still 17 after many more lookups: a repeated call does not add its ids a second time.
    EXPECT_EQ (f.ids.size(), 17);
}

TEST (ChainBarPathFactory, DrawsTheDocumentationsIconLinksThroughTheSharedList)
{
    MarkdownParser::GlobalPathProvider provider (nullptr);
    ChainBarPathFactory icons;
    // The shared list is static and is given the address of a local object, so the icon set has to
    // be taken out again before this test ends.
    ASSERT_TRUE (MarkdownParser::GlobalPathProvider::addSource (&icons));

    // The link's name goes through the icon set's own id rules ("Gain" is "gain").
    const auto image = provider.getImage (MarkdownLink ({}, "/images/icon_Gain:48px"), 300.0f);
    ASSERT_TRUE (image.isValid());
    // The link's own "48px" decides the size, not the width of 300 passed in.
    EXPECT_EQ (image.getWidth(), 48);
    EXPECT_EQ (image.getHeight(), 48);

    // The same path fitted by hand covers the same pixels.
    auto path = icons.createPath ("gain");
    PathFactory::fitPathInto (path, { 48.0f, 48.0f });
    int filled = 0, agree = 0;

    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
        {
            // Tests the pixel's centre, hence the added half. An edge pixel counts as painted when
            // it is more than about half opaque, which matches that test closely.
            const bool inside = path.contains ((float) x + 0.5f, (float) y + 0.5f);
            const bool painted = image.getPixelAt (x, y).getAlpha() > 128;
            filled += painted ? 1 : 0;
            agree += (inside == painted) ? 1 : 0;

            // The colour is compared at full opacity only, since the blended pixels along the edge
            // do not hold it exactly.
            if (image.getPixelAt (x, y).getAlpha() == 0xff)
            {
                EXPECT_EQ (image.getPixelAt (x, y).getARGB(), 0xff424242u);
            }
        }

    // More than 115 of the 2304 pixels must be painted. Without this a blank image could pass the
    // next check, as it agrees wherever the path is not. That check asks for more than 2188
    // matches, which leaves up to 115 pixels for differences at the edges.
    EXPECT_GT (filled, 48 * 48 / 20);
    EXPECT_GT (agree, 48 * 48 * 95 / 100);
    EXPECT_FALSE (provider.getImage (MarkdownLink ({}, "/images/icon_no-such-icon"), 48.0f).isValid());
    EXPECT_TRUE (MarkdownParser::GlobalPathProvider::removeSource (&icons));
}

TEST (PathFactory, FittingChecksTheDrawingArea)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // The smallest positive float: not zero, yet refused as a coordinate below, as infinity is.
    const auto denormal = std::numeric_limits<float>::denorm_min();

    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);

    EXPECT_TRUE (isValidDrawingArea (square, { 0.0f, 0.0f, 20.0f, 40.0f }));
    // The width is 0, so the area counts as empty, and that outweighs the NaN in its position.
    EXPECT_TRUE (isValidDrawingArea (square, { nan, 0.0f, 0.0f, 10.0f })); // an empty area passes
    EXPECT_FALSE (isValidDrawingArea (square, { inf, 0.0f, 10.0f, 10.0f }));
    EXPECT_FALSE (isValidDrawingArea (square, { denormal, 0.0f, 10.0f, 10.0f }));

    juce::Path broken;
    broken.startNewSubPath (nan, 0.0f);
    broken.lineTo (10.0f, 3.0f);
    EXPECT_FALSE (isValidDrawingArea (broken, { 0.0f, 0.0f, 20.0f, 20.0f }));

    // fitting a path with NaN bounds changes nothing; a sound one is scaled, centred
    const auto before = broken.toString();
    PathFactory::fitPathInto (broken, { 0.0f, 0.0f, 20.0f, 20.0f });
    EXPECT_EQ (broken.toString(), before);

    auto p = square;
    PathFactory::fitPathInto (p, { 0.0f, 0.0f, 20.0f, 40.0f });
    // The 10 x 10 square could grow 2 times in width and 4 times in height. The smaller factor
    // keeps its proportions and gives 20 x 20, and the 20 left over in height is split into 10
    // above and 10 below.
    EXPECT_EQ (p.getBounds(), juce::Rectangle<float> (0.0f, 10.0f, 20.0f, 20.0f));

    // Fitting changes the path in place, so the next case starts from the untouched square.
    p = square;
    PathFactory::fitPathInto (p, {});
    EXPECT_TRUE (p.getBounds().isEmpty());
}

TEST (QuorShapeButton, ColoursShapesAndSelfToggling)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ChainBarPathFactory f;

    // Without a fourth argument the off state uses the same shape as the on state.
    QuorShapeButton same ("gain", nullptr, f);
    EXPECT_EQ (same.onShape.toString(), same.offShape.toString());

    QuorShapeButton b ("gain", nullptr, f, "fx");
    EXPECT_NE (b.onShape.toString(), b.offShape.toString());

    b.setSize (20, 20);

    b.setToggleStateAndUpdateIcon (true);
    EXPECT_TRUE (b.getToggleState());

    // a click without addSelfAsListener changes nothing of the state
    QuorShapeButton plain ("gain", nullptr, f, "fx");
    plain.triggerClick();
    // The condition is never true, so this pumps for the full 50 ms. JUCE delivers triggerClick
    // through a message, and checking at once would prove nothing.
    test::pumpUntil ([&] { return false; }, 50);
    EXPECT_FALSE (plain.getToggleState());

    plain.addSelfAsListener();
    // If the second call counted, a click would flip the state twice and leave the button off.
    plain.addSelfAsListener(); // once only
    plain.triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return plain.getToggleState(); }));

    QuorShapeButton unknown ("no-such-icon", nullptr, f);
    EXPECT_TRUE (unknown.onShape.isEmpty());
}

TEST (QuorShapeButton, ForcedUpdateRecomputesAndUnforcedKeepsTheState)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ChainBarPathFactory f;
    QuorShapeButton b ("gain", nullptr, f, "fx");
    b.setSize (30, 30);

    auto pixels = [&] { return test::paintToImage (b); };

    b.setToggleStateAndUpdateIcon (true);
    const auto on = pixels();

    // Changing the colour field alone does not reach the drawn icon; it is taken up when the state
    // is next applied.
    b.onColour = juce::Colours::red;
    b.setToggleStateAndUpdateIcon (true); // already on and not forced: untouched
    EXPECT_TRUE (test::samePixels (on, pixels()));

    // The second argument forces the update although the state stays on, so the new colour is
    // used.
    b.setToggleStateAndUpdateIcon (true, true);
    bool anyRed = false;
    const auto forced = pixels();

    // One clearly red pixel is enough, and both loops stop at it. The limits are loose because the
    // icon's edge pixels are blended.
    for (int y = 0; y < 30 && ! anyRed; ++y)
        for (int x = 0; x < 30 && ! anyRed; ++x)
            anyRed = forced.getPixelAt (x, y).getRed() > 100 && forced.getPixelAt (x, y).getGreen() < 50;

    EXPECT_TRUE (anyRed);
}

} // namespace
} // namespace quor
