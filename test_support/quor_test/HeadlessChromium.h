#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** The command that runs Debian's chromium headless with the arguments, keeping everything it
    writes in the folder given: its profile there (--user-data-dir), and its own settings too
    (its crash reports' settings go under XDG_CONFIG_HOME, which is ~/.config otherwise, even
    with a profile of its own). For runProgram. */
inline juce::StringArray headlessChromium (const juce::File& folder, const juce::StringArray& arguments)
{
    juce::StringArray command { "env", "XDG_CONFIG_HOME=" + folder.getChildFile ("config").getFullPathName(),
                                "chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                "--user-data-dir=" + folder.getChildFile ("profile").getFullPathName() };
    command.addArray (arguments);
    return command;
}

} // namespace quor::test
