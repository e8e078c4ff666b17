/*
 * Runs long jobs one at a time on their own threads while the message thread shows their progress.
 * A queued job is started by an asynchronous update, which first puts its window into the overlay
 * and then starts the thread and the status timer. The timer notices that the thread has ended and
 * hands the job to the holder, which deletes it and posts the update for the next. The status text
 * is the only data the job's thread and the message thread exchange here, and a lock guards it.
 */
#include "components/dialogs/ThreadWithQuasiModalProgressWindow.h"

#include "core/main_controller/MainController.h"
#include "tools/platform/WindowScreen.h"
#include "tools/threading/ThreadStopping.h"

namespace quor
{

// ==== Job ======================================================================

ThreadWithQuasiModalProgressWindow::ThreadWithQuasiModalProgressWindow (const juce::String& title, Holder& h, int timeoutMs)
    : juce::Thread (title),
      stopTimeoutMs (timeoutMs),
      holder (&h)
{
    // JUCE's alert window lays itself out on a screen as it is made: without one the job runs
    // without it and its status goes to the log.
    if (! WindowScreen::isAvailable())
        return;

    window = std::make_unique<juce::AlertWindow> (title, juce::String(), juce::MessageBoxIconType::NoIcon);
    window->addButton ("Cancel", 0);
}

ThreadWithQuasiModalProgressWindow::~ThreadWithQuasiModalProgressWindow()
{
    // The timer stops first so that no tick can use the window during teardown, and the thread
    // ends before the members it writes to are destroyed.
    stopTimer();
    quor::stopThreadWithoutKilling (*this, stopTimeoutMs);
    window.reset();
}

void ThreadWithQuasiModalProgressWindow::jobFinished()
{
    holder->jobFinished (this);
}

void ThreadWithQuasiModalProgressWindow::setStatusMessage (const juce::String& text)
{
    const juce::ScopedLock sl (statusLock);
    statusText = text;
}

juce::String ThreadWithQuasiModalProgressWindow::getStatusMessage() const
{
    const juce::ScopedLock sl (statusLock);
    return statusText;
}

void ThreadWithQuasiModalProgressWindow::copyStatusToWindow()
{
    // The text is copied out under the lock, which is free again before the window lays itself
    // out, so the job's thread does not wait for that.
    const auto status = getStatusMessage();

    if (window == nullptr)
    {
        // Only a changed, non-empty status is logged. An empty one still replaces the shown
        // status, so if separate ticks see "A", "" and "A", "A" is logged twice.
        if (status != shownStatus && status.isNotEmpty())
            juce::Logger::writeToLog (getThreadName() + ": " + status);

        shownStatus = status;
        return;
    }

    shownStatus = status;
    window->setMessage (shownStatus);
}

void ThreadWithQuasiModalProgressWindow::start()
{
    // A thread that already runs only gets its priority set; the body is not started a second
    // time.
    if (isThreadRunning())
        setPriority (juce::Thread::Priority::normal);
    else
        startThread (juce::Thread::Priority::normal);

    running = true;
    startTimer (statusIntervalMs);
    copyStatusToWindow();
}

void ThreadWithQuasiModalProgressWindow::timerCallback()
{
    if (isThreadRunning())
    {
        copyStatusToWindow();
        return;
    }

    // The timer stops before the hand-over so that the end is reported once. The running flag is
    // cleared before jobFinished because the members may be gone when that call returns.
    stopTimer();
    stopThread (stopTimeoutMs);
    running = false;
    jobFinished(); // may delete this job
}

// ==== Overlay ==================================================================

ThreadWithQuasiModalProgressWindow::Overlay::Overlay (std::unique_ptr<juce::LookAndFeel> lookAndFeel)
    : laf (std::move (lookAndFeel))
{
    setLookAndFeel (laf.get());
    setInterceptsMouseClicks (true, true);

    // The bar keeps a reference to overallProgress, not a copy, so the value must outlive the bar;
    // the member order sees to that.
    progressBar = std::make_unique<juce::ProgressBar> (overallProgress);
    addAndMakeVisible (*progressBar);
    progressBar->setLookAndFeel (laf.get());
    progressBar->setOpaque (true);
}

ThreadWithQuasiModalProgressWindow::Overlay::~Overlay()
{
    // The shown window belongs to its job: it only leaves the overlay here.
    if (auto* window = dialog.getComponent())
        window->removeComponentListener (this);

    // The bar and the overlay must let go of the look-and-feel before the member that owns it is
    // destroyed.
    removeAllChildren();
    progressBar->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void ThreadWithQuasiModalProgressWindow::Overlay::setDialog (juce::Component* window)
{
    toFront (false);
    setVisible (window != nullptr);

    if (auto* previous = dialog.getComponent())
        previous->removeComponentListener (this);

    dialog = window;

    // With null, the old window stays a child of the hidden overlay until its job deletes it; a
    // JUCE component leaves its parent when it is destroyed.
    if (window == nullptr)
        return;

    window->addComponentListener (this);

    window->toFront (false);
    // Clearing the children drops the previous window and also the bar, so both are added again,
    // the bar last and thus in front. Adding positions nothing, hence the layout call at the end.
    removeAllChildren();
    addAndMakeVisible (window);
    addAndMakeVisible (*progressBar);
    resized();
}

void ThreadWithQuasiModalProgressWindow::Overlay::resized()
{
    auto* window = dialog.getComponent();

    if (window == nullptr)
        return;

    // The size is passed back unchanged, so the listener sees a move only and does not call this
    // again. In a 1000 x 600 overlay, a 400 x 150 window lands at (300, 225) and the bar at y =
    // 225 + 150 + 20 = 395.
    window->centreWithSize (window->getWidth(), window->getHeight());
    progressBar->setBounds (window->getX(), window->getBottom() + progressBarGap, window->getWidth(), progressBarHeight);
}

void ThreadWithQuasiModalProgressWindow::Overlay::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        resized();
}

void ThreadWithQuasiModalProgressWindow::Overlay::resetProgress() noexcept
{
    numJobsShown = 0;
    maxQueueLength = 0;
    overallProgress = 0.0;
}

// ==== Holder ===================================================================

ThreadWithQuasiModalProgressWindow::Holder::~Holder()
{
    // An update still pending must not reach a holder that is being destroyed.
    cancelPendingUpdate();
    cancelAllJobs();
}

ThreadWithQuasiModalProgressWindow::Holder* ThreadWithQuasiModalProgressWindow::Holder::getFor (MainController* mc)
{
    return dynamic_cast<Holder*> (mc);
}

void ThreadWithQuasiModalProgressWindow::Holder::addJob (std::unique_ptr<ThreadWithQuasiModalProgressWindow> job)
{
    if (job == nullptr)
        return;

    jobs.add (job.release());

    // Only the job that ends up alone needs a push; later ones are started from jobFinished. Since
    // the start is asynchronous, jobs added in one go are all queued before the first is shown and
    // count towards its progress.
    if (jobs.size() == 1)
        triggerAsyncUpdate();
}

void ThreadWithQuasiModalProgressWindow::Holder::setOverlay (Overlay* o)
{
    overlay = o;
}

void ThreadWithQuasiModalProgressWindow::Holder::addJobListener (Listener* l)
{
    listeners.addIfNotAlreadyThere (l);
}

void ThreadWithQuasiModalProgressWindow::Holder::removeJobListener (Listener* l)
{
    listeners.removeAllInstancesOf (l);
}

template <class F>
void ThreadWithQuasiModalProgressWindow::Holder::callListeners (F&& f)
{
    // A copy: a listener may remove itself (or die) in its callback.
    const auto copy = listeners;

    // A listener deleted by an earlier callback leaves a null weak reference and is skipped. One
    // that was merely removed during the round is still called.
    for (const auto& l : copy)
        if (auto* listener = l.get())
            f (*listener);
}

void ThreadWithQuasiModalProgressWindow::Holder::showCurrentJob()
{
    auto* o = overlay.getComponent();
    auto* job = jobs.getFirst();

    if (o == nullptr || job == nullptr || job->getWindow() == nullptr)
        return;

    // The longest queue seen is the denominator, and the bar counts the jobs shown before this
    // one. Three jobs queued together show 0/3, 1/3 and 2/3, because the maximum stays 3 while the
    // queue shrinks.
    o->maxQueueLength = juce::jmax (o->maxQueueLength, jobs.size());
    o->overallProgress = o->maxQueueLength > 0 ? (double) o->numJobsShown / (double) o->maxQueueLength : 0.0;
    ++o->numJobsShown;

    for (auto* child : job->getWindow()->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->addListener (this);
            break;
        }
    }

