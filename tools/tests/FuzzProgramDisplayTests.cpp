// The fuzz programs started without a display have none, as the programs and the benchmarks
// have: JUCE opens ":0.0" itself when DISPLAY is unset or empty, so the style sheet layout's
// fuzz program, whose components ask where the mouse is, reached display :0 of another session
// and ended with an X I/O error (taken for a finding) when that display went.

#include "quor_test/DisplayConnects.h"

#include <gtest/gtest.h>

TEST (FuzzProgramWithoutADisplay, NeverTriesToReachOne)
{
    for (const auto& environment : quor::test::DisplayConnects::startsWithoutADisplay())
    {
        auto args = environment;
        args.addArray ({ QUOR_CSS_LAYOUT_REPLAY, QUOR_CSS_LAYOUT_SEEDS });
        SCOPED_TRACE (args.joinIntoString (" "));

        const auto run = quor::test::DisplayConnects::run (args, 300000);

        if (! run.traced)
            GTEST_SKIP() << "strace is not installed, or this machine does not let it trace a program";

        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("replay: ")) << run.output;
        EXPECT_TRUE (run.attempts.isEmpty()) << run.attempts.joinIntoString ("\n");
    }
}
