#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vorc
{

/** Extracts the sample data of a resource archive into a folder, reporting through a
    listener and writing its progress into three doubles the caller's progress bars read.

    This build has no reader of the ".qa1" archive format: the archiver it makes
    (createDefault) reports the critical error "Sample archives (.qa1) are not available in
    this build", writes nothing and answers false. Other archivers (tests, later builds) are
    installed with setFactory.

    Threads: extractSampleData runs on the caller's (loading) thread and calls the listener
    there; it polls threadToWatch for an exit request. setFactory and createDefault: any
    thread before extraction starts (set once at start, or by tests).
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

    enum OverwriteMode { OverwriteIfNewer = 0, LeaveExistingFiles = 1, ForceOverwrite = 2 };

    struct ExtractionData
    {
        int overwriteMode = OverwriteIfNewer;
        juce::File sourceFile, targetDirectory;
        double* progress = nullptr;
        double* partProgress = nullptr;
        double* totalProgress = nullptr;
        Listener* listener = nullptr;
        juce::Thread* threadToWatch = nullptr;
    };

    static constexpr const char* unavailableMessage = "Sample archives (.qa1) are not available in this build";

    virtual ~VorcArchiver() = default;

    /** True when every part was extracted into the target directory. */
    virtual bool extractSampleData (const ExtractionData& data) = 0;

    using Factory = std::function<std::unique_ptr<VorcArchiver>()>;

    /** The archiver of this build, or the one the installed factory makes. */
    static std::unique_ptr<VorcArchiver> createDefault();

    /** Replaces the factory (empty: the build's own archiver); returns the previous one. */
    static Factory setFactory (Factory f);
};

} // namespace vorc
