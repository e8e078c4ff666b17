// Script panels: the property vocabulary, the paint routine and where it runs (never during
// onInit, never for hidden, empty or popup panels, later on the scripting thread when the
// audio thread asks), the fixed-image strip, the timer with suspend and resume, mouse events
// during a recompile, and the cursor description.

#include "ContentTestProcessor.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/MessagePump.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting_base/debug/DebugInformation.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"

#include <atomic>
#include <thread>

namespace
{
using namespace quor;
using namespace quor::content_test;

// Gives nullptr when the component is missing or is no panel.
ScriptPanel* panelOf (ContentTestProcessor& p, const juce::String& name)
{
    return dynamic_cast<ScriptPanel*> (p.component (name));
}

/** Replays what the panel's handler shows into a w x h image (no component: action by action). */
juce::Image replay (ScriptPanel& panel, int w, int h)
{
    // The image starts fully transparent, so a pixel that no action has drawn reads as 0.
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    DrawActions::Handler::Iterator it (panel.getDrawActionHandler());

    while (auto a = it.getNextAction())
        a->perform (g);

    return img;
}

// The routine records three actions: fillAll, setColour and fillRect. The rectangle covers x 10 to
// 13 and y 5 to 7 of the 40 x 20 panel, which the pixel checks rely on.
const char* paintingPanel = "const var Panel = Content.addPanel(\"Panel\", 0, 0);\n"
                            "Panel.set(\"width\", 40);\n"
                            "Panel.set(\"height\", 20);\n"
                            "Panel.setPaintRoutine(function(g)\n"
                            "{\n"
                            "    g.fillAll(0xFF112233);\n"
                            "    g.setColour(0xFFFF0000);\n"
                            "    g.fillRect([10, 5, 4, 3]);\n"
                            "});\n";

TEST (ScriptPanel, PropertiesDefaultsAndDataObject)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var Panel = Content.addPanel(\"Panel\", 7, 9);\n"
                            "Panel.data.counter = 3;\n")
                     .wasOk());

    auto* panel = panelOf (p, "Panel");
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getObjectName().toString(), "ScriptPanel");

    struct Case { int index; const char* id; juce::var value; };

    // The table fixes index, name and default together. The panel's own properties run without a
    // gap from 27 to 40, so inserting one in the middle shifts all that follow and fails here.
    for (auto c : { Case { 27, "borderSize", 2.0 }, Case { 28, "borderRadius", 6.0 }, Case { 29, "opaque", false },
                    Case { 30, "allowDragging", 0 }, Case { 31, "allowCallbacks", "No Callbacks" },
                    Case { 32, "popupMenuItems", "" }, Case { 33, "popupOnRightClick", true },
                    Case { 34, "popupMenuAlign", false }, Case { 35, "selectedPopupIndex", -1 }, Case { 36, "stepSize", 0.0 },
                    Case { 37, "enableMidiLearn", false }, Case { 38, "holdIsRightClick", true },
                    Case { 39, "isPopupPanel", false }, Case { 40, "bufferToImage", false } })
    {
        EXPECT_EQ (panel->getIdFor (c.index).toString(), c.id);
        EXPECT_EQ (panel->getPropertyValueAt (c.index), c.value) << c.id;
    }

    // The last index is 40, so there are 41 properties; one added at the end shows up here.
    EXPECT_EQ (panel->getNumIds(), 41);
    EXPECT_EQ ((int) panel->getPropertyValue ("x"), 7);
    EXPECT_EQ ((int) panel->getPropertyValue ("y"), 9);
    EXPECT_EQ ((int) panel->getPropertyValue ("width"), 100);
    EXPECT_EQ ((int) panel->getPropertyValue ("height"), 50);
    // Colours are read as 64 bit, since one with a high alpha value does not fit into a signed
    // int.
    EXPECT_EQ ((juce::int64) panel->getPropertyValue ("itemColour"), 0x30000000);
    EXPECT_EQ ((juce::int64) panel->getPropertyValue ("textColour"), 0x23ffffff);
    EXPECT_FALSE ((bool) panel->getPropertyValue ("saveInPreset"));
    EXPECT_TRUE (panel->isPropertyHidden ("linkedTo"));
    EXPECT_TRUE (panel->canBeHostParameter());
    // Compared as a whole list, so the order of the options counts as well as their names.
    EXPECT_EQ (panel->getPropertyOptions ("allowCallbacks"),
               juce::StringArray ({ "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover",
                                    "Clicks, Hover & Dragging", "All Callbacks" }));
    EXPECT_EQ ((int) p.eval ("Panel.data.counter"), 3);

    // The panel is rebuilt from its tree under the same type.
    p.getContent().rebuildComponents();
    // Looked up by name again, because the rebuild may have replaced the object behind the old
    // pointer.
    EXPECT_NE (panelOf (p, "Panel"), nullptr);
}

