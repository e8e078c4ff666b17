/*
 * Builds small Markdown documentation folders on disk and drives the documentation crawler through
 * them: database, content tree, image tree, cache files and finally the offline HTML export. The
 * fixture writes the sources; a holder over them feeds a crawler, whose cache files a second
 * holder then reads for the export. Other tests write cache trees by hand, to give the readers
 * URLs and data that the sample folders don't contain. The last test repeats the writers on a full
 * disk and compares what is left with the files that stood there before. Tests share no files,
 * since the fixture sets up its folders anew before each one.
 */
#include "CompressionTestHelpers.h"

#include "compression/markdown/MarkdownCacheCodec.h"
#include "test_support/quor_test/ExportedHtmlChecks.h"
#include "test_support/quor_test/FullDisk.h"
#include "tools/markdown/DatabaseCrawler.h"
#include "tools/markdown/MarkdownCacheFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

using namespace compression_test;

namespace
{
using quor::DatabaseCrawler;
using quor::MarkdownCacheFiles;
using quor::MarkdownContentProcessor;
using quor::MarkdownDataBase;
using quor::MarkdownParser;

// A holder with two ways of working: without cached data it scans the Markdown sources, with
// cached data it adds no generator of its own. The tests choose between them by the cache folder
// they pass to the inherited constructor.
struct DocsHolder : public quor::FolderDatabaseHolder
{
    using FolderDatabaseHolder::FolderDatabaseHolder;

    void setupContentProcessor (MarkdownContentProcessor* p) override
    {
        // Both resolvers and the image provider are built on the source folder, whether or not
        // cached data are in use. A test that wants to see the cache alone therefore passes a
        // source folder that doesn't exist.
        p->addLinkResolver (new MarkdownParser::FolderTocCreator (getSourceFolder()));
        p->addLinkResolver (new MarkdownParser::FileLinkResolver (getSourceFolder()));
        p->addImageProvider (new MarkdownParser::FileBasedImageProvider (nullptr, getSourceFolder()));
    }

    void createItemGenerators() override
    {
        // The generator starts at "manual" and not at the source folder, so the pages' URLs begin
        // with /manual, and the images and template folders beside it aren't scanned for pages.
        if (! shouldUseCachedData())
            addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (getSourceFolder().getChildFile ("manual"),
                                                                            juce::Colours::grey));
    }
};

// Collects the log lines so that tests can count them or print them with a failure. The crawler
// gets a plain pointer to it, so it has to be alive for as long as the crawler logs.
struct Messages : public DatabaseCrawler::Logger
{
    void logMessage (const juce::String& m) override { lines.add (m); }
    // Counts lines by their beginning, so the text after it may vary. "Writing image file " and
    // "Writing image /images/pic.png" part after "image ", which keeps the two kinds of message
    // from being counted together.
    int count (const juce::String& start) const
    {
        int n = 0;
        for (const auto& l : lines)
            n += l.startsWith (start) ? 1 : 0;
        return n;
    }
    juce::StringArray lines;
};

// Gives one entry in the form in which the image tree is cached: type "Image", the address in
// "URL" and the encoded bytes in "Data". The tests can pair an address with bytes that no real
// picture has.
juce::ValueTree imageNode (const juce::String& url, const juce::MemoryBlock& data)
{
    juce::ValueTree i ("Image");
    i.setProperty ("URL", url, nullptr);
    i.setProperty ("Data", data, nullptr);
    return i;
}

