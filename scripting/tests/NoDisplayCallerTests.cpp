// Every place of the engine that asks whether the program has a display takes the display a
// program without one is given (XDisplayName::none) for no display, as it takes DISPLAY unset
// or empty: no desktop to show a file on, no alert window for a network that could not be made.
// They read DISPLAY as any text, so a program given none would have opened windows on nothing.

#include "node_network/core/DspNetwork.h"
#include "scripting/api_objects/ScriptFile.h"
#include "tools/platform/XDisplayName.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quor
{
namespace
{
/** An environment variable as it was, put back at the end. */
struct KeptVariable
{
    explicit KeptVariable (const char* n) : name (n)
    {
        if (const auto* v = std::getenv (name))
            previous = v;
    }

    ~KeptVariable() { set (previous); }

    void set (const std::optional<std::string>& value) const
    {
        if (value.has_value())
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    const char* name;
    std::optional<std::string> previous;
};

TEST (NoDisplayCallers, EveryPlaceThatAsksForADisplayTakesNoneForNoDisplay)
{
    const KeptVariable display ("DISPLAY"), wayland ("WAYLAND_DISPLAY");
    wayland.set (std::nullopt);

    struct Case
    {
        const char* what;
        std::optional<std::string> value;
    };

    const Case noDisplay[] = {
        { "unset", std::nullopt },
        { "empty", std::string() },
        { "none", std::string (XDisplayName::none) },
    };

    for (const auto& c : noDisplay)
    {
        SCOPED_TRACE (c.what);
        display.set (c.value);

        EXPECT_FALSE (ScriptingObjects::ScriptFile::hasDesktop()) << "a file is shown on no desktop";
        EXPECT_FALSE (test::hasDisplay()) << "the interface tests skip or fail";

        // The error goes to the log only: an alert window needs a display to show on.
        const auto windows = juce::TopLevelWindow::getNumTopLevelWindows();
        nodeflow::DspNetwork::showCreationError ("the network could not be made");
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windows) << "an alert window opened";
    }

    // The display the test runs on is one (named here only, never another session's), and a
    // Wayland session is a desktop without DISPLAY.
    if (display.previous.has_value() && ! display.previous->empty() && *display.previous != XDisplayName::none)
    {
        display.set (display.previous);
        EXPECT_TRUE (ScriptingObjects::ScriptFile::hasDesktop());
        EXPECT_TRUE (test::hasDisplay());
    }

    display.set (XDisplayName::none);
    wayland.set (std::string ("wayland-0"));
    EXPECT_TRUE (ScriptingObjects::ScriptFile::hasDesktop());
}

} // namespace
} // namespace quor
