// The script markdown renderer object: heights that follow the width only, the style record and
// its fonts, the image provider's path and pool entries (drawn through the recorded action), a
// second provider replacing the first, and text or providers far past their bounds.

#include "ImagePoolTestSupport.h"
#include "ScriptProcessorTestSupport.h"
#include "scripting/graphics/MarkdownObject.h"
#include "tools/markdown/MarkdownStyleData.h"

#include <gtest/gtest.h>

namespace quor
{

namespace
{
using ScriptingObjects::MarkdownObject;

MarkdownObject* markdownNamed (script_processor_test::InterfaceScript& s, const char* name)
{
    return dynamic_cast<MarkdownObject*> (s.p.getScriptEngine()->getRootObject()->getProperty (name).getObject());
}

juce::String base64Of (const juce::Path& p)
{
    juce::MemoryOutputStream out;
    p.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

/** The recorded drawing of the object: its action performed into a cleared image. */
juce::Image drawn (MarkdownObject& m, int w, int h)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    m.getMarkdownAction()->perform (g);
    return img;
}

int countColour (const juce::Image& img, juce::uint32 argb)
{
    int n = 0;

    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            n += img.getPixelAt (x, y).getARGB() == argb ? 1 : 0;

    return n;
}

MarkdownParser::ImageProvider* onlyProvider (MarkdownObject& m)
{
    auto& providers = m.getMarkdownAction()->renderer.getImageProviders();
    return providers.size() == 1 ? providers.getFirst() : nullptr;
}

const char* paragraph = "Some text that is long enough to wrap across a few lines when the area is narrow, "
                        "and then some more words so that a half as wide area needs more lines.";
} // namespace

TEST (MarkdownObject, HeightsFollowTheWidthOnlyAndTheStyleRecordIsReadWithFontsAt14)
{
    script_processor_test::InterfaceScript s ("");
    ASSERT_TRUE (s.run ("var M = Content.createMarkdownRenderer();\n"
                        "var fresh = M.getStyleData();\n"
                        "M.setText(\"# Title\\n\\n" + juce::String (paragraph) + "\");\n"
                        "var low = M.setTextBounds([0, 0, 300, 50]);\n"
                        "var high = M.setTextBounds([0, 0, 300, 500]);\n"
                        "var narrow = M.setTextBounds([0, 0, 150, 500]);\n").wasOk());
    auto* m = markdownNamed (s, "M");
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->getObjectName().toString(), "MarkdownRenderer");

    const auto low = (double) s.eval ("low"), high = (double) s.eval ("high"), narrow = (double) s.eval ("narrow");
    EXPECT_GT (low, 0.0);
    EXPECT_EQ (low, high) << "the height follows the width only";
    EXPECT_GT (narrow, high) << "half the width needs more lines";
    EXPECT_EQ (m->getTextBounds(), juce::Rectangle<float> (0, 0, 150, 500));

    // Right after creation: the default style record.
    EXPECT_EQ (juce::JSON::toString (s.eval ("fresh"), true), juce::JSON::toString (MarkdownStyleData().toDynamicObject (false), true));

    // Fonts are looked up by name at 14; other values are taken as given.
    ASSERT_TRUE (s.run ("M.setStyleData({\"Font\": \"Lato\", \"BoldFont\": \"Lato\", \"FontSize\": 22});").wasOk());
    const auto& style = m->getMarkdownAction()->renderer.getStyleData();
    EXPECT_EQ (style.font.getHeight(), 14.0f);
    EXPECT_EQ (style.boldFont.getHeight(), 14.0f);
    EXPECT_EQ (style.fontSize, 22.0f);
    EXPECT_EQ ((double) s.eval ("M.getStyleData().FontSize"), 22.0);

    // A malformed area is the empty one: the height for width 0, no error.
    ASSERT_TRUE (s.run ("var bad = M.setTextBounds(\"not an area\");").wasOk());
    EXPECT_TRUE (m->getTextBounds().isEmpty());

