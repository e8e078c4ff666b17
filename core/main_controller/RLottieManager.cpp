/*
 * Holds the ready state of the animation library as a lock-protected result and forwards library
 * failures to the console.
 */
#include "core/main_controller/RLottieManager.h"
#include "core/main_controller/MainController.h"

namespace quor
{

RLottieManager::RLottieManager() : initResult (juce::Result::fail (getNotInitialisedMessage()))
{
}

RLottieManager::~RLottieManager()
{
    masterReference.clear();
}

juce::String RLottieManager::getNotInitialisedMessage()
{
    return "This Manager is not initialised. Call init() before using it";
}

juce::Result RLottieManager::init()
{
    const juce::SpinLock::ScopedLockType sl (resultLock);
    // A Result carries a String, so an unlocked copy in getInitResult could meet a half-written
    // one. The returned copy is also made before the lock is released.
    initResult = juce::Result::ok();
    return initResult;
}

juce::Result RLottieManager::getInitResult() const
{
    const juce::SpinLock::ScopedLockType sl (resultLock);
    return initResult;
}

QuorRLottieManager::QuorRLottieManager (MainController* mc) : ControlledObject (mc)
{
}

void QuorRLottieManager::reportLibraryFailure (const juce::String& text)
{
    // Without a main controller the text is dropped.
    if (auto* mc = getMainController())
        mc->getConsoleHandler().writeToConsole ("Lottie: " + text, 1);
}

} // namespace quor
