#include "ContentTestProcessor.h"
#include "scripting/content/ScriptComboBox.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/display/ScriptedControlAudioParameter.h"
#include "quor_test/MessagePump.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <thread>

// What the host sees of the script controls: ranges, defaults, texts and parsing of every
// slider mode, combo box and button, through ScriptedControlAudioParameter.

using namespace quor;
using quor::content_test::ContentTestProcessor;

namespace
{
    /** A knob in the given mode made a host parameter, and the plug-in that holds it. */
    struct ModeKnob
    {
        explicit ModeKnob (const juce::String& modeName)
        {
            const auto ok = p.compile ("const var k = Content.addKnob(\"K\"); k.setMode(\"" + modeName + "\");\n"
                                       "k.set(\"isPluginParameter\", true);\n");
            EXPECT_TRUE (ok.wasOk()) << ok.getErrorMessage();
            addParametersForContent (plugin, p);
            param = dynamic_cast<ScriptedControlAudioParameter*> (plugin.getParameters()[0]);
        }

        float norm (double plain) const { return param->getRange().convertTo0to1 ((float) plain); }
        double plain (float normalised) const { return (double) param->getRange().convertFrom0to1 (normalised); }
        juce::String textFor (double plainValue) const { return param->getText (norm (plainValue), 100); }
        double valueFor (const juce::String& text) const { return plain (param->getValueForText (text)); }

        /** Sets the knob as the host does (from a host thread) and waits. */
        void hostSet (float normalised)
        {
            std::thread host ([&] { param->setValue (normalised); });
            host.join();
        }

        ContentTestProcessor p;
        juce::AudioProcessorGraph plugin;
        ScriptedControlAudioParameter* param = nullptr;
    };

    /** Tolerance of a round trip: one step, or half the text's own resolution where the
        text is coarser (kHz and seconds show one decimal: 100 Hz, 100 ms). */
    double roundTripTolerance (const juce::String& modeName, double plainValue, double step)
    {
        if ((modeName == "Frequency" && plainValue >= 999.5) || (modeName == "Time" && plainValue > 1000.0))
            return 50.0 + step;

        return step;
    }

    const char* allModes[] = { "Frequency", "Decibel", "Time", "TempoSync", "Linear", "Discrete", "Pan", "NormalizedPercentage" };
}

TEST (ScriptControlHostTables, SliderModeRangesDefaultsAndLabels)
{
    // The default value 0 is clamped into the mode's range for the host's default. The modes
    // whose texts carry their unit have no label.
    struct Row { const char* mode; float start, end, interval, valueAtHalf; int steps; float defaultNormalised; const char* label; };
    const Row rows[] = {
        { "Frequency", 20.0f, 20000.0f, 1.0f, 1500.0f, 19980, 0.0f, "" },
        { "Decibel", -100.0f, 0.0f, 0.1f, -18.0f, 1000, 1.0f, " dB" },
        { "Time", 0.0f, 20000.0f, 1.0f, 1000.0f, 20000, 0.0f, "" },
        { "TempoSync", 0.0f, 18.0f, 1.0f, 9.0f, 18, 0.0f, "" },
        { "Linear", 0.0f, 1.0f, 0.01f, 0.5f, 100, 0.0f, "" },
        { "Discrete", 0.0f, 1.0f, 1.0f, 0.5f, 1, 0.0f, "" },
        { "Pan", -100.0f, 100.0f, 1.0f, 0.0f, 200, 0.5f, "" },
        { "NormalizedPercentage", 0.0f, 1.0f, 0.01f, 0.5f, 100, 0.0f, "" },
    };

    for (auto& r : rows)
    {
        ModeKnob k (r.mode);
        ASSERT_NE (k.param, nullptr) << r.mode;
        EXPECT_EQ (k.param->getRange().start, r.start) << r.mode;
        EXPECT_EQ (k.param->getRange().end, r.end) << r.mode;
        EXPECT_FLOAT_EQ (k.param->getRange().interval, r.interval) << r.mode;
        EXPECT_NEAR (k.plain (0.5f), r.valueAtHalf, 1.0e-3 * (r.end - r.start)) << r.mode << ": the centre sits at the middle";
        EXPECT_NEAR (k.param->getNumSteps(), r.steps, 1) << r.mode;
        EXPECT_FLOAT_EQ (k.param->getDefaultValue(), r.defaultNormalised) << r.mode;
        EXPECT_EQ (k.param->getLabel(), r.label) << r.mode;
    }
}

