// An API object's constant that is an object (a panel's data) can be made to hold itself by
// the script; the cycle goes with the object, after the engine,
// instead of outliving everything.
#include "ContentTestProcessor.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{

/** Tells when it is freed. */
struct DestructionProbe : public juce::DynamicObject
{
    explicit DestructionProbe (bool& flag) : freed (flag) {}
    ~DestructionProbe() override { freed = true; }
    bool& freed;
};

struct ConstantCase
{
    const char* name;
    /** Makes the object and the cycle in its constant. */
    const char* script;
    /** The constant, as the script reads it. */
    const char* constant;
};

const ConstantCase constantCases[] = {
    { "a panel's data", "const var p = Content.addPanel(\"P\", 0, 0); p.data.self = p.data;", "p.data" },
    { "a panel's data held through an array", "const var p = Content.addPanel(\"P\", 0, 0); p.data.loop = [p.data];", "p.data" },
};

TEST (ApiObjectConstantCycles, AreFreedWithTheObjectThatHoldsTheConstant)
{
    for (const auto& c : constantCases)
    {
        SCOPED_TRACE (c.name);
        bool probeFreed = false;

        {
            auto processor = std::make_unique<quor::content_test::ContentTestProcessor>();
            const auto r = processor->compile (c.script);
            ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

            auto constant = processor->eval (c.constant);
            ASSERT_NE (constant.getDynamicObject(), nullptr);
            constant.getDynamicObject()->setProperty ("probe", new DestructionProbe (probeFreed));
            constant = juce::var();
        }

        EXPECT_TRUE (probeFreed) << "the constant's cycle outlived its object";
    }
}

} // namespace
