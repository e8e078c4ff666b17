// A paint routine's recording replayed by the panel widget at scale 1 and 2: integer-aligned
// fills land exactly, anti-aliased shapes agree with the same scene drawn by cairo, text
// matches a reviewed golden image, and the records with logic of their own draw what they
// promise.

#include "WidgetProcessorFixture.h"
#include "components/widgets/BorderPanel.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/graphics/StackBlur.h"

namespace quor
{
namespace
{
using ScriptingObjects::GraphicsObject;

/** A script owner that belongs to a main controller, as script processors do (fonts are
    looked up there). */
struct ControlledOwner : public ScriptObjectOwner,
                         public ControlledObject
{
    explicit ControlledOwner (MainController* mc) : ControlledObject (mc) {}
};

/** A Graphics object "g" and a path "p" in an engine, and a panel that replays the object. */
struct PaintFixture
{
    // The panel takes the address of the graphics object's draw handler here, which works only
    // because graphics is declared, and so constructed, before panel.
    explicit PaintFixture (int w, int h) : panel (&graphics->getDrawHandler())
    {
        engine.registerNativeObject ("g", juce::var (graphics.get()));
        engine.registerNativeObject ("p", juce::var (path.get()));
        panel.usesDrawActions = true;
        panel.setBounds (0, 0, w, h);
    }

    /** Runs the routine and flushes it; empty on success. */
    juce::String paintRoutine (const juce::String& code)
    {
        // The error text is returned only after the flush, so the panel gets whatever was recorded
        // even when the routine stopped half way. Callers compare the result with an empty string
        // before they look at pixels.
        const auto r = engine.execute (code);
        graphics->flush();
        return r.getErrorMessage();
    }

    /** The panel painted into an image at the scale (its graphics carry the scale). */
    juce::Image render (float scale)
    {
        // The last argument clears the image, so a pixel the replay doesn't touch stays fully
        // transparent. The alpha checks of the shadow and layer tests rely on that. A 120 x 80
        // panel gives 240 x 160 pixels at scale 2.
        juce::Image img (juce::Image::ARGB, juce::roundToInt ((float) panel.getWidth() * scale),
                         juce::roundToInt ((float) panel.getHeight() * scale), true);
        juce::Graphics g (img);
        // The panel keeps painting in its own unscaled coordinates. Only the transform tells it
        // that two pixels stand for one point.
        g.addTransform (juce::AffineTransform::scale (scale));
        panel.paint (g);
        return img;
    }

