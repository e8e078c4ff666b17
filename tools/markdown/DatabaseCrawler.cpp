/*
 * Turns the documentation database into a content tree and an image tree, serves pages and
 * pictures back from cached copies of them, and writes the offline HTML export. The content tree
 * has to be there first, because the image walk parses the page texts stored in it; both can be
 * built or loaded from cache files. The export copies the template and fills its header before one
 * crawler writes the pictures and a second one the pages. Walks poll for an abort between steps,
 * and failures are gathered so that one bad page or picture doesn't end the export.
 */
#include "DatabaseCrawler.h"

#include "Markdown2HtmlConverter.h"
#include "MarkdownCacheFiles.h"
#include "MarkdownElement.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/TextReplacements.h"
#include "tools/platform/KeptText.h"

#include <mutex>

namespace quor
{

namespace
{
namespace ids = MarkdownCacheIds;

/** SVG files bigger than this are not stored in the image tree. */
constexpr juce::int64 maxSvgBytes = (juce::int64) 16 * 1024 * 1024;

// Polled between steps and not inside a resolver, provider or parser call, so a call that has
// begun runs to its end before the walk stops.
bool shouldStop()
{
    return MarkdownDatabaseHolder::isAbortRequested();
}

/** The lock every resolver and provider call is made under; false when the thread was asked
    to exit while it waited. */
struct CallLock
{
    // The current thread is handed over so that its exit signal ends the wait. Without it, a
    // worker waiting here while the message thread waits for that worker to finish would deadlock.
    CallLock() : lock (juce::Thread::getCurrentThread()) {}
    bool gained() const { return lock.lockWasGained(); }
    juce::MessageManagerLock lock;
};

/** A file below the folder named by a path from a cache tree, or the empty file when the path
    would leave the folder (absolute, "~", climbing out with "..", or through a symbolic link). */
juce::File fileBelow (const juce::File& folder, juce::String relativePath)
{
    // Cache URLs may start with a slash, which would make them absolute: "/images/a.png" becomes
    // "images/a.png" and passes, while "/../a.png" becomes "../a.png" and is refused by the
    // isBelow check.
    relativePath = relativePath.trimCharactersAtStart ("/");

    if (relativePath.isEmpty() || juce::File::isAbsolutePath (relativePath) || relativePath.startsWithChar ('~'))
        return {};

    const auto f = folder.getChildFile (relativePath);
    return ResolvedPath::isBelow (f, folder) ? f : juce::File();
}

juce::Result replaceFileContent (const juce::File& file, const void* data, size_t size)
{
    // The sibling file is written next to the target, so the target's folder has to exist first;
    // missing parent folders are created on the way.
    if (! file.getParentDirectory().createDirectory())
        return juce::Result::fail ("Can't create " + file.getParentDirectory().getFullPathName());

    // Through a sibling whose write is checked: JUCE's replaceWithData does not look at what its
    // write did, so a disk that filled up half way put the cut file in place of the old one.
    if (const auto r = SiblingFileWriter::write (file, [data, size] (juce::OutputStream& out) { return out.write (data, size); }); r.failed())
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, r.getErrorMessage()));

    return juce::Result::ok();
}

juce::Result combine (const juce::StringArray& failures)
{
    // One message per line, in the order the failures were added; an empty list means success.
    return failures.isEmpty() ? juce::Result::ok() : juce::Result::fail (failures.joinIntoString ("\n"));
}
} // namespace

//==============================================================================
struct DatabaseCrawler::Resolver::SharedTree
{
    std::mutex loadLock;
    juce::ValueTree tree;

    /** One record per kind while any cache member uses it; the first loads it. */
    static std::shared_ptr<SharedTree> acquire (int kind)
    {
        // Kind 0 is the content tree and kind 1 the image tree; no other index is valid. The slots
        // are weak, so a tree is freed with its last user and read again by the next one. The
        // mutex covers both the look-up and the creation, otherwise two threads could each make a
        // record.
        static std::mutex lock;
        static std::weak_ptr<SharedTree> slots[2];
        std::lock_guard<std::mutex> g (lock);
        auto p = slots[kind].lock();

        if (p == nullptr)
        {
            p = std::make_shared<SharedTree>();
            slots[kind] = p;
        }

        return p;
    }

