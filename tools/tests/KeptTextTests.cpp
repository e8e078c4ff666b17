// Text files that are shown or passed on whatever they hold: JUCE's file reader keeps a zero
// byte and the overlong form 0xC0 0x80 as they are (its UTF-8 check lets them through), and
// both read as the end of the text, so what followed was lost without a word. Each becomes
// U+FFFD; every other text reads as JUCE's reader reads it.
#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/platform/KeptText.h"

#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kept_text_tests
{

using namespace quor;

struct Row
{
    const char* name;
    std::string bytes;
    const char* read; // UTF-8
};

const Row rows[] = {
    { "zero byte", std::string ("ab\0cd", 5), "ab\xef\xbf\xbd" "cd" },
    { "overlong zero", "ab\xc0\x80" "cd", "ab\xef\xbf\xbd\xef\xbf\xbd" "cd" },
    { "zero byte after a byte-order mark", std::string ("\xef\xbb\xbf" "ab\0cd", 8), "ab\xef\xbf\xbd" "cd" },
    { "Latin-1, as JUCE reads it", "caf\xe9 cr\xe8me", "caf\xc3\xa9 cr\xc3\xa8me" },
    { "UTF-16 with its byte-order mark", std::string ("\xff\xfe" "a\0b\0", 6), "ab" },
    { "well-formed after a byte-order mark", "\xef\xbb\xbf" "caf\xc3\xa9", "caf\xc3\xa9" },
    { "well-formed", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac" },
};

TEST (KeptText, EveryReaderKeepsTheTextAfterAZeroByte)
{
    const auto folder = test::createUniqueTemporaryFolder ("kept_text");
    const auto file = folder.getChildFile ("text.html");

    using Read = std::function<juce::String (const std::string&)>;
    struct Reader { const char* name; Read read; };
    const auto throughFile = [file] (const std::function<juce::String()>& read)
    {
        return [file, read] (const std::string& bytes)
        {
            EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
            return read();
        };
    };

    const Reader readers[] = {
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

    for (const auto& reader : readers)
        for (const auto& row : rows)
            EXPECT_EQ (reader.read (row.bytes), juce::String::fromUTF8 (row.read)) << reader.name << ": " << row.name;
}

} // namespace kept_text_tests
