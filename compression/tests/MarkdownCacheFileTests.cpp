/*
 * Builds a small Markdown documentation tree in a temporary folder and checks that its cache
 * survives the round trip through a zstd-compressed content.dat. The fixture crawls the sources
 * once into a reference database; each database loaded from a cache is then flattened to text
 * lines and compared with it. Further tests cover trees with missing properties, lookup of page
 * text and image data by link, and damaged or oversized frames, which must fail to read and leave
 * the build to its generators. The codec has to be registered before a cache is written or read,
 * which the fixture does ahead of each test.
 */
#include "CompressionTestHelpers.h"

#include "compression/markdown/MarkdownCacheCodec.h"
#include "test_support/quor_test/MemoryLimit.h"
#include "tools/markdown/MarkdownCacheFiles.h"
#include "tools/markdown/MarkdownDataBase.h"

#include <gtest/gtest.h>

using namespace compression_test;

namespace
{
using quor::MarkdownCacheFiles;
using quor::MarkdownDataBase;
using quor::MarkdownLink;

juce::File cacheTreeScript()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
               .getChildFile ("compression/tests/fixtures/markdown_cache/cache_tree.py");
}

/** One line per item, pre-order: what a reader of the cache must get back. */
juce::StringArray describe (const MarkdownDataBase::Item& root)
{
    juce::StringArray lines;

    root.forEach ([&lines] (const MarkdownDataBase::Item& i)
    {
        lines.add (i.tocString + "|" + i.url.toString (MarkdownLink::UrlWithExtra) + "|" + juce::String (i.url.getKind())
                   + "|" + juce::String (i.getWeight()) + "|" + i.colour.toString());
        // Returning false keeps the walk going; true would end it early and shorten the list.
        return false;
    });

    return lines;
}

// GoogleTest makes a new fixture for each test, so tests may overwrite or add files without
// affecting one another. The source database is the expected result: it is built from the Markdown
// files alone, never from a cache.
class MarkdownCacheFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quor::registerMarkdownCacheCodec();

        auto write = [this] (const juce::String& path, const juce::String& text)
        {
            auto f = temp.getChildFile ("docs/" + path);
            // replaceWithText does not create missing folders, so "docs" and "docs/sub" must exist
            // first.
            f.getParentDirectory().createDirectory();
            f.replaceWithText (text);
        };

        write ("Readme.md", "---\nkeywords: Manual\ncolour: #FF2040A0\n---\n# Manual\n## Start here\n");
        write ("b-page.md", "---\nkeywords: Second\nweight: +5\n---\n## Part\n");
        // The headings run 10, then 9, so a cache that reordered siblings would change the lines
        // describe() gives.
        write ("a-page.md", "---\nkeywords: First\nindex: 1\n---\n## Section 10\n## Section 9\n");
        write ("sub/Readme.md", "---\nkeywords: Sub\nweight: 40!\n---\n");
        write ("sub/deep.md", "---\nkeywords: Deep\n---\n");

        docs = temp.getChildFile ("docs");
        source.setRootDirectory (docs);
        source.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs, juce::Colours::grey));
        // False builds from the generators; true, as in buildFromCache(), tries the cache in the
        // root directory first. The root and the generator must be set before this call.
        source.build (false);
    }

    /** The content tree as the crawler writes it: pages carry their path and text. */
    juce::ValueTree contentTree() const
    {
        auto tree = source.getRootItem().createValueTree();
        addPageText (tree);
        return tree;
    }

    // ValueTree is a handle to shared data, so the by-value parameter still edits the caller's
    // nodes.
    void addPageText (juce::ValueTree node) const
    {
        const MarkdownLink link (docs, node["URL"].toString());

        // Headings link to an anchor inside a page and are skipped, so a page's text is stored at
        // the page's node and not again under each heading. Their children are still visited
        // below.
        if (link.toString (MarkdownLink::HashAnchor).isEmpty() && link.getMarkdownFile().existsAsFile())
        {
            node.setProperty ("FilePath", link.getMarkdownFile().getRelativePathFrom (docs), nullptr);
            node.setProperty ("Content", link.toString (MarkdownLink::FileText), nullptr);
        }

        for (auto c : node)
            addPageText (c);
    }

    // No generator is added, so whatever items the result holds can only come from the cache in
    // the folder.
    static std::unique_ptr<MarkdownDataBase> buildFromCache (const juce::File& folder)
    {
        auto db = std::make_unique<MarkdownDataBase>();
        db->setRootDirectory (folder);
        db->build (true);
        return db;
    }

    int tool (const juce::StringArray& args, juce::String* out = nullptr) { return runProgram (args, out); }

    // Declared before the database, and so destroyed after it: members go in reverse order.
    TemporaryFolder temp;
    juce::File docs;
    MarkdownDataBase source;
};