    void loadOnce (const juce::File& file)
    {
        // Later callers wait here until the first load is done, then find a valid tree and leave.
        // A missing or unreadable file keeps the tree invalid, so the next construction tries
        // again.
        std::lock_guard<std::mutex> g (loadLock);

        if (tree.isValid() || ! file.existsAsFile())
            return;

        // Read into a local tree first, so that a failed read can't leave half a result in the
        // shared one.
        juce::ValueTree t;

        if (MarkdownCacheFiles::readTree (file, t).wasOk())
            tree = t;
    }
};

DatabaseCrawler::Resolver::Resolver (const juce::File& cacheFolder)
    : Resolver (cacheFolder, SharedTree::acquire (0))
{
    // Only the public constructor loads. The private one, used by clone(), takes over a record
    // that went through this already.
    tree->loadOnce (cacheFolder.getChildFile (MarkdownCacheFiles::contentFileName));
}

DatabaseCrawler::Resolver::Resolver (const juce::File& cacheFolder, std::shared_ptr<SharedTree> shared)
    : root (cacheFolder), tree (std::move (shared))
{
}

MarkdownParser::LinkResolver* DatabaseCrawler::Resolver::clone (MarkdownParser*) const
{
    // The clone shares the tree and doesn't touch the disk, which keeps it cheap to make one for
    // each exported page.
    return new Resolver (root, tree);
}

juce::Identifier DatabaseCrawler::Resolver::getId() const
{
    static const juce::Identifier id ("CompressedDatabaseResolver");
    return id;
}

juce::String DatabaseCrawler::Resolver::getContent (const MarkdownLink& link)
{
    return MarkdownCacheFiles::findContent (tree->tree, link);
}

MarkdownLink DatabaseCrawler::Resolver::resolveLink (const MarkdownLink& link)
{
    // Only the link's kind is taken from the tree. The first node in depth-first order whose URL
    // equals the key wins; without a match the link goes back unchanged.
    const auto key = link.toString (MarkdownLink::UrlOnly);
    auto result = link;

    // A std::function and not a plain lambda, because the search has to call itself by name.
    std::function<bool (const juce::ValueTree&)> find = [&] (const juce::ValueTree& node)
    {
        if (node[ids::url].toString() == key)
        {
            result.setKind ((int) node[ids::linkType]);
            return true;
        }

        for (const auto& c : node)
            if (find (c))
                return true;

        return false;
    };

    if (tree->tree.isValid())
        find (tree->tree);

    return result;
}

DatabaseCrawler::Provider::Provider (const juce::File& cacheFolder, MarkdownParser* p)
    : Provider (cacheFolder, p, Resolver::SharedTree::acquire (1))
{
    tree->loadOnce (cacheFolder.getChildFile (MarkdownCacheFiles::imagesFileName));
}

DatabaseCrawler::Provider::Provider (const juce::File& cacheFolder, MarkdownParser* p,
                                     std::shared_ptr<Resolver::SharedTree> shared)
    : ImageProvider (p), root (cacheFolder), tree (std::move (shared))
{
}

MarkdownParser::ImageProvider* DatabaseCrawler::Provider::clone (MarkdownParser* newParser) const
{
    return new Provider (root, newParser, tree);
}

juce::Identifier DatabaseCrawler::Provider::getId() const
{
    static const juce::Identifier id ("DatabaseImageProvider");
    return id;
}

juce::Image DatabaseCrawler::Provider::getImage (const MarkdownLink& link, float width)
{
    // Has to come before the search, since the adjusted width is used both to render an SVG and to
    // fit a bitmap.
    width = MarkdownImageSizing::applyWidthSpecification (link, width);
    // The same URL form that addImagesInternal stores as an entry's key; if one of them changes
    // alone, no picture is found any more.
    const auto key = link.toString (MarkdownLink::UrlWithAnchor);
    const bool isSvg = link.getKind() == MarkdownLink::Svg;

    // Depth-first. An SVG entry that does not parse lets the search go on; a bitmap entry
    // ends it, with or without a picture.
    std::function<bool (const juce::ValueTree&, juce::Image&)> find = [&] (const juce::ValueTree& node, juce::Image& found)
    {
        if (node[ids::url].toString() == key)
        {
            const auto* data = node[ids::data].getBinaryData();

            if (isSvg)
            {
                // An entry without data ends the search with an invalid image, unlike data that
                // don't render.
                if (data == nullptr)
                    return true;

                found = MarkdownImageSizing::renderSvgBytes (data->getData(), data->getSize(), width);

                if (found.isValid())
                    return true;
            }
            else
            {
                if (data != nullptr)
                    found = MarkdownImageSizing::decodeBitmap (data->getData(), data->getSize());

                return true;
            }
        }

        for (const auto& c : node)
            if (find (c, found))
                return true;

        return false;
    };

    juce::Image found;

    if (tree->tree.isValid())
        find (tree->tree, found);

    // An SVG was already rendered at the requested width, whereas a bitmap still has the size it
    // was stored with.
    if (isSvg)
        return found;

    return MarkdownImageSizing::fitToWidth (found, width);
}

