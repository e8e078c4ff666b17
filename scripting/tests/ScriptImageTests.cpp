// Script images and the images of script panels, loaded from a real image pool of a small
// project folder: the placeholder, setImageFile, blend modes, property order of fileName,
// and a panel's fixed-image strip drawn from a filmstrip.

#include "ContentTestProcessor.h"
#include "ImagePoolTestSupport.h"
#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/MainController.h"
#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptImage.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/graphics/ImageBlend.h"
#include "expansions/ExpansionHandler.h"
#include "quor_test/TemporaryAppData.h"

namespace
{
using namespace quor;
using namespace quor::content_test;

/** A content processor on a controller whose image pool reads the project's "Images" folder. */
struct PooledProcessor : public ContentTestProcessor,
                         public ControlledObject
{
    explicit PooledProcessor (MainController* mc) : ControlledObject (mc) {}
};

// Each test builds its own fixture, so pool entries and script state from one test cannot reach
// another.
struct ImageFixture
{
    // The body runs after all three members are constructed, so both files are written once the
    // controller and processor exist, but before a test compiles a script that names them.
    ImageFixture()
    {
        // A 2 x 8 filmstrip of four 2 x 2 frames, red, green, blue and white from the top,
        // and a plain half-transparent grey square.
        project.write (test::ImagePoolProject::makeStrip (2, { juce::Colour (0xFFFF0000), juce::Colour (0xFF00FF00),
                                                               juce::Colour (0xFF0000FF), juce::Colour (0xFFFFFFFF) }),
                       "strip.png");

        juce::Image grey (juce::Image::ARGB, 4, 4, true);
        grey.clear (grey.getBounds(), juce::Colour (0x80808080));
        project.write (grey, "grey.png");
    }

    // Declaration order matters: the project and the processor are built from the controller, so
    // it must come first. Destruction runs in reverse, so it also outlives both of them.
    MainController mc;
    test::ImagePoolProject project { mc };
    PooledProcessor p { &mc };
};

TEST (ScriptImage, PlaceholderPropertiesAndFileName)
{
    ImageFixture f;
    ASSERT_TRUE (f.p.compile ("const var Image = Content.addImage(\"Image\", 3, 4);\n").wasOk());

    // The cast gives null both for a missing component and for one of another type. The ASSERT
    // then leaves the test before the pointer is used.
    auto* image = dynamic_cast<ScriptImage*> (f.p.component ("Image"));
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getObjectName().toString(), "ScriptImage");

    struct Case { int index; const char* id; juce::var value; };

    // The indexes run without a gap from 27 to 34, so a property inserted before or between these
    // shifts the later ones and fails here. The juce::var comparison converts between numeric
    // types, so 0 would also match 0.0.
    for (auto c : { Case { 27, "alpha", 1.0 }, Case { 28, "fileName", "" }, Case { 29, "offset", 0 }, Case { 30, "scale", 1.0 },
                    Case { 31, "blendMode", "Normal" }, Case { 32, "allowCallbacks", false }, Case { 33, "popupMenuItems", "" },
                    Case { 34, "popupOnRightClick", true } })
    {
        EXPECT_EQ (image->getIdFor (c.index).toString(), c.id);
        EXPECT_EQ (image->getPropertyValueAt (c.index), c.value) << c.id;
    }

    for (auto hidden : { "bgColour", "itemColour", "itemColour2", "max", "min", "defaultValue", "textColour", "macroControl",
                         "automationID", "linkedTo" })
        EXPECT_TRUE (image->isPropertyHidden (hidden)) << hidden;

    // Until a file is set: the "Missing" placeholder of the component's size.
    auto shown = image->getImage();
    // The script sets no size, so 50 x 50 is the component's default. The checks below use this
    // width to tell the placeholder from a loaded file.
    EXPECT_EQ (shown.getWidth(), 50);
    EXPECT_EQ (shown.getHeight(), 50);
    // The placeholder is opaque here, while grey.png has almost the same grey at alpha 0x80, so
    // the full ARGB value keeps the two apart.
    EXPECT_EQ (shown.getPixelAt (3, 3).getARGB(), 0xFF808080u);

    EXPECT_EQ (ScriptImage::getBlendModeNames().size(), 25);
    // The position in this list is the blend mode's index: the blend test below expects 3 for
    // "Multiply" and passes 3 to applyBlend. Reordering the names would break that match.
    EXPECT_EQ (ScriptImage::getBlendModeNames()[3], "Multiply");
    EXPECT_EQ (image->getPropertyOptions ("blendMode"), ScriptImage::getBlendModeNames());