TEST (ScriptPanel, PaintRoutineRunsAfterInitialisationAndItsRecordingIsShown)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (paintingPanel).wasOk());

    auto* panel = panelOf (p, "Panel");
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isUsingCustomPaintRoutine());
    EXPECT_FALSE (panel->isUsingClippedFixedImage());

    // Set during onInit: nothing painted until asked.
    ASSERT_TRUE (p.waitForScriptThread());
    EXPECT_EQ (panel->getNumPaintRoutineCalls(), 0);
    EXPECT_EQ (panel->getDrawActionHandler()->getNumShownActions(), 0);

    p.eval ("Panel.repaint()");
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getNumPaintRoutineCalls() == 1; }, 10000));
    // The call counter alone does not tell that the paint task has ended, so the scripting thread
    // is waited for before the shown actions are read.
    ASSERT_TRUE (p.waitForScriptThread());
    EXPECT_EQ (panel->getDrawActionHandler()->getNumShownActions(), 3);

    const auto img = replay (*panel, 40, 20);
    EXPECT_EQ (img.getPixelAt (0, 0).getARGB(), 0xFF112233u);
    EXPECT_EQ (img.getPixelAt (10, 5).getARGB(), 0xFFFF0000u);
    // (13, 7) is the last pixel inside the rectangle; (14, 7) and (13, 8) are the first ones
    // outside it to the right and below.
    EXPECT_EQ (img.getPixelAt (13, 7).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (img.getPixelAt (14, 7).getARGB(), 0xFF112233u);
    EXPECT_EQ (img.getPixelAt (13, 8).getARGB(), 0xFF112233u);

    // repaintImmediately and the base's sendRepaintMessage ask for the same run.
    p.eval ("Panel.repaintImmediately()");
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getNumPaintRoutineCalls() == 2; }, 10000));
    p.eval ("Panel.sendRepaintMessage()");
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getNumPaintRoutineCalls() == 3; }, 10000));
}

TEST (ScriptPanel, HiddenEmptyAndPopupPanelsNeverPaint)
{
    struct Case { const char* setup; };

    // Each case has one reason not to paint: hidden itself, no width, no height, a hidden parent,
    // or being a popup panel that was not opened.
    for (auto c : { Case { "Panel.set(\"visible\", false);" }, Case { "Panel.set(\"width\", 0);" },
                    Case { "Panel.set(\"height\", 0);" }, Case { "Outer.set(\"visible\", false);" },
                    Case { "Panel.set(\"isPopupPanel\", true);" } })
    {
        ContentTestProcessor p;
        // Outer is made first because parentComponent names it. The case's line comes last so that
        // it overrides the 40 x 20 size set by the painting script.
        ASSERT_TRUE (p.compile (juce::String ("const var Outer = Content.addPanel(\"Outer\", 0, 0);\n") + paintingPanel
                                + "Panel.set(\"parentComponent\", \"Outer\");\n" + c.setup + "\n")
                         .wasOk())
            << c.setup;

        auto* panel = panelOf (p, "Panel");
        ASSERT_NE (panel, nullptr);

        p.eval ("Panel.repaint()");
        // A request can pass from the scripting thread to the message thread and back. Both are
        // given time to finish, in this order, before the zero count means anything.
        ASSERT_TRUE (p.waitForScriptThread());
        test::pumpMessages (50);
        ASSERT_TRUE (p.waitForScriptThread());
        EXPECT_EQ (panel->getNumPaintRoutineCalls(), 0) << c.setup;

        // The control: shown and sized, the same request paints.
        p.eval ("Outer.set(\"visible\", true); Panel.set(\"visible\", true); Panel.set(\"width\", 40);"
                "Panel.set(\"height\", 20); Panel.set(\"isPopupPanel\", false); Panel.repaint();");
        EXPECT_TRUE (test::pumpUntil ([&] { return panel->getNumPaintRoutineCalls() == 1; }, 10000)) << c.setup;
    }
}

