// The clipboard's text comes from any other program. Stock JUCE hands its bytes on as they are:
// a lone 0x80 among them reads as the end of the text to every character walk, and a zero byte
// ends it, so what followed was lost. The door (JUCE's read as the program compiles it) gives
// each byte that is not UTF-8 as U+FFFD and keeps the rest.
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

/** Puts the bytes (printf's escapes) on the clipboard from another program and gives what the
    door reads. False when there is no display or no xclip. */
bool readThroughXclip (const char* printfBytes, juce::String& text)
{
    if (! test::ForeignClipboard::isAvailable())
        return false;

    test::ForeignClipboard clipboard;
    EXPECT_TRUE (clipboard.offer (printfBytes));
    EXPECT_TRUE (test::pumpUntil ([&] { text = outside_data::readClipboardText(); return text.isNotEmpty(); }));
    return true;
}

TEST (ClipboardText, BytesThatAreNotUtf8KeepTheTextAfterThem)
{
    const quor::test::ClipboardLock clipboardLock;

    struct Row { const char* bytes; const char* expected; };
    const Row rows[] = {
        { "before \\200 after", "before \xef\xbf\xbd after" },
        { "a \\300\\200 b", "a \xef\xbf\xbd\xef\xbf\xbd b" },        // the overlong form of U+0000
        { "caf\\351 cr\\350me", "caf\xef\xbf\xbd cr\xef\xbf\xbd" "me" }, // Latin-1
        { "\\342\\202\\254 stays", "\xe2\x82\xac stays" },               // well-formed: unchanged
        { "zero \\000 byte", "zero \xef\xbf\xbd byte" },                   // a zero byte ended the text
    };

    for (const auto& row : rows)
    {
        juce::String text;

        if (! readThroughXclip (row.bytes, text))
            GTEST_SKIP() << "needs a display and xclip";

        EXPECT_EQ (text, juce::String::fromUTF8 (row.expected)) << row.bytes;
        EXPECT_EQ (text.getLastCharacters (2), juce::String::fromUTF8 (row.expected).getLastCharacters (2)) << row.bytes;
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
