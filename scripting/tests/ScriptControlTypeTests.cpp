/*
 * Runs short scripts that create knobs, buttons, labels and combo boxes, then checks the
 * properties, values and saved state those controls end up with. A test compiles its script in a
 * ContentTestProcessor of its own, so no state passes from one test to the next. The control is
 * then fetched by its script name and cast to its concrete type where more than the base class is
 * needed. Results that only the script sees are kept in script constants and read back with eval()
 * after the compile. Host parameters exist only once addParametersForContent() has run on the
 * compiled content.
 */
#include "ContentTestProcessor.h"
#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptComboBox.h"
#include "scripting/content/ScriptLabel.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/display/ScriptedControlAudioParameter.h"

using namespace quor;
using quor::content_test::ContentTestProcessor;

namespace
{
    // Converts through juce::var, so integer and floating-point properties compare alike; texts
    // such as the suffix are read with toString() instead.
    double prop (ScriptComponent* c, const char* id) { return (double) c->getPropertyValue (id); }
}

// Covers the modes that differ from a new knob's own "Linear" mode, which is checked below through
// an unknown mode name.
TEST (ScriptSliderModes, ModeTableOnANewKnob)
{
    // The middle is the plain value at the slider's centre, not a normalised one: 1500 Hz for a
    // range of 20 to 20000. The Pan suffix depends on the knob's value when the mode is set: a new
    // knob gives "L", one holding 10 gives "R".
    struct Row { const char* mode; double min, max, step, middle; const char* suffix; };
    const Row rows[] = {
        { "Frequency", 20, 20000, 1, 1500, " Hz" },
        { "Decibel", -100, 0, 0.1, -18, " dB" },
        { "Time", 0, 20000, 1, 1000, " ms" },
        { "TempoSync", 0, 18, 1, 9, "" },
        { "Discrete", 0, 1, 1, 0.5, "" },
        { "Pan", -100, 100, 1, 0, "L" },
        { "NormalizedPercentage", 0, 1, 0.01, 0.5, "%" },
    };

    for (auto& r : rows)
    {
        // A new processor for each row, so that the range left by one mode can't influence the
        // next.
        ContentTestProcessor p;
        ASSERT_TRUE (p.compile (juce::String ("const var k = Content.addKnob(\"K\"); k.setMode(\"") + r.mode + "\");").wasOk());
        auto* k = dynamic_cast<ScriptSlider*> (p.component ("K"));
        EXPECT_EQ (prop (k, "min"), r.min) << r.mode;
        EXPECT_EQ (prop (k, "max"), r.max) << r.mode;
        // Steps such as 0.1 and 0.01 have no exact binary form, so the step and the middle get a
        // tolerance while the ends must match exactly.
        EXPECT_NEAR (prop (k, "stepSize"), r.step, 1e-12) << r.mode;
        EXPECT_NEAR (prop (k, "middlePosition"), r.middle, 1e-6) << r.mode;
        EXPECT_EQ (k->getPropertyValue ("suffix").toString(), r.suffix) << r.mode;
        EXPECT_EQ (k->getPropertyValue ("mode").toString(), r.mode);
        // The mode index is the position in getModeNames(), so reordering that list changes what
        // an index means.
        EXPECT_EQ (k->getModeIndex(), ScriptSlider::getModeNames().indexOf (r.mode));
    }
}