//==============================================================================
DatabaseCrawler::DatabaseCrawler (MarkdownDatabaseHolder& h) : MarkdownContentProcessor (h)
{
    // The default logger's logMessage does nothing. It is owned here and stays in place when a
    // caller adds a weak logger later.
    setLogger (new Logger(), true);
    addLinkResolver (new MarkdownParser::FolderTocCreator (h.getRootDirectory()));
    addLinkResolver (new MarkdownParser::FileLinkResolver (h.getRootDirectory()));
}

DatabaseCrawler::~DatabaseCrawler() = default;

void DatabaseCrawler::setLogger (Logger* newLogger, bool owned)
{
    if (owned)
    {
        // Resetting a unique_ptr to the pointer it already holds would delete the logger and keep
        // a dangling pointer.
        if (ownedLogger.get() != newLogger)
            ownedLogger.reset (newLogger);
    }
    else
    {
        logger = newLogger;
    }
}

void DatabaseCrawler::logMessage (const juce::String& message)
{
    // Both loggers get the message when both are set. The weak one reads as null once its owner
    // has deleted it, so a caller's logger may go away before the crawler.
    if (ownedLogger != nullptr)
        ownedLogger->logMessage (message);

    if (auto* l = logger.get())
        l->logMessage (message);
}

void DatabaseCrawler::setProgress (double value)
{
    // The counter belongs to the caller and is optional; without one, progress is dropped.
    if (progress != nullptr)
        progress->store (value);
}

juce::File DatabaseCrawler::getRoot() const
{
    return getHolder().getRootDirectory();
}

juce::Result DatabaseCrawler::loadDataFiles (const juce::File& cacheFolder)
{
    juce::StringArray failures;

    // A tree that is valid already is kept and its file isn't read. A missing file counts as a
    // failure only when it is required; one that exists but can't be read always does.
    auto load = [&] (juce::ValueTree& tree, const char* name, bool required)
    {
        if (tree.isValid())
            return;

        const auto f = cacheFolder.getChildFile (name);

        if (! f.existsAsFile())
        {
            if (required)
                failures.add ("No " + juce::String (name) + " in " + cacheFolder.getFullPathName());

            return;
        }

        const auto r = MarkdownCacheFiles::readTree (f, tree);

        if (r.failed())
            failures.add (juce::String (name) + ": " + r.getErrorMessage());
    };

    load (contentTree, MarkdownCacheFiles::contentFileName, true);
    load (imageTree, MarkdownCacheFiles::imagesFileName, false);

    // Added even after a failed load, so the crawler can go on with what its other resolvers
    // deliver. The provider is a prototype without a parser; clone() gives each copy its own.
    addLinkResolver (new Resolver (cacheFolder));
    addImageProvider (new Provider (cacheFolder, nullptr));
    return combine (failures);
}

void DatabaseCrawler::createContentTree()
{
    // A tree loaded from the cache counts as built, so it isn't resolved again.
    if (contentTree.isValid())
        return;

    auto& db = getHolder().getDatabase();
    totalItems = db.getFlatList().size();
    doneItems = 0;
    contentTree = db.getRootItem().createValueTree();
    addContentToValueTree (contentTree);

    logMessage ("Resolved URLs: " + juce::String (resolvedCount));
    logMessage ("unresolved URLs: " + juce::String (unresolvedCount));
}

