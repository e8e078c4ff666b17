#pragma once

#include "components/dialogs/DialogWindowWithBackgroundThread.h"
#include "scripting_base/engine/ScriptFunctions.h"


namespace quor::test
{

/** The component that starts a reference-cycle walk (the script tools leave it to whoever
    wants one): a dialog whose background thread walks the engine's root, shows each status
    text in its "Status" row, puts the walk's progress into its bar when the walk returns and
    stops when the thread is asked to exit. prepare() readies the engine's values before the calls to be checked run.
    The dialog closes itself when the walk has ended: it hands its outcome to the owner first.

    Threads: made and shown on the message thread; run() walks on the dialog's thread while
    the engine runs nothing (the test does not run scripts meanwhile). The outcome is written
    on the message thread, in threadFinished.
*/
class CycleCheckDialog : public DialogWindowWithBackgroundThread,
                         public QuorJavascriptEngine::CyclicReferenceCheckBase::Task
{
public:
    struct Outcome
    {
        bool finished = false, passed = false, depthExceeded = false;
        juce::String cycleText;
        double progress = 0.0;
    };

    CycleCheckDialog (QuorJavascriptEngine& e, Outcome& outcomeToFill)
        : DialogWindowWithBackgroundThread ("Check for cyclic references"), engine (e), outcome (outcomeToFill)
    {
        addStatusRowsAndButtons (true);
        state.task = this;
        state.progress = &walkProgress; // the walk's own place, written on the dialog's thread
    }

    /** Lets functions and inline functions keep their values for the walk. */
    void prepare() { engine.getRootObject()->getSpecialData().prepareCycleCheck(); }

    void run() override
    {
        passed = engine.getRootObject()->walkCycleCheck (state, {});
        progress = walkProgress;
    }

    void threadFinished() override
    {
        outcome.passed = passed;
        outcome.depthExceeded = state.depthExceeded;
        outcome.cycleText = state.cycleText;
        outcome.progress = progress.load();
        outcome.finished = true;
    }

    void setStatusText (const juce::String& text) override { setStatusTextFromThread (text); }
    bool shouldStop() const override { return threadShouldExit(); }

private:
    QuorJavascriptEngine& engine;
    Outcome& outcome;
    QuorJavascriptEngine::CyclicReferenceCheckBase::CheckState state;
    bool passed = false;
    double walkProgress = 0.0;
};

} // namespace quor::test
