#include "quor_test/ThreadCpuTime.h"
#include "quor_test/ExternalProgram.h"
#include "tools/markdown/MarkdownElement.h"
#include "tools/markdown/MarkdownRenderer.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// The quor-markdown program over the corpus in tests/markdown_corpus: every page's element
// dump (kind, line, text, runs with flags and colour, links) and result line must equal its
// ".expected" file. The corpus covers the dialect's edge cases and its six error texts plus
// the reader's located errors (a form's wrong character, an image left open on its line).

namespace quor
{
namespace
{
struct Outcome
{
    juce::String output;
    int exitCode = -1;
};

Outcome runTool (const juce::StringArray& args)
{
    juce::StringArray command { QUOR_MARKDOWN_TOOL };
    command.addArray (args);

    Outcome o;
    o.exitCode = test::runProgram (command, &o.output, 60000, ProcessGroupChild::Streams::outputOnly);
    return o;
}

TEST (MarkdownCorpus, DumpsMatchTheGoldenFiles)
{
    const auto files = juce::File (QUOR_MARKDOWN_CORPUS).findChildFiles (juce::File::findFiles, false, "*.md");
    ASSERT_GE (files.size(), 9);

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFileName().toStdString());
        const auto expected = f.withFileExtension (".expected").loadFileAsString();
        ASSERT_TRUE (expected.isNotEmpty());

        const auto o = runTool ({ f.getFullPathName(), "--dump" });
        EXPECT_EQ (o.output, expected);
        EXPECT_EQ (o.exitCode, f.getFileName().startsWith ("error_") ? 1 : 0);
    }
}

// Every page of the corpus (its sub-folders too: paint/ holds pages too long for a golden
// dump, such as a headline of one 200,000-character word, which crashed JUCE's software
// renderer when it was drawn as one glyph run) is laid out and painted headless, at its top and
// in its middle, within bounds of processor time; a page that parses shows ink at its top.
TEST (MarkdownCorpus, EveryPageLaysOutAndPaintsHeadless)
{
    const auto files = juce::File (QUOR_MARKDOWN_CORPUS).findChildFiles (juce::File::findFiles, true, "*.md");
    ASSERT_GE (files.size(), 10);

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFileName().toStdString());
        MarkdownRenderer renderer (f.loadFileAsString());
        renderer.parse();

        float height = 0.0f;
        EXPECT_LT (quor::test::threadSecondsFor ([&] { height = renderer.getHeightForWidth (600.0f); }), 10.0);
        ASSERT_TRUE (std::isfinite (height));

        juce::Image top (juce::Image::ARGB, 600, 800, true), middle (juce::Image::ARGB, 600, 800, true);

        EXPECT_LT (quor::test::threadSecondsFor ([&]
        {
            for (auto [image, scroll] : { std::pair<juce::Image*, int> { &top, 0 }, { &middle, (int) (height * 0.5f) } })
            {
                juce::Graphics g (*image);
                g.setOrigin (0, -scroll);
                g.reduceClipRegion ({ 0, scroll, 600, 800 });
                renderer.draw (g, { 0.0f, 0.0f, 600.0f, height }, { 0, scroll, 600, 800 });
            }
        }), 10.0);

        // Code blocks, images and buttons are shown by components of their own, not painted.
        const auto paintsText = std::any_of (renderer.getElements().begin(), renderer.getElements().end(), [] (auto* e)
        {
            const auto kind = e->getKindName();
            return kind != "CodeBlock" && kind != "ImageElement" && kind != "ActionButton";
        });

        if (renderer.getParseResult().wasOk() && paintsText)
        {
            int inked = 0;

            for (int y = 0; y < top.getHeight(); y += 2)
                for (int x = 0; x < top.getWidth(); x += 2)
                    inked += top.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

            EXPECT_GT (inked, 0);
        }
    }
}

TEST (MarkdownCorpus, ProgramRefusesUnreadableInput)
{
    const auto temp = juce::File::createTempFile (".md");
    const char bad[] = { 'a', (char) 0xc3, (char) 0x28, 0 };
    temp.replaceWithData (bad, 3);

    // Bytes that are not UTF-8 are the parser's to refuse, with the offset of the first one.
    const auto notUtf8 = runTool ({ temp.getFullPathName(), "--dump" });
    EXPECT_EQ (notUtf8.exitCode, 1);
    EXPECT_EQ (notUtf8.output, "Result: Line 1 - invalid UTF-8 at byte 1\n");

    // A zero byte would cut the text short without a word: the file is unreadable.
    temp.replaceWithData ("ab\0cd", 5);
    EXPECT_EQ (runTool ({ temp.getFullPathName() }).exitCode, 2);
    EXPECT_EQ (runTool ({ temp.getSiblingFile ("does-not-exist.md").getFullPathName() }).exitCode, 2);

    temp.replaceWithText ("# Title\n\ntext");
    const auto o = runTool ({ temp.getFullPathName() });
    EXPECT_EQ (o.exitCode, 0);
    EXPECT_TRUE (o.output.contains ("Result: OK\n<h1 id=\"title\">"));
    temp.deleteFile();
}

} // namespace
} // namespace quor
