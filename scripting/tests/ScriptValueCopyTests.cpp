// Every place where a script hands a value that is copied deeply (as JUCE's clone, which makes a
// separate copy of each place a shared part is held): a value that holds itself and one whose
// copy would hold more values than an array may are refused with a located error before the
// copy starts. A value built in a few lines by nesting one array twice per level, [d, d], has
// 2^60 places at 60 levels: its copy took all the memory of the machine and crashed the host,
// and a value that holds itself recursed until the stack overflowed.

#include "ScriptProcessorTestSupport.h"
#include "quor_test/ThreadCpuTime.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting_base/engine/ScriptObject.h"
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
                                     "const var S = Engine.createThreadSafeStorage();\n"
                                     "const var M = Content.addMultipageDialog(\"M\", 0, 0);\n"
                                     "const var page = M.addPage();\n";

    /** A method that copies a value deeply, and the call of it on the value in place of $. */
    struct Caller { const char* operation; const char* call; };

    /** Every method of componentsThatCopy that copies a script value deeply. */
    const Caller callers[] = {
        { "clone", "var c = $.clone();" },
        { "storeWithCopy", "S.storeWithCopy($);" },
        { "setContentData", "T.setContentData($);" },
        { "setTableRowData", "V.setTableRowData($);" },
        { "callFunction", "W.callFunction(\"f\", $);" },
        { "setPanelValueWithUndo", "P.setPanelValueWithUndo(0, $, \"\");" },
        { "add", "M.add(page, \"Button\", {\"Text\": $});" },
    };

    /** Script text that makes the three values a case copies: `cyclic` holds itself, `shared`
        holds one array twice at each of 60 levels, `plain` is an ordinary nested value. */
    const char* valuesToCopy = "var cyclic = [{\"a\": 1}]; cyclic.push(cyclic);\n"
                               "var shared = [{\"a\": 1}]; for (i = 0; i < 60; i++) shared = [shared, shared];\n"
                               "var plain = [{\"a\": 1}, {\"a\": [2, 3]}];\n";
}

TEST (ScriptValueCopy, EveryDeepCopyRefusesAValueThatHoldsItselfOrACopyTooLarge)
{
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

// A copy within the limit can still hold millions of values and take seconds: JUCE's clone
// held the run's thread for them past its time-out (a clone of [d, d] nested 22 levels ran
// 13 s past a time-out of 0.1 s). Every deep copy now ends with its run. The time-out is a
// tenth of what one copy takes without one, so it falls inside the copy.
TEST (ScriptValueCopy, EveryDeepCopyEndsWithItsRun)
{
    for (const auto& caller : callers)
    {
        SCOPED_TRACE (caller.operation);
        InterfaceScript s (componentsThatCopy);

        // a million places of an object, each its own copy: three million values
        ASSERT_TRUE (s.run ("var big = [{\"a\": 1}]; for (i = 0; i < 20; i++) big = [big, big];").wasOk());
        const auto oneCopy = test::threadSecondsFor ([&] { EXPECT_TRUE (s.run ("var whole = big.clone();").wasOk()); });
        ASSERT_TRUE (s.run ("whole = 0;").wasOk());

        s.p.getScriptEngine()->maximumExecutionTime = oneCopy / 10.0;
        juce::Result r = juce::Result::ok();
        const auto stopped = test::threadSecondsFor ([&] { r = s.run (juce::String (caller.call).replace ("$", "big")); });

        EXPECT_EQ (r.getErrorMessage(), "Execution timed out");
        EXPECT_LT (stopped, oneCopy / 2.0) << "one copy took " << oneCopy << " s";

        s.p.getScriptEngine()->maximumExecutionTime = 10.0;
        EXPECT_EQ (s.eval ("big[1][0][1][0].length"), juce::var (2)) << "the engine goes on";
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

// The copy that ends with its run gives what JUCE's clone gives: the same text, each container
// a new one (a function object stays itself), and each plain object of the kind it was.
TEST (ScriptValueCopy, TheCopyIsJucesClone)
{
    auto* manyNames = new NameIndexedObject();

    for (int i = 0; i < 40; ++i)
        manyNames->setProperty (juce::Identifier ("n" + juce::String (i)), juce::Array<juce::var> { juce::var (i), juce::var ("x") });

    auto* scriptObject = new ScriptObject();
    scriptObject->setProperty ("inner", juce::Array<juce::var> { juce::var (new juce::DynamicObject()), 2.5 });
    scriptObject->setProperty ("many", manyNames);

    const juce::var values[] = {
        juce::var (5),
        juce::var ("text"),
        juce::Array<juce::var> { juce::var (1), juce::var (juce::Array<juce::var> { juce::var ("a"), juce::var (true) }), juce::var() },
        juce::var (scriptObject),
        juce::Array<juce::var> { juce::var (scriptObject), juce::var (scriptObject) },
    };

    for (const auto& v : values)
    {
        const auto copy = ScriptValueGraph::copyDeeply (v);
        const auto juceClone = v.clone();
        EXPECT_EQ (juce::JSON::toString (copy), juce::JSON::toString (juceClone));

        if (v.isArray())
        {
            EXPECT_NE (copy.getArray(), v.getArray());
        }

        if (v.isObject() && ! v.isArray())
        {
            EXPECT_NE (copy.getObject(), v.getObject());
            EXPECT_TRUE (isExactType<ScriptObject> (copy.getDynamicObject()));
            EXPECT_TRUE (isExactType<NameIndexedObject> (copy["many"].getDynamicObject()));
            EXPECT_NE (copy["many"]["n3"].getArray(), v["many"]["n3"].getArray());
            EXPECT_TRUE (isExactType<juce::DynamicObject> (copy["inner"][0].getDynamicObject()));
            EXPECT_NE (copy["inner"][0].getObject(), v["inner"][0].getObject());
        }
    }

    // A function keeps itself, as its clone() gives it.
    InterfaceScript s ("");
    ASSERT_TRUE (s.run ("function f() { return 1; }").wasOk());
    const auto f = s.eval ("f");
    EXPECT_EQ (ScriptValueGraph::copyDeeply (f).getObject(), f.getObject());
}

} // namespace quor::script_value_copy_tests
