/*
 * Gives scripts a path they can build, load, transform, measure and store. Script values are
 * cleaned by conversion helpers on their way to the member path p, which the drawing methods
 * append to and the others replace, change or query. Encoded data enters through readPathFromVar:
 * another path object is copied, while a base64 string or an array of bytes is turned into a block
 * for readPathData, which checks each coordinate. These static readers report failure through a
 * result, which loadFromData turns into a script error.
 */
#include "scripting/graphics/PathObject.h"
#include "tools/image/PathData.h"

#include "scripting/api_objects/ApiMethodWrapper.h"
#include "tools/text/BoundedBase64.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
    /** Elements 0 and 1 of an array, cleaned; zeros for anything else. */
    juce::Point<float> rawPair (const juce::var& v)
    {
        // A value that is not a pair thus lands at the origin without an error; elements past the
        // second are ignored.
        auto* a = v.getArray();

        if (a == nullptr || a->size() < 2)
            return {};

        return { cleanFloatFromVar (a->getReference (0)), cleanFloatFromVar (a->getReference (1)) };
    }

    // A missing or short array reads as false, so a script may pass fewer flags than there are
    // corners.
    bool flagAt (const juce::var& v, int index)
    {
        auto* a = v.getArray();
        return a != nullptr && index < a->size() && (bool) a->getReference (index);
    }

    bool isFiniteTransform (const juce::AffineTransform& t)
    {
        for (auto m : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
            if (! std::isfinite (m))
                return false;

        return true;
    }

    /** A little-endian float of the stream, as juce::InputStream::readFloat reads it. */
    bool readFloat (const juce::uint8*& p, const juce::uint8* end, float& f)
    {
        // With fewer than 4 bytes left, neither p nor f changes; the pointer moves on after a full
        // read only.
        if (end - p < 4)
            return false;

        const auto bits = juce::ByteOrder::littleEndianInt (p);
        std::memcpy (&f, &bits, sizeof (f));
        p += 4;
        return true;
    }
}

PathObject::PathObject (ScriptObjectOwner* owner)
    : ConstScriptingObject (owner, 0)
{
    using namespace api_wrapper;
    add<&PathObject::loadFromData> (*this, "loadFromData");
    add<&PathObject::closeSubPath> (*this, "closeSubPath");
    add<&PathObject::clear> (*this, "clear");
    add<&PathObject::startNewSubPath> (*this, "startNewSubPath");
    add<&PathObject::lineTo> (*this, "lineTo");
    add<&PathObject::quadraticTo> (*this, "quadraticTo");
    add<&PathObject::cubicTo> (*this, "cubicTo");
    add<&PathObject::addQuadrilateral> (*this, "addQuadrilateral");
    add<&PathObject::addArc> (*this, "addArc");
    add<&PathObject::addEllipse> (*this, "addEllipse");
    add<&PathObject::addRectangle> (*this, "addRectangle");
    add<&PathObject::addRoundedRectangle> (*this, "addRoundedRectangle");
    add<&PathObject::addRoundedRectangleCustomisable> (*this, "addRoundedRectangleCustomisable");
    add<&PathObject::addTriangle> (*this, "addTriangle");
    add<&PathObject::addPolygon> (*this, "addPolygon");
    add<&PathObject::addArrow> (*this, "addArrow");
    add<&PathObject::addStar> (*this, "addStar");
    add<&PathObject::scaleToFit> (*this, "scaleToFit");
    add<&PathObject::roundCorners> (*this, "roundCorners");
    add<&PathObject::getPointOnPath> (*this, "getPointOnPath");
    add<&PathObject::getIntersection> (*this, "getIntersection");
    add<&PathObject::contains> (*this, "contains");
    add<&PathObject::getBounds> (*this, "getBounds");
    add<&PathObject::getLength> (*this, "getLength");
    add<&PathObject::createStrokedPath> (*this, "createStrokedPath");
    add<&PathObject::toString> (*this, "toString");
    add<&PathObject::toBase64> (*this, "toBase64");
    add<&PathObject::fromString> (*this, "fromString");
}

PathObject::~PathObject() = default;

const juce::Identifier& PathObject::getStaticObjectName()
{
    static const juce::Identifier id ("Path");
    return id;
}

PathObject* PathObject::fromVar (const juce::var& value)
{
    return dynamic_cast<PathObject*> (value.getObject());
}

