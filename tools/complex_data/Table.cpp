/*
 * Keeps a curve as a list of points and samples it into a flat lookup that the signal path reads.
 * An edit changes the points under the write lock, then, unless the table is muted, refills the
 * lookup and announces the change. The refill sorts the points, has createPath draw them and reads
 * the drawn outline back at evenly spaced positions, so picture and lookup share one geometry.
 * Text passes through the size-bounded decoder and pointsFromBlock before it can replace the
 * points.
 */
#include "Table.h"

#include "tools/text/BoundedBase64.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>
#include <cstring>

namespace quor
{

namespace
{
// The fewest points a text form may carry: a curve needs both ends, so a shorter text is
// refused like one that does not decode.
constexpr size_t minTextPoints = 2;
} // namespace

// Unpacks the event's untyped value for the two virtual hooks: a position for DisplayIndex, a
// point index for ContentChange, where setGraphPoints sends -1 because no single point changed.
// Other event types are dropped.
void Table::Listener::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value)
{
    if (type == ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        indexChanged ((float) quor::parser_text::toDouble (value));
    else if (type == ComplexDataUIUpdaterBase::EventType::ContentChange)
        graphHasChanged ((int) value);
}

Table::ScopedNotificationSuspender::ScopedNotificationSuspender (Table& t) : table (t), wasMuted (t.muted)
{
    table.muted = true;
}

// Refills the lookup whether or not anything was edited. Restoring wasMuted instead of false lets
// suspenders nest: an inner one leaves the table muted for the outer one.
Table::ScopedNotificationSuspender::~ScopedNotificationSuspender()
{
    table.getUpdater().postContentChangeForAll();
    table.fillLookUpTable();
    table.muted = wasMuted;
}

//==============================================================================
Table::Table() : graphPoints (defaultPoints()) {}

Table::~Table()
{
    // Nulls the weak references first, so none can reach a table whose members are being
    // destroyed.
    masterReference.clear();
}

juce::Array<Table::GraphPoint> Table::defaultPoints()
{
    return { GraphPoint { 0.0f, 0.0f, 0.5f }, GraphPoint { 1.0f, 1.0f, 0.5f } };
}

juce::String Table::pointsToText (const juce::Array<GraphPoint>& points)
{
    // The points are copied as raw memory, so a padded or extended GraphPoint would change the
    // stored format. Two points make 24 bytes.
    static_assert (sizeof (GraphPoint) == 12, "the text form stores three floats per point");
    juce::MemoryBlock mb (points.begin(), (size_t) points.size() * sizeof (GraphPoint));
    return mb.toBase64Encoding();
}

// Bytes beyond the last whole point are dropped: 30 bytes give two points. An empty result means
// either no whole point or a non-finite number, so callers must test for it before using the
// points.
juce::Array<Table::GraphPoint> Table::pointsFromBlock (const juce::MemoryBlock& mb)
{
    juce::Array<GraphPoint> points;
    const auto n = (int) (mb.getSize() / sizeof (GraphPoint));
    points.resize (n);

    if (n > 0)
        std::memcpy (points.getRawDataPointer(), mb.getData(), (size_t) n * sizeof (GraphPoint));

    // The text's numbers are raw floats. One that is not finite makes the whole text damaged
    // (as the editor's paste refuses it); the others are limited to the curve's range as the
    // point editor limits them, so no text makes the curve or its lookup non-finite.
    for (auto& p : points)
    {
        for (auto* v : { &p.x, &p.y, &p.curve })
        {
            if (! std::isfinite (*v))
                return {};

            *v = juce::jlimit (0.0f, 1.0f, *v);
        }
    }

    return points;
}

// An unchanged curve exports as "", which restoreData reads as a reset. The first point's curve is
// left out of the test because a curve value shapes the segment that ends at its point, and no
// segment ends at the first.
juce::String Table::exportData() const
{
    const auto points = getGraphPoints();

    const bool isDefault = points.size() == 2
                        && points[0].x == 0.0f && points[0].y == 0.0f
                        && points[1].x == 1.0f && points[1].y == 1.0f && points[1].curve == 0.5f;

    return isDefault ? juce::String() : pointsToText (points);
}

// Runs the checks of restoreData in advance, because that method returns nothing and a caller
// could not tell a refusal from success. The text is therefore decoded twice when it is accepted.
bool Table::fromBase64String (const juce::String& text)
{
    if (text.isEmpty())
    {
        restoreData (text);
        return true;
    }

    juce::MemoryBlock mb;
    const auto result = BoundedBase64::decode (text, mb, (size_t) maxGraphPoints * sizeof (GraphPoint));

    if (result.failed() || mb.getSize() < minTextPoints * sizeof (Table::GraphPoint))
    {
        juce::Logger::writeToLog ("Table: the data text was refused: "
                                  + (result.failed() ? result.getErrorMessage() : juce::String ("fewer than two points")));
        return false;
    }

    if (pointsFromBlock (mb).isEmpty())
    {
        juce::Logger::writeToLog ("Table: the data text was refused: a point holds a number that is not finite");
        return false;
    }

    restoreData (text);
    return true;
}

void Table::restoreData (const juce::String& text)
{
    if (text.isEmpty())
    {
        reset();
        return;
    }

    juce::MemoryBlock mb;

    if (BoundedBase64::decode (text, mb, (size_t) maxGraphPoints * sizeof (GraphPoint)).failed()
        || mb.getSize() < minTextPoints * sizeof (Table::GraphPoint))
        return;

    // Decoding and checking finish before the lock is taken, so other threads wait just for the
    // move and a refused text leaves the old points in place.
    auto points = pointsFromBlock (mb);

    if (points.isEmpty())
        return;

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (graphPointLock);
        graphPoints = std::move (points);
    }

    // While muted, neither the lookup nor the listeners follow; ScopedNotificationSuspender makes
    // up for both when it ends.
    if (! muted)
    {
        fillLookUpTable();
        getUpdater().postContentChangeForAll();
    }
}

