#include "SettingsTestSupport.h"

#include "components/dialogs/DialogWindowWithBackgroundThread.h"
#include "test_support/quor_test/HangGuard.h"

#include <atomic>

using namespace quor;
using namespace quor::test;

namespace
{
/** What the tasks of the test dialogs report, shared so that it outlives a dialog. */
struct TaskLog
{
    std::atomic<int> runs { 0 };
    std::atomic<int> returned { 0 };
    std::atomic<bool> release { false };
    std::atomic<bool> progressWritten { false };
    int finished = 0;
    int finishCallbacks = 0;
};

/** A task that waits until it is released or asked to exit (unless it ignores the request). */
class TestDialog : public DialogWindowWithBackgroundThread
{
public:
    TestDialog (std::shared_ptr<TaskLog> l, bool ignoresExitRequest = false)
        : DialogWindowWithBackgroundThread ("Test Task"), log (std::move (l)), ignoreExit (ignoresExitRequest)
    {
        addStatusRowsAndButtons (true);
        finishCallback = [l = log] { ++l->finishCallbacks; };
    }

    void run() override
    {
        // Only locals and the shared log from here on: a task that ignores the exit request
        // may outlive its dialog.
        auto l = log;
        auto* t = juce::Thread::getCurrentThread();
        const bool ignores = ignoreExit;
        ++l->runs;

        if (statusToSend.isNotEmpty())
            logFunction (statusToSend);

        if (progressToWrite >= 0.0)
        {
            progress = progressToWrite;
            l->progressWritten = true;
        }

        while (! l->release.load() && (ignores || ! t->threadShouldExit()))
            juce::Thread::sleep (2);

        ++l->returned;
    }

    void threadFinished() override { ++log->finished; }

    juce::String statusToSend;
    double progressToWrite = -1.0;

private:
    std::shared_ptr<TaskLog> log;
    const bool ignoreExit;
};

struct Shown
{
    explicit Shown (bool ignoresExit = false)
    {
        dialog = new TestDialog (log, ignoresExit);
        dialog->setModalBaseWindowComponent (&host);
    }

    ~Shown()
    {
        log->release = true;
        host.clearModalComponent();
    }

    void press (const juce::String& name) { dialog->buttonClicked (dialog->getButton (name)); }

    std::shared_ptr<TaskLog> log = std::make_shared<TaskLog>();
    ModalHost host;
    juce::Component::SafePointer<TestDialog> dialog;
};
} // namespace

TEST (BackgroundDialog, TheRowsAndButtonsOfTheProtocol)
{
    Shown s;
    ASSERT_NE (s.dialog->getTextEditor ("state"), nullptr);
    EXPECT_NE (s.dialog->getButton ("OK"), nullptr);
    EXPECT_NE (s.dialog->getButton ("Cancel"), nullptr);
    EXPECT_EQ (s.dialog->getButton ("Nothing"), nullptr);
    EXPECT_TRUE (s.dialog->isQuasiModal);
    EXPECT_EQ (s.host.getModalComponent(), s.dialog.getComponent());
    EXPECT_EQ (s.dialog->getTimeoutMs(), 6000);
    EXPECT_EQ (s.dialog->findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xff222222));
}

TEST (BackgroundDialog, OKTwiceStartsOneThreadAndTheEndClosesTheDialog)
{
    Shown s;

    s.press ("OK");
    auto* first = s.dialog->getCurrentThread();
    ASSERT_NE (first, nullptr);
    s.press ("OK");
    EXPECT_EQ (s.dialog->getCurrentThread(), first);
    ASSERT_TRUE (pumpUntil ([&] { return s.log->runs.load() == 1; }, test::hangTimeoutMs));

    s.log->release = true;
    ASSERT_TRUE (pumpUntil ([&] { return s.dialog == nullptr; }, test::hangTimeoutMs));
    EXPECT_EQ (s.log->runs.load(), 1);
    EXPECT_EQ (s.log->finished, 1);
    EXPECT_EQ (s.log->finishCallbacks, 1);
    EXPECT_FALSE (s.host.isShowingModalComponent());
}

TEST (BackgroundDialog, CancelStopsTheTaskAndClosesWithoutThreadFinished)
{
    Shown s;
    s.press ("OK");
    ASSERT_TRUE (pumpUntil ([&] { return s.log->runs.load() == 1; }, test::hangTimeoutMs));

    s.press ("Cancel");
    EXPECT_EQ (s.log->returned.load(), 1); // stopThread waited for the task
    ASSERT_TRUE (pumpUntil ([&] { return s.dialog == nullptr; }, test::hangTimeoutMs));
    pumpMessages (50);
    EXPECT_EQ (s.log->finished, 0);
    EXPECT_EQ (s.log->finishCallbacks, 0);
}

