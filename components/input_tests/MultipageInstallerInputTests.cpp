// An installer dialog driven page by page with real input from xdotool on the test's own
// display: a required name; a page whose submit extracts a zip made by Python's zipfile (first
// folder skipped, FLAC decoded), copies a sibling file and runs a command line; a page whose
// long task is stopped and retried by clicks, then whose submit downloads a file and sends an
// HTTP request to a server on 127.0.0.1. The trees are compared with diff, the WAV with soxi and
// flac, the request as the server logged it; a screenshot of the task page shows its bars.
#include "components/input_tests/MultipageDialogWindow.h"
#include "components/multipage/factory/Inputs.h"
#include "components/multipage/factory/SimpleTasks.h"
#include "components/tests/MultipageTaskServer.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include "test_support/quor_test/ExternalProgram.h"

namespace quor
{
namespace
{
using namespace multipage_input;
using multipage::factory::BackgroundTask;

int run (const juce::StringArray& args, juce::String* output = nullptr)
{
    return test::runProgram (args, output, 60000);
}

juce::String q (const juce::File& f) { return juce::JSON::toString (f.getFullPathName()); }

/** How many different colours a picture has, up to a small bound. */
int countColours (const juce::Image& img, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;

    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight() && colours.size() < 16; x += 2)
            colours.insert (img.getPixelAt (x, y).getARGB());

    return (int) colours.size();
}
} // namespace