TEST (ScriptControlHostTables, SliderModeTextsBothWays)
{
    struct Row { const char* mode; double value; const char* text; };
    const Row rows[] = {
        { "Frequency", 25.0, "25.0 Hz" },   { "Frequency", 440.0, "440 Hz" },   { "Frequency", 1000.0, "1.0 kHz" },
        { "Frequency", 12500.0, "12.5 kHz" },
        { "Decibel", -18.0, "-18.0" },      { "Decibel", -0.5, "-0.5" },
        { "Time", 500.0, "500ms" },         { "Time", 1500.0, "1.5s" },
        { "TempoSync", 0.0, "1/1" },        { "TempoSync", 5.0, "1/4" },        { "TempoSync", 8.0, "1/8" },
        { "Linear", 0.25, "0.25" },         { "Linear", 1.0, "1.00" },
        { "Discrete", 1.0, "1.0" },
        { "Pan", 50.0, "50R" },             { "Pan", -25.0, "25L" },            { "Pan", 100.0, "100R" },
        { "NormalizedPercentage", 0.5, "50%" }, { "NormalizedPercentage", 0.07, "7%" },
    };

    for (auto& r : rows)
    {
        ModeKnob k (r.mode);
        ASSERT_NE (k.param, nullptr);
        EXPECT_EQ (k.textFor (r.value), r.text) << r.mode << " " << r.value;
        EXPECT_NEAR (k.valueFor (r.text), r.value, 1.0e-3 * juce::jmax (1.0, std::abs (r.value))) << r.mode << " " << r.text;
    }
}

// A host shows a parameter's text with its label after it ("-18.0 dB"). A mode whose
// converter writes its own unit into the text gives no label: its suffix beside the text named
// the unit twice ("440 Hz Hz"), a wrong one ("1.0 kHz Hz", "1.5s ms") or the other side ("50R L",
// the pan label fixed when the parameter was made).
TEST (ScriptControlHostTables, WhatAHostShowsBesideTheTextNamesTheUnitOnceAndReadsBack)
{
    constexpr int gridSize = 33;

    for (auto* modeName : allModes)
    {
        ModeKnob k (modeName);
        ASSERT_NE (k.param, nullptr) << modeName;

        for (int i = 0; i < gridSize; ++i)
        {
            const auto normalised = (float) i / (gridSize - 1);
            const auto text = k.param->getText (normalised, 100);

            for (const auto& shown : { text + k.param->getLabel(), text + " " + k.param->getLabel().trim() })
            {
                const auto read = k.param->readValueFromText (shown.trim());

                if (! read.has_value())
                    ADD_FAILURE() << modeName << ": a host shows '" << shown << "'";
                else
                    EXPECT_EQ (k.param->getText (*read, 100), text) << modeName << ": '" << shown << "'";
            }
        }
    }
}

TEST (ScriptControlHostTables, EveryModeRoundTripsOverAGridWithinOneStep)
{
    constexpr int gridSize = 257;

    for (auto* modeName : allModes)
    {
        ModeKnob k (modeName);
        ASSERT_NE (k.param, nullptr);
        const auto step = (double) k.param->getRange().interval;

        for (int i = 0; i < gridSize; ++i)
        {
            // Grid over the normalised range, snapped to a legal value as the host's setValue does.
            const auto value = (double) k.param->getRange().snapToLegalValue (k.param->getRange().convertFrom0to1 ((float) i / (gridSize - 1)));
            const auto text = k.textFor (value);
            const auto back = k.valueFor (text);
            const auto error = std::abs (back - value);

            EXPECT_LE (error, roundTripTolerance (modeName, value, step) * 1.0001)
                << modeName << ": " << value << " -> \"" << text << "\" -> " << back;
        }
    }
}

