/*
 * Builds automation slots from JSON definitions and checks their errors, ranges and the way a
 * value travels. A call first cleans the value and fits it to the slot's range, then passes it to
 * the connections: processor attributes, earlier slots or global cables. Most tests build a slot
 * directly with makeSlot, while the meta test installs a list in the controller, because a slot
 * can refer only to those before it. Cables also carry values back into a slot, so the tests count
 * deliveries to rule out an echo.
 */
#include "AutomationTestSupport.h"

#include "core/main_controller/automation/CustomAutomationSlots.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quor;
using namespace quor::test;

namespace
{
// Text that is not valid JSON gives a void var, so a typing error in a definition shows up as a
// failed check and not as an exception.
juce::var parse (const juce::String& json)
{
    return juce::JSON::parse (json);
}

// The list holds the slots an automationId may refer to, and its size becomes the new slot's
// index. With the default empty list every automationId is unresolved.
CustomAutomationData::Ptr makeSlot (MainController& mc, const juce::String& json, const CustomAutomationData::List& before = {})
{
    return new CustomAutomationData (before, &mc, before.size(), parse (json));
}

/** Counts what a cable delivers to it. */
struct CountingCableTarget : public nodeflow::routing::GlobalRoutingManager::CableTargetBase
{
    void sendValue (double v) override { ++numCalls; last = v; }
    juce::String getTargetId() const override { return "Counter"; }

    int numCalls = 0;
    double last = -1.0;
};
using Manager = nodeflow::routing::GlobalRoutingManager;

/** The controller's cable of the id, or null. */
Manager::Cable* findCable (MainController& mc, const juce::String& id)
{
    auto* m = mc.getGlobalRoutingManager();
    return m != nullptr ? static_cast<Manager::Cable*> (m->getSlot (id, Manager::SlotType::Cable).get()) : nullptr;
}
} // namespace

// A definition can be wrong in several ways at once, and only one message is reported. A missing
// ID wins over a bad connection, and a missing or non-array connection list differs from an empty
// one, which is valid.
TEST (CustomAutomationSlot, ErrorsFollowTheirPrecedence)
{
    AutomationFixture f;

    // The expected message contains the connection's JSON, so it is formatted from a parsed object
    // and not typed out by hand.
    const juce::var unknownObject = parse (R"({"processorId": "Gain1", "parameterId": ""})");

    struct Case
    {
        const char* definition;
        juce::String expectedError;
        int expectedConnections;
    };

    // An empty parameterId counts as an unknown target type, not as a parameter that cannot be
    // found. A slot naming itself fails like one naming a later slot, because neither is in the
    // list of earlier slots. In the last row building stops at the second entry, so the valid
    // third one is not built and one connection remains.
    const Case cases[] = {
        { R"({"ID": "A"})", "No connections", 0 },
        { R"({"ID": "A", "connections": 5})", "No connections", 0 },
        { R"({"ID": "A", "connections": []})", "", 0 },
        { R"({"ID": "A", "connections": [{"processorId": "Gain1", "parameterId": "Gain"}]})", "", 1 },
        { R"({"connections": [{"processorId": "Nope", "parameterId": "Gain"}]})", "No ID", 0 },
        { R"({"connections": []})", "No ID", 0 },
        { R"({"ID": "A", "connections": [{"processorId": "Gain1", "parameterId": "Nope"}]})", "Can't find processor / parameter with ID Gain1.Nope", 0 },
        { R"({"ID": "A", "connections": [{"processorId": "Gone", "parameterId": "Gain"}]})", "Can't find processor / parameter with ID Gone.Gain", 0 },
        { R"({"ID": "A", "connections": [{"automationId": "A"}]})", "Can't find automation ID for meta automation: A", 0 },
        { R"({"ID": "A", "connections": [{"automationId": "Later"}]})", "Can't find automation ID for meta automation: Later", 0 },
        { R"({"ID": "A", "connections": [{"processorId": "Gain1", "parameterId": ""}]})", "unknown target type: " + juce::JSON::toString (unknownObject, true, 15), 0 },
        // The connections built before a failure stay.
        { R"({"ID": "A", "connections": [{"processorId": "Gain1", "parameterId": "Gain"}, {"foo": 1}, {"processorId": "Gain1", "parameterId": "Balance"}]})",
          "unknown target type: {\"foo\": 1}", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.definition);
        auto slot = makeSlot (f.mc, c.definition);

        EXPECT_EQ (slot->getLastResult().getErrorMessage(), c.expectedError);
        EXPECT_EQ (slot->getLastResult().wasOk(), c.expectedError.isEmpty());
        EXPECT_EQ (slot->getNumConnections(), c.expectedConnections);
    }
}

