#include "ScreenGrab.h"

#include "ExternalProgram.h"

namespace quor::test
{

bool runTool (const juce::StringArray& arguments)
{
    return runProgram (arguments, nullptr, 20000) == 0;
}

juce::Image grabScreen (juce::Rectangle<int> area)
{
    const juce::TemporaryFile png (".png");
    const auto geometry = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" + juce::String (area.getX())
                          + "+" + juce::String (area.getY());

    if (! runTool ({ "import", "-window", "root", "-crop", geometry, png.getFile().getFullPathName() }))
        return {};

    return juce::ImageFileFormat::loadFrom (png.getFile());
}

} // namespace quor::test
