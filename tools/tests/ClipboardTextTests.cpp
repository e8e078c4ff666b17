// The clipboard's text comes from any other program. Stock JUCE hands its bytes on as they are:
// a lone 0x80 among them reads as the end of the text to every character walk, and a zero byte
// ends it, so what followed was lost. The door (JUCE's read as the program compiles it) gives
// each byte that is not UTF-8 as U+FFFD and keeps the rest; a program that offers only STRING
// gives Latin-1, where each byte keeps its letter and a zero byte is U+FFFD.
#include "tools/platform/ClipboardText.h"

#include "quor_test/ClipboardLock.h"
#include "quor_test/ForeignClipboard.h"
#include "quor_test/MessagePump.h"
#include "quor_test/SourceCalls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace clipboard_text_tests
{

using namespace quor;

/** Puts the bytes (printf's escapes) on the clipboard from another program, as the one target
    given, and gives what the door reads. False when there is no display or no xclip. */
bool readThroughXclip (const char* printfBytes, const char* target, juce::String& text)
{
    if (! test::ForeignClipboard::isAvailable())
        return false;

    test::ForeignClipboard clipboard;
    EXPECT_TRUE (clipboard.offer (printfBytes, target));
    EXPECT_TRUE (test::pumpUntil ([&] { text = outside_data::readClipboardText(); return text.isNotEmpty(); }));
    return true;
}

TEST (ClipboardText, BytesThatAreNotUtf8KeepTheTextAfterThem)
{
    const quor::test::ClipboardLock clipboardLock;

    // A program that offers only STRING gives Latin-1: each byte is the code point of its value
    // there, and only a zero byte (which ended the text) has none.
    struct Row { const char* target; const char* bytes; const char* expected; };
    const Row rows[] = {
        { "UTF8_STRING", "before \\200 after", "before \xef\xbf\xbd after" },
        { "UTF8_STRING", "a \\300\\200 b", "a \xef\xbf\xbd\xef\xbf\xbd b" },        // the overlong form of U+0000
        { "UTF8_STRING", "caf\\351 cr\\350me", "caf\xef\xbf\xbd cr\xef\xbf\xbd" "me" }, // Latin-1
        { "UTF8_STRING", "\\342\\202\\254 stays", "\xe2\x82\xac stays" },               // well-formed: unchanged
        { "UTF8_STRING", "zero \\000 byte", "zero \xef\xbf\xbd byte" },                   // a zero byte ended the text
        { "STRING", "zero \\000 byte", "zero \xef\xbf\xbd byte" },
        { "STRING", "two \\000\\000 zeros and one at the end \\000", "two \xef\xbf\xbd\xef\xbf\xbd zeros and one at the end \xef\xbf\xbd" },
        { "STRING", "caf\\351 cr\\350me \\377", "caf\xc3\xa9 cr\xc3\xa8me \xc3\xbf" },
        { "STRING", "\\200 \\342\\202\\254", "\xc2\x80 \xc3\xa2\xc2\x82\xc2\xac" },           // no UTF-8 read into them
    };

    for (const auto& row : rows)
    {
        juce::String text;

        if (! readThroughXclip (row.bytes, row.target, text))
            GTEST_SKIP() << "needs a display and xclip";

        EXPECT_EQ (text, juce::String::fromUTF8 (row.expected)) << row.target << ": " << row.bytes;
        EXPECT_EQ (text.getLastCharacters (2), juce::String::fromUTF8 (row.expected).getLastCharacters (2)) << row.target << ": " << row.bytes;
    }

    // A text copied here reads back as it was.
    juce::SystemClipboard::copyTextToClipboard (juce::String::fromUTF8 ("copied \xc3\xa9"));
    EXPECT_EQ (outside_data::readClipboardText(), juce::String::fromUTF8 ("copied \xc3\xa9"));
}

// Every reader of the clipboard reads it through the door (tools/platform/ClipboardText.cpp).
TEST (ClipboardText, NoReaderTakesTheClipboardPastTheDoor)
{
    const auto root = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}));

    if (! root.getChildFile ("tools/platform").isDirectory())
        GTEST_SKIP() << "QUOR_SOURCE_DIR is not set (run the test through ctest)";

    int filesRead = 0;
    const auto bypassing = quor::test::findCallsInSources (root, { "getTextFromClipboard()", "getTextFromClipboard (" },
                                                           { "tools/platform/ClipboardText.cpp" }, true, filesRead);

    EXPECT_GT (filesRead, 1000) << "the walk found the sources";
    EXPECT_TRUE (bypassing.isEmpty()) << bypassing.joinIntoString ("\n");
}

} // namespace clipboard_text_tests
