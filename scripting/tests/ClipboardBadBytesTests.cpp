// Text on the clipboard comes from any other program: a byte in it that is not UTF-8 reaches
// a script as U+FFFD, and the text after it is kept wherever the script puts it (JUCE's JSON
// writer, as every character walk, read a lone 0x80 as the end of the text).
#include "ApiTestTree.h"

#include "core/main_controller/FrontendHandler.h"
#include "quor_test/BackgroundProgram.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

namespace quor::api_test
{

TEST (ClipboardBadBytes, EngineGetClipboardContentKeepsTheTextAfterABadByte)
{
    const quor::test::ClipboardLock clipboardLock;

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr || ! test::isProgramAvailable ({ "xclip", "-version" }))
        GTEST_SKIP() << "needs a display and xclip";

    test::TemporaryAppData appData;
    ApiTreeFixture f;
    FrontendHandler::getProductDataFolder().getChildFile ("User Presets").createDirectory();

    // xclip starts as a process of its own and connects to the display: on a loaded machine
    // that has taken seconds, so each wait allows 30 s.
    constexpr int xclipWaitMs = 30000;
    test::BackgroundProgram writer;
    ASSERT_TRUE (writer.start ({ "sh", "-c", "printf 'before \\200 after' | xclip -i -loops 1 -selection clipboard -t UTF8_STRING > /dev/null 2>&1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! writer.isRunning(); }, xclipWaitMs));

    // xclip answers one request: the script reads the clipboard once and keeps the text.
    ASSERT_TRUE (test::pumpUntil ([&] { return f.run ("var c = Engine.getClipboardContent();").isEmpty() && f.eval ("c").toString().isNotEmpty(); },
                                  xclipWaitMs));

    const auto expected = juce::String::fromUTF8 ("before \xef\xbf\xbd after");
    EXPECT_EQ (f.eval ("c").toString(), expected);
    EXPECT_EQ ((int) f.eval ("c.length"), 14);
    EXPECT_EQ (f.eval ("c.substring(9, 14)").toString(), "after");

    EXPECT_EQ (f.run ("Engine.dumpAsJSON({\"t\": c}, \"clip.json\");"), "");
    EXPECT_EQ (f.eval ("Engine.loadFromJSON(\"clip.json\").t").toString(), expected) << "written and read back whole";
}

} // namespace quor::api_test
