#pragma once

#include "tools/code_editor/TokenCollection.h"

#include <functional>

namespace mcl
{

/** Code snippets read from JSON files as autocomplete tokens.

    A snippet file is UTF-8 JSON whose top level is an array of objects with the keys "name"
    (the token text), "priority", "description" (markdown), "code" and "language" (empty: every
    language; another language than the provider's: skipped). Each "$" in "code" marks a
    position and is left out of the inserted text; the marks pair up in order into the ranges
    the editor selects after insertion, an unpaired last one giving an empty range. Any other
    top-level value gives no tokens and no report.

    The files are read anew on every rebuild, in order. A file that cannot be read (missing,
    too large, bad UTF-8, too deeply nested, not JSON) is reported and the files after it are
    still read; a snippet without a name or without code is reported and still offered.

    Threads: made on the message thread; the file list and language do not change afterwards.
    collectTokens (and so errorFunction) runs on the collection's rebuild thread.
*/
class CodeSnippetProvider : public TokenCollection::Provider
{
public:
    /** Files above this size are refused with a report rather than read. */
    static constexpr juce::int64 maxFileBytes = 8 * 1024 * 1024;

    /** The deepest nesting of a snippet file's JSON that is read. */
    static constexpr int maxJsonDepth = 64;

    struct CodeSnippetToken : public TokenCollection::Token
    {
        /** Reads the keys of one snippet object (anything else gives an empty snippet). */
        explicit CodeSnippetToken (const juce::var& snippet);

        juce::Array<juce::Range<int>> getParameterRanges (const juce::String&) const override { return parameterRanges; }
        juce::String getInsertText (const juce::String&) const override { return insertText; }

        juce::Array<juce::Range<int>> parameterRanges;
        juce::String code;
        juce::String insertText;
    };

    CodeSnippetProvider (const juce::Identifier& language, juce::Array<juce::File> files,
                         std::function<void (const juce::String&)> errorFunction = {});

    void collectTokens (TokenCollection::List& tokens) override;

    /** The tokens of one file's bytes (name for the reports): checked as UTF-8, then read. */
    void addTokensFromData (const juce::String& fileName, const void* data, size_t numBytes, TokenCollection::List& tokens) const;

    /** The tokens of one file's text (name for the reports). */
    void addTokensFromText (const juce::String& fileName, const juce::String& text, TokenCollection::List& tokens) const;

private:
    void report (const juce::String& message) const;

    const std::function<void (const juce::String&)> errorFunction;
    const juce::Identifier language;
    const juce::Array<juce::File> snippetFiles;
};

} // namespace mcl
