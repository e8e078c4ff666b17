// The checks a product build runs over its interface script: plug-in parameter ids, and
// controls that change other saved controls without being meta parameters. The meta check
// runs on a tool thread and waits for each control callback to finish.

#include "ContentTestProcessor.h"
#include "ScriptProcessorTestSupport.h"
#include "core/main_controller/PresetHandler.h"
#include "quor_test/MessagePump.h"
#include "core/processors/ModulatorSynthChain.h"
#include "scripting/content/InterfaceChecks.h"

#include <thread>

using namespace quor;
using quor::content_test::ContentTestProcessor;

namespace
{
/** Runs the function on a thread of its own (a tool thread) and pumps the message thread
    until it returns: control callbacks from there travel through the message thread. */
juce::Result onToolThread (const std::function<juce::Result()>& f)
{
    // The flag is set after result is written, so the pump stops only once the answer is there.
    // The result itself needs no lock, because it is read after join().
    std::atomic<bool> done { false };
    juce::Result result = juce::Result::ok();

    // The lambda captures f, done and result by reference. They stay valid because the thread is
    // joined before this function returns.
    std::thread tool ([&] {
        result = f();
        done.store (true);
    });

    // Pumping has to come before join(). Joining first would block the message thread while the
    // tool thread waits for a control callback that runs there, and neither would go on.
    test::pumpUntil ([&] { return done.load(); }, 30000);
    tool.join();
    return result;
}

/** A check's failure message, or "passed" / "failed quietly" for its boolean answer. */
juce::String outcome (const std::function<bool()>& check)
{
    // A check has two ways to fail: it throws a juce::Result that carries a message, or it returns
    // false. Turning both into text lets a test compare any outcome with one EXPECT_EQ.
    try
    {
        return check() ? "passed" : "failed quietly";
    }
    catch (const juce::Result& r)
    {
        return r.getErrorMessage();
    }
}

juce::String knob (const juce::String& name, const juce::String& parameterName)
{
    // The name is used both as the script variable and as the control's id, so it must be a valid
    // identifier. With an empty parameterName the knob is still marked as a plug-in parameter, but
    // pluginParameterName is left unset.
    return "const var " + name + " = Content.addKnob(\"" + name + "\", 0, 0);\n" + name + ".set(\"isPluginParameter\", true);\n"
           + (parameterName.isNotEmpty() ? name + ".set(\"pluginParameterName\", \"" + parameterName + "\");\n" : juce::String());
}
} // namespace

TEST (InterfaceChecks, PluginParameterIdsMustBeThereAndUnique)
{
    ContentTestProcessor p;
    // The order of the knobs matters: knbC repeats the "a" of knbA and comes before knbEmpty, so a
    // run over the whole content meets the duplicate before the missing name.
    ASSERT_TRUE (p.compile (knob ("knbA", "a") + knob ("knbB", "b") + knob ("knbC", "a") + knob ("knbEmpty", "")).wasOk());

    // The check collects the ids it has accepted in this array, so the array must outlive the
    // check and be shared by the calls that are compared with each other.
    juce::StringArray seen;
    const auto check = InterfaceChecks::makePluginParameterIdCheck (seen);

    EXPECT_EQ (outcome ([&] { return check (nullptr, p.component ("knbA")); }), "passed");
    EXPECT_EQ (outcome ([&] { return check (nullptr, p.component ("knbB")); }), "passed");
    EXPECT_EQ (outcome ([&] { return check (nullptr, p.component ("knbC")); }), "knbC has a duplicate plugin parameter ID");
    // The rejected knbC adds no second "a": after three calls the list holds just the two accepted
    // ids.
    EXPECT_EQ (seen, juce::StringArray ({ "a", "b" }));

    // A new list keeps this case apart from the ids collected above, so the failure can only come
    // from the missing name.
    juce::StringArray fresh;
    EXPECT_EQ (outcome ([&] { return InterfaceChecks::checkPluginParameterIds (fresh, *p.component ("knbEmpty")); }),
               "knbEmpty has undefined pluginParameterName property but is defined as plugin parameter");

    const auto r = onToolThread ([&] { return InterfaceChecks::checkContent (p.getContent()); });
    EXPECT_EQ (r.getErrorMessage(), "knbC has a duplicate plugin parameter ID") << "the run ends at the first failure";
}

