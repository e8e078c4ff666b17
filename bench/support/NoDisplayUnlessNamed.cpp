// Every benchmark program starts without a display unless one is named: JUCE 7 opens ":0.0"
// itself when DISPLAY is unset or empty, so a bench run from a console (or the plug-in it
// loads, whose message thread opens the display on its own) reached display :0 of another
// session where there was one, and ended with it ("X connection to :0.0 broken") when that
// display went. Set before main, so before JUCE or the plug-in can look.

#include "tools/platform/XDisplayName.h"

namespace
{
const bool displayNamedOrNone = [] {
    quor::XDisplayName::keepNoneWhenUnnamed();
    return true;
}();
} // namespace
