/*
 * Runs short scripts against sample buffers and plain arrays, then compares the kind and value of
 * the result, or the exact error text, with a table. Buffer operators write into their left
 * operand, so table rows cannot share an engine. The array table at the end shows when a write
 * outside the current size pads the array, raises a located error or is dropped.
 */
#include "ScriptTestSupport.h"
#include "tools/complex_data/VariantBuffer.h"

namespace engine_buffer_access_tests
{

using quor::script_test::ScriptFixture;
using quor::script_test::describe;
using quor::VariantBuffer;

// Three buffers a = [1, 2, 3], b = [10, 20, 30], c = [0, 0] and an empty one e.
struct BufferFixture : public ScriptFixture
{
    BufferFixture()
    {
        // The raw pointer becomes a juce::var, which counts references, so nothing here deletes
        // the buffers.
        engine.registerNativeObject ("a", new VariantBuffer (3));
        engine.registerNativeObject ("b", new VariantBuffer (3));
        engine.registerNativeObject ("c", new VariantBuffer (2));
        engine.registerNativeObject ("e", new VariantBuffer (0));
        // Gives scripts a not-a-number value by name, for the rows that store it, add it or index
        // with it.
        engine.registerNativeObject ("nan", std::nan (""));
        // Also declares r, so a row can assign or add to it at once; the loop over the empty
        // buffer leaves this 0 in place.
        EXPECT_EQ (run ("a[0] = 1; a[1] = 2; a[2] = 3; b[0] = 10; b[1] = 20; b[2] = 30; var r = 0;"), "");
    }
};

// The numbers follow from the fixture's samples: a - b leaves 1 - 10 = -9 in a[0], and c >> a
// overwrites just the first two samples, so a[0] + a[2] is 0 + 3. A stored nan reads back as 0,
// and so does 1e39, which is beyond the float range. The RMS in the index errors is sqrt((1 + 4 +
// 9) / 3) = 2.160.
TEST (EngineBufferAccess, ExpressionTable)
{
    struct Case { const char* code; const char* expected; };

    // expected: the kind and value of r, or the located error the code raises.
    const Case cases[] = {
        { "r = a.length;",                      "int 3" },
        { "r = e.length;",                      "int 0" },
        { "r = a[1];",                          "double 2" },
        { "a[1] = 0.5; r = a[1];",              "double 0.5" },
        { "a[0] = nan; r = a[0];",              "double 0" },
        { "a[2] = 1e39; r = a[2];",             "double 0" },
        { "a + 1; r = a[2];",                   "double 4" },
        { "a - 1; r = a[0];",                   "double 0" },
        { "a * 2; r = a[1];",                   "double 4" },
        { "a * 0; r = a[0] + a[1] + a[2];",     "double 0" },
        { "a + nan; r = a[0];",                 "double 1" },
        { "r = (a + 1)[0];",                    "double 2" },
        { "a + b; r = a[2];",                   "double 33" },
        { "a - b; r = a[0];",                   "double -9" },
        { "a * b; r = a[1];",                   "double 40" },
        { "a << 0.5; r = a[2];",                "double 0.5" },
        { "a << b; r = a[1];",                  "double 20" },
        { "a >> b; r = b[2];",                  "double 3" },
        { "c >> a; r = a[0] + a[2];",           "double 3" },
        { "7 >> a; r = a[1];",                  "double 7" },
        { "for (s in a) r = r + s;",            "double 6" },
        { "for (s in a) s = s * 10; r = a[2];", "double 30" },
        { "for (s in e) r = 1;",                "int64 0" },
        { "a + c;",                             "Line 1, column 3: Buffer size mismatch: 2 vs. 3" },
        { "a * e;",                             "Line 1, column 3: Buffer size mismatch: 0 vs. 3" },
        { "a / 2;",                             "Line 1, column 3: '/' is not allowed on the Object type" },
        { "1 + a;",                             "Line 1, column 3: '+' is not allowed on the Object type" },
        { "a << c;",                            "second buffer too small: 3" },
        { "a >> c;",                            "destination buffer too small: 3" },
        { "r = a[3];",                          "Line 1, column 6: Buffer (size: 3), Max: 3.000, RMS: 2.160 Error: Invalid get sample index: 3" },
        { "r = a[-1];",                         "Line 1, column 6: Buffer (size: 3), Max: 3.000, RMS: 2.160 Error: Invalid get sample index: -1" },
        { "r = a[nan];",                        "Line 1, column 6: Buffer (size: 3), Max: 3.000, RMS: 2.160 Error: Invalid get sample index: -1" },
        { "r = a[1e10];",                       "Line 1, column 6: Buffer (size: 3), Max: 3.000, RMS: 2.160 Error: Invalid get sample index: -1" },
        { "a[5] = 1;",                          "Line 1, column 2: Buffer (size: 3), Max: 3.000, RMS: 2.160 Error: Invalid set sample index: 5" },
        { "r = e[0];",                          "Line 1, column 6: Buffer (size: 0) Error: Invalid get sample index: 0" },
    };

    // Located errors point at the operator or the opening bracket, as column 6 in "r = a[3];",
    // while the size errors of << and >> carry no location.
    for (const auto& c : cases)
    {
        // After a row such as "a + 1;" the buffer holds [2, 3, 4], which would spoil the numbers
        // of the next one.
        BufferFixture f;
        const auto error = f.run (c.code);
        const auto result = error.isNotEmpty() ? error : describe (f.eval ("r"));
        EXPECT_EQ (result, c.expected) << c.code;
    }
}

// The product must be the same object as a, not an equal copy; that is why (a + 1)[0] in the table
// reads the changed left buffer.
TEST (EngineBufferAccess, ArithmeticGivesTheLeftBufferItself)
{
    BufferFixture f;
    ASSERT_EQ (f.run ("var same = (a * 1) === a;"), "");
    EXPECT_TRUE ((bool) f.eval ("same"));
}

// Writing a[5] to an empty array pads it to length 6. For 1e8 and 1e9 the same padding would need
// that many elements, so an error at the bracket is expected instead. An index of 1e300, which
// fits no int, and one of -1 are dropped without an error and leave the length as it was.
TEST (EngineArrayPadding, HugeIndicesAreLocatedErrorsNotAllocations)
{
    struct Case { const char* code; const char* expected; };

    const Case cases[] = {
        { "var a = []; a[5] = 1; var r = a.length;",        "int 6" },
        { "var a = []; a[1e8] = 1; var r = a.length;",      "Line 1, column 14: Array index out of range: 100000000" },
        { "var a = []; a[1e9] = 1; var r = a.length;",      "Line 1, column 14: Array index out of range: 1000000000" },
        { "var a = []; a[1e300] = 1; var r = a.length;",    "int 0" },
        { "var a = [1]; a[-1] = 2; var r = a.length;",      "int 1" },
    };

    for (const auto& c : cases)
    {
        ScriptFixture f;
        const auto error = f.run (c.code);
        EXPECT_EQ (error.isNotEmpty() ? error : describe (f.eval ("r")), c.expected) << c.code;
    }
}

} // namespace engine_buffer_access_tests
