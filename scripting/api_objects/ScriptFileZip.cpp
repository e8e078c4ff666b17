// Zip archives of the script file object: counting entries and extracting them on the
// sample-loading thread with progress calls to a script function.

#include "scripting/api_objects/ScriptFile.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/SampleManager.h"
#include "core/processors/Processor.h"
#include "scripting/api/WeakCallbackHolder.h"
#include "scripting/api_objects/ApiObjectOwner.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <climits>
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

/** The real location of a path (symbolic links resolved), or the path itself when it
    does not exist. */
juce::File getRealPath (const juce::File& f)
{
   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    char resolved[PATH_MAX];

    if (::realpath (f.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved));
   #endif

    return f;
}

/** Where an entry may be written inside the target, or an empty File with the reason: no
    absolute names, no ".." parts, and every folder on the way must really lie inside the
    target (a link already there must not lead out). */
juce::File getSafeEntryTarget (const juce::File& root, const juce::String& entryName, juce::String& problem)
{
    const auto name = entryName.replaceCharacter ('\\', '/');

    if (name.isEmpty() || name.startsWithChar ('/') || (name.length() > 1 && name[1] == ':'))
        return (problem = "Refused entry with an absolute path: " + entryName, juce::File());

    for (const auto& part : juce::StringArray::fromTokens (name, "/", ""))
        if (part == "..")
            return (problem = "Refused entry outside the target folder: " + entryName, juce::File());

    const auto target = root.getChildFile (name);

    if (! target.isAChildOf (root))
        return (problem = "Refused entry outside the target folder: " + entryName, juce::File());

    return target;
}

bool liesInside (const juce::File& folder, const juce::File& realRoot)
{
    const auto real = getRealPath (folder);
    return real == realRoot || real.isAChildOf (realRoot);
}

/** One extraction job: made by extractZipFile, run once on the loading thread. */
struct ZipExtraction
{
    juce::var fileObject; // keeps the File object alive
    juce::File archive;
    juce::File targetFolder;
    juce::String targetProblem;
    bool overwrite = false;
    std::unique_ptr<WeakCallbackHolder> callback;
    SampleManager* progressSink = nullptr;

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
        tells waitForDelivery that the script has seen the copy. */
    std::shared_ptr<juce::WaitableEvent> queueDeliveryMarker (ZipProgress::Ptr delivered, ZipProgress::Ptr own)
    {
        auto* file = ScriptFile::fromVar (fileObject);
        auto* owner = file != nullptr ? file->getOwner() : nullptr;

        if (owner == nullptr || delivered == nullptr)
            return nullptr;

        auto seen = std::make_shared<juce::WaitableEvent> (true);
        owner->addScriptJob (ScriptObjectOwner::TaskType::LowPriorityCallback, [seen, delivered, own] (JavascriptProcessor*)
        {
            own->takeCancelRequestFrom (*delivered);
            seen->signal();
            return juce::Result::ok();
        });
        return seen;
    }

    /** Waits (at most maxDeliveryWaitMs, less when the thread is asked to exit) until the
        entry's call has run, so that a "Cancel" the script sets there is seen. */
    static void waitForDelivery (const std::shared_ptr<juce::WaitableEvent>& delivered)
    {
        for (int waited = 0; delivered != nullptr && waited < maxDeliveryWaitMs && ! threadShouldExit(); waited += 20)
            if (delivered->wait (20))
                return;
    }

    void setPreloadProgress (double v)
    {
        if (progressSink != nullptr)
            progressSink->setPreloadProgress (v);
    }

    static bool threadShouldExit() { return juce::Thread::currentThreadShouldExit(); }

    /** The function and the File object are script values: they are let go on the scripting
        thread (the engine's value graph is not safe against another thread dropping them),
        or here when their processor is gone. */
    void releaseScriptValues()
    {
        auto* file = ScriptFile::fromVar (fileObject);
        auto* owner = file != nullptr ? file->getOwner() : nullptr;
        auto values = std::make_shared<std::pair<std::unique_ptr<WeakCallbackHolder>, juce::var>> (std::move (callback), fileObject);
        fileObject = juce::var();

        if (owner != nullptr)
        {
            owner->addScriptJob (ScriptObjectOwner::TaskType::LowPriorityCallback, [values] (JavascriptProcessor*)
            {
                values->first.reset();
                values->second = juce::var();
                return juce::Result::ok();
            });
        }
    }

