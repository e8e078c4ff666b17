#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The calling thread's stack as text, one frame per line ("<n>: <symbol> [<module>]"),
    from glibc's backtrace and backtrace_symbols, with C++ names demangled. Frames inside this
    function are left out. Names of functions that the executable does not export show as
    their module and offset.

    It allocates and may take the dynamic loader's locks: never call it on the audio thread.
    The engine builds it on the thread that takes the audio lock and keeps the text for the
    audio thread's report (MainController::getAudioLockSection).
*/
juce::String getStackBacktrace (int maxFrames = 48);

} // namespace quor