    // The declaration order matters from here down: the owner needs the fixture's main controller,
    // both script objects need the owner, and the panel needs the graphics object's handler.
    // Destruction runs the other way, so the panel and the engine go before the objects they refer
    // to.
    test::WidgetProcessorFixture engineFixture;
    ControlledOwner owner { &engineFixture.mc };
    juce::ReferenceCountedObjectPtr<GraphicsObject> graphics { new GraphicsObject (&owner, nullptr) };
    juce::ReferenceCountedObjectPtr<ScriptingObjects::PathObject> path { new ScriptingObjects::PathObject (&owner) };
    QuorJavascriptEngine engine;
    BorderPanel panel;
};

/** The routine of the shared scene: integer-aligned fills and anti-aliased shapes. */
const char* sceneRoutine =
    "g.fillAll(0xFF202020);"
    "g.setColour(0xFFFF0000); g.fillRect([10, 10, 30, 20]);"
    "g.setColour(0xFF00FF00); g.fillEllipse([50, 8, 40, 30]);"
    "g.setColour(0xFF0000FF); g.fillTriangle([10, 40, 40, 30], 0);"
    "g.setColour(0xFFFFFF00); g.drawLine(50, 110, 50, 70, 3);"
    "g.setColour(0xFFFFFFFF); g.fillRoundedRectangle([60, 45, 50, 28], 6);"
    "g.setColour(0xFF00FFFF); g.drawHorizontalLine(76, 5, 115);";

/** The same scene drawn by cairo from the same numbers, into a PNG. */
juce::String cairoScene (const juce::String& pngPath, float scale)
{
    // The numbers are translated by hand from sceneRoutine, so a change in one needs the same
    // change in the other. The ellipse [50, 8, 40, 30] becomes centre (70, 23) with radii 20 and
    // 15. The triangle area [10, 40, 40, 30] becomes the points (30, 40), (50, 70) and (10, 70).
    // The routine's drawLine takes both x values first, so 50, 110, 50, 70 runs from (50, 50) to
    // (110, 70).
    return juce::String (
        "import cairo\n"
        "s = " + juce::String (scale) + "\n"
        "surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(120 * s), int(80 * s))\n"
        "c = cairo.Context(surf)\n"
        "c.scale(s, s)\n"
        "c.set_source_rgb(0x20/255, 0x20/255, 0x20/255); c.paint()\n"
        "c.set_source_rgb(1, 0, 0); c.rectangle(10, 10, 30, 20); c.fill()\n"
        "c.set_source_rgb(0, 1, 0); c.save(); c.translate(70, 23); c.scale(20, 15); c.arc(0, 0, 1, 0, 6.283185307); c.restore(); c.fill()\n"
        "c.set_source_rgb(0, 0, 1); c.move_to(30, 40); c.line_to(50, 70); c.line_to(10, 70); c.close_path(); c.fill()\n"
        "c.set_source_rgb(1, 1, 0); c.set_line_width(3); c.set_line_cap(cairo.LINE_CAP_BUTT); c.move_to(50, 50); c.line_to(110, 70); c.stroke()\n"
        "c.set_source_rgb(1, 1, 1)\n"
        "x, y, w, h, r = 60, 45, 50, 28, 6\n"
        "c.new_sub_path()\n"
        "c.arc(x + w - r, y + r, r, -1.5707963, 0); c.arc(x + w - r, y + h - r, r, 0, 1.5707963)\n"
        "c.arc(x + r, y + h - r, r, 1.5707963, 3.1415926); c.arc(x + r, y + r, r, 3.1415926, 4.712389)\n"
        "c.close_path(); c.fill()\n"
        "c.set_source_rgb(0, 1, 1); c.rectangle(5, 76, 110, 1); c.fill()\n"
        "surf.write_to_png('") + pngPath + "')\n";
}

// Gives an invalid image when Python is absent or the script wrote no readable PNG. The caller has
// to test isValid() before it compares anything.
juce::Image drawWithCairo (float scale)
{
    const juce::File python ("/usr/bin/python3");

    if (! python.existsAsFile())
        return {};

    // createTempFile only picks an unused name. The PNG exists only if the script gets as far as
    // writing it, which is how a failed run shows up as an invalid image.
    const auto png = juce::File::createTempFile (".png");
    const auto script = juce::File::createTempFile (".py");
    script.replaceWithText (cairoScene (png.getFullPathName(), scale));
    test::runCommand (quor::test::pythonScriptCommand (python.getFullPathName(), script));
    // The picture is decoded into memory here, so both temporary files can go before it is
    // returned.
    auto img = juce::ImageFileFormat::loadFrom (png);
    png.deleteFile();
    script.deleteFile();
    return img;
}

struct Difference
{
    int numStrong = 0;     // pixels differing by more than 64 in a channel
    double mean = 0.0;     // mean absolute channel difference
};

// Walks the bounds of the first image only and ends by dividing by its pixel count. Both images
// must therefore have the same size, which the callers assert first, and must not be empty.
Difference compareImages (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    double total = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            // The channel getters return unsigned bytes. They are promoted to int before the
            // subtraction, so a difference can go negative and std::abs gives its true size.
            const int diffs[] = { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) };
            int worst = 0;

            for (auto v : diffs)
            {
                total += v;
                worst = juce::jmax (worst, v);
            }

            // A pixel counts once, by its worst channel, however many channels are off. A
            // difference of exactly 64 is not yet strong.
            d.numStrong += worst > 64 ? 1 : 0;
        }
    }

    // The sum covers four channels per pixel. One channel off by 255 in a 120 x 80 image gives 255
    // / 38400, about 0.007, so the mean reacts to broad shifts while numStrong catches small,
    // glaring ones.
    d.mean = total / (4.0 * a.getWidth() * a.getHeight());
    return d;
}

