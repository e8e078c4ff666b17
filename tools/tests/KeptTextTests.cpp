// Text files that are shown or passed on whatever they hold: JUCE's file reader keeps a zero
// byte and the overlong form 0xC0 0x80 as they are (its UTF-8 check lets them through), and
// both read as the end of the text, so what followed was lost without a word. Each becomes
// U+FFFD; every other text reads as JUCE's reader reads it, and is well-formed in each
// encoding JUCE's reader tells apart.
#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/platform/KeptText.h"

#include "quor_test/KeptTextCases.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/text/Utf8.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kept_text_tests
{

using namespace quor;


using Read = std::function<juce::String (const std::string&)>;
struct Reader { const char* name; Read read; };

/** Every reader of a file that keeps what it holds, each given the bytes through the file. */
std::vector<Reader> readersThrough (const juce::File& file)
{
    const auto throughFile = [file] (const std::function<juce::String()>& read)
    {
        return [file, read] (const std::string& bytes)
        {
            EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
            return read();
        };
    };

    return {
        { "outside_data::toKeptText", [] (const std::string& bytes) { return outside_data::toKeptText (bytes.data(), bytes.size()); } },
        { "outside_data::loadKeptText", throughFile ([file] { return outside_data::loadKeptText (file); }) },
        { "Markdown2HtmlConverter::setHeaderFile", throughFile ([file]
          {
              Markdown2HtmlConverter converter (nullptr, {});
              converter.setHeaderFile (file);
              return converter.generateHtml();
          }) },
        { "Markdown2HtmlConverter::setFooterFile", throughFile ([file]
          {
              Markdown2HtmlConverter converter (nullptr, {});
              converter.setFooterFile (file);
              return converter.generateHtml();
          }) },
    };
}

TEST (KeptText, EveryReaderKeepsTheTextAfterAZeroByte)
{
    const auto folder = test::createUniqueTemporaryFolder ("kept_text");

    for (const auto& reader : readersThrough (folder.getChildFile ("text.html")))
        for (const auto& c : test::keptUtf8Cases ("", ""))
            EXPECT_EQ (reader.read (c.bytes), c.text) << reader.name << ": " << c.name;
}

// UTF-16 and 8-bit text went through JUCE's reader as they were: a lone surrogate gave bytes
// that are no UTF-8 (a pair too, as two halves), and a zero unit or byte ended the text.
TEST (KeptText, EveryReaderGivesWellFormedTextInEachEncodingAndKeepsWhatFollows)
{
    const auto folder = test::createUniqueTemporaryFolder ("kept_text");

    for (const auto& reader : readersThrough (folder.getChildFile ("text.html")))
    {
        for (const auto& c : test::keptTextCases ("<p>", "</p>\n"))
        {
            const auto read = reader.read (c.bytes);
            EXPECT_EQ (read, c.text) << reader.name << ": " << c.name;
            EXPECT_LT (utf8::findInvalidByte (read), 0) << reader.name << ": " << c.name;
        }
    }
}

// The bytes the fuzz program found, and texts of a single byte or unit, which JUCE reads apart.
TEST (KeptText, ShortTextsAndTheFuzzFindingReadWhole)
{
    const auto fffd = juce::String::charToString (0xfffd);
    const std::pair<std::string, juce::String> cases[] = {
        { "\xff\xfe\xfe\xdd\x41\x9b", fffd + juce::String::charToString (0x9b41) },
        { "\xff\xfe", "" },
        { "\xfe\xff", "" },
        { "\xff\xfe\x41", fffd },
        { std::string (1, '\0'), fffd },
        { "\xe9", juce::String::charToString (0xe9) },
        { "\x80", juce::String::charToString (0x20ac) },
        { "\x81", fffd },
        { "a", "a" },
    };

    for (const auto& [bytes, text] : cases)
    {
        const auto read = outside_data::toKeptText (bytes.data(), bytes.size());
        EXPECT_EQ (read, text) << juce::String::toHexString (bytes.data(), (int) bytes.size());
        EXPECT_LT (utf8::findInvalidByte (read), 0) << juce::String::toHexString (bytes.data(), (int) bytes.size());
    }
}

} // namespace kept_text_tests
