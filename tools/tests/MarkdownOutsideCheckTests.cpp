/*
 * Compares the Markdown parser and its HTML export with outside programs, using the pages of a
 * corpus folder. For the block check, cmarkLines() reduces cmark's XML and ourLines() reduces our
 * elements to the same one-line form, and the two lists must be equal. The link check sets the
 * anchors Python finds in an exported page against cmark's links, and the last check passes
 * exported pages to tidy. Each test skips itself when a program it needs is absent. A change to
 * the line format has to be made on both sides at once, or blocks that agree will be reported as
 * different.
 */
#include "PythonHtmlAnchors.h"
#include "quor_test/ExternalProgram.h"
#include "test_support/quor_test/ExportedHtmlChecks.h"
#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/markdown/MarkdownCodeBlock.h"
#include "tools/markdown/MarkdownImageElement.h"
#include "tools/markdown/MarkdownTable.h"
#include "tools/markdown/MarkdownTextElements.h"

#include <gtest/gtest.h>

// Our parser against Debian's cmark (CommonMark) and cmark-gfm (tables), and our HTML against
// tidy, on a curated corpus. Both sides are reduced to one line per block: kind, level, text
// (inline markup folded into its text), list items, code, trimmed cells and link targets.
//
// Divergences of the engine's dialect that the corpus leaves out (measured with cmark 0.30.2):
// lines of a paragraph are joined without a blank; two blanks break a line anywhere; '|'
// ends the inline text outside tables; "#####" is level 4; "#\nTitle" is a headline; each '>'
// line is a quote of its own; "--" starts a list item and "---x" is a ruler; an unclosed
// fence is an error; "$[..](..)" is a button; front matter; no nesting or lazy continuation.