TEST (CustomAutomationSlot, ValuesAreSanitisedClampedAndSnapped)
{
    AutomationFixture f;
    auto slot = makeSlot (f.mc, R"({"ID": "Steps", "min": 0, "max": 10, "stepSize": 1, "connections": []})");

    // With a step of 1, 3.4 snaps to 3 and 3.6 to 4, while 12 and -5 are clamped to the ends.
    // Values that are not finite become 0 before the clamping: infinity gives 0 here, not the
    // maximum of 10.
    const std::pair<float, float> cases[] = {
        { 3.4f, 3.0f }, { 3.6f, 4.0f }, { 12.0f, 10.0f }, { -5.0f, 0.0f },
        { std::nanf (""), 0.0f }, { INFINITY, 0.0f }, { -INFINITY, 0.0f }, { 1.0e-40f, 0.0f },
    };

    for (const auto& [in, expected] : cases)
    {
        slot->call (in, dispatch::DispatchType::sync);
        EXPECT_EQ (slot->getLastValue(), expected) << "input " << in;
    }
}

TEST (CustomAutomationSlot, RangeAndSkewFromTheDefinition)
{
    AutomationFixture f;

    auto freq = makeSlot (f.mc, R"({"ID": "Freq", "min": 20, "max": 20000, "middlePosition": 1000, "connections": []})");
    // The middle position sits at 980 / 19980, about 0.049 of the range. The skew that maps it to
    // one half is log (0.5) / log (0.049), about 0.23.
    EXPECT_FLOAT_EQ (freq->getRange().skew, (float) (std::log (0.5) / std::log (980.0 / 19980.0)));
    EXPECT_NEAR (CustomAutomationData::convertFrom0to1 (freq->getRange(), 0.5), 1000.0f, 0.05f);

    // A middle position on or outside the range would give a skew of 0, infinity or NaN: ignored.
    for (const auto* middle : { "20", "20000", "5", "30000", "\"text\"" })
    {
        SCOPED_TRACE (middle);
        // Captures the log anew for each value, so a message from one pass cannot satisfy the
        // next.
        ScopedLogCapture log;
        // The text goes into the JSON as it stands, which is why the last entry brings its own
        // quotes and becomes a string.
        auto s = makeSlot (f.mc, juce::String (R"({"ID": "M", "min": 20, "max": 20000, "middlePosition": )") + middle + R"(, "connections": []})");

        EXPECT_EQ (s->getRange().skew, 1.0f);
        EXPECT_TRUE (log.contains ("middlePosition"));
        // With a skew of 1 the slot still works as a plain linear range and keeps 10000 unchanged.
        s->call (10000.0f, dispatch::DispatchType::sync);
        EXPECT_EQ (s->getLastValue(), 10000.0f);
    }

    // Reversed ends are put in order; a negative step counts as none.
    auto reversed = makeSlot (f.mc, R"({"ID": "R", "min": 10, "max": -10, "stepSize": -3, "connections": []})");
    EXPECT_EQ (reversed->getRange().start, -10.0f);
    EXPECT_EQ (reversed->getRange().end, 10.0f);
    EXPECT_EQ (reversed->getRange().interval, 0.0f);

    // Ends that do not fit a float fall back to the defaults.
    auto huge = makeSlot (f.mc, R"({"ID": "H", "min": -1e300, "max": 1e300, "connections": []})");
    EXPECT_EQ (huge->getRange().start, 0.0f);
    EXPECT_EQ (huge->getRange().end, 1.0f);

    auto defaults = makeSlot (f.mc, R"({"ID": "D", "connections": []})");
    EXPECT_EQ (defaults->getRange().start, 0.0f);
    EXPECT_EQ (defaults->getRange().end, 1.0f);
    EXPECT_TRUE (defaults->isMidiAutomationAllowed());
    EXPECT_TRUE (defaults->isHostAutomationAllowed());
}

