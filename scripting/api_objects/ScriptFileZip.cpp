// Zip archives of the script file object: counting entries and extracting them on the
// sample-loading thread with progress calls to a script function.

#include "scripting/api_objects/ScriptFile.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/SampleManager.h"
#include "streaming/threading/SampleThreadPool.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "tools/platform/ContainedPath.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/platform/ZipArchiveCheck.h"
#include "tools/text/Utf8.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <climits>
 #include <cstring>
 #include <cstdlib>
#endif

namespace quor::ScriptingObjects
{

namespace
{
const juce::Identifier statusId ("Status"), progressId ("Progress"), totalBytesId ("TotalBytesWritten"),
    cancelId ("Cancel"), targetId ("Target"), currentFileId ("CurrentFile"), errorId ("Error");

constexpr juce::int64 largeEntryBytes = 209715200; // 200 MiB
constexpr int chunkBytes = 32768;
constexpr int perEntryCallLimit = 500;
constexpr juce::uint32 largeEntryReportMs = 200;
constexpr int maxDeliveryWaitMs = 1000;

/** The progress object. The extraction keeps its own objects and hands the script a fresh
    copy with every call, which it never touches again: the scripting thread owns a delivered
    copy (the engine even empties objects it alone holds when a call ends). A "Cancel" set on a
    copy is read by a job queued behind the call, on the scripting thread, which leaves the
    answer in the atomic flag of the extraction's own object. */
class ZipProgress : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZipProgress>;

    /** Scripting thread, after the call that delivered the copy. */
    void takeCancelRequestFrom (ZipProgress& deliveredCopy) { cancelRequested.store ((bool) deliveredCopy.getProperty (cancelId)); }

    bool isCancelRequested() const noexcept { return cancelRequested.load(); }

    Ptr copy()
    {
        Ptr c (new ZipProgress());

        for (const auto& p : getProperties())
            c->setProperty (p.name, p.value);

        return c;
    }

private:
    std::atomic<bool> cancelRequested { false };
};

/** The real location of an existing path (symbolic links resolved); an empty File when it
    cannot be resolved (a missing path, one longer than the system allows). */
juce::File getRealPath (const juce::File& f)
{
   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    char resolved[PATH_MAX];

    // A link's target may name bytes that are not UTF-8: such a path cannot be resolved.
    if (juce::String path; ::realpath (f.getFullPathName().toRawUTF8(), resolved) != nullptr
                           && utf8::toText (resolved, std::strlen (resolved), path).wasOk())
        return juce::File (path);

    return {};
   #else
    return f;
   #endif
}

/** Whether an existing folder really lies inside the (resolved) target: a folder link that
    was there before must not lead out. */
bool liesInside (const juce::File& folder, const juce::File& realRoot)
{
    const auto real = getRealPath (folder);
    return real != juce::File() && (real == realRoot || ContainedPath::isBelowByText (real, realRoot));
}

/** One extraction, made by extractZipFile and worked in steps by the sample loading thread:
    each run does the start, one small entry, or at most stepBytes of a large one, and asks to
    run again, so the streaming voices' refills that share the thread never wait long behind
    it. Without a controller the steps run one after the other on the calling thread. */
class ZipExtraction : public SampleThreadPool::Job
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZipExtraction>;

    static constexpr juce::int64 stepBytes = 4 * 1024 * 1024;

    ZipExtraction() : SampleThreadPool::Job ("Zip extraction") {}

    /** The pool runs only jobs that someone besides its queue holds: the extraction holds
        itself until it ends. (Should the controller go with the job still queued, the job
        is kept, not run.) */
    Ptr keepAlive;

    juce::var fileObject; // keeps the File object alive
    juce::File archive;
    juce::File targetFolder;
    juce::String targetProblem;
    bool overwrite = false;
    std::unique_ptr<WeakCallbackHolder> callback;
    SampleManager* manager = nullptr;

    JobStatus runJob() override
    {
        if (shouldStop() || (manager != nullptr && manager->shouldStopLoading()) || getOwner() == nullptr)
        {
            // A thread exit (or the processor gone) ends the job without an end call.
            finishEntry();
            return end();
        }

        return step() ? jobNeedsRunAgain : end();
    }

    /** Runs every step here (no loading thread to hand them to). */
    void runToEnd()
    {
        while (step())
        {
        }

        releaseScriptValues();
    }

private:
    enum class Stage { start, entries, end, done };

    JobStatus end()
    {
        releaseScriptValues();
        keepAlive = nullptr; // the queue's reference is the last now
        return jobHasFinished;
    }