// The node is passed by value, but a ValueTree is a handle to shared data: properties set here
// land in contentTree itself.
void DatabaseCrawler::addContentToValueTree (juce::ValueTree node)
{
    if (shouldStop())
        return;

    // Counted before the anchor check, so anchor nodes move the progress too: the 10th visited
    // node of 50 items reports 0.2.
    ++doneItems;

    if (totalItems > 0)
        setProgress ((double) doneItems / (double) totalItems);

    const auto root = getRoot();
    const MarkdownLink link (root, node[ids::url].toString());
    const int linkType = (int) node.getProperty (ids::linkType, 0);

    // An anchor hides its whole subtree: its page is its parent's.
    if (link.toString (MarkdownLink::HashAnchor).isNotEmpty())
        return;

    node.setProperty (ids::filePath, link.getMarkdownFile().getRelativePathFrom (root), nullptr);
    // Stored even when it is the default 0, so that each page node carries the property that
    // resolveLink and the HTML export read back.
    node.setProperty (ids::linkType, linkType, nullptr);

    for (auto* r : getLinkResolvers())
    {
        if (shouldStop())
            return;

        const CallLock lock;

        // Leaving here skips the count below, so a page that was interrupted isn't reported as
        // unresolved.
        if (! lock.gained())
            return;

        // Resolvers are asked in list order and the first text that isn't empty wins. The lock is
        // taken anew for each one, which lets the message thread run in between.
        const auto content = r->getContent (link);

        if (content.isNotEmpty())
        {
            node.setProperty (ids::content, content, nullptr);
            ++resolvedCount;
            break;
        }
    }

    // An unresolved page is only logged and counted. Its node stays in the tree without content,
    // and its children are still visited.
    if (! node.hasProperty (ids::content))
    {
        logMessage ("Can't resolve URL " + link.toString (MarkdownLink::UrlWithExtra));
        ++unresolvedCount;
    }

    for (auto c : node)
        addContentToValueTree (c);
}

void DatabaseCrawler::createImageTree()
{
    // Callers that want the pictures rendered again have to clear the tree first, as
    // writeImagesToSubDirectory does.
    if (imageTree.isValid())
        return;

    // Valid from here on, even with no children: without a content tree the result is an empty
    // image tree, which writeCacheFiles accepts.
    imageTree = juce::ValueTree (ids::images);
    setProgress (0.0);
    doneItems = 0;

    if (contentTree.isValid())
        addImagesInternal (contentTree, imageWidth);
}

void DatabaseCrawler::addImagesInternal (const juce::ValueTree& node, float width)
{
    if (shouldStop())
        return;

    if (totalItems > 0)
        setProgress ((double) doneItems / (double) totalItems);

    ++doneItems;

    const auto content = node[ids::content].toString();

    if (content.isNotEmpty())
    {
        // Declared outside the locked block because the provider clones it holds are needed for
        // each picture below, while the lock is given back between pictures.
        std::unique_ptr<MarkdownParser> parser;
        juce::Array<MarkdownLink> links;
        {
            const CallLock lock;

            if (! lock.gained())
                return;

            parser = std::make_unique<MarkdownParser> (content);
            parser->setStyleData (styleData);
            parser->setDatabaseHolder (&getHolder());

            // The clones are tied to this page's parser, so the prototypes are left alone and can
            // serve the next page.
            for (auto* p : getImageProviders())
                parser->setImageProvider (p->clone (parser.get()));

            parser->parse();
            links = parser->collectImageLinks();
        }

        const auto root = getRoot();
        static const juce::Identifier fallbackId ("EmptyImageProvider");

        for (const auto& imageLink : links)
        {
            // Leaves only the loop, so the parser is still released below; the recursive calls
            // then return at their own check.
            if (shouldStop())
                break;

            const MarkdownLink rebuilt (root, imageLink.toString (MarkdownLink::UrlWithExtra));
            const auto key = rebuilt.toString (MarkdownLink::UrlWithAnchor);

            // A picture used by several pages is rendered and stored once, for the first page that
            // names it.
            if (imageTree.getChildWithProperty (ids::url, key).isValid())
                continue;

            juce::Image img;
            {
                const CallLock lock;

                if (! lock.gained())
                    break;

                // The placeholder of the fallback provider is no picture of the page.
                for (auto* p : parser->getImageProviders())
                {
                    if (p->getId() == fallbackId)
                        continue;

                    img = p->getImage (rebuilt, width);

                    if (img.isValid())
                        break;
                }
            }

            // Nothing is stored for a picture that no provider could deliver, so a later page that
            // uses it tries again.
            if (! img.isValid())
                continue;

            logMessage ("Writing image " + imageLink.toString (MarkdownLink::UrlWithAnchor));
            juce::ValueTree entry (ids::image);
            entry.setProperty (ids::url, key, nullptr);

            // The SVG source is stored instead of the rendered image, so that Provider::getImage
            // can render it at whatever width is asked for. If the file can't be read, the entry
            // is added without data and the image export reports it.
            if (rebuilt.getKind() == MarkdownLink::Svg)
            {
                const auto f = rebuilt.getImageFile();
                juce::MemoryBlock bytes;

                if (outside_data::readBytes (f, maxSvgBytes, bytes).wasOk())
                    entry.setProperty (ids::data, bytes, nullptr);
            }
            else
            {
                // Other pictures are stored as PNG, whatever format they came from.
                juce::MemoryOutputStream png;
                juce::PNGImageFormat().writeImageToStream (img, png);
                entry.setProperty (ids::data, png.getMemoryBlock(), nullptr);
            }

            imageTree.appendChild (entry, nullptr);
        }

        const CallLock lock;
        parser.reset();
    }

    for (const auto& c : node)
        addImagesInternal (c, width);
}

