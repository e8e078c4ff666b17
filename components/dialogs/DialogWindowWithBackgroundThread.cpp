#include "DialogWindowWithBackgroundThread.h"

#include "components/look_and_feel/AlertWindowLookAndFeel.h"
#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "tools/platform/WindowScreen.h"

namespace quor
{

DialogWindowWithBackgroundThread::LoadingThread::LoadingThread (DialogWindowWithBackgroundThread& d)
    : juce::Thread (d.getName()), dialog (&d)
{
}

void DialogWindowWithBackgroundThread::LoadingThread::run()
{
    DialogWindowWithBackgroundThread* d = nullptr;

    {
        std::lock_guard<std::mutex> sl (dialogLock);
        d = dialog;
    }

    if (d != nullptr)
        d->run();

    std::lock_guard<std::mutex> sl (dialogLock);

    if (dialog != nullptr)
    {
        dialog->triggerAsyncUpdate();
        return;
    }

    if (released)
    {
        // Nobody owns this thread any more: it goes once its run has fully returned.
        auto* self = this;
        juce::MessageManager::callAsync ([self]
        {
            self->waitForThreadToExit (-1);
            delete self;
        });
    }
}

void DialogWindowWithBackgroundThread::LoadingThread::release()
{
    std::lock_guard<std::mutex> sl (dialogLock);
    dialog = nullptr;
    released = true;
}

//==============================================================================

bool DialogWindowWithBackgroundThread::canOpen (const juce::String& title)
{
    return WindowScreen::isAvailableFor (title);
}

DialogWindowWithBackgroundThread::DialogWindowWithBackgroundThread (const juce::String& title)
    : juce::AlertWindow (title, {}, juce::MessageBoxIconType::NoIcon),
      laf (std::make_unique<AlertWindowLookAndFeel>())
{
    juce::WeakReference<DialogWindowWithBackgroundThread> self (this);

    logFunction = [self] (const juce::String& message)
    {
        if (auto* d = self.get(); d != nullptr && ! d->isReporting)
            d->setStatusTextFromThread (message);
    };

    progressCopier.startTimerHz (30);
    setLookAndFeel (laf.get());
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff222222));
    setColour (juce::AlertWindow::textColourId, juce::Colours::white);

    juce::Timer::callAfterDelay (200, [self]
    {
        if (self != nullptr)
            if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                focused->giveAwayKeyboardFocus();
    });
}

DialogWindowWithBackgroundThread::~DialogWindowWithBackgroundThread()
{
    cancelPendingUpdate();
    stopThread();
    finishCallback = nullptr;
    setLookAndFeel (nullptr);
    laf.reset();
    logFunction = nullptr;
    masterReference.clear();
}

void DialogWindowWithBackgroundThread::addStatusRowsAndButtons (bool addOKButton)
{
    for (auto* c : getChildren())
        GlobalQuorLookAndFeel::setDefaultColours (*c);

    addTextEditor ("state", {}, "Status");
    getTextEditor ("state")->setReadOnly (true);
    addProgressBarComponent (shownValues.front().shown);

    if (addOKButton)
        addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));

    addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    for (auto* name : { "OK", "Cancel" })
        if (auto* b = getButton (name))
            b->addListener (this);
}

double& DialogWindowWithBackgroundThread::getShownValueOf (const std::atomic<double>& value)
{
    shownValues.push_back ({ &value, value.load() });
    return shownValues.back().shown;
}

void DialogWindowWithBackgroundThread::ProgressCopier::timerCallback()
{
    for (auto& v : values)
        v.shown = v.source->load();
}

juce::Button* DialogWindowWithBackgroundThread::getButton (const juce::String& name) const
{
    for (auto* c : getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getName() == name)
            return b;

    return nullptr;
}

void DialogWindowWithBackgroundThread::setStatusTextFromThread (const juce::String& message)
{
    // From the loading thread the lock is given up when that thread is asked to exit.
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    if (! mml.lockWasGained())
        return;

    if (auto* state = getTextEditor ("state"))
        state->setText (message, juce::dontSendNotification);

    if (logFunction)
    {
        const juce::ScopedValueSetter<bool> reporting (isReporting, true);
        logFunction (message);
    }
}

void DialogWindowWithBackgroundThread::runThread()
{
    stopThread();
    thread = std::make_unique<LoadingThread> (*this);
    thread->startThread();
}

void DialogWindowWithBackgroundThread::stopThread()
{
    if (thread == nullptr)
        return;

    thread->signalThreadShouldExit();
    thread->notify();

    if (thread->waitForThreadToExit (timeoutMs))
    {
        thread.reset();
        return;
    }

    // Still running after the time-out: never delete a running thread.
    thread.release()->release();
}

void DialogWindowWithBackgroundThread::resetThread()
{
    resetPending = true;

    if (thread != nullptr)
        thread->signalThreadShouldExit();
}

void DialogWindowWithBackgroundThread::closeLater()
{
    juce::WeakReference<DialogWindowWithBackgroundThread> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (auto* d = self.get())
            d->destroy();
    });
}

void DialogWindowWithBackgroundThread::buttonClicked (juce::Button* b)
{
    const auto name = b->getName();

    if (name == "OK")
    {
        if (checkConditionsBeforeStartingThread() && thread == nullptr)
            runThread();
    }
    else if (name == "Cancel")
    {
        closing = true;
        stopThread();
        cancelPendingUpdate();
        closeLater();
    }
    else
    {
        resultButtonClicked (name);
    }
}

void DialogWindowWithBackgroundThread::handleAsyncUpdate()
{
    if (closing)
        return;

    if (resetPending)
    {
        resetPending = false;
        thread.reset();
        return;
    }

    threadFinished();

    if (finishCallback)
        finishCallback();

    destroy();
}

} // namespace quor
