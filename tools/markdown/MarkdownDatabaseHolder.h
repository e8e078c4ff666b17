#pragma once

#include "MarkdownDataBase.h"
#include "MarkdownLinkResolver.h"

#include <juce_events/juce_events.h>

namespace quor
{

class MarkdownContentProcessor;

/** Owns one documentation database and everything needed to rebuild it: where the markdown
    sources or the cache files live, which item generators to register, and which content
    processors (previews, crawlers, editors: the holders of link resolvers and image
    providers) must be equipped again after each rebuild. Abstract: a concrete holder answers
    the folder and set-up questions.

    Thread contract: rebuildDatabase may run on the message thread or on a worker thread (the
    documentation updater). It always builds a new database aside; the finished database is
    swapped in, the content processors are equipped and the database listeners are told on
    the message thread (at once when the rebuild runs there, else through an asynchronous call
    that the holder's destruction cancels). So readers on the message thread never see a
    half-built tree and listeners are never called from the worker. A worker asked to exit
    stops the rebuild: the old database stays and no listener is told. The generators that
    createItemGenerators adds go to the database of the rebuild that runs on the calling
    thread (a per-thread record, so a rebuild on the message thread and one on a worker never
    trade generators); outside a rebuild they go to the live database (message thread). The
    progress is an atomic written by the rebuilding thread, readable anywhere. Lists of
    listeners and processors: message thread only.
*/
class MarkdownDatabaseHolder
{
public:
    struct DatabaseListener
    {
        virtual ~DatabaseListener() = default;
        virtual void databaseRebuilt() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (DatabaseListener)
    };

    /** Told when a documentation download starts or ends. */
    struct UpdateListener
    {
        virtual ~UpdateListener() = default;
        virtual void updateStarted() {}
        virtual void updateFinished (bool /*success*/) {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateListener)
    };

    MarkdownDatabaseHolder();
    virtual ~MarkdownDatabaseHolder();

    /** The base URL of the online documentation server (a setting; empty until set). */
    virtual juce::URL getDocumentationServerURL() const { return serverURL; }
    void setDocumentationServerURL (const juce::URL& newURL) { serverURL = newURL; }

    /** Installs the link resolvers and image providers p needs for this database. */
    virtual void setupContentProcessor (MarkdownContentProcessor* p) = 0;

    /** Adds the item generators of the next build with addItemGenerator. */
    virtual void createItemGenerators() = 0;

    /** The folder holding "content.dat" and "images.dat". */
    virtual juce::File getCacheFolder() const = 0;

    /** The folder of the markdown sources. */
    virtual juce::File getSourceFolder() const = 0;

    /** forceCachedData, or else whether the source folder is missing. */
    virtual bool shouldUseCachedData() const;
    virtual bool hasSourceFolder() const { return getSourceFolder().isDirectory(); }

    /** Builds a new database from the sources or the cache (see the class comment). */
    void rebuildDatabase();

    /** Rebuilds when the value changes; nothing otherwise. */
    void setForceCachedData (bool shouldForce);
    bool isForcingCachedData() const noexcept { return forceCachedData; }

    /** Keeps a weak reference, clears p's resolvers and providers and sets them up again. */
    void addContentProcessor (MarkdownContentProcessor* p);
    void removeContentProcessor (MarkdownContentProcessor* p);

    /** Hands the generator (owned from now on) to the database the calling thread's rebuild
        builds, or to the live one outside a rebuild. */
    void addItemGenerator (MarkdownDataBase::ItemGeneratorBase* g);

    /** started: updateStarted on every live update listener, else updateFinished (success). */
    void notifyUpdate (bool started, bool success);

    /** True on a juce::Thread (not the message thread) that has been asked to exit. */
    static bool isAbortRequested();

