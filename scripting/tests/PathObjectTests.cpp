// The script Path object: geometry of its shapes (checked against shapely), queries, stroke
// outlines, and its text and Base64 forms with damaged input.

#include "ScriptTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/ThreadCpuTime.h"
#include "scripting/graphics/PathObject.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using namespace quor;
using ScriptingObjects::PathObject;

// Drives script Path objects through a script engine and checks the juce::Path they hold from C++.
// The fixture registers two objects under the script names p and q; tests change them with run,
// read results back with eval, and look at the same two objects through path and other. The stream
// tests go around the engine and hand byte sequences to PathObject::readPathData. The geometry
// test builds the same shapes a second time in python and compares area, bounds and point
// containment with the fixture's path.
struct PathFixture
{
    PathFixture()
    {
        path = new PathObject (nullptr);
        other = new PathObject (nullptr);
        script.engine.registerNativeObject ("p", juce::var (path.get()));
        script.engine.registerNativeObject ("q", juce::var (other.get()));
    }

    juce::String run (const juce::String& code) { return script.run (code); }
    juce::var eval (const juce::String& e) { return script.eval (e); }

    juce::Rectangle<float> bounds() const { return path->getPath().getBounds(); }

    script_test::ScriptFixture script;
    // Declared after script, so these two references are released before the engine is destroyed.
    juce::ReferenceCountedObjectPtr<PathObject> path, other;
};

// Expects an array of at least four numbers, x, y, width and height; indexing a juce::var that is
// not such an array is not allowed.
juce::Rectangle<double> rectFromVar (const juce::var& v)
{
    return { (double) v[0], (double) v[1], (double) v[2], (double) v[3] };
}

/** The enclosed area of a path's flattened outline (shoelace over each sub-path). */
double areaOf (const juce::Path& p)
{
    double total = 0.0, sub = 0.0;
    juce::PathFlatteningIterator it (p, {}, 0.01f);

    while (it.next())
    {
        // Each segment adds a cross product, and the closing segment counts too, so sub-paths must
        // be closed. A 10 by 10 square at the origin gives 0 + 0 + 100 + 100 = 200, halved to 100;
        // without its closing side the sum would be only 100.
        sub += (double) it.x1 * (double) it.y2 - (double) it.x2 * (double) it.y1;

        if (it.isLastInSubpath())
        {
            // The absolute value is taken for each sub-path, so shapes wound in opposite
            // directions add up instead of cancelling. Overlaps therefore count twice and a hole
            // counts as extra area.
            total += std::abs (sub) * 0.5;
            sub = 0.0;
        }
    }

    return total;
}

/** Runs python3 (the system's, with shapely) on the program; its standard output. */
juce::String runPython (const juce::String& program)
{
    const juce::File python ("/usr/bin/python3");

    // The empty result is what the caller turns into a skipped test.
    if (! python.existsAsFile())
        return {};

    auto file = juce::File::createTempFile (".py");
    file.replaceWithText (program);
    juce::String out;
    test::runProgram (test::pythonScriptCommand (python.getFullPathName(), file), &out, 120000);
    file.deleteFile();
    return out;
}

TEST (PathObject, EveryMethodIsRegisteredWithItsArgumentCount)
{
    // The loop below looks up only the names in this table, so a newly registered method needs its
    // own row to be covered.
    const std::pair<const char*, int> methods[] = {
        { "loadFromData", 1 }, { "closeSubPath", 0 }, { "clear", 0 }, { "startNewSubPath", 2 }, { "lineTo", 2 },
        { "quadraticTo", 4 }, { "cubicTo", 4 }, { "addQuadrilateral", 4 }, { "addArc", 3 }, { "addEllipse", 1 },
        { "addRectangle", 1 }, { "addRoundedRectangle", 2 }, { "addRoundedRectangleCustomisable", 3 }, { "addTriangle", 3 },
        { "addPolygon", 4 }, { "addArrow", 5 }, { "addStar", 5 }, { "scaleToFit", 5 }, { "roundCorners", 1 },
        { "getPointOnPath", 1 }, { "getIntersection", 3 }, { "contains", 1 }, { "getBounds", 1 }, { "getLength", 0 },
        { "createStrokedPath", 2 }, { "toString", 0 }, { "toBase64", 0 }, { "fromString", 1 },
    };

    juce::ReferenceCountedObjectPtr<PathObject> p (new PathObject (nullptr));
    EXPECT_EQ (p->getObjectName().toString(), "Path");

    for (auto& [name, count] : methods)
    {
        // Starting at -1 keeps a lookup that writes nothing from matching the methods whose
        // expected count is 0.
        int slot = -1, numArgs = -1;
        EXPECT_TRUE (p->findFunction (name, slot, numArgs)) << name;
        EXPECT_EQ (numArgs, count) << name;
    }
}