TEST (GraphicsPixels, IntegerAlignedFillsLandExactlyAtScaleOneAndTwo)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PaintFixture f (120, 80);
    ASSERT_EQ (f.paintRoutine (sceneRoutine), "");

    for (auto scale : { 1, 2 })
    {
        const auto img = f.render ((float) scale);
        // Maps a coordinate to the first pixel at or after that edge, so s(v) - 1 is the last
        // pixel before it. At scale 2 the red rectangle from x 10 to 40 covers pixels 20 to 79: 79
        // must be red, while 19 and 80 must be background.
        const auto s = [scale] (int v) { return v * scale; };
        const juce::Colour background (0xFF202020), red (0xFFFF0000), cyan (0xFF00FFFF);

        EXPECT_EQ (img.getPixelAt (s (10), s (10)), red) << scale;
        EXPECT_EQ (img.getPixelAt (s (40) - 1, s (30) - 1), red) << scale;
        EXPECT_EQ (img.getPixelAt (s (10) - 1, s (10)), background) << scale;
        EXPECT_EQ (img.getPixelAt (s (40), s (20)), background) << scale;
        EXPECT_EQ (img.getPixelAt (s (10), s (30)), background) << scale;
        // The line spans x 5 to 115 and is one point high, so at scale 2 it starts in pixel row
        // 152. Both ends are checked just inside, and the right end also just outside.
        EXPECT_EQ (img.getPixelAt (s (5), s (76)), cyan) << "the horizontal line " << scale;
        EXPECT_EQ (img.getPixelAt (s (115) - 1, s (76)), cyan) << scale;
        EXPECT_EQ (img.getPixelAt (s (115), s (76)), background) << scale;
        EXPECT_EQ (img.getPixelAt (s (70), s (23)), juce::Colour (0xFF00FF00)) << "inside the ellipse " << scale;
        EXPECT_EQ (img.getPixelAt (s (1), s (1)), background) << scale;
    }
}

TEST (GraphicsPixels, AntiAliasedShapesAgreeWithCairo)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Skipped only where the reference cannot be had; once it can, a scene cairo did not draw
    // is a failure, not a skip.
    if (! quor::test::isProgramAvailable ({ "/usr/bin/python3", "-c", "import cairo" }))
        GTEST_SKIP() << "no /usr/bin/python3 with cairo (scripts/setup.sh installs python3-cairo)";

    // The size has to match the 120 x 80 surface that cairoScene creates, or the bounds check
    // below fails.
    PaintFixture f (120, 80);
    ASSERT_EQ (f.paintRoutine (sceneRoutine), "");

    for (auto scale : { 1.0f, 2.0f })
    {
        const auto theirs = drawWithCairo (scale);
        ASSERT_TRUE (theirs.isValid()) << "cairo drew no picture at scale " << scale;

        const auto ours = f.render (scale);
        ASSERT_EQ (ours.getBounds(), theirs.getBounds());

        const auto d = compareImages (ours, theirs);
        const auto numPixels = ours.getWidth() * ours.getHeight();
        // The two limits catch different faults: the mean a colour or coverage that is off
        // everywhere, the count a shape that is displaced or absent. The count may reach 95 of
        // 9600 pixels at scale 1 and 383 of 38400 at scale 2.
        EXPECT_LT (d.mean, 1.5) << "scale " << scale;
        EXPECT_LT (d.numStrong, numPixels / 100) << "scale " << scale << ": only edge pixels may differ";
    }
}

/** Text against a reviewed golden image (components/tests/fixtures); with QUOR_WRITE_GOLDEN
    set the images are written instead, for review. */
TEST (GraphicsPixels, TextMatchesTheReviewedGoldenImage)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PaintFixture f (200, 60);
    ASSERT_EQ (f.paintRoutine ("g.fillAll(0xFF000000); g.setColour(0xFFFFFFFF); g.setFont(\"Default\", 24);"
                               "g.drawAlignedText(\"Quor 123\", [0, 0, 200, 30], \"centred\");"
                               "g.setColour(0xFFFFA000); g.setFont(\"Default\", 13);"
                               "g.drawFittedText(\"fitted text that is far too long for its box\", [0, 32, 200, 26], \"left\", 2, 1.0);"),
               "");

    const juce::File fixtures (QUOR_GRAPHICS_FIXTURES);

    for (auto scale : { 1, 2 })
    {
        const auto ours = f.render ((float) scale);
        const auto golden = fixtures.getChildFile ("text-scale-" + juce::String (scale) + ".png");

        if (juce::SystemStats::getEnvironmentVariable ("QUOR_WRITE_GOLDEN", {}).isNotEmpty())
        {
            // A juce::FileOutputStream on an existing file appends to it. Without the delete, the
            // new PNG would land behind the old one and loading would still give the old picture.
            golden.deleteFile();
            juce::FileOutputStream out (golden);
            juce::PNGImageFormat().writeImageToStream (ours, out);
            // Skips the comparison, so a run that writes the images checks nothing about how the
            // text looks.
            continue;
        }

        const auto expected = juce::ImageFileFormat::loadFrom (golden);
        ASSERT_TRUE (expected.isValid()) << golden.getFullPathName();
        ASSERT_EQ (ours.getBounds(), expected.getBounds());

        const auto d = compareImages (ours, expected);
        EXPECT_LT (d.mean, 0.5) << "scale " << scale;
        // Stricter than the cairo comparison, because here the same renderer drew both pictures:
        // not even an edge pixel may differ strongly.
        EXPECT_EQ (d.numStrong, 0) << "scale " << scale;
    }
}