    /** Copies one entry into a hidden sibling of its target and moves it over the target when
        complete; reports the fraction written of large entries every 200 ms. */
    juce::String writeEntry (juce::ZipFile& zip, int index, const juce::File& target, const juce::File& realRoot,
                             const ZipProgress::Ptr& entryProgress, juce::int64 bytesBefore, juce::int64 total)
    {
        const auto& entry = *zip.getEntry (index);

        if (entry.filename.endsWithChar ('/') || entry.filename.endsWithChar ('\\'))
        {
            if (! target.createDirectory() || ! liesInside (target, realRoot))
                return "Failed to create folder: " + target.getFullPathName();

            return {};
        }

        if (entry.isSymbolicLink)
            return "Refused symbolic link: " + entry.filename;

        if (target.exists() && ! overwrite)
            return {};

        if (target.isDirectory())
            return "Failed to write to target file: " + target.getFullPathName();

        const auto folder = target.getParentDirectory();

        if (! folder.createDirectory() || ! liesInside (folder, realRoot))
            return "Failed to write to target file: " + target.getFullPathName();

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

        if (in == nullptr)
            return "Failed to open archive entry: " + entry.filename;

        juce::TemporaryFile sibling (target, juce::TemporaryFile::useHiddenFile);
        auto out = std::make_unique<juce::FileOutputStream> (sibling.getFile());

        if (! out->openedOk())
            return "Failed to write to target file: " + target.getFullPathName();

        const bool reportsWhileWriting = entry.uncompressedSize > largeEntryBytes;
        auto lastReport = juce::Time::getMillisecondCounter();
        juce::HeapBlock<char> chunk (chunkBytes);
        juce::int64 written = 0;

        // The entry's own size bounds the copy: a stream that would give more stops there.
        while (written < entry.uncompressedSize)
        {
            if (threadShouldExit())
                return "Thread exit";

            const auto wanted = (int) juce::jmin ((juce::int64) chunkBytes, entry.uncompressedSize - written);
            const auto got = in->read (chunk.get(), wanted);

            if (got <= 0)
                return "Failed to read archive entry: " + entry.filename;

            if (! out->write (chunk.get(), (size_t) got))
                return "Failed to write to target file: " + target.getFullPathName();

            written += got;

            if (reportsWhileWriting && juce::Time::getMillisecondCounter() - lastReport >= largeEntryReportMs)
            {
                lastReport = juce::Time::getMillisecondCounter();
                const auto fraction = juce::jmin (1.0, (double) written / (double) entry.uncompressedSize);
                const auto progress = total > 0 ? ((double) entry.uncompressedSize * fraction + (double) bytesBefore) / (double) total : 1.0;
                setPreloadProgress (progress);

                auto tick = entryProgress->copy();
                tick->setProperty (progressId, progress);
                send (tick);
            }
        }

        out->flush();

        if (out->getStatus().failed())
            return "Failed to write to target file: " + target.getFullPathName();

        out.reset(); // closed before the move

        if (! sibling.overwriteTargetFileWithTemporary())
            return "Failed to write to target file: " + target.getFullPathName();

        if (entry.fileTime != juce::Time())
            target.setLastModificationTime (entry.fileTime);

        return {};
    }

    void run()
    {
        juce::ZipFile zip (archive);

        ZipProgress::Ptr progress (new ZipProgress());
        progress->setProperty (statusId, 0);
        progress->setProperty (progressId, 0.0);
        progress->setProperty (totalBytesId, 0);
        progress->setProperty (cancelId, false);
        progress->setProperty (targetId, targetFolder.getFullPathName());
        progress->setProperty (currentFileId, "");
        progress->setProperty (errorId, "");

        send (progress);
        progress->setProperty (statusId, 1);

        const int n = zip.getNumEntries();
        const bool perEntryCalls = n < perEntryCallLimit;
        juce::int64 total = 0;

        for (int i = 0; i < n; ++i)
            total += juce::jmax ((juce::int64) 0, zip.getEntry (i)->uncompressedSize);

        juce::int64 bytesWritten = 0;

        if (targetProblem.isNotEmpty())
        {
            progress->setProperty (errorId, targetProblem);
            send (progress);
        }
        else
        {
            const auto realRoot = targetFolder.createDirectory() ? getRealPath (targetFolder) : juce::File();

            for (int i = 0; i < n; ++i)
            {
                if (threadShouldExit())
                    return;

                const auto& entry = *zip.getEntry (i);
                auto entryProgress = progress->copy();
                entryProgress->setProperty (progressId, (double) i / (double) n);
                entryProgress->setProperty (totalBytesId, bytesWritten);
                entryProgress->setProperty (currentFileId, entry.filename);
                setPreloadProgress ((double) i / (double) n);

                std::shared_ptr<juce::WaitableEvent> delivered;

                if (perEntryCalls && entry.uncompressedSize <= largeEntryBytes)
                {
                    delivered = queueDeliveryMarker (send (entryProgress), entryProgress);
                }

                juce::String problem;
                const auto target = realRoot == juce::File() ? juce::File() : getSafeEntryTarget (targetFolder, entry.filename, problem);

                if (realRoot == juce::File())
                    problem = "Failed to create the target folder: " + targetFolder.getFullPathName();
                else if (problem.isEmpty())
                    problem = writeEntry (zip, i, target, realRoot, entryProgress, bytesWritten, total);

                if (threadShouldExit())
                    return;

                bytesWritten += juce::jmax ((juce::int64) 0, entry.uncompressedSize);

                if (problem.isNotEmpty())
                {
                    entryProgress->setProperty (errorId, problem);
                    progress = entryProgress;
                    send (progress);
                    break;
                }

                waitForDelivery (delivered);

                if (entryProgress->isCancelRequested())
                {
                    entryProgress->setProperty (errorId, "User abort");
                    progress = entryProgress;
                    send (progress);
                    break;
                }
            }
        }

        auto end = progress->copy();
        end->setProperty (statusId, 2);
        end->setProperty (progressId, 1.0);
        end->setProperty (totalBytesId, bytesWritten);
        end->setProperty (currentFileId, "");
        send (end);
    }
};
} // namespace

int ScriptFile::getNumZippedItems()
{
    if (! f.existsAsFile())
        return 0;

    juce::ZipFile zip (f);
    return zip.getNumEntries();
}

void ScriptFile::extractZipFile (juce::var target, bool overwriteFiles, juce::var callback)
{
    auto job = std::make_shared<ZipExtraction>();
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
    auto* processor = api_owner::asProcessor (getOwnerProcessor());

    if (mc == nullptr || processor == nullptr)
    {
        job->run();
        return;
    }

    job->progressSink = &mc->getSampleManager();

    if (juce::Thread::getCurrentThreadId() == mc->getSampleManager().getLoadingThreadId())
    {
        job->run();
        return;
    }

    mc->getSampleManager().addBackgroundFunction (processor, [job] (Dispatchable*)
    {
        job->run();
        job->releaseScriptValues();
        return Dispatchable::OK;
    });
}

} // namespace quor::ScriptingObjects
