// Interface controls that name a module ("processorId" + "parameterId") or a custom automation
// slot ("automationID") move it: from the script (setValue + changed), from the widget and the
// host (the script processor's attribute at the control's index) and from a preset load. The
// module's attribute is read back each time; setValue alone moves nothing.

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/CustomAutomationSlots.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "quor_test/MessagePump.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/ScriptingTypes.h"
#include "scripting/tests/MidiScriptTestSupport.h"

#include <gtest/gtest.h>

namespace quor
{
namespace script_control_connection_tests
{
namespace
{

/** One way a control reaches its module, and how the module's side is read back. */
struct ConnectionKind
{
    // Appears in failure messages and is also compared in expectedModuleValue, which matches
    // "bypass" and "enabled" by text. Renaming either entry there silently turns its expectation
    // into the plain pass-through.
    const char* name;
    const char* properties;  // the control's connection properties as script code on K
    const char* moduleId;    // the envelope it moves
    // "from" is in the module's terms and "to" in the control's, so the two can be equal: for
    // "enabled" the module starts at 0.0 (not bypassed) and the control sends 0.0, which must
    // bypass it and read back as 1.0.
    double from, to;         // the value the module starts at, the value the control sends
    std::function<double (AhdsrEnvelope&)> read;
    std::function<void (AhdsrEnvelope&, double)> reset;
};

double attackOf (AhdsrEnvelope& e) { return e.getAttribute (AhdsrEnvelope::Attack); }
void setAttackOf (AhdsrEnvelope& e, double v) { e.setAttribute (AhdsrEnvelope::Attack, (float) v, dispatch::DispatchType::dontDispatch); }
// The flag is given as 1.0 or 0.0 so that a bypass goes through the same numeric comparison in
// reaches() as an attack time or an intensity.
double bypassedOf (AhdsrEnvelope& e) { return e.isBypassed() ? 1.0 : 0.0; }
void setBypassedOf (AhdsrEnvelope& e, double v) { e.setBypassed (v > 0.5, dispatch::DispatchType::dontDispatch); }

const std::vector<ConnectionKind>& connectionKinds()
{
    // Built once and kept until the program ends, so references to its entries stay valid. The
    // order matters: other tests take the first entry as the plain Attack connection and the last
    // as the automation slot.
    static const std::vector<ConnectionKind> kinds {
        { "attribute", "K.set(\"processorId\", \"EnvA\"); K.set(\"parameterId\", \"Attack\");", "EnvA", 20.0, 5000.0, attackOf, setAttackOf },
        { "intensity", "K.set(\"processorId\", \"EnvI\"); K.set(\"parameterId\", \"Intensity\");", "EnvI", 1.0, 0.25,
          [] (AhdsrEnvelope& e) { return (double) e.getIntensity(); }, [] (AhdsrEnvelope& e, double v) { e.setIntensity ((float) v); } },
        // "Bypass": above 0.5 bypasses; "Enabled": below 0.5 bypasses. The read-back is "bypassed".
        { "bypass", "K.set(\"processorId\", \"EnvB\"); K.set(\"parameterId\", \"Bypass\");", "EnvB", 0.0, 1.0, bypassedOf, setBypassedOf },
        { "enabled", "K.set(\"processorId\", \"EnvE\"); K.set(\"parameterId\", \"Enabled\");", "EnvE", 0.0, 0.0, bypassedOf, setBypassedOf },
        // The properties in the other order name the same parameter.
        { "attribute, parameter first", "K.set(\"parameterId\", \"Release\"); K.set(\"processorId\", \"EnvR\");", "EnvR", 20.0, 1500.0,
          [] (AhdsrEnvelope& e) { return (double) e.getAttribute (AhdsrEnvelope::Release); },
          [] (AhdsrEnvelope& e, double v) { e.setAttribute (AhdsrEnvelope::Release, (float) v, dispatch::DispatchType::dontDispatch); } },
        // The slot "Slot" drives EnvS's attack over the slot's range 0..20000.
        { "automation slot", "K.set(\"automationID\", \"Slot\");", "EnvS", 20.0, 700.0, attackOf, setAttackOf },
    };

    return kinds;
}

// The engine side shared by the tests: a script fixture, one envelope per connection kind in the
// main chain's gain chain, and a custom slot that drives EnvS. Each kind has its own envelope, so
// kinds tested one after another on the same fixture don't move each other's module.
struct ConnectionFixture
{
    ConnectionFixture()
    {
        auto* chain = base.mc.getMainSynthChain()->getGainChain();

        for (auto* id : { "EnvA", "EnvI", "EnvB", "EnvE", "EnvR", "EnvS" })
        {
            auto* e = new AhdsrEnvelope (&base.mc, id, base.mc.getMainSynthChain()->getNumVoices(), Modulation::GainMode);
            // The handler gets the raw pointer and the fixture never deletes it. The map below
            // keeps a second plain pointer, used only to look the envelope up by its id.
            chain->getHandler()->add (e, nullptr);
            envelopes[id] = e;
        }

        // The custom data model is switched on before the slot list is set. The envelopes were
        // added above, so the EnvS named by the slot's connection already exists at this point.
        base.mc.getCustomAutomationSlots().setUsingCustomDataModel (true);
        const auto definition = juce::JSON::parse (R"([{ "ID": "Slot", "min": 0, "max": 20000,
                                                         "connections": [{ "processorId": "EnvS", "parameterId": "Attack" }] }])");
        EXPECT_TRUE (base.mc.getCustomAutomationSlots().setCustomAutomation (definition).wasOk());
    }

