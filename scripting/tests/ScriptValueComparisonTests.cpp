// A broadcaster compares each message a script sends with the last one, and drops it when
// nothing changed: arrays that hold themselves compared until the stack overflowed and crashed
// the host, and arrays that share their parts ([d, d] nested 60 levels) compared past any
// time-out. Arrays that hold themselves now count as changed, and a long comparison ends with
// its run.

#include "ScriptProcessorTestSupport.h"

namespace quor::script_value_comparison_tests
{
using script_processor_test::InterfaceScript;

TEST (ScriptValueComparison, EveryBroadcasterComparisonOfScriptValuesEnds)
{
    struct Caller { const char* name; const char* compare; };

    // $1 and $2 stand for two distinct values of the same shape.
    const Caller callers[] = {
        { "Broadcaster.sendSyncMessage", "bc.sendSyncMessage([$1]); bc.sendSyncMessage([$2]);" },
        { "a broadcaster's argument assigned", "bc.a = $1; bc.a = $2;" },
    };

    for (const auto& caller : callers)
    {
        SCOPED_TRACE (caller.name);
        InterfaceScript s ("const var bc = Engine.createBroadcaster({\"a\": 0});\n"
                           "var heard = 0;\n"
                           "bc.addListener(\"\", \"counter\", function(a) { heard++; });\n");
        ASSERT_TRUE (s.run ("var x = [1]; x.push(x); var y = [1]; y.push(y);\n"
                            "var d = []; var e = []; for (i = 0; i < 60; i++) { d = [d, d]; e = [e, e]; }").wasOk());

        const auto compare = [&] (const char* first, const char* second)
        {
            return s.run (juce::String (caller.compare).replace ("$1", first).replace ("$2", second));
        };

        // Arrays that hold themselves are unequal: the second message is a change.
        const auto heardBefore = (int) s.eval ("heard");
        const auto cyclic = compare ("x", "y");
        EXPECT_TRUE (cyclic.wasOk()) << cyclic.getErrorMessage();
        EXPECT_EQ ((int) s.eval ("heard"), heardBefore + 2) << "each message is a change";

        // Arrays that share their parts: the comparison ends at the time-out.
        s.p.getScriptEngine()->maximumExecutionTime = 0.2;
        const auto shared = compare ("d", "e");
        EXPECT_TRUE (shared.failed());
        EXPECT_EQ (shared.getErrorMessage(), "Execution timed out");

        s.p.getScriptEngine()->maximumExecutionTime = 10.0;
        EXPECT_EQ (s.eval ("1 + 1"), juce::var (2));
    }
}

// Console.assertEqual (in an expression: a statement that begins with Console does nothing)
// compares as == does: arrays that hold themselves are a located error where they overflowed
// the stack, and a long comparison ends at the time-out.
TEST (ScriptValueComparison, AnAssertionComparesAsTheEqualityOperatorDoes)
{
    InterfaceScript s ("");
    ASSERT_TRUE (s.run ("var x = [1]; x.push(x); var y = [1]; y.push(y);\n"
                        "var d = []; var e = []; for (i = 0; i < 60; i++) { d = [d, d]; e = [e, e]; }").wasOk());

    // the time-out is short only where the comparison is to reach it
    struct Case { const char* arguments; const char* error; double timeout; };
    const Case cases[] = {
        { "[1, [2]], [1, [2]]", "", 10.0 },
        { "x, y", "Comparison: the value refers to itself", 10.0 },
        { "d, e", "Execution timed out", 0.2 },
    };

    for (const auto& c : cases)
    {
        s.p.getScriptEngine()->maximumExecutionTime = c.timeout;
        const auto r = s.run (juce::String ("var passed = !Console.assertEqual(") + c.arguments + ");");
        EXPECT_TRUE (r.getErrorMessage().endsWith (c.error)) << c.arguments << ": " << r.getErrorMessage();
        EXPECT_EQ (r.wasOk(), juce::String (c.error).isEmpty()) << c.arguments;
    }
}

} // namespace quor::script_value_comparison_tests