TEST_F (MarkdownCacheFile, WrittenTreeIsReadByOutsideToolsAndTheirFrameLoadsTheSame)
{
    if (tool ({ "zstd", "--version" }) != 0 || tool ({ "python3", "--version" }) != 0)
        GTEST_SKIP() << "zstd or python3 missing";

    const auto cache = temp.getChildFile ("cache");
    // The cache folder does not exist yet, so this also requires writeTree to create it.
    ASSERT_TRUE (MarkdownCacheFiles::writeTree (contentTree(), cache.getChildFile ("content.dat")).wasOk());

    const auto raw = temp.getChildFile ("raw.bin");
    // No dictionary is passed, so the frame must be one that the plain zstd program can expand by
    // itself.
    ASSERT_EQ (tool ({ "zstd", "-d", "-q", "-f", cache.getChildFile ("content.dat").getFullPathName(), "-o", raw.getFullPathName() }), 0);

    juce::String json;
    ASSERT_EQ (tool ({ "python3", cacheTreeScript().getFullPathName(), "decode", raw.getFullPathName() }, &json), 0) << json;
    const auto parsed = juce::JSON::parse (json);
    ASSERT_TRUE (parsed.isObject()) << json;

    // Properties arrive as an array of [name, value] pairs, which keeps their order visible. A
    // missing name gives a void var, which reads as empty text or 0.
    auto prop = [] (const juce::var& node, const juce::String& name)
    {
        for (const auto& p : *node["props"].getArray())
            if (p[0].toString() == name)
                return p[1];

        return juce::var();
    };

    EXPECT_EQ (parsed["type"].toString(), "Item");
    EXPECT_EQ (prop (parsed, "Colour").toString(), "0");
    juce::StringArray names;

    for (const auto& p : *parsed["props"].getArray())
        names.add (p[0].toString());

    // The order counts as well as the names: FilePath and Content come last because addPageText()
    // sets them after createValueTree() has written the rest.
    EXPECT_EQ (names.joinIntoString (","), "Description,Keywords,URL,LinkType,TocString,Colour,Icon,AlwaysOpen,Index,DeltaWeight,AbsoluteWeight,FilePath,Content");

    const auto top = parsed["children"][0];
    EXPECT_EQ (prop (top, "TocString").toString(), "Manual");
    // Colours are stored as ARGB hex text: the page's #FF2040A0 reads back as ff2040a0, while the
    // root's transparent colour above is just 0.
    EXPECT_EQ (prop (top, "Colour").toString(), "ff2040a0");
    EXPECT_EQ ((int) prop (top, "LinkType"), (int) MarkdownLink::Folder);
    EXPECT_TRUE (prop (top, "Content").toString().contains ("## Start here"));
    EXPECT_EQ (prop (top, "FilePath").toString(), "Readme.md");

    // The outside tool's own encoding, compressed by the zstd program, loads the same tree.
    const auto recoded = temp.getChildFile ("recoded.bin");
    ASSERT_EQ (tool ({ "python3", cacheTreeScript().getFullPathName(), "recode", raw.getFullPathName(), recoded.getFullPathName() }), 0);
    const auto other = temp.getChildFile ("other");
    other.createDirectory();
    ASSERT_EQ (tool ({ "zstd", "-19", "-q", "-f", recoded.getFullPathName(), "-o", other.getChildFile ("content.dat").getFullPathName() }), 0);

    auto fromTool = buildFromCache (other);
    EXPECT_EQ (describe (fromTool->getRootItem()), describe (source.getRootItem()));
    EXPECT_EQ (describe (buildFromCache (cache)->getRootItem()), describe (source.getRootItem()));
    // Two empty trees would also compare equal, so the reference itself must have more than eight
    // items.
    EXPECT_GT (describe (source.getRootItem()).size(), 8);

    // A content file without its images file loads all the same.
    EXPECT_FALSE (other.getChildFile ("images.dat").exists());
    EXPECT_EQ (fromTool->getRootItem().children.size(), 1u);
}

TEST_F (MarkdownCacheFile, MissingLinkTypeReadsAsFileOrFolderAndEmptyRootLoads)
{
    juce::ValueTree root ("Item");
    juce::ValueTree child ("Item");
    // LinkType is left out on purpose: the reader must fall back to FileOrFolder.
    child.setProperty ("URL", "/x", nullptr);
    child.setProperty ("TocString", "X", nullptr);
    root.appendChild (child, nullptr);

    const auto folder = temp.getChildFile ("c");
    ASSERT_TRUE (MarkdownCacheFiles::writeTree (root, folder.getChildFile ("content.dat")).wasOk());
    auto db = buildFromCache (folder);
    ASSERT_EQ (db->getRootItem().children.size(), 1u);
    EXPECT_EQ (db->getRootItem().children[0].url.getKind(), (int) MarkdownLink::FileOrFolder);

    ASSERT_TRUE (MarkdownCacheFiles::writeTree (juce::ValueTree ("Item"), folder.getChildFile ("content.dat")).wasOk());
    EXPECT_TRUE (buildFromCache (folder)->getRootItem().children.empty());
}