// A plain number is the thickness, with mitered joints and butt ends. An object may set Thickness
// (1 when missing), JointStyle and EndCapStyle; missing or unknown names fall back to mitered and
// butt.
juce::PathStrokeType PathObject::getStrokeTypeFromVar (const juce::var& value)
{
    if (value.getDynamicObject() == nullptr)
        return juce::PathStrokeType (cleanFloatFromVar (value));

    const auto thickness = value.hasProperty ("Thickness") ? cleanFloatFromVar (value["Thickness"]) : 1.0f;

    const auto jointName = value["JointStyle"].toString();
    const auto joint = jointName == "curved"  ? juce::PathStrokeType::curved
                     : jointName == "beveled" ? juce::PathStrokeType::beveled
                                              : juce::PathStrokeType::mitered;

    const auto capName = value["EndCapStyle"].toString();
    const auto cap = capName == "square"  ? juce::PathStrokeType::square
                   : capName == "rounded" ? juce::PathStrokeType::rounded
                                          : juce::PathStrokeType::butt;

    return { thickness, joint, cap };
}

// Parses one-byte markers, each followed by its coordinates as 4-byte floats: none for n, z, c and
// e, two for m and l, four for q, six for b. A triangle of m, l, l, c and e takes 9 + 9 + 9 + 1 +
// 1 = 29 bytes. The old elements are removed first, even when the size check then fails; after a
// later failure the path may hold the elements read so far.
juce::Result PathObject::readPathData (const void* data, size_t numBytes, juce::Path& path)
{
    path.clear();

    if (numBytes > maxDataBytes)
        return juce::Result::fail ("Path data larger than " + juce::String ((juce::int64) maxDataBytes) + " bytes");

    auto* p = static_cast<const juce::uint8*> (data);
    auto* const end = p + numBytes;

    // Wherever the read stops, what it keeps has usable coordinates and finite bounds: the
    // elements before a bad one can already reach from -FLT_MAX to FLT_MAX.
    auto fail = [&path] (const char* reason)
    {
        path_data::keepIfBoundsFinite (path);
        return juce::Result::fail (reason);
    };

    while (p < end)
    {
        const auto marker = (char) *p++;
        int numValues = 0;

        // Markers without coordinates are finished here, where continue goes on to the next
        // marker; the rest only set how many floats follow. The e marker ends the read, so bytes
        // after it are ignored; data without one ends at its last byte.
        switch (marker)
        {
            case 'n': path.setUsingNonZeroWinding (true); continue;
            case 'z': path.setUsingNonZeroWinding (false); continue;
            case 'c': path.closeSubPath(); continue;
            case 'e': return path_data::keepIfBoundsFinite (path);
            case 'm':
            case 'l': numValues = 2; break;
            case 'q': numValues = 4; break;
            case 'b': numValues = 6; break;
            default:  return fail ("Unknown element in path data");
        }

        float v[6] = {};

        // All values of an element are read and checked before it is added, so a bad element
        // leaves no part of itself in the path.
        for (int i = 0; i < numValues; ++i)
        {
            if (! readFloat (p, end, v[i]))
                return fail ("Path data ends inside an element");

            if (! std::isfinite (v[i]))
                return fail ("Path data holds a coordinate that is not finite");

            if (! path_data::isUsableCoordinate (v[i]))
                return fail ("Path data holds a coordinate larger than 1e18");
        }

        switch (marker)
        {
            case 'm': path.startNewSubPath (v[0], v[1]); break;
            case 'l': path.lineTo (v[0], v[1]); break;
            case 'q': path.quadraticTo (v[0], v[1], v[2], v[3]); break;
            // Only b gets here: the first switch has continued or returned for the other markers.
            default:  path.cubicTo (v[0], v[1], v[2], v[3], v[4], v[5]); break;
        }
    }

    // Finite coordinates can still give bounds that overflow (-FLT_MAX to FLT_MAX).
    return path_data::keepIfBoundsFinite (path);
}