    void addDatabaseListener (DatabaseListener* l)      { databaseListeners.addIfNotAlreadyThere (l); }
    void removeDatabaseListener (DatabaseListener* l)   { databaseListeners.removeAllInstancesOf (l); }
    void addUpdateListener (UpdateListener* l)          { updateListeners.addIfNotAlreadyThere (l); }
    void removeUpdateListener (UpdateListener* l)       { updateListeners.removeAllInstancesOf (l); }

    /** The current database: message thread only. */
    const MarkdownDataBase& getDatabase() const noexcept { return *db; }
    MarkdownDataBase& getDatabase() noexcept            { return *db; }

    /** The database's root directory: where links of its pages are resolved. */
    juce::File getRootDirectory() const { return db->getRootDirectory(); }

    /** Set by a rebuild that used cached data when no "content.dat" was found. */
    bool isCacheMissing() const noexcept { return cacheMissing.load(); }

    /** 0..1 while a rebuild runs; 1 after the last one. */
    double getProgress() const noexcept { return progress.load(); }

    /** How many rebuilds were swapped in (tests and diagnostics). */
    int getNumRebuilds() const noexcept { return numRebuilds; }

private:
    void install (std::unique_ptr<MarkdownDataBase> newDatabase);

    std::unique_ptr<MarkdownDataBase> db;
    std::atomic<bool> cacheMissing { false };
    std::atomic<double> progress { 0.0 };
    bool forceCachedData = false;
    int numRebuilds = 0;
    juce::URL serverURL;

    juce::Array<juce::WeakReference<UpdateListener>> updateListeners;
    juce::Array<juce::WeakReference<MarkdownContentProcessor>> contentProcessors;
    juce::Array<juce::WeakReference<DatabaseListener>> databaseListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownDatabaseHolder)
    JUCE_DECLARE_NON_COPYABLE (MarkdownDatabaseHolder)
};

/** An object that shows or exports documentation pages and so needs the holder's link
    resolvers and image providers: the holder fills its lists (setupContentProcessor) and
    fills them again after every rebuild. Registers itself with the holder as a database
    listener. Message thread only.
*/
class MarkdownContentProcessor : public MarkdownDatabaseHolder::DatabaseListener
{
public:
    explicit MarkdownContentProcessor (MarkdownDatabaseHolder& holder);
    ~MarkdownContentProcessor() override;

    /** Deletes every resolver and provider. */
    void clearResolvers();

    /** Adds a resolver (owned); one whose id is already in the list is deleted, so the first
        of a kind stays. */
    void addLinkResolver (MarkdownParser::LinkResolver* r);
    void addImageProvider (MarkdownParser::ImageProvider* p);

    const juce::OwnedArray<MarkdownParser::LinkResolver>& getLinkResolvers() const noexcept { return linkResolvers; }
    const juce::OwnedArray<MarkdownParser::ImageProvider>& getImageProviders() const noexcept { return imageProviders; }

    /** Called after the holder installed the resolvers again. */
    virtual void resolversUpdated() {}

    void databaseRebuilt() override {}

    MarkdownDatabaseHolder& getHolder() const noexcept { return holder; }

private:
    MarkdownDatabaseHolder& holder;
    juce::OwnedArray<MarkdownParser::LinkResolver> linkResolvers;
    juce::OwnedArray<MarkdownParser::ImageProvider> imageProviders;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownContentProcessor)
};

/** A holder whose sources and cache are plain folders given at construction, with one
    directory generator over the sources. The command-line tool and tests use it. */
class FolderDatabaseHolder : public MarkdownDatabaseHolder
{
public:
    FolderDatabaseHolder (const juce::File& sourceFolder, const juce::File& cacheFolder = {},
                          juce::Colour branchColour = juce::Colours::grey);

    void setupContentProcessor (MarkdownContentProcessor*) override {}
    void createItemGenerators() override;
    juce::File getCacheFolder() const override { return cache; }
    juce::File getSourceFolder() const override { return source; }

private:
    juce::File source, cache;
    juce::Colour colour;
};

} // namespace quor