    /** One piece of work; false when the extraction is over. */
    bool step()
    {
        switch (stage)
        {
            case Stage::start:   begin(); return true;
            case Stage::entries: stepEntries(); return true;
            case Stage::end:     sendEnd(); stage = Stage::done; return false;
            case Stage::done:    return false;
        }

        return false;
    }

    ScriptObjectOwner* getOwner() const
    {
        auto* file = ScriptFile::fromVar (fileObject);
        return file != nullptr ? file->getOwner() : nullptr;
    }

    /** Passes a copy to the function; the copy (null when nothing was sent). */
    ZipProgress::Ptr send (const ZipProgress::Ptr& p)
    {
        if (callback == nullptr || ! callback->canCallNow())
            return nullptr;

        auto delivered = p->copy();
        callback->call (juce::var (delivered.get()));
        return delivered;
    }

    /** The calls go to the script as queued jobs; this queues a job behind the call that
        delivered the entry's copy: it takes the copy's "Cancel" on the scripting thread and
        marks the entry's call as seen. */
    void queueDeliveryMarker (ZipProgress::Ptr delivered)
    {
        auto* owner = getOwner();

        if (owner == nullptr || delivered == nullptr)
            return;

        auto seen = std::make_shared<std::atomic<bool>> (false);
        ZipProgress::Ptr own (entryProgress);
        owner->addScriptJob (ScriptObjectOwner::TaskType::LowPriorityCallback, [seen, delivered, own] (JavascriptProcessor*)
        {
            own->takeCancelRequestFrom (*delivered);
            seen->store (true);
            return juce::Result::ok();
        });

        deliverySeen = seen;
        deliveryWaitStart = juce::Time::getMillisecondCounter();
    }

    /** Whether the script has seen the entry's call, or gave it up to maxDeliveryWaitMs. */
    bool deliveryIsSettled() const
    {
        return deliverySeen == nullptr || deliverySeen->load()
            || juce::Time::getMillisecondCounter() - deliveryWaitStart >= (juce::uint32) maxDeliveryWaitMs;
    }

    void setPreloadProgress (double v)
    {
        if (manager != nullptr)
            manager->setPreloadProgress (v);
    }

    /** The function and the File object are script values: they are let go on the scripting
        thread (the engine's value graph is not safe against another thread dropping them),
        or here when their processor is gone. */
    void releaseScriptValues()
    {
        auto* owner = getOwner();
        auto values = std::make_shared<std::pair<std::unique_ptr<WeakCallbackHolder>, juce::var>> (std::move (callback), fileObject);
        fileObject = juce::var();

        if (owner != nullptr && values->first != nullptr)
        {
            owner->addScriptJob (ScriptObjectOwner::TaskType::LowPriorityCallback, [values] (JavascriptProcessor*)
            {
                values->first.reset();
                values->second = juce::var();
                return juce::Result::ok();
            });
        }
    }

    void begin()
    {
        // The directory is checked before JUCE reads it (zip64 records, names that are not
        // UTF-8, declared sizes past the bounds) and JUCE reads the directory that was checked;
        // a refused archive is read as one without entries.
        ZipArchiveCheck::Summary summary;
        auto checked = juce::Result::ok();
        zip = ZipArchiveCheck::open (archive, {}, summary, checked);

        if (zip == nullptr)
            zip = std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (nullptr, 0, false), true);

        budget = std::make_unique<ExtractionBudget> (summary.budget);

        progress = new ZipProgress();
        progress->setProperty (statusId, 0);
        progress->setProperty (progressId, 0.0);
        progress->setProperty (totalBytesId, 0);
        progress->setProperty (cancelId, false);
        progress->setProperty (targetId, targetFolder.getFullPathName());
        progress->setProperty (currentFileId, "");
        progress->setProperty (errorId, "");

        send (progress);
        progress->setProperty (statusId, 1);

        numEntries = zip->getNumEntries();
        perEntryCalls = numEntries < perEntryCallLimit;

        for (int i = 0; i < numEntries; ++i)
            total += juce::jmax ((juce::int64) 0, zip->getEntry (i)->uncompressedSize);

        stage = Stage::entries;

        if (checked.failed())
            return endWithError (progress, "Refused archive " + archive.getFileName() + ": " + checked.getErrorMessage());

        if (targetProblem.isNotEmpty())
            return endWithError (progress, targetProblem);

        realRoot = targetFolder.createDirectory() ? getRealPath (targetFolder) : juce::File();