// A mode brings its own range only while the script has set none; a range that came from an
// earlier mode doesn't count as the script's.
TEST (ScriptSliderModes, AScriptRangeIsKeptAcrossModes)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var a = Content.addKnob(\"A\"); a.setRange(0, 10, 1); a.setMode(\"Frequency\");\n"
                            "const var b = Content.addKnob(\"B\"); b.setMode(\"Decibel\"); b.setMode(\"Time\");\n"
                            "const var c = Content.addKnob(\"C\"); c.setMode(\"NoSuchMode\");\n"
                            "const var d = Content.addKnob(\"D\"); d.setValue(10); d.setMode(\"Pan\");\n"
                            "const var e = Content.addKnob(\"E\"); e.set(\"max\", 5000); e.set(\"mode\", \"Frequency\");\n").wasOk());

    auto* a = p.component ("A");
    EXPECT_EQ (prop (a, "max"), 10.0);
    EXPECT_EQ (a->getPropertyValue ("mode").toString(), "Frequency");

    // Decibel's maximum of 0 gives way to Time's 20000, and the suffix and middle follow.
    auto* b = p.component ("B");
    EXPECT_EQ (prop (b, "max"), 20000.0);
    EXPECT_EQ (b->getPropertyValue ("suffix").toString(), " ms");
    EXPECT_NEAR (prop (b, "middlePosition"), 1000.0, 1e-6);

    // An unknown mode name doesn't stop the script and leaves the knob at "Linear", index 4.
    auto* c = dynamic_cast<ScriptSlider*> (p.component ("C"));
    EXPECT_EQ (c->getModeIndex(), 4);
    EXPECT_EQ (c->getPropertyValue ("mode").toString(), "Linear");

    EXPECT_EQ (p.component ("D")->getPropertyValue ("suffix").toString(), "R");

    // Properties from an object: the mode goes first, whatever the order of the keys.
    ContentTestProcessor q;
    ASSERT_TRUE (q.compile ("const var k = Content.addKnob(\"K\");\n"
                            "Content.setPropertiesFromJSON(\"K\", {\"max\": 5000, \"mode\": \"Frequency\"});").wasOk());
    // The minimum of 20 comes from the mode and the maximum of 5000 from the object: the mode sets
    // 20 to 20000 first, then "max" replaces the upper end.
    EXPECT_EQ (prop (q.component ("K"), "max"), 5000.0);
    EXPECT_EQ (prop (q.component ("K"), "min"), 20.0);
}

TEST (ScriptSliderModes, MiddleNormalisedDefaultAndRangeStyle)
{
    ContentTestProcessor p;
    // The order of the script's lines matters, as k is changed step by step and each constant
    // captures one stage. The middle of -1 must be in place before setValueNormalized(0.5),
    // because a middle still at 0.25 would give 0.25 instead of 0.5.
    ASSERT_TRUE (p.compile ("const var k = Content.addKnob(\"K\"); k.setValue(0.25);\n"
                            "const var n1 = k.getValueNormalized();\n"
                            "k.setMidPoint(0.25);\n"
                            "const var n2 = k.getValueNormalized();\n"
                            "k.setMidPoint(0); const var m = k.get(\"middlePosition\");\n"
                            "k.setMidPoint(-1); const var m2 = k.get(\"middlePosition\");\n"
                            "k.setValueNormalized(0.5); const var v = k.getValue();\n"
                            "k.set(\"defaultValue\", 5); const var d1 = k.get(\"defaultValue\");\n"
                            "k.set(\"defaultValue\", 1e-40); const var d2 = k.get(\"defaultValue\");\n"
                            "const var flat = Content.addKnob(\"Flat\"); flat.setRange(1, 1, 0.1); const var n3 = flat.getValueNormalized();\n"
                            "const var r = Content.addKnob(\"R\"); r.setStyle(\"Range\"); r.setMinValue(0.2); r.setMaxValue(0.8);\n"
                            "const var c1 = r.contains(0.5); const var c2 = r.contains(0.8); const var c3 = k.contains(0.5);\n"
                            "const var mods = k.createModifiers(); k.setModifiers(mods.TextInput, mods.shiftDown + mods.cmdDown);\n").wasOk());

    EXPECT_NEAR ((double) p.eval ("n1"), 0.25, 1e-12);
    // With the middle moved onto the value 0.25, the same value now sits at half the travel.
    EXPECT_NEAR ((double) p.eval ("n2"), 0.5, 1e-12);
    // A middle of 0 lies on the start of the range 0 to 1 and is replaced by the centre, 0.5,
    // whereas -1 is stored as it is and makes the mapping linear.
    EXPECT_EQ ((double) p.eval ("m"), 0.5);
    EXPECT_EQ ((double) p.eval ("m2"), -1.0);
    EXPECT_EQ ((double) p.eval ("v"), 0.5);
    // The default is clamped into the range, 5 to 1, and a value as tiny as 1e-40 becomes 0.
    EXPECT_EQ ((double) p.eval ("d1"), 1.0);
    EXPECT_EQ ((double) p.eval ("d2"), 0.0);
    // A range of no width has no position to compute, so the normalised value is 0.
    EXPECT_EQ ((double) p.eval ("n3"), 0.0);
    EXPECT_TRUE ((bool) p.eval ("c1"));
    // The upper end, 0.8, belongs to the range. c3 is false although 0.5 lies within k's limits,
    // because k isn't in Range style.
    EXPECT_TRUE ((bool) p.eval ("c2"));
    EXPECT_FALSE ((bool) p.eval ("c3"));
    EXPECT_EQ ((int) p.component ("K")->getPropertyValue ("middlePosition"), -1);
    // Modifier flags combine by addition, and the sum is stored under the action's name.
    EXPECT_EQ ((int) dynamic_cast<ScriptSlider*> (p.component ("K"))->getModifiersObject()["TextInput"], 3);

    auto* r = dynamic_cast<ScriptSlider*> (p.component ("R"));
    EXPECT_EQ (r->getSliderStyle(), 9);
    const auto saved = r->saveToValueTree();
    EXPECT_EQ ((double) saved["rangeMin"], 0.2);
    // The two range values are saved for a knob in Range style only.
    EXPECT_FALSE (p.component ("K")->saveToValueTree().hasProperty ("rangeMin"));
    // The tree has no range values, so loading it must reset 0.2 and 0.8 to 0 and 1 rather than
    // keep them.
    r->loadFromValueTree (juce::ValueTree ("Control", { { "type", "ScriptSlider" }, { "id", "R" }, { "value", 0 } }));
    EXPECT_EQ (r->getRangeMinValue(), 0.0);
    EXPECT_EQ (r->getRangeMaxValue(), 1.0);
}