// Encodes a cleared, fully transparent picture. Its content doesn't matter, only that it decodes
// and comes back with the given width and height.
juce::MemoryBlock pngOf (int w, int h)
{
    juce::Image pic (juce::Image::ARGB, w, h, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (pic, png);
    return png.getMemoryBlock();
}

// The tests rely on the exact sample texts and sizes written in SetUp: page names, heading counts,
// the picture's 120x60 and the line ends of the template are all checked later. A change there has
// to be carried into the expectations.
class DocumentationExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs before each test, so this registration is repeated when several tests share a
        // process. It comes first because the tests write and read cache files from here on.
        quor::registerMarkdownCacheCodec();
        docs = temp.getChildFile ("docs");
        cache = temp.getChildFile ("cache");
        out = temp.getChildFile ("out");

        // This page and the guide below show the same /images/pic.png, which is what lets a test
        // see that a picture used twice is stored once. The "## Overview" and "## Details"
        // headings supply the anchors that are counted.
        write ("manual/Readme.md", "---\nkeywords: Manual\n---\n# Manual\nStart with [the guide](/manual/guide).\n\n"
                                   "![Picture](/images/pic.png)\n\n## Overview\nText.\n");
        write ("manual/guide.md", "---\nkeywords: Guide\nauthor: Someone\n---\n# Guide\nThe same picture:\n\n"
                                  "![Picture](/images/pic.png)\n\n![Logo](/images/logo.svg)\n\n## Details\nMore.\n");
        // A page with front matter and plain text but no heading. As the Readme of a folder it is
        // exported as manual/tips/index.html.
        write ("manual/tips/Readme.md", "---\nkeywords: Tips\n---\nSome tips.\n");
        write ("images/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" viewBox=\"0 0 40 20\">"
                                  "<rect x=\"0\" y=\"0\" width=\"40\" height=\"20\" fill=\"#ff0000\"/></svg>");
        // The template has Windows line ends and two {BASE_URL} marks. The export test checks that
        // no carriage return and no mark is left, so both need to be in the source for those
        // checks to mean anything.
        write ("template/header.html", "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>Docs</title>\r\n"
                                       "<base href=\"{BASE_URL}\"/>\r\n<link rel=\"stylesheet\" href=\"{BASE_URL}style.css\">\r\n"
                                       "</head>\r\n<body>\r\n");
        write ("template/footer.html", "</body>\r\n</html>\r\n");

        // The export test asks an outside program for the size of the exported file and expects
        // these 120x60 pixels.
        juce::Image pic (juce::Image::ARGB, 120, 60, true);
        // The Graphics object is a temporary that ends with this statement, so the drawing is
        // finished before the picture is encoded.
        juce::Graphics (pic).fillAll (juce::Colours::blue);
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (pic, png);
        docs.getChildFile ("images/pic.png").replaceWithData (png.getData(), png.getDataSize());
    }

    void write (const juce::String& path, const juce::String& text)
    {
        auto f = docs.getChildFile (path);
        // The parent folders are made first, since most sample paths lie in folders that don't
        // exist yet.
        f.getParentDirectory().createDirectory();
        // The null line end leaves the text's own line breaks as they are. With the default they
        // would be rewritten, and the samples could no longer decide between "\r\n" and "\n".
        f.replaceWithText (text, false, false, nullptr);
    }

    /** Builds both trees from the sources (with a holder whose cache folder is cacheFolder)
        and writes the cache files into the target folder. */
    juce::Result buildCache (const juce::File& cacheFolder, const juce::File& target, Messages* messages = nullptr)
    {
        DocsHolder holder (docs, cacheFolder);
        // The steps go in one order: fill the database, make the crawler on that holder, add it as
        // a content processor, walk the pages, then gather the pictures. Only after both walks are
        // there two trees to write.
        holder.rebuildDatabase();
        DatabaseCrawler crawler (holder);

        if (messages != nullptr)
            crawler.setLogger (messages, false);

        holder.addContentProcessor (&crawler);
        crawler.createContentTree();
        crawler.createImageTree();
        return crawler.writeCacheFiles (target);
    }

    /** Builds both trees from the sources and writes the cache files. */
    void writeCache (Messages& messages)
    {
        // An ASSERT leaves only the function it stands in, so after a failure here the calling
        // test goes on, with the failure recorded. The macro also needs a function that returns
        // void, which is why the Result isn't passed on.
        ASSERT_TRUE (buildCache (cache, cache, &messages).wasOk());
    }

    // The folder that holds all the others. The three paths below are set in SetUp as its
    // children, so a search through this folder finds whatever a test wrote, also outside docs,
    // cache and out.
    TemporaryFolder temp;
    juce::File docs, cache, out;
};

