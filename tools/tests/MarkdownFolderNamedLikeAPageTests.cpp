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
#include <initializer_list>

namespace quor
{
namespace
{
struct DocsFolder
{
    DocsFolder() = default;
    ~DocsFolder() { dir.deleteRecursively(); }

    void write (const juce::String& path, const juce::String& text) const
    {
        const auto f = dir.getChildFile (path);
        EXPECT_TRUE (f.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (f.replaceWithText (text, false, false, nullptr)) << path;
    }

    const juce::File dir = test::createUniqueTemporaryFolder ("md-named-like-a-page");

    JUCE_DECLARE_NON_COPYABLE (DocsFolder)
};

struct FolderNamedLikeAPage : public DocsFolder
{
    FolderNamedLikeAPage()
    {
        write ("intro.md", "---\nkeywords: Intro\n---\n# Intro\n");
        write ("guide.md/page.md", "---\nkeywords: Inner Page\n---\n# Inner Page\n");
        write ("guide.md/deeper.md/last.md", "---\nkeywords: Last Page\n---\n# Last Page\n");
    }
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

/** The URLs of the contents tree a documentation browser shows (its anchors left out). */
juce::StringArray linksOfContentsTree (const juce::File& root)
{
    MarkdownDataBase db;
    db.setRootDirectory (root);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (root, juce::Colours::grey));
    db.build (false);
    juce::StringArray links;

    for (const auto& item : db.getFlatList())
        if (item.url.getKind() != MarkdownLink::Anchor)
            links.addIfNotAlreadyThere (item.url.toString (MarkdownLink::UrlOnly));

