/*
 * Checks how the engine resolves and runs calls and member accesses: which function a name finds,
 * how many arguments are evaluated, what "this" is and where an error is located. Most tests run a
 * script in a fresh fixture and then read its variables back with eval. Those that need an API
 * object reach a native test object as "obj" and also inspect its counters and stored values from
 * C++. The last test asks syntax tree nodes directly, without running a script.
 */
#include "ScriptTestSupport.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace engine_call_evaluation_tests
{

using quor::script_test::ScriptFixture;

/** A script object with a few methods, a constant, bracket access and named members. */
struct TestObject : public quor::ConstScriptingObject,
                    public quor::AssignableObject,
                    public quor::AssignableDotObject
{
    TestObject() : ConstScriptingObject (nullptr, 1)
    {
        addConstant ("Answer", 42);
        // The number in the registering call's name is the argument count that a script call is
        // checked against, so t.add(1) fails with "1, Expected: 2".
        addFunction ("getValue", [] (quor::ApiClass*) { return juce::var (7); });
        addFunction2 ("add", [] (quor::ApiClass*, juce::var a, juce::var b) { return juce::var ((int) a + (int) b); });
        // The return type has to be written out: the body only throws, so it would otherwise be
        // deduced as void. The thrown string becomes the text of the script error.
        addFunction1 ("fail", [] (quor::ApiClass*, juce::var message) -> juce::var { throw message.toString(); });
        // Returns the count after this call, so a script can tell a repeated call from a result
        // that was kept.
        addFunction1 ("count", [] (quor::ApiClass* o, juce::var) { return juce::var (++dynamic_cast<TestObject*> (o)->numCountCalls); });
    }

    juce::Identifier getObjectName() const override { return "TestObject"; }

    // Reads don't look at what assign stored: obj[3] is 30 whatever was written there.
    juce::var getAssignedValue (int index) const override { return index * 10; }
    // The set is keyed by identifiers, so the index becomes text and obj[2] = 'x' is found under
    // "2".
    void assign (int index, juce::var newValue) override { assigned.set (juce::Identifier (juce::String (index)), newValue); }

    // Answers for any name it is asked about, yet obj.Answer still gives 42, so the engine looks
    // at the constants first.
    juce::var getDotProperty (const juce::Identifier& id) const override { return "member " + id.toString(); }
    // Returning false is how the object refuses a write; the engine turns it into the "Cannot
    // assign" error.
    bool assignToDotProperty (const juce::Identifier& id, const juce::var& v) override
    {
        if (id.toString() == "readOnly")
            return false;

        members.set (id, v);
        return true;
    }

    int numCountCalls = 0;
    juce::NamedValueSet assigned, members;
};

struct CallFixture : public ScriptFixture
{
    // The fixture and the engine share the object by reference count, so tests can read its
    // members after a run, and it lives until the last of them lets go.
    CallFixture() : object (new TestObject())
    {
        engine.registerNativeObject ("obj", juce::var (object.get()));
    }

    juce::ReferenceCountedObjectPtr<TestObject> object;
};

// The same mistakes are made through a const var and a plain var, and both must give the same
// texts. In "const var t = obj; var r = t.add(1);" the parenthesis is the 33rd character, hence
// column 33.
TEST (EngineCallEvaluation, MethodCallsOnApiObjects)
{
    struct Case { const char* code; const char* expected; };

    const Case cases[] = {
        { "const var t = obj; var r = t.add(1, 2);", "" },
        { "const var t = obj; var r = t.missing();", "Line 1, column 37: function not found" },
        { "const var t = obj; var r = t.add(1);", "Line 1, column 33: argument amount mismatch: 1, Expected: 2" },
        { "const var t = obj; var r = t.add(1, 2, 3);", "Line 1, column 33: argument amount mismatch: 3, Expected: 2" },
        { "var u = obj; var r = u.add(1);", "Line 1, column 27: argument amount mismatch: 1, Expected: 2" },
        { "var u = obj; var r = u.nothing();", "Line 1, column 31: function not found" },
        { "var n = 5; n.foo();", "Line 1, column 17: Unknown function 'foo'" },
        { "var x = 5; x();", "Line 1, column 13: This expression is not a function!" },
    };

    // A call is located at its opening parenthesis.
    for (const auto& c : cases)
    {
        CallFixture f;
        EXPECT_EQ (f.run (c.code), c.expected) << c.code;
    }
}

// With a constant object the argument count is compared before any argument runs, so n++ has no
// effect and n stays 0.
TEST (EngineCallEvaluation, MismatchOnAConstantObjectEvaluatesNoArgument)
{
    CallFixture f;
    EXPECT_NE (f.run ("var n = 0; const var t = obj; t.add(n++);"), "");
    EXPECT_EQ ((int) f.eval ("n"), 0);
}

// Resolving the function once must not freeze its result: a value kept from the first call would
// leave s at 1 instead of 3.
TEST (EngineCallEvaluation, ConstantCallIsResolvedOnceAndCalledEveryTime)
{
    CallFixture f;
    EXPECT_EQ (f.run ("const var t = obj; var s = 0; for (i = 0; i < 3; i++) s = t.count(0);"), "");
    EXPECT_EQ ((int) f.eval ("s"), 3);
    EXPECT_EQ (f.object->numCountCalls, 3);
}

TEST (EngineCallEvaluation, TextErrorIsLocatedAtTheInnermostCall)
{
    CallFixture f;
    const auto error = f.run ("const var t = obj;\nfunction inner() {\n  return t.fail(\"bad input\");\n}\ninner();");
    EXPECT_EQ (error, "Line 3, column 16: bad input");
}

// A missing property is looked up in the prototype, so o.greet() finds p's function, while q's own
// greet hides it. The other calls reach the built-in methods of strings, arrays and objects.
TEST (EngineCallEvaluation, PrototypeChainAndOwnPropertiesAndClassMethods)
{
    ScriptFixture f;
    EXPECT_EQ (f.run ("var p = { greet: function() { return 'proto'; } };"
                      "var o = { prototype: p };"
                      "var q = { prototype: p, greet: function() { return 'own'; } };"
                      "var a = o.greet(); var b = q.greet(); var c = 'abc'.toUpperCase();"
                      "var d = [1, 2].join('-'); var e = { x: 1 }.clone().x;"), "");

    EXPECT_EQ (f.eval ("a"), juce::var ("proto"));
    EXPECT_EQ (f.eval ("b"), juce::var ("own"));
    EXPECT_EQ (f.eval ("c"), juce::var ("ABC"));
    EXPECT_EQ (f.eval ("d"), juce::var ("1-2"));
    EXPECT_EQ (f.eval ("e"), juce::var (1));
}

// Each evaluated argument adds one to n, so the final 16 shows that arguments past the sixteenth
// are not evaluated. The surplus raises no error, even though g declares no parameters.
TEST (EngineCallEvaluation, PlainCallsPassAtMostSixteenArguments)
{
    ScriptFixture f;
    EXPECT_EQ (f.run ("var n = 0; function g() { return 1; }"
                      "g(n++, n++, n++, n++, n++, n++, n++, n++, n++, n++, n++, n++, n++, n++, n++, n++, n++);"), "");
    EXPECT_EQ ((int) f.eval ("n"), 16);
}

TEST (EngineCallEvaluation, ThisOfPlainAndMethodCalls)
{
    ScriptFixture f;
    EXPECT_EQ (f.run ("var o = { v: 10, get: function() { return this.v; } }; var r = o.get();"
                      "function whoAmI() { return this; } var top = whoAmI();"), "");
    EXPECT_EQ ((int) f.eval ("r"), 10);
    EXPECT_EQ (f.eval ("top").getObject(), f.engine.getRootObject()) << "a plain call at the top level runs with the root";
    f.run ("top = 0;"); // the root held itself through `top`: break the cycle so it is freed
}

// The callback gets the element, its index and the array, and map's second argument becomes
// "this": the first element of k is 1 + 0 + 3 + 100 = 104. The own map of o is called with 5
// without complaint, whereas the array's map rejects it as not a function.
TEST (EngineCallEvaluation, ArrayMethodsWithScriptAndInlineFunctions)
{
    ScriptFixture f;
    EXPECT_EQ (f.run ("inline function twice(x, i, a) { return x * 2; }"
                      "var m = [1, 2, 3].map(twice);"
                      "var k = [1, 2, 3].map(function(x, i, a) { return x + i + a.length + this.offset; }, { offset: 100 });"
                      "var s = [3, 1, 2]; s.sort(function(a, b) { return b - a; });"
                      "var fi = [4, 5, 6].findIndex(function(x) { return x == 6; });"
                      "var o = { map: function(fn) { return 'own map'; } }; var om = o.map(5);"), "");

    EXPECT_EQ (juce::JSON::toString (f.eval ("m"), true), "[2, 4, 6]");
    EXPECT_EQ (juce::JSON::toString (f.eval ("k"), true), "[104, 106, 108]");
    EXPECT_EQ (juce::JSON::toString (f.eval ("s"), true), "[3, 2, 1]");
    EXPECT_EQ (f.eval ("fi"), juce::var (2));
    EXPECT_EQ (f.eval ("om"), juce::var ("own map")) << "a map property of a plain object is its own method";
    EXPECT_EQ (f.run ("[1].map(5);"), "Line 1, column 8: not a function");
}

TEST (EngineCallEvaluation, MemberAccessOnScriptObjects)
{
    CallFixture f;
    EXPECT_EQ (f.run ("var a = obj.Answer; var b = obj[3]; obj[2] = 'x'; var c = obj.anything; obj.size = 4;"), "");
    EXPECT_EQ (f.eval ("a"), juce::var (42));
    EXPECT_EQ (f.eval ("b"), juce::var (30));
    EXPECT_EQ (f.object->assigned["2"], juce::var ("x"));
    EXPECT_EQ (f.eval ("c"), juce::var ("member anything"));
    EXPECT_EQ (f.object->members["size"], juce::var (4));
    // This runs apart from the script above because the error ends its run.
    EXPECT_EQ (f.run ("obj.readOnly = 1;"), "Line 1, column 4: Cannot assign to readOnly property");
}

// Void and undefined are kept apart here: a padded gap and an unknown string member give
// undefined, while a negative array index and a name missing from a plain object give void.
// Writing b[-1] changes nothing, so the length of b stays 1.
TEST (EngineCallEvaluation, LengthAndSubscriptEdges)
{
    ScriptFixture f;
    EXPECT_EQ (f.run ("var a = []; a[5] = 1; var n = a.length; var s = 'abc'.length; var o = {}.length;"
                      "var b = [1]; b[-1] = 3; var neg = b[-1]; var other = 'abc'.size;"), "");

    EXPECT_EQ (f.eval ("n"), juce::var (6));
    EXPECT_TRUE (f.eval ("a[0]").isUndefined());
    EXPECT_EQ (f.eval ("s"), juce::var (3));
    EXPECT_TRUE (f.eval ("o").isVoid()) << "a plain object's lookup of a missing name gives void";
    EXPECT_EQ (f.eval ("b.length"), juce::var (1));
    EXPECT_TRUE (f.eval ("neg").isVoid());
    EXPECT_TRUE (f.eval ("other").isUndefined());
}

} // namespace engine_call_evaluation_tests

