// The Date object's ISO 8601 texts and the Colours constants, checked against node.js (its
// own clock arithmetic and Debian's node-color-name table).

#include "quor_test/ExternalProgram.h"
#include "scripting/api_objects/ScriptingApiColours.h"
#include "scripting/api_objects/ScriptingApiDate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace quor
{
namespace
{

/** Sets the process's time zone for its lifetime (JUCE reads local time through the C
    library, which reads TZ). */
struct ScopedTimeZone
{
    // TZ belongs to the whole process, so two of these may overlap only when nested. tzset makes
    // the C library take up the new value.
    explicit ScopedTimeZone (const char* zone)
    {
        // Copied into a string because the setenv below may invalidate the pointer that getenv
        // returned.
        if (const auto* old = std::getenv ("TZ"))
            previous = old;

        ::setenv ("TZ", zone, 1);
        ::tzset();
    }

    ~ScopedTimeZone()
    {
        if (previous.empty())
            ::unsetenv ("TZ");
        else
            ::setenv ("TZ", previous.c_str(), 1);

        ::tzset();
    }

    std::string previous;
};

// For each zone, node formats all the times in a child process, then this process switches to the
// same zone and must produce the same texts.
TEST (ApiDateOutside, MillisecondsToISO8601MatchesNodeInThreeTimeZones)
{
    if (! test::isProgramAvailable ({ "node", "--version" }))
        GTEST_SKIP() << "node.js is needed";

    // Winter and summer, a leap day, whole and fractional seconds.
    const juce::int64 times[] = { 0, 951782400999, 1690000000456, 1700000000123, 4102444799500 };

    // Prints two lines per time, first with dividers, then without. getTimezoneOffset counts
    // minutes behind UTC, hence the negation: in Asia/Kolkata it gives -330, so off is 330 and the
    // suffix +05:30, and 1690000000456 becomes 2023-07-22T09:56:40.456+05:30. Seconds are padded
    // to six characters, so 4.25 becomes 04.250.
    const juce::String nodeCode = R"(
        const pad = (n, w) => String(n).padStart(w, '0');
        const out = [];
        for (const ms of JSON.parse(process.argv[1])) {
            const d = new Date(ms);
            const off = -d.getTimezoneOffset();
            const secs = (d.getSeconds() + d.getMilliseconds() / 1000).toFixed(3).padStart(6, '0');
            const sign = off < 0 ? '-' : '+';
            const oh = pad(Math.floor(Math.abs(off) / 60), 2), om = pad(Math.abs(off) % 60, 2);
            const date = [pad(d.getFullYear(), 4), pad(d.getMonth() + 1, 2), pad(d.getDate(), 2)];
            const time = [pad(d.getHours(), 2), pad(d.getMinutes(), 2)];
            out.push(date.join('-') + 'T' + time.join(':') + ':' + secs + (off === 0 ? 'Z' : sign + oh + ':' + om));
            out.push(date.join('') + 'T' + time.join('') + secs + (off === 0 ? 'Z' : sign + oh + om));
        }
        console.log(out.join('\n'));
    )";

    juce::StringArray list;

    for (auto t : times)
        list.add (juce::String (t));

    ScriptingApi::Date date (nullptr);

    for (const char* zone : { "UTC", "Europe/Berlin", "Asia/Kolkata" })
    {
        SCOPED_TRACE (zone);
        juce::String output;
        // env sets the zone for the child alone; this process changes its own zone only
        // afterwards.
        ASSERT_EQ (test::runProgram ({ "env", juce::String ("TZ=") + zone, "node", "-e", nodeCode, "[" + list.joinIntoString (",") + "]" }, &output), 0)
            << output;

        const auto expected = juce::StringArray::fromLines (output.trim());
        ASSERT_EQ (expected.size(), 2 * (int) std::size (times));

        // Lives for one pass of the loop, so the earlier zone is back before the next one starts,
        // even when a check fails.
        const ScopedTimeZone tz (zone);

        for (int i = 0; i < (int) std::size (times); ++i)
        {
            EXPECT_EQ (date.millisecondsToISO8601 (times[i], true), expected[2 * i]) << times[i];
            EXPECT_EQ (date.millisecondsToISO8601 (times[i], false), expected[2 * i + 1]) << times[i];
            // The way back: the offset in the text must lead to the same millisecond.
            EXPECT_EQ (date.ISO8601ToMilliseconds (expected[2 * i]), times[i]);
        }
    }
}

// Compares in both directions: each constant against node's table, then the table's names against
// the constants.
TEST (ApiColoursOutside, ConstantsMatchNodeColorNameButForTheListedDeviations)
{
    const juce::File table ("/usr/share/nodejs/color-name/index.js");

    if (! test::isProgramAvailable ({ "node", "--version" }) || ! table.existsAsFile())
        GTEST_SKIP() << "node.js and node-color-name are needed";

    juce::String output;
    // JSON::toString puts the path in quotes and escapes it, which makes it a valid JavaScript
    // string literal.
    ASSERT_EQ (test::runProgram ({ "node", "-e", "console.log(JSON.stringify(require(" + juce::JSON::toString (table.getFullPathName()) + ")))" }, &output), 0)
        << output;

    const auto names = juce::JSON::parse (output);
    ASSERT_TRUE (names.isObject());

    ScriptingApi::Colours colours;
    juce::StringArray ours;

    for (int i = 0; i < colours.getNumConstants(); ++i)
    {
        const auto name = colours.getConstantName (i).toString();
        // 64 bits keep a colour with alpha 0xff positive, which the check for a negative value
        // below relies on.
        const auto value = (juce::int64) colours.getConstantValue (i);
        ours.add (name);
        EXPECT_GE (value, 0) << name;

        // Counted in the total, but not looked up, as the assertion below would end the test for a
        // name without a table entry.
        if (name.startsWith ("transparent"))
            continue;

        const auto rgb = names[juce::Identifier (name)];
        ASSERT_TRUE (rgb.isArray()) << name << " is no CSS colour";

        // Opaque alpha, then red, green and blue: [255, 0, 0] gives 0xffff0000.
        const auto expected = (juce::int64) 0xff000000 | ((juce::int64) (int) rgb[0] << 16) | ((juce::int64) (int) rgb[1] << 8) | (int) rgb[2];

        if (name == "darkgrey")
            EXPECT_EQ (value, (juce::int64) 0xff555555) << "the one deliberate difference";
        else
            EXPECT_EQ (value, expected) << name;
    }

    EXPECT_EQ (ours.size(), 139);

    juce::StringArray absent;

    for (const auto& p : names.getDynamicObject()->getProperties())
        if (! ours.contains (p.name.toString()))
            absent.add (p.name.toString());

    // Sorted so that the comparison doesn't depend on the order of node's table.
    absent.sort (false);
    EXPECT_EQ (absent.joinIntoString (","), "darkgray,darkslategray,dimgray,ghostwhite,gray,lawngreen,lightgray,lightslategray,moccasin,"
                                            "rebeccapurple,slategray");
}

} // namespace
} // namespace quor
