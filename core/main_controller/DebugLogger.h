#pragma once

#include "core/main_controller/Dispatchable.h"
#include "tools/events/LockfreeQueue.h"
#include "tools/events/QuorEvent.h"
#include "tools/events/QuorEventBuffer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quor
{

class MainController;
class DebugRenderer;

/** Writes a Markdown diagnostic log of one plug-in instance while logging is on: text lines,
    audio-setting changes, performance warnings, failures and interface value changes.

    Records are made on any thread, the audio thread included: each is one push into a
    pre-sized lock-free queue (no lock, no allocation); when the queue is full the record
    is dropped and counted. The queue is made when logging starts the first time; text
    lines made before that wait in a smaller one (256 records). A 200 ms timer on the message thread drains the queue and
    appends the records' Markdown to "Debuglog.txt" (numbered "Debuglog(2).txt" ... when
    the name is taken) in "Logs/" below the framework folder. The log records neither the
    user's logon name nor paths inside the home folder; an audio dump never overwrites a file.

    Thread contract:
    - Recording operations: any thread; they never block or allocate.
    - start/stop/toggle: the message thread or a script's thread. Everything else, the flush
      and the listener calls errorsWritten and dumpStateChanged: the message thread.
*/
class DebugLogger : private juce::Timer
{
public:
    static constexpr int queueCapacity = 2048;
    static constexpr int offQueueCapacity = 256;
    static constexpr int maxErrors = 200;
    static constexpr int flushIntervalMs = 200;

    enum FailureType
    {
        Empty = 0, SampleRateChange, Assertion, BufferSizeChange, PerformanceWarningType, BurstLeft, BurstRight,
        ClickLeft, ClickRight, AudioThreadWasLocked, Discontinuity, PriorityInversion, SampleLoadingError,
        StreamingFailure, SoftBypassFailure, numFailureTypes
    };

    enum Location
    {
        EmptyLocation = 0, MainRenderCallback, SynthChainRendering, SynthPreVoiceRendering, SynthPostVoiceRenderingGainMod,
        SynthPostVoiceRendering, SynthRendering, TimerCallback, SynthVoiceRendering, MultiMicSampleRendering,
        SampleRendering, SampleLoaderPreFillVoiceBufferRead, SampleLoaderPreFillVoiceBufferWrite,
        SampleLoaderPostFillVoiceBuffer, SampleLoaderPostFillVoiceBufferWrapped, SampleVoiceBufferFill,
        SampleVoiceBufferFillPost, SampleLoaderReadOperation, MasterEffectRendering, ConvolutionRendering,
        VoiceEffectRendering, ScriptFXRendering, ScriptFXRenderingPost, ModulatorChainVoiceRendering,
        ModulatorChainTimeVariantRendering, DspInstanceRendering, DspInstanceRenderingPost, NoteOnCallback,
        NoteOffCallback, ScriptMidiEventCallback, SampleStart, DeleteOneSample, DeleteAllSamples, AddOneSample,
        AddMultipleSamples, SampleMapLoading, SampleMapLoadingFromFile, SamplePreloadThread, numLocations
    };

    /** The module a record concerns: its id, printed while the object is alive. Copying one
        does not allocate. */
    struct ProcessorRef
    {
        juce::WeakReference<Dispatchable> object;
        juce::String id;
    };

    struct PerformanceData
    {
        Location location = EmptyLocation;
        float peak = 0.0f;    // percent of the block duration
        float average = 0.0f; // percent of the block duration
        float limit = 0.0f;   // fraction: 0.2 prints as 20.0
        ProcessorRef processor;
    };

    /** One record of any kind; only the fields of its kind are used. */
    struct Record
    {
        enum Kind { StringMessage, Event, AudioSettingChange, PerformanceWarning, ParameterChange, Failure };

        Kind kind = StringMessage;
        int callbackIndex = 0;
        double time = 0.0;
        juce::String locationId;
        ProcessorRef processor;
        int location = 0;

        juce::String text;            // StringMessage
        QuorEvent event;              // Event
        int type = 0;                 // AudioSettingChange, Failure
        double oldValue = 0.0, newValue = 0.0, additionalValue = 0.0;
        int voiceAmount = 0;          // PerformanceWarning
        PerformanceData performance;  // PerformanceWarning
        juce::var value;              // ParameterChange

        bool needsStackTrace() const noexcept { return kind == Failure && type == PriorityInversion; }

        /** The record's Markdown; failureNumber -1 for none. */
        juce::String toMarkdown (int failureNumber = -1) const;
    };

    /** Told when logging starts and stops, when failures were written and of dump progress
        (2: an offline render for a dump starts, 3: a dump file was written, 4: the dump could
        not be written, getLastDumpResult says why). */
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }
        virtual void loggingStarted() {}
        virtual void loggingStopped() {}
        virtual void errorsWritten() {}
        virtual void dumpStateChanged (int) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Writes the pending records, one text line each in the order they were made (time in
        seconds in brackets, then the record's Markdown on one line), to a file the caller
        chooses, through a hidden sibling that then replaces the file; the log file still
        gets the same records. A request from another thread is carried out on the message
        thread and its result handed to a callback there.

        Thread contract: dumpTo and the callbacks on the message thread; requestDump from any
        thread but the audio thread.
    */
    class RecordDumper : private juce::AsyncUpdater
    {
    public:
        explicit RecordDumper (DebugLogger& owner) : logger (owner) {}
        ~RecordDumper() override { cancelPendingUpdate(); }

        juce::Result dumpTo (const juce::File& target);
        void requestDump (const juce::File& target, std::function<void (juce::Result)> onDone);

        /** One record as one line of text. */
        static juce::String toLine (const Record& r);

        /** The records as lines into the target, through its hidden sibling. */
        static juce::Result writeLines (const std::vector<Record>& records, const juce::File& target);

    private:
        void handleAsyncUpdate() override;

        DebugLogger& logger;
        juce::CriticalSection requestLock;
        juce::File requestedTarget;
        std::function<void (juce::Result)> requestCallback;
    };

    explicit DebugLogger (MainController* owner);
    ~DebugLogger() override;

    RecordDumper& getRecordDumper() noexcept { return recordDumper; }

    //==============================================================================
    // Control

    void startLogging();
    void stopLogging();
    void toggleLogging();

    /** Enabled and fewer than 200 errors written. */
    bool isLogging() const noexcept { return enabled.load() && errorCount.load() < maxErrors; }

    void setWarningLevel (int level);
    int getWarningLevel() const noexcept { return warningLevel.load(); }

    /** 3.0 for level 0, 2.0 for level 1, 1.0 otherwise. */
    double getWarningLevelFactor() const noexcept;

    /** "Logs/" below the framework folder, created when missing. */
    static juce::File getLogFolder();

    /** "Debuglog.txt", or its first free numbered sibling "Debuglog(2).txt", ... */
    static juce::File getNextLogFile();

    juce::File getLogFile() const { return logFile; }
    void revealLogFolder() const { getLogFolder().revealToUser(); }

    juce::String getErrorSummary() const;
    int getErrorCount() const noexcept { return errorCount.load(); }

    /** Records dropped because the queue was full (they are reported in the next flush). */
    int getNumDroppedRecords() const noexcept { return numDropped.load(); }

    void setStackTrace (const juce::String& trace);
    bool shouldKeepFlash() const noexcept { return keepFlash.load(); }
    MainController* getMainController() const noexcept { return owner; }

    void addListener (Listener* l);
    void removeListener (Listener* l);

    static juce::String getFailureName (int type);
    static juce::String getLocationName (int location);

    juce::String getHeader() const;
    juce::String getSystemInformation() const;

    /** Seconds since startLogging (the time of a record made now). */
    double getElapsedSeconds() const noexcept;

    /** Replaces the clock of the records (milliseconds); for tests. Null restores the real one. */
    void setClockForTesting (double (*millisecondClock)()) noexcept { clock.store (millisecondClock); }

    /** Writes the pending records now (message thread); the timer does the same. */
    /** Writes the pending records now (message thread), as the timer does; says whether the
        log file took them. */
    juce::Result flush();

    /** Whether the log file took the last write: its header at the start or the records of the
        last flush. A write that failed leaves the file as it was, and the first failure after
        a good write is said on the console as well. */
    juce::Result getLastWriteResult() const { return lastWriteResult; }

    //==============================================================================
    // Recording (any thread, never blocks or allocates)

    void logMessage (const juce::String& text);
    void checkCallbackProperties (double sampleRate, int blockSize);
    void logAudioSettingChange (FailureType kind, double oldValue, double newValue);
    void checkPriorityInversion (juce::CriticalSection& section);
    void checkPriorityInversionFlag (std::atomic<int>& flag, const juce::String& locationId, const ProcessorRef& processor);
    void logFailure (const ProcessorRef& processor, Location location, bool condition, double additionalValue);
    bool checkSampleData (const ProcessorRef& processor, Location location, bool isLeftChannel,
                          const float* samples, int numSamples, const juce::String& locationId = {});
    void logPerformanceWarning (const PerformanceData& data, int voiceAmount = 0);
    void logParameterChange (const juce::Identifier& controlId, const juce::var& value);
    void logEvent (const QuorEvent& e);

    /** Queue a record made before (a warning or failure of that kind; others are ignored),
        without looking at whether logging is on. Copying a record allocates nothing, so the
        audio thread may hand over one that another thread prepared. */
    void addPerformanceWarning (const Record& warning) noexcept;
    void addFailure (const Record& failure) noexcept;

    //==============================================================================
    // Audio dump (message thread)

    /** Writes the buffer as a 24-bit WAV, or, with events and reRender set, renders the
        events offline first. The target never replaces an existing file: a numbered sibling
        is used instead. An empty target means the log folder's "QUOR_One_Second_Dump.wav".
        The file is written through a hidden sibling: a full disk or a folder that cannot be
        written leaves no part of a file, and is said on the console and by getLastDumpResult. */
    void requestDump (const juce::AudioBuffer<float>& audio, const QuorEventBuffer& events, bool reRender,
                      const juce::File& target = {});

    /** The file the last dump that succeeded was written to. */
    juce::File getLastDumpFile() const { return lastDumpFile; }

    /** Whether the last dump was written, with the reason when not. */
    juce::Result getLastDumpResult() const { return lastDumpResult; }

private:
    void timerCallback() override;

    /** Drains the queue in the order the records were made (a control's parameter changes
        merged into its latest), plus a line for records dropped since the last drain. */
    std::vector<Record> takePendingRecords();

    /** Appends the records' Markdown to the log file, by kind, and counts the errors. */
    juce::Result writeToLog (const std::vector<Record>& records);

    /** Keeps the result of a write to the log file; the first failure after a good write goes
        to the console too (one line, not one for each flush). */
    void noteLogWrite (const juce::Result& r);
    void tellConsole (const juce::String& text);
    bool push (Record&& r) noexcept;
    Record makeRecord (Record::Kind kind, int location) const noexcept;
    void writeDump();
    void renderFinished (const juce::AudioBuffer<float>& rendered);

    template <typename F>
    void callListeners (F&& f)
    {
        for (int i = 0; i < listeners.size(); ++i)
            if (auto* l = listeners.getReference (i).get())
                f (*l);
    }

    MainController* owner;

    std::atomic<bool> enabled { false };
    juce::File logFile;
    juce::Result lastWriteResult = juce::Result::ok();
    std::atomic<double> startTime { 0.0 };
    std::atomic<int> errorCount { 0 };
    std::atomic<int> callbackIndex { 0 };
    // The audio thread owns the last seen settings; startLogging only asks it to forget them.
    double lastSampleRate = -1.0;
    int lastBlockSize = -1;
    std::atomic<bool> resetCallbackProperties { true };
    std::atomic<int> warningLevel { 2 };
    std::atomic<bool> keepFlash { false };
    std::atomic<double (*)()> clock { nullptr };

    // The stored trace is written by the message thread and copied at a priority inversion:
    // guarded by a spin lock that the audio thread only tries.
    juce::SpinLock traceLock;
    juce::String storedStackTrace;
    juce::String pendingStackTrace;
    std::atomic<bool> tracePending { false };
    juce::String lastErrorType;

    // Until logging starts the first time only text lines are recorded: they wait in a
    // queue of offQueueCapacity. The first start makes the full queue (an instance that
    // never logs holds none) and records go there from then on; a flush drains both, the
    // first one first.
    LockfreeQueue<Record> whileOff { (size_t) offQueueCapacity };
    std::unique_ptr<LockfreeQueue<Record>> fullQueue;
    std::once_flag fullQueueMade;
    std::atomic<LockfreeQueue<Record>*> queue { &whileOff };
    std::atomic<int> numDropped { 0 };
    int numDroppedReported = 0;

    juce::Array<juce::WeakReference<Listener>> listeners;

    // Dump state (message thread; the renderer hands its result over through callAsync).
    juce::AudioBuffer<float> recordingBuffer;
    QuorEventBuffer recordedEvents;
    juce::File dumpFile, lastDumpFile;
    juce::Result lastDumpResult = juce::Result::ok();
    std::unique_ptr<DebugRenderer> renderer;

    RecordDumper recordDumper { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (DebugLogger)
    JUCE_DECLARE_NON_COPYABLE (DebugLogger)
};

} // namespace quor
