/*
 * Polls the real X display through command-line tools: each round of the wait grabs the area into
 * a temporary PNG, hands the decoded image to the caller's check and, on failure, raises the
 * component's window for the next round.
 */
#include "ScreenGrab.h"

#include "ExternalProgram.h"
#include "MessagePump.h"

namespace quor::test
{

bool runTool (const juce::StringArray& arguments)
{
    return runProgram (arguments, nullptr, 20000) == 0;
}

juce::Image grabScreen (juce::Rectangle<int> area)
{
    const juce::TemporaryFile png (".png");
    // Width, height, then offsets: a 40 by 30 area at (100, 200) gives "40x30+100+200".
    const auto geometry = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" + juce::String (area.getX())
                          + "+" + juce::String (area.getY());

    if (! runTool ({ "import", "-window", "root", "-crop", geometry, png.getFile().getFullPathName() }))
        return {};

    return juce::ImageFileFormat::loadFrom (png.getFile());
}

void raiseWindowOf (juce::Component& shown)
{
    auto* window = shown.getTopLevelComponent();

    if (window == nullptr || ! window->isOnDesktop())
        return;

    window->toFront (false); // where a window manager runs, it is the one to ask
    runTool ({ "xdotool", "windowraise", juce::String ((juce::pointer_sized_uint) window->getWindowHandle()) });
}

bool screenShowsWithin (juce::Component& shown, juce::Rectangle<int> area, const std::function<bool (const juce::Image&)>& check,
                        int timeoutMs, juce::Image* last)
{
    // The message loop runs between rounds and may delete the component; the pointer then reads
    // null and the raise is skipped.
    const juce::Component::SafePointer<juce::Component> component (&shown);

    return pumpUntil ([&]
    {
        const auto picture = grabScreen (area);
        const bool passed = picture.isValid() && check (picture);

        // Stored before the verdict, so after a time-out the caller holds the failing picture, or
        // an invalid one if the grab failed.
        if (last != nullptr)
            *last = picture;

        if (! passed && component != nullptr)
            raiseWindowOf (*component);

        return passed;
    }, timeoutMs);
}

} // namespace quor::test