TEST_F (DocumentationExport, CrawlerResolvesPagesAndStoresEachPictureOnce)
{
    DocsHolder holder (docs, cache);
    holder.rebuildDatabase();
    DatabaseCrawler crawler (holder);
    Messages messages;
    crawler.setLogger (&messages, false);
    // Starts at a value outside the range from 0 to 1, so that the 1.0 expected after the walk
    // must have been stored by the crawler.
    std::atomic<double> progress { -1.0 };
    crawler.setProgressCounter (&progress);
    holder.addContentProcessor (&crawler);

    crawler.createContentTree();
    EXPECT_EQ (progress.load(), 1.0);
    EXPECT_EQ (crawler.getUnresolvedCount(), 0) << messages.lines.joinIntoString ("\n");
    EXPECT_TRUE (messages.lines.contains ("Resolved URLs: " + juce::String (crawler.getResolvedCount())));

    const auto tree = crawler.getContentTree();
    int anchors = 0, pages = 0;

    // The lambda calls itself for the children, so it needs a std::function with a name it can
    // capture by reference; an auto variable couldn't be used in its own initialiser.
    std::function<void (const juce::ValueTree&)> visit = [&] (const juce::ValueTree& node)
    {
        // A "#" in the URL marks a heading inside a page. Such a node must carry neither text nor
        // file path; both belong to the page's own node, and a copy at each heading would store
        // the page again.
        if (node["URL"].toString().contains ("#"))
        {
            ++anchors;
            EXPECT_FALSE (node.hasProperty ("Content")) << node["URL"].toString();
            EXPECT_FALSE (node.hasProperty ("FilePath"));
        }
        else if (node.hasProperty ("Content"))
        {
            ++pages;
        }

        // Children are visited whatever the node was, since headings lie below their pages and
        // pages below their folders.
        for (const auto& c : node)
            visit (c);
    };

    visit (tree);
    // Lower bounds: two for the "##" headings of the Readme and the guide, three for the three
    // Markdown files. Further nodes, for instance for the "#" titles, don't break the test.
    EXPECT_GE (anchors, 2);
    EXPECT_GE (pages, 3);

    crawler.createImageTree();
    // The pages hold three picture links, two to pic.png and one to logo.svg, which gives two
    // entries. The log lines below confirm that each was written once.
    EXPECT_EQ (crawler.getImageTree().getNumChildren(), 2);
    EXPECT_EQ (messages.count ("Writing image /images/pic.png"), 1);
    EXPECT_EQ (messages.count ("Writing image /images/logo.svg"), 1);

    // A second walk does nothing and says nothing.
    const auto before = messages.lines.size();
    crawler.createContentTree();
    EXPECT_EQ (messages.lines.size(), before);
}

