// Programs started in a group of their own: output, exit codes, and ending the whole group,
// also when a member ignores SIGTERM.

#include "tools/platform/ProcessGroupChild.h"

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
    }

    EXPECT_FALSE (ProcessGroupChild::isGroupRunning (groupId));
}

TEST (ProcessGroupChild, AProgramThatCannotBeStartedExitsWith127)
{
    ProcessGroupChild child;
    ASSERT_TRUE (child.start ({ "/no/such/program" }));
    ASSERT_TRUE (child.waitForExit (10000));
    EXPECT_EQ (child.getExitCode(), 127);
    EXPECT_FALSE (ProcessGroupChild ().start ({}));
}

} // namespace process_group_child_tests
} // namespace quor
