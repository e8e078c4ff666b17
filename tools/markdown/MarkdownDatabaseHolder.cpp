#include "MarkdownDatabaseHolder.h"

#include "MarkdownCacheFiles.h"
#include "tools/threading/ThreadScopedValue.h"

namespace quor
{

MarkdownDatabaseHolder::MarkdownDatabaseHolder() : db (std::make_unique<MarkdownDataBase>())
{
    // The weak references' shared record is made here, on the owning thread: JUCE makes it on
    // the first reference without a lock, and a worker's rebuild makes one to post its result.
    const juce::WeakReference<MarkdownDatabaseHolder> first (this);
    juce::ignoreUnused (first);
}

MarkdownDatabaseHolder::~MarkdownDatabaseHolder() = default;

bool MarkdownDatabaseHolder::shouldUseCachedData() const
{
    return forceCachedData || ! getSourceFolder().isDirectory();
}

bool MarkdownDatabaseHolder::isAbortRequested()
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->isThisTheMessageThread())
            return false;

    auto* t = juce::Thread::getCurrentThread();
    return t != nullptr && t->threadShouldExit();
}

void MarkdownDatabaseHolder::setForceCachedData (bool shouldForce)
{
    if (shouldForce == forceCachedData)
        return;

    forceCachedData = shouldForce;
    rebuildDatabase();
}

void MarkdownDatabaseHolder::addItemGenerator (MarkdownDataBase::ItemGeneratorBase* g)
{
    // The database of the rebuild on this thread, if one runs here.
    auto* scope = ThreadScopedValue<MarkdownDatabaseHolder, MarkdownDataBase*>::find (*this);
    (scope != nullptr ? scope->value : db.get())->addItemGenerator (g);
}

void MarkdownDatabaseHolder::rebuildDatabase()
{
    progress = 0.0;

    const bool useCache = shouldUseCachedData();
    // The live tree is the message thread's: a worker neither reads nor replaces it here (its
    // settings are carried over when the new tree is swapped in).
    auto newDb = std::make_unique<MarkdownDataBase>();
    newDb->setRootDirectory (useCache ? getCacheFolder() : getSourceFolder());

    if (isAbortRequested())
        return;

    {
        const ThreadScopedValue<MarkdownDatabaseHolder, MarkdownDataBase*> scope (*this, newDb.get());
        createItemGenerators();
    }

    if (isAbortRequested())
        return;

    newDb->setProgressCounter (&progress);
    newDb->build (useCache);
    newDb->setProgressCounter (nullptr);

    if (isAbortRequested())
        return;

    cacheMissing = useCache && ! newDb->getRootDirectory().getChildFile (MarkdownCacheFiles::contentFileName).existsAsFile();

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm == nullptr || mm->isThisTheMessageThread())
    {
        install (std::move (newDb));
        return;
    }

    // The worker never touches the live tree: the message thread swaps it in and tells the listeners.
    auto pending = std::make_shared<std::unique_ptr<MarkdownDataBase>> (std::move (newDb));
    juce::WeakReference<MarkdownDatabaseHolder> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, pending]
    {
        if (auto* h = safeThis.get())
            h->install (std::move (*pending));
    });
}

void MarkdownDatabaseHolder::install (std::unique_ptr<MarkdownDataBase> newDatabase)
{
    // Read from the live tree only now, on the message thread: a change made while the
    // worker built is kept.
    newDatabase->createFooter = db->createFooter;
    db = std::move (newDatabase);
    ++numRebuilds;

    progress = 0.5;
    const auto step = 0.5 / (double) juce::jmax (1, contentProcessors.size());

    for (auto& ref : contentProcessors)
    {
        if (auto* p = ref.get())
        {
            p->clearResolvers();
            progress = progress.load() + step;
            setupContentProcessor (p);
            p->resolversUpdated();
        }
    }

    progress = 1.0;

    for (auto& ref : databaseListeners)
        if (auto* l = ref.get())
            l->databaseRebuilt();
}

void MarkdownDatabaseHolder::addContentProcessor (MarkdownContentProcessor* p)
{
    contentProcessors.add (p);
    p->clearResolvers();
    setupContentProcessor (p);
}

void MarkdownDatabaseHolder::removeContentProcessor (MarkdownContentProcessor* p)
{
    contentProcessors.removeAllInstancesOf (p);
}

void MarkdownDatabaseHolder::notifyUpdate (bool started, bool success)
{
    for (auto& ref : updateListeners)
    {
        if (auto* l = ref.get())
        {
            if (started)
                l->updateStarted();
            else
                l->updateFinished (success);
        }
    }
}

//==============================================================================
MarkdownContentProcessor::MarkdownContentProcessor (MarkdownDatabaseHolder& h) : holder (h)
{
    holder.addDatabaseListener (this);
}

MarkdownContentProcessor::~MarkdownContentProcessor()
{
    holder.removeDatabaseListener (this);
    clearResolvers();
}

void MarkdownContentProcessor::clearResolvers()
{
    linkResolvers.clear();
    imageProviders.clear();
}

void MarkdownContentProcessor::addLinkResolver (MarkdownParser::LinkResolver* r)
{
    std::unique_ptr<MarkdownParser::LinkResolver> owned (r);

    for (auto* existing : linkResolvers)
        if (existing->getId() == r->getId())
            return;

    linkResolvers.add (owned.release());
}

void MarkdownContentProcessor::addImageProvider (MarkdownParser::ImageProvider* p)
{
    std::unique_ptr<MarkdownParser::ImageProvider> owned (p);

    for (auto* existing : imageProviders)
        if (existing->getId() == p->getId())
            return;

    imageProviders.add (owned.release());
}

//==============================================================================
FolderDatabaseHolder::FolderDatabaseHolder (const juce::File& sourceFolder, const juce::File& cacheFolder,
                                            juce::Colour branchColour)
    : source (sourceFolder), cache (cacheFolder), colour (branchColour)
{
    getDatabase().setRootDirectory (sourceFolder);
}

void FolderDatabaseHolder::createItemGenerators()
{
    // With the cache in use the sources are not walked (a missing cache leaves the tree empty).
    if (! shouldUseCachedData())
        addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (source, colour));
}

} // namespace quor
