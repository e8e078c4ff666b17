#include "compression/pools/FileHandlerBase.h"
#include "core/settings/SettingsFileReader.h"
#include "tools/valuetree/OutsideTreeDepth.h"

#include "quor_test/CapturedLog.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

using namespace quor;

namespace
{
juce::File hostileFixture (const juce::String& name)
{
    return juce::File (juce::String (std::getenv ("QUOR_SOURCE_DIR"))).getChildFile ("core/tests/fixtures/hostile").getChildFile (name);
}

juce::String nested (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}
} // namespace

// The worst settings texts found while fuzzing the reader, and the shapes that crash an
// unbounded XML parser: each is refused whole, and the reader stays usable.
TEST (HostileFiles, SettingsReaderRefusesWhatCouldRecurseOrExpandAndKeepsTheRest)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool accepted;
    };

    auto fixture = [] (const char* file) { return hostileFixture (file).loadFileAsString(); };

    const Case cases[] = {
        { "self-referencing entity", fixture ("settings_recursive_entity.xml"), false },
        { "entity expansion", fixture ("settings_entity_expansion.xml"), false },
        { "entity that expands to elements", fixture ("settings_entity_elements.xml"), false },
        { "processing instruction before text (parser loops)", fixture ("settings_processing_instruction_text.xml"), false },
        { "fuzzer's hang: instruction inside an attribute list", fixture ("settings_fuzz_processing_instruction_hang.xml"), false },
        { "declaration, then settings", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GLOBAL_SETTINGS DISK_MODE=\"1\"/>\n", true },
        { "nesting at the shared depth ceiling", nested (maxOutsideTreeDepth), true },
        { "nesting past the ceiling, below the tag limit", nested (maxOutsideTreeDepth + 1), false },
        { "nesting deeper than the parser's stack", nested (200000), false },
        { "siblings past the tag limit", "<S>" + juce::String::repeatedString ("<D/>", SettingsFileReader::maxTags) + "</S>", false },
        { "plain settings", "<GLOBAL_SETTINGS DISK_MODE=\"1\" SCALE_FACTOR=\"1.5\"/>\n", true },
        { "truncated", "<GLOBAL_SETTINGS DISK_MODE=\"1\"", false },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.text.isNotEmpty()) << c.name << ": fixture missing";
        const auto xml = SettingsFileReader::parse (c.text, "GeneralSettings.xml");
        EXPECT_EQ (xml != nullptr, c.accepted) << c.name;
    }
}

TEST (HostileFiles, RedirectBytesGiveAPathOrAReasonNeverBoth)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* expectedText; // null: refused; empty: accepted as the bytes are
    };

    auto fixture = [] (const char* file)
    {
        juce::MemoryBlock block;
        hostileFixture (file).loadFileAsData (block);
        return block;
    };

    auto text = [] (const char* s) { return juce::MemoryBlock (s, std::strlen (s)); };

    auto longPath = [] (int numBytes)
    {
        juce::MemoryBlock block ((size_t) numBytes);
        block.fillWith ('a');
        block[0] = '/';
        return block;
    };

    const Case cases[] = {
        { "zero byte inside the path", fixture ("link_zero_byte.bin"), nullptr },
        { "invalid UTF-8", fixture ("link_invalid_utf8.bin"), nullptr },
        { "carriage return inside the path", fixture ("link_carriage_return.bin"), nullptr },
        { "one line end", text ("/home/user/Samples\r\n"), "/home/user/Samples" },
        { "one byte too long", longPath (FileHandlerBase::maxLinkFileBytes + 1), nullptr },
        { "longest allowed", longPath (FileHandlerBase::maxLinkFileBytes), "" },
        { "empty", {}, nullptr },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.bytes.getSize() > 0 || juce::String (c.name) == "empty") << c.name << ": fixture missing";
        juce::String problem;
        const auto result = FileHandlerBase::checkLinkFileBytes (c.bytes.getData(), c.bytes.getSize(), problem);

        EXPECT_NE (result.isEmpty(), problem.isEmpty()) << c.name;

        if (c.expectedText == nullptr)
            EXPECT_TRUE (result.isEmpty()) << c.name;
        else if (*c.expectedText == 0)
            EXPECT_EQ (result, c.bytes.toString()) << c.name;
        else
            EXPECT_EQ (result, c.expectedText) << c.name;
    }
}

// An overlong UTF-8 form passes JUCE's own check and makes its string copies overrun: the
// settings file is read as bytes and refused before any string is made of them.
TEST (HostileFiles, SettingsFileWithOverlongUtf8IsRefused)
{
    juce::TemporaryFile temp (".xml");
    const char bytes[] = "<GLOBAL_SETTINGS DISK_MODE=\"\xf0\x82\x82\xa4\"/>\n";
    ASSERT_TRUE (temp.getFile().replaceWithData (bytes, sizeof (bytes) - 1));
    EXPECT_EQ (SettingsFileReader::read (temp.getFile()), nullptr);

    const char plain[] = "<GLOBAL_SETTINGS DISK_MODE=\"1\"/>\n";
    ASSERT_TRUE (temp.getFile().replaceWithData (plain, sizeof (plain) - 1));
    EXPECT_NE (SettingsFileReader::read (temp.getFile()), nullptr);
}

// A settings file that is there but can't be read leaves the defaults in use, and the log
// line says why: the line once said only "could not be read", which left a user (and a test
// that met it once) guessing whether the file was missing, of the wrong kind or too large.
TEST (HostileFiles, SettingsFileThatCantBeReadIsNamedWithTheReason)
{
    const auto folder = test::createUniqueTemporaryFolder ("settings-unreadable");
    const auto fifo = folder.getChildFile ("GeneralSettings.xml");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    {
        test::CapturedLog log;
        EXPECT_EQ (SettingsFileReader::read (fifo), nullptr);
        EXPECT_TRUE (log.contains ("Settings file GeneralSettings.xml could not be read (it is not a regular file): defaults used"))
            << log.getLines().joinIntoString ("\n");
    }

    folder.deleteRecursively();
}
