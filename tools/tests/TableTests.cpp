/*
 * Puts curves into a table as single edits, whole lists, text or var arrays, then reads back the
 * points, the 512-entry lookup and the interpolated values. Expected lookup values are worked out
 * from the curve's shape, and exported text goes through a separate decoder, so an export and an
 * import that share the same mistake do not pass unnoticed. Tables are local to their test or loop
 * pass, so no curve carries over and the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ComplexDataTestSupport.h"
#include "quor_test/MessagePump.h"
#include "tools/complex_data/Table.h"

namespace
{
using namespace quor;
using namespace quor::test::complex_data;
using ET = ComplexDataUIUpdaterBase::EventType;

juce::Array<Table::GraphPoint> pointList (std::initializer_list<Table::GraphPoint> points)
{
    juce::Array<Table::GraphPoint> a;
    for (auto& p : points)
        a.add (p);
    return a;
}

// Copies the entries, so the result keeps its values when the table is edited afterwards.
std::vector<float> lookupOf (const Table& t)
{
    return { t.getReadPointer(), t.getReadPointer() + t.getTableSize() };
}

TEST (Table, ANewTableIsTheIdentityAndExportsNothing)
{
    SampleLookupTable table;
    // The default curve is exported as empty text; TextEdgeCases relies on the reverse, where
    // empty text brings the default back.
    EXPECT_EQ (table.exportData(), juce::String());
    EXPECT_EQ (table.toBase64String(), juce::String());

    const auto lookup = lookupOf (table);
    ASSERT_EQ (lookup.size(), 512u);

    // The entries cover 0 to 1 with both ends included, hence the division by 511: entry 0 is 0
    // and entry 511 is 1.
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (lookup[(size_t) i], i / 511.0f, 1e-5f) << i;

    // The position is scaled by 512 (not 511), so 0.5 reads entry 256.
    EXPECT_NEAR (table.getInterpolatedValue (0.5, juce::dontSendNotification), 256.0f / 511.0f, 1e-6f);
    // Position 1.0 scales to 512, one past the last entry, so the read has to be held at 511.
    EXPECT_EQ (table.getInterpolatedValue (1.0, juce::dontSendNotification), lookup[511]);
    EXPECT_EQ (table.getInterpolatedValue (7.0, juce::dontSendNotification), lookup[511]);
    EXPECT_EQ (table.getInterpolatedValue (-0.5, juce::dontSendNotification), lookup[0]) << "clamped, never before the lookup";
}

TEST (Table, TriangleRoundTripsThroughTextAndSamplesExactly)
{
    SampleLookupTable table;
    // The -1 takes the whole list; a count there cuts it, as the call with 1 in
    // EventsReachTableListeners shows.
    table.setGraphPoints (pointList ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } }), -1, true);

    const auto text = table.exportData();

    // Checked with a decoder that does not use JUCE.
    const auto floats = floatsFromBytes (decodeMemoryBlockText (text.toStdString()));
    // Three floats per point in the order x, y, curve. The exact comparison works because 0, 0.5
    // and 1 have no rounding error in binary.
    const std::vector<float> expected { 0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0.5f, 1.0f, 0.0f, 0.5f };
    EXPECT_EQ (floats, expected);

    // A new table has only two points, so finding three shows that the text replaced them.
    SampleLookupTable restored;
    EXPECT_TRUE (restored.fromBase64String (text));
    const auto points = restored.getGraphPoints();
    ASSERT_EQ (points.size(), 3);
    EXPECT_EQ (points[1].x, 0.5f);
    EXPECT_EQ (points[1].y, 1.0f);

    const auto lookup = lookupOf (restored);

    for (int i = 0; i < 512; ++i)
    {
        // The peak at 0.5 falls between two entries: entry 255 (c = 0.499) and entry 256 (c =
        // 0.501) both hold about 0.998, and no entry reaches 1.
        const float c = i / 511.0f;
        ASSERT_NEAR (lookup[(size_t) i], c <= 0.5f ? 2.0f * c : 2.0f - 2.0f * c, 1e-4f) << i;
    }
}

TEST (Table, CurvatureBendsSegmentsToOppositeCorners)
{
    // A rising segment from (0,0) to (1,1): curve 0 bows towards the corner (1, 0),
    // curve 1 towards (0, 1). With control point (1, 0) the quadratic is
    // x = 2t - t^2, y = t^2, so at x = 0.5: t = 1 - sqrt(0.5), y = (1 - sqrt(0.5))^2.
    const float bowed = (1.0f - std::sqrt (0.5f)) * (1.0f - std::sqrt (0.5f));
    // bowed is about 0.086, so the three middles are 0.5, 0.086 and 0.914.
    const std::pair<float, float> cases[] = { { 0.5f, 0.5f }, { 0.0f, bowed }, { 1.0f, 1.0f - bowed } };

    for (auto [curve, expectedMiddle] : cases)
    {
        SampleLookupTable table;
        // The curve value that shapes a segment belongs to the point at its right end; the first
        // point's 0.5 has no effect on it.
        table.setGraphPoints (pointList ({ { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, curve } }), -1, true);
        // 255.5 / 512 lands halfway between entries 255 and 256, which stand for x = 255/511 and
        // 256/511, so the value read is the one at x = 0.5. Passing 0.5 itself would read entry
        // 256.
        EXPECT_NEAR (table.getInterpolatedValue (255.5 / 512.0, juce::dontSendNotification), expectedMiddle, 2e-3f) << curve;
    }
}

TEST (Table, EditingPointsClampsAndKeepsTheEnds)
{
    SampleLookupTable table;
    table.addTablePoint (0.5f, 0.5f, 0.5f);
    ASSERT_EQ (table.getGraphPoints().size(), 3);
    EXPECT_EQ (table.getGraphPoints()[1].x, 0.5f) << "sorted by the refill";

    table.setTablePoint (0, 0.3f, 0.2f, 0.5f);
    // An inner point has all three numbers limited to 0..1: 1.5, -2 and 3 become 1, 0 and 1. It
    // then shares its x with the end point (1, 1) and must still come before it, or p[1].y would
    // be 1.
    table.setTablePoint (1, 1.5f, -2.0f, 3.0f);
    table.setTablePoint (7, 0.5f, 0.5f, 0.5f); // out of range: nothing changes

    const auto p = table.getGraphPoints();
    ASSERT_EQ (p.size(), 3);
    EXPECT_EQ (p[0].x, 0.0f) << "the first point keeps its position";
    EXPECT_EQ (p[0].y, 0.2f);
    EXPECT_EQ (p[1].x, 1.0f);
    EXPECT_EQ (p[1].y, 0.0f);
    EXPECT_EQ (p[1].curve, 1.0f);
}

TEST (Table, TextEdgeCases)
{
    SampleLookupTable table;
    table.addTablePoint (0.5f, 0.2f);

    table.restoreData ("no dot here");
    EXPECT_EQ (table.getGraphPoints().size(), 3) << "a text that does not decode changes nothing";

    // A point takes 12 bytes, so 30 bytes are two points and 6 left over, which are dropped.
    juce::MemoryBlock thirty (30, true);
    table.restoreData (thirty.toBase64Encoding());
    EXPECT_EQ (table.getGraphPoints().size(), 2) << "30 bytes hold two whole points";

    table.restoreData ("");
    EXPECT_EQ (table.exportData(), juce::String()) << "empty text restores the defaults";

    // Texts of fewer than two whole points are refused: the table keeps its curve.
    table.addTablePoint (0.5f, 0.2f);

    // 8 bytes hold no whole point, 12 hold exactly one, and 23 are one byte short of two.
    for (const size_t numBytes : { (size_t) 8, (size_t) 12, (size_t) 23 })
    {
        juce::MemoryBlock shortText (numBytes, true);
        table.restoreData (shortText.toBase64Encoding());
        EXPECT_EQ (table.getGraphPoints().size(), 3) << numBytes;
        EXPECT_FALSE (table.fromBase64String (shortText.toBase64Encoding())) << numBytes;
    }

    EXPECT_NEAR (table.getInterpolatedValue (-3.0, juce::dontSendNotification), table.getReadPointer()[0], 1e-6f)
        << "positions below 0 read the first value";
}

TEST (Table, ATextWithANumberThatIsNotFiniteIsRefusedAndOthersAreLimitedToTheCurvesRange)
{
    // A text's points are raw floats: a damaged or hostile text can hold NaN, infinities or
    // huge values, which reached the lookup as non-finite values. A number that is not finite
    // makes the text refused (the table keeps its curve, as the editor's paste refuses it);
    // the others are read as the point editor limits them, to 0..1.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // field selects x (0), y (1) or curve (2). expected is only looked at when refused is false.
    struct Case { int point, field; float value, expected; bool refused; };
    const Case cases[] = {
        { 1, 0, nan, 0.0f, true },       { 1, 1, inf, 0.0f, true },      { 1, 2, -inf, 0.0f, true },
        { 0, 1, nan, 0.0f, true },       { 2, 1, 1.0e30f, 1.0f, false }, { 1, 0, -5.0f, 0.0f, false },
        { 1, 2, 3.0e38f, 1.0f, false },  { 2, 0, 2.0f, 1.0f, false },    { 1, 1, 0.25f, 0.25f, false },
    };

    for (const auto& c : cases)
    {
        // These nine numbers all lie within 0..1, so the one replaced below decides alone whether
        // the text is refused or limited. Point 1, field 2 is index 5, the 0.3.
        float floats[9] = { 0.0f, 0.0f, 0.5f, 0.5f, 0.8f, 0.3f, 1.0f, 1.0f, 0.5f };
        floats[c.point * 3 + c.field] = c.value;
        const auto text = juce::MemoryBlock (floats, sizeof (floats)).toBase64Encoding();
        const auto where = "point " + std::to_string (c.point) + " field " + std::to_string (c.field) + " = " + std::to_string (c.value);

        // restoreData reports nothing while fromBase64String returns whether the text was taken;
        // both have to leave the table in the same state.
        for (const bool throughCheck : { false, true })
        {
            SampleLookupTable table;
            table.addTablePoint (0.5f, 0.2f);
            // The old curve and the text both have three points, so the size cannot tell them
            // apart. The old middle y of 0.2 against the text's 0.8 can.
            const auto before = table.getGraphPoints();

            if (throughCheck)
                EXPECT_EQ (table.fromBase64String (text), ! c.refused) << where;
            else
                table.restoreData (text);

            const auto points = table.getGraphPoints();
            // Has to stop the test on a wrong size, because getReference below needs an index that
            // exists.
            ASSERT_EQ (points.size(), 3) << where;

            if (c.refused)
                for (int i = 0; i < 3; ++i)
                    EXPECT_TRUE (points[i].x == before[i].x && points[i].y == before[i].y && points[i].curve == before[i].curve) << where;
            else
            {
                const auto& p = points.getReference (c.point);
                EXPECT_EQ (c.field == 0 ? p.x : c.field == 1 ? p.y : p.curve, c.expected) << where;
            }

            for (const auto v : lookupOf (table))
                ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << where << ": " << v;

            for (const double x : { -1.0, 0.0, 0.5, 1.0, 2.0 })
                EXPECT_TRUE (std::isfinite (table.getInterpolatedValue (x, juce::dontSendNotification))) << where;
        }

        // The conversion without a table follows the same rule: void for a refused text, limited
        // numbers otherwise.
        const auto asArray = Table::convertTextToVarArray (text);

        if (c.refused)
        {
            EXPECT_TRUE (asArray.isVoid()) << where;
        }
        else
        {
            ASSERT_EQ (asArray.size(), 3) << where;
            EXPECT_EQ ((float) asArray[c.point][c.field], c.expected) << where;
        }
    }
}

TEST (Table, VarArrayConversionsMatchTheTextForm)
{
    // The second entry is no array and the last lacks its curve: the first is left out of the
    // text, the other gets 0 as its third float.
    juce::Array<juce::var> points { juce::Array<juce::var> { 0.0, 0.25, 0.5 }, juce::var ("skip me"), juce::Array<juce::var> { 1.0, 0.75 } };

    const auto text = Table::convertVarArrayToText (points);
    const auto floats = floatsFromBytes (decodeMemoryBlockText (text.toStdString()));
    const std::vector<float> expected { 0.0f, 0.25f, 0.5f, 1.0f, 0.75f, 0.0f };
    EXPECT_EQ (floats, expected);

    const auto back = Table::convertTextToVarArray (text);
    ASSERT_EQ (back.size(), 2);
    EXPECT_EQ ((float) back[1][1], 0.75f);
    // In JUCE's text form the number before the dot is the byte count, so this is a block of no
    // bytes and gives void, not an empty array.
    EXPECT_TRUE (Table::convertTextToVarArray ("0.").isVoid());

    SampleLookupTable table;
    table.restoreData (text);
    EXPECT_EQ (table.getTablePointsAsVarArray().size(), 2);
}

TEST (Table, TextsOfValues)
{
    EXPECT_EQ (Table::getDefaultTextValue (0.1234f), "12%");
    EXPECT_EQ (Table::getDefaultTextValue (1.0f), "100%");
    EXPECT_EQ (Table::getDefaultTextValue (0.5f), "50%");

    SampleLookupTable table;
    EXPECT_EQ (table.getXValueText (0.25f), "25%");
    // An empty function removes the percent text for y, which leaves the plain number.
    table.setYTextConverter ({});
    EXPECT_EQ (table.getYValueText (0.25f), "0.25");
    // The converter gets the value as passed, not limited to 0..1: 2.0 becomes 20.
    table.setXTextConverter ([] (float v) { return juce::String (v * 10.0f) + " Hz"; });
    EXPECT_EQ (table.getXValueText (2.0f), "20 Hz");
}

TEST (Table, EventsReachTableListeners)
{
    // Keeps every callback in order of arrival, so the checks can look at the count as well as the
    // latest value.
    struct Recorder : public Table::Listener
    {
        void indexChanged (float i) override { indices.push_back (i); }
        void graphHasChanged (int p) override { points.push_back (p); }
        std::vector<float> indices;
        std::vector<int> points;
    };

    SampleLookupTable table;
    Recorder recorder;
    table.addEventListener (&recorder);

    table.setTablePoint (1, 1.0f, 0.5f, 0.5f);
    ASSERT_EQ (recorder.points.size(), 1u);
    EXPECT_EQ (recorder.points[0], 1);

    table.getInterpolatedValue (0.3, juce::sendNotificationSync);
    ASSERT_FALSE (recorder.indices.empty());
    EXPECT_NEAR (recorder.indices.back(), 0.3f, 1e-6f);

    {
        // The inner block ends the suspender's life before the checks that need an unmuted table.
        Table::ScopedNotificationSuspender suspender (table);
        table.addTablePoint (0.5f, 0.1f);
        table.reset();
        EXPECT_TRUE (table.isMuted());
    }

    EXPECT_FALSE (table.isMuted());
    EXPECT_EQ (table.getUpdater().getPendingType(), ET::ContentChange);

    // Replacing the whole list is reported as -1 instead of a point index. The count of 1 keeps
    // only the first of the two points.
    table.setGraphPoints (pointList ({ { 0.0f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } }), 1, true);
    EXPECT_EQ (recorder.points.back(), -1);
    EXPECT_EQ (table.getGraphPoints().size(), 1);
    // recorder is declared after table and so destroyed before it; it has to be taken off while
    // both exist.
    table.removeEventListener (&recorder);
}

} // namespace