juce::Result DatabaseCrawler::writeCacheFiles (const juce::File& cacheFolder) const
{
    // Both trees have to be built or loaded before anything is written, so an early call leaves
    // existing cache files alone.
    if (! contentTree.isValid() || ! imageTree.isValid())
        return juce::Result::fail ("The cache trees are not built");

    juce::StringArray failures;
    // The second file is tried even when the first one failed, and the result then names each
    // failure.
    const auto c = MarkdownCacheFiles::writeTree (contentTree, cacheFolder.getChildFile (MarkdownCacheFiles::contentFileName));
    const auto i = MarkdownCacheFiles::writeTree (imageTree, cacheFolder.getChildFile (MarkdownCacheFiles::imagesFileName));

    if (c.failed()) failures.add (c.getErrorMessage());
    if (i.failed()) failures.add (i.getErrorMessage());

    return combine (failures);
}

juce::Result DatabaseCrawler::writeTextWithoutCarriageReturns (const juce::File& file, const juce::String& text)
{
    // Each carriage return goes, not just those before a line feed: "a\r\nb" becomes "a\nb" and is
    // written as 3 bytes, and "a\rb" becomes "ab". The byte count leaves out the terminating zero.
    const auto lf = text.removeCharacters ("\r");
    return replaceFileContent (file, lf.toRawUTF8(), lf.getNumBytesAsUTF8());
}

juce::Result DatabaseCrawler::createDataFiles (const juce::File& targetFolder)
{
    const auto& db = getHolder().getDatabase();
    juce::StringArray failures;
    // Both files are tried, so a failure of the first doesn't keep the second from being written.
    const auto toc = writeTextWithoutCarriageReturns (targetFolder.getChildFile ("template/scripts/toc.json"), db.getTocJson());
    const auto search = writeTextWithoutCarriageReturns (targetFolder.getChildFile ("template/scripts/search.json"), db.getSearchJson());

    if (toc.failed()) failures.add (toc.getErrorMessage());
    if (search.failed()) failures.add (search.getErrorMessage());

    return combine (failures);
}

juce::Result DatabaseCrawler::createHtmlFiles (const juce::File& targetFolder)
{
    // Has to be set before the walk, because createHtmlInternal builds and checks each page path
    // against it.
    htmlRoot = targetFolder;
    totalItems = getHolder().getDatabase().getFlatList().size();
    doneItems = 0;
    logMessage ("Create HTML files");

    juce::StringArray failures;

    // The walk starts at the children, so the tree's root item gets no page of its own.
    if (contentTree.isValid())
        for (const auto& c : contentTree)
            createHtmlInternal (c, failures);

    return combine (failures);
}

