// A wavetable map's bank names over the malformed UTF-8 forms that JUCE's own check lets
// through (quor_test/MalformedUtf8.h): each is a damaged entry, and a well-formed name reads
// as it was written.
#include "modules/synths/WavetableBankFile.h"
#include "quor_test/MalformedUtf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace quor::wavetable_map_name_tests
{
namespace
{
TEST (WavetableMapNames, NamesThatAreNotStrictlyUtf8AreDamagedEntries)
{
    const auto bank = wavetable_bank::writeBank ({});

    for (const auto& c : test::utf8Cases())
    {
        SCOPED_TRACE (c.name);
        // A placeholder name of the same length, then its bytes replaced by the case's.
        const std::string placeholder (c.bytes.size(), 'X');
        auto map = wavetable_bank::writeMap ("Project", { juce::String (placeholder) }, { bank });
        auto* bytes = static_cast<char*> (map.getData());
        auto* at = std::search (bytes, bytes + map.getSize(), placeholder.begin(), placeholder.end());
        ASSERT_NE (at, bytes + map.getSize());
        std::memcpy (at, c.bytes.data(), c.bytes.size());

        juce::Array<wavetable_bank::MapEntry> entries;
        const auto r = wavetable_bank::readMapEntries (map.getData(), map.getSize(), "Project", {}, entries);

        EXPECT_EQ (r.wasOk(), c.wellFormed) << r.getErrorMessage();

        if (c.wellFormed)
        {
            ASSERT_EQ (entries.size(), 1);
            EXPECT_EQ (entries[0].name, c.text());
        }
        else
        {
            EXPECT_EQ (r.getErrorMessage(), "the map's entry 1 is damaged");
        }
    }
}
} // namespace
} // namespace quor::wavetable_map_name_tests
