// A documentation folder whose sub-folder is named like a page ("guide.md", a folder) beside a
// real page: every URL drops ".md", so the sub-folder and its pages are linked as "/guide" and
// "/guide/page". Each reader that lists pages is asked for its links, and each link must lead
// to the page or folder it was made for.
#include "tools/markdown/DatabaseCrawler.h"
#include "tools/markdown/MarkdownDataBase.h"
#include "tools/markdown/MarkdownFileResolvers.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace quor
{
namespace
{
struct FolderNamedLikeAPage
{
    FolderNamedLikeAPage()
    {
        write ("intro.md", "---\nkeywords: Intro\n---\n# Intro\n");
        write ("guide.md/page.md", "---\nkeywords: Inner Page\n---\n# Inner Page\n");
        write ("guide.md/deeper.md/last.md", "---\nkeywords: Last Page\n---\n# Last Page\n");
    }

    ~FolderNamedLikeAPage() { dir.deleteRecursively(); }

    void write (const juce::String& path, const juce::String& text) const
    {
        const auto f = dir.getChildFile (path);
        EXPECT_TRUE (f.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (f.replaceWithText (text, false, false, nullptr)) << path;
    }

    const juce::File dir = test::createUniqueTemporaryFolder ("md-named-like-a-page");
};

/** The link texts of a generated contents page: "[Title](url)" lines. */
juce::StringArray linksOfContentsPage (const juce::String& page)
{
    juce::StringArray links;

    for (const auto& line : juce::StringArray::fromLines (page))
        if (line.startsWithChar ('[') && line.contains ("]("))
            links.add (line.fromFirstOccurrenceOf ("](", false, false).upToLastOccurrenceOf (")", false, false));

    return links;
}

/** The file or folder a link text leads to as a reader resolves it, or the empty file when it
    leads nowhere (a dead link). */
juce::File whereItLeads (const juce::File& root, const juce::String& linkText)
{
    const MarkdownLink link (root, linkText);

    if (link.getKind() == MarkdownLink::File)
        return link.getMarkdownFile().existsAsFile() ? link.getMarkdownFile() : juce::File();

    if (link.getKind() == MarkdownLink::Folder)
        return link.getDirectory().isDirectory() ? link.getDirectory() : juce::File();

    return {};
}

/** A holder of the folder's pages with the resolvers a documentation browser gives them. */
struct PagesHolder : public FolderDatabaseHolder
{
    using FolderDatabaseHolder::FolderDatabaseHolder;

    void setupContentProcessor (MarkdownContentProcessor* p) override
    {
        p->addLinkResolver (new MarkdownParser::FolderTocCreator (getSourceFolder()));
        p->addLinkResolver (new MarkdownParser::FileLinkResolver (getSourceFolder()));
    }
};

/** The URLs of the nodes of the crawler's content tree (what the cache and the HTML export
    write) that got a page's text, each once (the root is the tree's and its branch's). */
void addUrlsWithContent (const juce::ValueTree& node, juce::StringArray& urls)
{
    if (node.hasProperty ("Content") && node["Content"].toString().isNotEmpty())
        urls.addIfNotAlreadyThere (node["URL"].toString());

    for (const auto& c : node)
        addUrlsWithContent (c, urls);
}

struct Reader
{
    const char* name;
    std::function<juce::StringArray (const juce::File& root)> links;
    /** The entries its links must lead to, relative to the root. */
    juce::StringArray leadsTo;
};
} // namespace

TEST (MarkdownFolderNamedLikeAPage, EveryLinkAReaderListsLeadsToItsPageOrFolder)
{
    const Reader readers[] = {
        { "the contents tree",
          [] (const juce::File& root) {
              MarkdownDataBase db;
              db.setRootDirectory (root);
              db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (root, juce::Colours::grey));
              db.build (false);
              juce::StringArray links;

              for (const auto& item : db.getFlatList())
                  if (item.url.getKind() != MarkdownLink::Anchor)
                      links.addIfNotAlreadyThere (item.url.toString (MarkdownLink::UrlOnly));

              return links;
          },
          { "", "intro.md", "guide.md", "guide.md/page.md", "guide.md/deeper.md", "guide.md/deeper.md/last.md" } },
        { "the crawler's content tree (the cache and the HTML export)",
          [] (const juce::File& root) {
              PagesHolder holder (root);
              holder.rebuildDatabase();
              DatabaseCrawler crawler (holder);
              holder.addContentProcessor (&crawler);
              crawler.createContentTree();
              EXPECT_EQ (crawler.getUnresolvedCount(), 0) << "every page's text is found";
              juce::StringArray urls;
              addUrlsWithContent (crawler.getContentTree(), urls);
              holder.removeContentProcessor (&crawler);
              return urls;
          },
          { "", "intro.md", "guide.md", "guide.md/page.md", "guide.md/deeper.md", "guide.md/deeper.md/last.md" } },
        { "the root's generated contents page",
          [] (const juce::File& root) { return linksOfContentsPage (MarkdownParser::FolderTocCreator (root).getContent (MarkdownLink (root, "/"))); },
          { "intro.md", "guide.md" } },
        { "the sub-folder's generated contents page",
          [] (const juce::File& root) { return linksOfContentsPage (MarkdownParser::FolderTocCreator (root).getContent (MarkdownLink (root, "/guide"))); },
          { "guide.md/page.md", "guide.md/deeper.md" } },
        { "the deeper sub-folder's generated contents page",
          [] (const juce::File& root) { return linksOfContentsPage (MarkdownParser::FolderTocCreator (root).getContent (MarkdownLink (root, "/guide/deeper"))); },
          { "guide.md/deeper.md/last.md" } },
    };

    const FolderNamedLikeAPage docs;

    for (const auto& r : readers)
    {
        const auto links = r.links (docs.dir);
        juce::StringArray reached;

        for (const auto& l : links)
        {
            const auto f = whereItLeads (docs.dir, l);
            EXPECT_NE (f, juce::File()) << r.name << ": " << l << " leads nowhere";
            reached.add (f == juce::File() ? juce::String ("(nowhere)") : f == docs.dir ? juce::String() : f.getRelativePathFrom (docs.dir));
        }

        reached.sort (false);
        auto expected = r.leadsTo;
        expected.sort (false);
        EXPECT_EQ (reached.joinIntoString (", "), expected.joinIntoString (", ")) << r.name << ": " << links.joinIntoString (", ");
    }
}

// A folder's URL is its name in lower case without ".md" ("/guide" for "Guide", "/deep" for
// "Deep.md"), as a page's is: the folder whose generated contents page is asked for is found
// by it, and so are the pages the page lists.
TEST (MarkdownGeneratedContents, AFolderNamedInCapitalsOrLikeAPageGetsItsContentsPage)
{
    const FolderNamedLikeAPage docs;
    docs.write ("Guide/First.md", "---\nkeywords: First\n---\n# First\n");
    docs.write ("Deep.md/Last.md", "---\nkeywords: Last\n---\n# Last\n");

    struct Case { const char* folder; const char* page; };
    const Case cases[] = { { "Guide", "Guide/First.md" }, { "Deep.md", "Deep.md/Last.md" } };

    for (const auto& c : cases)
    {
        const auto link = MarkdownLink::forEntryBelow (docs.dir, c.folder, docs.dir.getChildFile (c.folder), true);
        const auto links = linksOfContentsPage (MarkdownParser::FolderTocCreator (docs.dir).getContent (link));
        ASSERT_EQ (links.size(), 1) << c.folder << ": " << link.toString (MarkdownLink::UrlOnly);
        EXPECT_EQ (whereItLeads (docs.dir, links[0]), docs.dir.getChildFile (c.page)) << c.folder << ": " << links[0];
    }
}

} // namespace quor