    /** A script with one knob K of range 0..20000, connected as the kind says; its
        onControl counts the changes it hears. */
    JavascriptMidiProcessor* addKnob (const ConnectionKind& kind)
    {
        // Each script takes its own number, so several scripts on one fixture get distinct names
        // and counters: the first is Interface0 with Out.heard0, the next Interface1 with
        // Out.heard1.
        const auto n = juce::String (scriptCount++);
        juce::String text;
        // The range is set before the connection properties, so a value such as 5000 already fits
        // the knob when it connects. The counter starts at 0 in the script itself, which lets a
        // test tell "never called" from a missing entry.
        text << "const var K = Content.addKnob(\"K\", 0, 0);\n"
                "K.setRange(0, 20000, 0);\n"
             << kind.properties << "\n"
             << "Out.heard" << n << " = 0;\n"
             << "function onNoteOn() {}\nfunction onNoteOff() {}\nfunction onController() {}\nfunction onTimer() {}\n"
             << "function onControl(number, value) { Out.heard" << n << " = Out.heard" << n << " + 1; }\n";
        auto* p = base.addScript ("Interface" + n, text);
        // Names the counter of the script added last. After a second addKnob, the first script's
        // count can no longer be read through this key.
        heardKey = "heard" + n;
        return p;
    }

    // Polls until the module reads the expected value, since a change may arrive after the call
    // that caused it. It succeeds at once if the value is already there, so callers need a
    // different value beforehand. The kind's moduleId must be in the map: an unknown id would
    // insert a null pointer, which is then dereferenced.
    bool reaches (const ConnectionKind& kind, double expected)
    {
        auto& e = *envelopes[kind.moduleId];
        return test::pumpUntil ([&] { return std::abs (kind.read (e) - expected) < 1e-4; }, 5000);
    }

    // Declared before base, so it is constructed before the script fixture and destroyed after it.
    ScopedScriptingTypes scriptingTypes;
    midi_script_test::MidiScriptFixture base { midi_script_test::makeActionScript(), midi_script_test::Host::rootChain };
    std::map<juce::String, AhdsrEnvelope*> envelopes;
    int scriptCount = 0;
    juce::String heardKey;
};

/** The module-side value the kind's control value gives. */
double expectedModuleValue (const ConnectionKind& kind, double controlValue)
{
    // Follows the threshold of each switch: "bypass" sending 1.0 gives 1.0, and "enabled" sending
    // 0.0 also gives 1.0, because the module side reads "bypassed" for both.
    if (juce::String (kind.name) == "bypass")
        return controlValue > 0.5 ? 1.0 : 0.0;

    if (juce::String (kind.name) == "enabled")
        return controlValue < 0.5 ? 1.0 : 0.0;

    // Holds for the slot too, as the knob and the slot both run from 0 to 20000: a knob value of
    // 700 arrives as an attack of 700.
    return controlValue;
}

} // namespace