void Table::reset()
{
    {
        const ReadWriteSpinLock::ScopedWriteLock sl (graphPointLock);
        graphPoints = defaultPoints();
    }

    if (! muted)
    {
        getUpdater().postContentChangeForAll();
        fillLookUpTable();
    }
}

void Table::addTablePoint (float x, float y, float curve)
{
    int index;

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (graphPointLock);
        graphPoints.add ({ x, y, curve });
        index = graphPoints.size() - 1;
    }

    if (! muted)
    {
        getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, index);
        fillLookUpTable();
    }
}

void Table::setTablePoint (int index, float x, float y, float curve)
{
    {
        // The write side, not the read side: other threads may be copying the points.
        const ReadWriteSpinLock::ScopedWriteLock sl (graphPointLock);

        // An index outside the list changes no point. Edges are recognised by place in the list,
        // so this relies on the order the last refill left.
        if (juce::isPositiveAndBelow (index, graphPoints.size()))
        {
            auto& p = graphPoints.getReference (index);
            const bool isEdge = index == 0 || index == graphPoints.size() - 1;

            if (! isEdge)
                p.x = juce::jlimit (0.0f, 1.0f, x);

            p.y = juce::jlimit (0.0f, 1.0f, y);
            p.curve = juce::jlimit (0.0f, 1.0f, curve);
        }
    }

    if (! muted)
    {
        fillLookUpTable();
        getUpdater().sendContentChangeMessage (juce::sendNotificationSync, index);
    }
}

void Table::setGraphPoints (const juce::Array<GraphPoint>& newPoints, int numToCopy, bool refreshLookUpTable)
{
    {
        const ReadWriteSpinLock::ScopedWriteLock sl (graphPointLock);
        // A negative or too large count means all: with four new points, -1 and 10 both copy four,
        // and 3 copies the first three.
        const int n = (numToCopy < 0 || numToCopy > newPoints.size()) ? newPoints.size() : numToCopy;
        graphPoints.clearQuick();
        graphPoints.addArray (newPoints, 0, n);
    }

    if (refreshLookUpTable)
        fillLookUpTable();

    getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);
}

