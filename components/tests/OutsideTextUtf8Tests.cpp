// The components' readers of outside text over the malformed UTF-8 forms that JUCE's own
// check lets through: each is refused, and well-formed text reads as before.
#include "components/script_debug/ScriptWatchTableSettings.h"
#include "quor_test/MalformedUtf8.h"

#include <gtest/gtest.h>

namespace quor::outside_text_utf8_tests
{
namespace
{
TEST (OutsideTextUtf8, WatchTableSettingsRefuseMalformedTextAndReadWellFormedText)
{
    for (const auto& c : test::utf8Cases())
    {
        SCOPED_TRACE (c.name);
        const auto file = "{ \"Root\": \"" + c.bytes + "\" }";
        juce::var settings;
        const auto r = watch_table_settings::parse (file.data(), file.size(), settings);

        EXPECT_EQ (r.wasOk(), c.wellFormed) << r.getErrorMessage();

        if (c.wellFormed)
            EXPECT_EQ (settings["Root"].toString(), c.text());
        else
            EXPECT_TRUE (r.getErrorMessage().startsWith ("The file is no UTF-8 text")) << r.getErrorMessage();
    }
}
} // namespace
} // namespace quor::outside_text_utf8_tests
