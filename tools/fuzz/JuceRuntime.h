#pragma once

// For fuzz programs that need JUCE's message manager and GUI classes.

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::fuzz
{
/** Starts JUCE's GUI runtime once per process and never ends it. A static initialiser would be
    destroyed after JUCE's list of objects to delete at shutdown, which the first run makes later
    than the initialiser: its destructor would then free them from that destroyed list when
    libFuzzer ends the process with exit(). */
inline void keepJuceRuntime()
{
    static auto* runtime = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (runtime);
}
} // namespace quor::fuzz