    o->setDialog (job->getWindow());
}

void ThreadWithQuasiModalProgressWindow::Holder::hideOverlay()
{
    if (auto* o = overlay.getComponent())
    {
        o->setDialog (nullptr);
        o->resetProgress();
    }
}

void ThreadWithQuasiModalProgressWindow::Holder::handleAsyncUpdate()
{
    // The queue may have been cancelled between the request and this call. Without a window or
    // overlay showCurrentJob does nothing, yet the job still starts.
    if (auto* job = jobs.getFirst())
    {
        showCurrentJob();
        job->start();
    }
}

void ThreadWithQuasiModalProgressWindow::Holder::jobFinished (ThreadWithQuasiModalProgressWindow* job)
{
    jassert (job == jobs.getFirst());
    // This deletes the job, whose timer callback is still on the call stack, so neither this
    // method nor the callback may use it from here on.
    jobs.removeObject (job);

    if (! jobs.isEmpty())
    {
        callListeners ([] (Listener& l) { l.jobQueueAdvanced(); });
        triggerAsyncUpdate();
        return;
    }

    // A listener may queue a new job here: its start is asynchronous, so the overlay is hidden and
    // its counters reset before that job is shown.
    callListeners ([] (Listener& l) { l.jobQueueEmptied(); });
    hideOverlay();
}

void ThreadWithQuasiModalProgressWindow::Holder::buttonClicked (juce::Button*)
{
    // The button dies with its window here; the button's own click handling bails out.
    cancelAllJobs();
}

void ThreadWithQuasiModalProgressWindow::Holder::cancelAllJobs()
{
    // Listeners are told while the jobs are still in the queue, and the overlay releases the
    // window before the jobs delete it. Clearing runs each job's destructor, which may block the
    // message thread while a body winds down. An update left pending then finds an empty queue.
    callListeners ([] (Listener& l) { l.jobQueueEmptied(); });
    hideOverlay();
    jobs.clear();
}

} // namespace quor
