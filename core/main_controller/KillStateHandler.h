#pragma once

#include "core/main_controller/Dispatchable.h"
#include "tools/locks/LockHelpers.h"
#include "tools/threading/ReadWriteSpinLock.h"
#include "tools/threading/ThreadIdentity.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace quor
{

class MainController;

/** The engine's audio-thread state machine, one per main controller.

    It tells the kind of the calling thread, records which thread holds each of the five
    engine locks, and hands out suspension tickets: while a ticket is pending the audio
    fades out over one block and then stays silent, so work that must not race the audio
    can run on the loading thread; when the last ticket comes back one block fades in.

    Thread contract:
    - advanceKillState and handleKillState run on the audio thread (once per engine block)
      and never wait: they only try the read side of the ticket lock.
    - requestTicket / returnTicket run on any thread under the write side of the ticket lock.
    - The state is an atomic; the audio thread writes it, except requestShutdown (front end).
    - Lock holders are written only by the thread entering or leaving that lock.
    - Threads are known by their ThreadIdentity, never by the system's id: a host thread
      started after an audio thread ended often gets the ended one's id, and must not count
      as an audio thread (nor as the export, loading, scripting or message thread, nor as the
      holder of a lock that an ended thread held).
*/
class KillStateHandler
{
public:
    /** The kinds of thread (values are what lock-holder entries store). */
    enum TargetThread
    {
        MessageThread = 0,
        SampleLoadingThread = 1,
        AudioThread = 2,
        ScriptingThread = 4,
        UnknownThread = 6,
        Free = 7
    };

    enum State
    {
        Init = 0,
        AudioRunning = 2,
        FadingOut = 3,
        FadingIn = 4,
        Suspended = 5,
        ShutdownRequested = 7,
        ShutdownComplete = 8
    };

    enum IllegalOperation
    {
        ProcessorInsertion = 7,
        ProcessorDestructor,
        ValueTreeOperation,
        SampleCreation,
        SampleDeletion,
        IteratorCreation,
        ScriptCompilation
    };

    static constexpr int maxPendingTickets = 4095;
    static constexpr int maxAudioThreads = 31;
    static constexpr int defaultSuspensionTimeoutMs = 1000;
    static constexpr int suspensionPollMs = 20;

    /** A host that delivers no engine block for this long counts as silent: a waiting job
        may then run (the next block, should one arrive, is held silent instead of racing). */
    static constexpr int idleHostMilliseconds = 100;

    explicit KillStateHandler (MainController& owner);
    ~KillStateHandler();

    //==============================================================================
    // Per-block step (audio thread)

    /** Called at the start of every engine block; true when this thread's block is to be
        rendered. Pair every call with endOfBlock. */
    bool advanceKillState() noexcept;

    /** Applies the state the step left to the block: fades, or silence (returns false). */
    bool handleKillState (juce::AudioBuffer<float>& buffer) const noexcept;

    /** Marks the end of the engine block that advanceKillState began. */
    void endOfBlock() noexcept;

    //==============================================================================
    // Tickets (any thread)

    /** Tickets run 1 ... 65535, 1 ...; 0 is never handed out. Returns 0 when 4095 tickets
        are already pending (no pending ticket is ever overwritten). */
    uint16_t requestTicket();

    /** False when the ticket was not pending. */
    bool returnTicket (uint16_t ticket);

    /** A busy ticket lock counts as pending tickets, unless the caller is its writer. */
    bool hasNoPendingTickets() const noexcept;

    int getNumPendingTickets() const noexcept { return numTickets.load(); }

    //==============================================================================
    // Threads

    TargetThread getCurrentThread() const noexcept;

    /** Whether the caller is the message thread, without a lock: JUCE's own check takes a
        mutex, so the message thread's identity is remembered when the handler is created
        there; a handler created elsewhere reads the message manager's thread (unlocked, by the
        system's id, the only one JUCE keeps). Any thread. */
    bool isMessageThread() const noexcept;

    /** Records the calling thread as an audio thread (never the message thread). 31 are
        listed at most: threads that ended stay listed, so a new one takes the place of the
        one listed longest (a host that starts a new audio thread at each restart of its
        device is never left with an unlisted one). */
    void addAudioThreadId() noexcept;

    /** Takes the calling thread off the audio-thread list; true when it was listed. The
        offline renderer's thread does so while it posts a report to the scripting thread
        (which takes no work from audio threads) and adds itself back with addAudioThreadId. */
    bool removeCurrentAudioThreadId() noexcept;

    /** The thread of the offline renderer, whose blocks render while live audio is silent
        (its ThreadIdentity::current(); none when the render ends). */
    void setAudioExportThread (ThreadIdentity::Number thread) noexcept;

    /** The loading and the scripting thread, by their ThreadIdentity::current() (none: no
        such thread). */
    void setSampleLoadingThreadId (ThreadIdentity::Number thread) noexcept { sampleLoadingThread.store (thread); }
    void setScriptingThreadId (ThreadIdentity::Number thread) noexcept { scriptingThread.store (thread); }

    int getNumAudioThreads() const noexcept { return numAudioThreads.load(); }

    /** The controller's export state: true while an offline renderer has its thread
        registered (nothing registers one until offline rendering exists). Any thread. */
    bool isExporting() const noexcept { return exportThread.load() != ThreadIdentity::none; }

    /** True on the registered export thread of the offline renderer. */
    bool isExportThread() const noexcept
    {
        const auto thread = exportThread.load();
        return thread != ThreadIdentity::none && thread == ThreadIdentity::current();
    }

    //==============================================================================
    // State

    /** Initialised, no host-state restore in progress and not shut down. */
    bool isActive() const noexcept;

    /** Active and the state is below Suspended. */
    bool isAudioRunning() const noexcept;

    State getCurrentState() const noexcept { return (State) state.load(); }

    /** Set by the front end while it restores the host state: the handler counts as inactive
        and engine blocks output silence. */
    void setStateRestoreFlag (bool isRestoring) noexcept { stateRestoreFlag.store (isRestoring); }
    bool isRestoringState() const noexcept { return stateRestoreFlag.load(); }

    /** Set at the start of the front end's destruction; blocks render until no voice is active. */
    void requestShutdown() noexcept;

    /** Stops the script pool's queue, resets the root's voices, goes to ShutdownComplete.
        The host's message loop is left alone: several plug-in instances share it. */
    void completeShutdown() noexcept;

    /** The setting "AudioThreadGuardEnabled". */
    void setReportIllegalCalls (bool shouldReport) noexcept { reportIllegalCalls.store (shouldReport); }
    bool isReportingIllegalCalls() const noexcept { return reportIllegalCalls.load(); }

    bool isGuardActive() const noexcept;

    /** Logs "Illegal call in audio thread detected: \n" + the operation's name when reporting is on. */
    void warn (int operation) const;

    static juce::String getOperationName (int operation);

    //==============================================================================
    // Silence for background work

    /** On the sample-loading or scripting thread: waits (20 ms polls) until the audio is
        suspended, or the host has delivered no block for idleHostMilliseconds. The cell holds
        the time-out in ms (null: 1000) and receives the spent budget. False on other threads
        and when the audio kept running. A true answer from an idle host holds the engine block
        silent until releaseSuspension. */
    bool waitForSuspension (int* timeoutCell = nullptr);

    /** True when blocks arrived once but none for idleHostMilliseconds and none is running. */
    bool hostIsIdle() const noexcept;

    /** Ends the hold that a successful waitForSuspension may have taken. */
    void releaseSuspension() noexcept;

    /** Runs the function for the target once the audio is silent, or at once when the audio
        is inactive or the caller is the target thread and the audio does not run. From other
        threads the job is queued for the target thread (loading thread: the sample manager;
        scripting thread: not available yet, answered false). Returns whether the function ran
        before returning; a job that could not get silence in time is not run and answers false. */
    bool runOnThreadWhenSilent (Dispatchable* target, const Dispatchable::Function& f, TargetThread targetThread);

    //==============================================================================
    // Lock holders (see LockHelpers::ScopedTypeLock)

    /** Records (locked) or clears the calling thread as the holder of a lock type. */
    void setLockState (int lockType, bool locked) noexcept;

    /** The thread kind holding the lock type, or Free. */
    int getLockHolderKind (int lockType) const noexcept;

    /** True when the calling thread itself holds the lock type. */
    bool isLockHeldByCurrentThread (int lockType) const noexcept;

private:
    bool isAudioThreadId (ThreadIdentity::Number thread) const noexcept;
    void appendAudioThreadId (ThreadIdentity::Number thread) noexcept;
    void removeAudioThreadId (ThreadIdentity::Number thread) noexcept;

    MainController& mc;

    std::array<std::atomic<int>, LockHelpers::numLockTypes> lockHolders;
    std::array<std::atomic<ThreadIdentity::Number>, LockHelpers::numLockTypes> lockOwners;

    std::atomic<bool> reportIllegalCalls { true };
    std::atomic<bool> initialised { false };
    std::atomic<bool> stateRestoreFlag { false };

    mutable ReadWriteSpinLock ticketLock;
    std::array<uint16_t, maxPendingTickets + 1> pendingTickets {};
    std::atomic<int> numTickets { 0 };
    uint16_t lastTicket = 0;

    std::atomic<int> state { Init };

    std::atomic<ThreadIdentity::Number> messageThread { ThreadIdentity::none };
    std::atomic<ThreadIdentity::Number> sampleLoadingThread { ThreadIdentity::none };
    std::atomic<ThreadIdentity::Number> exportThread { ThreadIdentity::none };
    std::atomic<ThreadIdentity::Number> scriptingThread { ThreadIdentity::none };
    std::array<std::atomic<ThreadIdentity::Number>, maxAudioThreads + 1> audioThreads;
    std::atomic<int> numAudioThreads { 0 };
    std::atomic<unsigned> nextReplacedAudioThread { 0 }; // the entry a new thread takes in a full list

    // The handshake that lets a waiting job run while the host sends no blocks: each side
    // publishes itself first and then looks at the other (sequentially consistent).
    std::atomic<bool> blockInProgress { false };
    std::atomic<uint32_t> lastBlockEndMs { 0 };
    std::atomic<bool> anyBlockSeen { false };
    std::atomic<int> idleHolds { 0 };
    std::array<std::atomic<bool>, 2> idleHeldBy {}; // loading thread, scripting thread

    JUCE_DECLARE_NON_COPYABLE (KillStateHandler)
};

} // namespace quor
