#include "MainController.h"

namespace quor
{

namespace
{
juce::AudioPlayHead::CurrentPositionInfo makeDefaultPosition()
{
    juce::AudioPlayHead::CurrentPositionInfo info;
    info.resetToDefault();
    info.bpm = 120.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.frameRate = juce::AudioPlayHead::fps24;
    return info;
}
} // namespace

MainController::MainController()
    : sampleManager (std::make_unique<SampleManager> (*this))
{
    killStateHandler.setSampleLoadingThreadId (sampleManager->getLoadingThreadId());
    lastPosition = makeDefaultPosition();
    startTimer (undoTransactionIntervalMs);
}

MainController::~MainController()
{
    stopTimer();
    setBeingDeleted();
    sampleManager->stopLoadingThread (5000);
    lockFreeDispatcher.clearQueue();
    masterReference.clear();
    sampleManager.reset();
}

void MainController::timerCallback()
{
    controlUndoManager.beginNewTransaction();
}

juce::AudioPlayHead* MainController::getEnginePlayHead() const
{
    return audioProcessor != nullptr ? audioProcessor->getPlayHead() : nullptr;
}

bool MainController::runWhenSilentOnLoadingThread (Dispatchable* target, const Dispatchable::Function& f)
{
    return killStateHandler.runOnThreadWhenSilent (target, f, KillStateHandler::SampleLoadingThread);
}

juce::CriticalSection& MainController::getLockForType (int lockType)
{
    LockHelpers::CallerState caller;
    caller.isMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    caller.holdsMessageManagerLock = juce::MessageManager::existsAndIsLockedByCurrentThread();

    for (int t = LockHelpers::ScriptLock; t < LockHelpers::numLockTypes; ++t)
        caller.holds[(size_t) t] = killStateHandler.isLockHeldByCurrentThread (t);

    if (auto violation = LockHelpers::findLockOrderViolation (lockType, caller))
        throw *violation;

    return getLockUnchecked (lockType);
}

juce::CriticalSection& MainController::getLockUnchecked (int lockType) noexcept
{
    switch (lockType)
    {
        case LockHelpers::ScriptLock:   return scriptLock;
        case LockHelpers::SampleLock:   return sampleManager->getSampleLock();
        case LockHelpers::IteratorLock: return iteratorLock;
        case LockHelpers::AudioLock:    return audioLock;
        default: break;
    }

    static juce::CriticalSection dummy;
    return dummy;
}

juce::AudioPlayHead::CurrentPositionInfo MainController::getLastPosition() const noexcept
{
    const juce::SpinLock::ScopedLockType sl (positionLock);
    return lastPosition;
}

} // namespace quor