TEST_F (DocumentationExport, OfflineExportWritesCheckedPagesPicturesAndScripts)
{
    // "which" ends with 0 when it finds the program. If one of the four isn't installed, the whole
    // test is skipped instead of failing, because its checks rest on their reports.
    for (const auto* program : { "tidy", "xmllint", "identify", "python3" })
        if (runProgram ({ "which", program }) != 0)
            GTEST_SKIP() << program << " missing";

    Messages cacheMessages;
    writeCache (cacheMessages);

    // The export reads the cache: the holder works from it as a user without sources would.
    DocsHolder holder (docs, cache);
    holder.rebuildDatabase();

    Messages messages;
    std::atomic<double> progress { 0.0 };

    // A base URL without its final slash stops before anything is copied.
    const auto refused = DatabaseCrawler::exportOfflineHtml (docs, out, "https://example.org/docs", holder, &messages, &progress);
    EXPECT_EQ (refused.getErrorMessage(), "The base URL needs to end with a slash!");
    EXPECT_FALSE (out.getChildFile ("template").exists());

    // The empty base URL makes the export use the address of the output folder itself, which is
    // worked out below as the file URL of that folder with a slash added.
    const auto r = DatabaseCrawler::exportOfflineHtml (docs, out, {}, holder, &messages, &progress);
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage() << "\n" << messages.lines.joinIntoString ("\n");

    const auto header = out.getChildFile ("template/header.html").loadFileAsString();
    const auto base = juce::URL (out).toString (false) + "/";
    EXPECT_FALSE (header.containsChar ('\r'));
    EXPECT_FALSE (header.contains ("{BASE_URL}"));
    // The text href=" has six characters, so the address must begin right behind the quote of the
    // first href, which is the one in the base tag. Something put in front of the address would
    // shift it and break the equality.
    EXPECT_EQ (header.indexOf (base), header.indexOf ("href=\"") + 6);
    EXPECT_TRUE (header.contains ("href=\"" + base + "style.css\""));

    const auto pages = out.findChildFiles (juce::File::findFiles, true, "*.html");
    juce::StringArray names;

    // The copied header and footer end in .html too but are only parts of a page, so the template
    // folder is left out of the list.
    for (const auto& p : pages)
        if (! p.isAChildOf (out.getChildFile ("template")))
            names.add (p.getRelativePathFrom (out));

    // A folder search promises no order, so the names are sorted before they are compared. Each
    // Readme.md has become index.html in its folder, while guide.md keeps its name.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "manual/guide.html", "manual/index.html", "manual/tips/index.html" }));

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.toStdString());
        const auto page = out.getChildFile (name);
        EXPECT_FALSE (page.loadFileAsString().containsChar ('\r'));
        juce::String report;
        // The exit code is left unchecked, because tidy doesn't return 0 when it merely warns.
        // Instead each line of its report has to be one of the expected warnings.
        runProgram ({ "tidy", "-q", "-errors", page.getFullPathName() }, &report);

        for (const auto& line : juce::StringArray::fromLines (report))
            EXPECT_TRUE (quor::test::isExpectedTidyWarning (line)) << line;

        juce::String lint;
        // Here the exit code counts as well: the page has to parse, and whatever is printed on the
        // way has to be an expected message.
        EXPECT_EQ (runProgram ({ "xmllint", "--html", "--noout", page.getFullPathName() }, &lint), 0) << lint;
        for (const auto& line : juce::StringArray::fromLines (lint))
            EXPECT_TRUE (quor::test::isExpectedXmllintMessage (line)) << line;
    }

    EXPECT_TRUE (out.getChildFile ("manual/guide.html").loadFileAsString().contains ("images/pic.png"));

    juce::String identified;
    EXPECT_EQ (runProgram ({ "identify", out.getChildFile ("images/pic.png").getFullPathName() }, &identified), 0) << identified;
    EXPECT_TRUE (identified.contains ("PNG 120x60")) << identified;
    // This ImageMagick has no SVG reader: the drawing is checked as XML, byte for byte the source.
    EXPECT_EQ (runProgram ({ "xmllint", "--noout", out.getChildFile ("images/logo.svg").getFullPathName() }, &identified), 0) << identified;
    EXPECT_EQ (out.getChildFile ("images/logo.svg").loadFileAsString(), docs.getChildFile ("images/logo.svg").loadFileAsString());
    EXPECT_EQ (messages.count ("Writing image file "), 1) << messages.lines.joinIntoString ("\n");

    // The scripts: "var rootDb = " + JSON, and plain JSON, read by python's json module.
    const auto toc = out.getChildFile ("template/scripts/toc.json").loadFileAsString();
    // An ASSERT, since the text behind this prefix is cut out and parsed below; without the prefix
    // the later failures would only hide the cause.
    ASSERT_TRUE (toc.startsWith ("var rootDb = "));
    EXPECT_FALSE (toc.containsChar ('\r'));
    const auto stripped = temp.getChildFile ("toc-stripped.json");
    // Turns the script into plain JSON: the prefix goes, trimEnd takes the line break at the end,
    // and the last character left, the one that closes the statement, is dropped. "var rootDb =
    // {...};" becomes "{...}".
    stripped.replaceWithText (toc.fromFirstOccurrenceOf ("var rootDb = ", false, false).trimEnd().dropLastCharacters (1));
    juce::String pyOut;
    // With -c the first file is sys.argv[1]. Python ends with an error code if either file isn't
    // valid JSON or lacks the fields asked for, so the 0 already proves that both can be read.
    EXPECT_EQ (runProgram ({ "python3", "-c",
                             "import json,sys; t=json.load(open(sys.argv[1])); s=json.load(open(sys.argv[2]));"
                             "print(t['Children'][0]['Title'], len(s), sorted(s[0].keys()))",
                             stripped.getFullPathName(), out.getChildFile ("template/scripts/search.json").getFullPathName() },
                           &pyOut), 0) << pyOut;
    // The printed line holds the first child's title, the number of search entries and the sorted
    // keys of the first entry. The title is "Manual" from the Readme; the number isn't checked.
    EXPECT_TRUE (pyOut.startsWith ("Manual ")) << pyOut;
    EXPECT_TRUE (pyOut.contains ("['color', 'key', 'url', 'weight']")) << pyOut;

    // A second picture export replaces each file instead of adding to it.
    const auto size = out.getChildFile ("images/pic.png").getSize();
    EXPECT_TRUE (DatabaseCrawler::createImageFilesInFolder (out, holder, nullptr, nullptr).wasOk());
    EXPECT_EQ (out.getChildFile ("images/pic.png").getSize(), size);
}

