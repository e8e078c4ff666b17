#include "AutomationTestSupport.h"
#include "core/main_controller/automation/CustomAutomationData.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quor;
using namespace quor::test;

// A stored tree read from XML holds every number as text. JUCE's number reader sums the
// digits of an exponent in an int, so a text such as "1e4294967306" must restore as the text
// "0" does (an unsafe text reads as 0), never as what the wrapped sum gives (1e10).
namespace stored_number_text_tests
{
const char* const hugeExponent = "1e4294967306";

/** A stored XML text with "$" where a number goes, and the reader that restores it into a
    fresh fixture and gives back what the fixture then saves. */
struct Case
{
    const char* name;
    const char* xml;
    std::function<juce::String (AutomationFixture&, const juce::ValueTree&)> restoreAndSave;
};

juce::String restoredWith (const Case& c, const char* number)
{
    AutomationFixture f;
    return c.restoreAndSave (f, juce::ValueTree::fromXml (juce::String (c.xml).replace ("$", number)));
}

juce::String macroRestore (AutomationFixture& f, const juce::ValueTree& stored)
{
    auto* m = f.root->getMacroControlData (0);
    m->loadFromValueTree (stored);
    juce::ValueTree parent ("Processor");
    f.root->saveMacrosToValueTree (parent);
    return toGoldenXml (parent) + " filter=" + juce::String (f.filter->getAttribute (0)) + " gain=" + juce::String (f.gain->getAttribute (0));
}

juce::String midiRestore (AutomationFixture& f, const juce::ValueTree& stored)
{
    f.midi().loadFromValueTree (stored);
    return toGoldenXml (f.midi().saveToValueTree());
}

juce::String mpeRestore (AutomationFixture& f, const juce::ValueTree& stored)
{
    auto* strike = f.add<TestMPEModulator> ("MPEStrikeVelocity");
    auto& mpe = f.midi().getMPEData();
    mpe.loadFromValueTree (stored);
    return toGoldenXml (mpe.saveToValueTree()) + " intensity=" + juce::String (strike->intensity);
}
} // namespace stored_number_text_tests

using namespace stored_number_text_tests;

// The automation restores (a macro and its connection ranges, a MIDI controller's range, an
// MPE modulator's intensity) with one number at a time given as the huge-exponent text.
TEST (StoredNumberText, AutomationRestoresReadAHugeExponentTextAsTheTextZero)
{
    const Case cases[] = {
        { "macro value", R"(<macro name="M" value="$"><controlled_parameter id="Gain1" parameter="0" parameter_name="Gain"/></macro>)", macroRestore },
        { "connection min", R"(<macro name="M" value="64"><controlled_parameter id="Filter1" parameter="0" parameter_name="Frequency" min="$" max="20000.0"/></macro>)", macroRestore },
        { "connection max", R"(<macro name="M" value="64"><controlled_parameter id="Filter1" parameter="0" parameter_name="Frequency" min="20.0" max="$"/></macro>)", macroRestore },
        { "connection low", R"(<macro name="M" value="64"><controlled_parameter id="Filter1" parameter="0" parameter_name="Frequency" low="$" high="500.0"/></macro>)", macroRestore },
        { "connection high", R"(<macro name="M" value="64"><controlled_parameter id="Filter1" parameter="0" parameter_name="Frequency" low="50.0" high="$"/></macro>)", macroRestore },
        { "connection skew", R"(<macro name="M" value="64"><controlled_parameter id="Gain1" parameter="0" parameter_name="Gain" skew="$"/></macro>)", macroRestore },
        { "connection step", R"(<macro name="M" value="64"><controlled_parameter id="Gain1" parameter="0" parameter_name="Gain" step="$"/></macro>)", macroRestore },
        { "controller start", R"(<MidiAutomation><Controller Controller="7" Processor="Filter1" Attribute="Frequency" Start="$" End="1000"/></MidiAutomation>)", midiRestore },
        { "controller end", R"(<MidiAutomation><Controller Controller="7" Processor="Filter1" Attribute="Frequency" Start="0" End="$"/></MidiAutomation>)", midiRestore },
        { "controller skew", R"(<MidiAutomation><Controller Controller="7" Processor="Filter1" Attribute="Frequency" Skew="$"/></MidiAutomation>)", midiRestore },
        { "controller interval", R"(<MidiAutomation><Controller Controller="7" Processor="Filter1" Attribute="Frequency" Interval="$"/></MidiAutomation>)", midiRestore },
        { "MPE intensity", R"(<MPEData Enabled="1"><Processor ID="MPEStrikeVelocity" Intensity="$" SmoothingTime="0"/></MPEData>)", mpeRestore },
    };

    for (const auto& c : cases)
        EXPECT_EQ (restoredWith (c, hugeExponent), restoredWith (c, "0")) << c.name;
}

// A custom automation slot's definition from JSON may give its range numbers as texts.
TEST (StoredNumberText, ACustomAutomationRangeTextWithAHugeExponentReadsAsTheTextZero)
{
    AutomationFixture f;

    auto rangeWith = [&] (const char* definition, const char* number)
    {
        const auto json = juce::String (definition).replace ("$", number);
        CustomAutomationData::Ptr slot (new CustomAutomationData ({}, &f.mc, 0, juce::JSON::parse (json)));
        const auto& r = slot->getRange();
        return juce::String (r.start) + ".." + juce::String (r.end) + " step " + juce::String (r.interval) + " skew " + juce::String (r.skew);
    };

    const char* const definitions[] = {
        R"({"ID": "A", "min": "$", "max": 10, "connections": [{"processorId": "Gain1", "parameterId": "Gain"}]})",
        R"({"ID": "A", "min": -10, "max": "$", "connections": [{"processorId": "Gain1", "parameterId": "Gain"}]})",
        R"({"ID": "A", "min": 0, "max": 100, "stepSize": "$", "connections": [{"processorId": "Gain1", "parameterId": "Gain"}]})",
        R"({"ID": "A", "min": -1, "max": 20000000000, "middlePosition": "$", "connections": [{"processorId": "Gain1", "parameterId": "Gain"}]})",
    };

    for (const char* d : definitions)
        EXPECT_EQ (rangeWith (d, "1e4294967306"), rangeWith (d, "0")) << d;
}
