#include "frontend/CustomAutomationParameter.h"
#include "core/main_controller/MainController.h"

#include <gtest/gtest.h>

namespace custom_automation_parameter_tests
{
using namespace quor;

CustomAutomationData::Ptr makeSlot (MainController& mc, const juce::String& json)
{
    CustomAutomationData::List none;
    return new CustomAutomationData (none, &mc, 0, juce::JSON::parse (json));
}

TEST (CustomAutomationParameter, MapsTheHostRangeOntoTheSlotAndBack)
{
    MainController mc;
    auto slot = makeSlot (mc, R"({"ID": "Drive", "min": -12, "max": 12, "stepSize": 0.5, "defaultValue": 0})");
    CustomAutomationParameter p (slot);

    EXPECT_EQ (p.getParameterID(), "Drive");
    EXPECT_EQ (p.getName (32), "Drive");
    EXPECT_EQ (p.getNumSteps(), 49);

    const struct { float normalised; float plain; } cases[] = { { 0.0f, -12.0f }, { 0.5f, 0.0f }, { 1.0f, 12.0f }, { 0.75f, 6.0f }, { 2.0f, 12.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.normalised);
        p.setValue (c.normalised);
        EXPECT_FLOAT_EQ (slot->getLastValue(), c.plain) << "the host's value reaches the slot in its range";
        EXPECT_FLOAT_EQ (p.getValue(), juce::jlimit (0.0f, 1.0f, c.normalised)) << "and reads back normalised";
    }

    EXPECT_EQ (p.getText (0.75f, 16), "6.00");
    EXPECT_FLOAT_EQ (p.getValueForText ("-6"), 0.25f);
}
} // namespace custom_automation_parameter_tests