TEST (ScriptPanel, RepaintFromTheAudioThreadRunsLaterOnTheScriptingThreadWithoutAllocating)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (paintingPanel).wasOk());
    auto* panel = panelOf (p, "Panel");
    ASSERT_NE (panel, nullptr);
    // Lets the work left by the compile finish, so that the task count read next is stable.
    ASSERT_TRUE (p.waitForScriptThread());

    const int tasksBefore = p.numTasksQueued.load();
    // Starts at -1 so that a thread body that did not run cannot pass for zero allocations.
    int allocations = -1;

    std::thread audio ([&]
    {
        // Makes the processor take this thread for the audio thread. It has to be set before the
        // first repaint, and before the counter so that only the requests are measured.
        p.audioThreadId = juce::Thread::getCurrentThreadId();
        test::ScopedAllocationCounter counter;

        for (int i = 0; i < 10; ++i)
            panel->repaint();

        allocations = counter.getNumAllocations();
    });

    // allocations is a plain int written by the other thread; it may be read only after the join.
    audio.join();
    EXPECT_EQ (allocations, 0);

    // Nothing ran or was queued on the audio thread itself.
    EXPECT_EQ (panel->getNumPaintRoutineCalls(), 0);
    EXPECT_EQ (p.numTasksQueued.load(), tasksBefore);
    // What the audio thread leaves behind is a pending request, not a task.
    EXPECT_TRUE (panel->hasDeferredRequest());

    // The message thread's tick hands one paint task to the scripting thread.
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getNumPaintRoutineCalls() == 1; }, 10000));
    EXPECT_FALSE (panel->hasDeferredRequest());
    // Ten requests end in one task: the pending request holds no count, so repeated ones merge.
    EXPECT_EQ (p.numTasksQueued.load(), tasksBefore + 1);
    // Some more time for a second paint to show up, if one had been left over.
    test::pumpMessages (100);
    EXPECT_EQ (panel->getNumPaintRoutineCalls(), 1);
}

TEST (ScriptPanel, FixedImageStripTable)
{
    // Image 100 x 400 (four 100 x 100 frames) on panels of various sizes.
    struct Case { double W, H; int xOffset, yOffset; juce::Rectangle<int> expected; };

    // With no x offset the strip is as wide as the image and 100 * H / W high: 100 for a 50 x 50
    // panel, 50 for a 100 x 50 one. y is held to 400 minus that height, so 390 becomes 300. With
    // an x offset it is a full-height column 400 * W / H wide: 50 for a 50 x 400 panel, but 100
    // for 25 x 100, which leaves x only 0.
    for (auto c : { Case { 50, 50, 0, 0, { 0, 0, 100, 100 } },        // first frame
                    Case { 50, 50, 0, 200, { 0, 200, 100, 100 } },    // third frame
                    Case { 50, 50, 0, 390, { 0, 300, 100, 100 } },    // past the last: held to it
                    Case { 50, 50, 0, 9999, { 0, 300, 100, 100 } },
                    Case { 100, 50, 0, 10, { 0, 10, 100, 50 } },      // strip of the panel's proportions
                    Case { 50, 400, 30, 0, { 30, 0, 50, 400 } },      // a column of the panel's proportions
                    Case { 25, 100, 30, 0, { 0, 0, 100, 400 } },      // a column as wide as the image: held to it
                    Case { 50, 50, 10, 10, {} },                      // both offsets: nothing
                    Case { 0, 50, 0, 0, {} },                         // 0-wide panel: nothing, no division
                    Case { 50, 0, 0, 0, {} },
                    Case { 0.5, 50, 0, 0, {} } })
    {
        EXPECT_EQ (ScriptPanel::getFixedImageStrip (100, 400, c.W, c.H, c.xOffset, c.yOffset), c.expected)
            << c.W << " x " << c.H << " at " << c.xOffset << ", " << c.yOffset;
    }

    // An image without size gives an empty strip as well.
    EXPECT_TRUE (ScriptPanel::getFixedImageStrip (0, 0, 50, 50, 0, 0).isEmpty());
}