TEST (ScriptControlConnection, EveryConnectionKindMovesItsModuleFromTheScriptTheWidgetAndAPreset)
{
    ConnectionFixture f;

    enum class Road { setValueThenChanged, attribute, presetLoad };
    const std::pair<Road, const char*> roads[] = {
        { Road::setValueThenChanged, "setValue + changed" },
        { Road::attribute, "widget / host attribute" },
        { Road::presetLoad, "preset load" },
    };

    for (const auto& kind : connectionKinds())
    {
        auto* p = f.addKnob (kind);
        ASSERT_NE (p, nullptr);
        auto& content = *p->getScriptingContent();
        auto* knob = content.getComponentWithName ("K");
        ASSERT_NE (knob, nullptr) << kind.name;
        auto& module = *f.envelopes[kind.moduleId];
        const auto expected = expectedModuleValue (kind, kind.to);

        for (const auto& [road, roadName] : roads)
        {
            // Each road starts from the reset module. Without this, the 5000 left by the first
            // road would satisfy reaches() for the next two, even if they moved nothing.
            kind.reset (module, kind.from);
            ASSERT_NE (kind.read (module), expected) << kind.name << ": the start value must differ";

            switch (road)
            {
                case Road::setValueThenChanged:
                {
                    // setValue alone shows the value but leaves the module.
                    ASSERT_TRUE (midi_script_test::MidiScriptFixture::execute (*p, "K.setValue(" + juce::String (kind.to) + ");").wasOk());
                    // Read before changed() runs, as afterwards the module is meant to have moved.
                    EXPECT_NE (kind.read (module), expected) << kind.name << ": setValue must not move the module";
                    ASSERT_TRUE (midi_script_test::MidiScriptFixture::execute (*p, "K.changed();").wasOk());
                    break;
                }
                case Road::attribute:
                    // The knob was already given this same value on the road before, and only the
                    // module was reset. Sending an equal value must therefore still reach the
                    // module.
                    p->setAttribute (content.getComponentIndex ("K"), (float) kind.to, dispatch::DispatchType::sync);
                    break;
                case Road::presetLoad:
                {
                    juce::ValueTree preset ("Content");
                    juce::ValueTree control ("Control");
                    control.setProperty ("type", "ScriptSlider", nullptr);
                    control.setProperty ("id", "K", nullptr);
                    control.setProperty ("value", kind.to, nullptr);
                    preset.appendChild (control, nullptr);
                    // Moves the knob off the value left by the earlier roads, so the restore
                    // brings a new one. For "enabled" both values are 0.0, so there the load must
                    // move the module although the knob's value stays the same.
                    knob->setValue (kind.from);
                    ASSERT_TRUE (content.restoreFromPresetTree (preset).wasOk());
                    break;
                }
            }

            EXPECT_TRUE (f.reaches (kind, expected)) << kind.name << " by " << roadName << ": the module reads "
                                                     << kind.read (module) << ", expected " << expected;
        }

        // The change went to the module, not to the script's onControl.
        EXPECT_EQ ((int) f.base.outValue (f.heardKey), 0) << kind.name;
    }
}

TEST (ScriptControlConnection, ConnectingShowsTheModuleValueAndAModuleAddedLaterIsFoundOnTheNextChange)
{
    ConnectionFixture f;
    auto& attackKind = connectionKinds()[0];
    // Set before the knob is made, because the value is picked up while the script connects.
    setAttackOf (*f.envelopes["EnvA"], 1234.0);

    auto* p = f.addKnob (attackKind);
    auto* knob = p->getScriptingContent()->getComponentWithName ("K");
    EXPECT_DOUBLE_EQ ((double) knob->getValue(), 1234.0) << "the knob reads the attribute when it connects";

    // A control that names a module not built yet moves it once it exists.
    const ConnectionKind late { "late", "K.set(\"processorId\", \"Later\"); K.set(\"parameterId\", \"Attack\");", "Later", 20.0, 321.0, attackOf, setAttackOf };
    // The script is added while no envelope called "Later" exists, so its connection finds no
    // module at first. Adding the envelope earlier would test the ordinary case instead.
    auto* q = f.addKnob (late);
    auto* e = new AhdsrEnvelope (&f.base.mc, "Later", f.base.mc.getMainSynthChain()->getNumVoices(), Modulation::GainMode);
    f.base.mc.getMainSynthChain()->getGainChain()->getHandler()->add (e, nullptr);
    // reaches() looks the envelope up here, so it has to be entered before the check below.
    f.envelopes["Later"] = e;
    q->setAttribute (q->getScriptingContent()->getComponentIndex ("K"), 321.0f, dispatch::DispatchType::sync);
    EXPECT_TRUE (f.reaches (late, 321.0));
}

