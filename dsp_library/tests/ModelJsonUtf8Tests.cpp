// The model reader's texts over the malformed UTF-8 forms that JUCE's own check lets through
// (quor_test/MalformedUtf8.h): each is refused, and well-formed text reads as before.
#include "dsp_library/neural/ModelJson.h"
#include "quor_test/MalformedUtf8.h"

#include <gtest/gtest.h>

namespace quor::model_json_utf8_tests
{
namespace
{
TEST (ModelJsonUtf8, TextsThatAreNotStrictlyUtf8AreRefused)
{
    for (const auto& c : test::utf8Cases())
    {
        SCOPED_TRACE (c.name);
        const auto json = "{\"name\": \"" + c.bytes + "\"}";
        juce::var result;
        const auto r = neural::ModelJson::parse (juce::String::fromUTF8 (json.data(), (int) json.size()), result);

        EXPECT_EQ (r.wasOk(), c.wellFormed) << r.getErrorMessage();

        if (c.wellFormed)
            EXPECT_EQ (result["name"].toString(), c.text());
        else
            EXPECT_TRUE (r.getErrorMessage().contains ("string is not UTF-8")) << r.getErrorMessage();
    }
}
} // namespace
} // namespace quor::model_json_utf8_tests