TEST (ScriptSliderModes, HostTextsFollowTheMode)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var f = Content.addKnob(\"F\"); f.setMode(\"Frequency\"); f.set(\"isPluginParameter\", true);\n"
                            "const var t = Content.addKnob(\"T\"); t.setMode(\"Time\"); t.set(\"isPluginParameter\", true);\n").wasOk());

    juce::AudioProcessorGraph plugin;
    addParametersForContent (plugin, p);
    auto* f = dynamic_cast<ScriptedControlAudioParameter*> (plugin.getParameters()[0]);
    ASSERT_NE (f, nullptr);
    EXPECT_NEAR (f->getRange().convertFrom0to1 (0.5f), 1500.0f, 1.0f) << "the centre of the frequency mode";
    EXPECT_TRUE (f->getText (f->getRange().convertTo0to1 (1000.0f), 100).contains ("kHz") || f->getText (f->getRange().convertTo0to1 (1000.0f), 100).contains ("Hz"));
    // Both sides are turned back into Hz before the comparison. A text in kHz shows one decimal,
    // so rounding alone can move a value by 50 Hz, which the tolerance of 60 allows.
    EXPECT_NEAR (f->getRange().convertFrom0to1 (f->getValueForText (f->getText (0.3f, 100))), f->getRange().convertFrom0to1 (0.3f), 60.0f)
        << "text and value round trip within the text's resolution";
}