TEST (PathObject, EdgeCasesOfTheShapesAndQueries)
{
    PathFixture f;

    EXPECT_EQ (f.run ("p.addRectangle([1, 2, 3, 4]); p.clear();"), "");
    EXPECT_EQ (rectFromVar (f.eval ("p.getBounds(1.0)")), juce::Rectangle<double> ());
    EXPECT_EQ ((double) f.eval ("p.getLength()"), 0.0);

    // The first x is infinite and the second is NaN. With both read as 0 the line runs from (0, 5)
    // to (0, 7), which gives the bounds below, and the script itself reports no error.
    EXPECT_EQ (f.run ("p.startNewSubPath(1.0 / 0.0, 5); p.lineTo(Math.sqrt(-1), 7);"), "");
    EXPECT_EQ (f.bounds(), juce::Rectangle<float> (0, 5, 0, 2)) << "non-finite coordinates become 0";

    f.run ("p.clear(); p.addPolygon([0, 0], 1, 10, 0);");
    EXPECT_TRUE (f.path->getPath().isEmpty()) << "one side adds nothing";

    f.run ("p.clear(); p.addPolygon([0, 0], 4, 10, 0);");
    juce::Array<juce::Point<float>> corners;

    // A close element carries no point of its own, so its coordinates must not be collected as a
    // fifth corner.
    for (juce::Path::Iterator it (f.path->getPath()); it.next();)
        if (it.elementType != juce::Path::Iterator::closePath)
            corners.add ({ it.x1, it.y1 });

    // Corners start at the top and go clockwise, with y pointing down: corner i is (10 sin a, -10
    // cos a) for a = i * 90 degrees, so i = 1 gives (10, 0).
    const juce::Point<float> expected[] = { { 0, -10 }, { 10, 0 }, { 0, 10 }, { -10, 0 } };
    ASSERT_EQ (corners.size(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_LT (corners[i].getDistanceFrom (expected[i]), 1.0e-4f) << i;

    f.run ("p.clear(); p.addRectangle([10, 20, 30, 40]);");
    EXPECT_EQ (rectFromVar (f.eval ("p.getBounds(2.0)")), juce::Rectangle<double> (20, 40, 60, 80));

    // A line that misses gives false. A line from inside to outside is clipped at the edge:
    // keeping the outside part moves its start there, keeping the inside part its end.
    EXPECT_FALSE ((bool) f.eval ("p.getIntersection([0, 0], [5, 5], true)"));
    // The rectangle covers x 10 to 40 and y 20 to 60, so this line leaves it at x = 40. The
    // outside part is 40 to 100 and the inside part is 25 to 40; both results therefore report 40,
    // one as a start and the other as an end.
    const auto outside = f.eval ("p.getIntersection([25, 40], [100, 40], true)");
    const auto inside = f.eval ("p.getIntersection([25, 40], [100, 40], false)");
    // A miss returns false instead of a point, and indexing that would be invalid, so the test
    // stops here if either result is no array.
    ASSERT_TRUE (outside.isArray() && inside.isArray());
    EXPECT_NEAR ((double) outside[0], 40.0, 1.0e-2);
    EXPECT_NEAR ((double) inside[0], 40.0, 1.0e-2);

    // A line through the square with both ends outside: its start, or an empty line (0, 0).
    const auto through = f.eval ("p.getIntersection([0, 30], [100, 30], true)");
    const auto none = f.eval ("p.getIntersection([0, 30], [100, 30], false)");
    EXPECT_NEAR ((double) through[0], 0.0, 1.0e-3);
    EXPECT_EQ ((double) none[0], 0.0);
    EXPECT_EQ ((double) none[1], 0.0);

    EXPECT_TRUE ((bool) f.eval ("p.contains([25, 40])"));
    EXPECT_FALSE ((bool) f.eval ("p.contains([5, 40])"));
    EXPECT_FALSE ((bool) f.eval ("p.contains(7)")) << "a bad point is (0, 0)";

    // A rectangle starts at its bottom-left corner and goes up first.
    const auto onPath = f.eval ("p.getPointOnPath(15)");
    // The start corner is (10, 60), and 15 units up the left edge end at y = 45.
    EXPECT_NEAR ((double) onPath[0], 10.0, 1.0e-3);
    EXPECT_NEAR ((double) onPath[1], 45.0, 1.0e-3);
    // The closing side is part of the length: 2 * (30 + 40) = 140.
    EXPECT_NEAR ((double) f.eval ("p.getLength()"), 140.0, 1.0e-3);

    // The width could grow 10 times but the height only 5 times, so the smaller factor wins and
    // gives 50 by 50. The 50 units of width left over are split into 25 on each side.
    f.run ("p.clear(); p.addRectangle([0, 0, 10, 10]); p.scaleToFit(0, 0, 100, 50, true);");
    EXPECT_EQ (f.bounds(), juce::Rectangle<float> (25, 0, 50, 50)) << "proportions kept, centred";
    // The line is 10 wide and 0 high, so fitting the height on its own would divide 50 by 0.
    f.run ("p.clear(); p.startNewSubPath(0, 0); p.lineTo(10, 0); p.scaleToFit(0, 0, 100, 50, false);");
    EXPECT_TRUE (f.bounds().isFinite()) << "a path without height is not scaled by infinity";
}

TEST (PathObject, StrokedPathsEncloseTheirSourceAndDashOnlyWithRealDashes)
{
    PathFixture f;
    f.run ("p.startNewSubPath(0, 0); p.lineTo(10, 0);");

    // A thickness of 4 reaches 2 units to each side of the line, hence the limits of -2 and 2 in
    // y. The checks are one-sided, so bounds slightly larger than the exact stroke also pass.
    f.run ("var s = p.createStrokedPath(4, []);");
    const auto b = rectFromVar (f.eval ("s.getBounds(1.0)"));
    EXPECT_LE (b.getX(), 0.0);
    EXPECT_LE (b.getY(), -2.0);
    EXPECT_GE (b.getRight(), 10.0);
    EXPECT_GE (b.getBottom(), 2.0);

    // Dashes make several pieces; all-zero or non-finite dashes stroke plainly.
    auto numSubPaths = [&] (const juce::String& expression)
    {
        // The result is stored in a script variable because fromVar yields a raw pointer: t keeps
        // the object referenced after the temporary var from eval is gone.
        f.run ("var t = " + expression + ";");
        auto* t = PathObject::fromVar (f.eval ("t"));
        int n = 0;

        for (juce::Path::Iterator it (t->getPath()); it.next();)
            n += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;

        return n;
    };

    // The undashed stroke is the baseline, so the test does not assume how many sub-paths a plain
    // stroke has.
    const auto plain = numSubPaths ("p.createStrokedPath(2, [])");
    // Over a length of 10, dashes of 4 with gaps of 2 cover 0 to 4 and 6 to 10, which makes two
    // pieces.
    EXPECT_GT (numSubPaths ("p.createStrokedPath(2, [4, 2])"), plain);
    EXPECT_EQ (numSubPaths ("p.createStrokedPath(2, [0, 0])"), plain);
    EXPECT_EQ (numSubPaths ("p.createStrokedPath(2, [Math.sqrt(-1)])"), plain);
    EXPECT_EQ (numSubPaths ("p.createStrokedPath(2, [0.00001])"), plain) << "a million pieces are not made";

    // The style can also be an object instead of a bare thickness, and the dashes can be something
    // other than an array. Half of the thickness 6 moves the left end from 0 to -3.
    f.run ("var u = p.createStrokedPath({ Thickness: 6, EndCapStyle: \"square\" }, 0);");
    EXPECT_NEAR ((double) f.eval ("u.getBounds(1.0)")[0], -3.0, 1.0e-3) << "square ends reach past the line";
}

TEST (PathObject, TextAndBase64FormsRoundTripExactly)
{
    PathFixture f;
    // Moves, a line, a quadratic, a cubic and a close all occur, so each kind of element goes
    // through every form below. Points are passed both as pairs of numbers and as arrays.
    f.run ("p.startNewSubPath(1.25, 2.5); p.lineTo(10, 20); p.quadraticTo(3, 4, 5.5, 6); p.cubicTo([1, 2], [3, 4], 7, 8);"
           "p.closeSubPath(); p.addEllipse([0, 0, 7, 3]);");
    // Without this check two empty paths would compare equal and the round trips would prove
    // nothing.
    ASSERT_FALSE (f.path->getPath().isEmpty());

    f.run ("q.loadFromData(p.toBase64());");
    EXPECT_EQ (f.other->getPath(), f.path->getPath());
    EXPECT_EQ (f.other->toBase64(), f.path->toBase64());

    // The clear keeps the content of the previous load from passing as the result of this one. The
    // comparison is between texts because juce writes coordinates with limited decimals, so the
    // ellipse's curve points need not come back bit for bit.
    f.run ("q.clear(); q.fromString(p.toString());");
    EXPECT_EQ (f.other->getPath().toString(), f.path->getPath().toString());

    f.run ("q.clear(); q.loadFromData(p);");
    EXPECT_EQ (f.other->getPath(), f.path->getPath()) << "a copy of another path";

    // A copy, not a reference, so that a change made by the next call would show.
    const auto before = f.other->getPath();
    f.run ("q.loadFromData(42);");
    EXPECT_EQ (f.other->getPath(), before) << "other values change nothing";

    // A byte array holds the binary stream, one byte per element (low 8 bits).
    juce::MemoryOutputStream out;
    f.path->getPath().writePathToStream (out);
    juce::StringArray bytes;

    // Every second element is raised by 256 to show that the high bits are dropped: a byte of 110
    // is sent as 366 and must be read as 110 again.
    for (size_t i = 0; i < out.getDataSize(); ++i)
        bytes.add (juce::String ((int) static_cast<const juce::uint8*> (out.getData())[i] + (i % 2 == 0 ? 256 : 0)));

    f.run ("q.clear(); q.loadFromData([" + bytes.joinIntoString (", ") + "]);");
    EXPECT_EQ (f.other->getPath(), f.path->getPath());
}

TEST (PathObject, DamagedDataLeavesAClearedPathAndDropsNonFinitePoints)
{
    PathFixture f;
    script_test::LogCapture log;

    // Text not in the memory block form, counts that disagree, huge counts: cleared.
    const char* bad[] = { "no dot here", "-5.abc", "99999999999.AAAA", "12.AB", "4.!!!!!!", "" };

    for (auto* text : bad)
    {
        // Refilled for each text, so an empty path afterwards proves that the failed load cleared
        // it.
        f.run ("q.addRectangle([0, 0, 5, 5]);");
        EXPECT_EQ (f.run ("q.loadFromData(\"" + juce::String (text) + "\");"), "") << text;
        EXPECT_TRUE (f.other->getPath().isEmpty()) << text;
    }

    // Damaged data does not stop the script, as run returned an empty string each time; the
    // failure shows up in the captured log, under the method's name.
    EXPECT_TRUE (log.lastScriptError().contains ("Path.loadFromData"));

    // An unknown marker ends the read and keeps the good elements before it.
    juce::MemoryOutputStream out;
    // An element is a marker byte followed by its floats: 'm' moves and 'l' draws a line. The
    // valid line to (99, 99) behind the unknown 'x' would widen the bounds if the reader skipped
    // the marker and went on; stopping leaves (1, 2) to (10, 20), which is 9 by 18.
    out.writeByte ('n');
    out.writeByte ('m'); out.writeFloat (1.0f); out.writeFloat (2.0f);
    out.writeByte ('l'); out.writeFloat (10.0f); out.writeFloat (20.0f);
    out.writeByte ('x');
    out.writeByte ('l'); out.writeFloat (99.0f); out.writeFloat (99.0f);

    juce::Path read;
    const auto r = PathObject::readPathData (out.getData(), out.getDataSize(), read);
    EXPECT_TRUE (r.failed()) << "the unknown marker ends the read";
    EXPECT_EQ (read.getBounds(), juce::Rectangle<float> (1, 2, 9, 18));

    // A coordinate that is not finite is refused the same way, wherever it stands.
    for (const auto bad : { std::nanf (""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        // Position 0 puts the bad value in x and position 1 puts it in y, so both coordinates are
        // checked.
        for (int position = 0; position < 2; ++position)
        {
            juce::MemoryOutputStream stream;
            stream.writeByte ('m'); stream.writeFloat (1.0f); stream.writeFloat (2.0f);
            stream.writeByte ('l'); stream.writeFloat (position == 0 ? bad : 5.0f); stream.writeFloat (position == 1 ? bad : 5.0f);
            stream.writeByte ('l'); stream.writeFloat (10.0f); stream.writeFloat (20.0f);

            const auto refused = PathObject::readPathData (stream.getData(), stream.getDataSize(), read);
            EXPECT_EQ (refused.getErrorMessage(), "Path data holds a coordinate that is not finite") << bad << " at " << position;
            // The same Path object is reused for every read, so these bounds also show that a read
            // replaces the old content instead of adding to it.
            EXPECT_EQ (read.getBounds(), juce::Rectangle<float> (1, 2, 0, 0)) << "only the element before it";
        }
    }

    // A truncated element fails and keeps what came before.
    juce::MemoryOutputStream truncated;
    truncated.writeByte ('m'); truncated.writeFloat (3.0f); truncated.writeFloat (4.0f);
    // The line's y is missing, so the element is cut in the middle and only the move to (3, 4) may
    // remain.
    truncated.writeByte ('l'); truncated.writeFloat (5.0f);
    EXPECT_TRUE (PathObject::readPathData (truncated.getData(), truncated.getDataSize(), read).failed());
    EXPECT_EQ (read.getBounds(), juce::Rectangle<float> (3, 4, 0, 0));

    // The data pointer is null, so the size must be refused before any byte is read.
    EXPECT_TRUE (PathObject::readPathData (nullptr, PathObject::maxDataBytes + 1, read).failed()) << "size bound first";

    // Finite coordinates whose bounds overflow (-FLT_MAX to FLT_MAX is wider than any float):
    // the path is cleared, its bounds stay finite.
    for (const bool vertical : { false, true })
    {
        constexpr auto big = std::numeric_limits<float>::max();
        juce::MemoryOutputStream wide;
        wide.writeByte ('m'); wide.writeFloat (vertical ? 0.0f : -big); wide.writeFloat (vertical ? -big : 0.0f);
        wide.writeByte ('l'); wide.writeFloat (vertical ? 1.0f : big); wide.writeFloat (vertical ? big : 1.0f);
        // The end marker makes the stream complete, so only the overflowing bounds can make this
        // read fail. Unlike the cases above, nothing is kept, because each point is fine on its
        // own and only their distance is too large.
        wide.writeByte ('e');
        EXPECT_TRUE (PathObject::readPathData (wide.getData(), wide.getDataSize(), read).failed());
        EXPECT_TRUE (read.isEmpty());
        EXPECT_TRUE (read.getBounds().isFinite());
    }

    // 1e39 is above the largest float, about 3.4e38, and becomes infinite. The valid points around
    // it are dropped as well.
    f.run ("q.fromString(\"m 0 0 l 1e39 5 l 3 3\");");
    EXPECT_TRUE (f.other->getPath().isEmpty()) << "text with an infinite number is refused";
}

TEST (PathObject, HugeCountsAndAnglesAreBounded)
{
    PathFixture f;
    script_test::LogCapture log;

    juce::String error;
    EXPECT_LT (quor::test::threadSecondsFor ([&] {
        // At 1e30 neighbouring doubles are far more than 1 apart, so 1e30 + 1 equals 1e30, and a
        // loop adding a small angle step there would never advance. The last arc has a sweep that
        // no fixed step could cover in reasonable time.
        error = f.run ("p.addPolygon([0, 0], 1e9, 10, 0); p.addStar([0, 0], 1e9, 5, 10, 0);"
                       "p.addArc([0, 0, 10, 10], 0, 1e30); p.addArc([0, 0, 10, 10], 1e30, 1e30 + 1);"
                       "p.addArc([0, 0, 10, 10], -1e30, 1e30);");
    }), 20.0) << "none of them runs away";
    EXPECT_EQ (error, "");
    EXPECT_TRUE (f.bounds().isFinite());
    // The calls raise no script error that run would return, yet the refusal is still reported in
    // the log.
    EXPECT_TRUE (log.lastScriptError().contains ("at most"));
}

/** Polygons, stars and arcs against shapely's measure of the same shapes built by python. */
TEST (PathObject, GeometryAgreesWithShapely)
{
    struct Shape
    {
        juce::String script;   // builds the path
        juce::String python;   // builds a shapely geometry `g` from its own formulas
    };

    // The python formulas measure angles clockwise from the top: x = cx + r sin a, y = cy - r cos
    // a. The arc's rectangle [10, 20, 80, 40] has its centre at (50, 40) and radii 40 and 20. Its
    // script closes the sub-path because both the area sum and the polygon need a closed outline.
    const Shape shapes[] = {
        { "p.addPolygon([50, 60], 6, 30, 0.3);",
          "pts = [(50 + 30*math.sin(0.3 + i*2*math.pi/6), 60 - 30*math.cos(0.3 + i*2*math.pi/6)) for i in range(6)]\n"
          "g = Polygon(pts)" },
        { "p.addStar([40, 40], 5, 12, 35, 0);",
          "pts = []\n"
          "for i in range(5):\n"
          "    a = i*2*math.pi/5\n"
          "    pts.append((40 + 35*math.sin(a), 40 - 35*math.cos(a)))\n"
          "    pts.append((40 + 12*math.sin(a + math.pi/5), 40 - 12*math.cos(a + math.pi/5)))\n"
          "g = Polygon(pts)" },
        { "p.addArc([10, 20, 80, 40], 0.5, 4.0); p.closeSubPath();",
          "pts = [(50 + 40*math.sin(a), 40 - 20*math.cos(a)) for a in [0.5 + 3.5*k/4000 for k in range(4001)]]\n"
          "g = Polygon(pts)" },
        { "p.addTriangle([0, 0], [90, 10], [30, 70]); p.addRectangle([100, 0, 20, 30]);",
          "g = MultiPolygon([Polygon([(0, 0), (90, 10), (30, 70)]), Polygon([(100, 0), (120, 0), (120, 30), (100, 30)])])" },
    };

    juce::String program = "import math, sys\nfrom shapely.geometry import Polygon, MultiPolygon, Point\n";

    for (int i = 0; i < (int) std::size (shapes); ++i)
    {
        // Each shape gets its own function, so its variables stay local. Its lines are indented by
        // four more spaces, which keeps their nesting intact.
        program << "def shape" << i << "():\n";

        for (auto& line : juce::StringArray::fromLines (shapes[i].python))
            program << "    " << line << "\n";

        program << "    return g\n";
        // Prints lines that are read back by position: "shape", index, area, left, top, right,
        // bottom, and "probe", index, x, y, 1 or 0. Grid points within 1.5 of the outline are left
        // out, since small differences in how curves are approximated could flip their answer.
        program << "g = shape" << i << "()\n"
                << "b = g.bounds\n"
                << "print('shape', " << i << ", g.area, b[0], b[1], b[2], b[3])\n"
                << "for x in range(-10, 140, 7):\n"
                << "    for y in range(-10, 100, 7):\n"
                << "        pt = Point(x, y)\n"
                << "        d = g.boundary.distance(pt)\n"
                << "        if d > 1.5:\n"
                << "            print('probe', " << i << ", x, y, 1 if g.contains(pt) else 0)\n";
    }

    const auto output = runPython (program);

    // A missing shapely ends the program at its import, before anything is printed by it, so the
    // test is skipped rather than failed.
    if (output.isEmpty())
        GTEST_SKIP() << "no /usr/bin/python3 with shapely";

    // One engine and path for each shape, kept until the whole output has been read, since the
    // lines refer to shapes by index.
    std::vector<std::unique_ptr<PathFixture>> fixtures;

    for (auto& shape : shapes)
    {
        fixtures.push_back (std::make_unique<PathFixture>());
        ASSERT_EQ (fixtures.back()->run (shape.script), "");
    }

    int numShapes = 0, numProbes = 0;

    for (auto& line : juce::StringArray::fromLines (output))
    {
        auto t = juce::StringArray::fromTokens (line, " ", "");

        if (t.size() < 2)
            continue;

        const auto index = t[1].getIntValue();
        // The index comes from another program's output, so it is checked before it selects a
        // fixture.
        ASSERT_TRUE (juce::isPositiveAndBelow (index, (int) fixtures.size())) << line;
        auto& f = *fixtures[(size_t) index];

        if (t[0] == "shape")
        {
            ++numShapes;
            const auto area = t[2].getDoubleValue();
            const auto b = rectFromVar (f.eval ("p.getBounds(1.0)"));
            // The tolerance is relative, 0.3 percent, as both sides approximate curves by short
            // lines. For the triangle and rectangle, 3000 + 600 = 3600, it allows 10.8.
            EXPECT_NEAR (areaOf (f.path->getPath()), area, area * 0.003) << shapes[index].script;
            EXPECT_NEAR (b.getX(), t[3].getDoubleValue(), 0.05) << shapes[index].script;
            EXPECT_NEAR (b.getY(), t[4].getDoubleValue(), 0.05) << shapes[index].script;
            // Shapely gives the far corner and not a size, so right and bottom are compared
            // instead of width and height.
            EXPECT_NEAR (b.getRight(), t[5].getDoubleValue(), 0.05) << shapes[index].script;
            EXPECT_NEAR (b.getBottom(), t[6].getDoubleValue(), 0.05) << shapes[index].script;
        }
        else if (t[0] == "probe")
        {
            ++numProbes;
            const auto code = "p.contains([" + t[2] + ", " + t[3] + "])";
            EXPECT_EQ ((bool) f.eval (code), t[4] == "1") << shapes[index].script << " " << code;
        }
    }

    // A program that broke off halfway would leave too few shape lines; the probe count guards
    // against a loop that checked almost nothing.
    EXPECT_EQ (numShapes, (int) std::size (shapes)) << output;
    EXPECT_GT (numProbes, 100);
}

TEST (PathObject, StreamsWithNonFiniteOrHugeCoordinatesGiveEmptyBounds)
{
    // Wherever the read stops (the end marker, a bad value, a cut element, an unknown marker),
    // what it keeps has finite, empty bounds when a coordinate is not finite or too large.
    // Elements at -FLT_MAX and FLT_MAX before the bad value give a width that overflows.
    constexpr auto big = std::numeric_limits<float>::max();
    // The last value is finite and its width from 1 would not overflow, so it shows that a
    // coordinate is also refused for its size alone.
    const float bad[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::nanf (""), 1.0e38f };

    // The number of values is not tied to the marker, which lets a case write a cut element, such
    // as a 'q' with two of its four floats.
    struct Element { char marker; std::vector<float> values; };
    auto stream = [] (std::initializer_list<Element> elements)
    {
        juce::MemoryOutputStream out;

        for (const auto& e : elements)
        {
            out.writeByte (e.marker);

            for (auto v : e.values)
                out.writeFloat (v);
        }

        // Returns a copy of the bytes, so they outlive the local stream.
        return out.getMemoryBlock();
    };

    for (const auto v : bad)
    {
        const struct { const char* name; juce::MemoryBlock bytes; } cases[] = {
            { "a wide line, then a quadratic cut after the bad pair", stream ({ { 'm', { -big, 0 } }, { 'l', { big, 1 } }, { 'q', { v, v } } }) },
            { "a wide line, then the bad value", stream ({ { 'm', { -big, 0 } }, { 'l', { big, 1 } }, { 'l', { v, 1 } }, { 'e', {} } }) },
            { "a wide line, then an unknown marker", stream ({ { 'm', { -big, 0 } }, { 'l', { big, 1 } }, { 'x', {} } }) },
            { "the bad value first", stream ({ { 'm', { v, 0 } }, { 'l', { 1, 1 } }, { 'e', {} } }) },
            { "the bad value in a curve", stream ({ { 'm', { 0, 0 } }, { 'b', { 1, 1, 2, v, 3, 3 } } }) },
            { "the bad value, no end marker", stream ({ { 'm', { 0, 0 } }, { 'l', { 1, v } } }) },
        };

        for (const auto& c : cases)
        {
            // A new path for each case. The result of the read is not checked, only what it leaves
            // behind: a cleared path and a single point both have empty bounds.
            juce::Path read;
            PathObject::readPathData (c.bytes.getData(), c.bytes.getSize(), read);
            const auto b = read.getBounds();
            EXPECT_TRUE (b.isFinite() && b.isEmpty()) << c.name << " with " << v << ": " << b.toString();
        }
    }
}

TEST (PathObject, StyleSheetValuesOfPathsAreTheirBase64)
{
    juce::ReferenceCountedObjectPtr<PathObject> p (new PathObject (nullptr));
    p->getPath().addEllipse (0, 0, 10, 10);
    EXPECT_EQ (convertStyleSheetPropertyValue (juce::var (p.get()), "path").toString(), p->toBase64());
    // A value that is no path passes through unchanged, even for the same property type.
    EXPECT_EQ (convertStyleSheetPropertyValue (5, "path"), juce::var (5));
}

} // namespace
