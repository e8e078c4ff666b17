// The debugger's view of a background task: the progress bar's geometry and pixels, the
// markdown text, the cancel strip and the updater's repaint timer.
#include "WidgetTestSupport.h"
#include "components/script_debug/TaskViewer.h"

namespace quor
{
namespace
{
using Viewer = ScriptingObjects::ScriptBackgroundTask::TaskViewer;

// The image starts fully transparent, so the alpha read back at a pixel is what the viewer and its
// children painted there.
juce::Image paintViewer (Viewer& v)
{
    juce::Image image (juce::Image::ARGB, v.getWidth(), v.getHeight(), true);
    juce::Graphics g (image);
    v.paintEntireComponent (g, false);
    return image;
}

TEST (TaskViewer, ProgressBarTextAndCancelStripFollowTheTask)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The viewer gets the task by reference, so the pointer that keeps the task alive is declared
    // first and outlives it.
    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptBackgroundTask> task (new ScriptingObjects::ScriptBackgroundTask (nullptr, "Downloader"));
    task->setStatusMessage ("Fetching");
    task->setProgress (0.5);

    Viewer viewer (*task, nullptr, nullptr);
    EXPECT_EQ (viewer.getName(), "Task Viewer");
    EXPECT_EQ (viewer.getWidth(), 500);
    EXPECT_EQ (viewer.getHeight(), 200);
    EXPECT_EQ (viewer.getCancelButton().getBounds(), juce::Rectangle<int> (0, 176, 500, 24));
    // Nothing has started the task's thread, hence the No; two spaces before a line feed are
    // markdown's hard line break.
    EXPECT_EQ (Viewer::createInfoText (*task), "**Name: ** Downloader  \n**Active: ** No  \nFetching");

    // The strip is 500 x 24: the outline 4 points in, the fill 8 points in, half the inner width.
    const juce::Rectangle<float> strip (0.0f, 0.0f, 500.0f, 24.0f);
    EXPECT_EQ (Viewer::getOutlineArea (strip), juce::Rectangle<float> (4.0f, 4.0f, 492.0f, 16.0f));
    // The inner width is 500 - 2 * 8 = 484 and half of it 242; further down, a progress of 7.0 is
    // held to 1.0 and gives the full 484.
    EXPECT_EQ (Viewer::getFillArea (strip, 0.5), juce::Rectangle<float> (8.0f, 8.0f, 242.0f, 8.0f));
    EXPECT_EQ (Viewer::getFillArea (strip, 0.0).getWidth(), 8.0f) << "never narrower than its height";
    EXPECT_EQ (Viewer::getFillArea (strip, 7.0).getWidth(), 484.0f);

    auto image = paintViewer (viewer);
    const auto bar = juce::Colour (0xffdddddd);
    // The fill runs from x = 8 to 250, so 100 lies inside it and 400 beyond it.
    EXPECT_EQ (image.getPixelAt (100, 12), bar) << "inside the fill";
    EXPECT_EQ (image.getPixelAt (400, 12).getAlpha(), 0x33) << "past the fill: the background";
    EXPECT_EQ (image.getPixelAt (250, 4).getRed(), bar.getRed()) << "on the outline";
    EXPECT_EQ (image.getPixelAt (5, 100).getAlpha(), 0x33) << "the background, black at 20 %";
    EXPECT_EQ (image.getPixelAt (5, 100).getRed(), 0);

    int inked = 0;

    // The scan stays clear of the strip, which ends at y = 24, and of the cancel button, which
    // starts at 176.
    for (int y = 34; y < 166; ++y)
        for (int x = 10; x < 490; ++x)
            inked += image.getPixelAt (x, y).getAlpha() != 0x33 ? 1 : 0;

    EXPECT_GT (inked, 100) << "the markdown text is drawn below the bar";

    // No progress: only the fill's minimum width.
    task->setProgress (0.0);
    image = paintViewer (viewer);
    // The 8-point minimum covers x = 8 to 16: 12 is inside, 40 outside.
    EXPECT_EQ (image.getPixelAt (12, 12), bar);
    EXPECT_EQ (image.getPixelAt (40, 12).getAlpha(), 0x33);

    // A click while the worker is idle changes nothing.
    viewer.getCancelButton().triggerClick();
    EXPECT_FALSE (task->isThreadRunning());
}

TEST (TaskViewer, RepaintsOnTheUpdatersTicksOnlyWhenThereIsOne)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptBackgroundTask> task (new ScriptingObjects::ScriptBackgroundTask (nullptr, "t"));
    PooledUIUpdater updater;
    // Both viewers show the same task, so the third argument alone accounts for the different
    // timer states.
    Viewer withUpdater (*task, nullptr, &updater);
    Viewer without (*task, nullptr, nullptr);
    EXPECT_TRUE (withUpdater.isTimerRunning());
    EXPECT_FALSE (without.isTimerRunning());
}

} // namespace
} // namespace quor
