/*
 * Checks what markdown links lead to: file text, generated folder contents, scaled pictures and
 * icons. Most cases build a Docs folder, form a MarkdownLink from that root and a path, and hand
 * it to a resolver or provider. The icon tests work on a static source list that lives only while
 * some provider holds it, so they depend on no holder being left over from elsewhere. The decoding
 * test needs no folder and works on bytes in memory.
 */
#include "tools/markdown/MarkdownFileResolvers.h"
#include "tools/markdown/MarkdownPathProvider.h"
#include "tools/image/ImageDecoder.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace quor
{
namespace
{
// A temporary document root that is deleted with the object. It must not be copied, since the
// first copy to go would delete the folder under the other.
struct Docs
{
    Docs() : dir (test::createUniqueTemporaryFolder ("md-resolvers")) {}
    ~Docs() { dir.deleteRecursively(); }

    // Creates the parent folders as needed. The null line ending argument keeps line feeds as
    // given, so tests can compare the text exactly.
    void write (const juce::String& path, const juce::String& text) const
    {
        auto f = dir.getChildFile (path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, nullptr);
    }

    void writeImage (const juce::String& path, int w, int h) const
    {
        juce::Image img (juce::Image::ARGB, w, h, true);
        // The temporary Graphics ends with this statement, so the drawing is finished before the
        // image is encoded.
        juce::Graphics (img).fillAll (juce::Colours::green);
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (img, png);
        auto f = dir.getChildFile (path);
        f.getParentDirectory().createDirectory();
        f.replaceWithData (png.getData(), png.getDataSize());
    }

    juce::File dir;
};

TEST (MarkdownFolderTocCreator, ReadmeOrGeneratedContentsWithoutReadmesOfAnyCase)
{
    Docs d;
    d.write ("with/Readme.md", "# Own readme\n");
    d.write ("without/alpha.md", "---\nkeywords: Alpha Page\n---\n");
    d.write ("without/README.txt", "ignored");
    d.write ("upper/README.MD", "# Upper readme\n");
    // Makes sub a folder with a page in it; a readme one level down does not count as the readme
    // of "without".
    d.write ("without/sub/readme.md", "ignored");
    d.write ("without/beta-page.md", "");

    MarkdownParser::FolderTocCreator toc (d.dir);
    // A folder with a readme gives that file's text unchanged, whatever the letter case of its
    // name or extension.
    EXPECT_EQ (toc.getContent (MarkdownLink (d.dir, "/with")), "# Own readme\n");
    EXPECT_EQ (toc.getContent (MarkdownLink (d.dir, "/upper")), "# Upper readme\n");

    const auto generated = toc.getContent (MarkdownLink (d.dir, "/without"));
    // The heading comes from the folder name and Alpha Page from the keywords in the file's
    // header. beta-page.md is empty, so its title is made from the file name: the hyphen becomes a
    // space and the words get capitals. README.txt is neither taken as the readme nor listed.
    EXPECT_EQ (generated, "## Content of Without  \n"
                          "[Alpha Page](/without/alpha)  \n"
                          "[Beta Page](/without/beta-page)  \n"
                          "[Sub](/without/sub)  \n");

    // Only folder links.
    EXPECT_TRUE (toc.getContent (MarkdownLink (d.dir, "/without/alpha")).isEmpty());

    MarkdownParser::FileLinkResolver files (d.dir);
    // The link has no extension and still finds alpha.md; the text comes back with its header
    // block.
    EXPECT_TRUE (files.getContent (MarkdownLink (d.dir, "/without/alpha")).startsWith ("---\nkeywords"));
    EXPECT_TRUE (files.getContent (MarkdownLink (d.dir, "/nothing")).isEmpty());
    EXPECT_TRUE (files.getContent (MarkdownLink (d.dir, "https://example.org/x")).isEmpty());
}

TEST (MarkdownImageSizing, WidthsAndScaling)
{
    struct WidthCase { const char* link; float offered; float expected; };
    // A percentage is taken of the offered width, so 50% of 400 is 200. A pixel width is capped by
    // the offer: 300px in 200 gives 200, but 120px stays 120. Without a specification the whole
    // offer is used, and 0 stays 0.
    const WidthCase widths[] = { { "/a.png:50%", 400.0f, 200.0f }, { "/a.png:300px", 200.0f, 200.0f },
                                 { "/a.png:120px", 200.0f, 120.0f }, { "/a.png", 300.0f, 300.0f }, { "/a.png:0", 300.0f, 0.0f } };

    for (const auto& c : widths)
        EXPECT_FLOAT_EQ (MarkdownImageSizing::applyWidthSpecification (MarkdownLink ({}, c.link), c.offered), c.expected) << c.link;

    const juce::Image img (juce::Image::ARGB, 100, 60, true);
    struct FitCase { float width; int w, h; };
    // Pictures shrink in proportion but never grow: 100 x 60 stays as it is at 400 and becomes 50
    // x 30 at 50. At 5 the proportion would give 5 x 3, but each side is kept at 10 or more.
    const FitCase fits[] = { { 400.0f, 100, 60 }, { 50.0f, 50, 30 }, { 5.0f, 10, 10 }, { 100.0f, 100, 60 } };

    for (const auto& c : fits)
    {
        const auto fitted = MarkdownImageSizing::fitToWidth (img, c.width);
        EXPECT_EQ (fitted.getWidth(), c.w) << c.width;
        EXPECT_EQ (fitted.getHeight(), c.h) << c.width;
    }

    // Width 0 means no image at all; the minimum of 10 does not apply to it.
    EXPECT_FALSE (MarkdownImageSizing::fitToWidth (img, 0.0f).isValid());

    // The fallback placeholder: 300 x 40 "Empty", nothing for width 0.
    MarkdownParser::ImageProvider fallback (nullptr);
    const auto placeholder = fallback.getImage (MarkdownLink ({}, "/x.png"), 300.0f);
    EXPECT_EQ (placeholder.getWidth(), 300);
    EXPECT_EQ (placeholder.getHeight(), 40);
    EXPECT_EQ (placeholder.getPixelAt (150, 2).getARGB(), 0xff808080u);
    EXPECT_FALSE (fallback.getImage (MarkdownLink ({}, "/x.png"), 0.0f).isValid());
}

TEST (MarkdownFileBasedImageProvider, BitmapsAndDrawingsBelowTheRoot)
{
    Docs d;
    d.writeImage ("images/pic.png", 100, 50);
    d.write ("images/shape.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\">"
                                 "<rect width=\"20\" height=\"10\" fill=\"#0000ff\"/></svg>");
    d.write ("images/bad.svg", "<html>not a drawing</html>");
    d.write ("images/doctype.svg", "<!DOCTYPE svg [<!ENTITY a \"aaaa\">]><svg xmlns=\"http://www.w3.org/2000/svg\">&a;</svg>");

    MarkdownParser::FileBasedImageProvider p (nullptr, d.dir);
    // The 50% is applied to the offered 100, not to the picture: the target is 50, and 100 x 50
    // shrinks to 50 x 25.
    const auto half = p.getImage (MarkdownLink (d.dir, "/images/pic.png:50%"), 100.0f);
    EXPECT_EQ (half.getWidth(), 50);
    EXPECT_EQ (half.getHeight(), 25);

    const auto svg = p.getImage (MarkdownLink (d.dir, "/images/shape.svg"), 200.0f);
    ASSERT_TRUE (svg.isValid());
    // A drawing is scaled up to the offered width, unlike a bitmap: the 20 x 10 view box becomes
    // 200 x 100.
    EXPECT_EQ (svg.getWidth(), 200);
    EXPECT_EQ (svg.getHeight(), 100);
    EXPECT_EQ (svg.getPixelAt (100, 50).getBlue(), 255);

    // Well-formed XML is not enough; the root element here is not svg.
    EXPECT_FALSE (p.getImage (MarkdownLink (d.dir, "/images/bad.svg"), 200.0f).isValid());
    EXPECT_FALSE (p.getImage (MarkdownLink (d.dir, "/images/doctype.svg"), 200.0f).isValid());
    EXPECT_FALSE (p.getImage (MarkdownLink (d.dir, "/images/missing.png"), 200.0f).isValid());
    EXPECT_FALSE (p.getImage (MarkdownLink (d.dir, "/../outside.png"), 200.0f).isValid());
}

// A folder's generated contents list what a reader can open below the root: a FIFO, a link to
// nothing or to itself, links to a file or a folder outside and a name that is not UTF-8 were
// listed as pages (the outside file's name among them), each a link that leads to no page.
TEST (MarkdownFolderTocCreator, GeneratedContentsListOnlyWhatCanBeOpenedBelowTheRoot)
{
    // Two separate folders, so nothing in outside lies below the root d.
    Docs outside, d;
    outside.write ("secret.md", "private\n");
    d.write ("without/alpha.md", "---\nkeywords: Alpha Page\n---\n");
    d.write ("without/sub/page.md", "");
    const auto at = [&] (const char* name) { return (d.dir.getFullPathName() + "/without/" + name).toStdString(); };
    // Opening a FIFO for reading waits for a writer, so a contents list that tried to read a title
    // from this one would hang the test.
    ASSERT_EQ (::mkfifo (at ("pipe.md").c_str(), 0600), 0);
    ASSERT_EQ (::symlink ("missing.md", at ("gone.md").c_str()), 0);
    // The link names itself as its target, so resolving it never reaches a file.
    ASSERT_EQ (::symlink (at ("loop.md").c_str(), at ("loop.md").c_str()), 0);
    ASSERT_EQ (::symlink (outside.dir.getChildFile ("secret.md").getFullPathName().toRawUTF8(), at ("leak.md").c_str()), 0);
    ASSERT_EQ (::symlink (outside.dir.getFullPathName().toRawUTF8(), at ("out").c_str()), 0);
    // This link stays below the root, so it is listed: under its own path, but with the title read
    // from alpha.md.
    ASSERT_EQ (::symlink ("alpha.md", at ("again.md").c_str()), 0);
    const auto notUtf8 = at ("caf\xe9.md");
    // Some file systems refuse such a name, so a failed fopen is accepted; the expected contents
    // are the same with or without the file.
    if (auto* f = std::fopen (notUtf8.c_str(), "w"))
        std::fclose (f);

    MarkdownParser::FolderTocCreator toc (d.dir);
    EXPECT_EQ (toc.getContent (MarkdownLink (d.dir, "/without")), "## Content of Without  \n"
                                                                  "[Alpha Page](/without/again)  \n"
                                                                  "[Alpha Page](/without/alpha)  \n"
                                                                  "[Sub](/without/sub)  \n");
    ::unlink (notUtf8.c_str());
}

TEST (MarkdownLinkSafety, SymbolicLinksBelowTheRootLeadingOutAreRefused)
{
    Docs outside;
    // The outside folder holds a title, a text, a picture and a readme, so that each way of
    // reading through a link would have something to show.
    outside.write ("secret.md", "---\nkeywords: Secret\n---\nprivate text\n");
    outside.writeImage ("pic.png", 20, 10);
    outside.write ("Readme.md", "folder readme outside\n");

    Docs d;
    d.write ("inside/page.md", "inside text\n");
    d.writeImage ("inside/pic.png", 30, 10);
    // The file the call is made on is the target and the argument is the link to create, so "out"
    // below the root points to the outside folder.
    ASSERT_TRUE (outside.dir.createSymbolicLink (d.dir.getChildFile ("out"), true));
    ASSERT_TRUE (outside.dir.getChildFile ("secret.md").createSymbolicLink (d.dir.getChildFile ("leak.md"), true));
    ASSERT_TRUE (d.dir.getChildFile ("inside").createSymbolicLink (d.dir.getChildFile ("alias"), true));

    // Through a link to a folder outside, and through a link to a file outside: no file, no
    // text, no picture, in any letter case.
    for (const auto* text : { "/out/secret", "/out/secret.md", "/OUT/Secret", "/leak", "/leak.md", "/out" })
    {
        const MarkdownLink link (d.dir, text);
        EXPECT_NE (link.getKind(), (int) MarkdownLink::File) << text;
        EXPECT_FALSE (link.getMarkdownFile().existsAsFile()) << text;
        // For "/out" this also covers the outside Readme.md, which would be the text of that
        // folder if the link were followed.
        EXPECT_EQ (link.toString (MarkdownLink::FileText), "") << text;
    }

    MarkdownParser::FileBasedImageProvider p (nullptr, d.dir);
    // The picture does exist at the link's target, so an invalid image means that the path was
    // refused and not that the file is missing.
    EXPECT_FALSE (p.getImage (MarkdownLink (d.dir, "/out/pic.png"), 100.0f).isValid());

    // A link that stays below the root leads where it points.
    const MarkdownLink alias (d.dir, "/alias/page");
    EXPECT_EQ (alias.getKind(), (int) MarkdownLink::File);
    EXPECT_EQ (alias.toString (MarkdownLink::FileText), "inside text\n");
    // The inside picture is 30 wide and the outside one 20, so the width tells which file was
    // read.
    EXPECT_EQ (p.getImage (MarkdownLink (d.dir, "/alias/pic.png"), 100.0f).getWidth(), 30);
}

/** Icons by name: a square that fills its box, a triangle, nothing else. */
struct ShapeIcons : IconPathSource
{
    // Notes the name before deciding, so asked also shows the searches that found nothing. An
    // empty path means that this source has no such icon and lets the provider try the next one.
    juce::Path createPath (const juce::String& name) override
    {
        asked.add (name);
        juce::Path p;

        if (name == "square")
            p.addRectangle (0.0f, 0.0f, 4.0f, 2.0f);   // wider than high: centred vertically
        else if (name == "triangle" && ! empty)
            p.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);

        return p;
    }

    juce::StringArray asked;
    // Makes "triangle" give an empty path although the name is known.
    bool empty = false;
};

TEST (MarkdownGlobalPathProvider, IconsFromTheSharedListWhileAProviderHoldsIt)
{
    // Declared before the provider, so both sources outlive the list that holds pointers to them.
    ShapeIcons first, second;
    second.empty = false;
    first.empty = true;   // knows "square" only; its empty triangle passes the name on

    // The list exists only while a provider holds it, so a source added too early is turned away
    // and must be added again later.
    EXPECT_FALSE (MarkdownParser::GlobalPathProvider::addSource (&first)) << "no provider holds the list yet";

    {
        MarkdownParser::GlobalPathProvider provider (nullptr);
        EXPECT_EQ (provider.getPriority(), 5);
        EXPECT_EQ (provider.getId().toString(), "GlobalPathProvider");
        EXPECT_TRUE (MarkdownParser::GlobalPathProvider::getSources().isEmpty());
        ASSERT_TRUE (MarkdownParser::GlobalPathProvider::addSource (&first));
        ASSERT_TRUE (MarkdownParser::GlobalPathProvider::addSource (&second));

        // The icon's name is what follows "icon_" in the link, and the size suffix is applied as
        // it is for pictures: 40px within the offered 200.
        const auto square = provider.getImage (MarkdownLink ({}, "/images/icon_square:40px"), 200.0f);
        ASSERT_TRUE (square.isValid());
        EXPECT_EQ (square.getWidth(), 40);
        EXPECT_EQ (square.getHeight(), 40);
        EXPECT_EQ (square.getPixelAt (20, 20).getARGB(), MarkdownParser::GlobalPathProvider::iconColour);
        // The box is 40 x 40, but the 4 x 2 shape scales to 40 x 20 and covers rows 10 to 30. Row
        // 20 is therefore coloured and row 2 stays clear.
        EXPECT_EQ (square.getPixelAt (20, 2).getAlpha(), 0) << "a 2:1 shape sits in the middle band";
        EXPECT_EQ (second.asked.size(), 0) << "the first source that draws it ends the search";

        const auto triangle = provider.getImage (MarkdownLink ({}, "/images/icon_triangle"), 3.0f);
        ASSERT_TRUE (triangle.isValid());
        EXPECT_EQ (triangle.getWidth(), 10) << "never below 10";
        // Only the triangle got this far: the first source gave an empty path for it, while it had
        // drawn the square itself.
        EXPECT_EQ (second.asked, juce::StringArray ({ "triangle" }));

        EXPECT_EQ (provider.getImage (MarkdownLink ({}, "/images/icon_square:50%"), 100.0f).getWidth(), 50);
        EXPECT_FALSE (provider.getImage (MarkdownLink ({}, "/images/icon_unknown"), 100.0f).isValid());
        // Without the "icon_" prefix the link is no icon, and a web address is none even with the
        // prefix.
        EXPECT_FALSE (provider.getImage (MarkdownLink ({}, "/images/square.png"), 100.0f).isValid());
        EXPECT_FALSE (provider.getImage (MarkdownLink ({}, "https://example.org/icon_square"), 100.0f).isValid());

        // A clone is another handle on the same list.
        std::unique_ptr<MarkdownParser::ImageProvider> copy (provider.clone (nullptr));
        // The clone counts as a holder of its own, so dropping it below must leave the list and
        // its two sources in place.
        EXPECT_EQ (MarkdownParser::GlobalPathProvider::getNumHolders(), 2);
        EXPECT_TRUE (copy->getImage (MarkdownLink ({}, "/images/icon_square"), 20.0f).isValid());
        copy.reset();
        EXPECT_EQ (MarkdownParser::GlobalPathProvider::getSources().size(), 2);

        EXPECT_TRUE (MarkdownParser::GlobalPathProvider::removeSource (&first));
        // The second removal reports false because the source is no longer listed.
        EXPECT_FALSE (MarkdownParser::GlobalPathProvider::removeSource (&first));
    }

    // The last provider took the list with it: the next one starts empty.
    EXPECT_EQ (MarkdownParser::GlobalPathProvider::getNumHolders(), 0);
    // The source named second was never removed, so an empty list here shows that this is a new
    // one and not the old one kept alive.
    MarkdownParser::GlobalPathProvider again (nullptr);
    EXPECT_TRUE (MarkdownParser::GlobalPathProvider::getSources().isEmpty());
    EXPECT_FALSE (again.getImage (MarkdownLink ({}, "/images/icon_square"), 20.0f).isValid());
}

TEST (MarkdownGlobalPathProvider, ProvidersMadeAndDroppedOnManyThreadsShareOneList)
{
    // Holds the list for the whole test, so the count never falls to zero and the threads cannot
    // make the list go away with the icons in it.
    MarkdownParser::GlobalPathProvider holder (nullptr);
    ShapeIcons icons;
    ASSERT_TRUE (MarkdownParser::GlobalPathProvider::addSource (&icons));

    std::vector<std::thread> threads;

    for (int t = 0; t < 6; ++t)
        threads.emplace_back ([]
        {
            // Six threads make and drop 2000 providers each, so 12000 pairs of count changes
            // compete with one another.
            for (int i = 0; i < 2000; ++i)
                MarkdownParser::GlobalPathProvider p (nullptr);
        });

    // All threads must have ended before the count is read, or a provider still alive would raise
    // it.
    for (auto& t : threads)
        t.join();

    // Only the holder is left if each count up was matched by one down; a lost update would show
    // as another number.
    EXPECT_EQ (MarkdownParser::GlobalPathProvider::getNumHolders(), 1);
    EXPECT_EQ (MarkdownParser::GlobalPathProvider::getSources(), juce::Array<IconPathSource*> ({ &icons }));
    // The icons object is declared after the holder and so destroyed before it; it has to leave
    // the list while it still exists.
    EXPECT_TRUE (MarkdownParser::GlobalPathProvider::removeSource (&icons));
}

TEST (MarkdownParserRegistry, TwoClonesOfOneKindKeepTheFirst)
{
    Docs d;
    MarkdownParser parser ("x");
    MarkdownParser::FileLinkResolver first (d.dir);
    // Another root but the same id: the id decides whether two resolvers are of one kind, not the
    // folder they serve.
    MarkdownParser::FileLinkResolver second (d.dir.getChildFile ("other"));
    parser.setLinkResolver (first.clone (&parser));
    parser.setLinkResolver (second.clone (&parser));

    // Counted by id and not by the size of the list, so resolvers of other kinds in the parser do
    // not disturb the result.
    int fileResolvers = 0;
    for (auto* r : parser.getLinkResolvers())
        fileResolvers += r->getId() == first.getId() ? 1 : 0;

    EXPECT_EQ (fileResolvers, 1);
}

TEST (MarkdownImageSizingDecode, HeaderSizesAreReadAndHugeClaimsRefused)
{
    juce::Image pic (juce::Image::RGB, 120, 60, true);
    pic.clear (pic.getBounds(), juce::Colours::orange);

    const auto encode = [&pic] (juce::ImageFileFormat&& format)
    {
        juce::MemoryOutputStream out;
        format.writeImageToStream (pic, out);
        return out.getMemoryBlock();
    };

    // A PNG whose header claims a width and height (the rest of the file is cut off).
    const auto pngClaiming = [&] (juce::uint32 w, juce::uint32 h)
    {
        // A PNG starts with 8 signature bytes, then the 4 byte length and 4 byte type of its first
        // chunk, so the width is at byte 16 and the height at 20, high byte first. 4097 is written
        // as 00 00 10 01. The chunk's checksum is left as it was, so reading the size must not
        // depend on it.
        auto png = encode (juce::PNGImageFormat());
        auto* b = static_cast<juce::uint8*> (png.getData());

        for (int i = 0; i < 4; ++i)
        {
            b[16 + i] = (juce::uint8) (w >> (24 - 8 * i));
            b[20 + i] = (juce::uint8) (h >> (24 - 8 * i));
        }

        // 64 bytes keep the whole header chunk, which ends at byte 33, and cut the rest.
        png.setSize (64);
        return png;
    };

    // Reading the size and decoding are expected separately; width and height are compared only
    // where sizeRead is true.
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool sizeRead;
        int width, height;
        bool decodes;
    };

    const juce::uint8 gifHeader[] = { 'G', 'I', 'F', '8', '9', 'a', 0x20, 0x4e, 0x20, 0x4e, 0, 0, 0 };

    // A size that can be read need not give an image: 0 x 5 is reported as it stands and still
    // does not decode. A width of 2^31 does not fit the int it would be returned in, so there even
    // the size is refused.
    const Case cases[] = {
        { "png", encode (juce::PNGImageFormat()), true, 120, 60, true },
        { "jpeg", encode (juce::JPEGImageFormat()), true, 120, 60, true },
        { "png claiming 20000 x 20000", pngClaiming (20000, 20000), true, 20000, 20000, false },
        { "png claiming 4097 x 4096", pngClaiming (4097, 4096), true, 4097, 4096, false },
        { "png claiming 0 x 5", pngClaiming (0, 5), true, 0, 5, false },
        { "png claiming 2^31 wide", pngClaiming (0x80000000u, 5), false, 0, 0, false },
        { "gif claiming 20000 x 20000", juce::MemoryBlock (gifHeader, sizeof (gifHeader)), true, 20000, 20000, false },
        { "text", juce::MemoryBlock ("not a picture at all", 20), false, 0, 0, false },
        { "truncated jpeg", juce::MemoryBlock (encode (juce::JPEGImageFormat()).getData(), 6), false, 0, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts at -1 so that an output left untouched cannot pass for a size that was read, as 0
        // would in the 0 x 5 case.
        int w = -1, h = -1;
        EXPECT_EQ (ImageDecoder::readSize (c.bytes.getData(), c.bytes.getSize(), w, h), c.sizeRead);

        if (c.sizeRead)
        {
            EXPECT_EQ (w, c.width);
            EXPECT_EQ (h, c.height);
        }

        // Called for each case, also where no size could be read, so decoding has to refuse such
        // bytes by itself.
        const auto image = MarkdownImageSizing::decodeBitmap (c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ (image.isValid(), c.decodes);

        if (c.decodes)
        {
            EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        }
    }
}

} // namespace
} // namespace quor
