/*
 * Keeps the DISPLAY variable either naming a display or holding one fixed value that means there
 * is none.
 */
#include "XDisplayName.h"

#include <cstdlib>
#include <cstring>

namespace quor
{

void XDisplayName::keepNoneWhenUnnamed()
{
    const auto* display = std::getenv ("DISPLAY");

    if (display == nullptr || *display == 0)
        ::setenv ("DISPLAY", none, 1);
}

bool XDisplayName::isNamed()
{
    const auto* display = std::getenv ("DISPLAY");
    // The value keepNoneWhenUnnamed sets counts as unnamed.
    return display != nullptr && *display != 0 && std::strcmp (display, none) != 0;
}

} // namespace quor