// A documentation folder whose pages start at its root: the root Readme is the site's start
// page and becomes index.html; links to "/" from other pages lead to it.
TEST_F (DocumentationExport, RootReadmeIsExportedAsIndexHtml)
{
    // Scans the source folder itself instead of "manual", so the top Readme gets the URL "/" and
    // page.md gets "/page".
    struct RootHolder : public DocsHolder
    {
        using DocsHolder::DocsHolder;

        void createItemGenerators() override
        {
            if (! shouldUseCachedData())
                addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (getSourceFolder(), juce::Colours::grey));
        }
    };

    const auto site = temp.getChildFile ("site");
    const auto siteCache = temp.getChildFile ("site-cache");
    const auto siteOut = temp.getChildFile ("site-out");
    // The same steps as the fixture's write, but below the site folder, since write is tied to
    // docs.
    const auto put = [&] (const juce::String& path, const juce::String& text)
    {
        auto f = site.getChildFile (path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, nullptr);
    };

    put ("Readme.md", "---\nkeywords: Start\n---\n# Start\nThe root page, see [the page](/page).\n");
    // The link to "/" is what the last check of this test follows: it has to come out as the name
    // of the exported start page.
    put ("page.md", "---\nkeywords: Page\n---\n# Page\nBack to [the start](/).\n");
    put ("sub/Readme.md", "---\nkeywords: Sub\n---\n# Sub\nA folder page.\n");
    put ("template/header.html", "<!DOCTYPE html>\n<html>\n<head>\n<title>Docs</title>\n<base href=\"{BASE_URL}\"/>\n</head>\n<body>\n");
    put ("template/footer.html", "</body>\n</html>\n");

    {
        // The block ends this holder and its crawler before another holder opens the cache files
        // they wrote, so the export below starts from the files and not from objects still in
        // memory.
        RootHolder sources (site, siteCache);
        sources.rebuildDatabase();
        DatabaseCrawler crawler (sources);
        Messages messages;
        crawler.setLogger (&messages, false);
        sources.addContentProcessor (&crawler);
        crawler.createContentTree();
        crawler.createImageTree();
        ASSERT_TRUE (crawler.writeCacheFiles (siteCache).wasOk());
    }

    // Same folders as before, but now the cache files are there.
    RootHolder holder (site, siteCache);
    holder.rebuildDatabase();
    Messages messages;
    std::atomic<double> progress { 0.0 };
    const auto r = DatabaseCrawler::exportOfflineHtml (site, siteOut, {}, holder, &messages, &progress);
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage() << "\n" << messages.lines.joinIntoString ("\n");

    const auto index = siteOut.getChildFile ("index.html");
    // An ASSERT, because the next check reads this file; the log is printed to show which pages
    // were written instead.
    ASSERT_TRUE (index.existsAsFile()) << messages.lines.joinIntoString ("\n");
    EXPECT_TRUE (index.loadFileAsString().contains ("The root page")) << index.loadFileAsString();
    EXPECT_TRUE (siteOut.getChildFile ("page.html").existsAsFile());
    EXPECT_TRUE (siteOut.getChildFile ("sub/index.html").existsAsFile());

    // The link back to the start names the exported start page, relative to the base.
    const auto page = siteOut.getChildFile ("page.html").loadFileAsString();
    EXPECT_TRUE (page.contains ("href=\"index.html\"")) << page;
}

