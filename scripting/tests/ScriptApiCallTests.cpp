/*
 * Runs small scripts against a registered test class to check how names and calls are bound before
 * anything executes. Constants become fixed nodes and wrong argument counts are refused while
 * parsing, whereas an error thrown inside a method appears at run time with the position of the
 * call. The fixture registers its class on construction, before a script is parsed, and keeps a
 * reference so that tests can read the call counter. The last test does the same for globals and
 * callback parameters, which have storage of their own.
 */
#include "ScriptTestSupport.h"

namespace quor::script_test
{
namespace api_call_tests
{
    /** A small API class: constants, methods of several argument counts and one that
        raises a text error. */
    struct TestApi : public ApiClass
    {
        TestApi() : ApiClass (2)
        {
            addConstant ("Answer", 42);
            addConstant ("Name", "test");
            // The lambdas capture nothing and get their object as the first argument. The cast
            // holds because they are added to a TestApi and to nothing else.
            addFunction ("count", [] (ApiClass* self) -> juce::var { return ++static_cast<TestApi*> (self)->calls; });
            addFunction2 ("add", [] (ApiClass*, juce::var a, juce::var b) -> juce::var { return (int) a + (int) b; });
            // A thrown juce::String becomes the script's error text; the engine puts the line and
            // column in front.
            addFunction1 ("fail", [] (ApiClass*, juce::var a) -> juce::var { throw juce::String ("failed with " + a.toString()); });
        }

        juce::Identifier getObjectName() const override { return "Test"; }
        int calls = 0;
    };

    struct ApiFixture : public ScriptFixture
    {
        // The member initialiser of api runs before this body, so the pointer is already set.
        ApiFixture() { engine.registerApiClass (api.get()); }
        juce::ReferenceCountedObjectPtr<TestApi> api { new TestApi() };
    };
} // namespace api_call_tests

using namespace api_call_tests;

TEST (ScriptApiCalls, MembersResolveToConstantsAndMethodSlots)
{
    ApiFixture f;
    ASSERT_EQ (f.run ("var a = Test.Answer; var n = Test.Name; var s = Test.add(2, 3); Test.count(); Test.count();"), "");
    EXPECT_EQ ((int) f.eval ("a"), 42);
    EXPECT_EQ (f.eval ("n").toString(), "test");
    EXPECT_EQ ((int) f.eval ("s"), 5);
    EXPECT_EQ (f.api->calls, 2);
}

TEST (ScriptApiCalls, ApiConstantsAreCopiedWhenTheScriptIsParsed)
{
    QuorJavascriptEngine engine;
    juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi());
    engine.registerApiClass (api.get());

    ScriptRoot::ScriptParser parser ("Test.Answer", {});
    // Gives the parser the engine's data, where the registered class is found, so it has to come
    // before parseExpression().
    parser.setSpecialData (engine.getRootObject()->getSpecialData());
    auto e = parser.parseExpression();
    EXPECT_NE (dynamic_cast<ScriptRoot::ApiConstant*> (e.get()), nullptr);
    // The node carries the value itself, so running the script needs no lookup in the class.
    EXPECT_TRUE (e->hasConstantValue());
}

TEST (ScriptApiCalls, ArgumentCountsAreCheckedWhenParsing)
{
    struct Case { const char* script; const char* error; };
    // A surplus argument is reported where it starts, a missing one at the closing parenthesis. In
    // "Test.add(1, 2, 3);" the third argument stands at column 16; in "Test.add(1);" the
    // parenthesis stands at column 11.
    const Case cases[] = {
        { "Test.missing();",      "Line 1, column 13: Function / constant not found: Test.missing" },
        { "Test.add(1, 2, 3);",   "Line 1, column 16: Too many arguments in API call Test.add(). Expected: 2" },
        { "Test.add(1);",         "Line 1, column 11: Call to Test.add(): argument number mismatch : 1 (Expected : 2)" },
        { "Test.count(1);",       "Line 1, column 12: Too many arguments in API call Test.count(). Expected: 0" },
        { "Test.fail();",         "Line 1, column 11: Call to Test.fail(): argument number mismatch : 0 (Expected : 1)" },
    };

    for (auto& c : cases)
    {
        // A new engine for each case, so an earlier failed script can't affect the next.
        ApiFixture f;
        EXPECT_EQ (f.run (c.script), juce::String (c.error)) << c.script;
    }
}

TEST (ScriptApiCalls, TextErrorsAreReportedAtTheInnermostCall)
{
    ApiFixture f;
    EXPECT_EQ (f.run ("function inner() {\n  return Test.fail(7);\n}\nvar r = inner();"), "Line 2, column 19: failed with 7")
        << "the API call inside the function is the innermost call; a call node stands at its opening parenthesis";

    ApiFixture g;
    EXPECT_EQ (g.run ("reg r = Test.fail(1) + 1;"), "Line 1, column 18: failed with 1");
}

TEST (ScriptApiCalls, GlobalsAndCallbackParametersResolveToTheirStorage)
{
    ScriptFixture f;
    f.engine.registerCallbackName ("onControl", 2, 0.0);
    ASSERT_EQ (f.run ("global g = 1; function onControl(component, value) { g = value; }"), "");

    // Callback 0 is onControl, and parameter 1 is its second one, "value". The script's assignment
    // then carries the 9 into the global, where it is read below.
    f.engine.setCallbackParameter (0, 1, 9);
    juce::Result result = juce::Result::ok();
    f.engine.executeCallback (0, &result);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto& data = f.engine.getRootObject()->getSpecialData();
    EXPECT_EQ ((int) data.globals->getProperty ("g"), 9);
    EXPECT_EQ (data.findCallback ("onControl")->parameters[1].toString(), "value");

    EXPECT_EQ (f.run ("var outside = value;"), "") << "outside the callback the name is a plain name";
    EXPECT_TRUE (f.eval ("outside").isUndefined());
}

} // namespace quor::script_test
