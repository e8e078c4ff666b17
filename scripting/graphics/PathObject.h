#pragma once

#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting_base/api/ScriptingObject.h"

namespace quor::ScriptingObjects
{

/** "Path": the vector path of scripts (Content.createPath). Scripts build it with moves,
    lines, curves and shapes, query it (bounds, length, points, hit tests, intersections),
    derive stroke outlines from it and store it as text or Base64.

    Values: every coordinate, size and angle that reaches the path is cleaned (a value that
    is not a normal finite float becomes 0), points and areas that are not arrays of the
    right length read as zeros, so the path's bounds never hold an infinite or NaN value.
    Counts are limited (maxNumSides, maxNumDashSegments, the arc's angles and span) so no
    call can run away.

    Outside bytes: loadFromData reads Base64 text and byte arrays through readPathData, a
    bounded reader of JUCE's binary path stream (at most maxDataBytes; unknown markers end
    the read; elements with non-finite numbers are dropped). Text that fails to decode
    leaves the path cleared.

    Threads: the thread that runs the script; graphics calls copy the path when they
    record, so the object is never read by the painting thread.
*/
class PathObject : public ConstScriptingObject,
                   public Base64PathValue
{
public:
    static constexpr size_t maxDataBytes = 8 * 1024 * 1024;
    static constexpr int maxNumSides = 4096;
    static constexpr int maxNumDashSegments = 100000;
    static constexpr float maxArcAngle = 10000.0f;                           // radians
    static constexpr float maxArcSpan = 4.0f * juce::MathConstants<float>::pi; // two turns

    explicit PathObject (ScriptObjectOwner* owner);
    ~PathObject() override;

    static const juce::Identifier& getStaticObjectName();
    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    juce::Path& getPath() noexcept { return p; }
    const juce::Path& getPath() const noexcept { return p; }

    /** The path object a script value holds, or null. */
    static PathObject* fromVar (const juce::var& value);

    /** A number: that thickness (cleaned) with mitered joints and butt ends; an object:
        "Thickness" (1), "JointStyle" ("mitered", "curved", "beveled") and "EndCapStyle"
        ("butt", "square", "rounded"). */
    static juce::PathStrokeType getStrokeTypeFromVar (const juce::var& value);

    /** Reads JUCE's binary path stream ('n'/'z' winding, 'm', 'l', 'q', 'b', 'c', 'e') into
        path, which is cleared first. Reads at most maxDataBytes; fails (keeping what was
        read before) on an unknown marker, a truncated element or an element holding a
        number that is not finite. */
    static juce::Result readPathData (const void* data, size_t numBytes, juce::Path& path);

    /** What loadFromData reads: another Path object (copied), Base64 text of the path stream
        or an array of bytes (through readPathData; the path is cleared first); any other value
        leaves the path as it is. The failure of a decode or of the read is returned. */
    static juce::Result readPathFromVar (const juce::var& data, juce::Path& path);

    // Script methods ================================================================

    void loadFromData (const juce::var& data);
    void closeSubPath();
    void clear();
    void startNewSubPath (const juce::var& x, const juce::var& y);
    void lineTo (const juce::var& x, const juce::var& y);
    void quadraticTo (const juce::var& cx, const juce::var& cy, const juce::var& x, const juce::var& y);
    void cubicTo (const juce::var& cxy1, const juce::var& cxy2, const juce::var& x, const juce::var& y);
    void addQuadrilateral (const juce::var& xy1, const juce::var& xy2, const juce::var& xy3, const juce::var& xy4);
    void addArc (const juce::var& area, const juce::var& fromRadians, const juce::var& toRadians);
    void addEllipse (const juce::var& area);
    void addRectangle (const juce::var& area);
    void addRoundedRectangle (const juce::var& area, const juce::var& cornerSize);
    void addRoundedRectangleCustomisable (const juce::var& area, const juce::var& cornerSizeXY, const juce::var& roundedCorners);
    void addTriangle (const juce::var& xy1, const juce::var& xy2, const juce::var& xy3);
    void addPolygon (const juce::var& center, const juce::var& numSides, const juce::var& radius, const juce::var& angle);
    void addArrow (const juce::var& start, const juce::var& end, const juce::var& thickness, const juce::var& headWidth,
                   const juce::var& headLength);
    void addStar (const juce::var& center, const juce::var& numPoints, const juce::var& innerRadius,
                  const juce::var& outerRadius, const juce::var& angle);
    void scaleToFit (const juce::var& x, const juce::var& y, const juce::var& width, const juce::var& height,
                     const juce::var& preserveProportions);
    void roundCorners (const juce::var& radius);
    juce::var getPointOnPath (const juce::var& distanceFromStart) const;
    juce::var getIntersection (const juce::var& start, const juce::var& end, const juce::var& keepSectionOutsidePath) const;
    bool contains (const juce::var& point) const;
    juce::var getBounds (const juce::var& scaleFactor) const;
    double getLength() const;
    juce::var createStrokedPath (const juce::var& strokeData, const juce::var& dotData) const;
    juce::String toString() const;
    juce::String toBase64() const override;
    void fromString (const juce::String& text);

private:
    juce::Path p;
};

} // namespace quor::ScriptingObjects
