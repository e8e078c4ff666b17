// Numbers that scripts hand over as text: an API function's number argument, an API object's
// value, a component's property, value or default value, the control values the processor
// reads, a text input's properties. JUCE's number reader sums an exponent's digits in an int
// without an overflow check, so a text such as "1e4294967306" must read as what "0" reads (the
// release build's reader wrapped it to 1e10). Each row runs twice, once with the long exponent
// and once with "0", and the two results must be the same.

#include "ModuleReferenceTestTree.h"
#include "RecordingContentProcessor.h"
#include "ScriptTestSupport.h"
#include "scripting/display/TextInputData.h"

#include <gtest/gtest.h>

#include <functional>

namespace quor
{
namespace
{

using NumberTextProcessor = content_test::RecordingContentProcessor;

struct NumberTextCase
{
    const char* setup;      // onInit text; $X stands for the number text
    const char* expression; // evaluated after the compile; $X as above
    std::function<void (NumberTextProcessor&)> between = {}; // run between the two, if any
};

/** The value that the setup and the expression give with the number text in place of $X, as
    "kind text" (a thrown error gives its text instead). */
juce::String resultWith (const NumberTextCase& c, const char* numberText)
{
    const auto quoted = juce::String ("\"") + numberText + "\"";
    NumberTextProcessor p;
    const auto compiled = p.compile (juce::String (c.setup).replace ("$X", quoted));

    if (compiled.failed())
        return "compile error: " + compiled.getErrorMessage();

    if (c.between)
        c.between (p);

    const auto r = p.execute ("var numberTextResult = " + juce::String (c.expression).replace ("$X", quoted) + ";");

    if (r.failed())
        return "error: " + r.getErrorMessage();

    return script_test::describe (p.eval ("numberTextResult"));
}

void expectLongExponentReadsAsZero (const std::vector<NumberTextCase>& cases)
{
    for (const auto& c : cases)
    {
        const auto zero = resultWith (c, "0");
        EXPECT_FALSE (zero.startsWith ("compile error") || zero.startsWith ("error")) << c.setup << ": " << zero;
        EXPECT_EQ (resultWith (c, "1e4294967306"), zero) << c.setup << " | " << c.expression;
    }
}

TEST (ScriptNumberText, ApiFunctionNumberArgumentsReadALongExponentAsZero)
{
    // Methods registered with double parameters: the wrapper converts each argument.
    expectLongExponentReadsAsZero ({
        { "", "Engine.getGainFactorForDecibels($X)" },
        { "", "Engine.getDecibelsForGainFactor($X)" },
        { "", "Engine.getPitchRatioFromSemitones($X)" },
    });
}

TEST (ScriptNumberText, ApiObjectValuesReadALongExponentAsZero)
{
    // Objects that take a value as it comes and read its number themselves.
    expectLongExponentReadsAsZero ({
        { "const var s = Engine.createUnorderedStack();", "(function() { s.insert($X); return s.contains(0); })()" },
        { "const var s = Engine.createUnorderedStack();", "(function() { s.insert($X); s.insert(0); return s.size(); })()" },
        { "const var s = Engine.createUnorderedStack(); s.insert(0);", "(function() { s.remove($X); return s.size(); })()" },
    });
}

TEST (ScriptNumberText, ModuleAndDataReferenceValuesReadALongExponentAsZero)
{
    // References to a module's attributes and to a processor's slider pack: the value a
    // script writes is read as a number by the reference (or by the method's wrapper).
    struct Case { const char* onInit; const char* code; };
    const Case cases[] = {
        { "const var sp = Engine.createAndRegisterSliderPackData(0);", "sp.setValue(1, $X); Out.r = sp.getValue(1);" },
        { "const var sp = Engine.createAndRegisterSliderPackData(0);", "sp.setValueWithUndo(1, $X); Out.r = sp.getValue(1);" },
        { "const var sp = Engine.createAndRegisterSliderPackData(0);", "sp[2] = $X; Out.r = sp.getValue(2);" },
        { "const var sp = Engine.createAndRegisterSliderPackData(0);", "sp.setAllValues($X); Out.r = sp.getValue(3);" },
        { "const var sp = Engine.createAndRegisterSliderPackData(0);", "sp.setAllValues([0.5, $X]); Out.r = sp.getValue(1);" },
        { "const var sp = Engine.createAndRegisterSliderPackData(0);", "sp.setAllValuesWithUndo([$X]); Out.r = sp.getValue(0);" },
        { "const var gm = Synth.getModulator(\"GainMod\");", "gm[\"Depth\"] = $X; Out.r = gm[\"Depth\"];" },
        { "const var gm = Synth.getModulator(\"GainMod\");", "gm.setAttribute(0, $X); Out.r = gm.getAttribute(0);" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray results;

        for (auto* numberText : { "\"0\"", "\"1e4294967306\"" })
        {
            module_ref_test::ModuleTreeFixture f;
            ASSERT_NE (f.compile (c.onInit), nullptr) << c.onInit;
            const auto error = f.run (juce::String (c.code).replace ("$X", numberText));
            results.add (error.isNotEmpty() ? "error: " + error : script_test::describe (f.out ("r")));
        }

        EXPECT_FALSE (results[0].startsWith ("error")) << c.code << ": " << results[0];
        EXPECT_EQ (results[1], results[0]) << c.onInit << " | " << c.code;
    }
}

TEST (ScriptNumberText, ComponentPropertiesAndValuesReadALongExponentAsZero)
{
    // Knob and slider pack methods and properties given a number as text.
    expectLongExponentReadsAsZero ({
        { "const var K = Content.addKnob(\"K\", 0, 0);", "K.getLocalBounds($X)[0]" },
        { "const var K = Content.addKnob(\"K\", 0, 0);", "K.getLocalBounds($X)[2]" },
        { "const var K = Content.addKnob(\"K\", 0, 0);", "(function() { K.setValueNormalized($X); return K.getValue(); })()" },
        { "const var K = Content.addKnob(\"K\", 0, 0);", "(function() { K.setValueNormalized($X); return K.getValueNormalized(); })()" },
        { "const var P = Content.addSliderPack(\"P\", 0, 0);", "(function() { P.setSliderAtIndex(0, $X); return P.getSliderValueAt(0); })()" },
        { "const var P = Content.addSliderPack(\"P\", 0, 0);", "(function() { P.setAllValues($X); return P.getSliderValueAt(5); })()" },
        { "const var P = Content.addSliderPack(\"P\", 0, 0);", "(function() { P.setAllValues([0.5, $X]); return P.getSliderValueAt(1); })()" },
        { "const var P = Content.addSliderPack(\"P\", 0, 0);", "(function() { P.setAllValuesWithUndo([$X, 0.5]); return P.getSliderValueAt(0); })()" },
        { "const var C = Content.addComboBox(\"C\", 0, 0); C.set(\"items\", \"a\\nb\");", "(function() { C.setValue($X); return C.getItemText(); })()" },
        { "const var P = Content.addSliderPack(\"P\", 0, 0);", "(function() { P.set(\"defaultValue\", $X); P.set(\"sliderAmount\", 20); return P.getSliderValueAt(19); })()" },
    });
}

TEST (ScriptNumberText, DefaultValuesRestoredForAbsentControlsReadALongExponentAsZero)
{
    // A preset without the control's value gives it its default value, which a script may
    // have set as text.
    const auto restoreWithoutValues = [] (NumberTextProcessor& p)
    {
        ASSERT_TRUE (p.runOnScriptThread ([&p]
        {
            const auto r = p.getContent().restoreFromPresetTree (juce::ValueTree ("Content"));
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        }));
    };

    expectLongExponentReadsAsZero ({
        { "const var C = Content.addButton(\"C\", 0, 0); C.set(\"defaultValue\", $X); C.setValue(1);", "C.getValue()", restoreWithoutValues },
        { "const var C = Content.addComboBox(\"C\", 0, 0); C.set(\"items\", \"a\\nb\\nc\"); C.set(\"defaultValue\", $X); C.setValue(2);", "C.getValue()", restoreWithoutValues },
        { "const var C = Content.addPanel(\"C\", 0, 0); C.set(\"saveInPreset\", true); C.set(\"defaultValue\", $X); C.setValue(1);", "C.getValue()", restoreWithoutValues },
        { "const var C = Content.addSliderPack(\"C\", 0, 0); C.set(\"defaultValue\", $X); C.setAllValues(0.25);", "C.getSliderValueAt(2)", restoreWithoutValues },
        { "const var C = Content.addKnob(\"C\", 0, 0); C.set(\"defaultValue\", $X); C.setValue(0.5);", "C.getValue()", restoreWithoutValues },
    });
}

TEST (ScriptNumberText, ProcessorReadsOfControlValuesReadALongExponentAsZero)
{
    // The processor reads a control's value as a number for its hosts and modules, whatever
    // the script stored in it.
    const char* setups[] = {
        "const var C = Content.addPanel(\"C\", 0, 0); C.setValue($X);",
        "const var C = Content.addComboBox(\"C\", 0, 0); C.setValue($X);",
        "const var C = Content.addLabel(\"C\", 0, 0); C.setValue($X);",
    };

    for (auto* setup : setups)
    {
        float values[2] = {};

        for (int i = 0; i < 2; ++i)
        {
            NumberTextProcessor p;
            const auto compiled = p.compile (juce::String (setup).replace ("$X", i == 0 ? "\"0\"" : "\"1e4294967306\""));
            ASSERT_TRUE (compiled.wasOk()) << setup << ": " << compiled.getErrorMessage();
            values[i] = p.getComponentValue (0);
        }

        EXPECT_EQ (values[1], values[0]) << setup;
    }
}

TEST (ScriptNumberText, TextInputPlacementAndFontSizeReadALongExponentAsZero)
{
    // A text input's properties come from the script; its place and its font size are read
    // as numbers when the editor is shown.
    const char* properties[] = { "x", "y", "width", "height", "fontSize" };

    for (auto* property : properties)
    {
        juce::String shown[2];

        for (int i = 0; i < 2; ++i)
        {
            NumberTextProcessor p;
            auto* object = new juce::DynamicObject();
            object->setProperty ("x", 10);
            object->setProperty ("y", 20);
            object->setProperty ("width", 100);
            object->setProperty ("height", 30);
            object->setProperty ("fontName", "Default");
            object->setProperty (property, i == 0 ? "0" : "1e4294967306");

            juce::Component parent;
            parent.setSize (400, 300);
            TextInputData input (&p, juce::var (object), {});
            input.show (&parent);
            auto* editor = input.getEditor();
            ASSERT_NE (editor, nullptr) << property;
            shown[i] = editor->getBounds().toString() + " font " + juce::String (editor->getFont().getHeight());
            input.dismiss();
        }

        EXPECT_EQ (shown[1], shown[0]) << property;
    }
}

} // namespace
} // namespace quor