        if (realRoot == juce::File())
            endWithError (progress, "Failed to create the target folder: " + targetFolder.getFullPathName());
    }

    void endWithError (const ZipProgress::Ptr& p, const juce::String& error)
    {
        p->setProperty (errorId, error);
        progress = p;
        send (progress);
        finishEntry();
        stage = Stage::end;
    }

    void stepEntries()
    {
        if (entryProgress == nullptr)
        {
            if (index >= numEntries)
            {
                stage = Stage::end;
                return;
            }

            beginEntry();
            return;
        }

        if (in != nullptr)
        {
            const auto problem = copyChunks();

            if (problem.isNotEmpty())
                return endEntry (problem);

            if (in != nullptr)
                return; // more of a large entry in the next run
        }

        if (! deliveryIsSettled())
        {
            juce::Thread::sleep (1);
            return;
        }

        endEntry ({});
    }

    void beginEntry()
    {
        const auto& entry = *zip->getEntry (index);
        entryProgress = progress->copy();
        entryProgress->setProperty (progressId, (double) index / (double) numEntries);
        entryProgress->setProperty (totalBytesId, bytesWritten);
        entryProgress->setProperty (currentFileId, entry.filename);
        setPreloadProgress ((double) index / (double) numEntries);

        if (perEntryCalls && entry.uncompressedSize <= largeEntryBytes)
            queueDeliveryMarker (send (entryProgress));

        juce::String problem;
        target = ContainedPath::getSafeTarget (targetFolder, entry.filename, problem);

        if (problem.isEmpty())
            problem = openEntry (entry);

        if (problem.isNotEmpty())
            endEntry (problem);
    }

    /** Makes folders, skips what is kept, refuses links, opens the streams of a file entry. */
    juce::String openEntry (const juce::ZipFile::ZipEntry& entry)
    {
        const auto failedToWrite = "Failed to write to target file: " + target.getFullPathName();

        if (entry.filename.endsWithChar ('/') || entry.filename.endsWithChar ('\\'))
        {
            budget->noteMade (target);
            return target.createDirectory() && liesInside (target, realRoot) ? juce::String() : "Failed to create folder: " + target.getFullPathName();
        }

        if (entry.isSymbolicLink)
            return "Refused symbolic link: " + entry.filename;

        if (target.exists() && ! overwrite)
            return {};

        const auto folder = target.getParentDirectory();
        budget->noteMade (folder);

        // A file that cannot be written says which and why: "Can't write <path>: <reason>".
        if (target.isDirectory())
            return SiblingFileWriter::describeFailure (target, SiblingFileWriter::describeMoveFailure (target, 0));

        if (const auto made = folder.createDirectory(); made.failed())
            return SiblingFileWriter::describeFailure (target, made.getErrorMessage());

        if (! liesInside (folder, realRoot))
            return failedToWrite;

        in.reset (zip->createStreamForEntry (index));

        if (in == nullptr)
            return "Failed to open archive entry: " + entry.filename;

        sibling = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
        out = std::make_unique<juce::FileOutputStream> (sibling->getFile());

        if (! out->openedOk())
            return SiblingFileWriter::describeFailure (target, SiblingFileWriter::describeStreamFailure (*out));

        entrySize = entry.uncompressedSize;
        entryWritten = 0;
        lastReport = juce::Time::getMillisecondCounter();
        return {};
    }

    /** Copies up to stepBytes; at the end of the entry closes it and moves it into place.
        Reports the bytes of an entry above 200 MiB every 200 ms. */
    juce::String copyChunks()
    {
        const auto stepEnd = juce::jmin (entrySize, entryWritten + stepBytes);
        const auto& entry = *zip->getEntry (index);

        // The entry's own size bounds the copy: a stream that would give more stops there.
        while (entryWritten < stepEnd)
        {
            const auto wanted = (int) juce::jmin ((juce::int64) chunkBytes, entrySize - entryWritten);
            const auto got = in->read (chunk.get(), wanted);

            if (got <= 0)
                return "Failed to read archive entry: " + entry.filename;

            if (! budget->take (got))
                return budget->describeLimit();

            if (! out->write (chunk.get(), (size_t) got))
                return SiblingFileWriter::describeFailure (target, SiblingFileWriter::describeStreamFailure (*out));

            entryWritten += got;
        }

        if (entrySize > largeEntryBytes && juce::Time::getMillisecondCounter() - lastReport >= largeEntryReportMs)
        {
            lastReport = juce::Time::getMillisecondCounter();
            const auto fraction = juce::jmin (1.0, (double) entryWritten / (double) entrySize);
            const auto p = total > 0 ? ((double) entrySize * fraction + (double) bytesWritten) / (double) total : 1.0;
            setPreloadProgress (p);

            auto tick = entryProgress->copy();
            tick->setProperty (progressId, p);
            send (tick);
        }

        if (entryWritten < entrySize)
            return {};

        // A stream that holds more than the entry says is a bomb or damage, as for every
        // other extraction: refused, not cut.
        if (char extra = 0; in->read (&extra, 1) > 0)
            return "Archive entry larger than it says: " + entry.filename;

        const auto notWhole = SiblingFileWriter::finishStream (*out);
        out.reset(); // closed before the move
        in.reset();

        budget->noteMade (target);

        if (notWhole.isNotEmpty())
            return SiblingFileWriter::describeFailure (target, notWhole);

        if (const auto placed = SiblingFileWriter::putTemporaryInPlace (*sibling); placed.failed())
            return placed.getErrorMessage();

        sibling.reset();

        if (entry.fileTime != juce::Time())
            target.setLastModificationTime (entry.fileTime);

        return {};
    }

    /** The entry is done (or failed): its bytes count, and an error or a stop asked for in
        its call ends the extraction. */
    void endEntry (const juce::String& problem)
    {
        bytesWritten += juce::jmax ((juce::int64) 0, zip->getEntry (index)->uncompressedSize);
        auto done = entryProgress;
        finishEntry();
        ++index;

        // An extraction stopped at its budget takes away what it wrote.
        if (budget->wasReached())
            budget->removeWhatWasMade();

        if (problem.isNotEmpty())
            return endWithError (done, problem);

        if (done->isCancelRequested())
            return endWithError (done, "User abort");
    }

    void finishEntry()
    {
        out.reset();
        in.reset();
        sibling.reset(); // deletes an unfinished sibling
        entryProgress = nullptr;
        deliverySeen = nullptr;
    }

    void sendEnd()
    {
        auto end = progress->copy();
        end->setProperty (statusId, 2);
        end->setProperty (progressId, 1.0);
        end->setProperty (totalBytesId, bytesWritten);
        end->setProperty (currentFileId, "");
        send (end);
    }

    Stage stage = Stage::start;
    std::unique_ptr<juce::ZipFile> zip;
    std::unique_ptr<ExtractionBudget> budget;
    ZipProgress::Ptr progress, entryProgress;
    juce::File realRoot, target;
    int numEntries = 0, index = 0;
    bool perEntryCalls = true;
    juce::int64 total = 0, bytesWritten = 0;

    std::unique_ptr<juce::InputStream> in;
    std::unique_ptr<juce::TemporaryFile> sibling;
    std::unique_ptr<juce::FileOutputStream> out;
    juce::HeapBlock<char> chunk { (size_t) chunkBytes };
    juce::int64 entrySize = 0, entryWritten = 0;
    juce::uint32 lastReport = 0;

    std::shared_ptr<std::atomic<bool>> deliverySeen;
    juce::uint32 deliveryWaitStart = 0;
};
} // namespace