TEST (ScriptPanel, SetImageSwitchesToTheFixedImageForGood)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (paintingPanel).wasOk());
    auto* panel = panelOf (p, "Panel");
    ASSERT_NE (panel, nullptr);

    // Painted once first, so that there is a recording of three actions for setImage to empty.
    p.eval ("Panel.repaint()");
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getNumPaintRoutineCalls() == 1; }, 10000));
    ASSERT_TRUE (p.waitForScriptThread());
    EXPECT_EQ (panel->getDrawActionHandler()->getNumShownActions(), 3);

    // No image of that name: an empty strip, the recording is emptied and shown.
    p.eval ("Panel.setImage(\"nothing\", 0, 0)");
    EXPECT_TRUE (panel->isUsingClippedFixedImage());
    EXPECT_FALSE (panel->isUsingCustomPaintRoutine());
    EXPECT_EQ (panel->getDrawActionHandler()->getNumShownActions(), 0);

    // A later paint routine is stored but never runs.
    p.eval ("Panel.setPaintRoutine(function(g) { g.fillAll(0xFF00FF00); }); Panel.repaint();");
    // The same wait, pump, wait as for the hidden panels, so that a wrongly accepted repaint would
    // have been counted by now.
    ASSERT_TRUE (p.waitForScriptThread());
    test::pumpMessages (50);
    ASSERT_TRUE (p.waitForScriptThread());
    // Still the one call from the start of the test.
    EXPECT_EQ (panel->getNumPaintRoutineCalls(), 1);
    EXPECT_FALSE (panel->isUsingCustomPaintRoutine());

    // Nothing loaded: the image list says so.
    EXPECT_FALSE ((bool) p.eval ("Panel.isImageLoaded(\"nothing\")"));
    // Loading a file that does not exist is no script error; the name just stays unloaded.
    p.eval ("Panel.loadImage(\"{PROJECT_FOLDER}missing.png\", \"m\")");
    EXPECT_FALSE ((bool) p.eval ("Panel.isImageLoaded(\"m\")"));
    EXPECT_FALSE (panel->getLoadedImage ("m").isValid());
}

