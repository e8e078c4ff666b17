// Programs that run beside a test: the port a server prints, the output collected while
// it runs, the streams asked for, and that ending it ends everything it started.

#include "quor_test/BackgroundProgram.h"
#include "quor_test/StreamsCases.h"

#include <gtest/gtest.h>

namespace
{
using quor::ProcessGroupChild;
using quor::test::BackgroundProgram;

TEST (BackgroundProgram, WaitsForTheServersPortLineAndEndsTheWholeGroupWithIt)
{
    struct Case
    {
        const char* script;
        int timeoutMs;
        int port;
    };

    const Case cases[] = {
        { "echo starting; echo 'Serving on 127.0.0.1 port 4711 (http://127.0.0.1:4711/)'; exec sleep 600", 30000, 4711 },
        { "echo 5123; exec sleep 600", 30000, 5123 },                          // only the number
        { "printf 'port 6001'; sleep 1; echo; exec sleep 600", 30000, 6001 },  // the line ends later
        { "echo no port here; exit 0", 30000, 0 },                              // the output ends first
        { "echo no port yet; sleep 600 & wait", 300, 0 },                       // only the time-out ends the wait
    };

    for (const auto& c : cases)
    {
        int groupId = 0;
        {
            BackgroundProgram server;
            ASSERT_TRUE (server.start ({ "/bin/sh", "-c", c.script })) << c.script;
            groupId = server.getProcessId();
            EXPECT_EQ (server.waitForPort (c.timeoutMs), c.port) << c.script;
        }
        EXPECT_FALSE (ProcessGroupChild::isGroupRunning (groupId)) << "the destructor ended " << c.script;
    }
}

TEST (BackgroundProgram, CollectsTheOutputWhileItRunsWithTheStreamsAskedFor)
{
    // A megabyte, far more than a pipe holds: nobody reads it until the program exits.
    BackgroundProgram big;
    ASSERT_TRUE (big.start ({ "/bin/sh", "-c", "head -c 1000000 /dev/zero | tr '\\0' x; exit 4" }));
    ASSERT_TRUE (big.waitForExit (60000));
    EXPECT_FALSE (big.isRunning());
    EXPECT_EQ (big.getExitCode(), 4);
    EXPECT_EQ (big.getOutput().length(), 1000000);

    for (const auto& c : quor::test::streamsCases)
    {
        BackgroundProgram p;
        ASSERT_TRUE (p.start ({ "/bin/sh", "", "-c", "echo out; echo err >&2" }, c.streams)); // the empty argument is left out
        ASSERT_TRUE (p.waitForExit (30000));
        EXPECT_EQ (p.getOutput(), c.expected) << (int) c.streams;
    }
}

TEST (BackgroundProgram, RunsWhileAProcessItLeftBehindHoldsTheOutputAndCannotStartWhatIsNotThere)
{
    BackgroundProgram p;
    ASSERT_TRUE (p.start ({ "/bin/sh", "-c", "sleep 600 & echo left; exit 5" }));
    EXPECT_EQ (p.waitForLine ([] (const juce::String& line) { return line == "left"; }, 30000), "left");
    EXPECT_FALSE (p.waitForExit (300)) << "the output is still open";
    EXPECT_TRUE (p.isRunning());

    p.end();
    EXPECT_FALSE (p.isRunning());
    EXPECT_EQ (p.getExitCode(), 5);
    EXPECT_FALSE (ProcessGroupChild::isGroupRunning (p.getProcessId()));
    EXPECT_FALSE (p.start ({ "/bin/true" })) << "one program per object";

    BackgroundProgram missing;
    EXPECT_FALSE (missing.start ({ "no-such-program-of-the-tests" }));
    EXPECT_FALSE (missing.start ({}));
    EXPECT_FALSE (missing.isRunning());
    EXPECT_FALSE (missing.waitForExit (100));
    EXPECT_EQ (missing.waitForPort (100), 0);
}
} // namespace
