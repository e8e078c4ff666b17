// Which display a program has: DISPLAY unset or empty is no display, and a program that keeps
// none is given one that no client can open, never left to JUCE's ":0.0".
#include "tools/platform/XDisplayName.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
/** DISPLAY as it was, put back at the end. */
struct KeptDisplay
{
    KeptDisplay()
    {
        if (const auto* d = std::getenv ("DISPLAY"))
            previous = d;
    }

    ~KeptDisplay() { set (previous); }

    static void set (const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv ("DISPLAY", value->c_str(), 1);
        else
            ::unsetenv ("DISPLAY");
    }

    std::optional<std::string> previous;
};
} // namespace

TEST (XDisplayName, NoneUnsetAndEmptyNameNoDisplayAndAProgramWithoutOneKeepsNone)
{
    const KeptDisplay kept;

    struct Case
    {
        const char* what;
        std::optional<std::string> display;
        bool named;
        std::string kept; ///< DISPLAY after keepNoneWhenUnnamed
    };

    const Case cases[] = {
        { "unset", std::nullopt, false, quor::XDisplayName::none },
        { "empty", std::string(), false, quor::XDisplayName::none },
        { "none", std::string (quor::XDisplayName::none), false, quor::XDisplayName::none },
        { "display 0", std::string (":0"), true, ":0" },
        { "a screen of display 12", std::string (":12.1"), true, ":12.1" },
        { "a display of another host", std::string ("elsewhere:3"), true, "elsewhere:3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KeptDisplay::set (c.display);
        EXPECT_EQ (quor::XDisplayName::isNamed(), c.named);

        quor::XDisplayName::keepNoneWhenUnnamed();
        ASSERT_NE (std::getenv ("DISPLAY"), nullptr);
        EXPECT_EQ (std::string (std::getenv ("DISPLAY")), c.kept);
        EXPECT_EQ (quor::XDisplayName::isNamed(), c.named) << "keeping none names no display";
    }
}
