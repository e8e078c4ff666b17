// Fixed-layout objects run through scripts: the factory's layouts and hash, member
// conversions, arrays and stacks with their compare functions, base-64 and JSON texts, the
// debugger's entries, and the refusals of hostile sizes and texts.

#include "RecordingContentProcessor.h"

#include "quor_test/AllocationCounter.h"
#include "scripting_base/builtins/fixobj/Array.h"
#include "scripting_base/builtins/fixobj/Factory.h"
#include "scripting_base/debug/DebugInformation.h"
#include "tools/text/NumberText.h"
#include "tools/text/ParserTextCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace quor
{
namespace
{

using FixProcessor = content_test::RecordingContentProcessor;

// The literals true and false are the integers 1 and 0 in the script language: boolean
// members come from boolean values, such as comparisons.
constexpr const char* yes = "(1 == 1)";
constexpr const char* no = "(1 == 0)";

// Gives null for a value that holds no object or an object of another type. The pointer is
// borrowed: it stays usable only while something else, such as the script's own variable, holds
// the factory.
fixobj::Factory* asFactory (const juce::var& v) { return dynamic_cast<fixobj::Factory*> (v.getObject()); }

/** A processor whose onInit made the factory f of the prototype text, and helpers that run
    script text in it. */
struct FixObjectScript : public ::testing::Test
{
    // The prototype is pasted in as source text, so it must be a valid script expression, and more
    // runs after f exists. A failed ASSERT in a helper like this one leaves only the helper, so
    // the test goes on after a compile error.
    void compile (const juce::String& prototype, const juce::String& more = {})
    {
        const auto r = p.compile ("const var f = Engine.createFixObjectFactory(" + prototype + ");\n" + more);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    // Variables the code declares stay in the engine, which lets a later run or eval use them.
    void run (const juce::String& code)
    {
        const auto r = p.execute (code);
        ASSERT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    // Gives an empty text when the code succeeds, so a check that it contains a message also
    // proves that the code failed.
    juce::String failure (const juce::String& code) { return p.execute (code).getErrorMessage(); }

    /** The error of the code as a callback reports it, with its location. */
    juce::String locatedFailure (const juce::String& code)
    {
        auto r = juce::Result::ok();

        // The lambda writes r by reference and r is read straight after the call, so this relies
        // on the lambda having finished by then. If the current engine is of another type, r stays
        // ok and the returned text is empty.
        p.runOnScriptThread ([&]
        {
            if (auto* e = dynamic_cast<QuorJavascriptEngine*> (p.getCurrentScriptEngine()))
                r = e->executeWithLocation (code, false, "onControl");
        });

        return r.getErrorMessage();
    }

    juce::var eval (const juce::String& e) { return p.eval (e); }
    // The temporary var from eval is gone on return; the pointer stays valid because the script
    // constant f still holds the factory.
    fixobj::Factory* factory() { return asFactory (eval ("f")); }

    /** The note member of every slot of the array, as arr[i] gives them. */
    juce::Array<int> notes (const juce::String& array, int count)
    {
        juce::Array<int> n;

        // Reads through the script's index operator, so the result follows the order of the slots
        // after a sort and not the order of the bytes in the block.
        for (int i = 0; i < count; ++i)
            n.add ((int) eval (array + "[" + juce::String (i) + "].note"));

        return n;
    }

    // GoogleTest builds a new fixture for each test, so no script state passes from one test to
    // the next.
    FixProcessor p;
};

//==============================================================================
// Layouts

TEST_F (FixObjectScript, PrototypesLayOutTheirMembersInOrderWithTheFixedHash)
{
    compile (juce::String ("{a: 1, b: 0.5, c: ") + yes + ", d: [0.0, 0.0, 0.0]}");
    auto* f = factory();
    ASSERT_NE (f, nullptr);
    ASSERT_TRUE (f->initialisationResult.wasOk());
    ASSERT_EQ (f->layout.size(), 4);

    // The numbers stand for the stored types: 0 integer, 1 boolean, 2 float. A boolean takes four
    // bytes like the others, which puts d at 12, and its three floats end at 12 + 3 * 4 = 24, the
    // element size checked below.
    struct Row { const char* name; int type, offset, numElements; };
    const Row rows[] = { { "a", 0, 0, 1 }, { "b", 2, 4, 1 }, { "c", 1, 8, 1 }, { "d", 2, 12, 3 } };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (f->layout[i]->id.toString(), rows[i].name);
        EXPECT_EQ (f->layout[i]->type, rows[i].type) << rows[i].name;
        EXPECT_EQ (f->layout[i]->offset, rows[i].offset) << rows[i].name;
        EXPECT_EQ (f->layout[i]->numElements, rows[i].numElements) << rows[i].name;
    }

    EXPECT_EQ (f->getElementSizeInBytes(), (size_t) 24);
    // The hashed text joins each member's name and type number. Offsets and element counts are not
    // in it: d has three floats and still adds only d2, just as the single float b adds b2.
    EXPECT_EQ (f->getLayoutHash(), juce::String ("a0b2c1d2").hashCode());

    // The hash the Math object's range conversions rely on.
    FixProcessor q;
    ASSERT_TRUE (q.compile ("const var g = Engine.createFixObjectFactory({gain: 0.5, note: 60});").wasOk());
    EXPECT_EQ (asFactory (q.eval ("g"))->getLayoutHash(), juce::String ("gain2note0").hashCode());
}

TEST_F (FixObjectScript, MemberTypesComeFromThePrototypeValues)
{
    // The first value of a prototype array decides the type for the whole member, and later values
    // are converted to it: in [1, 2.5, (1 == 1)] the 2.5 is stored as 2. For nested arrays the
    // search goes down to the first scalar, so [[1, 2], [3, 4]] is two integers, and the inner
    // array [3, 4] converts to 0. An array of one value behaves as a plain member: [7] reads as 7
    // without an index.
    struct Case { const char* prototype; const char* read; juce::var expected; };
    const Case cases[] = {
        { "{x: 0}", "(function() { var o = f.create(); o.x = 2.7; return o.x; })()", 2 },
        { "{x: 0}", "(function() { var o = f.create(); o.x = (1 == 1); return o.x; })()", 1 },
        { "{x: true}", "f.create().x", 1 },
        { "{x: 0.5}", "(function() { var o = f.create(); o.x = 3; return o.x; })()", 3.0 },
        { "{x: [[1, 2], [3, 4]]}", "f.create().x[1]", 0 },
        { "{x: [1, 2.5, (1 == 1)]}", "f.create().x[1]", 2 },
        { "{x: [1, 2.5, (1 == 1)]}", "f.create().x[2]", 1 },
        { "{x: [(1 == 1), 2]}", "f.create().x[1]", true },
        { "{x: [7]}", "f.create().x", 7 },
        // A text for a float member: an exponent past what an int sums reads as nothing.
        { "{x: [0.5, \"1e4294967306\"]}", "f.create().x[1]", 0.0 },
        { "{x: 0.5}", "(function() { var o = f.create(); o.x = \"1e4294967306\"; return o.x; })()", 0.0 },
        { "{x: 0.5}", "(function() { var o = f.create(); o.x = \"2.5\"; return o.x; })()", 2.5 },
    };

    for (const auto& c : cases)
    {
        FixProcessor q;
        ASSERT_TRUE (q.compile (juce::String ("const var f = Engine.createFixObjectFactory(") + c.prototype + ");").wasOk());
        const auto v = q.eval (c.read);
        EXPECT_EQ (v, c.expected) << c.prototype << " " << c.read << " gave " << v.toString();
        // JUCE compares an integer 3 and a double 3.0 as equal, so the check above would accept an
        // integer where a float member should give a double.
        EXPECT_EQ (v.isDouble(), c.expected.isDouble()) << c.prototype << " " << c.read;
    }
}

TEST_F (FixObjectScript, AFailedLayoutReturnsTheFactoryThatCreatesNothing)
{
    // A bad prototype is no script error: the compile succeeds and the reason is kept in
    // initialisationResult. A prototype that is no object at all, such as 5, gets the same answer
    // as an empty one.
    struct Case { const char* prototype; const char* text; };
    const Case cases[] = {
        { "{a: 1, s: \"text\"}", "illegal type" },
        { "{a: 1, o: {x: 1}}", "illegal type" },
        { "{a: []}", "illegal data type: " },
        { "{}", "No data" },
        { "5", "No data" },
    };

    for (const auto& c : cases)
    {
        FixProcessor q;
        ASSERT_TRUE (q.compile (juce::String ("const var f = Engine.createFixObjectFactory(") + c.prototype + ");").wasOk()) << c.prototype;
        auto* f = asFactory (q.eval ("f"));
        ASSERT_NE (f, nullptr) << c.prototype;
        EXPECT_TRUE (f->initialisationResult.getErrorMessage().startsWith (c.text)) << c.prototype << ": " << f->initialisationResult.getErrorMessage();

        // Creating from a failed factory gives a void value and raises nothing, so a script has to
        // test what it gets back.
        for (auto* call : { "f.create()", "f.createArray(4)", "f.createStack(4)" })
            EXPECT_TRUE (q.eval (call).isVoid()) << c.prototype << " " << call;
    }
}

//==============================================================================
// Members

TEST_F (FixObjectScript, MembersConvertOnEveryWriteAndArrayMembersIndexInPlace)
{
    compile (juce::String ("{gain: 0.5, note: 60, flags: [") + no + ", " + no + "]}", "const var o = f.create();\n");

    // The rows share the one object o and run in order, so a row without statements reads what
    // earlier rows left.
    struct Case { const char* statements; const char* read; juce::var expected; };
    // Numbers are cut towards zero (61.9 gives 61) and limited to the int range (1e20 gives
    // 2147483647). Writing past the end of an array member is ignored and reading there gives
    // void. Assigning a whole array to an array member changes nothing: after o.flags = [1, 1] the
    // first flag is still false.
    const Case cases[] = {
        { "", "o.gain", 0.5 },
        { "", "o.note", 60 },
        { "", "o.flags[0]", false },
        { "o.note = 61.9;", "o.note", 61 },
        { "o.flags[1] = 5;", "o.flags[1]", true },
        { "o.flags[2] = 1;", "o.flags[2]", juce::var() },
        { "o.flags = [1, 1];", "o.flags[0]", false },
        { "", "o.flags[5]", juce::var() },
        { "o.gain = 0.1;", "o.gain", (double) 0.1f },
        { "o.note = \"12\";", "o.note", 12 },
        { "o.note = 1e20;", "o.note", 2147483647 },
    };

    for (const auto& c : cases)
    {
        run (c.statements);
        const auto v = eval (c.read);
        // In JUCE's comparison a void value equals false, so without the second test an index out
        // of range could pass for a false flag.
        EXPECT_TRUE (v == c.expected && v.isVoid() == c.expected.isVoid()) << c.statements << " " << c.read << " gave " << v.toString();
    }

    // The last write to gain was 0.1, which a float holds as about 0.100000001. Widening it to
    // double keeps that difference.
    EXPECT_NE ((double) eval ("o.gain"), 0.1) << "the float keeps 32 bits";
    EXPECT_TRUE (eval ("o.flags").isObject()) << "an array member reads as something to index";
    // Reading and writing an unknown member are both script errors, unlike an index out of range.
    // The two texts differ in the case of their first letter, and contains is case sensitive.
    EXPECT_TRUE (failure ("var x = o.missing;").contains ("can't find property missing"));
    EXPECT_TRUE (failure ("o.missing = 1;").contains ("Can't find property missing"));
    // Column 13 is the dot: var x = 1; and its space fill columns 1 to 11, and o stands at 12.
    EXPECT_TRUE (locatedFailure ("var x = 1; o.missing = 1;").startsWith ("onControl() - Line 1, column 13: Can't find property missing"))
        << locatedFailure ("var x = 1; o.missing = 1;");
}

TEST_F (FixObjectScript, AnElementOutlivesItsFactoryAndArrayWithItsLastValues)
{
    compile ("{gain: 0.5, note: 60}");
    // Setting fac and arr to 0 drops the script's references to the factory and the array, so only
    // kept is left to hold on to the element. This needs a factory of its own, since f is a
    // constant that the script can't let go.
    run ("var fac = Engine.createFixObjectFactory({gain: 0.5, note: 60}); var arr = fac.createArray(3); var kept = arr[1];"
         "kept.note = 72; fac = 0; arr = 0;");
    EXPECT_EQ ((int) eval ("kept.note"), 72);
    run ("kept.note = 73;");
    EXPECT_EQ ((int) eval ("kept.note"), 73) << "its member references keep their memory";
}

TEST_F (FixObjectScript, CopyingBetweenLayoutsIsRefusedAndAnInvalidObjectBecomesAView)
{
    // An element of g is one integer, four bytes, while an element of f takes eight.
    compile ("{gain: 0.5, note: 60}",
             "const var g = Engine.createFixObjectFactory({a: 1});\n"
             "const var arr = f.createArray(2);\n");

    run ("var small = g.create(); small.a = 9; arr[0] = small;");
    // The refusal raises no error, so only the values can show it. Both members are checked
    // because gain lies first in the element: copying just the four bytes of small would leave
    // note at 60 and change gain alone.
    EXPECT_EQ ((int) eval ("arr[0].note"), 60) << "nothing copied from the shorter element";
    EXPECT_DOUBLE_EQ ((double) eval ("arr[0].gain"), 0.5);

    run ("var same = f.create(); same.note = 70; arr[1] = same;");
    EXPECT_EQ ((int) eval ("arr[1].note"), 70);
}

TEST_F (FixObjectScript, JsonTextsOfObjectsAndArraysAreExact)
{
    compile ("{gain: 0.5, note: 60}", "const var o = f.create();\nconst var arr = f.createArray(2);\n");

    juce::MemoryOutputStream oneLine;
    auto* o = fixobj::ObjectReference::fromVar (eval ("o"));
    ASSERT_NE (o, nullptr);
    // The arguments are the indentation, whether all goes on one line, and the maximum number of
    // decimal places. The one-line form ends with a space, the other with a new line, and both are
    // part of the exact text.
    o->writeAsJSON (oneLine, 0, true, 15);
    EXPECT_EQ (oneLine.toString(), "{ \"gain\": 0.5, \"note\": 60 } ");

    juce::MemoryOutputStream lines;
    o->writeAsJSON (lines, 2, false, 15);
    const auto nl = lines.getNewLineString();
    EXPECT_EQ (lines.toString(), "{" + nl + "  \"gain\": 0.5," + nl + "  \"note\": 60" + nl + "}" + nl);

    juce::MemoryOutputStream array;
    dynamic_cast<fixobj::Array*> (eval ("arr").getObject())->writeAsJSON (array, 0, true, 15);
    // The space before the comma is the one that ends each object's own one-line text.
    EXPECT_EQ (array.toString(), "[ { \"gain\": 0.5, \"note\": 60 } ,{ \"gain\": 0.5, \"note\": 60 } ] ");

    // The script call gives the form with one member per line at indentation 0, so its members
    // start at the margin.
    EXPECT_EQ (eval ("JSON.stringify(o)").toString(), "{" + nl + "\"gain\": 0.5," + nl + "\"note\": 60" + nl + "}" + nl);
}

// A float member written as JSON reads back as the same float and as a double, through the
// object's writer, an array's and JSON.stringify, read by JUCE's reader and the project's:
// the writer gave six significant digits (1/3 as 0.333333), the integer alone for a fraction
// below 0.001 ("12.0" for 12.0004) and "inf" for an infinity, which no JSON reader takes.
TEST_F (FixObjectScript, FloatMembersWrittenAsJsonReadBackAsTheSameFloats)
{
    compile ("{gain: 0.5}", "const var o = f.create();\nconst var arr = f.createArray(1);\n");

    // The values include a float one step above 100, the largest, the smallest normal and the
    // smallest denormal float, a whole number that must still read as a double, and a negative
    // zero.
    const float values[] = { 0.1f, 1.0f / 3.0f, -1.0f / 3.0f, 12.0004f, std::nextafter (100.0f, 200.0f), 1e16f, -1e16f, 123456.789f,
                             std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                             std::numeric_limits<float>::denorm_min(), 3.0f, -0.0f };

    // The writers are functions, so they produce their text anew for every value after the script
    // has assigned it.
    const std::pair<const char*, std::function<juce::String()>> writers[] = {
        { "writeAsJSON", [&]
          {
              juce::MemoryOutputStream out;
              fixobj::ObjectReference::fromVar (eval ("o"))->writeAsJSON (out, 0, true, 15);
              return out.toString();
          } },
        { "array writeAsJSON", [&]
          {
              juce::MemoryOutputStream out;
              dynamic_cast<fixobj::Array*> (eval ("arr").getObject())->writeAsJSON (out, 0, true, 15);
              return out.toString();
          } },
        { "JSON.stringify", [&] { return eval ("JSON.stringify(o)").toString(); } },
    };

    for (auto value : values)
    {
        const auto literal = number_text::toString ((double) value, number_text::Notation::scientific, 16); // a double literal, -0.0 too
        run ("o.gain = " + literal + "; arr[0].gain = " + literal + ";");
        // Makes sure the literal reached the member as exactly this float; otherwise a fault in
        // parsing the literal would look like one in the writers. It can't tell -0.0 from 0.0,
        // which compare equal.
        ASSERT_EQ ((float) (double) eval ("o.gain"), value);

        for (const auto& [name, write] : writers)
        {
            const auto text = write();
            juce::var byJuce, byProject;
            ASSERT_TRUE (juce::JSON::parse (text, byJuce).wasOk()) << name << ": " << text;
            ASSERT_TRUE (parser_text::parseJson (text, 8, byProject).wasOk()) << name << ": " << text;

            for (auto read : { byJuce, byProject })
            {
                // The array writer's text parses to an array holding one object. Unwrapping it
                // lets the same checks serve all three writers.
                while (read.isArray())
                    read = read[0];

                const auto gain = read.getProperty ("gain", {});
                // A whole number written without a fraction, 3 for 3.0, would be read as an
                // integer and fail here.
                EXPECT_TRUE (gain.isDouble()) << name << ": " << text;
                // The comparison is between doubles, so the text must carry the float's full
                // value. For 0.1f the text 0.1 would not do: it reads as the double 0.1 and not as
                // about 0.10000000149.
                EXPECT_EQ ((double) gain, (double) value) << name << ": " << text;
                EXPECT_EQ (std::signbit ((double) gain), std::signbit (value)) << name << ": " << text;
            }
        }
    }

    // An infinity is no JSON number: null, as JUCE's writer gives it for a double.
    run ("o.gain = Math.pow(10, 400);");
    juce::var parsed;
    EXPECT_TRUE (juce::JSON::parse (eval ("JSON.stringify(o)").toString(), parsed).wasOk());
    // The default 0 separates the cases: a member missing from the text would give 0, so a void
    // result means that gain was written as null.
    EXPECT_TRUE (parsed.getProperty ("gain", 0).isVoid());
}

TEST_F (FixObjectScript, MathTakesFixedObjectsOfTheKnownRangeLayoutsOnly)
{
    // The first two names fit a range but the third is unknown, so the hash of the layout matches
    // neither known one. The error shows the object as one-line JSON, including the final space.
    compile ("{start: 0.0, end: 0.0, third: 0.0}", "const var r = f.create(); r.start = 20; r.end = 120;\n");

    EXPECT_TRUE (locatedFailure ("var x = Math.from0To1(0.5, r);")
                     .contains ("unknown type layout { \"start\": 20.0, \"end\": 120.0, \"third\": 0.0 } "))
        << locatedFailure ("var x = Math.from0To1(0.5, r);");

    // The layouts are recognised by their hash: three floats start, end, interval ...
    auto* range = fixobj::ObjectReference::fromVar (eval ("r"));
    // Overwriting the hash makes this object pass for the known layout without a second factory,
    // as its members are three floats in a row either way. The cast is needed because the constant
    // is above the largest int while the hash is signed.
    range->layoutHash = (int) 0xA2903FC5u;
    run ("r.third = 25;");
    EXPECT_DOUBLE_EQ ((double) eval ("Math.from0To1(0.5, r)"), 50.0);
    EXPECT_DOUBLE_EQ ((double) eval ("Math.to0To1(70, r)"), 0.3) << "snapped to the interval first";

    // ... or start, end, skew.
    range->layoutHash = (int) 0xDDB21FBBu;
    run ("r.third = 0.5;");
    // A skew of 0.5 raises the proportion to the power 1 / 0.5, so 0.5 becomes 0.25 and the result
    // is 20 + 100 * 0.25 = 45.
    EXPECT_NEAR ((double) eval ("Math.from0To1(0.5, r)"), 20.0 + 100.0 * 0.25, 1.0e-6);
}

//==============================================================================
// Arrays

TEST_F (FixObjectScript, AnArrayTakesOneBlockOfItsElementsAndIndexesEverySlot)
{
    compile (juce::String ("{a: 1, b: 0.5, c: ") + yes + ", d: [0.0, 0.0, 0.0]}");
    auto* f = factory();
    // The factory and its layout take nothing from the allocator; the first block comes with the
    // array. Its size is 4 slots of 24 bytes, 96.
    ASSERT_EQ (f->allocator->getNumBlocks(), 0);
    run ("var arr = f.createArray(4);");
    ASSERT_EQ (f->allocator->getNumBlocks(), 1);
    EXPECT_EQ (f->allocator->getBlockSize (0), (size_t) 96);
    EXPECT_EQ ((int) eval ("arr.length"), 4);
    EXPECT_EQ ((int) eval ("arr.size()"), 4);

    EXPECT_TRUE (eval ("arr[-1]").isVoid());
    // Index 4 is one past the end, and the write is dropped without an error. The assignment to
    // slot 2 copies the members, so its neighbour keeps the prototype's 1.
    run ("var o = f.create(); o.a = 5; arr[4] = o; arr[2] = o;");
    EXPECT_EQ ((int) eval ("arr[2].a"), 5);
    EXPECT_EQ ((int) eval ("arr[3].a"), 1);

    run ("var sum = 0; for (e in arr) sum += e.a;");
    // Three slots with the prototype's 1 and one with 5 give 8.
    EXPECT_EQ ((int) eval ("sum"), 8);

    // Assigning to the loop variable writes into the slot it stands for; it does not just rebind
    // the name.
    run ("var p = f.create(); p.a = 11; for (e in arr) e = p;");
    EXPECT_EQ (eval ("[arr[0].a, arr[3].a]").toString(), juce::var (juce::Array<juce::var> { 11, 11 }).toString());
    run ("arr.clear();");
    EXPECT_EQ ((int) eval ("arr[0].a"), 1);
    run ("arr.fill(p);");
    EXPECT_EQ ((int) eval ("arr[1].a"), 11);
    // fill with a value that is no object resets the slots to the prototype's values, as clear
    // does.
    run ("arr.fill(0);");
    EXPECT_EQ ((int) eval ("arr[1].a"), 1);
}

TEST_F (FixObjectScript, SortingReordersTheElementsButNotTheBlock)
{
    compile ("{gain: 0.5, note: 60}", "const var arr = f.createArray(5);\n"
                                      "for (i = 0; i < 5; i++) arr[i].note = [40, 10, 50, 20, 30][i];\n");

    const auto before = eval ("arr.toBase64()").toString();
    // The sort changes which bytes a slot refers to and moves no bytes. Afterwards arr[0] refers
    // to the second element of the block, where the 10 was written, and toBase64, which encodes
    // the block, gives the same text as before.
    run ("f.setCompareFunction(\"note\"); arr.sort();");
    EXPECT_EQ (notes ("arr", 5), (juce::Array<int> { 10, 20, 30, 40, 50 }));
    EXPECT_EQ (eval ("arr.toBase64()").toString(), before);

    run ("arr.fill(0); arr[0].note = 3;");
    // Restoring the bytes does not restore the order of the slots. The block starts with 40 again,
    // but arr[0] still refers to its second element and reads 10.
    EXPECT_TRUE ((bool) eval ("arr.fromBase64(\"" + before + "\")"));
    EXPECT_EQ ((int) eval ("arr[0].note"), 10) << "the restored bytes under the sorted element";

    FixProcessor q;
    ASSERT_TRUE (q.compile ("const var f = Engine.createFixObjectFactory({gain: 0.5, note: 60}); const var other = f.createArray(4);").wasOk());
    const auto otherText = q.eval ("other.toBase64()").toString();
    // Four elements make 32 bytes where arr has 40, and the text is refused for its size. A
    // refused text leaves the array as it was, which the last check confirms.
    EXPECT_FALSE ((bool) eval ("arr.fromBase64(\"" + otherText + "\")"));
    EXPECT_FALSE ((bool) eval ("arr.fromBase64(\"999999999999.AAAA\")"));
    EXPECT_EQ ((int) eval ("arr[0].note"), 10);
}

TEST_F (FixObjectScript, CompareFunctionsFromNamesListsAndScripts)
{
    compile ("{gain: 0.5, note: 60, vel: 100}", "const var arr = f.createArray(4);\n"
                                                "for (i = 0; i < 4; i++) { arr[i].note = [5, 5, 1, 1][i]; arr[i].vel = [2, 1, 2, 1][i]; }\n");

    // The first name decides and the next one only breaks ties. The pairs of note and vel come out
    // as (1, 1), (1, 2), (5, 1), (5, 2).
    run ("f.setCompareFunction(\"note,vel\"); arr.sort();");
    EXPECT_EQ (eval ("[arr[0].vel, arr[1].vel, arr[2].vel, arr[3].vel]").toString(),
               juce::var (juce::Array<juce::var> { 1, 2, 1, 2 }).toString());

    // The log must exist before the calls whose messages it is to collect. These refusals are
    // reported there and do not stop the script, so run still succeeds.
    content_test::ErrorLog log;
    run ("f.setCompareFunction(\"note,vel,gain,note,vel\");");
    EXPECT_TRUE (log.contains ("At this point you might want to use a custom function"));
    run ("f.setCompareFunction(\"note,nothing\");");
    EXPECT_TRUE (log.contains ("unknown properties: note,nothing"));
    EXPECT_TRUE (log.contains ("Redundant comma"));
    run ("f.setCompareFunction(\"nothing\");");
    EXPECT_TRUE (log.contains ("Can't find property nothing"));

    // Still the two-member list: equal notes, and velocities decide.
    run ("var probe = f.create(); probe.note = 5; probe.vel = 2;");
    // Slots 2 and 3 both have note 5. A comparison by note alone would stop at 2, so the answer 3
    // shows that vel still counts.
    EXPECT_EQ ((int) eval ("arr.indexOf(probe)"), 3);

    // A script function decides, and keeps deciding after a value that is no function.
    run ("f.setCompareFunction(function(a, b) { return b.note - a.note; }); arr.sort();");
    EXPECT_EQ ((int) eval ("arr[0].note"), 5);
    run ("f.setCompareFunction(0); arr.sort();");
    EXPECT_EQ ((int) eval ("arr[0].note"), 5);
}

TEST_F (FixObjectScript, SearchesByMemberNamesAgreeWithTheComparatorsEverywhere)
{
    compile (juce::String ("{gain: 0.5, note: 60, on: ") + no + ", steps: [0, 0]}",
             "const var arr = f.createArray(6);\nconst var probe = f.create();\n"
             "for (i = 0; i < 6; i++) { arr[i].note = 10 - i; arr[i].steps[1] = i; }\n");

    // The rows work on the same array in order. Notes start as 10, 9, 8, 7, 6, 5, so 7 is at index
    // 3, and after the ascending sort at index 2. The steps row differs from its neighbours only
    // in the second value, so array members must be compared past their first element. The NaN row
    // matches any probe, as neither side is smaller.
    struct Case { const char* statements; const char* compare; const char* probe; int expected; };
    const Case cases[] = {
        { "", "note", "probe.note = 7;", 3 },
        { "", "note,gain", "probe.note = 7; probe.gain = 0.25;", -1 },
        { "", "steps", "probe.steps[0] = 0; probe.steps[1] = 4;", 4 },
        { "arr.sort();", "note", "probe.note = 7;", 2 },                          // slots reordered
        { "arr[1].gain = Math.sqrt(-1);", "gain", "probe.gain = 123;", 1 },        // NaN is neither smaller
        { "arr.fill(0); arr[2].on = 1;", "on", "probe.on = 1;", 2 },
        { "arr.fill(0); arr[3].on = 5;", "on,note", "probe.on = 1; probe.note = 60;", 3 }, // any non-zero is true
    };

    for (const auto& c : cases)
    {
        // The compare function goes first because the statements may sort, and the sort uses
        // whatever function is set at that moment.
        run (juce::String ("f.setCompareFunction(\"") + c.compare + "\");");
        run (c.statements);
        run (c.probe);
        EXPECT_EQ ((int) eval ("arr.indexOf(probe)"), c.expected) << c.statements << " " << c.compare;
    }

    // Elements filled from an object that is no longer valid become invalid themselves: the
    // comparator orders them by identity, so nothing equals them. A copy into an invalid
    // element makes it a view of the copied object's memory, which then is found.
    run ("var fac = Engine.createFixObjectFactory({gain: 0.5}); var other = fac.createArray(1); var dead = other[0];"
         "fac = 0; other = 0; f.setCompareFunction(\"note\"); arr.fill(dead); probe.note = 60;");
    // The probe's note is 60, the value the prototype gives the slots, so a comparison by note
    // that ignored validity would have found a match.
    EXPECT_EQ ((int) eval ("arr.indexOf(probe)"), -1);
    run ("arr[4] = probe;");
    EXPECT_EQ ((int) eval ("arr.indexOf(probe)"), 4);
    run ("probe.note = 61;");
    EXPECT_EQ ((int) eval ("arr.indexOf(probe)"), 4) << "the slot views the probe's memory";
    EXPECT_EQ ((int) eval ("arr[4].note"), 60) << "while its member references keep the memory they were made with";
}

TEST_F (FixObjectScript, TheBuiltInComparisonIsByBytesWithinALayoutAndByIdentityAcross)
{
    compile ("{gain: 0.5, note: 60}", "const var g = Engine.createFixObjectFactory({gain: 0.5, note: 60});\n"
                                      "const var arr = f.createArray(3);\n");

    // g has the same prototype as f, so the two objects agree in layout and bytes and differ only
    // in the factory that made them.
    run ("var same = f.create(); var other = g.create();");
    EXPECT_EQ ((int) eval ("arr.indexOf(same)"), 0) << "equal bytes of one factory";
    EXPECT_EQ ((int) eval ("arr.indexOf(other)"), -1) << "another factory's object never equals";
    // The slots all hold the prototype's values, so searching for the third finds the first.
    EXPECT_EQ ((int) eval ("arr.indexOf(arr[2])"), 0) << "the first of equal elements";
    EXPECT_EQ ((int) eval ("arr.indexOf(5)"), -1);
    // A plain script object with a matching member is not converted; only objects made by a
    // factory can be found.
    EXPECT_FALSE ((bool) eval ("arr.contains({note: 60})"));
}

TEST_F (FixObjectScript, AnInconsistentCompareFunctionCannotLeaveTheSortsRange)
{
    compile ("{gain: 0.5, note: 60}", "const var arr = f.createArray(200);\n"
                                      "for (i = 0; i < 200; i++) arr[i].note = i;\n");

    // The function answers at random and not once with 0, so it gives no consistent order. A sort
    // that trusts its comparison could run past the ends of the range or lose elements. The order
    // afterwards is therefore unknown, and only the set of elements can be checked.
    run ("f.setCompareFunction(function(a, b) { return Math.random() < 0.5 ? -1 : 1; }); arr.sort(); arr.sort();");
    auto n = notes ("arr", 200);
    // Sorts the copied notes, not the script array. They were 0 to 199, so a lost or doubled
    // element shows as n[i] differing from i.
    n.sort();

    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (n[i], i) << "every element is still there once";

    // A compare function that fails stops nothing and is reported once.
    content_test::ErrorLog log;
    run ("f.setCompareFunction(function(a, b) { return a.nothing - b.note; }); arr.sort();");
    int reports = 0;

    // Sorting 200 elements calls the failing function many times, so a report for each call would
    // make this count far larger than 1.
    for (auto& l : log.lines)
        reports += l.contains ("compare function") ? 1 : 0;

    EXPECT_EQ (reports, 1);
}

TEST_F (FixObjectScript, CopyWritesOneMemberOfEverySlotIntoBuffersAndArrays)
{
    compile ("{gain: 0.5, note: 60}", "const var arr = f.createArray(3);\n"
                                      "for (i = 0; i < 3; i++) arr[i].gain = i * 0.25;\n");

    run ("var b = Buffer.create(3); var ok = arr.copy(\"gain\", b);");
    EXPECT_TRUE ((bool) eval ("ok"));
    EXPECT_DOUBLE_EQ ((double) eval ("b[2]"), 0.5);

    // The target array starts with two values and has to grow to three. An array is resized to
    // fit, unlike a buffer, whose length is fixed.
    run ("var a = [9, 9]; arr.copy(\"note\", a);");
    EXPECT_EQ (eval ("a").toString(), juce::var (juce::Array<juce::var> { 60, 60, 60 }).toString());

    content_test::ErrorLog log;
    // A buffer that is too long is only reported in the log and the script goes on. One that is
    // too short fails the script at the first sample beyond its end, index 2 of a buffer of two.
    run ("var big = Buffer.create(5); arr.copy(\"gain\", big);");
    EXPECT_TRUE (log.contains ("buffer size mismatch"));
    EXPECT_TRUE (failure ("var small = Buffer.create(2); arr.copy(\"gain\", small);").contains ("Invalid set sample index: 2"));
    run ("var c = []; arr.copy(\"nothing\", c);");
    EXPECT_TRUE (log.contains ("Can't find property nothing"));
    EXPECT_TRUE (eval ("c[0]").isVoid());
    // A target that is neither a buffer nor an array gives false and no error.
    EXPECT_FALSE ((bool) eval ("arr.copy(\"note\", 5)"));
}

//==============================================================================
// Stacks

TEST_F (FixObjectScript, AStackCountsAtMostAllButOneSlotWithoutDuplicates)
{
    compile ("{gain: 0.5, note: 60}", "const var s = f.createStack(4);\n"
                                      "const var a = f.create(); a.note = 1;\nconst var b = f.create(); b.note = 2;\n"
                                      "const var c = f.create(); c.note = 3;\nconst var d = f.create(); d.note = 4;\n");

    // The steps build on each other. With four slots the count stops at 3: inserting d then still
    // returns true and writes slot 3, but the size stays. A duplicate returns false. Index 3 can
    // be read but not removed, because removal looks at the count.
    struct Step { const char* call; juce::var result; int size; };
    const Step steps[] = {
        { "s.indexOf(a)", -1, 0 },
        { "s.insert(a)", true, 1 },
        { "s.insert(b)", true, 2 },
        { "s.insert(c)", true, 3 },
        { "s.insert(d)", true, 3 },
        { "s.insert(b)", false, 3 },
        { "s.contains(c)", true, 3 },
        { "s.removeElement(5)", false, 3 },
        { "s.removeElement(-1)", false, 3 },
        { "s.removeElement(3)", false, 3 },
    };

    for (const auto& step : steps)
    {
        EXPECT_EQ (eval (step.call), step.result) << step.call;
        EXPECT_EQ ((int) eval ("s.size()"), step.size) << step.call;
    }

    EXPECT_EQ ((int) eval ("s[3].note"), 4) << "the full stack wrote its uncounted slot";

    // Removing a from a, b, c puts c, the last counted element, into slot 0. The order of a stack
    // is therefore not kept across removals, and an index taken before one may refer to another
    // element after it.
    EXPECT_TRUE ((bool) eval ("s.removeElement(0)"));
    EXPECT_EQ (notes ("s", 3), (juce::Array<int> { 3, 2, 60 })) << "the last moved into the gap, its slot reset";
    EXPECT_EQ ((int) eval ("s.size()"), 2);

    // e shares its note with b but not its gain, so their bytes differ. The next step removes the
    // appended copy and compares by note alone, and set then finds b in slot 1 and overwrites it.
    run ("var e = f.create(); e.note = 2; e.gain = 0.25; s.set(e);");
    EXPECT_EQ ((int) eval ("s.size()"), 3) << "by the built-in comparison e equals no element: appended";
    run ("s.removeElement(2); f.setCompareFunction(\"note\"); s.set(e);");
    EXPECT_EQ ((int) eval ("s.size()"), 2) << "equal by its note: replaced";
    EXPECT_EQ ((double) eval ("s[1].gain"), 0.25);

    run ("s.clear(); s.insert(a); s.insert(b); s.insert(c); s.set(d);");
    EXPECT_EQ ((int) eval ("s.size()"), 3) << "set on a full stack changes nothing";
    EXPECT_TRUE ((bool) eval ("s.remove(b)"));
    EXPECT_FALSE ((bool) eval ("s.remove(b)"));
    run ("s.clearQuick();");
    EXPECT_TRUE ((bool) eval ("s.isEmpty()"));
    EXPECT_EQ ((int) eval ("s[0].note"), 1) << "clearQuick keeps the bytes";
    // length is the number of slots and does not change; size() is the number of counted elements.
    EXPECT_EQ ((int) eval ("s.length"), 4);
}

TEST_F (FixObjectScript, StacksOfNoSlotsRefuseEverything)
{
    compile ("{gain: 0.5, note: 60}", "const var o = f.create();\n");

    // A length of zero or below is no error and gives an empty container. The smallest int is
    // included because negating it overflows.
    for (auto* length : { "0", "-1", "-2147483648" })
    {
        run (juce::String ("var s = f.createStack(") + length + "); var arr = f.createArray(" + length + ");");
        EXPECT_FALSE ((bool) eval ("s.insert(o)")) << length;
        run ("s.set(o);");
        EXPECT_EQ ((int) eval ("s.size()"), 0) << length;
        EXPECT_EQ ((int) eval ("s.length"), 0) << length;
        EXPECT_EQ ((int) eval ("arr.size()"), 0) << length;
        EXPECT_EQ ((int) eval ("arr.indexOf(o)"), -1) << length;
        // An empty array accepts its own text, so saving and restoring needs no special case for
        // it.
        EXPECT_TRUE ((bool) eval ("arr.fromBase64(arr.toBase64())")) << length;
    }

    EXPECT_EQ (factory()->allocator->getNumBlocks(), 1) << "only the object took a block";
}

TEST_F (FixObjectScript, SearchingSortingAndStackOperationsDoNotAllocate)
{
    compile ("{gain: 0.5, note: 60}", "const var s = f.createStack(128);\nconst var o = f.create();\n"
                                      "f.setCompareFunction(\"note\");\n");

    auto* stack = dynamic_cast<fixobj::Stack*> (eval ("s").getObject());
    auto* probe = fixobj::ObjectReference::fromVar (eval ("o"));
    ASSERT_NE (stack, nullptr);
    ASSERT_NE (probe, nullptr);
    // Everything that belongs to the setup, the script calls, this var and the lookup of the
    // member, comes before the counter starts, so only the container operations are counted.
    const juce::var probeValue (probe);
    auto* note = probe->getMember ("note");

    test::ScopedAllocationCounter counter;

    // 127 inserts fill all the slots a stack of 128 counts. As 127 is prime, i * 7 % 127 gives
    // each note from 0 to 126 once, in a mixed order, so no insert is turned away as a duplicate
    // and each search runs over what is already there.
    for (int i = 0; i < 127; ++i)
    {
        note->setValue (i * 7 % 127);
        stack->insert (probeValue);
    }

    stack->indexOf (probeValue);
    stack->sort();
    stack->removeElement (3);
    stack->remove (probeValue);
    stack->set (probeValue);
    stack->clearQuick();

    EXPECT_EQ (counter.getNumAllocations(), 0);
}

//==============================================================================
// The debugger's view

TEST_F (FixObjectScript, TheDebuggerShowsMembersSlotsAndTheirTypes)
{
    compile ("{gain: 0.5, steps: [0, 0, 0, 0]}", "const var o = f.create();\nconst var arr = f.createArray(2);\n");

    auto* o = fixobj::ObjectReference::fromVar (eval ("o"));
    EXPECT_EQ (o->getObjectName().toString(), "FixObject");
    ASSERT_EQ (o->getNumChildElements(), 2);

    // The Ptr holds a reference to the entry while the checks use it. Names are relative: %PARENT%
    // stands where the name of the owner belongs.
    DebugInformationBase::Ptr gain (o->getChildElement (0));
    EXPECT_EQ (gain->getTextForName(), "%PARENT%.gain");
    EXPECT_EQ (gain->getTextForDataType(), "float");
    EXPECT_EQ (gain->getTextForValue(), "0.5");

    DebugInformationBase::Ptr steps (o->getChildElement (1));
    EXPECT_EQ (steps->getTextForDataType(), "int[4]");
    // An array member shows no value of its own; its values are reached through its child entries,
    // named by index.
    EXPECT_EQ (steps->getTextForValue(), "");
    ASSERT_EQ (steps->getNumChildElements(), 4);
    EXPECT_EQ (steps->getChildElement (3)->getTextForName(), "%PARENT%[3]");

    auto* arr = dynamic_cast<fixobj::Array*> (eval ("arr").getObject());
    EXPECT_EQ (arr->getObjectName().toString(), "FixObjectArray");
    EXPECT_EQ (factory()->getObjectName().toString(), "FixObjectFactory");
    ASSERT_EQ (arr->getNumChildElements(), 2);
    DebugInformationBase::Ptr slot (arr->getChildElement (1));
    EXPECT_EQ (slot->getTextForName(), "%PARENT%[1]");
    EXPECT_EQ (slot->getTextForDataType(), "FixObject");
}

//==============================================================================
// Hostile input

TEST_F (FixObjectScript, HostileSizesAndTextsGiveLocatedErrorsOrTheFactorysResult)
{
    compile ("{gain: 0.5, note: 60}", "const var arr = f.createArray(4);\n");

    // 1048577 is 2^20 + 1. Unlike a length below zero, a length this large is a script error with
    // its location, not an empty array.
    for (auto* call : { "f.createArray(2147483647)", "f.createStack(2147483647)", "f.createArray(1048577)" })
    {
        const auto error = locatedFailure (juce::String ("var x = ") + call + ";");
        EXPECT_TRUE (error.startsWith ("onControl() - Line 1, column ")) << call << ": " << error;
        EXPECT_TRUE (error.contains ("size out of range: ")) << call << ": " << error;
    }

    // Eight integers make 32 bytes, so a million elements would need 32000000 bytes. The text
    // differs from the one above: here the total size is refused, not the count.
    EXPECT_TRUE (failure ("var big = Engine.createFixObjectFactory({x: [0, 0, 0, 0, 0, 0, 0, 0]}).createArray(1000000);")
                     .contains ("too large"));

    // A megabyte of junk, alone and behind the right size, a wrong size and a huge one.
    run ("var junk = \"x!.+#Ab9\"; for (i = 0; i < 17; i++) junk += junk; arr[1].note = 5;");
    EXPECT_EQ ((int) eval ("junk.length"), 1 << 20);

    // The array has 4 * 8 = 32 bytes, so 32 is the size that fits. The last text has the right
    // length too, since 256 bits at 6 per character need 43 characters, and only its characters
    // outside the alphabet are left to refuse it.
    for (auto* text : { "junk", "\"32.\" + junk", "\"31.\" + junk", "\"2000000000.\" + junk", "\"32.\" + junk.substring(0, 43)" })
        EXPECT_FALSE ((bool) eval (juce::String ("arr.fromBase64(") + text + ")")) << text;

    // The value set before the attempts is still there, so a text that fails partway has written
    // nothing into the array.
    EXPECT_EQ ((int) eval ("arr[1].note"), 5);
    EXPECT_TRUE ((bool) eval ("arr.fromBase64(arr.toBase64())"));

    // Odd member names are members like any other.
    run ("var odd = Engine.createFixObjectFactory({\"__proto__\": 1, \"\": 2.5}).create();");
    EXPECT_EQ ((int) eval ("odd.__proto__"), 1);
}

TEST (FixObjectFactory, PrototypesBeyondTheLimitsAreRefusedBeforeAnythingIsBuilt)
{
    {
        juce::DynamicObject::Ptr many (new juce::DynamicObject());

        for (int i = 0; i < 20000; ++i)
            many->setProperty ("m" + juce::String (i), 0);

        // The factory is built directly, with no processor and no script engine, so the limits are
        // shown to hold in the constructor itself.
        fixobj::Factory f (nullptr, many.get());
        EXPECT_TRUE (f.initialisationResult.getErrorMessage().startsWith ("Too many members")) << f.initialisationResult.getErrorMessage();
        EXPECT_TRUE (f.layout.isEmpty());
        EXPECT_TRUE (f.create().isVoid());
    }

    {
        juce::Array<juce::var> values;
        values.insertMultiple (0, 0, 10000000);
        juce::DynamicObject::Ptr huge (new juce::DynamicObject());
        // A valid member comes first, so the refusal has to cover the element as a whole. The ten
        // million integers behind it would take 40000000 bytes.
        huge->setProperty ("a", 1);
        huge->setProperty ("values", values);

        fixobj::Factory f (nullptr, huge.get());
        EXPECT_TRUE (f.initialisationResult.getErrorMessage().startsWith ("Element too large"));
        EXPECT_TRUE (f.createArray (4).isVoid());
    }

    {
        // A prototype array that holds itself as its first element ends the descent.
        juce::var selfHolding (juce::Array<juce::var> {});
        // Copies of a var share one array, so this puts the array inside itself. Following first
        // elements then leads round for ever without reaching a scalar that could give a type.
        selfHolding.getArray()->add (selfHolding);
        juce::DynamicObject::Ptr cyclic (new juce::DynamicObject());
        cyclic->setProperty ("a", selfHolding);

        fixobj::Factory f (nullptr, cyclic.get());
        EXPECT_TRUE (f.initialisationResult.getErrorMessage().startsWith ("illegal data type"));
        // The array holds a reference to itself and would not be freed when the variables go;
        // emptying it breaks the cycle.
        selfHolding.getArray()->clear();
    }

    {
        juce::var nested (1);

        // A thousand levels around one integer are deep but finite and must be accepted, so
        // whatever ends the descent in the case above may not trigger this early. The type is that
        // of the innermost value.
        for (int i = 0; i < 1000; ++i)
            nested = juce::Array<juce::var> { nested };

        juce::DynamicObject::Ptr deep (new juce::DynamicObject());
        deep->setProperty ("a", nested);
        fixobj::Factory f (nullptr, deep.get());
        EXPECT_TRUE (f.initialisationResult.wasOk());
        EXPECT_EQ (f.layout[0]->type, fixobj::LayoutBase::Integer);
        EXPECT_TRUE (fixobj::ObjectReference::fromVar (f.create()) != nullptr);
    }
}

} // namespace
} // namespace quor
