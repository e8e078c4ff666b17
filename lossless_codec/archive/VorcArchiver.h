#pragma once

#include <atomic>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vorc
{

/** Extracts a sample archive (".qa1" and its following parts, byte layout in ArchiveFormat.h)
    into a folder: its plain files as they are, its monolith audio decoded and written again as
    the codec's sample files. It reports its steps and errors to a listener and writes its
    progress into three doubles the caller's progress bars read.

    The archive comes from outside: every count and size is checked against the bytes that
    remain, and every entry path must stay below the target folder (no absolute paths, no
    "..", no existing symbolic link on the way); an entry that fails is refused before
    anything of it is written. Each file is written beside its target and moved into place
    only when all of it passed its checks, so a damaged entry leaves no partial file.

    Threads: extractSampleData runs on the caller's (loading) thread and calls the listener
    there; it polls the thread it was made with for an exit request before every entry and
    every 64 kB. setFactory and createDefault: any thread before extraction starts (set once at
    start, or by tests).
*/
class VorcArchiver
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void onStatusMessage (const juce::String& message) = 0;
        virtual void onVerboseMessage (const juce::String& message) = 0;
        virtual void onCriticalError (const juce::String& message) = 0;
    };

    enum OverwriteMode
    {
        OverwriteIfNewer = 0,   ///< replaces a file only when it is older than the archive's time stamp for it
        LeaveExistingFiles = 1,
        ForceOverwrite = 2
    };

    /** One extraction. The progress places (any may be null) receive values from 0 to 1, written
        on the extracting thread: atomics, so that a dialog's bar may read them on another. */
    struct DecompressData
    {
        int overwriteMode = OverwriteIfNewer;
        bool supportFullDynamics = false;  ///< false: audio deeper than 16 bits is written at 16 bits
        juce::File sourceFile;             ///< the archive's first part
        juce::File targetDirectory;
        std::atomic<double>* progress = nullptr;        ///< of the file being written
        std::atomic<double>* partProgress = nullptr;    ///< the position in the current part
        std::atomic<double>* totalProgress = nullptr;   ///< the whole archive: (part - 1) / parts + position / parts
        bool dryRun = false;               ///< checks everything and reports, opens no output file
    };

    /** The log text before the path of a file that is kept as it is. */
    static constexpr const char* skippingText = "  Skipping File ";

    /** threadToWatch: its exit request ends an extraction early (null: never). listener: gets
        the texts (null: none). Both must outlive the archiver. */
    explicit VorcArchiver (juce::Thread* threadToWatch = nullptr, Listener* listener = nullptr);
    virtual ~VorcArchiver() = default;

    /** Extracts every entry of every part into the target folder; false (with the reason sent
        to the listener's onCriticalError) when a part is missing or damaged, an entry is
        refused or cannot be written ("Can't write <entry path>: <the system's reason>"), or
        the thread was asked to exit. Files written before a failure stay. */
    virtual bool extractSampleData (const DecompressData& data);

    /** Every file (not folder) beside the first part whose name is the first part's name
        without extension followed by "." and any extension, the first part included. */
    static juce::Array<juce::File> getPartFiles (const juce::File& firstPart);

    /** The archive's own parts among getPartFiles: "<name>.qa<digits>" beside the first part,
        the first part included, and no other file whose name starts alike ("<name>.txt",
        "<name>.qab"). What is deleted when an extracted archive is to go. */
    static juce::Array<juce::File> getNumberedPartFiles (const juce::File& firstPart);

    using Factory = std::function<std::unique_ptr<VorcArchiver> (juce::Thread*, Listener*)>;

    /** The archiver the installed factory makes, or else this class. */
    static std::unique_ptr<VorcArchiver> createDefault (juce::Thread* threadToWatch, Listener* listener);

    /** Replaces the factory (empty: this class); returns the previous one. */
    static Factory setFactory (Factory f);

protected:
    juce::Thread* getThreadToWatch() const noexcept { return threadToWatch; }
    Listener* getListener() const noexcept { return listener; }

private:
    juce::Thread* threadToWatch;
    Listener* listener;
};

} // namespace vorc
