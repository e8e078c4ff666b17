/*
 * Turns JSON snippet files into autocomplete tokens in three stages: collectTokens loads a file's
 * bytes, addTokensFromData makes them text, and addTokensFromText parses that text and adds a
 * token for each array element of a fitting language. The later stages can also be called directly
 * with data from elsewhere, which is why the size limit is tested in both of the first two. A
 * stage that fails reports the reason and ends just the file at hand.
 */
#include "tools/code_editor/CodeSnippetProvider.h"
#include "tools/platform/OutsideData.h"

#include "tools/text/ParserTextCheck.h"
#include "tools/text/Utf8.h"

namespace mcl
{

CodeSnippetProvider::CodeSnippetToken::CodeSnippetToken (const juce::var& snippet)
    : Token (snippet.getProperty ("name", {}).toString())
{
    // Limited while still a double, because converting a double outside int's range to int is
    // undefined behaviour; a priority of 5e12 becomes 1000000000.
    priority = (int) juce::jlimit (-1.0e9, 1.0e9, quor::parser_text::toDouble (snippet.getProperty ("priority", 0)));
    description = snippet.getProperty ("description", {}).toString();
    colour = juce::Colour (0xffffff00);
    code = snippet.getProperty ("code", {}).toString();

    juce::Array<int> marks;
    int appended = 0;

    for (auto p = code.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '$')
        {
            // The place is counted in characters of insertText, not of code, since earlier marks
            // are left out. For "f($a$, $b$)" the marks are 2, 3, 5 and 6 and insertText is "f(a,
            // b)".
            marks.add (appended);
            continue;
        }

        insertText += c;
        ++appended;
    }

    // Marks 2, 3, 5 and 6 give [2, 3) and [5, 6). They never decrease, so no range runs backwards.
    for (int i = 0; i < marks.size(); i += 2)
    {
        const auto start = marks[i];
        const auto end = i + 1 < marks.size() ? marks[i + 1] : start;
        parameterRanges.add ({ start, end });
    }
}

CodeSnippetProvider::CodeSnippetProvider (const juce::Identifier& languageId, juce::Array<juce::File> files,
                                          std::function<void (const juce::String&)> f)
    : errorFunction (std::move (f)),
      language (languageId),
      snippetFiles (std::move (files))
{
}

void CodeSnippetProvider::report (const juce::String& message) const
{
    // Calling an empty std::function would throw, so without a handler the messages are dropped.
    if (errorFunction)
        errorFunction (message);
}

void CodeSnippetProvider::collectTokens (TokenCollection::List& tokens)
{
    for (const auto& f : snippetFiles)
    {
        const auto name = f.getFileName();

        // Tested before the read, so an oversized file is never loaded.
        if (f.existsAsFile() && f.getSize() > maxFileBytes)
        {
            report ("Error parsing JSON file " + name + ": the file has " + juce::String (f.getSize())
                    + " bytes, more than " + juce::String (maxFileBytes));
            continue;
        }

        // A missing file or a folder reads as empty text, which fails to parse below.
        juce::MemoryBlock bytes;

        if (f.existsAsFile())
            quor::outside_data::readBytes (f, (juce::int64) maxFileBytes, bytes);

        addTokensFromData (name, bytes.getData(), bytes.getSize(), tokens);
    }
}

void CodeSnippetProvider::addTokensFromData (const juce::String& fileName, const void* data, size_t numBytes,
                                             TokenCollection::List& tokens) const
{
    if ((juce::int64) numBytes > maxFileBytes)
    {
        report ("Error parsing JSON file " + fileName + ": the file has " + juce::String ((juce::int64) numBytes)
                + " bytes, more than " + juce::String (maxFileBytes));
        return;
    }

    juce::String text;
    const auto asText = quor::utf8::toText (data, numBytes, text);

    if (asText.failed())
    {
        report ("Error parsing JSON file " + fileName + ": " + asText.getErrorMessage());
        return;
    }

    addTokensFromText (fileName, text, tokens);
}

void CodeSnippetProvider::addTokensFromText (const juce::String& fileName, const juce::String& text,
                                             TokenCollection::List& tokens) const
{
    juce::var data;
    auto r = quor::parser_text::parseJson (text, maxJsonDepth, data);

    // juce::JSON takes an empty text for a valid void value: it is no snippet file either.
    if (r.wasOk() && text.trim().isEmpty())
        r = juce::Result::fail ("the file is empty");

    if (r.failed())
    {
        report ("Error parsing JSON file " + fileName + ": " + r.getErrorMessage());
        return;
    }

    auto* list = data.getArray();

    if (list == nullptr)
        return;

    for (const auto& element : *list)
    {
        const auto lang = element.getProperty ("language", {}).toString();

        // An element without the key passes, and so does one that is no object, as getProperty
        // then gives the default. The latter becomes a token with neither name nor code and is
        // reported for both below.
        if (lang.isNotEmpty() && lang != language.toString())
            continue;

        auto* t = new CodeSnippetToken (element);

        if (t->tokenText.isEmpty())
            report ("Missing name for token " + juce::JSON::toString (element, false, 15));

        // Tests the text without its marks, so a code of "$$" counts as empty too.
        if (t->insertText.isEmpty())
            report ("Empty content for token " + juce::JSON::toString (element, false, 15));

        tokens.add (t);
    }
}

} // namespace mcl