TEST (ScriptControlHostTables, UnreadableTextLeavesTheValueAndNumbersAreClamped)
{
    for (auto* modeName : allModes)
    {
        ModeKnob k (modeName);
        ASSERT_NE (k.param, nullptr);
        k.hostSet (0.75f);
        const auto current = k.param->getValue();
        ASSERT_GT (current, 0.0f) << modeName;

        for (auto* bad : { "", "   ", "abc", "kHz", "-", ".", "L", "R", "%", "nan", "inf", "kHz 5" })
            EXPECT_FLOAT_EQ (k.param->getValueForText (bad), current) << modeName << " \"" << bad << "\"";
    }

    // Numbers beyond the range read as its ends.
    struct Clamp { const char* mode; const char* text; float normalised; };
    const Clamp clamps[] = {
        { "Frequency", "99 kHz", 1.0f }, { "Frequency", "-5 Hz", 0.0f }, { "Time", "90s", 1.0f },
        { "Decibel", "12", 1.0f },       { "Decibel", "-1000", 0.0f },  { "Linear", "7", 1.0f },
        { "Linear", "-7", 0.0f },        { "Pan", "500R", 1.0f },       { "Pan", "500L", 0.0f },
        { "NormalizedPercentage", "250%", 1.0f }, { "Discrete", "1e30", 1.0f },
    };

    for (auto& c : clamps)
    {
        ModeKnob k (c.mode);
        EXPECT_FLOAT_EQ (k.param->getValueForText (c.text), c.normalised) << c.mode << " " << c.text;
    }

    // The host's own out-of-range and non-finite values land on the range.
    ModeKnob k ("Frequency");
    k.hostSet (1.5f);
    EXPECT_EQ ((double) k.p.component ("K")->getValue(), 20000.0);
    k.hostSet (-3.0f);
    EXPECT_EQ ((double) k.p.component ("K")->getValue(), 20.0);
}

// What a host's text field hands a parameter is what the user typed. Each mode reads back the
// text it shows at every step of a grid (with blanks around it, and a plain number also with
// the label a host shows beside it) to a value that shows the same text, and refuses any other
// text: the modes with a value converter read the number at the start of any text ("12 dB dB"
// as 12, "3,5" as 3, "6 dB" as 6 Hz), and the host set that.
TEST (ScriptControlHostTables, EveryModeReadsOnlyTheTextsItShows)
{
    constexpr int gridSize = 65;
    const juce::StringArray textsThatNameNoValue { "", "  ", "loud", "nan", "inf", "-", ".", "12 dB dB", "3,5", "0x10", "1e",
                                                   "++1", "6 %dB", "1 2", "5 Hz Hz", "5 kHz kHz", "5ms ms", "5s s", "50L L",
                                                   "50LR", "50%%", "Invalid", "1/4 1/4", "5 Hzz", "-50L", "+50R" };
    // Units of the other modes: a number with one of them names no value of this mode.
    const std::vector<std::pair<const char*, juce::StringArray>> foreignUnits {
        { "Frequency", { "6 dB", "6 ms", "6%", "6L", "6s" } },  { "Decibel", { "6 Hz", "6 ms", "6%", "6R" } },
        { "Time", { "6 Hz", "6 dB", "6%", "6L" } },             { "TempoSync", { "6 Hz", "6", "1/4 ms" } },
        { "Linear", { "6 Hz", "6 dB", "6%" } },                 { "Discrete", { "6 Hz", "6 ms" } },
        { "Pan", { "6 Hz", "6 dB", "6%", "6 ms" } },            { "NormalizedPercentage", { "6 Hz", "6 dB", "6L", "6 ms" } },
    };

    for (const auto& [modeName, foreign] : foreignUnits)
    {
        ModeKnob k (modeName);
        ASSERT_NE (k.param, nullptr) << modeName;
        const auto label = k.param->getLabel();
        const auto numberLabelled = ! juce::StringArray { "Frequency", "Time", "TempoSync", "Pan", "NormalizedPercentage" }.contains (modeName);

        for (int i = 0; i < gridSize; ++i)
        {
            const auto normalised = (float) i / (gridSize - 1);
            const auto text = k.param->getText (normalised, 100);
            juce::StringArray forms { text, " " + text + " " };

            if (numberLabelled && label.isNotEmpty())
                forms.addArray ({ text + label, text + " " + label.trim() });

            for (const auto& form : forms)
            {
                const auto read = k.param->readValueFromText (form);
                ASSERT_TRUE (read.has_value()) << modeName << ": its own text '" << form << "' is refused";
                EXPECT_EQ (k.param->getText (*read, 100), text) << modeName << ": '" << form << "'";
            }
        }

        for (const auto& text : textsThatNameNoValue)
            EXPECT_FALSE (k.param->readValueFromText (text).has_value()) << modeName << ": '" << text << "'";

        for (const auto& text : foreign)
            EXPECT_FALSE (k.param->readValueFromText (text).has_value()) << modeName << ": '" << text << "'";
    }
}