juce::Array<Table::GraphPoint> Table::getGraphPoints() const
{
    // The copy is complete before the lock is released, so callers can walk it without holding
    // anything.
    const ReadWriteSpinLock::ScopedReadLock sl (graphPointLock);
    return graphPoints;
}

juce::var Table::getTablePointsAsVarArray() const
{
    juce::Array<juce::var> result;

    for (const auto& p : getGraphPoints())
        result.add (juce::Array<juce::var> { p.x, p.y, p.curve });

    return result;
}

void Table::setStartAndEndY (float start, float end)
{
    startY = start;
    endY = end;
    fillLookUpTable();
}

juce::String Table::getXValueText (float v) const
{
    return xConverter ? xConverter (v) : juce::String (v, 2);
}

juce::String Table::getYValueText (float v) const
{
    return yConverter ? yConverter (v) : juce::String (v, 2);
}

juce::String Table::getDefaultTextValue (float v)
{
    return juce::String (juce::roundToInt (v * 100.0f)) + "%";
}

void Table::createPath (juce::Path& path, bool closePath, bool useStartAndEnd) const
{
    // The four bare corner points draw nothing but stretch the path's bounds to the unit square.
    // Without them a flat curve would have bounds of no height.
    path.clear();
    path.startNewSubPath (0.0f, 0.0f);
    path.startNewSubPath (1.0f, 1.0f);
    path.startNewSubPath (0.0f, 1.0f);
    path.startNewSubPath (1.0f, 0.0f);

    juce::Array<GraphPoint> points;

    {
        const ReadWriteSpinLock::ScopedReadLock sl (graphPointLock);
        points = graphPoints;
    }

    // A table without points (restored from a too short text) draws as the default curve.
    if (points.isEmpty())
        points = defaultPoints();

    const float y0 = 1.0f - points[0].y;

    if (useStartAndEnd)
    {
        // Start and end heights add vertical strokes at the sides. The initial -1 is raised to 0,
        // the bottom edge, so a closed path encloses the area under the curve.
        path.startNewSubPath (0.0f, 1.0f - juce::jmax (startY, 0.0f));
        path.lineTo (0.0f, y0);
    }
    else
    {
        path.startNewSubPath (0.0f, y0);
    }

    for (int i = 1; i < points.size(); ++i)
    {
        const auto& p = points.getReference (i);
        const auto& prev = points.getReference (i - 1);
        const float y = 1.0f - p.y;

        if (p.curve == 0.5f)
        {
            path.lineTo (p.x, y);
        }
        else
        {
            // The control point slides between two corners of the segment; at 0.5 it lies on the
            // straight line, hence the plain lineTo above. From (0, 0) to (1, 1) with curve 0.75
            // it is x 0.25 and drawn y 0.25, which is value 0.75, so the segment rises early. Near
            // 0 it rises late.
            const float cx = p.x * (1.0f - p.curve) + prev.x * p.curve;
            const float cy = (1.0f - prev.y) * (1.0f - p.curve) + y * p.curve;
            path.quadraticTo (cx, cy, p.x, y);
        }
    }

    if (useStartAndEnd)
        path.lineTo (1.0f, 1.0f - juce::jmax (endY, 0.0f));

    if (closePath)
        path.closeSubPath();
}

