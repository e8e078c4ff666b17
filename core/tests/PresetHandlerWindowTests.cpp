// The replaceable name window and file chooser of PresetHandler: what they are asked, what the
// caller gets back, and that neither runs off the message thread.
#include "core/main_controller/PresetHandler.h"

#include <gtest/gtest.h>

#include <thread>

namespace quor
{

TEST (PresetHandlerWindows, NameWindowTitlesAndTextsAndItsAnswer)
{
    juce::StringArray asked;
    // Setting a function hands back the one it replaces. It is kept because the lambda refers to
    // the local list, so it must be put back before this test returns.
    auto previous = PresetHandler::setNameFunction ([&] (const juce::String& title, const juce::String& message, const juce::String& text)
    {
        asked.add (title + "|" + message + "|" + text);
        return juce::String ("Answer");
    });

    EXPECT_EQ (PresetHandler::getCustomName ("Tab"), "Answer");
    EXPECT_EQ (PresetHandler::getCustomName ("Tab", "Enter the tab name", "Old"), "Answer");
    // With only a type name, title and message are built from it: "Tab" gives "Enter name for
    // Tab". The line ends in "|" because the third part, the suggested text, is empty.
    EXPECT_EQ (asked[0], "Enter name for Tab|Enter the unique Name for the Tab.\nCamelCase is recommended.|");
    // A given message is passed on as it stands and the title shortens to "Enter Tab".
    EXPECT_EQ (asked[1], "Enter Tab|Enter the tab name|Old");

    // Never from another thread: the caller gets no name and no window opens.
    juce::String fromThread ("unset");
    std::thread ([&] { fromThread = PresetHandler::getCustomName ("Tab"); }).join();
    // The string started as "unset", so being empty shows that the call returned and assigned an
    // empty name.
    EXPECT_TRUE (fromThread.isEmpty());
    EXPECT_EQ (asked.size(), 2);

    PresetHandler::setNameFunction (previous);
}

TEST (PresetHandlerWindows, ChooserRequestsReachTheFunctionOnTheMessageThreadOnly)
{
    PresetHandler::ChooserRequest seen;
    int calls = 0;
    const juce::File answer ("/home/user/chosen.qpr");
    auto previous = PresetHandler::setChooserFunction ([&] (const PresetHandler::ChooserRequest& r)
    {
        seen = r;
        ++calls;
        // The request is copied into seen, so its fields can be checked after the call has ended.
        return answer;
    });

    PresetHandler::ChooserRequest r;
    r.title = "Select Preset Archive Destination";
    r.pattern = "*.qpr";
    r.mode = PresetHandler::ChooserRequest::Mode::saveFile;
    r.warnAboutOverwriting = true;

    EXPECT_EQ (PresetHandler::chooseFile (r), answer);
    EXPECT_EQ (seen.title, r.title);
    EXPECT_EQ (seen.pattern, "*.qpr");
    EXPECT_TRUE (seen.mode == PresetHandler::ChooserRequest::Mode::saveFile);
    EXPECT_TRUE (seen.warnAboutOverwriting);

    juce::File fromThread ("/unset");
    std::thread ([&] { fromThread = PresetHandler::chooseFile (r); }).join();
    // Starting from "/unset" tells a returned empty file apart from a call that assigned nothing.
    EXPECT_EQ (fromThread, juce::File());
    // Still one call, the one from the message thread, so the request from the other thread never
    // reached the function.
    EXPECT_EQ (calls, 1);

    PresetHandler::setChooserFunction (previous);
}

} // namespace quor