    // The text splits into "One", an empty line, "Two" and an empty end. Empty lines are dropped,
    // so two items remain out of four pieces.
    f.p.eval ("Image.set(\"popupMenuItems\", \"One\\n\\nTwo\\n\")");
    EXPECT_EQ (image->getPopupMenuItems(), juce::StringArray ({ "One", "Two" }));

    // The pool's references are offered for fileName once loaded.
    f.p.eval ("Image.setImageFile(\"{PROJECT_FOLDER}grey.png\", false)");
    EXPECT_EQ (image->getPropertyValue ("fileName").toString(), "{PROJECT_FOLDER}grey.png");
    shown = image->getImage();
    EXPECT_EQ (shown.getWidth(), 4);
    // Alpha is stored as it is and compares exactly. Red is stored multiplied by alpha, 128 * 128
    // / 255 or about 64, and scaled back on reading, which can lose a step to rounding, hence the
    // tolerance on the next check.
    EXPECT_EQ (shown.getPixelAt (1, 1).getAlpha(), 0x80);
    EXPECT_NEAR (shown.getPixelAt (1, 1).getRed(), 0x80, 4); // through premultiplied storage
    EXPECT_TRUE (image->getPropertyOptions ("fileName").contains ("{PROJECT_FOLDER}grey.png"));
    EXPECT_EQ (image->getPropertyOptions ("fileName")[0], "Load new File");

    // An empty name removes it; an unknown one leaves the placeholder, without an error.
    f.p.eval ("Image.setImageFile(\"\", false)");
    EXPECT_EQ (image->getPropertyValue ("fileName").toString(), "");
    // Width 50 instead of 4 shows that the image itself was dropped, not just the property's text.
    EXPECT_EQ (image->getImage().getWidth(), 50);
    f.p.eval ("Image.set(\"fileName\", \"{PROJECT_FOLDER}nothing.png\")");
    EXPECT_EQ (image->getImage().getWidth(), 50);
    EXPECT_TRUE (f.p.errors.isEmpty()) << f.p.errors.joinIntoString ("\n");

    f.p.eval ("Image.setAlpha(0.5)");
    EXPECT_DOUBLE_EQ ((double) image->getPropertyValue ("alpha"), 0.5);
}

TEST (ScriptImage, BlendModesRecolourAndUnknownNamesGiveATransparentImage)
{
    ImageFixture f;
    ASSERT_TRUE (f.p.compile ("const var Image = Content.addImage(\"Image\", 0, 0);\n"
                              "Image.set(\"fileName\", \"{PROJECT_FOLDER}grey.png\");\n")
                     .wasOk());
    auto* image = dynamic_cast<ScriptImage*> (f.p.component ("Image"));
    ASSERT_NE (image, nullptr);

    // This handle shares its pixels with the pool's image and keeps them alive for the whole test,
    // so the pointer comparisons below cannot be fooled by a reused address.
    const auto pooled = image->getImage();
    ASSERT_EQ (pooled.getWidth(), 4);

    // "Multiply": the image blended onto a cleared one with the same formula as the layers.
    f.p.eval ("Image.set(\"blendMode\", \"Multiply\")");
    EXPECT_EQ (image->getBlendModeIndex(), 3);
    juce::Image expected (juce::Image::ARGB, 4, 4, true);
    // The expected result starts from a fully transparent image of the same size and uses full
    // opacity, matching the component's default alpha of 1.0. One pixel is enough to compare
    // because grey.png has a single colour.
    ImageEffects::applyBlend (expected, pooled, 3, 1.0f, {});
    const auto blended = image->getImage();
    ASSERT_EQ (blended.getWidth(), 4);
    // The blend must go into an image of its own. Writing into the pooled pixels would change the
    // picture for everything else that uses that pool entry.
    EXPECT_NE (blended.getPixelData(), pooled.getPixelData());
    EXPECT_EQ (blended.getPixelAt (2, 2).getARGB(), expected.getPixelAt (2, 2).getARGB());

    // Back to "Normal": the pooled image unchanged.
    f.p.eval ("Image.set(\"blendMode\", \"Normal\")");
    // Equal pointers mean that the pooled pixels themselves are returned, not a copy that merely
    // looks the same.
    EXPECT_EQ (image->getImage().getPixelData(), pooled.getPixelData());

    // A name not in the list: index -1 and a transparent image of the same size.
    f.p.eval ("Image.set(\"blendMode\", \"Sparkle\")");
    EXPECT_EQ (image->getBlendModeIndex(), -1);
    const auto none = image->getImage();
    // Width 4 rules out the 50-pixel placeholder: an unknown blend mode is treated differently
    // from a missing file.
    ASSERT_EQ (none.getWidth(), 4);

    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ (none.getPixelAt (x, y).getAlpha(), 0);
}