void Table::fillLookUpTable()
{
    // Must not run from the base constructor, since size and storage come from pure virtual
    // methods. The sort's write lock is released before createPath takes the read side of the same
    // lock.
    const int n = getTableSize();

    if (n <= 0)
        return;

    juce::HeapBlock<float> values ((size_t) n, true);

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (graphPointLock);
        std::sort (graphPoints.begin(), graphPoints.end(), [] (const GraphPoint& a, const GraphPoint& b) { return a.x < b.x; });
    }

    juce::Path path;
    createPath (path, false, false);

    juce::PathFlatteningIterator it (path, juce::AffineTransform(), 0.001f);
    bool hasSegment = it.next();
    float lastY = hasSegment ? it.y2 : 1.0f;

    for (int i = 0; i < n; ++i)
    {
        // Spreads the entries so that both ends are hit: with 512 entries, entry 0 samples
        // position 0 and entry 511 samples position 1.
        const float c = n > 1 ? (float) i / (float) (n - 1) : 0.0f;

        // Positions only grow, so one pass over the segments serves all entries. A segment covers
        // its left end but not its right one; a vertical segment therefore covers nothing and is
        // skipped, which keeps the division below away from zero.
        while (hasSegment && ! (it.x1 <= c && c < juce::jmax (it.x1, it.x2)))
        {
            lastY = it.y2;
            hasSegment = it.next();

            if (hasSegment)
                lastY = it.y2;
        }

        if (! hasSegment)
        {
            // Position 1 lies in no half-open segment, so the last entry arrives here and takes
            // the height at which the curve ended.
            values[i] = 1.0f - lastY;
            continue;
        }

        const float t = (c - it.x1) / (it.x2 - it.x1);
        values[i] = 1.0f - (it.y1 + t * (it.y2 - it.y1));
    }

    // The values are built aside and copied in one go, so the audio thread does not meet the
    // zeroed buffer or wait for the sampling.
    std::memcpy (getWritePointer(), values.get(), (size_t) n * sizeof (float));
}

juce::var Table::convertTextToVarArray (const juce::String& text)
{
    juce::MemoryBlock mb;

    // One point is enough here, unlike in fromBase64String; a caller that needs a whole curve has
    // to check the count itself.
    if (BoundedBase64::decode (text, mb, (size_t) maxGraphPoints * sizeof (GraphPoint)).failed() || mb.getSize() == 0)
        return {};

    const auto points = pointsFromBlock (mb);

    if (points.isEmpty())
        return {};

    juce::Array<juce::var> result;

    for (const auto& p : points)
        result.add (juce::Array<juce::var> { p.x, p.y, p.curve });

    return result;
}

juce::String Table::convertVarArrayToText (const juce::var& array)
{
    juce::Array<GraphPoint> points;

    if (auto* entries = array.getArray())
    {
        for (const auto& e : *entries)
        {
            if (! e.isArray())
                continue;

            // Missing numbers become 0, the curve included: [0.5, 1] turns into (0.5, 1, 0), not
            // into a straight segment. Entries that are not arrays are left out.
            auto entry = [&e] (int i) { return i < e.size() ? (float) quor::parser_text::toDouble (e[i]) : 0.0f; };
            points.add ({ entry (0), entry (1), entry (2) });
        }
    }

    return pointsToText (points);
}

//==============================================================================
SampleLookupTable::SampleLookupTable()
{
    // Filled here because the size and storage overrides are in place by now; before this the
    // lookup holds zeros.
    fillLookUpTable();
}

SampleLookupTable::~SampleLookupTable()
{
    masterReference.clear();
}

float SampleLookupTable::getInterpolatedValue (double position, juce::NotificationType notification)
{
    // Listeners get the position as passed in, before scale and the limits below are applied.
    if (notification != juce::dontSendNotification)
        getUpdater().sendDisplayIndexMessage ((float) position, notification, false);

    // Positions before the curve read its first entry.
    const double p = juce::jmax (0.0, position * (double) tableSize * scale);

    // Stopping at the last entry keeps i + 1 below in range: any smaller p gives i of at most 510.
    if (p >= (double) (tableSize - 1))
        return lookup[tableSize - 1];

    // With scale 1, position 0.3 gives p = 153.6, so the result is 0.4 of entry 153 plus 0.6 of
    // entry 154.
    const int i = (int) p;
    const float f = (float) (p - (double) i);
    return (1.0f - f) * lookup[i] + f * lookup[i + 1];
}

} // namespace quor