TEST (ScriptControlTypes, ButtonLabelAndComboBox)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var b = Content.addButton(\"B\");\n"
                            "const var l = Content.addLabel(\"L\"); l.setEditable(false);\n"
                            "const var c = Content.addComboBox(\"C\"); c.set(\"items\", \"A\\nB\\n\\nC\");\n"
                            "const var x = Content.addComboBox(\"X\"); x.addItem(\"X\"); x.addItem(\"\"); x.addItem(\"   \");\n"
                            "const var u = Content.addComboBox(\"U\"); u.set(\"useCustomPopup\", true);\n"
                            "u.set(\"items\", \"**Header\\nFilters::Low\\n___\\nFilters::High\"); u.setValue(2);\n"
                            "const var uText = u.getItemText();\n").wasOk());

    // With the custom popup, the header and separator lines take no number and the "Filters::"
    // prefix is dropped, so value 2 is "High", the fourth line.
    EXPECT_EQ (p.eval ("uText").toString(), "High");

    auto* b = p.component ("B");
    EXPECT_FALSE (b->getAllPropertyNames().contains ("min"));
    EXPECT_FALSE (b->getAllPropertyNames().contains ("max"));
    EXPECT_EQ (b->getPropertyOptions ("mouseCursor").size(), 20);
    EXPECT_EQ (b->getPropertyOptions ("mouseCursor")[0], "ParentCursor");
    // The position needs four numbers; with two, the compile itself fails.
    EXPECT_TRUE (p.compile ("const var b = Content.addButton(\"B\"); b.setPopupData({}, [10, 20]);").failed());
    EXPECT_TRUE (p.compile ("const var b = Content.addButton(\"B\"); b.setPopupData({}, [10, 20, 30, 40]);").wasOk());
    EXPECT_EQ (dynamic_cast<ScriptButton*> (b)->getPopupPosition(), juce::Rectangle<int> (10, 20, 30, 40));

    auto* l = p.component ("L");
    EXPECT_FALSE ((bool) l->getPropertyValue ("editable"));
    l->setValue (5);
    EXPECT_EQ (l->getValue().toString(), "L") << "a number is not a text";
    l->setValue ("5");
    EXPECT_EQ (l->getValue().toString(), "5");
    // A tree without a value empties the label instead of keeping "5" or going back to its name.
    l->loadFromValueTree (juce::ValueTree ("Control"));
    EXPECT_EQ (l->getValue().toString(), "");

    auto* c = dynamic_cast<ScriptComboBox*> (p.component ("C"));
    EXPECT_EQ (c->getItemList().size(), 3);
    EXPECT_EQ ((int) c->getPropertyValue ("max"), 3);
    c->setValue (3);
    EXPECT_EQ (c->getItemText(), "C");
    // One past the last item gives a placeholder text, while 0, meaning nothing chosen, gives an
    // empty one.
    c->setValue (4);
    EXPECT_EQ (c->getItemText(), "No options");
    c->setValue (0);
    EXPECT_EQ (c->getItemText(), "");

    auto* x = dynamic_cast<ScriptComboBox*> (p.component ("X"));
    EXPECT_EQ (x->getItemList().size(), 1);
    EXPECT_EQ ((int) x->getPropertyValue ("max"), 1) << "blank names add no step";
    EXPECT_EQ ((int) x->getPropertyValue ("min"), 1);

}

TEST (ScriptControlTypes, ComboBoxItemsComeFirstAndAddItemAppendsALine)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var a = Content.addComboBox(\"A\");\n"
                            "Content.setPropertiesFromJSON(\"A\", {\"max\": 7, \"items\": \"One\\nTwo\"});\n"
                            "const var b = Content.addComboBox(\"B\"); b.addItem(\"X\");\n"
                            "const var c = Content.addComboBox(\"C\"); c.set(\"items\", \"P\\nQ\"); c.addItem(\"" + juce::String::repeatedString ("n", 200) + "\");\n").wasOk());

    // Applied in key order, "items" would come last and set the maximum to its count, 2.
    EXPECT_EQ ((int) p.component ("A")->getPropertyValue ("max"), 7) << "items applied first, so the stored max wins";

    auto* b = dynamic_cast<ScriptComboBox*> (p.component ("B"));
    // addItem() puts a line break before the name even when the list is empty; the blank first
    // line is no item, so the count stays 1.
    EXPECT_EQ (b->getPropertyValue ("items").toString(), "\nX");
    EXPECT_EQ (b->getItemList(), juce::StringArray { "X" });
    EXPECT_EQ ((int) b->getPropertyValue ("min"), 1);
    EXPECT_EQ ((int) b->getPropertyValue ("max"), 1);

    auto* c = dynamic_cast<ScriptComboBox*> (p.component ("C"));
    EXPECT_EQ (c->getItemList().size(), 3);
    EXPECT_EQ (c->getItemList()[2].length(), 128) << "names keep their first 128 characters";
    EXPECT_EQ ((int) c->getPropertyValue ("max"), 3);
}

TEST (ScriptControlTypes, RefusedPopupPositionKeepsTheData)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var b = Content.addButton(\"B\"); b.setPopupData({\"Type\": \"Keyboard\"}, [1, 2, 3, 4]);").wasOk());
    auto* b = dynamic_cast<ScriptButton*> (p.component ("B"));
    EXPECT_EQ (b->getPopupPosition(), juce::Rectangle<int> (1, 2, 3, 4));

    // Three numbers make no rectangle. The new data replaces "Keyboard" all the same, and the
    // earlier position 1, 2, 3, 4 is not kept.
    p.eval ("b.setPopupData({\"Type\": \"Tile\"}, [10, 10, 200])");
    EXPECT_EQ (b->getPopupData()["Type"].toString(), "Tile") << "the data of the refused call stays stored";
    EXPECT_TRUE (b->getPopupPosition().isEmpty()) << "with the empty rectangle";
}
