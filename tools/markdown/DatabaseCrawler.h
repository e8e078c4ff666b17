#pragma once

#include "MarkdownDatabaseHolder.h"
#include "MarkdownFileResolvers.h"
#include "MarkdownStyleData.h"

namespace quor
{

/** Walks the documentation database of a holder and turns it into the two cache trees:
    the content tree (the item tree with "FilePath" and "Content" on page nodes, resolved
    through the prototype link resolvers) and the image tree ("Images" with one "Image" per
    distinct picture, rendered by the prototype image providers). It also writes the cache
    files and the offline HTML export (pages, pictures, the contents and search scripts).

    Everything read from a cache tree is outside data: page and picture paths are refused
    when they would leave the export folder, pictures are decoded before a file is replaced,
    and every write reports its result (the export goes on with the next file).

    Thread contract: one thread runs a crawler (the updater's worker or the message thread).
    Resolver and provider calls are made under the message manager lock. A walk stops at its
    check points when its juce::Thread is asked to exit; the trees keep what was stored. The
    progress counter is an atomic owned by the caller; any thread may read it.
*/
class DatabaseCrawler : public MarkdownContentProcessor
{
public:
    struct Logger
    {
        virtual ~Logger() = default;
        virtual void logMessage (const juce::String&) {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (Logger)
    };

    /** Priority 4: page texts from the shared content tree of "content.dat". */
    class Resolver : public MarkdownParser::LinkResolver
    {
    public:
        explicit Resolver (const juce::File& cacheFolder);

        juce::String getContent (const MarkdownLink& link) override;
        LinkResolver* clone (MarkdownParser*) const override;
        juce::Identifier getId() const override;
        MarkdownLink resolveLink (const MarkdownLink& link) override;
        int getPriority() const override { return 4; }

        struct SharedTree;

    private:
        Resolver (const juce::File& cacheFolder, std::shared_ptr<SharedTree> shared);
        juce::File root;
        std::shared_ptr<SharedTree> tree;
    };

    /** Priority 4: pictures from the shared image tree of "images.dat". */
    class Provider : public MarkdownParser::ImageProvider
    {
    public:
        Provider (const juce::File& cacheFolder, MarkdownParser* parser);

        int getPriority() const override { return 4; }
        juce::Image getImage (const MarkdownLink& link, float width) override;
        ImageProvider* clone (MarkdownParser* newParser) const override;
        juce::Identifier getId() const override;

    private:
        Provider (const juce::File& cacheFolder, MarkdownParser* parser, std::shared_ptr<Resolver::SharedTree> shared);
        juce::File root;
        std::shared_ptr<Resolver::SharedTree> tree;
    };

    explicit DatabaseCrawler (MarkdownDatabaseHolder& holder);
    ~DatabaseCrawler() override;

    /** owned: replaces the owned logger; else a weak reference. */
    void setLogger (Logger* newLogger, bool owned);
    void logMessage (const juce::String& message);

    void setProgressCounter (std::atomic<double>* counter) noexcept { progress = counter; }

    /** Expands both cache files of the folder into the trees (when they are not valid yet)
        and appends a cache resolver and provider for the folder. A missing "images.dat" is
        no failure; an unreadable file is. */
    juce::Result loadDataFiles (const juce::File& cacheFolder);

    /** Builds and resolves the content tree; nothing while it is valid. */
    void createContentTree();

    /** Renders every picture the pages use into the image tree; nothing while it is valid. */
    void createImageTree();

    /** Writes "content.dat" and "images.dat" into the folder; both or a failure. */
    juce::Result writeCacheFiles (const juce::File& cacheFolder) const;

    /** "template/scripts/toc.json" and "template/scripts/search.json" below the folder. */
    juce::Result createDataFiles (const juce::File& targetFolder);

    /** One page per content node, framed by the folder's "template/header.html" and
        "template/footer.html". */
    juce::Result createHtmlFiles (const juce::File& targetFolder);

    /** Renders the pictures again in the bright style and writes each one below the folder. */
    juce::Result writeImagesToSubDirectory (const juce::File& targetFolder);

    static juce::Result createHtmlFilesInFolder (const juce::File& targetFolder, MarkdownDatabaseHolder& holder,
                                                 Logger* logger, std::atomic<double>* progress);
    static juce::Result createImageFilesInFolder (const juce::File& targetFolder, MarkdownDatabaseHolder& holder,
                                                  Logger* logger, std::atomic<double>* progress);

    /** The offline export: settles the base URL (empty: the output folder's "file://" URL),
        which must end with "/"; copies the sources' "template" folder, fills its header's
        "{BASE_URL}" wildcards, then writes the pictures and the pages from the holder's cache. */
    static juce::Result exportOfflineHtml (const juce::File& sourceFolder, const juce::File& outputFolder,
                                           const juce::String& baseURL, MarkdownDatabaseHolder& holder,
                                           Logger* logger, std::atomic<double>* progress);

    /** Writes text through a hidden temporary file next to the target, without carriage returns. */
    static juce::Result writeTextWithoutCarriageReturns (const juce::File& file, const juce::String& text);

    const juce::ValueTree& getContentTree() const noexcept { return contentTree; }
    const juce::ValueTree& getImageTree() const noexcept { return imageTree; }
    int getResolvedCount() const noexcept { return resolvedCount; }
    int getUnresolvedCount() const noexcept { return unresolvedCount; }

    /** The width pictures are rendered at. */
    static constexpr float imageWidth = 1000.0f;

private:
    void addContentToValueTree (juce::ValueTree node);
    void addImagesInternal (const juce::ValueTree& node, float width);
    void createHtmlInternal (const juce::ValueTree& node, juce::StringArray& failures);
    void setProgress (double value);
    juce::File getRoot() const;

    std::atomic<double>* progress = nullptr;
    int totalItems = 0, doneItems = 0;
    MarkdownStyleData styleData;
    juce::File htmlRoot;
    juce::WeakReference<Logger> logger;
    std::unique_ptr<Logger> ownedLogger;
    juce::ValueTree contentTree, imageTree;
    int resolvedCount = 0, unresolvedCount = 0;
};

} // namespace quor