TEST_F (MarkdownCacheFile, PageAndImageLookup)
{
    const auto tree = contentTree();
    EXPECT_TRUE (MarkdownCacheFiles::findContent (tree, MarkdownLink ({}, "/sub/deep")).contains ("keywords: Deep"));
    EXPECT_TRUE (MarkdownCacheFiles::findContent (tree, MarkdownLink ({}, "/nowhere")).isEmpty());

    // A matching node without "Content" ends only its own subtree: a later match still answers.
    juce::ValueTree root ("Item");
    juce::ValueTree empty ("Item");
    empty.setProperty ("URL", "/p", nullptr);
    juce::ValueTree inside ("Item");
    inside.setProperty ("URL", "/p", nullptr);
    inside.setProperty ("Content", "hidden", nullptr);
    empty.appendChild (inside, nullptr);
    juce::ValueTree later ("Item");
    later.setProperty ("URL", "/p", nullptr);
    later.setProperty ("Content", "found", nullptr);
    root.appendChild (empty, nullptr);
    root.appendChild (later, nullptr);
    EXPECT_EQ (MarkdownCacheFiles::findContent (root, MarkdownLink ({}, "/p")), "found");

    juce::ValueTree images ("Images");
    juce::ValueTree image ("Image");
    image.setProperty ("URL", "/images/pic.png", nullptr);
    // The size 7 leaves out the literal's terminating zero, so the lookup below must return
    // exactly 7 bytes.
    image.setProperty ("Data", juce::MemoryBlock ("PNGDATA", 7), nullptr);
    images.appendChild (image, nullptr);
    EXPECT_EQ (MarkdownCacheFiles::findImageData (images, MarkdownLink ({}, "/images/pic.png")).getSize(), 7u);
    EXPECT_TRUE (MarkdownCacheFiles::findImageData (images, MarkdownLink ({}, "/images/other.png")).isEmpty());
}

TEST_F (MarkdownCacheFile, TruncatedCorruptAndBombFramesFailAndTheBuildFallsBack)
{
    const auto folder = temp.getChildFile ("bad");
    const auto file = folder.getChildFile ("content.dat");
    ASSERT_TRUE (MarkdownCacheFiles::writeTree (contentTree(), file).wasOk());
    juce::MemoryBlock good;
    file.loadFileAsData (good);

    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock corrupt (good);
    // A zstd frame header takes at most 18 bytes, so starting at 20 leaves it intact and damages
    // only what follows. XOR with a non-zero value changes every byte it hits.
    for (size_t i = 20; i < corrupt.getSize(); i += 7)
        corrupt[i] = (char) (corrupt[i] ^ 0x5a);

    // A frame that claims 2 GB, and one that really expands to 100 MB of one byte.
    const auto claimsTooMuch = runLengthFrame ((juce::uint64) 2 * 1024 * 1024 * 1024);
    const auto expandsToJunk = runLengthFrame ((juce::uint64) 100 * 1024 * 1024);
    const juce::MemoryBlock notAFrame ("hello", 5);

    struct Case { const char* name; const juce::MemoryBlock* bytes; };
    const Case cases[] = { { "truncated", &truncated }, { "corrupt", &corrupt }, { "claims 2 GB", &claimsTooMuch },
                           { "100 MB of junk", &expandsToJunk }, { "not a frame", &notAFrame } };

    for (const auto& c : cases)
    {
        file.replaceWithData (c.bytes->getData(), c.bytes->getSize());
        juce::ValueTree kept ("Kept");

        // The 768 MB limit lies below the claimed 2 GB, so a reader that allocates what the header
        // claims exceeds it. The 100 MB case fits, so it has to be refused for its content. The
        // abort turns a read that wrongly succeeds into a failure here.
        EXPECT_TRUE (quor::test::runsWithinMemory ((size_t) 768 * 1024 * 1024, [&]
        {
            juce::ValueTree t ("Kept");
            if (MarkdownCacheFiles::readTree (file, t).wasOk())
                std::abort();
        })) << c.name;

        EXPECT_TRUE (MarkdownCacheFiles::readTree (file, kept).failed()) << c.name;
        // A failed read must leave the caller's tree as it was, not emptied or half filled.
        EXPECT_TRUE (kept.hasType ("Kept")) << c.name;

        // The build falls back to its generators: here one over the sources.
        MarkdownDataBase db;
        db.setRootDirectory (docs);
        db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs, {}));
        // The bad file goes into the database's own root, where build (true) looks for it; it is
        // removed again after the comparison.
        file.copyFileTo (docs.getChildFile ("content.dat"));
        db.build (true);
        EXPECT_EQ (describe (db.getRootItem()), describe (source.getRootItem())) << c.name;
        docs.getChildFile ("content.dat").deleteFile();
    }

    // Written through a temporary file: a failed write keeps the old file.
    file.replaceWithData (good.getData(), good.getSize());
    const auto blocker = folder.getChildFile ("blocked");
    blocker.createDirectory();
    // This makes content.dat a folder with a file in it, which a finished temporary file cannot
    // replace, so the write has to report failure.
    blocker.getChildFile ("content.dat/inside").create();
    EXPECT_TRUE (MarkdownCacheFiles::writeTree (contentTree(), blocker.getChildFile ("content.dat")).failed());
}

} // namespace
