/*
 * Checks the verdicts and error texts that script objects report, using two small subclasses of
 * the scripting base classes. Tests that look at messages create a LogCapture before the call and
 * then compare the last script error with the exact text, so a changed wording fails here. Apart
 * from the ownership test, the objects have a null owner, which means the reports have to work
 * without a processor.
 */
#include "ScriptTestSupport.h"
#include <gtest/gtest.h>
#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace scripting_object_report_tests
{

struct TestObject : public quor::ConstScriptingObject
{
    explicit TestObject (quor::ProcessorWithScriptingContent* owner) : ConstScriptingObject (owner, 0) {}
    juce::Identifier getObjectName() const override { return "TestObject"; }
};

TEST (ScriptingObjectReports, ArgumentCountVerdictsAndMessages)
{
    quor::script_test::LogCapture log;
    TestObject o (nullptr);

    EXPECT_TRUE (o.checkArgumentCount ("setValue()", 2, 2));
    // Surplus arguments are accepted: 3 given for 2 expected passes silently, and only too few
    // count as an error.
    EXPECT_TRUE (o.checkArgumentCount ("setValue()", 3, 2));
    EXPECT_TRUE (log.lastScriptError().isEmpty());

    EXPECT_FALSE (o.checkArgumentCount ("setValue()", 1, 2));
    EXPECT_EQ (log.lastScriptError(), "Call to setValue() - Too few arguments: 1, (Expected: 2)");
}

TEST (ScriptingObjectReports, FirstUndefinedArgument)
{
    quor::script_test::LogCapture log;
    TestObject o (nullptr);
    const auto u = juce::var::undefined();

    struct Case { juce::Array<juce::var> args; int expected; };
    // The result is the index of the first undefined argument, so { 1, u, u } gives 1; it is -1
    // when none is undefined, which includes an empty list.
    for (const auto& c : { Case { { 1, u, u }, 1 }, Case { { 1, 2 }, -1 }, Case { {}, -1 }, Case { { u }, 0 } })
    {
        const juce::var noThis;
        // The argument struct only refers to noThis and the array's elements, so both must outlive
        // the call.
        juce::var::NativeFunctionArgs a (noThis, c.args.begin(), c.args.size());
        EXPECT_EQ (o.checkArguments (a), c.expected);
    }

    // This is the message of the last case, { u }; reordering the cases changes the expected
    // index.
    EXPECT_EQ (log.lastScriptError(), "Argument 0 is undefined!");
}

TEST (ScriptingObjectReports, IllegalCallText)
{
    quor::script_test::LogCapture log;
    TestObject o (nullptr);
    o.reportIllegalCall ("getScriptingTableProcessor()", "onInit");
    EXPECT_EQ (log.lastScriptError(), "Call of getScriptingTableProcessor() outside of onInit callback");
}

TEST (ScriptingObjectReports, OwnerIsHeldWeaklyAndInstanceNameFallsBack)
{
    auto owner = std::make_unique<quor::ProcessorWithScriptingContent>();
    TestObject o (owner.get());

    EXPECT_EQ (o.getOwnerProcessor(), owner.get());
    owner.reset();
    // The object outlives its owner and must then return null, not a dangling pointer.
    EXPECT_EQ (o.getOwnerProcessor(), nullptr);

    // Until setInstanceName is called, the instance name falls back to the object name.
    EXPECT_EQ (o.getInstanceName(), juce::Identifier ("TestObject"));
    EXPECT_EQ (o.getDebugName(), "TestObject");
    o.setInstanceName ("Knob1");
    EXPECT_EQ (o.getInstanceName(), juce::Identifier ("Knob1"));
}

struct TestDynamicObject : public quor::DynamicScriptingObject
{
    TestDynamicObject (bool exists, bool deleted) : DynamicScriptingObject (nullptr), e (exists), d (deleted) { name = "Osc"; }
    juce::String getObjectTypeName() const override { return "Module"; }
    bool targetExists() const override { return e; }
    bool targetWasDeleted() const override { return d; }
    bool e, d;
};

TEST (ScriptingObjectReports, VerifyObjectNamesTheMissingTarget)
{
    quor::script_test::LogCapture log;
    // The second object still claims to exist, which shows that a deleted target alone is enough
    // to make verifyObject fail.
    TestDynamicObject missing (false, false), deleted (true, true), fine (true, false);

    EXPECT_FALSE (missing.verifyObject());
    EXPECT_EQ (log.lastScriptError(), "Module Osc does not exist.");
    EXPECT_FALSE (deleted.verifyObject());
    EXPECT_EQ (log.lastScriptError(), "Module Osc was deleted");
    EXPECT_TRUE (fine.verifyObject());
}

} // namespace scripting_object_report_tests