TEST (BackgroundDialog, AfterResetThreadOKRunsTheTaskAgain)
{
    Shown s;
    s.press ("OK");
    ASSERT_TRUE (pumpUntil ([&] { return s.log->runs.load() == 1; }, test::hangTimeoutMs));

    s.dialog->resetThread();
    ASSERT_TRUE (pumpUntil ([&] { return s.dialog->getCurrentThread() == nullptr; }, test::hangTimeoutMs));
    EXPECT_EQ (s.log->finished, 0);
    EXPECT_NE (s.dialog, nullptr);

    s.press ("OK");
    ASSERT_TRUE (pumpUntil ([&] { return s.log->runs.load() == 2; }, test::hangTimeoutMs));
    s.log->release = true;
    ASSERT_TRUE (pumpUntil ([&] { return s.dialog == nullptr; }, test::hangTimeoutMs));
    EXPECT_EQ (s.log->finished, 1);
}

TEST (BackgroundDialog, ASecondDialogReplacesTheFirst)
{
    Shown s;
    auto* second = new TestDialog (s.log);
    second->setModalBaseWindowComponent (&s.host);

    EXPECT_EQ (s.dialog, nullptr);
    EXPECT_EQ (s.host.getModalComponent(), second);
    EXPECT_EQ (s.host.getNumChildComponents(), 1);
}

TEST (BackgroundDialog, AStatusFromTheTasksLogFunctionShowsOnce)
{
    Shown s;
    s.dialog->statusToSend = "Reading metadata";

    juce::StringArray received;
    auto forward = s.dialog->logFunction;
    s.dialog->logFunction = [&received, forward] (const juce::String& m)
    {
        received.add (m);
        forward (m);
    };

    s.press ("OK");
    ASSERT_TRUE (pumpUntil ([&] { return s.dialog->getTextEditor ("state")->getText() == "Reading metadata"; }, test::hangTimeoutMs));

    // The task's call, then the one made while reporting, which goes no further.
    EXPECT_EQ (received, juce::StringArray ({ "Reading metadata", "Reading metadata" }));
}

// The task writes its progress on its own thread; the bar's value (the double JUCE's bar polls)
// takes it on the message thread only, so the two threads never share a plain double.
TEST (BackgroundDialog, TheTasksProgressReachesTheBarOnTheMessageThreadOnly)
{
    Shown s;
    s.dialog->progressToWrite = 0.25;
    s.press ("OK");

    // Without the message loop running, the task's write does not reach the bar's value.
    const auto end = juce::Time::getMillisecondCounterHiRes() + test::hangTimeoutMs;

    while (! s.log->progressWritten.load() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::Thread::yield();

    ASSERT_TRUE (s.log->progressWritten.load());
    EXPECT_EQ (s.dialog->progress.load(), 0.25);
    EXPECT_EQ (s.dialog->getShownProgress(), 0.0);

    ASSERT_TRUE (pumpUntil ([&] { return s.dialog->getShownProgress() == 0.25; }, test::hangTimeoutMs));
}

TEST (BackgroundDialog, ATaskIgnoringTheExitRequestIsReleasedNotDeleted)
{
    auto log = std::make_shared<TaskLog>();

    {
        Shown s (true);
        log = s.log;
        s.dialog->setTimeoutMs (100);
        s.press ("OK");
        ASSERT_TRUE (pumpUntil ([&] { return log->runs.load() == 1; }, hangTimeoutMs));

        // Cancel gives up on the task after the dialog's time-out: it returns while the task
        // still runs (only the guard would release a Cancel that waited for it).
        {
            HangGuard guard ([&] { log->release = true; });
            s.press ("Cancel");
            EXPECT_FALSE (guard.hasFired()) << "Cancel waited for the task";
        }

        EXPECT_EQ (log->returned.load(), 0); // still running, not deleted
        ASSERT_TRUE (pumpUntil ([&] { return s.dialog == nullptr; }, hangTimeoutMs));
        EXPECT_EQ (log->returned.load(), 0);
    }

    // The released thread ends with its task and deletes itself on the message thread.
    log->release = true;
    ASSERT_TRUE (pumpUntil ([&] { return log->returned.load() == 1; }, hangTimeoutMs));
    pumpMessages (100);
    EXPECT_EQ (log->finished, 0);
}
