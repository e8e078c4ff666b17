// Text files that are shown or passed on whatever they hold: JUCE's file reader keeps a zero
// byte and the overlong form 0xC0 0x80 as they are (its UTF-8 check lets them through), and
// both read as the end of the text, so what followed was lost without a word. Each becomes
// U+FFFD; every other text reads as JUCE's reader reads it, and is well-formed in each
// encoding JUCE's reader tells apart.
#include "tools/markdown/Markdown2HtmlConverter.h"
#include "tools/markdown/MarkdownFileResolvers.h"
#include "tools/markdown/MarkdownLink.h"
#include "tools/platform/KeptText.h"
#include "tools/platform/OutsideData.h"

#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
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

/** Every reader of a text file a documentation folder names: where in the folder it reads, and
    what it gives for the folder. */
struct FolderReader
{
    const char* name;
    const char* path;
    std::function<juce::String (const juce::File& folder)> read;
};

std::vector<FolderReader> folderReaders()
{
    const auto converted = [] (auto set) {
        return [set] (const juce::File& folder) {
            Markdown2HtmlConverter converter (nullptr, {});
            set (converter, folder.getChildFile ("part.html"));
            return converter.generateHtml();
        };
    };

    return {
        { "outside_data::loadKeptText", "page.md", [] (const juce::File& folder) { return outside_data::loadKeptText (folder.getChildFile ("page.md")); } },
        { "outside_data::loadKeptText with its reason", "page.md", [] (const juce::File& folder)
          {
              juce::String text ("untouched");
              const auto r = outside_data::loadKeptText (folder.getChildFile ("page.md"), outside_data::defaultMaxTextBytes, text);
              EXPECT_EQ (r.failed(), text == "untouched") << "the text changes only when the file was read";
              EXPECT_EQ (r.failed(), r.getErrorMessage().isNotEmpty());
              return r.wasOk() ? text : juce::String();
          } },
        { "Markdown2HtmlConverter::setHeaderFile", "part.html", converted ([] (Markdown2HtmlConverter& c, const juce::File& f) { c.setHeaderFile (f); }) },
        { "Markdown2HtmlConverter::setFooterFile", "part.html", converted ([] (Markdown2HtmlConverter& c, const juce::File& f) { c.setFooterFile (f); }) },
        { "MarkdownParser::FolderTocCreator", "toc/readme.md", [] (const juce::File& folder)
          {
              MarkdownParser::FolderTocCreator toc (folder);
              return toc.getContent (MarkdownLink (folder, "/toc"));
          } },
        { "MarkdownLink FileText", "page.md", [] (const juce::File& folder) { return MarkdownLink (folder, "/page").toString (MarkdownLink::FileText); } },
        { "MarkdownParser::FileLinkResolver", "page.md", [] (const juce::File& folder)
          {
              MarkdownParser::FileLinkResolver resolver (folder);
              return resolver.getContent (MarkdownLink (folder, "/page"));
          } },
    };
}

// A page, readme, header or footer a documentation folder names can be anything: a FIFO never
// blocks its reader, a link to /dev/zero never fills the memory, and a folder, a link loop or a
// file over the text cap reads as no text, each refused before a byte of it is read.
TEST (KeptText, EveryFileReaderRefusesWhatIsNoRegularFileBeforeReadingIt)
{
    const auto hostileFolder = test::createUniqueTemporaryFolder ("kept_text_hostile");
    const auto paths = test::HostilePaths::make (hostileFolder, "page.md", outside_data::defaultMaxTextBytes);
    auto hostile = paths.all();
    hostile.add ({ "a link loop", paths.linkLoop });

    for (const auto& reader : folderReaders())
    {
        for (const auto& [what, target] : hostile)
        {
            SCOPED_TRACE (juce::String (reader.name) + ": " + what);
            const auto folder = test::createUniqueTemporaryFolder ("kept_text_reader");
            const auto at = folder.getChildFile (reader.path);
            ASSERT_TRUE (at.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (target.createSymbolicLink (at, true));

            const auto before = test::bytesReadByProcess();
            juce::String text;
            {
                test::HangGuard guard ([fifo = paths.fifo] { test::HostilePaths::releaseFifoReaders (fifo); });
                text = reader.read (folder);
                EXPECT_FALSE (guard.hasFired()) << "the reader waited for a writer of the FIFO";
            }
            EXPECT_LT (test::bytesReadByProcess() - before, 16 * 1024 * 1024) << "refused before the file was read";
            EXPECT_LT (text.length(), 1000) << text.substring (0, 100);
            folder.deleteRecursively();
        }

        const auto folder = test::createUniqueTemporaryFolder ("kept_text_reader");
        const auto at = folder.getChildFile (reader.path);
        ASSERT_TRUE (at.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (at.replaceWithText ("# Sound text"));
        EXPECT_TRUE (reader.read (folder).contains ("Sound text")) << reader.name << " still reads a regular file";
        folder.deleteRecursively();
    }

    hostileFolder.deleteRecursively();
}

} // namespace kept_text_tests
