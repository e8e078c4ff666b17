#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

class MainController;

/** A long job with its own small progress window: the body (run) executes on the job's own
    thread and reports through setStatusMessage; a timer copies the status into the window
    every 100 ms and, once the body has returned, hands the job back to its holder.

    Jobs run one after another through a Holder (the main controller implements it, see
    Holder::getFor); while one runs, the editor's Overlay shows its window over the interface
    with an overall progress bar.

    Thread contract: construction, destruction, the timer and jobFinished on the message
    thread; run on the job's thread, which writes only the status text (under the status
    lock). The body polls threadShouldExit: stopping waits the stop time-out for it.
*/
class ThreadWithQuasiModalProgressWindow : public juce::Thread,
                                           private juce::Timer
{
public:
    class Holder;
    class Overlay;

    static constexpr int statusIntervalMs = 100;
    static constexpr int defaultStopTimeoutMs = 6000;

    /** The window has the title, an empty message and a "Cancel" button. Without a screen
        (WindowScreen) there is no window: the job runs the same and each new status goes to
        the log as "<title>: <status>". */
    ThreadWithQuasiModalProgressWindow (const juce::String& title, Holder& holder, int stopTimeoutMs = defaultStopTimeoutMs);

    /** Stops the thread with the stop time-out and deletes the window. A subclass whose body
        uses its own members stops the thread in its own destructor first. */
    ~ThreadWithQuasiModalProgressWindow() override;

    /** Called once the body has returned; the base hands the job back to its holder, which
        deletes it (nothing may touch the job afterwards). */
    virtual void jobFinished();

    /** From the body: the text the window shows from its next status copy. */
    void setStatusMessage (const juce::String& text);
    juce::String getStatusMessage() const;

    /** The job's window; null without a screen. */
    juce::AlertWindow* getWindow() noexcept { return window.get(); }

    /** The status the window shows now (message thread). */
    const juce::String& getShownStatus() const noexcept { return shownStatus; }
    bool isRunning() const noexcept { return running; }

private:
    friend class Holder;

    /** The holder's start of this job: thread, status timer, first status copy. */
    void start();
    void copyStatusToWindow();
    void timerCallback() override;

    std::unique_ptr<juce::AlertWindow> window;
    juce::String statusText;
    juce::CriticalSection statusLock;
    juce::String shownStatus; // message thread
    int stopTimeoutMs;
    bool running = false;
    Holder* holder;

    JUCE_DECLARE_NON_COPYABLE (ThreadWithQuasiModalProgressWindow)
};

/** The editor's cover while a job runs: blocks the mouse over the editor and shows the
    current job's window centred with the overall progress bar 20 px below it. Draws
    nothing itself. Message thread only.
*/
class ThreadWithQuasiModalProgressWindow::Overlay : public juce::Component,
                                                    private juce::ComponentListener
{
public:
    static constexpr int progressBarGap = 20;
    static constexpr int progressBarHeight = 24;

    /** The look-and-feel (the program's alert look) is owned and given to the bar. */
    explicit Overlay (std::unique_ptr<juce::LookAndFeel> lookAndFeel);
    ~Overlay() override;

    /** Visible exactly with a window, which then becomes its only child beside the bar. */
    void setDialog (juce::Component* window);

    void paint (juce::Graphics&) override {}
    void resized() override;

    juce::Component* getDialog() const noexcept { return dialog.getComponent(); }
    juce::ProgressBar& getProgressBar() noexcept { return *progressBar; }
    double getOverallProgress() const noexcept { return overallProgress; }

private:
    friend class Holder;

    void resetProgress() noexcept;

    /** A window that lays itself out anew (a longer status) is centred again, the bar under it. */
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    int numJobsShown = 0;
    int maxQueueLength = 0;
    std::unique_ptr<juce::LookAndFeel> laf;
    juce::Component::SafePointer<juce::Component> dialog;
    double overallProgress = 0.0; // read by the bar's timer, written here: both message thread
    std::unique_ptr<juce::ProgressBar> progressBar;
};

/** The queue of jobs: the job at index 0 runs, the others wait. A click on the first text
    button of a job's window (its "Cancel") or the holder's destruction cancels them all.
    The overlay and the listeners are held weakly. Message thread only.
*/
class ThreadWithQuasiModalProgressWindow::Holder : public juce::Button::Listener,
                                                   public juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A job finished and another follows. */
        virtual void jobQueueAdvanced() {}

        /** The last job finished, or the queue was cancelled. */
        virtual void jobQueueEmptied() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    Holder() = default;
    ~Holder() override;

    /** The holder a main controller implements, or null. */
    static Holder* getFor (MainController* mc);

    /** Queues the job; the first job of an empty queue starts asynchronously. */
    void addJob (std::unique_ptr<ThreadWithQuasiModalProgressWindow> job);

    void setOverlay (Overlay* overlay);
    Overlay* getOverlay() const noexcept { return overlay.getComponent(); }

    void addJobListener (Listener* l);
    void removeJobListener (Listener* l);

    /** Tells the listeners, hides the overlay and deletes every queued job. */
    void cancelAllJobs();

    int getNumJobs() const noexcept { return jobs.size(); }
    ThreadWithQuasiModalProgressWindow* getCurrentJob() const noexcept { return jobs.getFirst(); }

    /** Starts the current job. */
    void handleAsyncUpdate() override;

    void buttonClicked (juce::Button*) override;

private:
    friend class ThreadWithQuasiModalProgressWindow;

    /** The job at index 0 ended: deletes it and starts the next or hides the overlay. */
    void jobFinished (ThreadWithQuasiModalProgressWindow* job);

    void showCurrentJob();
    void hideOverlay();

    template <class F>
    void callListeners (F&& f);

    juce::OwnedArray<ThreadWithQuasiModalProgressWindow> jobs;
    juce::Component::SafePointer<Overlay> overlay;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE (Holder)
};

} // namespace quor