TEST (ScriptPanel, TimerStartsStopsAndFollowsSuspendAndResume)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var Panel = Content.addPanel(\"Panel\", 0, 0);\n"
                            "var ticks = 0;\n"
                            "Panel.setTimerCallback(function() { ticks++; });\n"
                            "Panel.startTimer(30);\n")
                     .wasOk());

    auto* panel = panelOf (p, "Panel");
    ASSERT_NE (panel, nullptr);

    // Started from the script's thread: the timer starts on the message thread.
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->isTimerRunning(); }, 10000));
    EXPECT_EQ (panel->getRequestedInterval(), 30);
    // Waits for at least three ticks and not for an exact number, as the timing of a 30 ms timer
    // varies with the load of the machine.
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) p.eval ("ticks") >= 3; }, 10000));

    // Suspended: stopped, the interval kept; resumed: running again with it.
    p.onSuspendStateChange (true);
    EXPECT_FALSE (panel->isTimerRunning());
    EXPECT_EQ (panel->getRequestedInterval(), 30);
    p.onSuspendStateChange (false);
    EXPECT_TRUE (panel->isTimerRunning());
    EXPECT_EQ (panel->getRequestedInterval(), 30);

    // Started while suspended: nothing runs until the resume.
    p.onSuspendStateChange (true);
    p.eval ("Panel.startTimer(50)");
    // Waits for the interval and not for the running state, because the timer must stay stopped
    // here: the new 50 ms are noted for the resume.
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getRequestedInterval() == 50; }, 10000));
    EXPECT_FALSE (panel->isTimerRunning());
    p.onSuspendStateChange (false);
    EXPECT_TRUE (panel->isTimerRunning());

    // Stopped: a resume does not bring it back.
    p.eval ("Panel.stopTimer()");
    ASSERT_TRUE (test::pumpUntil ([&] { return ! panel->isTimerRunning(); }, 10000));
    // With -1 no interval is left for a resume to start from, unlike a suspend, which keeps it.
    EXPECT_EQ (panel->getRequestedInterval(), -1);
    p.onSuspendStateChange (true);
    p.onSuspendStateChange (false);
    EXPECT_FALSE (panel->isTimerRunning());

    // A recompile stops the timer and drops its callback.
    p.eval ("Panel.startTimer(30)");
    // The timer has to be running before the recompile, or its being stopped afterwards would
    // prove nothing.
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->isTimerRunning(); }, 10000));
    // The new script sets no timer, so a timer still running after this could only be the old one.
    ASSERT_TRUE (p.compile ("const var Panel = Content.addPanel(\"Panel\", 0, 0);\n").wasOk());
    ASSERT_TRUE (test::pumpUntil ([&] { return ! panel->isTimerRunning(); }, 10000));
}

TEST (ScriptPanel, MouseEventsReachTheScriptAndAreDroppedDuringARecompile)
{
    ContentTestProcessor p;
    const juce::String script ("const var Panel = Content.addPanel(\"Panel\", 0, 0);\n"
                               "const var Gate = Content.addKnob(\"Gate\", 0, 0);\n"
                               "var events = [];\n"
                               "Panel.setMouseCallback(function(event) { events.push(event.x); });\n");
    ASSERT_TRUE (p.compile (script).wasOk());
    auto* panel = panelOf (p, "Panel");
    ASSERT_NE (panel, nullptr);

    // The Ptr holds the object until the returned var has taken its own reference; with a raw
    // pointer nothing would own it in between.
    auto event = [] (int x)
    {
        juce::DynamicObject::Ptr e (new juce::DynamicObject());
        e->setProperty ("x", x);
        e->setProperty ("clicked", true);
        return juce::var (e.get());
    };

    // True means that the event was accepted. The callback itself runs later, hence the wait for
    // the array to grow.
    EXPECT_TRUE (panel->mouseCallback (event (3)));
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) p.eval ("events.length") == 1; }, 10000));
    EXPECT_EQ ((int) p.eval ("events[0]"), 3);

    // A recompile whose onInit waits for the gate: events meanwhile are dropped, not queued.
    auto* gate = p.component ("Gate");
    ASSERT_NE (gate, nullptr);
    // The gate is closed before the compile starts, otherwise onInit could run past its loop
    // before the event below is sent.
    gate->setValue (0);

    // Compiled on a thread of its own, because onInit spins until this thread opens the gate.
    std::thread compiler ([&]
    {
        EXPECT_TRUE (p.compile (script + "while (Gate.getValue() == 0) {}\n").wasOk());
    });

    // Until the recompile has really begun, the panel would still accept the event.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! p.getContent().isInterfaceInitialised(); }, 10000));
    EXPECT_FALSE (panel->mouseCallback (event (5)));
    // Must come before the join: with the gate closed onInit does not end and the join would wait
    // for it.
    gate->setValue (1);
    compiler.join();

    ASSERT_TRUE (p.waitForScriptThread());
    test::pumpMessages (50);
    // onInit made events anew as an empty array, so an event that had been queued and delivered
    // after the recompile would show up here as 1.
    EXPECT_EQ ((int) p.eval ("events.length"), 0);

    // After the recompile, events arrive again.
    EXPECT_TRUE (panel->mouseCallback (event (7)));
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) p.eval ("events.length") == 1; }, 10000));
    EXPECT_EQ ((int) p.eval ("events[0]"), 7);
}

