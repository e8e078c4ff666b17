// Every place where a script hands a value that is copied deeply (JUCE's clone, which makes a
// separate copy of each place a shared part is held): a value that holds itself and one whose
// copy would hold more values than an array may are refused with a located error before the
// copy starts. A value built in a few lines by nesting one array twice per level, [d, d], has
// 2^60 places at 60 levels: its copy took all the memory of the machine and crashed the host,
// and a value that holds itself recursed until the stack overflowed.

#include "ScriptProcessorTestSupport.h"
#include "tools/helpers/ScriptSizeLimits.h"

namespace quor::script_value_copy_tests
{
using script_processor_test::InterfaceScript;

namespace
{
    /** The onInit text: one of each component whose method copies a script value. */
    const char* componentsThatCopy = "const var T = Content.addFloatingTile(\"T\", 0, 0);\n"
                                     "const var V = Content.addViewport(\"V\", 0, 0);\n"
                                     "V.setTableMode({});\n"
                                     "V.setTableColumns([{\"ID\": \"a\"}]);\n"
                                     "const var W = Content.addWebView(\"W\", 0, 0);\n"
                                     "const var P = Content.addPanel(\"P\", 0, 0);\n"
                                     "const var S = Engine.createThreadSafeStorage();\n";

    /** Script text that makes the three values a case copies: `cyclic` holds itself, `shared`
        holds one array twice at each of 60 levels, `plain` is an ordinary nested value. */
    const char* valuesToCopy = "var cyclic = [{\"a\": 1}]; cyclic.push(cyclic);\n"
                               "var shared = [{\"a\": 1}]; for (i = 0; i < 60; i++) shared = [shared, shared];\n"
                               "var plain = [{\"a\": 1}, {\"a\": [2, 3]}];\n";
}

TEST (ScriptValueCopy, EveryDeepCopyRefusesAValueThatHoldsItselfOrACopyTooLarge)
{
    struct Caller { const char* operation; const char* call; };

    // $ stands for the value copied.
    const Caller callers[] = {
        { "clone", "var c = $.clone();" },
        { "storeWithCopy", "S.storeWithCopy($);" },
        { "setContentData", "T.setContentData($);" },
        { "setTableRowData", "V.setTableRowData($);" },
        { "callFunction", "W.callFunction(\"f\", $);" },
        { "setPanelValueWithUndo", "P.setPanelValueWithUndo(0, $, \"\");" },
    };

    const auto tooLarge = juce::String (": the copy would hold more than ") + juce::String (ScriptSizeLimits::arraySize) + " values";

    for (const auto& caller : callers)
    {
        SCOPED_TRACE (caller.operation);
        InterfaceScript s (componentsThatCopy);
        ASSERT_TRUE (s.run (valuesToCopy).wasOk());

        const auto call = [&] (const char* value) { return s.run (juce::String (caller.call).replace ("$", value)); };

        const auto cyclic = call ("cyclic");
        EXPECT_TRUE (cyclic.failed());
        EXPECT_TRUE (cyclic.getErrorMessage().contains (juce::String (caller.operation) + ": the value refers to itself")) << cyclic.getErrorMessage();

        const auto shared = call ("shared");
        EXPECT_TRUE (shared.failed());
        EXPECT_TRUE (shared.getErrorMessage().contains (caller.operation + tooLarge)) << shared.getErrorMessage();

        // An ordinary value is copied as before, and the engine goes on.
        const auto plain = call ("plain");
        EXPECT_TRUE (plain.wasOk()) << plain.getErrorMessage();
        EXPECT_EQ (s.eval ("plain[1].a[1] + 1"), juce::var (4));
    }
}

// The copy's size counts a shared part once for each place that holds it, as the copy makes it:
// up to the limit such a value is copied whole, each place its own copy.
TEST (ScriptValueCopy, SharedPartsWithinTheLimitAreCopiedOncePerPlace)
{
    InterfaceScript s ("");
    ASSERT_TRUE (s.run ("var leaf = [1, 2, 3];\n"
                        "var d = [leaf]; for (i = 0; i < 16; i++) d = [d, d];\n"
                        "var c = d.clone();\n"
                        "var walk = c; for (i = 0; i < 16; i++) walk = walk[1];\n"
                        "walk[0][0] = 7;\n"
                        "var other = c; for (i = 0; i < 16; i++) other = other[0];\n").wasOk());

    EXPECT_EQ (s.eval ("other[0][0]"), juce::var (1)) << "each place holds its own copy";
    EXPECT_EQ (s.eval ("leaf[0]"), juce::var (1)) << "the original is untouched";
    EXPECT_EQ (s.eval ("walk[0].length"), juce::var (3));
}

} // namespace quor::script_value_copy_tests