TEST (ScriptControlHostTables, ComboBoxItemsMaxAndHostStepsAgree)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var a = Content.addComboBox(\"A\"); a.set(\"items\", \"Soft\\nHard\\n\\n  \\nTube\");\n"
                            "a.set(\"isPluginParameter\", true);\n"
                            "const var b = Content.addComboBox(\"B\"); b.set(\"items\", \"One\\nTwo\");\n"
                            "b.addItem(\"\"); b.addItem(\"Three\"); b.addItem(\"   \"); b.set(\"isPluginParameter\", true);\n").wasOk());

    juce::AudioProcessorGraph plugin;
    addParametersForContent (plugin, p);
    ASSERT_EQ (plugin.getParameters().size(), 2);

    struct Row { const char* name; juce::StringArray items; };
    const Row rows[] = { { "A", { "Soft", "Hard", "Tube" } }, { "B", { "One", "Two", "Three" } } };

    for (int i = 0; i < 2; ++i)
    {
        auto* param = dynamic_cast<ScriptedControlAudioParameter*> (plugin.getParameters()[i]);
        auto* box = dynamic_cast<ScriptComboBox*> (p.component (rows[i].name));
        const auto n = rows[i].items.size();

        EXPECT_EQ (box->getItemList(), rows[i].items) << rows[i].name;
        EXPECT_EQ ((int) box->getPropertyValue ("max"), n) << rows[i].name << ": max counts items, blank lines are none";
        EXPECT_EQ ((int) box->getPropertyValue ("min"), 1);
        EXPECT_EQ (param->getNumSteps(), n) << rows[i].name;
        EXPECT_EQ (param->getRange().start, 1.0f);
        EXPECT_EQ (param->getRange().end, (float) n);

        for (int item = 1; item <= n; ++item)
        {
            const auto x = param->getRange().convertTo0to1 ((float) item);
            EXPECT_EQ (param->getText (x, 100), rows[i].items[item - 1]) << rows[i].name << " item " << item;
            EXPECT_FLOAT_EQ (param->getValueForText (rows[i].items[item - 1]), x);

            std::thread host ([&] { param->setValue (x); });
            host.join();
            EXPECT_EQ ((int) box->getValue(), item);
            EXPECT_EQ (box->getItemText(), rows[i].items[item - 1]);
        }

        EXPECT_FLOAT_EQ (param->getValueForText ("Nope"), param->getValue()) << "an unknown item changes nothing";
        EXPECT_FLOAT_EQ (param->getValueForText ("soft"), param->getValue()) << "items match exactly";
    }
}

TEST (ScriptControlHostTables, ButtonsToggleMomentaryAndRadioGroups)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("const var t = Content.addButton(\"Toggle\"); t.set(\"isPluginParameter\", true);\n"
                            "const var m = Content.addButton(\"Push\"); m.set(\"isMomentary\", 1); m.set(\"isPluginParameter\", true);\n"
                            "const var a = Content.addButton(\"A\"); a.set(\"radioGroup\", 4); a.set(\"isPluginParameter\", true);\n"
                            "const var b = Content.addButton(\"B\"); b.set(\"radioGroup\", 4); b.set(\"isPluginParameter\", true);\n").wasOk());

    juce::AudioProcessorGraph plugin;
    addParametersForContent (plugin, p);
    ASSERT_EQ (plugin.getParameters().size(), 4);
    auto param = [&] (int i) { return dynamic_cast<ScriptedControlAudioParameter*> (plugin.getParameters()[i]); };
    auto hostSet = [&] (int i, float v) { std::thread host ([&] { param (i)->setValue (v); }); host.join(); };
    auto value = [&] (const char* name) { return (int) p.component (name)->getValue(); };

    EXPECT_EQ ((int) p.component ("Push")->getPropertyValue ("isMomentary"), 1);
    EXPECT_EQ ((int) p.component ("Toggle")->getPropertyValue ("isMomentary"), 0);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (param (i)->getNumSteps(), 2);
        EXPECT_EQ (param (i)->getText (0.0f, 100), "Off");
        EXPECT_EQ (param (i)->getText (1.0f, 100), "On");
        EXPECT_FLOAT_EQ (param (i)->getValueForText ("On"), 1.0f);
        EXPECT_FLOAT_EQ (param (i)->getValueForText ("Off"), 0.0f);
        EXPECT_EQ (param (i)->isMetaParameter(), i >= 2) << "a radio button changes the others of its group";
    }

    // Toggle and momentary: on and off from the host, each press arriving as a value.
    for (int i : { 0, 1 })
    {
        const char* name = i == 0 ? "Toggle" : "Push";
        hostSet (i, 1.0f);
        EXPECT_EQ (value (name), 1) << name;
        EXPECT_FLOAT_EQ (param (i)->getValueForText ("maybe"), 1.0f) << "unreadable text keeps the state";
        hostSet (i, 0.0f);
        EXPECT_EQ (value (name), 0) << name;
        hostSet (i, 0.7f);
        EXPECT_EQ (value (name), 1) << name << ": snapped to the nearer state";
    }

    // Radio group: pressing one member from the host clears the other.
    hostSet (2, 1.0f);
    EXPECT_EQ (value ("A"), 1);
    hostSet (3, 1.0f);
    EXPECT_EQ (value ("B"), 1);
    EXPECT_EQ (value ("A"), 0) << "the host's press of B released A";
}