    // The drawing shows the text inside the area.
    ASSERT_TRUE (s.run ("M.setTextBounds([0, 0, 300, 200]);").wasOk());
    const auto img = drawn (*m, 300, 200);
    int inked = 0;

    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            inked += img.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (inked, 200);
}

TEST (MarkdownObject, ProviderEntriesDrawPathsInTheirColourAndPoolImagesScaledDown)
{
    script_processor_test::InterfaceScript s ("");
    test::ImagePoolProject pool (s.mc);
    juce::Image wide (juce::Image::ARGB, 200, 100, true);
    wide.clear (wide.getBounds(), juce::Colour (0xFF00FF00));
    pool.write (wide, "wide.png");
    juce::Image small (juce::Image::ARGB, 8, 4, true);
    small.clear (small.getBounds(), juce::Colour (0xFF0000FF));
    pool.write (small, "small.png");

    juce::Path triangle;
    triangle.addTriangle (0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.0f);
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 4.0f, 4.0f);

    ASSERT_TRUE (s.run ("var M = Content.createMarkdownRenderer();\n"
                        "M.setImageProvider([{\"Type\": \"Path\", \"URL\": \"icon\", \"Data\": \"" + base64Of (square) + "\"},\n"
                        "  {\"Type\": \"Path\", \"URL\": \"red\", \"Colour\": 0xFFFF0000, \"Data\": \"" + base64Of (triangle) + "\"},\n"
                        "  {\"URL\": \"wide\", \"Reference\": \"{PROJECT_FOLDER}wide.png\"},\n"
                        "  {\"URL\": \"small\", \"Reference\": \"{PROJECT_FOLDER}small.png\"},\n"
                        "  {\"URL\": \"missing\", \"Reference\": \"{PROJECT_FOLDER}none.png\"},\n"
                        "  {\"Type\": \"Path\", \"Data\": \"" + base64Of (square) + "\"},\n"
                        "  {\"Type\": \"Path\", \"URL\": \"broken\", \"Data\": \"%%%\"}, 42]);\n").wasOk());
    auto* m = markdownNamed (s, "M");
    ASSERT_NE (m, nullptr);
    auto* provider = dynamic_cast<MarkdownObject::ScriptedImageProvider*> (onlyProvider (*m));
    ASSERT_NE (provider, nullptr);
    EXPECT_EQ (provider->getId().toString(), "ScriptedImageProvider");
    EXPECT_EQ (provider->getNumEntries(), 8);

    struct Case
    {
        const char* link;
        float width;
        int expectedWidth, expectedHeight; // 0: invalid
        juce::uint32 centre;
    };

    const Case cases[] = {
        { "icon", 64.0f, 64, 64, 0xFF888888 },       // a path in mid grey, fitted into the square
        { "icon:32px", 64.0f, 32, 32, 0xFF888888 },  // the link's size narrows the width
        { "icon:50%", 64.0f, 32, 32, 0xFF888888 },
        { "icon", 0.0f, 0, 0, 0 },                    // no width, no image
        { "wide", 50.0f, 50, 25, 0xFF00FF00 },        // wider: scaled down, aspect kept
        { "wide", 10.0f, 10, 10, 0xFF00FF00 },        // never below 10 a side
        { "small", 50.0f, 8, 4, 0xFF0000FF },         // narrower: unchanged
        { "missing", 50.0f, 0, 0, 0 },
        { "elsewhere", 50.0f, 0, 0, 0 },              // no entry has that URL (nor the one without URL)
        { "broken", 20.0f, 20, 20, 0x00000000 },      // a path that failed to read draws nothing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.link) + " at " + juce::String (c.width));
        const auto img = provider->getImage (MarkdownLink ({}, c.link), c.width);

        if (c.expectedWidth == 0)
        {
            EXPECT_FALSE (img.isValid());
            continue;
        }

        ASSERT_TRUE (img.isValid());
        EXPECT_EQ (img.getWidth(), c.expectedWidth);
        EXPECT_EQ (img.getHeight(), c.expectedHeight);
        EXPECT_EQ (img.getPixelAt (img.getWidth() / 2, img.getHeight() / 2).getARGB(), c.centre);
    }

    // The red triangle keeps its proportions: the top-left corner is red, the opposite one clear.
    const auto red = provider->getImage (MarkdownLink ({}, "red"), 40.0f);
    EXPECT_EQ (red.getPixelAt (2, 2).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (red.getPixelAt (37, 37).getAlpha(), 0);

    // Drawn through the recorded action: an image link to the icon shows grey pixels.
    ASSERT_TRUE (s.run ("M.setText(\"![icon](icon)\");\nM.setTextBounds([0, 0, 120, 200]);").wasOk());
    EXPECT_GT (countColour (drawn (*m, 120, 200), 0xFF888888), 100);

    // A clone for another parser answers the same from new entries.
    MarkdownParser other ("");
    std::unique_ptr<MarkdownParser::ImageProvider> copy (provider->clone (&other));
    EXPECT_EQ (copy->getImage (MarkdownLink ({}, "icon"), 16.0f).getPixelAt (8, 8).getARGB(), 0xFF888888u);
}