namespace quor
{
namespace
{
juce::File corpusFolder()
{
    // juce::File works with absolute paths, so the macro has to hold one.
    return juce::File (QUOR_MARKDOWN_CORPUS);
}

bool toolExists (const juce::String& name)
{
    juce::String path;
    return test::runProgram ({ "which", name }, &path) == 0 && path.trim().isNotEmpty();
}

// Drops the exit code and returns just the text. A failed cmark run therefore shows up as
// unreadable XML, and tidy, which exits with a non-zero code for mere warnings, can be judged by
// its lines instead.
juce::String run (const juce::StringArray& args, ProcessGroupChild::Streams streams = ProcessGroupChild::Streams::outputOnly)
{
    juce::String out;
    test::runProgram (args, &out, 60000, streams);
    return out;
}

// ---- cmark's XML reduced to lines

juce::String inlineText (const juce::XmlElement& e)
{
    // Folds nested markup into plain words: a text inside emphasis inside a link is reached by
    // recursion and the wrappers leave no trace. Raw text between tags is skipped, since cmark
    // puts the words into elements of their own. A soft break becomes a blank and a hard break a
    // line feed.
    juce::String s;

    for (auto* c : e.getChildIterator())
    {
        if (c->isTextElement())
            continue;

        const auto tag = c->getTagName();

        if (tag == "text" || tag == "code")
            s << c->getAllSubText();
        else if (tag == "linebreak")
            s << "\n";
        else if (tag == "softbreak")
            s << " ";
        else
            s << inlineText (*c);
    }

    return s;
}

void collectLinks (const juce::XmlElement& e, juce::StringArray& targets)
{
    // Walks depth first, so targets come out in reading order, also for links wrapped in other
    // markup. Image addresses are not collected.
    for (auto* c : e.getChildIterator())
    {
        if (c->hasTagName ("link"))
            targets.add (c->getStringAttribute ("destination"));

        collectLinks (*c, targets);
    }
}

juce::String linkSuffix (const juce::StringArray& targets)
{
    return targets.isEmpty() ? juce::String() : " -> " + targets.joinIntoString (" ");
}

juce::StringArray cmarkLines (const juce::String& xmlText)
{
    juce::StringArray lines;
    auto doc = juce::parseXML (xmlText);

    if (doc == nullptr)
        return { "no XML" };

    for (auto* b : doc->getChildIterator())
    {
        juce::StringArray targets;
        collectLinks (*b, targets);
        const auto tag = b->getTagName();
        juce::String line;

        // The paragraph holding nothing but an image has to be tested before the general
        // paragraph, because our parser makes such a line an element of its own. Quotes and list
        // items are read through their first child, so the corpus must give each at least one
        // child and keep its text in that one.
        if (tag == "heading")
            line << "heading " << b->getIntAttribute ("level") << ": " << inlineText (*b);
        else if (tag == "paragraph" && b->getNumChildElements() == 1 && b->getChildElement (0)->hasTagName ("image"))
            line << "image " << b->getChildElement (0)->getStringAttribute ("destination") << ": " << inlineText (*b->getChildElement (0));
        else if (tag == "paragraph")
            line << "paragraph: " << inlineText (*b);
        else if (tag == "block_quote")
            line << "quote: " << inlineText (*b->getChildElement (0));
        else if (tag == "thematic_break")
            line << "ruler";
        else if (tag == "code_block")
            line << "code " << b->getStringAttribute ("info") << ": " << b->getAllSubText().trim();
        else if (tag == "list")
        {
            juce::StringArray items;

            for (auto* item : b->getChildIterator())
                items.add (inlineText (*item->getChildElement (0)));

            line << "list " << b->getStringAttribute ("type") << ": " << items.joinIntoString (" | ");
        }
        else if (tag == "table")
        {
            // The header is simply the first row here. Cells are trimmed on both sides, since
            // blanks next to the bars carry no meaning.
            juce::StringArray rows;

            for (auto* row : b->getChildIterator())
            {
                juce::StringArray cells;

                for (auto* cell : row->getChildIterator())
                    cells.add (inlineText (*cell).trim());

                rows.add (cells.joinIntoString (" | "));
            }

            line << "table: " << rows.joinIntoString (" / ");
        }
        else
            line << "unknown " << tag;

        lines.add (line + linkSuffix (targets));
    }

    return lines;
}

// ---- our elements reduced to the same lines

juce::String ourLine (MarkdownParser::Element& e)
{
    juce::StringArray targets;

    // The address is taken as written in the page, not as resolved, because cmark reports it that
    // way too.
    for (const auto& l : e.getLinks())
        targets.add (l.url.getSourceText());

    juce::String line;

    // An image returns at once and so never gets a link suffix, while the other kinds fall through
    // to the end where targets are added. An element matching none of the casts yields an
    // "unknown" line, which shows up in the comparison instead of vanishing.
    if (auto* h = dynamic_cast<MarkdownParser::Headline*> (&e))
        line << "heading " << h->getLevel() << ": " << h->getPlainText();
    else if (auto* img = dynamic_cast<MarkdownParser::ImageElement*> (&e))
        return "image " + img->getImageLink().getSourceText() + ": " + img->getPlainText();
    else if (dynamic_cast<MarkdownParser::TextBlock*> (&e) != nullptr)
        line << "paragraph: " << e.getPlainText();
    else if (dynamic_cast<MarkdownParser::Comment*> (&e) != nullptr)
        line << "quote: " << e.getPlainText();
    else if (dynamic_cast<MarkdownParser::HorizontalRuler*> (&e) != nullptr)
        line << "ruler";
    else if (auto* c = dynamic_cast<MarkdownParser::CodeBlock*> (&e))
        line << "code " << MarkdownParser::CodeBlock::getFenceWord (c->getLanguage()) << ": " << c->getPlainText();
    else if (auto* list = dynamic_cast<MarkdownParser::BulletPointList*> (&e))
    {
        juce::StringArray items;

        for (const auto& item : list->getItems())
            items.add (item.content.getText());

        line << "list " << (list->getHtmlListTag() == "ol" ? "ordered" : "bullet") << ": " << items.joinIntoString (" | ");
    }
    else if (auto* t = dynamic_cast<MarkdownParser::MarkdownTable*> (&e))
    {
        juce::StringArray rows;
        auto cellsOf = [] (const MarkdownParser::MarkdownTable::Row& r)
        {
            juce::StringArray cells;

            for (const auto& c : r.cells)
                cells.add (c.content.getText().trim());

            return cells.joinIntoString (" | ");
        };

        // The header is stored apart from the rows and has to go in first to line up with cmark's
        // order.
        rows.add (cellsOf (t->getHeader()));

        for (const auto& r : t->getRows())
            rows.add (cellsOf (r));

        line << "table: " << rows.joinIntoString (" / ");
    }
    else
        line << "unknown " << e.getKindName();

    return line + linkSuffix (targets);
}

juce::StringArray ourLines (const juce::String& markdown)
{
    Markdown2HtmlConverter parser (nullptr, markdown);
    // An ASSERT cannot be used in a function that returns a value. The check records the parse
    // error and carries on, so the differing lines are reported as well.
    EXPECT_TRUE (parser.getParseResult().wasOk()) << parser.getParseResult().getErrorMessage();
    juce::StringArray lines;

    for (auto* e : parser.getElements())
        lines.add (ourLine (*e));

    return lines;
}

TEST (MarkdownOutsideCheck, BlocksMatchCommonMark)
{
    const bool gfm = toolExists ("cmark-gfm");

    if (! toolExists ("cmark") || ! gfm)
        GTEST_SKIP() << "cmark and cmark-gfm are not installed (scripts/setup.sh installs them)";

    const auto files = corpusFolder().getChildFile ("cmark").findChildFiles (juce::File::findFiles, false, "*.md");
    // Guards against a wrong or empty folder, for which the loop would check nothing and the test
    // would pass.
    ASSERT_GE (files.size(), 4);

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFileName().toStdString());
        const auto xml = run ({ "cmark-gfm", "-e", "table", "--to", "xml", f.getFullPathName() });
        const auto expected = cmarkLines (xml);
        const auto actual = ourLines (f.loadFileAsString());

