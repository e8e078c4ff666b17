// Programs started in a group of their own: output, exit codes, and ending the whole group,
// also when a member ignores SIGTERM.

#include "tools/platform/ProcessGroupChild.h"
#include "quor_test/EscapingDescendants.h"
#include "quor_test/StreamsCases.h"

#include <gtest/gtest.h>

namespace quor
{
namespace process_group_child_tests
{

juce::String readAll (ProcessGroupChild& child)
{
    juce::MemoryOutputStream out;
    char buffer[256];

    for (int n; (n = child.readOutput (buffer, (int) sizeof (buffer))) > 0;)
        out.write (buffer, (size_t) n);

    return out.toString();
}

TEST (ProcessGroupChild, OutputAndErrorArriveInOnePipeAndTheExitCodeIsKept)
{
    ProcessGroupChild child;
    ASSERT_TRUE (child.start ({ "/bin/sh", "-c", "echo out; echo err 1>&2; exit 3" }));
    EXPECT_EQ (readAll (child), "out\nerr\n");
    ASSERT_TRUE (child.waitForExit (10000));
    EXPECT_EQ (child.getExitCode(), 3);
    EXPECT_FALSE (ProcessGroupChild::isGroupRunning (child.getProcessId()));
}

TEST (ProcessGroupChild, ThePipeCarriesOnlyTheStreamsAskedForAndTheOtherGoesNowhere)
{
    for (const auto& c : test::streamsCases)
    {
        // The program also fails when a stream it writes to is closed, not only led elsewhere.
        ProcessGroupChild child;
        ASSERT_TRUE (child.start ({ "/bin/sh", "-c", "echo out || exit 7; echo err 1>&2 || exit 8; exit 3" }, c.streams));
        EXPECT_EQ (readAll (child), c.expected) << (int) c.streams;
        ASSERT_TRUE (child.waitForExit (10000));
        EXPECT_EQ (child.getExitCode(), 3) << (int) c.streams;
    }
}

TEST (ProcessGroupChild, EndingTheGroupEndsGrandchildrenAndKillsWhatIgnoresTheRequest)
{
    // The grandchild ignores SIGTERM: only the kill after the grace time ends it.
    ProcessGroupChild child;
    ASSERT_TRUE (child.start ({ "/bin/sh", "-c", "(trap '' TERM; echo ready; while true; do sleep 1; done) & wait" }));

    char buffer[16] {};
    ASSERT_GT (child.readOutput (buffer, 6), 0);
    ASSERT_TRUE (ProcessGroupChild::isGroupRunning (child.getProcessId()));

    EXPECT_TRUE (child.endGroup (100));
    EXPECT_FALSE (ProcessGroupChild::isGroupRunning (child.getProcessId()));
    EXPECT_TRUE (child.hasExited());
    EXPECT_EQ (readAll (child), "") << "a read after the end returns at once";
}

TEST (ProcessGroupChild, TheDestructorEndsARunningProgram)
{
    int groupId = 0;

    {
        ProcessGroupChild child;
        ASSERT_TRUE (child.start ({ "/bin/sleep", "30" }));
        groupId = child.getProcessId();
        ASSERT_TRUE (ProcessGroupChild::isGroupRunning (groupId));

        // The program is the launcher's child, not the launcher itself.
        const auto programFolder = juce::File ("/proc/" + juce::String (child.getProgramId()));
        EXPECT_NE (child.getProgramId(), groupId);
        EXPECT_TRUE (programFolder.getChildFile ("cmdline").loadFileAsString().startsWith ("/bin/sleep"));
        EXPECT_EQ (programFolder.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false)
                       .trim().fromFirstOccurrenceOf (" ", false, false).getIntValue(), groupId);
    }

    EXPECT_FALSE (ProcessGroupChild::isGroupRunning (groupId));
}

TEST (ProcessGroupChild, AProgramThatCannotBeStartedIsAFailedStart)
{
    // The exec's failure comes back to start: a missing program is no program that exits with 127.
    ProcessGroupChild child;
    EXPECT_FALSE (child.start ({ "/no/such/program" }));
    EXPECT_FALSE (child.start ({ "no-such-program-on-the-path" }));
    EXPECT_FALSE (ProcessGroupChild ().start ({}));

    // A program that is there and exits with 127 itself is still a started one.
    ProcessGroupChild exits;
    ASSERT_TRUE (exits.start ({ "/bin/sh", "-c", "exit 127" }));
    ASSERT_TRUE (exits.waitForExit (10000));
    EXPECT_EQ (exits.getExitCode(), 127);
}

TEST (ProcessGroupChild, ATimedReadReturnsWhileAChildThatLeftABackgroundProcessHoldsThePipe)
{
    // The shell exits at once; the sleep it left keeps the output open until the program's end
    // ends it too.
    const test::SleepMarker marker;
    ProcessGroupChild child;
    ASSERT_TRUE (child.start ({ "/bin/sh", "-c", "echo started; sleep " + marker.text + " & exit 0" }));
    char buffer[64] {};
    int n = 0;

    while ((n = child.readOutputFor (buffer, (int) sizeof (buffer), 50)) < 0) {}

    EXPECT_EQ (juce::String (buffer, (size_t) n), "started\n");
    ASSERT_TRUE (child.waitForExit (10000));
    EXPECT_EQ (child.getExitCode(), 0);
    EXPECT_FALSE (marker.anyLeft()) << "what the program left running ended before its exit was seen";
    EXPECT_FALSE (ProcessGroupChild::isGroupRunning (child.getProcessId()));
    EXPECT_EQ (child.readOutputFor (buffer, (int) sizeof (buffer), 1000), 0) << "the output ended with it";
    EXPECT_EQ (child.getEndedCount(), 1);
    EXPECT_TRUE (child.endGroup (100));
}

// Every descendant ends with a stop: one in a session of its own (a group kill misses it),
// one behind a double fork, ones that ignore SIGTERM (killed after the grace time). The stop
// reports how many processes it ended.
TEST (ProcessGroupChild, EndingTheGroupEndsEveryDescendantAlsoInANewSession)
{
    for (const auto& c : test::escapingCases)
    {
        SCOPED_TRACE (c.name);
        const test::SleepMarker marker;
        ProcessGroupChild child;
        ASSERT_TRUE (child.start ({ "/bin/sh", "-c", test::withMarker (c, marker.text) }));
        ASSERT_TRUE (test::pollUntil ([&] { return marker.allUnderWay (c); }, 20000));

        EXPECT_TRUE (child.endGroup (200));
        EXPECT_TRUE (test::pollUntil ([&] { return ! marker.anyLeft(); }, 20000)) << "no descendant is left";
        EXPECT_TRUE (child.hasExited());
        EXPECT_GE (child.getEndedCount(), c.numMarked);
    }
}

} // namespace process_group_child_tests
} // namespace quor