TEST (MultipageInstallerRealInput, PagesOfTasksRunStopRetryAndInstallWhatTheFixtureHolds)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    const auto root = test::createUniqueTemporaryFolder ("multipage-installer");
    const auto target = root.getChildFile ("Installed");
    multipage::test_support::TaskServer server;
    ASSERT_NE (server.port, 0);
    server.served.getChildFile ("extra.bin").replaceWithText (juce::String::repeatedString ("0123456789", 5000));

    // The archive: a first folder, a text and a FLAC tone below it.
    const auto tone = root.getChildFile ("tone.flac");
    ASSERT_EQ (run ({ "sox", "-n", "-r", "48000", "-b", "16", "-c", "1", tone.getFullPathName(), "synth", "0.2", "sine", "330" }), 0);
    const auto zip = root.getChildFile ("payload.zip");
    const auto script = root.getChildFile ("zip.py");
    script.replaceWithText ("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                            "z.writestr('payload/readme.txt', 'read me')\nz.write(sys.argv[2], 'payload/audio/tone.flac')\nz.close()\n",
                            false, false, "\n");
    ASSERT_EQ (run ({ "python3", script.getFullPathName(), zip.getFullPathName(), tone.getFullPathName() }), 0);
    const auto licence = root.getChildFile ("licence.txt");
    licence.replaceWithText ("licence text");

    const auto description = juce::String (R"({"Properties": {"Header": "Installer"}, "Children": [)")
        + R"({"Type": "List", "Children": [{"Type": "TextInput", "ID": "user", "Text": "Name", "Required": true}]},)"
        + R"({"Type": "List", "Children": [)"
        + R"({"Type": "UnzipTask", "ID": "unzip", "Text": "Extracting", "EventTrigger": "OnSubmit", "SkipFirstFolder": true, "DecodeFlac": true, "Source": )" + q (zip) + R"(, "Target": "$folder"},)"
        + R"({"Type": "CopySiblingFile", "ID": "copy", "Text": "Copying", "EventTrigger": "OnSubmit", "Source": )" + q (licence) + R"(, "Target": "$folder"},)"
        + R"({"Type": "CommandLineTask", "ID": "cmd", "Text": "Running", "EventTrigger": "OnSubmit", "Code": )"
        + juce::JSON::toString ("sh -c 'echo installed > " + target.getChildFile ("marker.txt").getFullPathName() + "'") + "}]},"
        + R"({"Type": "List", "Children": [)"
        + R"({"Type": "DummyWait", "ID": "wait", "Text": "Waiting", "EventTrigger": "OnPageLoad", "NumTodo": 100000, "WaitTime": 20},)"
        + R"({"Type": "DownloadTask", "ID": "extra", "Text": "Downloading", "EventTrigger": "OnSubmit", "Source": )" + juce::JSON::toString (server.url ("/extra.bin"))
        + R"(, "Target": "$folder/extra.bin"},)"
        + R"({"Type": "HttpRequest", "ID": "register", "Text": "Registering", "EventTrigger": "OnSubmit", "Source": )" + juce::JSON::toString (server.url ("/extra.bin"))
        + R"(, "Parameters": "{\"user\": \"$user\", \"b\": \"x\"}"}]}]})";

    auto parsed = juce::JSON::parse (description);
    parsed.getDynamicObject()->setProperty ("GlobalState", juce::JSON::parse (R"({"folder": )" + q (target) + "}"));
    const auto text = juce::JSON::toString (parsed);
    DialogWindow w ("Dark", text.toRawUTF8());
    ASSERT_TRUE (w.show());

    // Page 1: the required name, typed.
    auto* user = w.find<multipage::factory::TextInput> ("user");
    ASSERT_NE (user, nullptr);
    // Next with the name empty keeps the page; the click also gives the window the X focus.
    ASSERT_TRUE (clickOn (w.dialog->nextButton));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.dialog->getCurrentErrorElement() == user; }, 10000));
    ASSERT_TRUE (w.typeInto (user->getTextEditor(), { "Ann" }, true));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.state->globalState["user"].toString() == "Ann"; }, 10000))
        << user->getTextEditor().getText() << " " << user->getTextEditor().getScreenBounds().toString() << " " << (int) user->getTextEditor().isShowing()
        << " " << w.dialog->getScreenBounds().toString() << " " << w.log.joinIntoString ("\n");
    ASSERT_TRUE (clickOn (w.dialog->nextButton));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.state->currentPageIndex == 1; }, 10000));

    // Page 2: Next runs the three submit tasks; the dialog moves on by itself when they are done.
    ASSERT_TRUE (test::pumpUntil ([&] { return w.dialog->nextButton.isEnabled(); }, 10000));
    ASSERT_TRUE (clickOn (w.dialog->nextButton));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.state->currentPageIndex == 2; }, 30000)) << w.log.joinIntoString ("\n");

    const auto expected = root.getChildFile ("expected");
    expected.getChildFile ("audio").createDirectory();
    expected.getChildFile ("readme.txt").replaceWithText ("read me");
    expected.getChildFile ("licence.txt").replaceWithText ("licence text");
    expected.getChildFile ("marker.txt").replaceWithText ("installed\n", false, false, "\n");
    const auto wav = target.getChildFile ("audio/tone.wav");
    ASSERT_TRUE (wav.existsAsFile()) << w.log.joinIntoString ("\n");
    wav.copyFileTo (expected.getChildFile ("audio/tone.wav"));
    juce::String diff;
    EXPECT_EQ (run ({ "diff", "-r", expected.getFullPathName(), target.getFullPathName() }, &diff), 0) << diff;
    juce::String rate;
    EXPECT_EQ (run ({ "soxi", "-r", wav.getFullPathName() }, &rate), 0);
    EXPECT_EQ (rate.trim(), "48000");
    const auto reference = root.getChildFile ("reference.wav");
    ASSERT_EQ (run ({ "flac", "-d", "-s", "-f", "-o", reference.getFullPathName(), tone.getFullPathName() }), 0);
    juce::String cmp;
    EXPECT_EQ (run ({ "bash", "-c", "sox '" + wav.getFullPathName() + "' -t raw - | cmp - <(sox '" + reference.getFullPathName() + "' -t raw -)" }, &cmp), 0) << cmp;

    // Page 3: the long wait runs on page load; its stop button ends it, the retry button runs it again.
    auto* wait = dynamic_cast<BackgroundTask*> (w.dialog->findPageBaseForId ("wait"));
    ASSERT_NE (wait, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return wait->getStopButton().isShowing() && wait->getJob().progress.load() > 0.0; }, 20000));

    juce::Image shot;
    ASSERT_TRUE (test::pumpUntil ([&] {
        shot = w.grab (wait->getBoundsInParent() + wait->getParentComponent()->getScreenPosition() - w.dialog->getScreenPosition());
        return shot.isValid() && countColours (shot, shot.getBounds()) > 3;
    }, 20000)) << "the task row shows its label and bar, not a blank";

    ASSERT_TRUE (clickOn (wait->getStopButton()));
    ASSERT_TRUE (test::pumpUntil ([&] { return wait->getRetryButton().isShowing(); }, 20000));
    EXPECT_TRUE (w.log.contains ("ERROR: This action was cancelled by the user"));
    EXPECT_TRUE (wait->getJob().failed.load());

    wait->getJob().description.getDynamicObject()->setProperty ("NumTodo", 2);
    ASSERT_TRUE (clickOn (wait->getRetryButton()));
    ASSERT_TRUE (test::pumpUntil ([&] { return wait->isFinished(); }, 20000));

    // Next: the download and the request, then the dialog finishes.
    ASSERT_TRUE (test::pumpUntil ([&] { return w.dialog->nextButton.isEnabled(); }, 10000));
    ASSERT_TRUE (clickOn (w.dialog->nextButton));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! w.finished.isEmpty(); }, 30000)) << w.log.joinIntoString ("\n");

    EXPECT_EQ (target.getChildFile ("extra.bin").loadFileAsString(), server.served.getChildFile ("extra.bin").loadFileAsString());
    EXPECT_TRUE (w.log.contains ("Download " + server.url ("/extra.bin")));
    EXPECT_TRUE (std::any_of (w.log.begin(), w.log.end(), [] (auto& l) { return l.startsWith ("HTTP Return code 200: 50000bytes"); }));

    const auto requests = server.requests();
    bool sawRegistration = false;
    for (auto& r : requests)
        sawRegistration = sawRegistration || r["query"].toString() == "user=Ann&b=x";
    EXPECT_TRUE (sawRegistration);

    root.deleteRecursively();
}

} // namespace quor
