#include "frontend/CustomAutomationParameter.h"
#include "core/main_controller/MainController.h"
#include "quor_test/MessagePump.h"
#include "tools/text/ValueTextReading.h"

#include <limits>
#include <vector>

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
    EXPECT_FLOAT_EQ (p.getValueForText ("1e4294967306"), p.getValueForText ("0")) << "an exponent past an int reads as nothing";
}

// Normalised values a careless host sends against the VST3 contract land in the slot's range: a
// value past an end (an infinity included) at that end, NaN at the bottom, and each reads back
// in 0..1, its text the text of where it landed. The text of +inf was the bottom's ("-12.00")
// while the value went to the top.
TEST (CustomAutomationParameter, ValuesOutsideTheContractLandInTheSlotsRange)
{
    MainController mc;
    auto slot = makeSlot (mc, R"({"ID": "Drive", "min": -12, "max": 12, "stepSize": 0.5, "defaultValue": 0})");
    CustomAutomationParameter p (slot);
    const auto inf = std::numeric_limits<float>::infinity();

    const struct { const char* name; float sent; float plain; } cases[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), -12.0f },
        { "+inf", inf, 12.0f },
        { "-inf", -inf, -12.0f },
        { "1.5", 1.5f, 12.0f },
        { "-1e30", -1.0e30f, -12.0f },
        { "a subnormal", std::numeric_limits<float>::denorm_min(), -12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.setValue (0.5f);
        p.setValue (c.sent);
        EXPECT_FLOAT_EQ (slot->getLastValue(), c.plain);
        EXPECT_TRUE (p.getValue() >= 0.0f && p.getValue() <= 1.0f) << p.getValue();

        const auto text = p.getText (c.sent, 16);
        EXPECT_TRUE (isWholeNumber (text)) << text;
        EXPECT_EQ (text, p.getText (p.getValue(), 16)) << "the text of the value sent is that of where it landed";
    }
}

// A host's text field asks the parameter for the value of what the user typed. The slot shows
// plain numbers: each of its texts reads back to its step, and text that names no value is
// refused (the host keeps the value), where any text was read for the number at its start or
// as 0 ("loud" set the slot to its middle here, "12 dB dB" to 12).
TEST (CustomAutomationParameter, ReadsItsOwnTextsBackAndRefusesTextThatNamesNoValue)
{
    MainController mc;
    auto slot = makeSlot (mc, R"({"ID": "Drive", "min": -12, "max": 12, "stepSize": 0.5, "defaultValue": 0})");
    CustomAutomationParameter p (slot);
    const juce::StringArray textsThatNameNoValue { "", "  ", "loud", "nan", "inf", "-", "12 dB dB", "3,5", "6 dB", "0x10", "1e", "++1", "1 2", "On" };

    p.setValue (0.75f);

    for (const auto& text : textsThatNameNoValue)
        EXPECT_FLOAT_EQ (p.getValueForText (text), 0.75f) << "'" << text << "': the value stays where it is";

    // The VST3 wrapper asks the host's parameter whether a text names a value at all.
    const juce::AudioProcessorParameter& hostParameter = p;
    const auto* reading = dynamic_cast<const ValueTextReading*> (&hostParameter);
    ASSERT_NE (reading, nullptr);

    for (const auto& text : textsThatNameNoValue)
        EXPECT_FALSE (reading->readValueFromText (text).has_value()) << "'" << text << "'";

    for (int i = 0; i < p.getNumSteps(); ++i)
    {
        const auto normalised = (float) i / (float) (p.getNumSteps() - 1);
        const auto text = p.getText (normalised, 16);

        for (const auto& form : { text, " " + text + " " })
        {
            const auto read = reading->readValueFromText (form);
            ASSERT_TRUE (read.has_value()) << "its own text '" << form << "' is refused";
            EXPECT_NEAR (*read, normalised, 1.0e-6f) << "'" << form << "'";
        }
    }

    EXPECT_FLOAT_EQ (reading->readValueFromText ("99").value_or (-1.0f), 1.0f) << "a number beyond the range is clamped";
}

struct CountingListener : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool) override {}
    std::vector<float> values;
};

TEST (CustomAutomationParameter, ScriptAndPresetChangesReachTheHostOnceAndTheHostsOwnIsNotEchoed)
{
    MainController mc;
    auto slot = makeSlot (mc, R"({"ID": "Drive", "min": 0, "max": 10})");
    CustomAutomationParameter p (slot);
    CountingListener host;
    p.addListener (&host);

    // A script sets the slot twice before the next delivery: the host hears the last value once.
    slot->call (2.0f, dispatch::DispatchType::async);
    slot->call (5.0f, dispatch::DispatchType::async);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! host.values.empty(); }, 3000));
    quor::test::pumpMessages (100);
    ASSERT_EQ (host.values.size(), 1u);
    EXPECT_FLOAT_EQ (host.values[0], 0.5f);

    // The host's own change is not sent back to it; a later script change to that value is.
    host.values.clear();
    p.setValue (0.8f);
    quor::test::pumpMessages (150);
    EXPECT_TRUE (host.values.empty());
    slot->call (2.0f, dispatch::DispatchType::async);
    slot->call (8.0f, dispatch::DispatchType::async);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! host.values.empty(); }, 3000));
    EXPECT_FLOAT_EQ (host.values.back(), 0.8f);

    // A detached parameter hears nothing more.
    p.detachFromSlot();
    host.values.clear();
    slot->call (1.0f, dispatch::DispatchType::async);
    quor::test::pumpMessages (150);
    EXPECT_TRUE (host.values.empty());
    p.removeListener (&host);
}
} // namespace custom_automation_parameter_tests
