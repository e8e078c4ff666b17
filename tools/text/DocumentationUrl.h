#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The URL form of a documentation page name: removes every "(", ")", ":", ",", ";" and "?",
    cuts one trailing "/" (at the last "/"), removes every ".md", turns blanks into "-" and
    lower-cases the result. 'My Page.md' becomes 'my-page'. Stateless, any thread.
*/
juce::String normaliseDocumentationUrl (const juce::String& text);

} // namespace quor
