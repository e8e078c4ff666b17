#pragma once

#include "core/main_controller/Dispatchable.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_core/juce_core.h>

namespace quor { class MainController; }

namespace nodeflow
{

/** The hub between a network's Faust source file and the nodes that compile it
    (DspNetwork::FaustManager). The Faust compiler is not part of this program: listeners
    compile, the manager orders the job, sets the status text and tells everybody the
    result. With no listener (the plug-in has none) a compile job reports success.

    Thread contract: listeners are added and removed on the message thread under the write
    side of `listenerLock`; the compile job copies the list under its read side on the
    thread the kill-state handler chooses (with audio suspended); notifications of the
    result run later on the message thread. The file and the last result are set and read
    on the message thread and by the job while it runs.
*/
class FaustManager
{
public:
    /** A node (or editor) that compiles Faust sources. */
    class FaustListener
    {
    public:
        virtual ~FaustListener() = default;

        /** Compiles the file; a result with a message is a failure. */
        virtual juce::Result compileFaustCode (const juce::File& sourceFile) = 0;

        /** Told about the outcome of a compile job on the message thread. */
        virtual void faustCodeCompiled (const juce::File& sourceFile, const juce::Result& result) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (FaustListener)
    };

    /** The status text is the main controller's loading message (may be null). */
    explicit FaustManager (quor::MainController* mc);
    ~FaustManager();

    void addFaustListener (FaustListener* l);
    void removeFaustListener (FaustListener* l);

    void setFaustFile (const juce::File& f);
    juce::File getFaustFile() const;

    juce::Result getLastCompileResult() const;

    /** The job: sets the status text "Compile Faust file " + name, asks each live listener
        in order to compile (the first failure is kept and ends the loop), tells every live
        listener the result later on the message thread and returns OK. A manager that is
        gone (null) returns Cancelled. */
    static quor::Dispatchable::Status compileFaustFile (FaustManager* manager);

    /** Hands the job to the main controller's kill-state handler for the target (the
        processor that owns the network), to run on the loading thread once the audio is
        silent. False when it could not be handed over or did not run. */
    bool startCompileJob (quor::Dispatchable* target);

    /** The file name the status text shows: the path after its last "\" or "/", without
        the text from its last "." on. */
    static juce::String getFileNameForStatus (const juce::String& path);

    static constexpr const char* statusPrefix = "Compile Faust file ";

private:
    void notifyListeners();

    quor::MainController* const mainController;
    quor::ReadWriteSpinLock listenerLock;
    juce::CriticalSection stateLock;
    juce::Result lastCompileResult = juce::Result::ok();
    juce::File currentFile;
    juce::Array<juce::WeakReference<FaustListener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FaustManager)
    JUCE_DECLARE_NON_COPYABLE (FaustManager)
};

} // namespace nodeflow
