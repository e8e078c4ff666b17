// The test programs' runner of outside programs (xdotool, servers, checkers): what it hands
// back, and that its time-out bounds the whole run, the reading of the output included.

#include "quor_test/ButtonEvents.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

namespace
{
using quor::test::runProgram;

TEST (ExternalProgram, GivesTheExitCodeAndTheOutputAndMinusOneWhenItCannotStartOrDoesNotEndInTime)
{
    struct Case
    {
        juce::StringArray commandLine;
        int timeoutMs;
        int exitCode;
        juce::String output;
    };

    const Case cases[] = {
        { { "sh", "-c", "printf 'out '; printf 'err' >&2; exit 3" }, 30000, 3, "out err" },
        { { "sh", "", "-c", "exit 0" }, 30000, 0, "" },                    // empty arguments are left out
        { { "no-such-program-of-the-tests" }, 30000, -1, "" },
        { {}, 30000, -1, "" },
        // Never ends: the output stays open, so only the time-out can end the run.
        { { "sh", "-c", "printf started; exec sleep 600" }, 300, -1, "" },
        // Ends, but leaves a child behind that holds the output open.
        { { "sh", "-c", "sleep 600 & printf left; exit 5" }, 30000, 5, "left" },
    };

    for (const auto& c : cases)
    {
        juce::String output;
        EXPECT_EQ (runProgram (c.commandLine, &output, c.timeoutMs), c.exitCode) << c.commandLine.joinIntoString (" ");
        EXPECT_EQ (output, c.output) << c.commandLine.joinIntoString (" ");
    }
}

TEST (ExternalProgram, HandsOutBinaryOutputWholeAndOnlyTheStreamsAskedFor)
{
    using Streams = quor::ProcessGroupChild::Streams;

    juce::MemoryBlock bytes;
    ASSERT_EQ (runProgram ({ "sh", "-c", "printf 'a\\000b'; printf 'err' >&2" }, bytes, 30000, Streams::outputOnly), 0);
    EXPECT_EQ (bytes, juce::MemoryBlock ("a\0b", 3));

    juce::String errors;
    ASSERT_EQ (runProgram ({ "sh", "-c", "printf out; printf err >&2; exit 2" }, &errors, 30000, Streams::errorsOnly), 2);
    EXPECT_EQ (errors, "err");
}
TEST (ExternalProgram, CountsThePressesAndReleasesAnXdotoolCommandSends)
{
    struct Case
    {
        juce::StringArray arguments;
        int presses, releases;
    };

    const Case cases[] = {
        { { "click", "1" }, 1, 1 },
        { { "click", "--repeat", "2", "--delay", "40", "1" }, 2, 2 },
        { { "click", "--delay", "40", "--repeat", "3", "3" }, 3, 3 },
        { { "mousedown", "1" }, 1, 0 },
        { { "mouseup", "3" }, 0, 1 },
        { { "mousemove", "--sync", "10", "10" }, 0, 0 },
        { { "key", "Escape" }, 0, 0 },
        { {}, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto events = quor::test::buttonEventsOf (c.arguments);
        EXPECT_EQ (events.presses, c.presses) << c.arguments.joinIntoString (" ");
        EXPECT_EQ (events.releases, c.releases) << c.arguments.joinIntoString (" ");
    }
}
} // namespace