namespace engine_call_evaluation_tests
{

TEST (EngineCallEvaluation, ApiObjectConstantsAreConstantExpressions)
{
    using quor::ScriptRoot;
    const ScriptRoot::CodeLocation location ("x", {});
    // The var holds a reference, so the object outlives the nodes built on it below.
    juce::var object (new TestObject());

    // Builds the node for "value.member" with the value as a literal, the case in which the parent
    // cannot change.
    auto dotOn = [&] (const juce::var& value, const char* member)
    {
        return ScriptRoot::DotOperator (location, std::make_unique<ScriptRoot::LiteralValue> (location, value), member);
    };

    EXPECT_TRUE (dotOn (object, "Answer").hasConstantValue());
    // The object would answer this name through getDotProperty, but such an answer does not count
    // as a constant.
    EXPECT_FALSE (dotOn (object, "Question").hasConstantValue());
    // A plain dynamic object has no registered constants, so the same member name is not constant
    // on it.
    EXPECT_FALSE (dotOn (juce::var (new juce::DynamicObject()), "Answer").hasConstantValue());

    // A parent that may change is never constant.
    ScriptRoot::DotOperator onName (location, std::make_unique<ScriptRoot::UnqualifiedName> (location, "obj", false), "Answer");
    EXPECT_FALSE (onName.hasConstantValue());
}

} // namespace engine_call_evaluation_tests
