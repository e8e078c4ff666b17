/*
 * Runs small scripts in a fixture and then checks their function objects, both through script
 * results and through direct calls on the C++ side. A script must have run before functionNamed
 * can find its functions. The tests cover arguments and this, the scope object a caller may lend
 * to a call, the texts shown to a debugger, and captured values that move between a function and
 * an outside holder.
 */
#include "ScriptTestSupport.h"

namespace engine_function_object_tests
{

using quor::ScriptRoot;
using quor::script_test::ScriptFixture;
using quor::script_test::functionNamed;

TEST (EngineFunctionObjects, ArgumentsThisAndResults)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("function pair(a, b) { return [a, b]; }"
                      "var one = pair(1); var three = pair(1, 2, 3);"
                      "function self() { return this; } var o = { m: self }; var fromMethod = o.m();"
                      "function bare() { var unused = 1; } var nothing = bare();"), "");

    EXPECT_TRUE (f.eval ("one[1]").isUndefined()) << "a missing argument reads undefined";
    EXPECT_EQ (f.eval ("three.length"), juce::var (2));
    EXPECT_EQ (f.eval ("fromMethod").getObject(), f.eval ("o").getObject());
    // A call that ends without a return statement gives void, while the missing argument above
    // reads undefined. The two are different values and are checked with different methods.
    EXPECT_TRUE (f.eval ("nothing").isVoid());
}

TEST (EngineFunctionObjects, ScopeObjectOfACallLosesThisAfterwards)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("function f(a) { return a; }"), "");
    auto& fo = functionNamed (f, "f");

    const auto scope = f.makeRootScope();

    // The caller lends this object as the call's scope and still owns it afterwards. The argument
    // stays readable in it, but this must be removed, or the reused object would go on referring
    // to the object of the last call.
    juce::DynamicObject::Ptr reused (new juce::DynamicObject());
    const juce::var args[1] = { 8 };

    EXPECT_EQ (fo.invokeInScopeObject (scope, juce::var::NativeFunctionArgs ({}, args, 1), reused.get()), juce::var (8));
    EXPECT_EQ (reused->getProperty ("a"), juce::var (8)) << "the caller's object keeps the values";
    EXPECT_FALSE (reused->hasProperty ("this"));
}

TEST (EngineFunctionObjects, DebuggerViewAndCallableInterface)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("/** Mixes two signals. */\nfunction mix(dry, wet) { return dry + wet; }"), "");
    auto& fo = functionNamed (f, "mix");

    EXPECT_EQ (fo.getObjectName(), juce::Identifier ("Function"));
    EXPECT_EQ (fo.getDebugName(), "mix(dry, wet)");
    EXPECT_EQ (fo.getDebugDataType(), "function");
    EXPECT_TRUE (fo.getDebugValue().isEmpty());
    // The parameter list is added after the text of the script comment, so only the end is
    // compared.
    EXPECT_TRUE (fo.getDescription().getText().endsWith ("\nParameters: dry, wet"));
    EXPECT_EQ (fo.getLocation().fileName, "onInit");
    // The function follows a comment and a line break in the source, so its position cannot be the
    // start of the text.
    EXPECT_GT (fo.getLocation().charNumber, 0);
    EXPECT_FALSE (fo.isRealtimeSafe());
    EXPECT_EQ (fo.getCallId(), juce::Identifier ("mix"));
    EXPECT_EQ (fo.createScope()->getProperties().size(), 0) << "no call records its scope";

    juce::MemoryOutputStream json;
    fo.writeAsJSON (json, 0, true, 15);
    // A function is written as its source text and not as a JSON object. The stored code starts at
    // the name, which is why the keyword is put in front.
    EXPECT_EQ (json.toString(), "function " + fo.functionCode);
    EXPECT_TRUE (json.toString().startsWith ("function mix(dry, wet)"));
}

TEST (EngineFunctionObjects, CapturedValuesAreExchangedWithAHolder)
{
    ScriptFixture f;
    ASSERT_EQ (f.run ("var k = 3; var c = function [k](x) { return x * k; }; var plain = function(x) { return x; };"), "");
    auto& captured = functionNamed (f, "c");
    auto& plain = functionNamed (f, "plain");

    juce::NamedValueSet held;
    // With true the values move out: the holder gets k and the function is left with none, so it
    // should not be called before they are handed back.
    captured.exchangeCapturedValues (held, true);
    EXPECT_EQ (held["k"], juce::var (3)) << "handed over";
    EXPECT_TRUE (captured.capturedLocalValues.isEmpty());

    held.set ("k", 5);
    // With false they move back in. The holder's k was changed from 3 to 5 in between, so c(2)
    // gives 2 * 5 = 10 and not 6.
    captured.exchangeCapturedValues (held, false);
    EXPECT_EQ ((int) f.eval ("c(2)"), 10) << "taken back";

    juce::NamedValueSet nothing;
    nothing.set ("z", 1);
    plain.exchangeCapturedValues (nothing, true);
    EXPECT_EQ (nothing.size(), 1) << "a function without capture list exchanges nothing";
}

TEST (EngineFunctionObjects, CopyingAnObjectKeepsItsFunctionsCallable)
{
    ScriptFixture f;
    // The copied function must see the copy as this. After copy.v is set to 5, copy.get() gives 5
    // while o.get() still gives 2.
    ASSERT_EQ (f.run ("var o = { v: 2, get: function() { return this.v; } }; var copy = o.clone(); copy.v = 5; var r = copy.get();"), "");
    EXPECT_EQ ((int) f.eval ("r"), 5);
    EXPECT_EQ ((int) f.eval ("o.get()"), 2);
}

} // namespace engine_function_object_tests
