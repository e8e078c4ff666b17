// Every place that writes or reads a number in printf's or strtod's notation gives, under a
// host's locale with a decimal comma (LC_NUMERIC de_DE.UTF-8), what it gives under the "C"
// locale: the script API's texts, the web view's zoom, a script error's buffer figures, a
// model file's weights, the favourites check, a typed range and the node literals.
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/RangeComponent.h"
#include "components/presets/PresetFavoritesReader.h"
#include "dsp_library/neural/ModelJson.h"
#include "nodeflow/core/TypedValue.h"
#include "scripting/api_objects/EngineConversions.h"
#include "scripting/content/WebViewData.h"
#include "scripting_base/engine/ScriptErrorText.h"
#include "tools/text/NumberText.h"

#include "quor_test/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace nodeflow::number_text_callers_tests
{
namespace
{
using namespace quor;
namespace ids = PropertyIds;

/** What a typed text does to a range editor over a fresh 0..1 knob: its outcome and the
    range it leaves. */
juce::String typedRange (RangeComponent::Zone zone, const juce::String& text)
{
    // The network, its knob and the editor are built anew on each call, so no outcome depends on
    // an earlier row or on the locale pass before it.
    graphtest::TestNetwork t;
    const auto parameter = t.node ("g1")->getValueTree().getChildWithName (ids::Parameters).getChild (0);
    // A juce::ValueTree is a handle to shared data, so this non-const copy writes to the same
    // parameter that the const handle reads back at the end.
    auto p = parameter;
    p.setProperty (ids::MinValue, 0.0, nullptr);
    p.setProperty (ids::MaxValue, 1.0, nullptr);
    p.setProperty (ids::SkewFactor, 1.0, nullptr);

    // Declared before the knob and the editor, so it is destroyed after both of them.
    juce::Component parent;
    ParameterSlider knob (t.node ("g1"), 0);
    parent.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 128, 48);
    knob.setNormalisableRange ({ 0.0, 1.0 });
    RangeComponent editor (knob, true);

    // A refusal is told in the outcome, not in an alert window.
    const auto shown = RangeComponent::showRefusal;
    // The hook belongs to the class and not to this editor, so the old one is put back as soon as
    // the text has been applied.
    RangeComponent::showRefusal = [] (const juce::String&) {};
    const auto r = editor.applyText (zone, text);
    RangeComponent::showRefusal = shown;

    // The range is written after a refusal too, so a text that is refused but still moves a limit
    // gives a different outcome.
    return (r.wasOk() ? juce::String ("applied") : r.getErrorMessage()) + " | " + parameter[ids::MinValue].toString() + " "
           + parameter[ids::MaxValue].toString() + " " + parameter[ids::SkewFactor].toString();
}

// Gives the parsed weights as one line of JSON, or the parser's message, so that a refusal can be
// compared between locales just like a success.
juce::String modelNumbers (const juce::String& json)
{
    juce::var parsed;
    const auto r = neural::ModelJson::parse (json, parsed);
    return r.wasOk() ? juce::JSON::toString (parsed, true) : r.getErrorMessage();
}

// Gives the number of entries read, as in "read 1", or the reader's error.
juce::String favourites (const std::string& text)
{
    const auto r = PresetFavoritesReader::read (text.data(), text.size(), 100);
    return r.error.isEmpty() ? "read " + juce::String ((int) r.entries.size()) : r.error;
}

juce::String fixedInErrorText (double value, int decimals)
{
    ScriptErrorText text;
    text.appendFixed (value, decimals);
    return text.toString();
}

// Gives the value with 17 decimals and the number of characters used. The count matters: for "
// -0.25e1 dB", a reader that wants a decimal comma stops at the point after 4 characters, while a
// full read takes 9, two spaces and seven characters of number.
juce::String numberTextRead (const char* text)
{
    const char* end = nullptr;
    const auto value = number_text::read (text, &end);
    return juce::String (value, 17) + " after " + juce::String ((int) (end - text));
}

// The outcome is a function and not a stored text because each row is run twice, once under each
// locale.
struct Row
{
    const char* caller;
    std::function<juce::String()> outcome;
};

std::vector<Row> rows()
{
    // juce::Time counts months from 0, so this is 29 February 2024, 13:05:07.250, and the last
    // argument makes it UTC, which keeps the machine's time zone out of the texts.
    const juce::Time moment (2024, 1, 29, 13, 5, 7, 250, false);
    using Zone = RangeComponent::Zone;

    // The test checks rows 0, 2, 4, 12 and 16 by index, so new rows belong at the end, or those
    // indices must move with them. The two date rows capture the moment by value because they run
    // after this function has returned.
    return {
        { "number_text::toString %g", [] { return number_text::toString (0.5, number_text::Notation::general, 6); } },
        { "number_text::read", [] { return numberTextRead ("  -0.25e1 dB"); } },
        { "EngineConversions::doubleToString fixed", [] { return EngineConversions::doubleToString (-1234.5678, 3); } },
        { "EngineConversions::doubleToString %g", [] { return EngineConversions::doubleToString (1.5e-7, 0); } },
        { "EngineConversions::doubleToString, cut at 511", [] { return EngineConversions::doubleToString (1e300, 300); } },
        { "EngineConversions::formatIso8601, dividers", [=] { return EngineConversions::formatIso8601 (moment, true); } },
        { "EngineConversions::formatIso8601, none", [=] { return EngineConversions::formatIso8601 (moment, false); } },
        { "WebViewData::buildZoomScript", [] { return WebViewData::buildZoomScript (true, 0.8333333333, 0, 0); } },
        { "ScriptErrorText::appendFixed", [] { return fixedInErrorText (0.125, 3); } },
        { "ModelJson::parse", [] { return modelNumbers (R"({"w": [0.25, -1.5e-3, 3.0E+2, 1e-320, 2.5e308, 7, 12345678901234567890]})"); } },
        { "PresetFavoritesReader::read, out of range", [] { return favourites (R"({"A":{"Favorite":true,"Rating":1.5e400}})"); } },
        { "PresetFavoritesReader::read, a fraction", [] { return favourites (R"({"A":{"Favorite":true,"Rating":0.5}})"); } },
        { "RangeComponent::applyText, middle", [] { return typedRange (Zone::Skew, "0.25"); } },
        { "RangeComponent::applyText, unit", [] { return typedRange (Zone::Max, "0.75 dB"); } },
        { "RangeComponent::applyText, comma", [] { return typedRange (Zone::Max, "0,75"); } },
        { "RangeComponent::applyText, beyond", [] { return typedRange (Zone::Min, "1.5e309"); } },
        { "TypedValue::toDisplayText, whole", [] { return sigex::TypedValue (1e20).toDisplayText(); } },
        { "TypedValue::toDisplayText, fraction", [] { return sigex::TypedValue (0.25).toDisplayText(); } },
        { "TypedValue::toLiteralText", [] { return sigex::TypedValue::toLiteralText (12.0004, sigex::TypedValue::Double); } },
    };
}

TEST (NumberTextCallers, EveryCallerGivesTheCLocaleOutcomeUnderADecimalComma)
{
    const auto table = rows();
    std::vector<juce::String> inC;

    // This pass must be finished before the scoped locale below is created, since its results are
    // the reference for the second pass.
    for (const auto& row : table)
        inC.push_back (row.outcome());

    // What the "C" locale gives, as the callers' own tests pin it.
    EXPECT_EQ (inC[0], "0.5");
    // The fourth decimal is rounded and not cut: -1234.5678 becomes -1234.568.
    EXPECT_EQ (inC[2], "-1234.568");
    // In full, 1e300 with 300 decimals would take 301 digits, a point and 300 more digits, 602
    // characters, so this pins the cut.
    EXPECT_EQ (inC[4].length(), 511);
    // Just the outcome is pinned here, to show that the middle value was accepted. The range text
    // after the bar is covered by the comparison of the two passes.
    EXPECT_EQ (inC[12].substring (0, 9), "applied |");
    // A whole value keeps its trailing point, and 1e20 is written out in digits without an
    // exponent.
    EXPECT_EQ (inC[16], "100000000000000000000.");

    const test::ScopedDecimalCommaLocale decimalComma;

    // A machine without the locale skips the comparison, but the expectations above have already
    // run by then.
    if (! decimalComma.wasSwitched())
        GTEST_SKIP() << decimalComma.getProblem();

    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ (table[i].outcome(), inC[i]) << table[i].caller;
}
} // namespace
} // namespace nodeflow::number_text_callers_tests