TEST (ScriptPanel, MouseCursorDescription)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var Panel = Content.addPanel(\"Panel\", 0, 0);\n"
                            "const var path = Content.createPath();\n"
                            "path.addRectangle([0, 0, 1, 1]);\n")
                     .wasOk());
    auto* panel = panelOf (p, "Panel");
    ASSERT_NE (panel, nullptr);

    EXPECT_EQ (panel->getMouseCursorInfo().cursorType, (int) juce::MouseCursor::NormalCursor);

    struct Case { const char* name; int expected; };

    // The unknown name comes last, after a special cursor has been set. Getting the normal cursor
    // then shows a real fallback and not just the initial state.
    for (auto c : { Case { "CrosshairCursor", (int) juce::MouseCursor::CrosshairCursor },
                    Case { "BottomRightCornerResizeCursor", (int) juce::MouseCursor::BottomRightCornerResizeCursor },
                    Case { "NotACursor", (int) juce::MouseCursor::NormalCursor } })
    {
        p.eval (juce::String ("Panel.setMouseCursor(\"") + c.name + "\", 0, [0, 0])");
        EXPECT_EQ (panel->getMouseCursorInfo().cursorType, c.expected) << c.name;
        EXPECT_TRUE (panel->getMouseCursorInfo().pathIcon.isEmpty());
    }

    // The two hit point values differ, so that exchanging x and y would be noticed.
    p.eval ("Panel.setMouseCursor(path, 0xFF00FF00, [0.25, 0.75])");
    auto info = panel->getMouseCursorInfo();
    EXPECT_FALSE (info.pathIcon.isEmpty());
    EXPECT_EQ (info.colour, 0xFF00FF00u);
    EXPECT_FLOAT_EQ (info.hitPointX, 0.25f);
    EXPECT_FLOAT_EQ (info.hitPointY, 0.75f);

    // A one-element hit point keeps the previous one but takes path and colour.
    p.eval ("path.clear(); path.addRectangle([0, 0, 2, 2]); Panel.setMouseCursor(path, 0xFFFF0000, [0.5])");
    // info is a copy and has to be fetched again after the change.
    info = panel->getMouseCursorInfo();
    EXPECT_EQ (info.colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ (info.hitPointX, 0.25f);
    EXPECT_FLOAT_EQ (info.hitPointY, 0.75f);
    EXPECT_FLOAT_EQ (info.pathIcon.getBounds().getWidth(), 2.0f);

    // Dragging bounds: an array gives the area, anything else an empty one.
    p.eval ("Panel.setDraggingBounds([10, 20, 300, 400])");
    EXPECT_EQ (panel->getDraggingArea(), juce::Rectangle<int> (10, 20, 300, 400));
    // The area was set just before, so an empty one shows that the bad value cleared it instead of
    // being ignored.
    p.eval ("Panel.setDraggingBounds(5)");
    EXPECT_TRUE (panel->getDraggingArea().isEmpty());
}

} // namespace