TEST (ScriptControlHostTables, RangeMethodsReportOutsideRangeStyle)
{
    content_test::ErrorLog log;
    ContentTestProcessor p;
    const auto compiled = p.compile ("const var k = Content.addKnob(\"K\");\n"
                            "const var lo = k.getMinValue(); const var hi = k.getMaxValue(); const var inside = k.contains(0.5);\n"
                            "k.setMinValue(0.3); k.setMaxValue(0.6); const var after = 1;\n"
                            "const var l = Content.addLabel(\"L\");\n");
    ASSERT_TRUE (compiled.wasOk()) << "soft errors do not stop the script: " << compiled.getErrorMessage();

    EXPECT_EQ ((double) p.eval ("lo"), 0.0);
    EXPECT_EQ ((double) p.eval ("hi"), 1.0);
    EXPECT_FALSE ((bool) p.eval ("inside"));
    EXPECT_EQ ((int) p.eval ("after"), 1);
    EXPECT_EQ (dynamic_cast<ScriptSlider*> (p.component ("K"))->getRangeMinValue(), 0.0) << "not stored outside Range style";

    for (auto* name : { "getMinValue", "getMaxValue", "contains", "setMinValue", "setMaxValue" })
        EXPECT_TRUE (log.contains (juce::String (name) + "() can only be called on sliders in 'Range' mode.")) << name;

    // A label's editable state is fixed after onInit.
    p.eval ("l.setEditable(false)");
    EXPECT_TRUE ((bool) p.component ("L")->getPropertyValue ("editable"));
    EXPECT_TRUE (log.contains ("the editable state of a label can't be changed after onInit()"));
}

// A host's normalised value past an end of the contract, an infinity included, lands at that end
// for every kind of control, and its text is the text of that end; NaN lands at 0. +inf landed at
// 0 (a knob at its bottom, a button off) where JUCE's controller side puts it at 1, so the sound
// and the saved state disagreed with what the host showed.
TEST (ScriptControlHostTables, ValuesPastTheEndsLandAtThoseEndsForEveryKindOfControl)
{
    juce::String script;

    for (auto* modeName : allModes)
        script << "Content.addKnob(\"" << modeName << "\").setMode(\"" << modeName << "\");\n";

    script << "const var c = Content.addComboBox(\"Box\"); c.set(\"items\", \"Soft\\nHard\\nTube\");\n"
              "Content.addButton(\"Button\");\n";

    juce::StringArray names (allModes, (int) std::size (allModes));
    names.addArray ({ "Box", "Button" });

    for (const auto& name : names)
        script << "Content.getComponent(\"" << name << "\").set(\"isPluginParameter\", true);\n";

    ContentTestProcessor p;
    const auto ok = p.compile (script);
    ASSERT_TRUE (ok.wasOk()) << ok.getErrorMessage();
    juce::AudioProcessorGraph plugin;
    addParametersForContent (plugin, p);
    ASSERT_EQ (plugin.getParameters().size(), names.size());

    const std::pair<float, float> cases[] = {
        { std::numeric_limits<float>::infinity(), 1.0f }, { 1.5f, 1.0f }, { 1.0e30f, 1.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f }, { -0.5f, 0.0f }, { -1.0e30f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    for (int i = 0; i < names.size(); ++i)
    {
        auto* param = dynamic_cast<ScriptedControlAudioParameter*> (plugin.getParameters()[i]);
        ASSERT_NE (param, nullptr) << names[i];

        for (const auto& [sent, landing] : cases)
        {
            // From the other end, so that landing there is a change.
            // The values by copy: a structured binding is no variable a C++17 lambda can capture.
            std::thread away ([param, from = 1.0f - landing] { param->setValue (from); });
            away.join();
            std::thread host ([param, value = sent] { param->setValue (value); });
            host.join();

            EXPECT_EQ (param->getValue(), landing) << names[i] << " sent " << sent;
            EXPECT_EQ (param->getText (sent, 100), param->getText (landing, 100)) << names[i] << " sent " << sent;
        }
    }
}
