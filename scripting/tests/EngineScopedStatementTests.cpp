/*
 * Runs short scripts that use scoped statements, the actions such as .set or .lock at the start of
 * a block, and checks what is left once the block is over. Each script goes through run, which
 * gives an empty text on success and the located error otherwise, and eval then reads a variable
 * back.
 */
#include "ScriptTestSupport.h"

namespace engine_scoped_statement_tests
{

using quor::script_test::ScriptFixture;

TEST (EngineScopedStatements, SetIsUndoneHoweverTheBlockEnds)
{
    struct Case { const char* what; const char* code; int expectedV; };

    const Case cases[] = {
        { "an error", "function f() { .set(v, 2) var x = 'a' - 1; } f();", 1 },
        { "break", "for (i = 0; i < 3; i++) { .set(v, 5) seen = v; break; }", 1 },
        { "return", "function g() { .set(v, 7) return v; } seen = g();", 1 },
        { "two sets on one target", "{ .set(v, 2) .set(v, 3) seen = v; }", 1 },
        { "an entry action that fails after an earlier set", "{ .set(v, 2) .bypass(v) seen = 9; }", 1 },
    };

    for (const auto& c : cases)
    {
        // A new engine for each case, so v starts at 1 whatever the case before did.
        ScriptFixture f;
        ASSERT_EQ (f.run ("var v = 1; var seen = 0;"), "");
        // The result is not compared, because the first and last cases are meant to end in an
        // error.
        f.run (c.code);
        EXPECT_EQ ((int) f.eval ("v"), c.expectedV) << c.what;
    }
}

TEST (EngineScopedStatements, ValuesSeenInsideTheBlock)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("var v = 1; var inBreak = 0; var inReturn = 0; var inTwo = 0;"
                      "for (i = 0; i < 3; i++) { .set(v, 5) inBreak = v; break; }"
                      "function g() { .set(v, 7) return v; } inReturn = g();"
                      "{ .set(v, 2) .set(v, 3) inTwo = v; }"), "");

    EXPECT_EQ ((int) f.eval ("inBreak"), 5);
    EXPECT_EQ ((int) f.eval ("inReturn"), 7);
    EXPECT_EQ ((int) f.eval ("inTwo"), 3);
    // Column 15 is the b of bypass: .set(v, 2) takes columns 3 to 12.
    EXPECT_EQ (f.run ("{ .set(v, 2) .bypass(v) inTwo = 9; }"), "Line 1, column 15: expression is not a broadcaster");
    EXPECT_EQ ((int) f.eval ("inTwo"), 3) << "the block's statements did not run";
}

TEST (EngineScopedStatements, LockAndDeferWithoutOwnerAreErrors)
{
    ScriptFixture f;
    EXPECT_EQ (f.run ("var r = 0; { .lock(ScriptLock) r = 1; }"), "Line 1, column 15: lock needs an owning script processor");
    EXPECT_EQ (f.run ("{ .defer(\"a.*\") r = 2; }"), "Line 1, column 4: defer needs an owning script processor");
    EXPECT_EQ ((int) f.eval ("r"), 0) << "the blocks' statements did not run";
}

} // namespace engine_scoped_statement_tests
