/*
 * Moves the engine between running, fading, silent and shut down, one step per audio block. The
 * audio thread calls advanceKillState, then handleKillState, then endOfBlock. Other threads
 * influence the step through pending tickets, or through idle holds when the host sends no blocks.
 * waitForSuspension polls for the resulting silence, and runOnThreadWhenSilent combines ticket,
 * wait and release around one job. Thread identities decide who may wait, who renders during an
 * export and who holds a lock.
 */
#include "KillStateHandler.h"

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"

namespace quor
{

namespace
{
uint32_t nowMs() noexcept
{
    return juce::Time::getMillisecondCounter();
}

bool isBackgroundKind (int kind) noexcept
{
    return kind == KillStateHandler::SampleLoadingThread || kind == KillStateHandler::ScriptingThread;
}
} // namespace

// The atomic arrays have no initialisers in the class, so they are filled here. A zeroed holder
// entry would read as MessageThread (0) rather than Free (7).
KillStateHandler::KillStateHandler (MainController& owner) : mc (owner)
{
    for (auto& h : lockHolders)
        h.store (Free);

    for (auto& o : lockOwners)
        o.store (ThreadIdentity::none);

    for (auto& a : audioThreads)
        a.store (ThreadIdentity::none);

    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread.store (ThreadIdentity::current());
}

KillStateHandler::~KillStateHandler() = default;

//==============================================================================
bool KillStateHandler::advanceKillState() noexcept
{
    // Published before anything is read, so a job claiming an idle host sees this block.
    blockInProgress.store (true);
    anyBlockSeen.store (true);

    // Listed before the state step, so that getCurrentThread already answers AudioThread for
    // whatever this block calls.
    addAudioThreadId();

    if (! initialised.load())
    {
        // Only Init moves to AudioRunning. If requestShutdown ran before the first block, the
        // exchange fails and ShutdownRequested stays in force.
        int expected = Init;
        state.compare_exchange_strong (expected, AudioRunning);
        initialised.store (true);
    }

    const bool isExport = isExportThread();

    // A background job is running because the host had gone quiet. The state goes to Suspended
    // without a fade, as no block was being heard, and the return comes before the switch could
    // start a fade-in for lack of tickets. Shutdown states are left alone and reach the switch.
    if (idleHolds.load() > 0)
    {
        auto s = state.load();

        if (s == AudioRunning || s == FadingOut || s == FadingIn)
            state.exchange (Suspended);

        if (state.load() == Suspended)
            return isExport;
    }

    switch (state.load())
    {
        // The step sets the state that handleKillState then applies to this same block. With a
        // ticket requested while running, block 1 becomes FadingOut and is ramped down, and block
        // 2 becomes Suspended and is cleared. Once the last ticket is back, the next block becomes
        // FadingIn and the one after it AudioRunning.
        case AudioRunning:
            if (! hasNoPendingTickets())
                state.exchange (FadingOut);
            return true;

        case FadingOut:
            // The fade-out block was the last one heard: from here on only the export
            // thread renders.
            state.exchange (Suspended);
            return isExport;

        // Tickets are not looked at here, so one requested during the fade-in takes effect one
        // block later, from AudioRunning.
        case FadingIn:
            state.exchange (AudioRunning);
            return true;

        case Suspended:
            if (hasNoPendingTickets())
            {
                state.exchange (FadingIn);
                return true;
            }
            return isExport;

        case ShutdownRequested:
        {
            // Sounding voices keep rendering, so the shutdown completes in the first block that
            // finds none active, or at once when there is no root.
            auto* root = mc.getMainSynthChain();

            if (root != nullptr && root->areVoicesActive())
                return true;

            completeShutdown();
            return false;
        }

        default:
            return false;
    }
}

bool KillStateHandler::handleKillState (juce::AudioBuffer<float>& buffer) const noexcept
{
    // Reads the state after advanceKillState has moved it, so it must come second in a block. The
    // ramps span the whole buffer, which makes a fade exactly one block long whatever its size.
    switch (state.load())
    {
        case FadingOut:
            buffer.applyGainRamp (0, buffer.getNumSamples(), 1.0f, 0.0f);
            return true;

        case FadingIn:
            buffer.applyGainRamp (0, buffer.getNumSamples(), 0.0f, 1.0f);
            return true;

        case Suspended:
            buffer.clear();
            return false;

        default:
            return true;
    }
}

void KillStateHandler::endOfBlock() noexcept
{
    // The time is stored before the flag is cleared. hostIsIdle reads them in the opposite order,
    // so once it sees no block in progress it also sees this block's end and not an older one.
    lastBlockEndMs.store (nowMs());
    blockInProgress.store (false);
}

//==============================================================================
uint16_t KillStateHandler::requestTicket()
{
    ReadWriteSpinLock::ScopedWriteLock sl (ticketLock);

    const auto n = numTickets.load();

    if (n >= maxPendingTickets)
        return 0;

    // The cast wraps the count: after 65535 the sum 65536 becomes 0, which means "no ticket", so 1
    // is used instead.
    auto ticket = (uint16_t) (lastTicket + 1);

    if (ticket == 0)
        ticket = 1;

    lastTicket = ticket;
    pendingTickets[(size_t) n] = ticket;
    numTickets.store (n + 1);
    return ticket;
}

bool KillStateHandler::returnTicket (uint16_t ticket)
{
    if (ticket == 0)
        return false;

    ReadWriteSpinLock::ScopedWriteLock sl (ticketLock);

    const auto n = numTickets.load();

    for (int i = 0; i < n; ++i)
    {
        if (pendingTickets[(size_t) i] != ticket)
            continue;

        // The last entry fills the gap, which keeps the first numTickets entries dense but not in
        // order: returning 5 from 5, 6, 7 leaves 7, 6. If the ticket is itself the last entry, it
        // is copied onto itself and then zeroed.
        pendingTickets[(size_t) i] = pendingTickets[(size_t) n - 1];
        pendingTickets[(size_t) n - 1] = 0;
        numTickets.store (n - 1);
        return true;
    }

    return false;
}

bool KillStateHandler::hasNoPendingTickets() const noexcept
{
    // Only tries the lock, because the audio thread asks this in each running or suspended block
    // and must not wait for a writer. The cost of a wrong guess is small: a fade-out starts early
    // or the silence lasts one block longer.
    ReadWriteSpinLock::ScopedTryReadLock sl (ticketLock);

    if (sl.entered || ticketLock.writeAccessIsLockedByCurrentThread())
        return numTickets.load() == 0;

    return false; // a writer is busy: count it as pending
}

//==============================================================================
KillStateHandler::TargetThread KillStateHandler::getCurrentThread() const noexcept
{
    const auto thread = ThreadIdentity::current();

    // The audio list is checked first, so a thread that is listed there counts as AudioThread even
    // if it is also registered as the loading or scripting thread. It has to leave the list to be
    // seen as the other kind.
    if (isAudioThreadId (thread))
        return AudioThread;

    if (thread == sampleLoadingThread.load())
        return SampleLoadingThread;

    if (thread == scriptingThread.load())
        return ScriptingThread;

    if (isMessageThread())
        return MessageThread;

    return UnknownThread;
}

bool KillStateHandler::isMessageThread() const noexcept
{
    if (const auto known = messageThread.load(); known != ThreadIdentity::none)
        return ThreadIdentity::current() == known;

    // A handler made off JUCE's message thread (a plug-in's, where the host's thread becomes the
    // message thread later) asks JUCE's message manager for its thread as JUCE's own check of a
    // locked message manager does, without the lock its isThisTheMessageThread takes: the audio
    // thread asks this on its first block and whenever it asks which thread it is. JUCE knows
    // that thread by the system's id only.
    if (auto* manager = juce::MessageManager::getInstanceWithoutCreating())
        return juce::Thread::getCurrentThreadId() == manager->getCurrentMessageThread();

    return false;
}

bool KillStateHandler::isAudioThreadId (ThreadIdentity::Number thread) const noexcept
{
    const auto n = numAudioThreads.load();

    for (int i = 0; i < n; ++i)
        if (audioThreads[(size_t) i].load() == thread)
            return true;

    return false;
}

void KillStateHandler::appendAudioThreadId (ThreadIdentity::Number thread) noexcept
{
    if (thread == ThreadIdentity::none || isAudioThreadId (thread))
        return;

    const auto n = numAudioThreads.load();

    if (n >= maxAudioThreads)
    {
        // Numbers never come back, so a full list holds ended threads: the one listed longest
        // gives way (a thread of it that still runs lists itself again at its next block).
        audioThreads[(size_t) (nextReplacedAudioThread.fetch_add (1) % (unsigned) maxAudioThreads)].store (thread);
        return;
    }

    // The entry is written before the count grows, so a reader going by numAudioThreads does not
    // meet an unfilled slot.
    audioThreads[(size_t) n].store (thread);
    numAudioThreads.store (n + 1);
}

void KillStateHandler::removeAudioThreadId (ThreadIdentity::Number thread) noexcept
{
    const auto n = numAudioThreads.load();

    for (int i = 0; i < n; ++i)
    {
        if (audioThreads[(size_t) i].load() != thread)
            continue;

        // Moving the last entry into the gap keeps the list dense, as isAudioThreadId reads only
        // the first numAudioThreads entries.
        audioThreads[(size_t) i].store (audioThreads[(size_t) n - 1].load());
        audioThreads[(size_t) n - 1].store (ThreadIdentity::none);
        numAudioThreads.store (n - 1);
        return;
    }
}

bool KillStateHandler::removeCurrentAudioThreadId() noexcept
{
    const auto thread = ThreadIdentity::current();

    if (! isAudioThreadId (thread))
        return false;

    removeAudioThreadId (thread);
    return true;
}

void KillStateHandler::addAudioThreadId() noexcept
{
    const auto thread = ThreadIdentity::current();

    // Every block asks: a known audio thread is answered from the list alone.
    if (isAudioThreadId (thread) || isMessageThread())
        return;

    appendAudioThreadId (thread);
}

void KillStateHandler::setAudioExportThread (ThreadIdentity::Number thread) noexcept
{
    const auto current = exportThread.load();

    if (thread == current)
        return;

    // The former export thread leaves the list along with its role. Otherwise it would still count
    // as an audio thread after the render and could not wait for silence as a background thread.
    if (current != ThreadIdentity::none)
        removeAudioThreadId (current);

    exportThread.store (thread);

    if (thread != ThreadIdentity::none)
        appendAudioThreadId (thread);
}

//==============================================================================
bool KillStateHandler::isActive() const noexcept
{
    return initialised.load() && ! stateRestoreFlag.load() && state.load() != ShutdownComplete;
}

bool KillStateHandler::isAudioRunning() const noexcept
{
    // Relies on the order of the State values: running and both fades (2 to 4) lie below Suspended
    // (5), the shutdown states above it.
    return isActive() && state.load() < Suspended;
}

void KillStateHandler::requestShutdown() noexcept
{
    // Only asks for the shutdown. The next advanceKillState finishes it once the voices have
    // ended, so a host that sends no more blocks leaves the state at ShutdownRequested.
    state.exchange (ShutdownRequested);
}

void KillStateHandler::completeShutdown() noexcept
{
    // The voices are reset under the audio lock, and ShutdownComplete is published only
    // afterwards, so whoever reads that state finds the reset done.
    LockHelpers::ScopedTypeLock sl (mc, LockHelpers::AudioLock);

    if (auto* root = mc.getMainSynthChain())
        root->resetAllVoices();

    state.exchange (ShutdownComplete);
}

bool KillStateHandler::isGuardActive() const noexcept
{
    return mc.getMainSynthChain() != nullptr && numAudioThreads.load() > 0;
}

void KillStateHandler::warn (int operation) const
{
    // JUCE's DBG prints in debug builds only, so a release build stays quiet here even with
    // reporting switched on.
    if (reportIllegalCalls.load())
        DBG ("Illegal call in audio thread detected: \n" + getOperationName (operation));
    else
        juce::ignoreUnused (operation);
}

juce::String KillStateHandler::getOperationName (int operation)
{
    switch (operation)
    {
        case ProcessorInsertion: return "Processor insertion";
        case ProcessorDestructor: return "Processor destructor";
        case ValueTreeOperation: return "ValueTree operation";
        case SampleCreation: return "Sample creation";
        case SampleDeletion: return "Sample deletion";
        case IteratorCreation: return "Iterator creation";
        case ScriptCompilation: return "Script compilation";
        default: return {};
    }
}

//==============================================================================
bool KillStateHandler::hostIsIdle() const noexcept
{
    if (! anyBlockSeen.load() || blockInProgress.load())
        return false;

    // The block's end is read before the clock: a block that ends in between must not make
    // "now" look older than it and the unsigned difference wrap to a huge idle time. The
    // signed difference also survives the counter's wrap after 49 days.
    const auto lastEnd = lastBlockEndMs.load();
    // With a last end at 1000 ms, a clock of 1100 gives 100, which is not yet idle, and 1101 is.
    // Across the wrap, an end at 4294967290 and a clock of 110 give 116, so the host is idle.
    const auto sinceLastBlock = (int32_t) (nowMs() - lastEnd);
    return sinceLastBlock > idleHostMilliseconds;
}

// Takes no ticket itself. A caller that needs the silence to last must hold one, since Suspended
// otherwise fades back in at the next block.
bool KillStateHandler::waitForSuspension (int* timeoutCell)
{
    const auto kind = getCurrentThread();

    if (! isBackgroundKind (kind))
        return false;

    const int timeout = timeoutCell != nullptr ? *timeoutCell : defaultSuspensionTimeoutMs;
    // The default of 1000 ms gives 1000 / 20 + 10 = 60 sleeps, so the wait lasts about 1200 ms
    // before it fails. A zero or negative time-out still allows 10 polls.
    const int maxPolls = juce::jmax (0, timeout) / suspensionPollMs + 10;

    auto takeIdleHold = [this, kind]
    {
        if (! hostIsIdle())
            return false;

        // The hold is published before blockInProgress is read again. A block starting after
        // hostIsIdle answered therefore either sees the hold and stays silent, or is seen here and
        // the hold is given back.
        idleHolds.fetch_add (1);
        idleHeldBy[kind == SampleLoadingThread ? 0 : 1].store (true);

        // The audio side publishes its block first and then looks at the holds.
        if (! blockInProgress.load())
            return true;

        releaseSuspension();
        return false;
    };

    for (int poll = 0;; ++poll)
    {
        if (state.load() == Suspended || ! isActive())
        {
            if (timeoutCell != nullptr)
                *timeoutCell = poll * maxPolls;

            return true;
        }

        if (takeIdleHold())
        {
            if (timeoutCell != nullptr)
                *timeoutCell = poll * maxPolls;

            return true;
        }

        if (poll >= maxPolls)
            return false;

        juce::Thread::sleep (suspensionPollMs);
    }
}

void KillStateHandler::releaseSuspension() noexcept
{
    const auto kind = getCurrentThread();

    if (! isBackgroundKind (kind))
        return;

    // The exchange makes this harmless when no hold was taken, for instance when the wait ended on
    // Suspended: the count drops only if this thread kind's flag was set.
    if (idleHeldBy[kind == SampleLoadingThread ? 0 : 1].exchange (false))
        idleHolds.fetch_sub (1);
}

bool KillStateHandler::runOnThreadWhenSilent (Dispatchable* target, const Dispatchable::Function& f, TargetThread targetThread)
{
    // With no audio to race, the function runs at once on the calling thread, whatever the target
    // thread is.
    if (! isActive())
    {
        f (target);
        return true;
    }

    // On the target thread a ticket is taken even when the audio is already suspended:
    // someone else's ticket could come back while the job runs.
    const auto current = getCurrentThread();

    if (isBackgroundKind (current) && current == targetThread)
    {
        // The ticket is requested before the wait, as it is what drives the audio to Suspended. It
        // lives to the end of this block, so it outlasts both the job and the release of an idle
        // hold.
        SuspendHelpers::ScopedTicket ticket (&mc);

        if (ticket.getTicket() == 0 || ! waitForSuspension())
        {
            juce::Logger::writeToLog ("A job that needs silence was not run: the audio did not go silent");
            return false;
        }

        f (target);
        releaseSuspension();
        return true;
    }

    // Only jobs for the loading thread are handed on. For other targets the function is neither
    // run nor kept, and false is the answer in both cases.
    if (targetThread == SampleLoadingThread)
        mc.getSampleManager().addDeferredFunction (target, f);

    return false;
}

//==============================================================================
void KillStateHandler::setLockState (int lockType, bool locked) noexcept
{
    if (lockType < 0 || lockType >= LockHelpers::numLockTypes)
        return;

    if (locked)
    {
        // The identity is kept beside the kind because several threads can share a kind: two audio
        // threads both store AudioThread, and only the identity tells which of them holds the
        // lock.
        lockOwners[(size_t) lockType].store (ThreadIdentity::current());
        lockHolders[(size_t) lockType].exchange (getCurrentThread());
    }
    else
    {
        lockHolders[(size_t) lockType].exchange (Free);
        lockOwners[(size_t) lockType].store (ThreadIdentity::none);
    }
}

int KillStateHandler::getLockHolderKind (int lockType) const noexcept
{
    if (lockType < 0 || lockType >= LockHelpers::numLockTypes)
        return Free;

    return lockHolders[(size_t) lockType].load();
}

bool KillStateHandler::isLockHeldByCurrentThread (int lockType) const noexcept
{
    if (lockType < 0 || lockType >= LockHelpers::numLockTypes)
        return false;

    return lockOwners[(size_t) lockType].load() == ThreadIdentity::current();
}

} // namespace quor
