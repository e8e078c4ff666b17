#include "scripting_base/api/ApiClass.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting_base/engine/RootObject.h"

#include <gtest/gtest.h>

// Scripts and API classes with far more distinct names than a fixed table of identifiers held:
// every place a parse turns a name into an identifier (a declaration, a reference, a member
// after a dot, a name inside a namespace) and the constants an API class registers by name,
// read back right in one engine and again in a second one made after the first is gone (a
// guard of every kind of name through the table's growths; the letting go of names is the
// table's own test's, PooledIdentifierTests).

namespace engine_many_names_tests
{

struct ConstantsApi : public quor::ApiClass
{
    explicit ConstantsApi (int numConstants) : ApiClass (numConstants) {}
    juce::Identifier getObjectName() const override { return "ConstantsApi"; }
};

TEST (EngineManyNames, EveryKindOfNameReadsBackWithNineThousandOfEach)
{
    constexpr int numNames = 9000;
    juce::MemoryOutputStream code;
    code << "namespace Ns\n{\n";

    for (int i = 0; i < numNames; ++i)
        code << "  const var c" << i << " = " << i << ";\n";

    code << "}\nvar o = {};\n";

    for (int i = 0; i < numNames; ++i)
        code << "var v" << i << " = " << i << "; o.p" << i << " = " << i << ";\n";

    code << "var s = 0;\n";

    for (int i = 0; i < numNames; ++i)
        code << "s += v" << i << " + o.p" << i << " + Ns.c" << i << ";\n";

    const auto expected = 3.0 * (double) numNames * (double) (numNames - 1) / 2.0;

    for (int engineNumber = 0; engineNumber < 2; ++engineNumber)
    {
        quor::QuorJavascriptEngine engine;
        engine.maximumExecutionTime = 60.0;
        const auto result = engine.execute (code.toString());
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage() << ", engine " << engineNumber;
        EXPECT_EQ ((double) engine.getRootObject()->getProperty ("s"), expected) << "engine " << engineNumber;

        for (const int i : { 0, 8191, 8192, numNames - 1 })
        {
            const auto n = juce::String (i);
            ASSERT_TRUE (engine.execute ("var t = v" + n + " + o.p" + n + " + Ns.c" + n + ";").wasOk()) << i;
            EXPECT_EQ ((int) engine.getRootObject()->getProperty ("t"), 3 * i) << i;
        }
    }

    for (int apiNumber = 0; apiNumber < 2; ++apiNumber)
    {
        ConstantsApi api (numNames);

        for (int i = 0; i < numNames; ++i)
            api.addConstant ("K" + juce::String (i), i);

        for (int i = 0; i < numNames; ++i)
        {
            const juce::Identifier name ("K" + juce::String (i));
            ASSERT_EQ (api.findConstant (name), i) << i << ", api " << apiNumber;
            ASSERT_EQ (api.getConstantName (i), name) << i;
            ASSERT_EQ (api.getConstantValue (i), juce::var (i)) << i;
        }
    }
}
} // namespace engine_many_names_tests
