#pragma once

#include "components/multipage/factory/Actions.h"

#include <atomic>

namespace quor::multipage::factory
{

/** An action whose work runs on the State's job thread ("Tasks"): a label, a progress bar and
    retry and stop buttons. Performing it queues its job; the job runs the task type's work
    function, reports progress and messages, and on failure marks the element, shows the message
    in its help popup and offers a retry. A new element takes over the queued or finished job of
    an element with the same "ID", so going back and forth keeps a task's state.

    Threads: the element, its buttons and bar live on the message thread. The job's work runs on
    the job thread and reaches elements only through calls posted to the message thread with weak
    references (also the "finished" flag). The progress is a std::atomic<double> written by the
    job thread; the element copies it into the bar's own value on the message thread. */
class BackgroundTask : public Action,
                       private juce::Timer
{
public:
    /** The job of a background task; shared with the State's lists, so it outlives the element. */
    class WaitJob : public State::Job
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<WaitJob>;
        using JobFunction = std::function<juce::Result (WaitJob&)>;

        WaitJob (State& s, const juce::var& description);

        /** Marks the job failed, logs "ERROR: " + message once per run and, on the message thread,
            marks the job's element in every dialog (error class, help popup, retry button). */
        juce::Result abort (const juce::String& message);

        /** The element of this job in the State's first dialog, or null. Message thread, or the
            job thread while the message-thread lock is held. */
        BackgroundTask* getTask() const;

        /** A property of the job's description with "$" names replaced from the global state. */
        juce::String expandProperty (const juce::Identifier& id) const;

        /** expandProperty as a file: an absolute path, else the empty file. */
        juce::File getFileProperty (const juce::Identifier& id) const;

        /** expandProperty of "Source" as a web URL, else an empty URL. */
        juce::URL getURLProperty() const;

        /** Stores a value in the global state under the description's "ID" (nothing without one). */
        void setStateValue (const juce::var& value);

        std::atomic<bool> failed { false };
        JobFunction jobFunction;

    protected:
        juce::Result run() override;

    private:
        void markElementsAsync (bool succeeded, const juce::String& message);

        bool abortedInThisRun = false;
    };

    /** Task types name themselves in getActionDescription() ("Dummy Wait", "CommandLineTask" ...),
        the text of log lines and of the placeholder. */
    BackgroundTask (Dialog& d, int width, const juce::var& description);
    ~BackgroundTask() override;

    void refreshContent() override;
    juce::Result checkState (const juce::var& globalState) override;
    bool hasPendingJob() const override;
    void setActive (bool shouldBeActive) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Queues the job again at the front after a failure (the retry button). */
    void retry();

    /** Stops the job thread and fails the job with "This action was cancelled by the user". */
    void stop();

    WaitJob& getJob() const noexcept { return *job; }
    bool isFinished() const noexcept { return finished; }
    bool isActive() const noexcept { return active; }
    juce::ProgressBar& getProgressBar() noexcept { return *progressBar; }
    QuorShapeButton& getRetryButton() noexcept { return retryButton; }
    QuorShapeButton& getStopButton() noexcept { return stopButton; }
    juce::String getProgressBarText() const { return progressText; }
    juce::String getLabelText() const { return labelText; }

    /** Shows or hides the two buttons and lays the element out again. */
    void showButtons (bool showRetry, bool showStop);

private:
    friend class WaitJob;

    void timerCallback() override;
    void setBarText (const juce::String& text);

    WaitJob::Ptr job;
    bool active = true;
    juce::String labelText, progressText;
    simple_css::FlexboxComponent::SimpleTextDisplay* label = nullptr;
    double shownProgress = 0.0;
    std::unique_ptr<juce::ProgressBar> progressBar;
    QuorShapeButton retryButton, stopButton;
    bool finished = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BackgroundTask)
};

} // namespace quor::multipage::factory