int ScriptFile::getNumZippedItems()
{
    if (! f.existsAsFile())
        return 0;

    ZipArchiveCheck::Summary summary;
    auto checked = juce::Result::ok();
    const auto zip = ZipArchiveCheck::open (f, {}, summary, checked);
    return zip != nullptr ? zip->getNumEntries() : 0;
}

void ScriptFile::extractZipFile (juce::var target, bool overwriteFiles, juce::var callback)
{
    ZipExtraction::Ptr job (new ZipExtraction());
    job->fileObject = juce::var (this);
    job->archive = f;
    job->overwrite = overwriteFiles;

    if (auto* other = fromVar (target))
        job->targetFolder = other->f;
    else if (target.isString() && juce::File::isAbsolutePath (target.toString()))
        job->targetFolder = juce::File (target.toString());

    // Never relative to an unknown place (the working folder of the host).
    if (job->targetFolder == juce::File() || job->targetFolder.getFullPathName().isEmpty())
        job->targetProblem = "The target is not an absolute path: " + target.toString().substring (0, 500);

    job->callback = std::make_unique<WeakCallbackHolder> (getOwner(), this, callback, 1);
    job->callback->holdStrongReference();
    job->callback->setThisObjectFromPointer (this);

    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
    {
        job->runToEnd();
        return;
    }

    job->manager = &mc->getSampleManager();
    job->keepAlive = job;

    if (! mc->getSampleManager().getGlobalSampleThreadPool().addJob (job.get()))
    {
        job->keepAlive = nullptr;
        raiseScriptError ("extractZipFile: the loading thread's queue is full");
    }
}

} // namespace quor::ScriptingObjects