void DatabaseCrawler::createHtmlInternal (const juce::ValueTree& node, juce::StringArray& failures)
{
    if (shouldStop())
        return;

    if (progress != nullptr)
    {
        if (totalItems > 0)
            setProgress ((double) doneItems / (double) totalItems);

        ++doneItems;
    }

    MarkdownLink link (htmlRoot, node[ids::url].toString());

    // Leaves the whole subtree out, since an anchor's text is part of its parent's page. The
    // refused path below is different: there the children are still exported.
    if (link.getKind() == MarkdownLink::Invalid || link.toString (MarkdownLink::HashAnchor).isNotEmpty())
        return;

    // The kind derived from the URL was only needed for the check above; the one stored in the
    // tree replaces it before the file is worked out.
    link.setKind ((int) node.getProperty (ids::linkType, 0));
    const auto pageFile = link.toFile (MarkdownLink::HtmlTarget, htmlRoot);

    if (pageFile == juce::File() || ! ResolvedPath::isBelow (pageFile, htmlRoot))
    {
        failures.add ("Refused page path " + node[ids::url].toString().quoted());
        logMessage ("ERROR: the page " + node[ids::url].toString().quoted() + " would leave the export folder");
    }
    else
    {
        Markdown2HtmlConverter converter (&getHolder().getDatabase(), node[ids::content].toString());
        converter.setCurrentLink (link);
        converter.setDatabaseHolder (&getHolder());

        // Each page has its own converter with its own resolver clones, so nothing set up for one
        // page carries over to the next.
        for (auto* r : getLinkResolvers())
            converter.setLinkResolver (r->clone (&converter));

        for (auto* e : converter.getElements())
        {
            // A failure here ends the pass over the elements and is logged, but it isn't added to
            // the failures, and the page is still written.
            const auto r = e->resolveLinksForExport();

            if (r.failed())
            {
                logMessage ("ERROR: " + pageFile.getFullPathName() + " : " + r.getErrorMessage());
                break;
            }
        }

        converter.setHeaderFile (htmlRoot.getChildFile ("template/header.html"));
        converter.setFooterFile (htmlRoot.getChildFile ("template/footer.html"));
        const auto written = converter.writeToFile (pageFile);

        if (written.failed())
        {
            failures.add (written.getErrorMessage());
            logMessage ("ERROR: " + written.getErrorMessage());
        }
    }

    for (const auto& c : node)
        createHtmlInternal (c, failures);
}

juce::Result DatabaseCrawler::writeImagesToSubDirectory (const juce::File& targetFolder)
{
    styleData = MarkdownStyleData::createBrightStyle();
    // createImageTree does nothing while the tree is valid, so pictures loaded from the cache have
    // to be dropped for the bright style set above to be used.
    imageTree = {};
    createImageTree();
    htmlRoot = targetFolder;

    juce::StringArray failures;
    const auto n = imageTree.getNumChildren();

    for (int i = 0; i < n; ++i)
    {
        if (shouldStop())
            break;

        setProgress ((double) i / (double) n);
        const auto node = imageTree.getChild (i);
        const MarkdownLink link (targetFolder, node[ids::url].toString());
        auto path = link.toString (MarkdownLink::UrlOnly);

        // An icon's bytes are PNG data, so the file gets that extension: "icons/play" becomes
        // "icons/play.png".
        if (link.getKind() == MarkdownLink::Icon)
            path << ".png";

        const auto file = fileBelow (targetFolder, path);

        if (file == juce::File())
        {
            failures.add ("Refused image path " + node[ids::url].toString().quoted());
            logMessage ("ERROR: the image " + node[ids::url].toString().quoted() + " would leave the export folder");
            continue;
        }

        const auto* data = node[ids::data].getBinaryData();

        if (data == nullptr)
        {
            failures.add ("No data for " + file.getFullPathName());
            continue;
        }

        juce::Result r = juce::Result::ok();

        // An SVG entry holds the source file's bytes, which are written as they are; there is no
        // bitmap in it to decode.
        if (link.getKind() == MarkdownLink::Svg)
        {
            r = replaceFileContent (file, data->getData(), data->getSize());
        }
        else
        {
            // Decoded before anything is replaced: bad data keep the old file.
            const auto img = MarkdownImageSizing::decodeBitmap (data->getData(), data->getSize());

            if (! img.isValid())
            {
                r = juce::Result::fail ("Can't decode the image for " + file.getFullPathName());
            }
            else
            {
                juce::MemoryOutputStream png;
                juce::PNGImageFormat().writeImageToStream (img, png);
                logMessage ("Writing image file " + file.getFullPathName());
                r = replaceFileContent (file, png.getData(), png.getDataSize());
            }
        }

        if (r.failed())
        {
            failures.add (r.getErrorMessage());
            logMessage ("ERROR: " + r.getErrorMessage());
        }
    }

    return combine (failures);
}

