/*
 * Checks how a builder turns named files on disk into one value tree, and how it refuses files it
 * can't use. Each build test starts from a fresh folder with three good files, lets the builder
 * read them and compares the outcome with what was written there. The refusal test spoils one file
 * after the builder has been given its path and before the build, so the path was good when it was
 * named. The last test writes no files and only parses font arguments.
 */
#include "CompressionTestHelpers.h"

#include "compression/embedding/ExternalFilesTreeBuilder.h"

#include <gtest/gtest.h>

using namespace compression_test;
using quor::ExternalFilesTreeBuilder;

namespace external_files_test
{
/** A script, a font file and a network in a temporary folder, named by a builder. */
struct Sources
{
    Sources()
    {
        temp.getChildFile ("Helpers.js").replaceWithText ("inline function f(a) { return a; }\n");
        fontBytes = makeRandomBytes (3, 300);
        temp.getChildFile ("Face Regular.ttf").replaceWithData (fontBytes.getData(), fontBytes.getSize());
        temp.getChildFile ("Net.xml").replaceWithText ("<Network ID=\"Net\" Version=\"0.0.0\"><Node FactoryPath=\"container.chain\" ID=\"Net\"/></Network>");

        builder.includedScripts.add (temp.getChildFile ("Helpers.js"));
        builder.fonts.add ({ "Face", temp.getChildFile ("Face Regular.ttf") });
        builder.networks.add (temp.getChildFile ("Net.xml"));
    }

    TemporaryFolder temp;
    juce::MemoryBlock fontBytes;
    ExternalFilesTreeBuilder builder;
};
} // namespace external_files_test

using namespace external_files_test;

TEST (ExternalFilesTreeBuilder, BuildsTheSixChildrenInOrderFromTheNamedFiles)
{
    Sources s;
    juce::ValueTree tree;
    ASSERT_TRUE (s.builder.build (tree).wasOk());

    ASSERT_TRUE (tree.hasType ("ExternalFiles"));
    // The position counts as well as the name: the lines below fetch the script, font and network
    // lists as children 0, 1 and 3.
    const char* order[] = { "ExternalScripts", "CustomFonts", "MarkdownDocs", "Networks", "WebViewResources", "DefaultPreset" };
    ASSERT_EQ (tree.getNumChildren(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (tree.getChild (i).getType().toString(), order[i]);

    const auto script = tree.getChild (0).getChild (0);
    EXPECT_EQ (script["FileName"].toString(), "Helpers.js");
    EXPECT_EQ (script["Content"].toString(), s.temp.getChildFile ("Helpers.js").loadFileAsString());

    const auto font = tree.getChild (1).getChild (0);
    // The name holds a placeholder and the file name, so the path of the temporary folder doesn't
    // end up in this property.
    EXPECT_EQ (font["Name"].toString(), "{PROJECT_FOLDER}Face Regular.ttf");
    EXPECT_EQ (font["FontId"].toString(), "Face");
    EXPECT_EQ ((int) font["Size"], 300);
    // Ends the test on a null pointer, because the next line dereferences it.
    ASSERT_NE (font["Data"].getBinaryData(), nullptr);
    EXPECT_TRUE (sameBytes (*font["Data"].getBinaryData(), s.fontBytes));

    EXPECT_EQ (tree.getChild (3).getChild (0)["ID"].toString(), "Net");

    // Nothing was named for these three lists, yet each must still be there as an empty child, or
    // the positions of the others would shift.
    for (int i : { 2, 4, 5 })
        EXPECT_EQ (tree.getChild (i).getNumChildren(), 0) << order[i];
}

TEST (ExternalFilesTreeBuilder, RefusesAMissingOrWrongFileNamingIt)
{
    struct Case
    {
        const char* description;
        std::function<void (Sources&)> spoil;
        const char* named;
    };

    // Each row damages one file and leaves the other two good, so the failure and the name in its
    // message can only come from that file.
    const Case cases[] = {
        { "missing script", [] (Sources& s) { s.temp.getChildFile ("Helpers.js").deleteFile(); }, "Helpers.js" },
        { "missing font", [] (Sources& s) { s.temp.getChildFile ("Face Regular.ttf").deleteFile(); }, "Face Regular.ttf" },
        { "empty font", [] (Sources& s) { s.temp.getChildFile ("Face Regular.ttf").replaceWithText (""); }, "Face Regular.ttf" },
        { "network no XML", [] (Sources& s) { s.temp.getChildFile ("Net.xml").replaceWithText ("<Network ID=\"Net\">"); }, "Net.xml" },
        { "network of another type", [] (Sources& s) { s.temp.getChildFile ("Net.xml").replaceWithText ("<Node ID=\"Net\"/>"); }, "Net.xml" },
    };

    for (const auto& c : cases)
    {
        Sources s;
        c.spoil (s);
        juce::ValueTree tree;
        const auto r = s.builder.build (tree);
        EXPECT_TRUE (r.failed()) << c.description;
        EXPECT_TRUE (r.getErrorMessage().contains (c.named)) << c.description << ": " << r.getErrorMessage();
        // The tree starts out invalid and must stay so: a failed build hands over no partial tree,
        // even though two of the three files were readable.
        EXPECT_FALSE (tree.isValid()) << c.description;
    }
}

TEST (ExternalFilesTreeBuilder, FontArgumentsNeedAnIdAndAnAbsolutePath)
{
    struct Case { const char* argument; bool ok; const char* id; };
    // Blanks are accepted on both sides of the equals sign. The refused rows lack, in turn, an id,
    // a leading slash and the equals sign itself.
    const Case cases[] = { { "Inter=/usr/share/fonts/Inter.otf", true, "Inter" },
                           { "Space Grotesk=/fonts/a b.ttf", true, "Space Grotesk" },
                           { "=/fonts/x.ttf", false, "" },
                           { "Inter=fonts/x.ttf", false, "" },
                           { "Inter", false, "" } };

    for (const auto& c : cases)
    {
        ExternalFilesTreeBuilder::Font font;
        EXPECT_EQ (ExternalFilesTreeBuilder::parseFont (c.argument, font), c.ok) << c.argument;

        if (c.ok)
        {
            EXPECT_EQ (font.fontId, c.id);
        }
    }
}