TEST (GraphicsPixels, ImageStripsAndPlaceholderDrawAsRecorded)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // A 10 x 40 strip of four 10 x 10 frames: red, green, blue, white.
    juce::Image strip (juce::Image::ARGB, 10, 40, true);
    {
        juce::Graphics g (strip);
        const juce::Colour colours[] = { juce::Colours::red, juce::Colours::lime, juce::Colours::blue, juce::Colours::white };

        for (int i = 0; i < 4; ++i)
        {
            g.setColour (colours[i]);
            g.fillRect (0, i * 10, 10, 10);
        }
    }

    PaintFixture f (40, 40);

    // Scale 0.5: the area is 20 wide, so 20 points of height show 10 source rows from y 20.
    f.graphics->addDrawAction (new ScriptedDrawActions::drawImage (strip, { 0, 0, 20, 20 }, 0.5f, 20));
    // The action was added from C++ and not through paintRoutine, so the test has to flush it
    // itself before the panel can replay it.
    f.graphics->flush();
    auto img = f.render (1.0f);
    // Ten points down at scale 0.5 is 5 source rows below the offset of 20. That is row 25, inside
    // the blue frame's rows 20 to 29.
    EXPECT_EQ (img.getPixelAt (10, 10), juce::Colour (juce::Colours::blue)) << "the third frame";

    ASSERT_EQ (f.paintRoutine ("g.drawImage(\"nothing\", [0, 0, 40, 40], 0, 0);"), "");
    img = f.render (1.0f);
    EXPECT_EQ (img.getPixelAt (0, 0), juce::Colour (0xFF000000)) << "the placeholder's black border";
    EXPECT_EQ (img.getPixelAt (3, 3), juce::Colour (0xFF808080)) << "its grey box";
}

TEST (GraphicsPixels, ShadowsFromPathsBlurAroundTheAreaAndSkipEmptyPaths)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PaintFixture f (100, 100);
    ASSERT_EQ (f.paintRoutine ("p.addRectangle([0, 0, 10, 10]);"
                               "g.drawDropShadowFromPath(p, [40, 40, 20, 20], 0xFF000000, 10, [0, 0]);"), "");
    auto img = f.render (1.0f);

    // The 10 x 10 path is fitted to the area, so the shadow's shape spans 40 to 60 on both axes.
    // Column 36 lies 4 pixels outside its left edge, within the radius of 10, and column 25 lies
    // 15 outside, beyond it.
    EXPECT_GT (test::alphaAt (img, 50, 50), 200) << "dark inside the area";
    EXPECT_GT (test::alphaAt (img, 36, 50), 0) << "the blur reaches past the area";
    EXPECT_EQ (test::alphaAt (img, 25, 50), 0) << "nothing beyond the radius";
    EXPECT_LT (test::alphaAt (img, 36, 50), test::alphaAt (img, 50, 50));

    // A path without width or height draws nothing (its fit would divide by zero).
    ASSERT_EQ (f.paintRoutine ("p.clear(); p.startNewSubPath(0, 0); p.lineTo(0, 10);"
                               "g.drawDropShadowFromPath(p, [40, 40, 20, 20], 0xFF000000, 10, [0, 0]);"), "");
    // An empty picture also shows that a flush replaces the earlier recording, since the first
    // shadow would otherwise still be there.
    EXPECT_TRUE (test::isEmpty (f.render (1.0f)));
}

TEST (GraphicsPixels, RepaintMarkersChangeColourOnEveryReplay)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PaintFixture f (10, 10);
    ASSERT_EQ (f.paintRoutine ("g.drawRepaintMarker(\"x\");"), "");

    juce::Array<juce::Colour> seen;

    // Each replay paints into a fresh transparent image, so the pixel holds the marker's own
    // colour and alpha, unmixed with the replay before it.
    for (int i = 0; i < 8; ++i)
        seen.addIfNotAlreadyThere (f.render (1.0f).getPixelAt (5, 5));

    // Two different colours among eight replays are enough, so a colour that comes up again does
    // no harm.
    EXPECT_GT (seen.size(), 1);

    for (auto c : seen)
        EXPECT_EQ (c.getAlpha(), 76);
}

