#pragma once

#include "core/main_controller/ModalBaseWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace quor
{

/** The dialog for work that takes time: an alert window with the subclass's own rows, a
    "Status" row, a progress bar and "OK" / "Cancel", whose task (run) executes on its own
    loading thread and whose result is handed back on the message thread (threadFinished,
    then finishCallback, then the dialog closes itself).

    OK starts the task when checkConditionsBeforeStartingThread agrees and no loading thread
    exists (so pressing it twice starts one thread). Cancel stops the thread and closes the
    dialog without threadFinished. resetThread asks the thread to end and keeps the dialog
    open, so that OK can start the task again.

    Stopping waits timeoutMs for the task to notice the exit request. A task that ignores it
    is never deleted while it runs: its thread is released and deletes itself on the message
    thread once the task returns; it no longer reaches this dialog. Such a task must not use
    the dialog's members once the exit request is set (the dialog may be gone).

    The dialog is a JUCE alert window, which lays itself out on a screen as it is made and
    crashes without one: whoever opens it asks canOpen first.

    Thread contract: the dialog lives on the message thread. The loading thread runs only
    run; it reports through setStatusTextFromThread or logFunction (under the message-thread
    lock, given up when the exit request is set) and by writing progress, an atomic that
    the dialog copies on the message thread into the plain double its JUCE bar polls.
*/
class DialogWindowWithBackgroundThread : public juce::AlertWindow,
                                         public juce::Button::Listener,
                                         public QuasiModalComponent,
                                         public juce::AsyncUpdater
{
public:
    /** The thread that runs the dialog's task, named after the dialog. */
    class LoadingThread : public juce::Thread
    {
    public:
        explicit LoadingThread (DialogWindowWithBackgroundThread& dialog);
        void run() override;

        /** Cuts the link to the dialog: the thread then deletes itself (on the message
            thread) when its task returns instead of reporting to the dialog. */
        void release();

    private:
        std::mutex dialogLock; // guards dialog against release during the end of run
        DialogWindowWithBackgroundThread* dialog;
        bool released = false;
    };

    /** Whether a dialog of that title can be made: true where there is a screen
        (WindowScreen::isAvailableFor, which without one logs that the dialog is not opened).
        Message thread. */
    static bool canOpen (const juce::String& title);

    /** Needs a screen (canOpen). */
    explicit DialogWindowWithBackgroundThread (const juce::String& title);
    ~DialogWindowWithBackgroundThread() override;

    /** The task; runs on the loading thread and polls the thread's exit request. */
    virtual void run() = 0;

    /** On the message thread after the task returned (not after Cancel or resetThread). */
    virtual void threadFinished() = 0;

    /** A click on a button other than OK and Cancel. */
    virtual void resultButtonClicked (const juce::String& /*name*/) {}

    /** Asked before OK starts the task. */
    virtual bool checkConditionsBeforeStartingThread() { return true; }

    /** Adds the "Status" row ("state"), the progress bar and the buttons (OK only when asked),
        after applying the framework's default colours to every child. */
    void addStatusRowsAndButtons (bool addOKButton = true);

    /** Shows the message in the "Status" row and passes it to logFunction. From the loading
        thread it waits for the message-thread lock unless the thread is asked to exit (the
        message is then dropped). */
    void setStatusTextFromThread (const juce::String& message);

    void runThread();

    /** Asks the thread to exit and waits up to timeoutMs; a thread that ends in time is
        deleted, one that does not is released (see the class comment). */
    void stopThread();

    /** Asks the thread to exit without waiting; when its task returns the thread is deleted
        and the dialog stays open. */
    void resetThread();

    void setTimeoutMs (int newTimeout) noexcept { timeoutMs = newTimeout; }
    int getTimeoutMs() const noexcept { return timeoutMs; }

    /** The child button with that component name, or null. */
    juce::Button* getButton (const juce::String& name) const;

    LoadingThread* getCurrentThread() const noexcept { return thread.get(); }

    /** True when the loading thread (if any) was asked to exit. */
    bool threadShouldExit() const { return thread != nullptr && thread->threadShouldExit(); }

    void buttonClicked (juce::Button* b) override;
    void handleAsyncUpdate() override;

    /** Receives every status message; by default it shows it in the "Status" row. */
    std::function<void (const juce::String&)> logFunction;

    /** The task's progress, 0 to 1: written on the loading thread; the dialog's bar shows it. */
    std::atomic<double> progress { 0.0 };
    std::function<void()> finishCallback;

    /** A plain double for another JUCE progress bar of the dialog that follows the value:
        copied from it on the message thread, as the dialog's own bar follows progress (JUCE's
        bar polls a double on its timer, which another thread must never write). The value
        must outlive the dialog. Message thread. */
    double& getShownValueOf (const std::atomic<double>& value);

    /** What the dialog's own bar shows: progress as last copied (message thread). */
    double getShownProgress() const noexcept { return shownValues.front().shown; }

private:
    void closeLater();

    /** An atomic value and the double a JUCE bar reads; the list keeps their places. */
    struct ShownValue
    {
        const std::atomic<double>* source;
        double shown = 0.0;
    };

    /** Copies every shown value from its atomic, on the message thread. */
    struct ProgressCopier : public juce::Timer
    {
        explicit ProgressCopier (std::list<ShownValue>& v) : values (v) {}
        void timerCallback() override;
        std::list<ShownValue>& values;
    };

    std::list<ShownValue> shownValues { ShownValue { &progress } };
    ProgressCopier progressCopier { shownValues };

    std::unique_ptr<juce::LookAndFeel> laf;
    bool isReporting = false;
    bool resetPending = false;
    bool closing = false; // Cancel was pressed: the task's end reports nothing
    int timeoutMs = 6000;
    std::unique_ptr<LoadingThread> thread;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DialogWindowWithBackgroundThread)
};

} // namespace quor
