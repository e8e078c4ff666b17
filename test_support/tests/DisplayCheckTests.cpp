// Tests that open windows skip without a display only outside the test command: under it
// (QUOR_REQUIRE_DISPLAY=1) a missing display is a failure, so they never silently pass.
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using quor::test::DisplayCheck;

// Covers all four combinations: the requirement changes the result only when the display is
// missing, from skip to fail.
TEST (DisplayCheck, ATestWithoutADisplayFailsWhereTheTestCommandRequiresOne)
{
    struct Case { bool available, required; DisplayCheck expected; };
    const Case cases[] = {
        { true, false, DisplayCheck::run },
        { true, true, DisplayCheck::run },
        { false, false, DisplayCheck::skip },
        { false, true, DisplayCheck::fail },
    };

    for (const auto& c : cases)
        EXPECT_EQ (quor::test::checkDisplay (c.available, c.required), c.expected) << c.available << " " << c.required;
}

TEST (DisplayCheck, TheRequirementIsReadFromTheEnvironment)
{
    const auto* previous = std::getenv ("QUOR_REQUIRE_DISPLAY");
    // Copied because the setenv and unsetenv calls below can invalidate the pointer getenv
    // returned.
    const std::string kept = previous != nullptr ? previous : "";

    struct Case { const char* value; bool required; };
    // Whitespace around the 1 is ignored, while "yes" does not count as a requirement. The null
    // entry stands for an unset variable, a case apart from the empty string.
    const Case cases[] = { { "1", true }, { " 1\n", true }, { "0", false }, { "", false }, { nullptr, false }, { "yes", false } };

    for (const auto& c : cases)
    {
        if (c.value != nullptr)
            ::setenv ("QUOR_REQUIRE_DISPLAY", c.value, 1);
        else
            ::unsetenv ("QUOR_REQUIRE_DISPLAY");

        EXPECT_EQ (quor::test::isDisplayRequired(), c.required) << (c.value != nullptr ? c.value : "(unset)");
    }

    // Here previous only tells whether the variable was set; its text comes from kept. An unset
    // variable is unset again, so later tests in this process find the environment as it was.
    if (previous != nullptr)
        ::setenv ("QUOR_REQUIRE_DISPLAY", kept.c_str(), 1);
    else
        ::unsetenv ("QUOR_REQUIRE_DISPLAY");
}

} // namespace