    return links;
}

/** The URLs of the crawler's content tree that got a page's text; every page's text must be found. */
juce::StringArray urlsOfCrawledPages (const juce::File& root)
{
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
}

/** The links of the generated contents page of a folder, asked for by the link the contents
    tree makes for it. */
juce::StringArray linksOfGeneratedContents (const juce::File& root, const juce::String& folder)
{
    const auto link = MarkdownLink::forEntryBelow (root, folder, root.getChildFile (folder), true);
    return linksOfContentsPage (MarkdownParser::FolderTocCreator (root).getContent (link));
}

struct Reader
{
    const char* name;
    std::function<juce::StringArray (const juce::File& root)> links;
    /** The entries its links must lead to, relative to the root. */
    juce::StringArray leadsTo;
};

/** Names written in this file's UTF-8 (juce::String takes a char text as ASCII). */
juce::String fromUtf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

juce::StringArray fromUtf8 (std::initializer_list<const char*> texts)
{
    juce::StringArray names;

    for (const auto* t : texts)
        names.add (fromUtf8 (t));

    return names;
}

/** Each link the reader lists leads to a page or folder, and together they reach the entries
    it must lead to. */
void expectEachLinkLeadsToItsEntry (const Reader& r, const juce::File& root)
{
    const auto links = r.links (root);
    juce::StringArray reached;

    for (const auto& l : links)
    {
        const auto f = whereItLeads (root, l);
        EXPECT_NE (f, juce::File()) << r.name << ": " << l << " leads nowhere";
        reached.add (f == juce::File() ? juce::String ("(nowhere)") : f == root ? juce::String() : f.getRelativePathFrom (root));
    }

    reached.sort (false);
    auto expected = r.leadsTo;
    expected.sort (false);
    EXPECT_EQ (reached.joinIntoString (", "), expected.joinIntoString (", ")) << r.name << ": " << links.joinIntoString (", ");
}
} // namespace

TEST (MarkdownFolderNamedLikeAPage, EveryLinkAReaderListsLeadsToItsPageOrFolder)
{
    const Reader readers[] = {
        { "the contents tree", linksOfContentsTree,
          { "", "intro.md", "guide.md", "guide.md/page.md", "guide.md/deeper.md", "guide.md/deeper.md/last.md" } },
        { "the crawler's content tree (the cache and the HTML export)", urlsOfCrawledPages,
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
        expectEachLinkLeadsToItsEntry (r, docs.dir);
}

// A page or folder whose name its URL form changes (blanks, a letter not in ASCII, brackets and
// marks, leading digits, capitals) beside a plain page: each link a reader lists leads to it.
TEST (MarkdownNameChangedByItsUrl, EveryLinkAReaderListsLeadsToItsPageOrFolder)
{
    const DocsFolder docs;
    const auto pages = fromUtf8 ({ "plain.md", "Page One.md", "Grüße.md", "What (and Why)?.md", "01 Intro.md",
                               "My Guide/Deep Page.md", "My Guide/02 Step.md", "Ünter Folder.md/Öl; Wasser.md" });

    for (const auto& p : pages)
        docs.write (p, "---\nkeywords: " + juce::File::createFileWithoutCheckingPath ("/" + p).getFileNameWithoutExtension()
                           + "\n---\n# Title\n");

    const auto everything = fromUtf8 ({ "", "plain.md", "Page One.md", "Grüße.md", "What (and Why)?.md", "01 Intro.md",
                                    "My Guide", "My Guide/Deep Page.md", "My Guide/02 Step.md", "Ünter Folder.md",
                                    "Ünter Folder.md/Öl; Wasser.md" });

    const Reader readers[] = {
        { "the contents tree", linksOfContentsTree, everything },
        { "the crawler's content tree (the cache and the HTML export)", urlsOfCrawledPages, everything },
        { "the root's generated contents page",
          [] (const juce::File& root) { return linksOfContentsPage (MarkdownParser::FolderTocCreator (root).getContent (MarkdownLink (root, "/"))); },
          fromUtf8 ({ "plain.md", "Page One.md", "Grüße.md", "What (and Why)?.md", "01 Intro.md", "My Guide", "Ünter Folder.md" }) },
        { "a generated contents page of a folder whose name has a blank",
          [] (const juce::File& root) { return linksOfGeneratedContents (root, "My Guide"); },
          { "My Guide/Deep Page.md", "My Guide/02 Step.md" } },
        { "a generated contents page of a folder named like a page, with a blank and a letter not in ASCII",
          [] (const juce::File& root) { return linksOfGeneratedContents (root, fromUtf8 ("Ünter Folder.md")); },
          fromUtf8 ({ "Ünter Folder.md/Öl; Wasser.md" }) },
    };

    for (const auto& r : readers)
        expectEachLinkLeadsToItsEntry (r, docs.dir);
}

// Each lookup a link makes of its file finds an entry whose name the URL form changed, for a
// link made from the entry's relative path, one written with a leading "/" (whose leading
// digits stay) and the URL itself: the link's kind, its page (with the link's root and with
// one given), the title read from the page's text, its folder and its image.
TEST (MarkdownNameChangedByItsUrl, EveryLookupOfALinkFindsItsEntry)
{
    const DocsFolder docs;

    for (const auto* p : { "Page One.md", "01 Intro.md", "My Guide/Deep Page.md", "My Guide/02 Step.md", "Ünter Folder.md/Öl; Wasser.md" })
        docs.write (fromUtf8 (p), "---\nkeywords: Title of " + fromUtf8 (p) + "\n---\n# Title\n");

    docs.write ("Pictures/My Picture.png", "not decoded here");

    struct Case { const char* text; int kind; const char* entry; };
    const Case cases[] = {
        { "Page One.md", MarkdownLink::File, "Page One.md" },
        { "/Page One.md", MarkdownLink::File, "Page One.md" },
        { "/page-one", MarkdownLink::File, "Page One.md" },
        { "01 Intro.md", MarkdownLink::File, "01 Intro.md" },
        { "/01 Intro.md", MarkdownLink::File, "01 Intro.md" },
        { "My Guide", MarkdownLink::Folder, "My Guide" },
        { "/my-guide/deep-page", MarkdownLink::File, "My Guide/Deep Page.md" },
        { "My Guide/02 Step.md", MarkdownLink::File, "My Guide/02 Step.md" },
        { "Ünter Folder.md", MarkdownLink::Folder, "Ünter Folder.md" },
        { "Ünter Folder.md/Öl; Wasser.md", MarkdownLink::File, "Ünter Folder.md/Öl; Wasser.md" },
        { "Pictures/My Picture.png", MarkdownLink::Image, "Pictures/My Picture.png" },
    };

    for (const auto& c : cases)
    {
        const MarkdownLink link (docs.dir, fromUtf8 (c.text));
        const auto entry = docs.dir.getChildFile (fromUtf8 (c.entry));
        const auto why = fromUtf8 (c.text) + " as " + link.toString (MarkdownLink::UrlOnly);
        EXPECT_EQ (MarkdownLink::getKindName (link.getKind()), MarkdownLink::getKindName (c.kind)) << why;

        if (c.kind == MarkdownLink::File)
        {
            EXPECT_EQ (link.getMarkdownFile(), entry) << why;
            EXPECT_EQ (MarkdownLink ({}, fromUtf8 (c.text)).getMarkdownFile (docs.dir), entry) << why << " with the root given";
            EXPECT_EQ (link.getTitleText(), "Title of " + fromUtf8 (c.entry)) << why;
        }
        else if (c.kind == MarkdownLink::Folder)
        {
            EXPECT_EQ (link.getDirectory(), entry) << why;
            EXPECT_EQ (MarkdownLink ({}, fromUtf8 (c.text)).getDirectory (docs.dir), entry) << why << " with the root given";
        }
        else
        {
            EXPECT_EQ (link.getImageFile(), entry) << why;
        }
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