//==============================================================================
juce::Result PathObject::readPathFromVar (const juce::var& data, juce::Path& path)
{
    // A path object, a string or an array replaces the old contents; any other value counts as
    // success and leaves path as it was.
    if (auto* other = fromVar (data))
    {
        path = other->p;
        return juce::Result::ok();
    }

    juce::MemoryBlock bytes;

    if (data.isString())
    {
        path.clear();
        const auto r = BoundedBase64::decode (data.toString(), bytes, maxDataBytes);

        if (r.failed())
            return r;
    }
    else if (auto* a = data.getArray())
    {
        path.clear();

        if ((size_t) a->size() > maxDataBytes)
            return juce::Result::fail ("more than " + juce::String ((juce::int64) maxDataBytes) + " bytes");

        bytes.setSize ((size_t) a->size());

        // Each element is cut to its low byte: 258 gives 2 and -1 gives 255.
        for (int i = 0; i < a->size(); ++i)
            bytes[i] = (char) (juce::uint8) (clampedIntFromVar (a->getReference (i)) & 0xff);
    }
    else
    {
        return juce::Result::ok();
    }

    return readPathData (bytes.getData(), bytes.getSize(), path);
}

void PathObject::loadFromData (const juce::var& data)
{
    // A failure does not bring the old path back: p is then empty or holds what was read before
    // the bad element.
    const auto r = readPathFromVar (data, p);

    if (r.failed())
        raiseScriptError ("Path.loadFromData: " + r.getErrorMessage());
}

void PathObject::closeSubPath() { p.closeSubPath(); }
void PathObject::clear() { p.clear(); }

void PathObject::startNewSubPath (const juce::var& x, const juce::var& y)
{
    p.startNewSubPath (cleanFloatFromVar (x), cleanFloatFromVar (y));
}

void PathObject::lineTo (const juce::var& x, const juce::var& y)
{
    p.lineTo (cleanFloatFromVar (x), cleanFloatFromVar (y));
}

void PathObject::quadraticTo (const juce::var& cx, const juce::var& cy, const juce::var& x, const juce::var& y)
{
    p.quadraticTo (cleanFloatFromVar (cx), cleanFloatFromVar (cy), cleanFloatFromVar (x), cleanFloatFromVar (y));
}

void PathObject::cubicTo (const juce::var& cxy1, const juce::var& cxy2, const juce::var& x, const juce::var& y)
{
    // The control points come as [x, y] arrays but the end point as two numbers; a control point
    // in another form becomes (0, 0).
    const auto c1 = rawPair (cxy1);
    const auto c2 = rawPair (cxy2);
    p.cubicTo (c1, c2, { cleanFloatFromVar (x), cleanFloatFromVar (y) });
}

void PathObject::addQuadrilateral (const juce::var& xy1, const juce::var& xy2, const juce::var& xy3, const juce::var& xy4)
{
    p.startNewSubPath (rawPair (xy1));
    p.lineTo (rawPair (xy2));
    p.lineTo (rawPair (xy3));
    p.lineTo (rawPair (xy4));
    p.closeSubPath();
}

void PathObject::addArc (const juce::var& area, const juce::var& fromRadians, const juce::var& toRadians)
{
    const auto r = getCleanedRectangleFromVar (area);

    // The arc is built in steps of a twentieth of a radian: huge angles would never advance
    // (float steps vanish) and huge spans never end, so both are limited.
    const auto from = juce::jlimit (-maxArcAngle, maxArcAngle, cleanFloatFromVar (fromRadians));
    // The span is measured from the limited start, so the arc's length is bounded whatever the end
    // angle is. From 1 to 3 gives a span of 2; from 1 to -1 gives -2, drawn the other way round.
    const auto span = juce::jlimit (-maxArcSpan, maxArcSpan, cleanFloatFromVar (toRadians) - from);
    p.addArc (r.getX(), r.getY(), r.getWidth(), r.getHeight(), from, from + span, true);
}

void PathObject::addEllipse (const juce::var& area)
{
    p.addEllipse (getCleanedRectangleFromVar (area));
}

void PathObject::addRectangle (const juce::var& area)
{
    p.addRectangle (getCleanedRectangleFromVar (area));
}

void PathObject::addRoundedRectangle (const juce::var& area, const juce::var& cornerSize)
{
    const auto r = getCleanedRectangleFromVar (area);
    const auto c = cleanFloatFromVar (cornerSize);
    p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), c, c, true, true, true, true);
}

void PathObject::addRoundedRectangleCustomisable (const juce::var& area, const juce::var& cornerSizeXY, const juce::var& roundedCorners)
{
    const auto r = getCleanedRectangleFromVar (area);
    const auto c = rawPair (cornerSizeXY);
    // The flags stand for top left, top right, bottom left and bottom right, in this order; a
    // missing one leaves its corner square.
    p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), c.x, c.y,
                           flagAt (roundedCorners, 0), flagAt (roundedCorners, 1),
                           flagAt (roundedCorners, 2), flagAt (roundedCorners, 3));
}

