#pragma once

#include "components/look_and_feel/BlackTextButtonLookAndFeel.h"
#include "scripting/api_objects/ScriptBackgroundTask.h"
#include "scripting_base/debug/ComponentForDebugInformation.h"
#include "tools/events/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::ScriptingObjects
{

/** "Task Viewer": the debugger's view of one background task. A progress bar in the top
    strip of min(height, 24) points, below it the task's name, whether its worker runs and
    its status message as markdown, and a "Cancel" button over the bottom strip that asks
    the worker to exit without waiting.

    It keeps the task weakly and looks for it again on every paint (a recompilation makes a
    new task); it repaints on every tick of the engine's pooled interface updater while one
    exists. Message thread only; the status message is read under the task's lock.
*/
class ScriptBackgroundTask::TaskViewer : public juce::Component,
                                         public ComponentForDebugInformation,
                                         public PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 500, defaultHeight = 200;

    /** The holder may be null; without an updater the view repaints only when asked. */
    TaskViewer (ScriptBackgroundTask& task, ApiProviderBase::Holder* holder, PooledUIUpdater* updater);
    ~TaskViewer() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override { repaint(); }

    /** The markdown text under the progress bar. */
    static juce::String createInfoText (ScriptBackgroundTask& task);

    /** The progress bar's outline and fill for a strip and a progress of 0..1. */
    static juce::Rectangle<float> getOutlineArea (juce::Rectangle<float> strip);
    static juce::Rectangle<float> getFillArea (juce::Rectangle<float> strip, double progress);

    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    ScriptBackgroundTask* getTask() const;
    int getStripHeight() const { return juce::jmin (getHeight(), 24); }

    BlackTextButtonLookAndFeel buttonLookAndFeel;
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE (TaskViewer)
};

} // namespace quor::ScriptingObjects
