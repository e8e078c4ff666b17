// The benchmark programs started without a display have none, as the programs have: JUCE opens
// ":0.0" itself when DISPLAY is unset or empty, and the plug-in a bench hosts opens the display
// on its message thread, so a bench run from a console reached display :0 of another session
// and ended when it went ("X connection to :0.0 broken").

#include "quor_test/DisplayConnects.h"

#include <gtest/gtest.h>

TEST (BenchWithoutADisplay, NeverTriesToReachOne)
{
#ifndef QUOR_BENCH_PLUGIN_IN_HOST
    GTEST_SKIP() << "the benchmarks are not built in this configuration";
#else
    for (const auto& environment : quor::test::DisplayConnects::startsWithoutADisplay())
    {
        auto args = environment;
        args.addArray ({ QUOR_BENCH_PLUGIN_IN_HOST, "--start", "1" });
        SCOPED_TRACE (args.joinIntoString (" "));

        const auto run = quor::test::DisplayConnects::run (args, 300000);

        if (! run.traced)
            GTEST_SKIP() << "strace is not installed, or this machine does not let it trace a program";

        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("instantiation, median of 1")) << run.output;
        EXPECT_TRUE (run.attempts.isEmpty()) << run.attempts.joinIntoString ("\n");
    }
#endif
}
