#include "WidgetTestSupport.h"

#include "components/dialogs/ThreadWithQuasiModalProgressWindow.h"
#include "core/main_controller/MainController.h"

#include <atomic>
#include "tools/threading/ThreadStopping.h"

using namespace quor;
using namespace quor::test;

namespace
{
using Job = ThreadWithQuasiModalProgressWindow;

/** What a job's body did, shared so that it outlives the job. */
struct JobLog
{
    juce::WaitableEvent release;
    std::atomic<bool> started { false };
    std::atomic<bool> sawExitRequest { false };
    std::atomic<bool> deleted { false };
};

/** Reports a status and waits until released or asked to exit. */
class TestJob : public Job
{
public:
    TestJob (const juce::String& name, Holder& h, std::shared_ptr<JobLog> l) : Job (name, h), log (std::move (l)) {}
    ~TestJob() override
    {
        quor::stopThreadWithoutKilling (*this);
        log->deleted = true;
    }

    void run() override
    {
        setStatusMessage (getThreadName() + " running");
        log->started = true;

        while (! log->release.wait (5))
        {
            if (threadShouldExit())
            {
                log->sawExitRequest = true;
                return;
            }
        }
    }

private:
    std::shared_ptr<JobLog> log;
};

struct CountingListener : public Job::Holder::Listener
{
    void jobQueueAdvanced() override { ++advanced; }
    void jobQueueEmptied() override { ++emptied; }
    int advanced = 0, emptied = 0;
};

/** A holder with an overlay the size of an editor. */
struct Queue
{
    Queue()
    {
        overlay.setBounds (0, 0, 600, 400);
        overlay.setDialog (nullptr);
        holder.setOverlay (&overlay);
        holder.addJobListener (&listener);
    }

    std::shared_ptr<JobLog> add (const juce::String& name)
    {
        auto log = std::make_shared<JobLog>();
        holder.addJob (std::make_unique<TestJob> (name, holder, log));
        return log;
    }

    Job::Overlay overlay { std::make_unique<juce::LookAndFeel_V4>() };
    Job::Holder holder;
    CountingListener listener;
};

juce::TextButton* cancelButtonOf (juce::Component& window)
{
    for (auto* c : window.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (c))
            return b;

    return nullptr;
}

} // namespace

TEST (ProgressWindowJobs, JobsRunInTurnWithTheirWindowOverTheOverlayAndTheOverallProgress)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Queue q;
    EXPECT_FALSE (q.overlay.isVisible());

    const auto first = q.add ("first");
    const auto second = q.add ("second");
    ASSERT_EQ (q.holder.getNumJobs(), 2);

    // The first job starts asynchronously; its status reaches its window by the status timer.
    auto* job = q.holder.getCurrentJob();
    ASSERT_TRUE (pumpUntil ([&] { return job->getShownStatus() == "first running"; }, 5000));
    EXPECT_TRUE (first->started.load());
    EXPECT_FALSE (second->started.load());
    EXPECT_TRUE (q.overlay.isVisible());
    EXPECT_EQ (q.overlay.getDialog(), job->getWindow());
    EXPECT_EQ (q.overlay.getOverallProgress(), 0.0);

    // The window is centred, the bar 20 px under it and as wide, 24 px high.
    const auto w = job->getWindow()->getBounds();
    EXPECT_EQ (w.getCentre(), q.overlay.getLocalBounds().getCentre());
    EXPECT_EQ (q.overlay.getProgressBar().getBounds(), juce::Rectangle<int> (w.getX(), w.getBottom() + 20, w.getWidth(), 24));
    EXPECT_EQ (q.overlay.getNumChildComponents(), 2);

    // The first ends: the second follows with half the overall progress.
    first->release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return first->deleted.load() && second->started.load(); }, 5000));
    EXPECT_EQ (q.listener.advanced, 1);
    EXPECT_EQ (q.listener.emptied, 0);
    ASSERT_EQ (q.holder.getNumJobs(), 1);
    EXPECT_EQ (q.overlay.getDialog(), q.holder.getCurrentJob()->getWindow());
    EXPECT_EQ (q.overlay.getOverallProgress(), 0.5);
    EXPECT_FALSE (first->sawExitRequest.load());

    // The last ends: the overlay hides and starts from zero again.
    second->release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return second->deleted.load(); }, 5000));
    EXPECT_EQ (q.listener.advanced, 1);
    EXPECT_EQ (q.listener.emptied, 1);
    EXPECT_EQ (q.holder.getNumJobs(), 0);
    EXPECT_FALSE (q.overlay.isVisible());
    EXPECT_EQ (q.overlay.getDialog(), nullptr);

    const auto third = q.add ("third");
    ASSERT_TRUE (pumpUntil ([&] { return third->started.load() && q.overlay.isVisible(); }, 5000));
    EXPECT_EQ (q.overlay.getOverallProgress(), 0.0);
    third->release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return third->deleted.load(); }, 5000));
}

TEST (ProgressWindowJobs, CancelStopsEveryJobAndHidesTheOverlay)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Queue q;
    const auto first = q.add ("first");
    const auto second = q.add ("second");
    ASSERT_TRUE (pumpUntil ([&] { return first->started.load() && q.overlay.isVisible(); }, 5000));

    auto* cancel = cancelButtonOf (*q.holder.getCurrentJob()->getWindow());
    ASSERT_NE (cancel, nullptr);
    EXPECT_EQ (cancel->getButtonText(), "Cancel");

    // A real click: the button dies with its window inside its own click handling.
    juce::Component::SafePointer<juce::Component> safeCancel (cancel);
    cancel->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return first->deleted.load() && second->deleted.load(); }, 5000));

    EXPECT_TRUE (first->sawExitRequest.load());
    EXPECT_FALSE (second->started.load());
    EXPECT_EQ (safeCancel.getComponent(), nullptr);
    EXPECT_EQ (q.holder.getNumJobs(), 0);
    EXPECT_FALSE (q.overlay.isVisible());
    EXPECT_EQ (q.listener.emptied, 1);
    EXPECT_EQ (q.listener.advanced, 0);
}

TEST (ProgressWindowJobs, WithoutOverlayJobsStillRunAndAHolderDiesWithItsQueue)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // No overlay (no editor open): the job runs and nothing is shown.
    auto log = std::make_shared<JobLog>();
    std::shared_ptr<JobLog> waiting;

    {
        Job::Holder holder;
        holder.addJob (std::make_unique<TestJob> ("alone", holder, log));
        ASSERT_TRUE (pumpUntil ([&] { return log->started.load(); }, 5000));
        log->release.signal();
        ASSERT_TRUE (pumpUntil ([&] { return log->deleted.load(); }, 5000));

        // A holder destroyed with a running job stops it.
        waiting = std::make_shared<JobLog>();
        holder.addJob (std::make_unique<TestJob> ("waiting", holder, waiting));
        ASSERT_TRUE (pumpUntil ([&] { return waiting->started.load(); }, 5000));
    }

    EXPECT_TRUE (waiting->sawExitRequest.load());
    EXPECT_TRUE (waiting->deleted.load());

    // A main controller that does not queue jobs has no holder.
    MainController mc;
    EXPECT_EQ (Job::Holder::getFor (&mc), nullptr);
    EXPECT_EQ (Job::Holder::getFor (nullptr), nullptr);
}