TEST (InterfaceChecks, AControlThatChangesAnotherSavedControlMustBeAMetaParameter)
{
    ContentTestProcessor p;
    // onKnb1 writes another saved control: called with 1, it sets knb2 to 2. onKnb3 only prints,
    // which separates having a callback from changing something with it.
    const juce::String script = knob ("knb1", "Drive") + knob ("knb2", "Tone") + knob ("knb3", "Mix")
                                + "inline function onKnb1 (c, v) { knb2.setValue (v + 1); }\n"
                                  "knb1.setControlCallback (onKnb1);\n"
                                  "inline function onKnb3 (c, v) { Console.print (v); }\n"
                                  "knb3.setControlCallback (onKnb3);\n";
    ASSERT_TRUE (p.compile (script).wasOk());
    auto& content = p.getContent();

    struct Row { const char* component; bool meta; const char* expected; };
    const Row rows[] = {
        { "knb1", false, "knb1 changed knb2 without being marked as meta parameter" },
        { "knb1", true, "passed" },   // a meta parameter is exempt
        { "knb2", false, "passed" },  // no callback: nothing else changes
        { "knb3", false, "passed" },  // its callback runs and changes nothing
    };

    for (const auto& row : rows)
    {
        // The flag is written for each row because the rows share one compiled script: knb1 is
        // tested first without it and then with it.
        p.component (row.component)->setPropertyValue (ScriptComponent::isMetaParameter, row.meta, juce::dontSendNotification);
        // The outcome text travels back as the error message of a failed Result, even when it
        // reads "passed", since onToolThread can only return a Result.
        const auto message = onToolThread ([&] {
            return juce::Result::fail (outcome ([&] { return InterfaceChecks::checkMetaParameter (content, *p.component (row.component)); }));
        }).getErrorMessage();

        EXPECT_EQ (message, row.expected) << row.component << (row.meta ? " (meta)" : "");
    }

    // On the message thread the check refuses: it would wait for callbacks that need it.
    EXPECT_TRUE (outcome ([&] { return InterfaceChecks::checkMetaParameter (content, *p.component ("knb3")); })
                     .contains ("runs on a tool thread"));
}

TEST (InterfaceChecks, ButtonsToggleAndAOneItemComboBoxIsTestedWithItsItem)
{
    ContentTestProcessor p;
    // The button starts at 1, so a test value of 0 is a real change for it. The combo box gets a
    // single item, the smallest list that can still be selected from.
    ASSERT_TRUE (p.compile ("const var btn = Content.addButton(\"btn\", 0, 0); btn.set(\"isPluginParameter\", true);\n"
                            "btn.setValue(1);\n"
                            "const var cmb = Content.addComboBox(\"cmb\", 0, 0); cmb.set(\"items\", \"Only\");\n"
                            "cmb.set(\"isPluginParameter\", true);\n")
                    .wasOk());

    // One item gives a max of 1. The expectation on the combo box's value at the end rests on
    // this, so the test stops here if it does not hold.
    ASSERT_EQ ((int) p.component ("cmb")->getPropertyValueAt (ScriptComponent::max), 1);

    for (const char* name : { "btn", "cmb" })
    {
        const auto r = onToolThread ([&] {
            return juce::Result::fail (outcome ([&] { return InterfaceChecks::checkMetaParameter (p.getContent(), *p.component (name)); }));
        });
        EXPECT_EQ (r.getErrorMessage(), "passed") << name;
    }

    // The check leaves its test value in the control, so reading the value afterwards shows which
    // one was used.
    EXPECT_EQ ((double) p.component ("btn")->getValue(), 0.0) << "a button at 1 is tested with 0";
    EXPECT_EQ ((double) p.component ("cmb")->getValue(), 1.0) << "a combo box whose max is 1 is tested with 1";
}

TEST (InterfaceChecks, EmptyAndLargeInterfacesGiveAResult)
{
    ContentTestProcessor empty;
    ASSERT_TRUE (empty.compile ("var nothing = 0;").wasOk());
    EXPECT_TRUE (onToolThread ([&] { return InterfaceChecks::checkContent (empty.getContent()); }).wasOk());

    ContentTestProcessor large;
    // Each knob gets its own id, p0 to p1999, so the duplicate search runs over a growing list
    // without ending early.
    ASSERT_TRUE (large.compile ("for (i = 0; i < 2000; i++)\n"
                                "{\n"
                                "    var k = Content.addKnob(\"knb\" + i, 0, 0);\n"
                                "    k.set(\"isPluginParameter\", true);\n"
                                "    k.set(\"pluginParameterName\", \"p\" + i);\n"
                                "}\n")
                    .wasOk());
    // Without this count, a script that created fewer knobs would let the check pass on a small
    // interface.
    ASSERT_EQ (large.getContent().getNumComponents(), 2000);
    EXPECT_TRUE (onToolThread ([&] { return InterfaceChecks::checkContent (large.getContent()); }).wasOk());
}

TEST (InterfaceChecks, TheEnginesEntryChecksAnInterfaceProcessor)
{
    using namespace quor::script_processor_test;
    // The controller is declared before the processor that points to it, so it is destroyed after
    // it.
    MainController mc;
    InterfaceProcessor p (&mc);
    // The knobs go into the init part of the script, and the empty callbacks follow it as the
    // remaining snippets. Both knobs use the id "same", so the second one, knbB, is the one
    // reported.
    ASSERT_TRUE (p.parseSnippetsFromString ("Content.makeFrontInterface(600, 400);\n" + knob ("knbA", "same") + knob ("knbB", "same")
                                            + "function onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
                                              "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n"));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());

    const auto r = onToolThread ([&] { return PresetHandler::checkInterface (p); });
    EXPECT_EQ (r.getErrorMessage(), "knbB has a duplicate plugin parameter ID");

    // The main synth chain is a processor without an interface script, so it reaches the branch
    // where there is nothing to check.
    const auto none = onToolThread ([&] { return PresetHandler::checkInterface (*mc.getMainSynthChain()); });
    EXPECT_TRUE (none.failed()) << "a module without an interface is not a pass";
}