TEST (MarkdownObject, ASecondProviderReplacesTheFirstAndTheLinkResolversGo)
{
    script_processor_test::InterfaceScript s ("");
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 4.0f, 4.0f);

    ASSERT_TRUE (s.run ("var M = Content.createMarkdownRenderer();").wasOk());
    auto* m = markdownNamed (s, "M");
    ASSERT_NE (m, nullptr);
    auto& renderer = m->getMarkdownAction()->renderer;

    for (auto* url : { "first", "second" })
    {
        SCOPED_TRACE (url);
        ASSERT_TRUE (s.run ("M.setImageProvider([{\"Type\": \"Path\", \"URL\": \"" + juce::String (url) + "\", \"Data\": \""
                            + base64Of (square) + "\"}]);").wasOk());
        EXPECT_EQ (renderer.getImageProviders().size(), 1);
        EXPECT_EQ (renderer.getLinkResolvers().size(), 0);
        ASSERT_NE (onlyProvider (*m), nullptr);
        EXPECT_TRUE (onlyProvider (*m)->getImage (MarkdownLink ({}, url), 16.0f).isValid());
    }

    EXPECT_FALSE (onlyProvider (*m)->getImage (MarkdownLink ({}, "first"), 16.0f).isValid()) << "the first provider is gone";

    // Not an array: a provider without entries.
    ASSERT_TRUE (s.run ("M.setImageProvider(\"nothing\");").wasOk());
    auto* empty = dynamic_cast<MarkdownObject::ScriptedImageProvider*> (onlyProvider (*m));
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getNumEntries(), 0);
}

TEST (MarkdownObject, TextsAndProvidersPastTheirBoundsAreCut)
{
    script_processor_test::InterfaceScript s ("");
    ASSERT_TRUE (s.run ("var M = Content.createMarkdownRenderer();").wasOk());
    auto* m = markdownNamed (s, "M");
    ASSERT_NE (m, nullptr);

    // 5 MB of markdown: the renderer keeps the first maxTextLength characters.
    const juce::String line ("word word word word word word word word word word word word word word word word\n");
    juce::MemoryOutputStream text;

    for (int written = 0; written < 5 * 1024 * 1024; written += line.length())
        text << line;

    const auto big = text.toString();

    s.p.getScriptEngine()->getRootObject()->setProperty ("big", big);
    ASSERT_TRUE (s.run ("M.setText(big);").wasOk());
    EXPECT_EQ (m->getMarkdownAction()->renderer.getCurrentText().length(), MarkdownObject::maxTextLength);

    // 10,001 entries: the provider keeps maxEntries.
    ASSERT_TRUE (s.run ("var many = [];\nfor (i = 0; i < 10001; i++) many.push({\"Type\": \"Path\", \"URL\": \"p\" + i});\n"
                        "M.setImageProvider(many);").wasOk());
    auto* provider = dynamic_cast<MarkdownObject::ScriptedImageProvider*> (onlyProvider (*m));
    ASSERT_NE (provider, nullptr);
    EXPECT_EQ (provider->getNumEntries(), MarkdownObject::maxEntries);
}

} // namespace quor