TEST (CustomAutomationSlot, ProcessorConnectionsSetAttributesAndDangleWhenTheProcessorGoes)
{
    AutomationFixture f;
    // Set before the slot is built, because the builder reads the attribute and the check below
    // expects exactly this value.
    f.gain->setAttribute (0, 0.25f, dispatch::DispatchType::dontDispatch);

    auto slot = makeSlot (f.mc, R"({"ID": "G", "min": 0, "max": 2, "connections": [{"processorId": "Gain1", "parameterId": "Gain"}]})");

    // The builder takes the attribute's current value.
    EXPECT_EQ (slot->getLastValue(), 0.25f);
    EXPECT_EQ (slot->getConnection (0)->getDisplayName(), "Gain1::Gain");

    slot->call (1.5f, dispatch::DispatchType::sync);
    EXPECT_EQ (f.gain->getAttribute (0), 1.5f);

    // dontDispatch changes the slot only.
    slot->call (0.5f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (slot->getLastValue(), 0.5f);
    EXPECT_EQ (f.gain->getAttribute (0), 1.5f);

    // The filter lets a call skip connections.
    slot->call (0.75f, dispatch::DispatchType::sync, [] (const CustomAutomationData::ConnectionBase*) { return false; });
    EXPECT_EQ (f.gain->getAttribute (0), 1.5f);

    // The slot takes the processor's 1.5 again, in place of what the two calls that did not reach
    // the processor left behind.
    slot->updateFromConnectionValue (7);
    EXPECT_EQ (slot->getLastValue(), 1.5f);

    // Deletes the processor, so f.gain must not be used from here on. The connection stays in the
    // slot but becomes invalid, reads as 0, and is passed over when the slot is called.
    f.root->getHandler()->remove (f.gain, true);
    EXPECT_FALSE (slot->getConnection (0)->isValid());
    EXPECT_EQ (slot->getConnection (0)->getDisplayName(), "Dangling connection");
    EXPECT_EQ (slot->getConnection (0)->getLastValue(), 0.0f);
    slot->call (1.0f, dispatch::DispatchType::sync);
    EXPECT_EQ (slot->getLastValue(), 1.0f);
}

TEST (CustomAutomationSlot, MetaConnectionsForwardToEarlierSlots)
{
    AutomationFixture f;

    // A must stand before B in the array, since B looks it up among the slots already built.
    const auto defs = parse (R"([
        {"ID": "A", "min": 0, "max": 1, "connections": [{"processorId": "Filter1", "parameterId": "Q"}]},
        {"ID": "B", "min": 0, "max": 10, "connections": [{"automationId": "A"}]}
    ])");

    auto& slots = f.mc.getCustomAutomationSlots();
    EXPECT_TRUE (slots.setCustomAutomation (defs).wasOk());
    ASSERT_EQ (slots.getNumCustomAutomationSlots(), 2);
    EXPECT_EQ (slots.getCustomAutomationIndex ("B"), 1);
    EXPECT_EQ (slots.getCustomAutomationIndex ("C"), -1);

    auto b = slots.getCustomAutomationSlot (1);
    EXPECT_EQ (b->getConnection (0)->getDisplayName(), "Automation: A");

    // B forwards its own (clamped) value; A clamps it again to its range.
    b->call (0.5f, dispatch::DispatchType::sync);
    EXPECT_EQ (slots.getCustomAutomationSlot (0)->getLastValue(), 0.5f);
    EXPECT_EQ (f.filter->getAttribute (1), 0.5f);

    // B accepts 7 within its 0 to 10, and A limits it to 1. The connection reports what its target
    // holds, so it reads 1 and not 7.
    b->call (7.0f, dispatch::DispatchType::sync);
    EXPECT_EQ (slots.getCustomAutomationSlot (0)->getLastValue(), 1.0f);
    EXPECT_EQ (b->getConnection (0)->getLastValue(), 1.0f);
}

