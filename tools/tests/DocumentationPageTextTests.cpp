// Documentation pages are read whatever they hold: JUCE's text reader keeps a zero byte and
// the overlong form 0xC0 0x80 as they are, and both read as the end of the text, so the page
// the browser showed, its outline in the database and its front matter stopped there without
// a word. Each becomes U+FFFD; every other page reads as before.
#include "tools/markdown/MarkdownDataBase.h"
#include "tools/markdown/MarkdownFileResolvers.h"
#include "tools/markdown/MarkdownLink.h"

#include "quor_test/KeptTextCases.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace documentation_page_text_tests
{

using namespace quor;

/** UTF-8 pages, and one with CR LF line ends, which every reader gives with LF. Each page ends
    with a headline, so that a reader of the outline shows whether it got there. */
std::vector<test::KeptTextCase> utf8Pages()
{
    auto pages = test::keptUtf8Cases ("# Page\n", "\n## Last\n");
    pages.push_back ({ "CR LF", "# Page\r\nab\r\n## Last\r\n", "# Page\nab\n## Last\n" });
    return pages;
}

struct Folder
{
    Folder() : dir (test::createUniqueTemporaryFolder ("doc_page_text")) {}
    ~Folder() { dir.deleteRecursively(); }

    juce::File write (const char* name, const std::string& bytes) const
    {
        const auto f = dir.getChildFile (name);
        EXPECT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
        return f;
    }

    juce::File dir;
};

using ReadPage = std::function<juce::String (const Folder&)>;
struct PageReader { const char* name; ReadPage read; };

/** Every reader of a page's whole text. */
std::vector<PageReader> pageReaders()
{
    return {
        { "MarkdownLink FileText", [] (const Folder& f) { return MarkdownLink (f.dir, "/page").toString (MarkdownLink::FileText); } },
        { "MarkdownLink BodyText", [] (const Folder& f) { return MarkdownLink (f.dir, "/page").toString (MarkdownLink::BodyText); } },
        { "MarkdownParser::FileLinkResolver", [] (const Folder& f)
          {
              MarkdownParser::FileLinkResolver resolver (f.dir);
              return resolver.getContent (MarkdownLink (f.dir, "/page"));
          } },
    };
}

TEST (DocumentationPageText, EveryReaderOfAPageKeepsTheTextAfterAZeroByte)
{
    for (const auto& reader : pageReaders())
    {
        for (const auto& row : utf8Pages())
        {
            Folder f;
            f.write ("page.md", row.bytes);
            EXPECT_EQ (reader.read (f), row.text) << reader.name << ": " << row.name;
        }
    }
}

// A page in UTF-16 or 8-bit text reaches each reader well-formed and whole: a lone surrogate
// gave bytes that are no UTF-8, and a zero unit or byte ended the page and its outline.
TEST (DocumentationPageText, EveryReaderOfAPageKeepsEachEncodingWhole)
{
    for (const auto& c : test::keptTextCases ("# Page\n", "\n## Last\n"))
    {
        Folder f;
        const auto page = f.write ("page.md", c.bytes);

        for (const auto& reader : pageReaders())
            EXPECT_EQ (reader.read (f), c.text) << reader.name << ": " << c.name;

        MarkdownDataBase::Item item;
        createItemFromFile (f.dir, item, page, {});
        EXPECT_EQ (item.children.empty() ? juce::String() : item.children.back().tocString, "Last") << c.name;
    }
}

TEST (DocumentationPageText, TheDatabaseSeesTheOutlineAfterAZeroByte)
{
    for (const auto& row : utf8Pages())
    {
        Folder f;
        const auto page = f.write ("page.md", row.bytes);
        MarkdownDataBase::Item item;
        createItemFromFile (f.dir, item, page, {});
        EXPECT_EQ (item.children.size(), 2u) << row.name;

        EXPECT_EQ (item.children.empty() ? juce::String() : item.children.back().tocString, "Last") << row.name;
    }
}

using ReadKeywords = std::function<juce::StringArray (const Folder&)>;
struct KeywordReader { const char* name; ReadKeywords read; };

/** Every reader of a page's front matter. */
std::vector<KeywordReader> frontMatterReaders()
{
    return {
        { "MarkdownLink::readFrontMatter", [] (const Folder& f)
          {
              return MarkdownLink (f.dir, "/page").readFrontMatter().getKeywordList();
          } },
        { "createItemFromFile", [] (const Folder& f)
          {
              MarkdownDataBase::Item item;
              createItemFromFile (f.dir, item, f.dir.getChildFile ("page.md"), {});
              return item.keywords;
          } },
        { "a folder's readme (DirectoryItemGenerator)", [] (const Folder& f)
          {
              f.dir.getChildFile ("page.md").copyFileTo (f.dir.getChildFile ("Readme.md"));
              MarkdownDataBase db;
              db.setRootDirectory (f.dir);
              db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (f.dir, {}));
              db.build (false);

              if (db.getRootItem().children.size() != 1)
                  return juce::StringArray ("no folder item");

              return db.getRootItem().children[0].keywords;
          } },
    };
}

TEST (DocumentationPageText, FrontMatterIsReadPastAZeroByte)
{
    struct FrontMatterRow { const char* name; std::string bytes; const char* keyword; };
    const FrontMatterRow frontMatterRows[] = {
        { "zero byte", std::string ("---\nkeywords: a\0b\n- Last\n---\nbody\n", 33), "a\xef\xbf\xbd" "b" },
        { "overlong zero", "---\nkeywords: a\xc0\x80" "b\n- Last\n---\nbody\n", "a\xef\xbf\xbd\xef\xbf\xbd" "b" },
        { "well-formed", "---\nkeywords: caf\xc3\xa9\n- Last\n---\nbody\n", "caf\xc3\xa9" },
    };

    for (const auto& reader : frontMatterReaders())
    {
        for (const auto& row : frontMatterRows)
        {
            Folder f;
            f.write ("page.md", row.bytes);
            juce::StringArray expected;
            expected.add (juce::String::fromUTF8 (row.keyword));
            expected.add ("Last");
            EXPECT_EQ (reader.read (f), expected)
                << reader.name << ": " << row.name;
        }
    }
}

// Front matter in UTF-16 or 8-bit text gives its keywords well-formed and whole.
TEST (DocumentationPageText, FrontMatterInEachEncodingGivesItsKeywordsWhole)
{
    for (const auto& c : test::keptTextCases ("---\nkeywords: ", "\n- Last\n---\nbody\n"))
    {
        juce::StringArray expected;
        expected.add (c.text.fromFirstOccurrenceOf ("keywords: ", false, false).upToFirstOccurrenceOf ("\n", false, false));
        expected.add ("Last");

        for (const auto& reader : frontMatterReaders())
        {
            Folder f;
            f.write ("page.md", c.bytes);
            EXPECT_EQ (reader.read (f), expected) << reader.name << ": " << c.name;
        }
    }
}

} // namespace documentation_page_text_tests
