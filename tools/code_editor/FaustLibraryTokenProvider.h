#pragma once

#include "tools/code_editor/TokenCollection.h"

namespace mcl
{

/** Autocomplete vocabulary of Faust source text: every function of the Faust standard
    libraries (from the rows generated out of Debian's faust-common), the six composition
    operators, the ten interface primitives and the four iterations. Tokens are made anew on
    every rebuild from constant texts, so any thread may collect.
*/
class FaustLibraryTokenProvider : public TokenCollection::Provider
{
public:
    /** One row of the library table. */
    struct Row
    {
        const char* name;
        const char* usage;
        const char* library;
        const char* anchor;
    };

    /** The library rows, in library order; getNumRows of them. */
    static const Row* getRows() noexcept;
    static int getNumRows() noexcept;

    static constexpr const char* defaultDocumentationBase = "https://faustlibraries.grame.fr";

    /** A library function: matched after the typed prefix ("fi." + "low"), inserting the
        usage (its part after the last "." when the input has a "."). */
    struct LibraryToken : public TokenCollection::Token
    {
        LibraryToken (const Row& row, const juce::String& documentationBase);

        bool matchesInput (const juce::String& input, const juce::String& prefix, int lineNumber) const override;
        juce::String getInsertText (const juce::String& input) const override;

        juce::String code;
    };

    /** A composition operator: inserts its pattern and selects A, then B. */
    struct OperatorToken : public TokenCollection::Token
    {
        OperatorToken (const juce::String& symbol, const juce::String& code, const juce::String& explanation);

        juce::Array<juce::Range<int>> getParameterRanges (const juce::String& input) const override;
        juce::String getInsertText (const juce::String& input) const override;

        juce::String code;
    };

    /** An interface primitive (FirstIsLabel = 1: the first parameter is quoted) or an iteration. */
    template <int FirstIsLabel>
    struct UISnippet : public TokenCollection::Token
    {
        UISnippet (const juce::String& name, const juce::String& explanation, const juce::StringArray& parameters);

        juce::String getInsertText (const juce::String& input) const override;

        juce::StringArray parameterNames;
    };

    explicit FaustLibraryTokenProvider (const juce::String& documentationBase = defaultDocumentationBase);

    void collectTokens (TokenCollection::List& tokens) override;

private:
    const juce::String base;
};

} // namespace mcl