TEST (CustomAutomationSlot, CablesCarryTheSlotRangeAndNeverEchoTheSender)
{
    AutomationFixture f;

    // The cable comes first and the processor second, so one slot shows both directions: values
    // going into the cable, and values from the cable going on to the filter.
    auto slot = makeSlot (f.mc, R"({"ID": "Freq", "min": 20, "max": 20020, "connections": [
        {"cableId": "freq"}, {"processorId": "Filter1", "parameterId": "Frequency"}]})");
    ASSERT_TRUE (slot->getLastResult().wasOk());

    Manager::Cable::Ptr cable = findCable (f.mc, "freq");
    ASSERT_NE (cable, nullptr);
    EXPECT_EQ (slot->getConnection (0)->getDisplayName(), "Cable: freq");

    // A new target hears the cable's current value at once.
    CountingCableTarget other;
    cable->addTarget (&other);
    EXPECT_EQ (other.numCalls, 1);
    // Starts the count again, so the calls counted below are only those caused by the slot.
    other.numCalls = 0;

    // 10020 is the middle of 20..20020: the cable carries 0.5, not the value clamped to 1.
    slot->call (10020.0f, dispatch::DispatchType::sync);
    EXPECT_DOUBLE_EQ (cable->getValue(), 0.5);
    EXPECT_EQ (other.numCalls, 1);
    EXPECT_DOUBLE_EQ (other.last, 0.5);

    // A value from the cable reaches the slot's other connections through the slot's range,
    // and is not sent back into the cable (the other target hears only the sender's value).
    cable->sendValue (&other, 0.25);
    EXPECT_EQ (slot->getLastValue(), 5020.0f);
    EXPECT_EQ (f.filter->getAttribute (0), 5020.0f);
    EXPECT_EQ (other.numCalls, 1);
    EXPECT_EQ (slot->getConnection (0)->getLastValue(), 5020.0f);

    // The target lives on the stack and the cable is used further below, so it is taken off first.
    // The target counts that follow then cover only the slots.
    cable->removeTarget (&other);

    // A slot that is gone leaves the cable; a second slot on the same cable shares it.
    auto second = makeSlot (f.mc, R"({"ID": "Two", "connections": [{"cableId": "freq"}]})");
    EXPECT_EQ (f.mc.getGlobalRoutingManager()->getIdList (Manager::SlotType::Cable), juce::StringArray ("freq"));
    EXPECT_EQ (cable->getNumTargets(), 2);
    // Drops the reference that keeps the first slot alive; its connection leaves the cable, and
    // the second slot remains as the only target.
    slot = nullptr;
    EXPECT_EQ (cable->getNumTargets(), 1);
    cable->sendValue (nullptr, 0.75);
    // The second slot has the default range of 0 to 1, so the cable's 0.75 arrives unchanged.
    EXPECT_EQ (second->getLastValue(), 0.75f);
}

// The cable connection comes before the entry that fails, so the cable exists by then. The failed
// slot must not react to it, and its value stays 0.
TEST (CustomAutomationSlot, CablesOfAFailedSlotDeliverNothing)
{
    AutomationFixture f;
    auto slot = makeSlot (f.mc, R"({"ID": "X", "connections": [{"cableId": "c"}, {"automationId": "missing"}]})");
    EXPECT_TRUE (slot->getLastResult().failed());

    Manager::Cable::Ptr cable = findCable (f.mc, "c");
    ASSERT_NE (cable, nullptr);
    cable->sendValue (nullptr, 0.5);
    EXPECT_EQ (slot->getLastValue(), 0.0f);
}