namespace
{
using namespace quor;
using namespace quor::content_test;

TEST (ScriptPanel, AThousandFramesPaintedWhileTheMessageThreadReplaysShowOnlyWholeFrames)
{
    ContentTestProcessor p;
    // Each frame is five actions: a black fill, the body colour, the path, the marker colour and
    // the marker pixel. The body changes between blue and red with each frame, so actions taken
    // from two neighbouring frames would show as a wrong mixture.
    ASSERT_TRUE (p.compile ("const var Panel = Content.addPanel(\"Panel\", 0, 0);\n"
                            "Panel.set(\"width\", 16);\n"
                            "Panel.set(\"height\", 8);\n"
                            "const var path = Content.createPath();\n"
                            "path.addRectangle([0, 0, 16, 8]);\n"
                            "var n = 0;\n"
                            "Panel.setPaintRoutine(function(g)\n"
                            "{\n"
                            "    n++;\n"
                            "    g.fillAll(0xFF000000);\n"
                            "    g.setColour(n % 2 == 0 ? 0xFF0000FF : 0xFFFF0000);\n"
                            "    g.fillPath(path, [0, 0, 16, 8]);\n"
                            "    g.setColour(0xFF00FF00);\n"
                            "    g.fillRect([0, 0, 1, 1]);\n"
                            "});\n")
                     .wasOk());

    auto* panel = dynamic_cast<ScriptPanel*> (p.component ("Panel"));
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (p.waitForScriptThread());

    constexpr int numFrames = 1000;
    std::atomic<bool> done { false };
    auto* handler = panel->getDrawActionHandler();

    std::thread painter ([&]
    {
        p.runOnScriptThread ([&]
        {
            // Calls the paint directly and not through repaint, whose requests can merge. So 1000
            // passes must give exactly 1000 calls.
            for (int i = 0; i < numFrames; ++i)
                panel->internalRepaint (true);
        });

        done = true;
    });

    int replays = 0, mixed = 0;

    // The second condition makes sure of at least one replay even if the painter has finished
    // before the loop starts.
    while (! done.load() || replays == 0)
    {
        // A new transparent image for each replay, so that pixels of an earlier one cannot hide a
        // missing action.
        juce::Image img (juce::Image::ARGB, 16, 8, true);
        {
            // The inner block ends the iterator and the graphics context before the pixels are
            // read.
            juce::Graphics g (img);
            DrawActions::Handler::Iterator it (handler);

            while (auto a = it.getNextAction())
                a->perform (g);
        }

        ++replays;
        // A point inside the body and away from the marker at (0, 0).
        const auto body = img.getPixelAt (8, 4).getARGB();

        // Nothing shown yet, or a whole frame: the marker pixel and one body colour everywhere.
        if (body == 0)
            continue;

        // Three ways to catch a partial frame: no marker means the last action is missing, a black
        // body means that the path is, and a second point checks that the body has one colour
        // throughout.
        if (img.getPixelAt (0, 0).getARGB() != 0xFF00FF00u || (body != 0xFF0000FFu && body != 0xFFFF0000u)
            || img.getPixelAt (12, 6).getARGB() != body)
        {
            // All bad frames are counted but only the first is printed, or one fault could give a
            // thousand messages.
            if (mixed++ == 0)
                ADD_FAILURE() << std::hex << img.getPixelAt (0, 0).getARGB() << " " << body << " " << img.getPixelAt (15, 7).getARGB();
        }
    }

    // The joined thread has finished all its paints, so the exact counts below are final.
    painter.join();

    EXPECT_EQ (panel->getNumPaintRoutineCalls(), numFrames);
    EXPECT_EQ ((int) p.eval ("n"), numFrames);
    // The shown list holds one frame: five actions, however many frames were painted before.
    EXPECT_EQ (handler->getNumShownActions(), 5);
    EXPECT_GT (replays, 0);
    EXPECT_EQ (mixed, 0);
}

} // namespace

namespace
{
using namespace quor;
using namespace quor::content_test;

TEST (ScriptPanel, APaintRoutineRunsWithTheFiveSecondTimeOutUnlessTheEngineKeepsItsOwn)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (paintingPanel).wasOk());
    auto* panel = panelOf (p, "Panel");
    ASSERT_NE (panel, nullptr);
    auto* engine = dynamic_cast<QuorJavascriptEngine*> (p.getCurrentScriptEngine());
    ASSERT_NE (engine, nullptr);
    ASSERT_TRUE (p.waitForScriptThread());

    for (const bool keeps : { false, true })
    {
        SCOPED_TRACE (keeps ? "keeps" : "does not keep");
        // Read again in each round, because the first round already added a call.
        const int calls = panel->getNumPaintRoutineCalls();

        p.runOnScriptThread ([&]
        {
            // Keeping is switched off before 0.25 is written, so both rounds start from the same
            // state and differ only in the value of keeps set afterwards. All of it runs on the
            // scripting thread, where the engine is used.
            engine->setKeepsTimeout (false);
            engine->maximumExecutionTime = 0.25;
            engine->setKeepsTimeout (keeps);
            panel->internalRepaint (true);
        });

        EXPECT_EQ (panel->getNumPaintRoutineCalls(), calls + 1);
        // Without keeping, the paint replaces the 0.25 by its own time-out, which is still in
        // place afterwards. With keeping, the 0.25 survives the paint.
        EXPECT_EQ (engine->maximumExecutionTime.load(), keeps ? 0.25 : ScriptPanel::paintTimeoutSeconds);
    }

    p.runOnScriptThread ([&] { engine->setKeepsTimeout (false); });
}

