// Run without a display by its own test command (components/CMakeLists.txt), as a headless host
// or render runs the engine. Every window the widgets make themselves (a message box, a question,
// a file chooser, a job's progress window) needs a screen: without one JUCE crashed as it laid
// the window out. Each is asked for here through the widget's own default: a question is
// answered no, a chooser gives no file, a message and a refusal go to the log, a job runs and
// logs its status, and no window is made.
#include "NodeGraphTestNetwork.h"

#include "components/dialogs/ThreadWithQuasiModalProgressWindow.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/midi/MidiFileDragAndDropper.h"
#include "components/multipage/factory/Inputs.h"
#include "components/node_editors/RangeComponent.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/GraphToolbar.h"
#include "components/node_graph/NodeComponent.h"
#include "components/panels/DeactiveOverlay.h"
#include "components/script_debug/ScriptWatchTable.h"
#include "components/settings/FileNameValuePropertyComponent.h"
#include "core/main_controller/MainController.h"
#include "quor_test/CapturedLog.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"
#include "tools/complex_data/MultiChannelAudioBufferDisplay.h"
#include "tools/platform/WindowScreen.h"

#include <gtest/gtest.h>

namespace windows_without_a_display
{
using namespace quor;

/** A job that reports one status and ends once it is released. */
struct LoggingJob : public ThreadWithQuasiModalProgressWindow
{
    // The event is borrowed from the test case, which signals it when the job may end.
    LoggingJob (Holder& h, juce::WaitableEvent& e) : ThreadWithQuasiModalProgressWindow ("Copy samples", h), release (e) {}
    // A negative timeout waits without limit for run to return. The wait belongs in this
    // destructor, not a base one: run still uses the members of this struct, which are gone once
    // its own destructor has finished.
    ~LoggingJob() override { stopThread (-1); }

    void run() override
    {
        // The log line the case expects is the job's title and this text: "Copy samples: halfway".
        setStatusMessage ("halfway");

        // Waits in slices of 5 ms so that a stop request ends the loop as well as the event.
        // Stopping a thread does not signal this event, so one endless wait here would leave the
        // destructor's stopThread (-1) hanging.
        while (! release.wait (5) && ! threadShouldExit())
        {
        }
    }