TEST_F (DocumentationExport, HostileCachePathsAndDataStayOutOfTheFolder)
{
    // The trees are put together by hand, because scanning the sample folder wouldn't give URLs
    // like the ones below.
    juce::ValueTree content ("Item");
    content.setProperty ("URL", "/", nullptr);

    // "/../escaped" climbs out directly; "/a/../../escaped2" goes one down and two up, so it ends
    // one level above as well. "/back\\slash" holds a single backslash, and "/escape/linked"
    // passes through the link made below. "%2e%2e" isn't decoded: it becomes a folder of that very
    // name inside the export, as the end of the test shows.
    for (const auto* url : { "/../escaped", "/a/../../escaped2", "/%2e%2e/encoded", "/back\\slash", "/escape/linked" })
    {
        juce::ValueTree page ("Item");
        page.setProperty ("URL", url, nullptr);
        page.setProperty ("LinkType", 3, nullptr);
        page.setProperty ("Content", "# Page\nText\n\n![a](/../outside.png)\n\n![b](/images/broken.png)\n", nullptr);
        content.appendChild (page, nullptr);
    }

    juce::ValueTree images ("Images");
    images.appendChild (imageNode ("/../outside.png", pngOf (4, 4)), nullptr);
    // 13 is the length of "not a picture" without its closing zero. The address is harmless here;
    // it is the data that can't be decoded.
    images.appendChild (imageNode ("/images/broken.png", juce::MemoryBlock ("not a picture", 13)), nullptr);

    ASSERT_TRUE (MarkdownCacheFiles::writeTree (content, cache.getChildFile ("content.dat")).wasOk());
    ASSERT_TRUE (MarkdownCacheFiles::writeTree (images, cache.getChildFile ("images.dat")).wasOk());

    out.getChildFile ("images").createDirectory();
    // A file already stands where the undecodable picture would go. Its text must be the same at
    // the end, which shows that the data were refused before the file was touched.
    out.getChildFile ("images/broken.png").replaceWithText ("old picture");

    // A link inside the export folder that leads out of it.
    const auto elsewhere = temp.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    // The call makes out/escape point to the folder "elsewhere". A page written to
    // out/escape/linked.html would thus land in elsewhere/linked.html, although its path has no
    // ".." in it.
    ASSERT_TRUE (elsewhere.createSymbolicLink (out.getChildFile ("escape"), true));

    // This source folder doesn't exist, so the pages and pictures can only come from the cache
    // files written above.
    DocsHolder holder (docs.getChildFile ("missing"), cache);
    holder.rebuildDatabase();
    Messages messages;

    DatabaseCrawler crawler (holder);
    crawler.setLogger (&messages, false);
    // Loads both trees from the cache instead of walking the pages, so the crawler works with
    // exactly the nodes built above.
    ASSERT_TRUE (crawler.loadDataFiles (cache).wasOk());
    const auto pages = crawler.createHtmlFiles (out);
    // One refused page makes the whole result a failure, yet the others are still written:
    // encoded.html is expected to exist further down.
    EXPECT_TRUE (pages.failed());
    EXPECT_TRUE (pages.getErrorMessage().contains ("Refused page path")) << pages.getErrorMessage();

    // The pages' pictures come from the cached image tree: one names a path outside the
    // folder, the other holds data that are no picture.
    const auto pictures = crawler.writeImagesToSubDirectory (out);
    EXPECT_TRUE (pictures.failed());
    EXPECT_TRUE (pictures.getErrorMessage().contains ("Refused image path")) << pictures.getErrorMessage();

    juce::StringArray escaped;

    // Looks through the whole temporary folder and leaves out the three folders that may hold
    // files. "elsewhere" isn't among them, so a file written through the link would be listed too.
    for (const auto& f : temp.folder.findChildFiles (juce::File::findFiles, true, "*"))
        if (! f.isAChildOf (out) && ! f.isAChildOf (cache) && ! f.isAChildOf (docs))
            escaped.add (f.getFullPathName());

    EXPECT_TRUE (escaped.isEmpty()) << escaped.joinIntoString ("\n");
    EXPECT_FALSE (temp.folder.getChildFile ("escaped.html").exists());
    EXPECT_FALSE (elsewhere.getChildFile ("linked.html").exists());
    EXPECT_TRUE (out.getChildFile ("%2e%2e/encoded.html").existsAsFile());
    EXPECT_EQ (out.getChildFile ("images/broken.png").loadFileAsString(), "old picture");
}