TEST (ScriptControlConnection, SetValueWithUndoMovesTheModuleAndUndoMovesItBack)
{
    ConnectionFixture f;
    auto& kind = connectionKinds()[0];
    auto& env = *f.envelopes["EnvA"];
    // Gives the knob 100 when it connects, which is the value that undo must bring back.
    setAttackOf (env, 100.0);
    auto* p = f.addKnob (kind);

    ASSERT_TRUE (midi_script_test::MidiScriptFixture::execute (*p, "K.setValueWithUndo(4000);").wasOk());
    // Waiting for 4000 before the undo matters: otherwise the later check for 100 could pass with
    // a module that had never moved.
    EXPECT_TRUE (f.reaches (kind, 4000.0));

    auto* undo = f.base.mc.getControlUndoManager();
    ASSERT_TRUE (undo->canUndo());
    ASSERT_TRUE (undo->undo());
    EXPECT_TRUE (f.reaches (kind, 100.0));
    EXPECT_DOUBLE_EQ ((double) p->getScriptingContent()->getComponentWithName ("K")->getValue(), 100.0);
}

TEST (ScriptControlConnection, TheAutomationSlotsValuesShowOnTheControlWithoutACallback)
{
    ConnectionFixture f;
    auto& kind = connectionKinds().back();
    auto* p = f.addKnob (kind);
    auto* knob = p->getScriptingContent()->getComponentWithName ("K");

    auto slot = f.base.mc.getCustomAutomationSlots().getCustomAutomationSlot (0);
    ASSERT_NE (slot, nullptr);
    // Drives the slot directly instead of through the knob. Both the knob and EnvS's attack must
    // then follow to 900, and the script's counter must stay at 0.
    slot->call (900.0f, dispatch::DispatchType::sync);

    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs ((double) knob->getValue() - 900.0) < 1e-4; }, 5000));
    EXPECT_TRUE (f.reaches (kind, 900.0));
    EXPECT_EQ ((int) f.base.outValue (f.heardKey), 0);
}

TEST (ScriptControlConnection, TheAutomationIdChoicesAreAnEmptyTextThenEverySlotInOrder)
{
    ConnectionFixture f;
    auto* p = f.addKnob (connectionKinds().front());
    auto* knob = p->getScriptingContent()->getComponentWithName ("K");
    const juce::Identifier automationId ("automationID");

    EXPECT_EQ (knob->getPropertyOptions (automationId), juce::StringArray ({ "", "Slot" }));

    // A new list is what the choices show, in its order.
    const auto definition = juce::JSON::parse (R"([{ "ID": "Zeta", "min": 0, "max": 1, "connections": [] },
                                                   { "ID": "Alpha", "min": 0, "max": 1, "connections": [] },
                                                   { "ID": "Mid", "min": 0, "max": 1, "connections": [] }])");
    // Replaces the whole list, so "Slot" disappears from the choices. The new names are
    // deliberately not in alphabetical order, so a sorted list would fail the comparison.
    const auto r = f.base.mc.getCustomAutomationSlots().setCustomAutomation (definition);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // Asked of the same knob as before, without rebuilding the script, so the choices have to
    // follow the current slot list.
    EXPECT_EQ (knob->getPropertyOptions (automationId), juce::StringArray ({ "", "Zeta", "Alpha", "Mid" }));

}

} // namespace script_control_connection_tests
} // namespace quor