TEST (GraphicsPixels, BlurLayersOfZeroLeaveThePixelsAndLayersStayOpenUntilTheFlush)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PaintFixture f (40, 40);
    ASSERT_EQ (f.paintRoutine ("g.beginLayer(false); g.setColour(0xFFFFFFFF); g.fillRect([10, 10, 20, 20]); g.boxBlur(0); g.endLayer();"), "");
    const auto sharp = f.render (1.0f);
    EXPECT_EQ (test::alphaAt (sharp, 9, 20), 0);
    EXPECT_EQ (test::alphaAt (sharp, 10, 20), 255);

    // There is no endLayer here: the flush in paintRoutine has to close the layer. Column 7 is 3
    // pixels outside the rectangle and picks up alpha only if the blur ran.
    ASSERT_EQ (f.paintRoutine ("g.beginLayer(false); g.setColour(0xFFFFFFFF); g.fillRect([10, 10, 20, 20]); g.boxBlur(10);"), "");
    const auto blurred = f.render (1.0f);
    EXPECT_GT (test::alphaAt (blurred, 7, 20), 0) << "the open layer was painted with its blur";
    EXPECT_LT (test::alphaAt (blurred, 10, 20), 255);
}

TEST (StackBlur, TablesRadiiAndFormats)
{
    // The index is the radius. Entries 0 and 1 only keep the positions right, as the loop starts
    // at 2.
    const int mul[] = { 512, 512, 456, 512, 328 };
    const int shift[] = { 9, 11, 12, 13, 13 };

    for (int r = 2; r < 5; ++r)
    {
        EXPECT_EQ (ImageEffects::getStackBlurMultiplier (r), mul[r]) << r;
        EXPECT_EQ (ImageEffects::getStackBlurShift (r), shift[r]) << r;
    }

    for (int r = 2; r <= 254; ++r)
    {
        // A stack blur of radius r weights pixels 1, 2, up to r + 1 and down again, which adds up
        // to (r + 1) squared. Multiplying and shifting stands in for dividing by that sum. For
        // radius 2 the sum is 9, and 456 / 4096 * 9 is about 1.002.
        const auto approx = (double) ImageEffects::getStackBlurMultiplier (r) / std::pow (2.0, ImageEffects::getStackBlurShift (r));
        EXPECT_NEAR (approx * (r + 1) * (r + 1), 1.0, 0.01) << r;
    }

    // Radius 0 and 1 blur with 2; 300 with 254.
    auto blurred = [] (int radius, juce::Image::PixelFormat format)
    {
        juce::Image img (format, 64, 1, true);
        img.setPixelAt (32, 0, juce::Colours::white);
        ImageEffects::applyStackBlur (img, radius);
        return img;
    };

    EXPECT_TRUE (test::samePixels (blurred (0, juce::Image::ARGB), blurred (2, juce::Image::ARGB)));
    EXPECT_TRUE (test::samePixels (blurred (1, juce::Image::ARGB), blurred (2, juce::Image::ARGB)));
    EXPECT_TRUE (test::samePixels (blurred (300, juce::Image::ARGB), blurred (254, juce::Image::ARGB)));
    // Proves that the comparison can tell neighbouring radii apart, without which the three
    // equalities above would mean little.
    EXPECT_FALSE (test::samePixels (blurred (3, juce::Image::ARGB), blurred (2, juce::Image::ARGB)));

    // A single white pixel spreads as a triangle: the centre keeps the most.
    const auto spread = blurred (4, juce::Image::SingleChannel);
    // With radius 4 the weights are 5 at the centre, 3 two pixels away, 2 three away and 0 from
    // five on, out of 25. White therefore leaves roughly 51, 31, 20 and 0.
    EXPECT_GT (spread.getPixelAt (32, 0).getAlpha(), spread.getPixelAt (34, 0).getAlpha());
    EXPECT_GT (spread.getPixelAt (35, 0).getAlpha(), 0);
    EXPECT_EQ (spread.getPixelAt (37, 0).getAlpha(), 0);

    // A constant image stays constant (weights sum to one, edges repeat), also in RGB.
    juce::Image flat (juce::Image::RGB, 7, 5, false);
    flat.clear (flat.getBounds(), juce::Colour (0xFF406080));
    // The radius exceeds both sides of the 7 x 5 image, so the blur keeps reading past the edges.
    // The check below allows one step for the rounding of multiply and shift.
    ImageEffects::applyStackBlur (flat, 20);

    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_LE (std::abs (flat.getPixelAt (x, y).getRed() - 0x40), 1) << x << "," << y;
}

} // namespace
} // namespace quor