TEST_F (DocumentationExport, CacheMembersMatchAnchorsAndShareTheFirstTree)
{
    const auto png = pngOf (40, 20);
    const juce::String svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\"><rect width=\"20\" height=\"10\"/></svg>");

    // Each questionable entry has a good one with the same URL below it.
    juce::ValueTree images ("Images");
    // Seven bytes that aren't XML, with a sound drawing of the same URL as a child. Which of the
    // two is returned shows whether the search goes on after the first match fails.
    auto badSvg = imageNode ("/images/shape.svg", juce::MemoryBlock ("not xml", 7));
    badSvg.appendChild (imageNode ("/images/shape.svg", juce::MemoryBlock (svg.toRawUTF8(), svg.getNumBytesAsUTF8())), nullptr);
    images.appendChild (badSvg, nullptr);
    // The anchor is part of the stored address here, so only a request that has "#big" as well can
    // match it.
    images.appendChild (imageNode ("/images/pic.png#big", png), nullptr);
    // The same arrangement with bitmap data: the good picture below has the same URL, but the
    // expected answer is no picture at all.
    auto broken = imageNode ("/images/broken.png", juce::MemoryBlock ("12345678", 8));
    broken.appendChild (imageNode ("/images/broken.png", png), nullptr);
    images.appendChild (broken, nullptr);

    juce::ValueTree content ("Item");
    juce::ValueTree page ("Item");
    page.setProperty ("URL", "/page", nullptr);
    page.setProperty ("LinkType", (int) quor::MarkdownLink::File, nullptr);
    page.setProperty ("Content", "# Page A", nullptr);
    content.appendChild (page, nullptr);

    ASSERT_TRUE (MarkdownCacheFiles::writeTree (content, cache.getChildFile ("content.dat")).wasOk());
    ASSERT_TRUE (MarkdownCacheFiles::writeTree (images, cache.getChildFile ("images.dat")).wasOk());

    DatabaseCrawler::Resolver resolver (cache);
    DatabaseCrawler::Provider provider (cache, nullptr);
    using quor::MarkdownLink;

    // The resolver compares the address without its anchor, and gives the cached kind.
    EXPECT_EQ (resolver.getContent (MarkdownLink ({}, "/page#section")), "# Page A");
    EXPECT_EQ (resolver.resolveLink (MarkdownLink ({}, "/page")).getKind(), (int) MarkdownLink::File);

    // The provider compares the address with its anchor.
    EXPECT_EQ (provider.getImage (MarkdownLink ({}, "/images/pic.png#big"), 100.0f).getWidth(), 40);
    EXPECT_FALSE (provider.getImage (MarkdownLink ({}, "/images/pic.png"), 100.0f).isValid());

    // SVG data that do not parse let the search go on (to the drawing below it); bitmap data
    // that do not decode end it.
    EXPECT_EQ (provider.getImage (MarkdownLink ({}, "/images/shape.svg"), 100.0f).getWidth(), 100);
    EXPECT_FALSE (provider.getImage (MarkdownLink ({}, "/images/broken.png"), 100.0f).isValid());

    // A second cache folder while the first resolver lives: the first tree stays.
    const auto other = temp.getChildFile ("other");
    // A ValueTree is a handle to shared data, so this also changes the page inside "content",
    // which is then written as the second cache. The two files differ in just this text.
    page.setProperty ("Content", "# Page B", nullptr);
    ASSERT_TRUE (MarkdownCacheFiles::writeTree (content, other.getChildFile ("content.dat")).wasOk());
    DatabaseCrawler::Resolver second (other);
    EXPECT_EQ (second.getContent (MarkdownLink ({}, "/page")), "# Page A");
    // clone returns a plain pointer, which the unique_ptr takes over. The copy has to answer from
    // the same shared tree as the resolver it came from.
    std::unique_ptr<MarkdownParser::LinkResolver> clone (second.clone (nullptr));
    EXPECT_EQ (clone->getContent (MarkdownLink ({}, "/page")), "# Page A");
}

