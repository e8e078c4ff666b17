/*
 * Splits both version texts into integers on construction, so the later comparison is numeric and
 * 1.10.0 counts as newer than 1.9.0.
 */
#include "tools/text/SemanticVersionChecker.h"

#include <tuple>

namespace quor
{

SemanticVersionChecker::SemanticVersionChecker (const juce::String& oldText, const juce::String& newText)
{
    parseVersion (oldVersion, oldText);
    parseVersion (newVersion, newText);
}

void SemanticVersionChecker::parseVersion (Version& v, const juce::String& text)
{
    const auto cleaned = text.removeCharacters ("vV");
    const auto tokens = juce::StringArray::fromTokens (cleaned, ".", "");

    if (tokens.size() != 3)
    {
        // Numbers stay untouched here, so a fresh Version given "1.2" (two tokens) goes into
        // isUpdate() as 0.0.0.
        v.valid = false;
        return;
    }

    v.major = tokens[0].getIntValue();
    v.minor = tokens[1].getIntValue();
    v.patch = tokens[2].getIntValue();
    v.valid = true;
}

bool SemanticVersionChecker::isUpdate() const noexcept
{
    const auto key = [] (const Version& v) { return std::make_tuple (v.major, v.minor, v.patch); };
    return key (newVersion) > key (oldVersion);
}

} // namespace quor
