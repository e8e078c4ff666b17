/*
 * Cleans a page name in fixed steps, cutting one slash at most: "A b.md//" gives "a-b/".
 */
#include "DocumentationUrl.h"

namespace quor
{

juce::String normaliseDocumentationUrl (const juce::String& text)
{
    auto s = text.removeCharacters ("():,;?");

    if (s.isNotEmpty() && s.endsWithChar ('/'))
        s = s.upToLastOccurrenceOf ("/", false, false);

    return s.replace (".md", "").replaceCharacter (' ', '-').toLowerCase();
}

} // namespace quor