TEST (ScriptImage, AFileNameInAPropertyObjectAppliesFirst)
{
    ImageFixture f;
    // The object lists fileName last, yet offset and scale must end at 2 and 2.0 rather than their
    // defaults 0 and 1.0. Nothing done while loading the file may overwrite them.
    ASSERT_TRUE (f.p.compile ("const var Image = Content.addImage(\"Image\", 0, 0);\n"
                              "Content.setPropertiesFromJSON(\"Image\", { \"offset\": 2, \"scale\": 2.0,"
                              " \"fileName\": \"{PROJECT_FOLDER}strip.png\" });\n")
                     .wasOk());
    auto* image = dynamic_cast<ScriptImage*> (f.p.component ("Image"));
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getImage().getHeight(), 8);
    EXPECT_EQ ((int) image->getPropertyValue ("offset"), 2);
    EXPECT_DOUBLE_EQ ((double) image->getPropertyValue ("scale"), 2.0);
}

TEST (ScriptPanel, LoadedImagesAreFoundByPrettyNameAndShownAsAStrip)
{
    ImageFixture f;
    ASSERT_TRUE (f.p.compile ("const var Panel = Content.addPanel(\"Panel\", 0, 0);\n"
                              "Panel.set(\"width\", 10);\n"
                              "Panel.set(\"height\", 10);\n"
                              "Panel.loadImage(\"{PROJECT_FOLDER}strip.png\", \"strip\");\n")
                     .wasOk());
    auto* panel = dynamic_cast<ScriptPanel*> (f.p.component ("Panel"));
    ASSERT_NE (panel, nullptr);

    EXPECT_TRUE ((bool) f.p.eval ("Panel.isImageLoaded(\"strip\")"));
    // Height tells the two files apart throughout this test: 8 for the strip, 4 for the grey
    // square.
    EXPECT_EQ (panel->getLoadedImage ("strip").getHeight(), 8);

    // The same name with the same reference keeps the entry; with another, replaces it.
    f.p.eval ("Panel.loadImage(\"{PROJECT_FOLDER}strip.png\", \"strip\")");
    EXPECT_EQ (panel->getLoadedImage ("strip").getHeight(), 8);
    f.p.eval ("Panel.loadImage(\"{PROJECT_FOLDER}grey.png\", \"strip\")");
    EXPECT_EQ (panel->getLoadedImage ("strip").getHeight(), 4);
    // Puts the strip back under its name, since the loop below draws its frames.
    f.p.eval ("Panel.loadImage(\"{PROJECT_FOLDER}strip.png\", \"strip\")");

    // Frames by offset: the third frame is blue, past the last the white one shows.
    struct Case { int yOffset; juce::uint32 colour; };

    // The offset counts strip pixels, not frames. Frames are 2 pixels high, so offset 4 starts at
    // frame 4 / 2 = 2, counted from zero, which is blue. Offset 100 lies far beyond the 8 rows and
    // ends at the last frame.
    for (auto c : { Case { 0, 0xFFFF0000u }, Case { 4, 0xFF0000FFu }, Case { 100, 0xFFFFFFFFu } })
    {
        f.p.eval ("Panel.setImage(\"strip\", 0, " + juce::String (c.yOffset) + ")");
        // One action on every pass shows that setImage replaces what was drawn before; if it
        // appended, the third pass would count three.
        EXPECT_EQ (panel->getDrawActionHandler()->getNumShownActions(), 1);

        // A new transparent image for each pass, so a colour cannot be left over from the previous
        // offset.
        juce::Image img (juce::Image::ARGB, 10, 10, true);
        {
            // The inner scope ends the Graphics object, and with it all drawing, before the pixels
            // are read.
            juce::Graphics g (img);
            DrawActions::Handler::Iterator it (panel->getDrawActionHandler());

            while (auto a = it.getNextAction())
                a->perform (g);
        }

        // Pixel (5, 5) lies outside an unscaled 2 x 2 frame, and the whole strip squeezed into 10
        // rows would show blue here at offset 0. Red therefore means that one frame was scaled up
        // to fill the panel.
        EXPECT_EQ (img.getPixelAt (5, 5).getARGB(), c.colour) << c.yOffset;
    }

    f.p.eval ("Panel.unloadAllImages()");
    EXPECT_FALSE ((bool) f.p.eval ("Panel.isImageLoaded(\"strip\")"));
}

} // namespace

