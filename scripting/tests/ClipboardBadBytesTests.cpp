// Text on the clipboard comes from any other program: a byte in it that is not UTF-8 reaches
// a script as U+FFFD, and the text after it is kept wherever the script puts it (JUCE's JSON
// writer, as every character walk, read a lone 0x80 as the end of the text).
#include "ApiTestTree.h"

#include "core/main_controller/FrontendHandler.h"
#include "quor_test/ForeignClipboard.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

namespace quor::api_test
{

TEST (ClipboardBadBytes, EngineGetClipboardContentKeepsTheTextAfterABadByte)
{
    const quor::test::ClipboardLock clipboardLock;

    if (! test::ForeignClipboard::isAvailable())
        GTEST_SKIP() << "needs a display and xclip";

    test::TemporaryAppData appData;
    ApiTreeFixture f;
    FrontendHandler::getProductDataFolder().getChildFile ("User Presets").createDirectory();

    // xclip serves the clipboard from the background for as many requests as come: JUCE gives
    // up on an answer after 200 ms, which a loaded machine can take, so the script reads the
    // clipboard again until the text arrives.
    test::ForeignClipboard clipboard;
    ASSERT_TRUE (clipboard.offer ("before \\200 after"));
    ASSERT_TRUE (test::pumpUntil ([&] { return f.run ("var c = Engine.getClipboardContent();").isEmpty() && f.eval ("c").toString().isNotEmpty(); }, 30000));

    const auto expected = juce::String::fromUTF8 ("before \xef\xbf\xbd after");
    EXPECT_EQ (f.eval ("c").toString(), expected);
    EXPECT_EQ ((int) f.eval ("c.length"), 14);
    EXPECT_EQ (f.eval ("c.substring(9, 14)").toString(), "after");

    EXPECT_EQ (f.run ("Engine.dumpAsJSON({\"t\": c}, \"clip.json\");"), "");
    EXPECT_EQ (f.eval ("Engine.loadFromJSON(\"clip.json\").t").toString(), expected) << "written and read back whole";
}

} // namespace quor::api_test
