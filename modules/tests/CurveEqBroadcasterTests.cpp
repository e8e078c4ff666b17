// A script broadcaster that watches a curve equaliser: band changes arrive as messages with
// the event name and the band index; an unknown event name is refused but watches nothing.

#include "modules/effects/CurveEq.h"
#include "quor_test/MessagePump.h"
#include "scripting/processors/ScriptingTypes.h"
#include "scripting/tests/MidiScriptTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace quor;

struct EqScriptFixture
{
    EqScriptFixture()
    {
        eq = new CurveEq (&base.mc, "EQ");
        base.mc.getMainSynthChain()->getEffectChain()->getHandler()->add (eq, nullptr);
        eq->prepareToPlay (midi_script_test::MidiScriptFixture::rate, midi_script_test::MidiScriptFixture::blockSize);
        script = base.addScript ("Watcher", midi_script_test::makeActionScript());
    }

    juce::String run (const juce::String& code)
    {
        const auto r = midi_script_test::MidiScriptFixture::execute (*script, code);
        return r.wasOk() ? juce::String() : r.getErrorMessage();
    }

    /** The messages the script's listener has collected, as "type:value" lines. */
    juce::String calls()
    {
        EXPECT_EQ (run ("Out.calls = calls.join(\",\");"), "");
        return base.outValue ("calls").toString();
    }

    bool waitForCalls (int count)
    {
        return test::pumpUntil ([&] { return calls().isEmpty() ? count == 0 : juce::StringArray::fromTokens (calls(), ",", "").size() >= count; }, 5000);
    }

    // The controller takes its script thread from the registered scripting types.
    ScopedScriptingTypes scriptingTypes;
    midi_script_test::MidiScriptFixture base { midi_script_test::makeActionScript(), midi_script_test::Host::rootChain };
    CurveEq* eq = nullptr;
    JavascriptMidiProcessor* script = nullptr;
};
} // namespace

TEST (CurveEqBroadcaster, BandChangesReachTheScriptWithTheirIndex)
{
    EqScriptFixture f;
    ASSERT_EQ (f.run ("var calls = [];\n"
                      "const var bc = Engine.createBroadcaster([\"type\", \"value\"]);\n"
                      "bc.attachToEqEvents(\"EQ\", [\"BandAdded\", \"BandRemoved\", \"FFTEnabled\"], \"eq\");\n"
                      "bc.addListener(\"\", \"rec\", function(type, value) { calls.push(type + \":\" + value); });"),
               "");

    ASSERT_TRUE (f.waitForCalls (0));
    const auto initial = f.calls();

    f.eq->addFilterBand (1000.0, 2.0);
    f.eq->addFilterBand (4000.0, 0.5);
    ASSERT_TRUE (f.waitForCalls (2));
    f.eq->removeFilterBand (0);
    ASSERT_TRUE (f.waitForCalls (3));
    f.eq->enableSpectrumAnalyser (true);
    ASSERT_TRUE (f.waitForCalls (4));

    auto lines = juce::StringArray::fromTokens (f.calls(), ",", "");
    lines.removeRange (0, juce::StringArray::fromTokens (initial, ",", "").size());
    EXPECT_EQ (lines.joinIntoString (","), "BandAdded:0,BandAdded:1,BandRemoved:0,FFTEnabled:1");
}

TEST (CurveEqBroadcaster, AnEventNameOutsideTheFourIsRefusedAndOtherModulesAreNoEqualiser)
{
    EqScriptFixture f;
    ASSERT_EQ (f.run ("var calls = [];\n"
                      "const var bc = Engine.createBroadcaster([\"type\", \"value\"]);\n"
                      "bc.attachToEqEvents(\"EQ\", \"Bogus\", \"eq\");\n"
                      "bc.attachToEqEvents(\"Watcher\", \"BandAdded\", \"eq2\");\n"
                      "bc.addListener(\"\", \"rec\", function(type, value) { calls.push(type + \":\" + value); });"),
               "");

    const auto console = f.base.takeConsole().joinIntoString ("\n");
    EXPECT_TRUE (console.contains ("Bogus is not a valid EQ event type. Supported Types: BandAdded, BandRemoved, BandSelected, FFTEnabled")) << console;
    EXPECT_TRUE (console.contains ("Watcher is not an EQ")) << console;

    const auto before = f.calls();
    f.eq->addFilterBand (1000.0, 2.0);

    // "Bogus" watches nothing: the band goes by without a message. A second broadcaster on
    // all events shows the change has been delivered by the time it hears it.
    ASSERT_EQ (f.run ("var seen = [];\n"
                      "const var all = Engine.createBroadcaster([\"type\", \"value\"]);\n"
                      "all.attachToEqEvents(\"EQ\", 0, \"all\");\n"
                      "all.addListener(\"\", \"seen\", function(type, value) { seen.push(type); });"),
               "");
    f.eq->addFilterBand (2000.0, 2.0);
    ASSERT_TRUE (test::pumpUntil ([&] { f.run ("Out.seen = seen.length;"); return (int) f.base.outValue ("seen") >= 1; }, 5000));
    EXPECT_EQ (f.calls(), before);

}
