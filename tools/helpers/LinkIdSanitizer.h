#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The normal form of an icon id or link before it is compared: the characters ( ) : , ; ?
    are removed; with a "/" only the part before the last "/" is kept (empty when that "/"
    is the first character); every ".md" is removed; spaces become "-"; lower case.
    "Getting Started (Intro).md" gives "getting-started-intro", "docs/Page One" gives "docs".
    A pure function. */
juce::String sanitiseLinkId (const juce::String& id);

} // namespace quor