TEST (ScriptPanel, DebuggerEntriesListWhatIsSetAndAreDroppedBeforeARecompile)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var Panel = Content.addPanel(\"Panel\", 0, 0);\n").wasOk());
    auto* panel = panelOf (p, "Panel");
    ASSERT_NE (panel, nullptr);

    auto names = [panel]
    {
        juce::StringArray n;

        for (int i = 0; i < panel->getNumChildElements(); ++i)
        {
            // The Ptr takes the reference to the entry, so it is released again at the end of each
            // pass.
            DebugInformationBase::Ptr e (panel->getChildElement (i));
            // A missing entry becomes a visible text, so the comparison fails with a readable list
            // instead of a crash.
            n.add (e != nullptr ? e->getTextForName() : juce::String ("<null>"));
        }

        return n;
    };

    // No data, no paint routine: the four callbacks only.
    EXPECT_EQ (names(), juce::StringArray ({ "%PARENT%.timerCallback", "%PARENT%.mouseCallback", "%PARENT%.loadingCallback",
                                             "%PARENT%.fileCallback" }));

    // Built once: a routine set later shows after the next recompile dropped the entries.
    ASSERT_TRUE (p.compile ("const var Panel = Content.addPanel(\"Panel\", 0, 0);\n"
                            "Panel.data.level = 3;\n"
                            "Panel.setPaintRoutine(function(g) { g.fillAll(0xFF000000); });\n"
                            "Panel.setTimerCallback(function() {});\n").wasOk());
    // The entries for data and the paint routine come first and exist only when set. They move the
    // four callbacks from index 0 to index 2, so an index is not a fixed address of an entry.
    EXPECT_EQ (names(), juce::StringArray ({ "%PARENT%.data", "%PARENT%.paintRoutine", "%PARENT%.timerCallback", "%PARENT%.mouseCallback",
                                             "%PARENT%.loadingCallback", "%PARENT%.fileCallback" }));

    DebugInformationBase::Ptr data (panel->getChildElement (0));
    EXPECT_TRUE (data->getTextForValue().contains ("level"));
    // Six entries have the indices 0 to 5; the next one gives nullptr.
    EXPECT_EQ (panel->getChildElement (6), nullptr);
}

TEST (ScriptPanel, ADraggedWidgetSetsXAndYWithNotification)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var Panel = Content.addPanel(\"Panel\", 10, 10);\n").wasOk());
    auto* panel = panelOf (p, "Panel");
    ASSERT_NE (panel, nullptr);

    // Notes the name of each changed property. Reading the values alone would not show whether
    // listeners were told.
    struct Changes : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { ids.add (id.toString()); }
        juce::StringArray ids;
    } changes;

    auto tree = panel->getPropertyValueTree();
    // JUCE keeps listeners with the ValueTree object they were added to, not with the shared data.
    // The tree therefore needs a local variable; on a temporary the listener would be gone at
    // once.
    tree.addListener (&changes);
    panel->setDraggedPosition (120, 35);

    // The change may arrive later on the message thread, so messages are pumped until y is there.
    // x is read right after without waiting and so must be set no later than y.
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) panel->getPropertyValue ("y") == 35; }, 5000));
    EXPECT_EQ ((int) panel->getPropertyValue ("x"), 120);
    EXPECT_TRUE (changes.ids.contains ("x"));
    EXPECT_TRUE (changes.ids.contains ("y"));
    // The script's own view must agree with the property tree.
    EXPECT_EQ ((int) p.eval ("Panel.get(\"x\")"), 120);
    tree.removeListener (&changes);
}

} // namespace