namespace
{
using namespace quor;

TEST (ScriptImage, KnobAndButtonFilmstripsLoadFromThePoolAndClearByTheDefaultSkin)
{
    ImageFixture f;
    ASSERT_TRUE (f.p.compile ("const var K = Content.addKnob(\"K\", 0, 0);\n"
                              "const var B = Content.addButton(\"B\", 0, 0);\n"
                              "K.set(\"filmstripImage\", \"{PROJECT_FOLDER}strip.png\");\n"
                              "B.set(\"filmstripImage\", \"{PROJECT_FOLDER}strip.png\");\n").wasOk());

    auto* knob = dynamic_cast<ScriptSlider*> (f.p.component ("K"));
    auto* button = dynamic_cast<ScriptButton*> (f.p.component ("B"));
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (button, nullptr);

    // A failed ASSERT leaves the whole test, so a knob without an image also skips the button.
    for (auto image : { knob->getFilmstripImage(), button->getFilmstripImage() })
    {
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 2);
        EXPECT_EQ (image.getHeight(), 8);
        // Row 7 belongs to the last frame, so this shows that the complete strip is returned and
        // not just its first frame.
        EXPECT_EQ (image.getPixelAt (0, 7).getARGB(), 0xFFFFFFFFu);
    }

    // A reference the pool cannot find: no skin, the text kept.
    f.p.eval ("K.set(\"filmstripImage\", \"{PROJECT_FOLDER}nothing.png\")");
    // Unlike a ScriptImage, which falls back to its placeholder, a knob gives an invalid image for
    // a file that is not found.
    EXPECT_FALSE (knob->getFilmstripImage().isValid());
    EXPECT_EQ (knob->getPropertyValue ("filmstripImage").toString(), "{PROJECT_FOLDER}nothing.png");

    // "Use default skin" clears both; the property holds that text.
    f.p.eval ("K.set(\"filmstripImage\", \"{PROJECT_FOLDER}strip.png\")");
    // The knob needs a valid image again first; otherwise the check after the reset would pass on
    // the image that was already missing.
    ASSERT_TRUE (knob->getFilmstripImage().isValid());
    f.p.eval ("K.set(\"filmstripImage\", \"Use default skin\"); B.set(\"filmstripImage\", \"Use default skin\")");
    EXPECT_FALSE (knob->getFilmstripImage().isValid());
    EXPECT_FALSE (button->getFilmstripImage().isValid());
    EXPECT_EQ (knob->getPropertyValue ("filmstripImage").toString(), "Use default skin");
    EXPECT_EQ (button->getPropertyValue ("filmstripImage").toString(), "Use default skin");
}

TEST (ScriptImage, AnExpansionReferenceLoadsThroughThatExpansionsPool)
{
    // Declared before the fixture so that it is in place when the controller is built and is
    // removed only after the controller is gone.
    test::TemporaryAppData appData;
    ImageFixture f;
    auto& handler = *ExpansionHandler::getFrom (&f.mc);
    handler.applyProjectExpansionType ("FilesOnly");

    const auto pack = handler.getExpansionFolder().getChildFile ("pack");
    // createDirectory also makes the missing parent folder "pack", which must exist before the
    // info file is written into it.
    pack.getChildFile ("Images").createDirectory();
    // The Name attribute is spelled "Pack" while the folder is "pack"; the script's reference and
    // the lookup by name below use the attribute's spelling.
    pack.getChildFile ("expansion_info.xml").replaceWithText ("<ExpansionInfo Name=\"Pack\"/>");
    juce::Image blue (juce::Image::ARGB, 3, 3, true);
    blue.clear (blue.getBounds(), juce::Colour (0xFF0000FF));
    {
        // The stream's destructor flushes and closes the file at the end of this block, so the PNG
        // is complete before anything loads it.
        juce::FileOutputStream out (pack.getChildFile ("Images/blue.png"));
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (blue, out));
    }
    // The scan has to come before the compile, because the script refers to the expansion by name
    // while it is compiled.
    ASSERT_TRUE (handler.scanExpansionFolder());

    ASSERT_TRUE (f.p.compile ("const var Image = Content.addImage(\"Image\", 0, 0);\n"
                              "Image.set(\"fileName\", \"{EXP::Pack}blue.png\");\n")
                     .wasOk());
    auto* image = dynamic_cast<ScriptImage*> (f.p.component ("Image"));
    ASSERT_NE (image, nullptr);
    const auto shown = image->getImage();
    // A width of 3 occurs in neither project image nor the placeholder, so it identifies blue.png.
    ASSERT_EQ (shown.getWidth(), 3);
    EXPECT_EQ (shown.getPixelAt (1, 1).getARGB(), 0xFF0000FFu);
    // Exactly one entry in the expansion's own pool shows that the image was loaded there and not
    // only through the project's pool.
    EXPECT_EQ (handler.getExpansionFromName ("Pack")->getPoolCollection().getImagePool().getNumEntries(), 1);

    // The project's own images still come from the project's pool.
    f.p.eval ("Image.set(\"fileName\", \"{PROJECT_FOLDER}grey.png\")");
    EXPECT_EQ (image->getImage().getWidth(), 4);
}

} // namespace