    juce::WaitableEvent& release;
};

// Brings openFileBrowser into the public part of a struct, so that a case can call it directly.
struct AudioDisplay : public MultiChannelAudioBufferDisplay
{
    using MultiChannelAudioBufferDisplay::openFileBrowser;
};

// The tail of a refused request's log line. It follows the window's title ("Load File" + refused),
// or the title and text for a question ("Overwrite: the file exists" + refused).
const juce::String refused = ": this needs a window and there is no screen to show one on, so it is not opened";

TEST (WindowsWithoutADisplay, EachIsAnsweredNoOrLoggedAndNoneIsMade)
{
    // With a display the widgets' defaults would open real windows and wait for a user, so the
    // test only runs where there is none.
    if (test::hasDisplay())
        GTEST_SKIP() << "run by the test command without a display";

    // The engine's own check has to agree with the test's check above. If it saw a screen, the
    // cases below would try to open windows, so the test stops here.
    ASSERT_FALSE (WindowScreen::isAvailable());
    // Declared before the controller, so that it is in place when the controller is built and goes
    // only after it.
    test::TemporaryAppData appData;
    MainController mc;

    struct Case
    {
        const char* name;
        // An ASSERT inside one of these leaves only the lambda: the loop below still checks the
        // log and the window count for that case.
        std::function<void()> ask; // asks for the window and checks its answer
        juce::String logged;
    };

    // Most cases build a widget of their own and drop it on return. The overlay cases borrow the
    // one controller, so they must leave its settings as they found them or at least usable for
    // the cases after them.
    const Case cases[] = {
        { "a node range's refusal", [] { nodeflow::RangeComponent::showRefusal ("the range is empty"); }, "Range refused: the range is empty" },
        { "a tile's message", [] { TileDialogs::message ("Tile", "a tile's text", 3); }, "Tile: a tile's text" },
        { "the watch table's export chooser", [] { ScriptWatchTable t (nullptr); EXPECT_EQ (t.fileChooser (true), juce::File()); },
          "Save watch table configuration" + refused },
        { "the watch table's import chooser", [] { ScriptWatchTable t (nullptr); EXPECT_EQ (t.fileChooser (false), juce::File()); },
          "Load watch table configuration" + refused },
        { "the watch table's error", [] { ScriptWatchTable t (nullptr); t.errorReporter ("Import failed", "not JSON"); }, "Import failed: not JSON" },
        { "a dialog page's file chooser",
          [] {
              // Becomes true only if the callback runs and is given an empty file. A callback that
              // never comes fails just like one with a real file. It has to come before chooseFile
              // returns, as the flag is checked right after.
              bool answered = false;
              multipage::factory::BetterFileSelector::getChooser().chooseFile ("Choose a sample", {}, "*.wav", juce::FileBrowserComponent::openMode,
                                                                             [&] (const juce::File& f) { answered = f == juce::File(); });
              EXPECT_TRUE (answered);
          },
          "Choose a sample" + refused },
        { "a dialog page's question",
          [] {
              // The flag holds the negated answer: "no" (false) makes it true, while "yes" or no
              // answer at all leaves it false.
              bool answered = false;
              multipage::factory::BetterFileSelector::getChooser().ask ("Overwrite", "the file exists", [&] (bool ok) { answered = ! ok; });
              EXPECT_TRUE (answered);
          },
          "Overwrite: the file exists" + refused },
        { "a settings folder's Browse",
          [] {
              // A marker text: a refused chooser must not write to the value, neither a path nor
              // an empty string.
              juce::Value value ("before");
              FileNameValuePropertyComponent property ("Folder", {}, 0, value);
              // The file name component is a child that the property makes itself, so it is
              // searched for by type and its Browse click is delivered by hand. Should no child
              // match, nothing is asked and the missing log line fails the case.
              for (auto* c : property.getChildren())
                  if (auto* f = dynamic_cast<FileNameValuePropertyComponent::MyFunkyFilenameComponent*> (c))
                      f->buttonClicked (&f->browseButton);

              EXPECT_EQ (value.toString(), "before");
          },
          "Select Folder" + refused },
        { "a MIDI drop target's right click",
          [] {
              MidiFileDragAndDropper dropper (nullptr);
              dropper.setSize (100, 40);
              const auto now = juce::Time::getCurrentTime();
              // A single right click at (5, 5), inside the 100 x 40 target, with press and event
              // at the same time and no drag.
              dropper.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                                                   juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                   &dropper, &dropper, now, { 5.0f, 5.0f }, now, 1, false));
          },
          "Open MIDI File" + refused },
        { "an audio display's file browser", [] { AudioDisplay d; d.openFileBrowser ({}); }, "Load File" + refused },
        { "the overlay's question",
          [&mc] {
              DeactiveOverlay overlay (&mc);
              // The state decides what the button does: here it asks a question, while in
              // SamplesNotFound, used below, it goes to the folder chooser.
              overlay.setState (DeactiveOverlay::State::SamplesNotInstalled, true);
              overlay.buttonClicked (&overlay.getChooseFolderButton());
          },
          "Have you installed the samples yet: Use this only" },
        { "the overlay's folder chooser",
          [&mc] {
              DeactiveOverlay overlay (&mc);
              overlay.setState (DeactiveOverlay::State::SamplesNotFound, true);
              // Taken before the click, so that the check shows a refused chooser left the sample
              // location alone.
              const auto before = mc.getFrontendHandler().getSampleLocation();
              overlay.buttonClicked (&overlay.getChooseFolderButton());
              EXPECT_EQ (mc.getFrontendHandler().getSampleLocation(), before);
          },
          "Select Sample Location" + refused },
        { "the overlay's message after a folder was chosen",
          [&mc] {
              // createTempFile only picks an unused name, so the folder itself is made on the next
              // line.
              const auto folder = juce::File::createTempFile ("samples");
              ASSERT_TRUE (folder.createDirectory().wasOk());
              // Stands in for the chooser and returns a real folder, which takes the click past
              // the refusal to the message that follows a choice. The folder is captured by copy,
              // so the function does not depend on this lambda's locals.
              DeactiveOverlay::Dialogs::get().chooseDirectory = [folder] (const juce::String&, const juce::File&) { return folder; };
              DeactiveOverlay overlay (&mc);
              overlay.setState (DeactiveOverlay::State::SamplesNotFound, true);
              overlay.buttonClicked (&overlay.getChooseFolderButton());
              // The dialogs are shared, not part of the overlay: without this reset a later
              // chooser would still get the folder deleted on the next line.
              DeactiveOverlay::Dialogs::get() = {};
              folder.deleteRecursively();
          },
          "Sample Folder changed: The sample folder was relocated" },
        { "a node's template chooser",
          [] {
              // Declared first so that it outlives the wrapper and the graph, which show its
              // nodes.
              nodeflow::graphtest::TestNetwork t;
              auto* graph = new nodeflow::DspNetworkGraph (t.network.get());
              nodeflow::DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
              auto* box = graph->findNodeComponent (t.node ("g1"));
              // Ends the case before the null pointer would be used below.
              ASSERT_NE (box, nullptr);
              EXPECT_EQ (box->templateFileChooser ("g1"), juce::File());
          },
          "Export node as template" + refused },
        { "a job's progress window",
          [] {
              ThreadWithQuasiModalProgressWindow::Holder holder;
              juce::WaitableEvent release;
              holder.addJob (std::make_unique<LoggingJob> (holder, release));
              // A plain pointer into the holder, good only while the job is there. The job waits
              // for the event, so it can be read up to release.signal() and not after.
              auto* job = holder.getCurrentJob();
              ASSERT_NE (job, nullptr);
              EXPECT_EQ (job->getWindow(), nullptr);
              // The status is set on the job's thread, so messages are pumped until it shows here.
              EXPECT_TRUE (test::pumpUntil ([&] { return job->getShownStatus() == "halfway"; }, 10000));
              release.signal();
              // The holder drops the finished job while messages run; waiting for zero jobs also
              // keeps the event alive until run is done with it.
              EXPECT_TRUE (test::pumpUntil ([&] { return holder.getNumJobs() == 0; }, 10000));
          },
          "Copy samples: halfway" },
    };

    // The baseline is whatever exists before the first case, so the check does not rely on it
    // being zero.
    const auto windows = juce::TopLevelWindow::getNumTopLevelWindows();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new log for each case: a line from an earlier one, such as another refusal, cannot
        // satisfy this one.
        test::CapturedLog log;
        c.ask();
        // Gives posted calls 20 ms to run, so that a late log line is caught and a window made
        // asynchronously is counted.
        test::pumpMessages (20);
        EXPECT_TRUE (log.contains (c.logged)) << c.logged << " in\n" << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windows) << "a window was made";
    }
}

} // namespace windows_without_a_display
