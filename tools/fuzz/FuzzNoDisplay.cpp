// Every libFuzzer program and replay, and every benchmark program, starts without a display
// unless one is named: JUCE 7 opens ":0.0" itself when DISPLAY is unset or empty, so a fuzz
// program that makes components (the style sheet layouts, the dialogs) or a bench that hosts the
// plug-in (whose message thread opens the display on its own) run from a console reached display
// :0 of another session, and ended with an X I/O error when that display went. Set before main,
// so before JUCE or a plug-in can look.

#include "tools/platform/XDisplayName.h"

namespace
{
const bool displayNamedOrNone = [] {
    quor::XDisplayName::keepNoneWhenUnnamed();
    return true;
}();
} // namespace
