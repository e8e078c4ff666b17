// Every libFuzzer program and replay starts without a display unless one is named: JUCE 7 opens
// ":0.0" itself when DISPLAY is unset or empty, so a fuzz program that makes components (the
// style sheet layouts, the dialogs) run from a console reached display :0 of another session,
// and ended with an X I/O error when that display went, which libFuzzer took for a finding. Set
// before main, so before JUCE can look.

#include "tools/platform/XDisplayName.h"

namespace
{
const bool displayNamedOrNone = [] {
    quor::XDisplayName::keepNoneWhenUnnamed();
    return true;
}();
} // namespace
