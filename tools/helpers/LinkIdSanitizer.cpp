/*
 * Cuts at the last "/" before removing ".md", so "a/b.md" gives "a".
 */
#include "LinkIdSanitizer.h"

namespace quor
{

juce::String sanitiseLinkId (const juce::String& id)
{
    auto s = id.removeCharacters ("():,;?");

    if (s.containsChar ('/'))
        s = s.upToLastOccurrenceOf ("/", false, false);

    return s.replace (".md", "").replaceCharacter (' ', '-').toLowerCase();
}

} // namespace quor
