// Script components on global cables: the connection follows "processorId" and "parameterId",
// interface changes travel on the cable (clamped by it, never back to the sender), and a
// value arriving from the cable changes no component.

#include "ScriptProcessorTestSupport.h"
#include "nodeflow/routing/GlobalRoutingManager.h"
#include "scripting/content/GlobalCableConnection.h"
#include "scripting/content/ScriptingApiContent.h"

#include <limits>

namespace quor
{
namespace
{
using namespace script_processor_test;
using Manager = nodeflow::routing::GlobalRoutingManager;

/** A target that writes down every value a cable hands it. */
struct RecordingTarget : public Manager::CableTargetBase
{
    void sendValue (double v) override { values.add (v); }
    juce::String getTargetId() const override { return "recorder"; }
    juce::Array<double> values;
};

struct CableScript : public InterfaceScript
{
    using InterfaceScript::InterfaceScript;

    ScriptComponent* component (const char* name) { return content().getComponentWithName (name); }

    Manager::Cable* cable (const char* id)
    {
        auto* m = mc.getGlobalRoutingManager();
        auto slot = m != nullptr ? m->getSlot (id, Manager::SlotType::Cable) : nullptr;
        return static_cast<Manager::Cable*> (slot.get());
    }

    int targetsOf (const char* id)
    {
        auto* c = cable (id);
        return c != nullptr ? c->getNumTargets() : 0;
    }
};

TEST (ScriptComponentCable, TheConnectionFollowsTheProcessorIdAndTheCableIdInEitherOrder)
{
    CableScript s ("const var K1 = Content.addKnob(\"K1\", 0, 0);\n"
                   "const var K2 = Content.addKnob(\"K2\", 0, 0);\n"
                   "K1.set(\"processorId\", \"GlobalCable\");\n"
                   "K1.set(\"parameterId\", \"c\");\n");
    auto* k1 = s.component ("K1");
    auto* k2 = s.component ("K2");

    ASSERT_TRUE (k1->hasGlobalCableConnection());
    EXPECT_EQ (k1->getGlobalCableId(), "c");
    ASSERT_EQ (s.targetsOf ("c"), 1);
    EXPECT_EQ (s.cable ("c")->getTargetList()[0]->getTargetId(), "Control: " + s.p.getId() + ".K1");
    EXPECT_FALSE (s.cable ("c")->getTargetList()[0].get() == nullptr);

    // Each step: the code, then the targets of "c" and "d" and whether K1 keeps a connection.
    struct Step { const char* code; int onC, onD; bool connected; };
    const Step steps[] = {
        { "K1.set(\"processorId\", \"GlobalCable\");", 1, 0, true }, // a second time keeps the one connection
        { "K1.set(\"parameterId\", \"d\");", 0, 1, true },           // a new id moves it
        { "K1.set(\"parameterId\", \"d\");", 0, 1, true },           // the same id again: still once
        { "K1.set(\"processorId\", \"\");", 0, 0, false },           // any other processor id removes it
        { "K1.set(\"parameterId\", \"c\");", 0, 0, false },          // without a connection an id joins nothing
        { "K1.set(\"processorId\", \"GlobalCable\");", 1, 0, true }, // the id set before is joined now
        { "K1.set(\"processorId\", \"SomeModule\");", 0, 0, false },
    };

    for (const auto& step : steps)
    {
        ASSERT_TRUE (s.run (step.code).wasOk()) << step.code;
        EXPECT_EQ (s.targetsOf ("c"), step.onC) << step.code;
        EXPECT_EQ (s.targetsOf ("d"), step.onD) << step.code;
        EXPECT_EQ (k1->hasGlobalCableConnection(), step.connected) << step.code;
    }

    EXPECT_FALSE (k2->hasGlobalCableConnection());
    EXPECT_TRUE (k2->getGlobalCableId().isEmpty());

    // A recompile makes new components: the old ones leave their cables with them, and the
    // new ones join from onInit (K1) or from the kept properties (K2).
    ASSERT_TRUE (s.run ("K2.set(\"processorId\", \"GlobalCable\"); K2.set(\"parameterId\", \"e\");").wasOk());
    ASSERT_EQ (s.targetsOf ("e"), 1);
    ASSERT_TRUE (compileAndWait (s.p).r.wasOk());
    EXPECT_TRUE (s.component ("K2")->hasGlobalCableConnection());
    EXPECT_EQ (s.targetsOf ("e"), 1);
    EXPECT_EQ (s.targetsOf ("c"), 1);
}

TEST (ScriptComponentCable, InterfaceChangesTravelOnTheCableClampedAndNeverBackToAComponent)
{
    CableScript s ("const var K1 = Content.addKnob(\"K1\", 0, 0);\n"
                   "const var K2 = Content.addKnob(\"K2\", 0, 0);\n"
                   "K1.setRange(0, 10, 0);\n"
                   "for (k in [K1, K2]) { k.set(\"processorId\", \"GlobalCable\"); k.set(\"parameterId\", \"shared\"); }\n");
    auto* k1 = s.component ("K1");
    auto* k2 = s.component ("K2");
    auto* cable = s.cable ("shared");
    ASSERT_NE (cable, nullptr);
    EXPECT_EQ (cable->getNumTargets(), 2) << "both knobs share one cable";

    RecordingTarget recorder;
    cable->addTarget (&recorder);
    recorder.values.clear(); // the value handed over on attaching

    struct Case { double value, arrives; };
    const Case cases[] = {
        { 5.0, 1.0 },                                          // the component sends 5, the cable clamps
        { 0.25, 0.25 },
        { -3.0, 0.0 },
        { 1e-310, 0.0 },                                       // subnormal
        { std::numeric_limits<double>::quiet_NaN(), 0.0 },
        { std::numeric_limits<double>::infinity(), 0.0 },
        { 0.75, 0.75 },
    };

    for (const auto& c : cases)
    {
        recorder.values.clear();
        k1->setValue (c.value);
        s.p.dispatchControlChange (k1, c.value);
        ASSERT_EQ (recorder.values.size(), 1) << c.value;
        EXPECT_DOUBLE_EQ (recorder.values[0], c.arrives) << c.value;
        EXPECT_DOUBLE_EQ (cable->getValue(), c.arrives) << c.value;
        EXPECT_EQ ((double) k2->getValue(), 0.0) << "the other knob hears the cable but does not change";
    }

    // Through the script's own changed(): the same road.
    recorder.values.clear();
    ASSERT_TRUE (s.run ("K1.setValue(0.5); K1.changed();").wasOk());
    ASSERT_TRUE (test::pumpUntil ([&] { return recorder.values.size() == 1; }, 5000));
    EXPECT_DOUBLE_EQ (recorder.values[0], 0.5);

    // A value from the cable reaches both connections and changes neither knob.
    cable->sendValue (&recorder, 0.9);
    EXPECT_DOUBLE_EQ ((double) k1->getValue(), 0.5);
    EXPECT_DOUBLE_EQ ((double) k2->getValue(), 0.0);

    cable->removeTarget (&recorder);
}

TEST (ScriptComponentCable, AControlCallbackOrAValueListenerTakesTheChangeInsteadOfTheCable)
{
    CableScript s ("const var K = Content.addKnob(\"K\", 0, 0);\n"
                   "K.set(\"processorId\", \"GlobalCable\"); K.set(\"parameterId\", \"x\");\n"
                   "const var L = Content.addKnob(\"L\", 0, 0);\n"
                   "L.set(\"processorId\", \"GlobalCable\"); L.set(\"parameterId\", \"x\");\n"
                   "const var b = Engine.createBroadcaster([\"component\", \"value\"]);\n"
                   "b.attachToComponentValue(\"L\", \"l\");\n"
                   "inline function onK(c, v) { Test.hit(\"cb\", v); }\n");
    auto* k = s.component ("K");
    auto* l = s.component ("L");
    RecordingTarget recorder;
    s.cable ("x")->addTarget (&recorder);
    recorder.values.clear();

    ASSERT_TRUE (s.run ("K.setControlCallback(onK);").wasOk());
    const int before = s.p.getNumFinishedControlCallbacks();
    k->setValue (0.4);
    s.p.dispatchControlChange (k, 0.4);
    EXPECT_TRUE (test::pumpUntil ([&] { return s.p.getNumFinishedControlCallbacks() > before; }, 5000));
    EXPECT_TRUE (recorder.values.isEmpty()) << "the callback took it";
    ASSERT_EQ (s.p.hitsNamed ("cb").size(), 1);

    ASSERT_TRUE (l->hasValueListener());
    s.p.dispatchControlChange (l, 0.6);
    EXPECT_TRUE (recorder.values.isEmpty()) << "the value listener took it";

    s.cable ("x")->removeTarget (&recorder);
}

} // namespace
} // namespace quor