        // Joining the lines gives one text per side, so a failure shows where the pages part.
        EXPECT_EQ (actual.joinIntoString ("\n"), expected.joinIntoString ("\n"));

        // plain CommonMark agrees with the GFM reading wherever the page has no table
        if (! f.loadFileAsString().contains ("|"))
        {
            EXPECT_EQ (cmarkLines (run ({ "cmark", "--to", "xml", f.getFullPathName() })), expected);
        }
    }
}

// ---- exported links against cmark's

void collectLinkPairs (const juce::XmlElement& e, juce::StringArray& pairs)
{
    for (auto* c : e.getChildIterator())
    {
        if (c->hasTagName ("link"))
            pairs.add ((c->getStringAttribute ("destination") + " " + inlineText (*c)).trim());

        collectLinkPairs (*c, pairs);
    }
}

TEST (MarkdownOutsideCheck, ExportedLinksMatchCommonMark)
{
    if (! toolExists ("cmark-gfm") || ! test::pythonProgram().existsAsFile())
        GTEST_SKIP() << "cmark-gfm or python3 is not installed (scripts/setup.sh installs them)";

    // The pages whose links are all web addresses, which the export writes unchanged.
    int checked = 0;
    const auto temp = juce::File::createTempFile (".html");

    for (const auto& f : corpusFolder().getChildFile ("cmark").findChildFiles (juce::File::findFiles, false, "*.md"))
    {
        SCOPED_TRACE (f.getFileName().toStdString());
        auto doc = juce::parseXML (run ({ "cmark-gfm", "-e", "table", "--to", "xml", f.getFullPathName() }));
        ASSERT_NE (doc, nullptr);

        juce::StringArray expected;
        collectLinkPairs (*doc, expected);

        // all_of() is true for an empty list, so pages without links need the separate test. A
        // single link of another kind rules out the whole page, because the anchors are compared
        // as one list.
        if (expected.isEmpty() || ! std::all_of (expected.begin(), expected.end(), [] (const juce::String& l) { return l.startsWith ("https://"); }))
            continue;

        Markdown2HtmlConverter converter (nullptr, f.loadFileAsString());
        ASSERT_TRUE (converter.writeToFile (temp).wasOk());
        EXPECT_EQ (test::pythonAnchors (temp).joinIntoString ("\n"), expected.joinIntoString ("\n"));
        ++checked;
    }

    temp.deleteFile();
    // Pages can be skipped above, so this makes sure that at least one was really compared.
    EXPECT_GE (checked, 1);
}

TEST (MarkdownOutsideCheck, ExportedPagesPassTidy)
{
    if (! toolExists ("tidy"))
        GTEST_SKIP() << "tidy is not installed (scripts/setup.sh installs it)";

    // Searches subfolders too, so the pages of the cmark folder are included along with the rest
    // of the corpus.
    auto files = corpusFolder().findChildFiles (juce::File::findFiles, true, "*.md");
    ASSERT_GE (files.size(), 5);

    const auto temp = juce::File::createTempFile (".html");

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFileName().toStdString());
        Markdown2HtmlConverter converter (nullptr, f.loadFileAsString());
        // The converter writes just the page body, and tidy would complain about a missing doctype
        // and title. The wrapper supplies them and has to be set before the file is written.
        converter.setHeaderText ("<!DOCTYPE html>\n<html>\n<head>\n<title>page</title>\n</head>\n<body>\n");
        converter.setFooterText ("</body>\n</html>\n");
        ASSERT_TRUE (converter.writeToFile (temp).wasOk());

        // tidy sends its findings to the error stream, which run() leaves out by default; without
        // this argument the report would be empty and every page would pass.
        const auto report = run ({ "tidy", "-q", "-errors", temp.getFullPathName() },
                                 ProcessGroupChild::Streams::outputAndErrors);

        for (const auto& line : juce::StringArray::fromLines (report))
            EXPECT_TRUE (test::isExpectedTidyWarning (line)) << line;
    }

    temp.deleteFile();
}

} // namespace
} // namespace quor