void PathObject::addTriangle (const juce::var& xy1, const juce::var& xy2, const juce::var& xy3)
{
    p.startNewSubPath (rawPair (xy1));
    p.lineTo (rawPair (xy2));
    p.lineTo (rawPair (xy3));
    p.closeSubPath();
}

// Places the corners on a circle, the first straight above the centre for angle 0 and the rest
// clockwise, as y grows downwards. Four sides with radius 10 around (0, 0) give (0, -10), (10, 0),
// (0, 10) and (-10, 0), up to rounding.
void PathObject::addPolygon (const juce::var& center, const juce::var& numSides, const juce::var& radius, const juce::var& angle)
{
    const auto n = clampedIntFromVar (numSides);

    // This also keeps a count of 0 from becoming the divisor of step.
    if (n <= 1)
        return;

    if (n > maxNumSides)
    {
        raiseScriptError ("Path.addPolygon: at most " + juce::String (maxNumSides) + " sides");
        return;
    }

    const auto c = getCleanedPointFromVar (center);
    const auto r = cleanFloatFromVar (radius);
    const auto start = cleanFloatFromVar (angle);
    const auto step = 6.2831855f / (float) n;

    for (int i = 0; i < n; ++i)
    {
        const auto a = start + (float) i * step;
        const juce::Point<float> corner (c.x + r * std::sin (a), c.y - r * std::cos (a));

        if (i == 0)
            p.startNewSubPath (corner);
        else
            p.lineTo (corner);
    }

    p.closeSubPath();
}

void PathObject::addArrow (const juce::var& start, const juce::var& end, const juce::var& thickness,
                           const juce::var& headWidth, const juce::var& headLength)
{
    p.addArrow ({ getCleanedPointFromVar (start), getCleanedPointFromVar (end) }, cleanFloatFromVar (thickness),
                cleanFloatFromVar (headWidth), cleanFloatFromVar (headLength));
}

void PathObject::addStar (const juce::var& center, const juce::var& numPoints, const juce::var& innerRadius,
                          const juce::var& outerRadius, const juce::var& angle)
{
    const auto n = clampedIntFromVar (numPoints);

    // Checked before p is touched, so a refused star leaves the path as it was.
    if (n > maxNumSides)
    {
        raiseScriptError ("Path.addStar: at most " + juce::String (maxNumSides) + " points");
        return;
    }

    p.addStar (getCleanedPointFromVar (center), n, cleanFloatFromVar (innerRadius), cleanFloatFromVar (outerRadius),
               cleanFloatFromVar (angle));
}

void PathObject::scaleToFit (const juce::var& x, const juce::var& y, const juce::var& width, const juce::var& height,
                             const juce::var& preserveProportions)
{
    // The transform is computed first and applied only after the check. For a horizontal line
    // without preserved proportions the height is 0, so the vertical scale is not finite and the
    // path stays unchanged.
    const auto t = p.getTransformToScaleToFit (cleanFloatFromVar (x), cleanFloatFromVar (y), cleanFloatFromVar (width),
                                               cleanFloatFromVar (height), (bool) preserveProportions,
                                               juce::Justification::centred);

    // A path without width or height would be scaled by infinity.
    if (isFiniteTransform (t))
        p.applyTransform (t);
}

void PathObject::roundCorners (const juce::var& radius)
{
    p = p.createPathWithRoundedCorners (cleanFloatFromVar (radius));
}

juce::var PathObject::getPointOnPath (const juce::var& distanceFromStart) const
{
    // The distance runs along the flattened path in path units; one past the end gives the last
    // point.
    const auto pt = p.getPointAlongPath (cleanFloatFromVar (distanceFromStart), {}, 0.6f);
    return juce::Array<juce::var> { (double) pt.x, (double) pt.y };
}