juce::Result DatabaseCrawler::createHtmlFilesInFolder (const juce::File& targetFolder, MarkdownDatabaseHolder& holder,
                                                       Logger* logger, std::atomic<double>* progress)
{
    DatabaseCrawler crawler (holder);
    crawler.setLogger (logger, false);
    crawler.setProgressCounter (progress);
    const auto loaded = crawler.loadDataFiles (holder.getCacheFolder());

    // A failed load doesn't stop the export: the contents and search scripts come from the
    // holder's database and not from the cache. Without a content tree no pages follow, and the
    // load failure is part of the result.
    if (loaded.failed())
        crawler.logMessage ("ERROR: " + loaded.getErrorMessage());

    juce::StringArray failures;
    const auto data = crawler.createDataFiles (targetFolder);
    const auto pages = crawler.createHtmlFiles (targetFolder);

    for (const auto& r : { loaded, data, pages })
        if (r.failed())
            failures.add (r.getErrorMessage());

    return combine (failures);
}

juce::Result DatabaseCrawler::createImageFilesInFolder (const juce::File& targetFolder, MarkdownDatabaseHolder& holder,
                                                        Logger* logger, std::atomic<double>* progress)
{
    DatabaseCrawler crawler (holder);
    crawler.setLogger (logger, false);
    crawler.setProgressCounter (progress);
    // Pictures are found by parsing the cached page texts, so this load has to come first; without
    // a content tree no picture is written.
    const auto loaded = crawler.loadDataFiles (holder.getCacheFolder());
    const auto written = crawler.writeImagesToSubDirectory (targetFolder);

    juce::StringArray failures;

    for (const auto& r : { loaded, written })
        if (r.failed())
            failures.add (r.getErrorMessage());

    return combine (failures);
}

juce::Result DatabaseCrawler::exportOfflineHtml (const juce::File& sourceFolder, const juce::File& outputFolder,
                                                 const juce::String& baseURL, MarkdownDatabaseHolder& holder,
                                                 Logger* logger, std::atomic<double>* progress)
{
    auto base = baseURL;

    if (base.isEmpty())
    {
        // Only the derived URL gets a missing slash added. One passed in by the caller is checked
        // below and not changed, so "docs/" is accepted and "docs" is refused.
        base = juce::URL (outputFolder).toString (false);

        if (! base.endsWithChar ('/'))
            base << "/";
    }

    if (! base.endsWithChar ('/'))
        return juce::Result::fail ("The base URL needs to end with a slash!");

    // Each file through a sibling whose write is checked: JUCE's copyDirectoryTo removes each
    // target first and does not look at what its writes did, so a disk that filled up half way
    // put cut copies in place of an older export's template files.
    const auto templateTarget = outputFolder.getChildFile ("template");
    // Comes before the header is read, because the wildcard is filled in the copy; the source
    // template keeps its {BASE_URL} for the next export.
    const auto copied = SiblingFileWriter::copyFolder (sourceFolder.getChildFile ("template"), templateTarget, nullptr,
                                                       [logger] (const juce::String& m) { if (logger != nullptr) logger->logMessage (m); });

    if (copied.failed())
        return copied;

    const auto headerFile = templateTarget.getChildFile ("header.html");
    const auto header = outside_data::loadKeptText (headerFile);

    // A header without the wildcard stops the export before any page or picture is written, but
    // the template copy is already in the output folder by then.
    if (! header.contains ("{BASE_URL}"))
        return juce::Result::fail ("Your header file doesn't contain the {BASE_URL} wildcard");

    // Has to be done before createHtmlFilesInFolder, which gives this header file to the converter
    // of each page. The pointer from toRawUTF8 stays valid because base outlives the call.
    const auto written = writeTextWithoutCarriageReturns (headerFile, text::replaceAll (header, { { "{BASE_URL}", base.toRawUTF8() } }));

    if (written.failed())
        return written;

    juce::StringArray failures;
    // From here on a failure no longer ends the export: the pages are written even when pictures
    // failed, and the result lists both.
    const auto images = createImageFilesInFolder (outputFolder, holder, logger, progress);
    const auto pages = createHtmlFilesInFolder (outputFolder, holder, logger, progress);

    for (const auto& r : { images, pages })
        if (r.failed())
            failures.add (r.getErrorMessage());

    return combine (failures);
}

} // namespace quor
