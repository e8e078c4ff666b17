/*
 * Draws the state of one background task and lets the user cancel it. Nothing about the task is
 * cached: each paint looks the task up again and asks it for progress, name and status, so a tick
 * has nothing to do but request a repaint. The bar and the button use the same strip height, and
 * the text gets what lies between them.
 */
#include "components/script_debug/TaskViewer.h"

#include "tools/markdown/MarkdownRenderer.h"

namespace quor::ScriptingObjects
{

ScriptBackgroundTask::TaskViewer::TaskViewer (ScriptBackgroundTask& task, ApiProviderBase::Holder* holder, PooledUIUpdater* updater)
    : ComponentForDebugInformation (&task, holder),
      SimpleTimer (updater, updater != nullptr)
{
    setName ("Task Viewer");
    cancelButton.setLookAndFeel (&buttonLookAndFeel);
    cancelButton.onClick = [this]
    {
        // Looked up at the click, since the task may have been replaced or deleted since the last
        // paint.
        if (auto* t = getTask())
            t->sendAbortSignal (false);
    };
    addAndMakeVisible (cancelButton);
    // Comes after the button is added because setSize calls resized, which places the button.
    setSize (defaultWidth, defaultHeight);
}

ScriptBackgroundTask::TaskViewer::~TaskViewer()
{
    cancelButton.setLookAndFeel (nullptr);
}

ScriptBackgroundTask* ScriptBackgroundTask::TaskViewer::getTask() const
{
    return dynamic_cast<ScriptBackgroundTask*> (getObject());
}

juce::String ScriptBackgroundTask::TaskViewer::createInfoText (ScriptBackgroundTask& task)
{
    juce::String text;
    // Two spaces before a line feed are a hard line break in markdown; without them the lines
    // would run together.
    text << "**Name: ** " << task.getThreadName() << "  \n";
    text << "**Active: ** " << (task.isThreadRunning() ? "Yes" : "No") << "  \n";
    text << task.getStatusMessage();
    return text;
}

juce::Rectangle<float> ScriptBackgroundTask::TaskViewer::getOutlineArea (juce::Rectangle<float> strip)
{
    return strip.reduced (4.0f);
}

juce::Rectangle<float> ScriptBackgroundTask::TaskViewer::getFillArea (juce::Rectangle<float> strip, double progress)
{
    auto inner = strip.reduced (8.0f);
    // The fill is at least as wide as it is high, so its round ends keep their shape. A 500 x 24
    // strip gives an inner area of 484 x 8: progress 0 draws a dot 8 wide, 0.5 draws 242 and 1
    // draws 484. The last step stops a very narrow strip from overflowing.
    const auto width = juce::jmax (inner.getHeight(), inner.getWidth() * (float) juce::jlimit (0.0, 1.0, progress));
    return inner.withWidth (juce::jmin (width, inner.getWidth()));
}

void ScriptBackgroundTask::TaskViewer::paint (juce::Graphics& g)
{
    search();
    auto* task = getTask();

    if (task == nullptr)
        return;

    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x33));

    auto area = getLocalBounds().toFloat();
    const auto strip = area.removeFromTop ((float) getStripHeight());
    area.removeFromBottom ((float) getStripHeight());

    g.setColour (juce::Colour (0xffdddddd));
    const auto outline = getOutlineArea (strip);
    g.drawRoundedRectangle (outline, outline.getHeight() * 0.5f, 2.0f);
    const auto fill = getFillArea (strip, task->getProgress());
    g.fillRoundedRectangle (fill, fill.getHeight() * 0.5f);

    MarkdownRenderer info (createInfoText (*task));
    info.parse();
    info.draw (g, area.reduced (10.0f));
}

void ScriptBackgroundTask::TaskViewer::resized()
{
    cancelButton.setBounds (getLocalBounds().removeFromBottom (getStripHeight()));
}

} // namespace quor::ScriptingObjects