// Finds where a line leaves the path. For a square from (0, 0) to (10, 10), start (5, 5) and end
// (20, 5), both settings give about (10, 5): it is the end of the inner section and the start of
// the outer one. Without a crossing the result is false and not an array, so a script must test it
// before indexing.
juce::var PathObject::getIntersection (const juce::var& start, const juce::var& end, const juce::var& keepSectionOutsidePath) const
{
    const auto s = getCleanedPointFromVar (start);
    const auto e = getCleanedPointFromVar (end);
    // The start is lifted by 0.001, so results can be slightly off the exact crossing: in the
    // square example y is near 4.9993.
    const juce::Line<float> line (s.x, s.y - 0.001f, e.x, e.y);
    const bool keepOutside = (bool) keepSectionOutsidePath;

    juce::PathFlatteningIterator it (p, {});

    // The loop only detects that a flattened segment is crossed. The point comes from
    // getClippedLine, which works on the whole path, so the first hit ends the search.
    while (it.next())
    {
        if (line.intersects ({ it.x1, it.y1, it.x2, it.y2 }))
        {
            const auto clipped = p.getClippedLine (line, keepOutside);
            const auto pt = keepOutside ? clipped.getStart() : clipped.getEnd();
            return juce::Array<juce::var> { (double) pt.x, (double) pt.y };
        }
    }

    return false;
}

bool PathObject::contains (const juce::var& point) const
{
    const auto pt = getCleanedPointFromVar (point);
    // Curves are tested as line segments with a tolerance of 1, so a point very close to a curved
    // edge may count for either side.
    return p.contains (pt.x, pt.y, 1.0f);
}

juce::var PathObject::getBounds (const juce::var& scaleFactor) const
{
    // Scaling is about the origin, so the position is multiplied too: (10, 20, 30, 40) with a
    // factor of 2 gives (20, 40, 60, 80).
    const auto b = p.getBounds().transformedBy (juce::AffineTransform::scale (cleanFloatFromVar (scaleFactor)));
    return rectangleToVar (b);
}

double PathObject::getLength() const
{
    return (double) p.getLength ({}, 1.0f);
}

juce::var PathObject::createStrokedPath (const juce::var& strokeData, const juce::var& dotData) const
{
    const auto stroke = getStrokeTypeFromVar (strokeData);
    // This pointer keeps the new object alive until the returned var holds its own reference.
    juce::ReferenceCountedObjectPtr<PathObject> result = new PathObject (getOwner());

    juce::Array<float> dashes;
    float dashSum = 0.0f;

    if (auto* a = dotData.getArray())
    {
        for (auto& d : *a)
        {
            // Negative lengths count as 0, so they can't cancel others in dashSum.
            const auto v = juce::jmax (0.0f, cleanFloatFromVar (d));
            dashes.add (v);
            dashSum += v;
        }
    }

    // A pattern of zero-length dashes would never advance, and tiny dashes on a long path
    // make millions of pieces: both are stroked plain.
    const auto numPieces = dashSum > 0.0f ? (double) p.getLength() / dashSum * dashes.size() : 0.0;
    // numPieces estimates dashes and gaps together: a length of 100 with the pattern 4, 6 gives
    // 100 / 10 × 2 = 20.
    const bool dashed = dashSum > 0.0f && numPieces <= (double) maxNumDashSegments;

    if (dashed)
        stroke.createDashedStroke (result->p, p, dashes.getRawDataPointer(), dashes.size(), {}, 1.0f);
    else
        stroke.createStrokedPath (result->p, p, {}, 1.0f);

    // Two empty subpaths at the corners of the source's bounds make the result's bounds cover at
    // least that area, even where a dashed stroke leaves it bare. They must come after the stroke,
    // which replaces the destination's contents.
    const auto b = p.getBounds();
    result->p.startNewSubPath (b.getTopLeft());
    result->p.startNewSubPath (b.getBottomRight());
    return juce::var (result.get());
}

juce::String PathObject::toString() const
{
    return p.toString();
}

juce::String PathObject::toBase64() const
{
    // The bytes are in the marker format that readPathData parses. The text is juce::MemoryBlock's
    // own encoding, with the byte count and a dot in front, and not standard base64.
    juce::MemoryOutputStream out;
    p.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

void PathObject::fromString (const juce::String& text)
{
    // Parsing goes into a separate path, so p takes the new contents only after the bounds check;
    // after a refusal p is empty and not the old path.
    juce::Path parsed;
    parsed.restoreFromString (text);

    // The text reader takes any number it finds; non-finite values are refused as a whole.
    if (! parsed.getBounds().isFinite())
    {
        raiseScriptError ("Path.fromString: the text holds non-finite numbers");
        p.clear();
        return;
    }

    p = parsed;
}

} // namespace quor::ScriptingObjects