// Every writer of the documentation's cache and export files that puts a file in place: a disk
// that fills up half way fails the write and keeps each file that was there, with nothing left
// beside it; with room again each file is written.
TEST_F (DocumentationExport, EveryCacheAndExportWriteThatRunsOutOfSpaceFailsAndKeepsTheOldFiles)
{
    // The cache is written while there is still room, because several writers below only read it
    // and should fail on their own output alone.
    Messages cacheMessages;
    writeCache (cacheMessages);
    DocsHolder holder (docs, cache);
    holder.rebuildDatabase();

    juce::ValueTree tree ("Item");
    // Random letters pack badly, so the written tree stays larger than the short old text that it
    // replaces.
    tree.setProperty ("Content", makeRandomLetters (5, 2000), nullptr);

    // One row for each function under test. "files" has to name each file that the failing call
    // would replace, as the test counts what is left in the output folder against this list.
    // "write" runs twice, first without room and then with it.
    struct Writer
    {
        const char* name;
        juce::StringArray files; // below the output folder
        std::function<juce::Result()> write;
    };

    // The lambdas capture by reference and run only in the loop below, so they see the larger
    // footer that is written after this table. The names in the first column only label the
    // failures.
    const Writer writers[] = {
        { "MarkdownCacheFiles::writeTree", { "content.dat" },
          [&] { return MarkdownCacheFiles::writeTree (tree, out.getChildFile ("content.dat")); } },
        { "DatabaseCrawler::writeCacheFiles", { "content.dat", "images.dat" },
          [&] { return buildCache (temp.getChildFile ("no-cache"), out); } },
        { "DatabaseCrawler::writeTextWithoutCarriageReturns", { "hash.json" },
          [&] { return DatabaseCrawler::writeTextWithoutCarriageReturns (out.getChildFile ("hash.json"), makeRandomLetters (6, 500)); } },
        { "DatabaseCrawler::createDataFiles", { "template/scripts/toc.json", "template/scripts/search.json" },
          [&] { return DatabaseCrawler (holder).createDataFiles (out); } },
        { "DatabaseCrawler::createImageFilesInFolder", { "images/pic.png", "images/logo.svg" },
          [&] { return DatabaseCrawler::createImageFilesInFolder (out, holder, nullptr, nullptr); } },
        // An older export's template: the copy of the sources' template goes over it.
        { "DatabaseCrawler::exportOfflineHtml", { "template/header.html", "template/footer.html" },
          [&] { return DatabaseCrawler::exportOfflineHtml (docs, out, {}, holder, nullptr, nullptr); } },
    };

    // A footer larger than the room on the disk, so that its copy is cut too.
    write ("template/footer.html", "<footer>" + makeRandomLetters (7, 500) + "</footer>\r\n</body>\r\n</html>\r\n");

    // 19 characters, short enough that each finished file is larger. The last check of the loop
    // uses that length to tell a new file from the old one.
    const juce::String oldText ("the old file, whole");

    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.name);
        // Clears what the writer before left behind; otherwise its files would be counted with
        // this one's.
        out.deleteRecursively();

        for (const auto& f : w.files)
        {
            ASSERT_TRUE (out.getChildFile (f).getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (out.getChildFile (f).replaceWithText (oldText));
        }

        // Declared outside the block, so that the result can be checked after the disk has room
        // again.
        juce::Result result = juce::Result::ok();

        {
            // The disk is full only while this object lives. The block holds nothing but the call
            // under test, since the checks and the second run need the room back.
            const quor::test::FullDisk full;
            result = w.write();
        }

        EXPECT_TRUE (result.failed()) << "a cut write is no success";

        // Each failed file is named in a "Can't write <path>" line that says why after its path
        // (the template's copy said "Error at writing file <path>" and no reason).
        for (const auto& line : juce::StringArray::fromLines (result.getErrorMessage()))
        {
            // A message may have several lines, one for each failed file. Each line must name one
            // of this writer's files; a line about another path, or a general one, fails the test.
            bool named = false;

            for (const auto& f : w.files)
            {
                const auto path = out.getChildFile (f).getFullPathName();

                if (line.contains (path))
                {
                    named = true;
                    // The line has to begin like "Can't write <out>/hash.json: " with the full
                    // path, and the next check wants some text after it, so that a reader learns
                    // the cause and not only the place.
                    EXPECT_TRUE (line.startsWith ("Can't write " + path + ": ")) << line;
                    EXPECT_TRUE (line.fromFirstOccurrenceOf (path + ": ", false, false).trim().isNotEmpty()) << line;
                }
            }

            EXPECT_TRUE (named) << line;
        }

        for (const auto& f : w.files)
            EXPECT_EQ (out.getChildFile (f).loadFileAsString(), oldText) << f << ": the old file is untouched";

        // Counts all files below the output folder. With two files listed, a temporary file left
        // beside them would make three. For the export it also shows that no page was written
        // after the template failed.
        EXPECT_EQ (out.findChildFiles (juce::File::findFiles, true, "*").size(), w.files.size()) << "nothing is left beside them";

        const auto again = w.write();
        EXPECT_TRUE (again.wasOk()) << "with room again it writes: " << again.getErrorMessage();

        // Only the listed files are compared, as a complete export writes pages and pictures too.
        for (const auto& f : w.files)
            EXPECT_GT (out.getChildFile (f).getSize(), oldText.length()) << f;
    }
}

} // namespace
