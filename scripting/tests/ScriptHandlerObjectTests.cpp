// The MIDI-automation and macro handlers a script makes through the Engine, on the real
// controller's automation handler and the root chain's macros.
#include "ScriptObjectFixture.h"
#include "ApiTestTree.h"
#include "ContentTestProcessor.h"
#include "core/main_controller/automation/MacroManager.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynthChain.h"

namespace quor::script_processor_test
{
namespace
{

/** The fixture with a gain effect "Gain1" (one attribute, "Gain") on the root chain. */
struct HandlerFixture : public ScriptObjectFixture
{
    // The base set-up runs first, then the effect goes into the root chain, so a script in any of
    // these tests can name "Gain1" as its "Processor".
    void SetUp() override
    {
        ScriptObjectFixture::SetUp();
        mc.getMainSynthChain()->getEffectChain()->getHandler()->add (new api_test::TestPlainFx (&mc, "Gain1"), nullptr);
    }

    // The tests read the controller's state directly through this and the next method, so a setter
    // is checked against the engine and not just against the script's own getter.
    MidiControllerAutomationHandler& automation() { return mc.getMacroManager().getMidiControlAutomationHandler(); }
    MacroControlBroadcaster& macros() { return *mc.getMacroManager().getMacroChain(); }

    // Pumps messages for 100 ms before counting, so a surplus callback that is still on its way
    // gets counted too. Call it after waitForHits: on its own it would not show whether a slow
    // first callback was still to come.
    int numHitsAfterSettling (const juce::String& name)
    {
        test::pumpMessages (100);
        return p.hitsNamed (name).size();
    }
};

// One element of a list, without the brackets. "Processor" and "Attribute" must match the
// fixture's effect, and "Inverted" is true so that the test can see the flag arrive.
const char* controllerEntry = "{\"Controller\": 1, \"Processor\": \"Gain1\", \"MacroIndex\": -1, \"Start\": 0.25, \"End\": 0.75,"
                              " \"FullStart\": 0, \"FullEnd\": 1, \"Skew\": 1, \"Interval\": 0, \"Converter\": \"\","
                              " \"Attribute\": \"Gain\", \"Inverted\": true}";

TEST_F (HandlerFixture, MidiAutomationRoundTripsAndEveryHandlerHearsEachChange)
{
    // Two handlers on the same controller: the data is set through the first, and the second must
    // hear of it as well.
    ASSERT_TRUE (run ("const var mh = Engine.createMidiAutomationHandler(); const var other = Engine.createMidiAutomationHandler();").wasOk());
    EXPECT_EQ (eval ("mh.getAutomationDataObject().length"), juce::var (0));

    // The callback is called at once, on the calling thread, with the empty list.
    clearHits();
    // The second callback pushes an element into its list before it reports the length. With one
    // entry it reports 2 while the first reports 1; a shared list could show the first handler
    // that extra element.
    ASSERT_TRUE (run ("mh.setUpdateCallback(function(data) { Test.hit(\"a\", data.length); });"
                      "other.setUpdateCallback(function(data) { data.push(1); Test.hit(\"b\", data.length); });").wasOk());
    ASSERT_EQ (p.hitsNamed ("a").size(), 1);
    EXPECT_EQ (p.hitsNamed ("a")[0].value, juce::var (0));

    // Drops the hits of the calls made at registration, so the waits below count only what the new
    // data causes.
    clearHits();
    ASSERT_TRUE (run ("mh.setAutomationDataFromObject([" + juce::String (controllerEntry) + "]);").wasOk());
    ASSERT_EQ (automation().getNumEntries(), 1);
    EXPECT_TRUE (automation().getEntryAt (0).inverted);
    // Unlike the call at registration, these callbacks arrive later and on the script thread, so
    // the test has to wait for them.
    ASSERT_TRUE (waitForHits ("a", 1) && waitForHits ("b", 1));
    EXPECT_EQ (numHitsAfterSettling ("a"), 1) << "one callback per change";
    EXPECT_EQ (p.hitsNamed ("a")[0].value, juce::var (1)) << "each handler has its own copy";
    EXPECT_EQ (p.hitsNamed ("b")[0].value, juce::var (2));
    EXPECT_EQ (p.hitsNamed ("a")[0].threadName, "Javascript Thread");

    // get -> set leaves the stored tree as it was.
    const auto before = automation().saveToValueTree().toXmlString();
    // Comparing the whole tree as XML shows a lost or altered field of the entry, not only a
    // changed number of entries.
    ASSERT_TRUE (run ("mh.setAutomationDataFromObject(mh.getAutomationDataObject());").wasOk());
    EXPECT_EQ (automation().saveToValueTree().toXmlString(), before);

    // A value that is no list empties the automation; a too long list is refused whole.
    EXPECT_TRUE (run ("var many = []; for (i = 0; i < 100000; i++) many.push({}); mh.setAutomationDataFromObject(many);").failed());
    // The entry set earlier survives, so the refusal comes before the old data is given up.
    EXPECT_EQ (automation().getNumEntries(), 1);
    ASSERT_TRUE (run ("mh.setAutomationDataFromObject(5);").wasOk());
    EXPECT_EQ (automation().getNumEntries(), 0);
}

TEST_F (HandlerFixture, MidiAutomationPopupNumbersNamesAndSwitches)
{
    // The repeated 7 counts once, and -3 and 500 lie outside 0 to 127: they are dropped without
    // failing the call, which leaves 1, 7 and 74.
    ASSERT_TRUE (run ("const var mh = Engine.createMidiAutomationHandler();"
                      "mh.setControllerNumbersInPopup([1, 7, 7, -3, 74, 500]);").wasOk());

    juce::Array<int> allowed;

    // Asks for each number from 0 to 127, so a number allowed by mistake shows up as well as a
    // missing one.
    for (int n = 0; n < 128; ++n)
        if (automation().isControllerAllowed (n))
            allowed.add (n);

    EXPECT_EQ (allowed, (juce::Array<int> { 1, 7, 74 }));

    // The square root of -1 is not a number. The valid 2 stands before it, so a list applied
    // element by element would already have allowed 2 when the call failed.
    EXPECT_TRUE (run ("mh.setControllerNumbersInPopup([2, Math.sqrt(-1)]);").failed());
    EXPECT_FALSE (automation().isControllerAllowed (2)) << "a refused list changes nothing";

    // A value that is no list removes the filter altogether, whereas the refused list above left
    // it as it was.
    ASSERT_TRUE (run ("mh.setControllerNumbersInPopup(5);").wasOk());
    EXPECT_FALSE (automation().hasControllerFilter());

    // A name belongs to the controller number equal to its place in the list, so controller 1 gets
    // "one".
    ASSERT_TRUE (run ("mh.setControllerNumberNames(\"Knob\", [\"zero\", \"one\"]);").wasOk());
    EXPECT_EQ (automation().getMenuPrefix(), "Knob");
    EXPECT_EQ (automation().getControllerDisplayName (1), "one");
    // A value that is no list drops the names, and the display falls back to the number itself.
    ASSERT_TRUE (run ("mh.setControllerNumberNames(\"Knob\", 3);").wasOk());
    EXPECT_EQ (automation().getControllerDisplayName (1), "CC#1");

    ASSERT_TRUE (run ("mh.setExclusiveMode(true);").wasOk());
    EXPECT_TRUE (automation().isExclusive());

    // A number as callback keeps the previous one and calls nothing.
    clearHits();
    ASSERT_TRUE (run ("mh.setUpdateCallback(4);").wasOk());
    EXPECT_EQ (p.hitsNamed ("a").size(), 0);
}

//==============================================================================
TEST_F (HandlerFixture, MacroConnectionsRoundTripAndBadElementsAreSkippedWhileTheOthersGoOn)
{
    ASSERT_TRUE (run ("const var mac = Engine.createMacroHandler();").wasOk());

    clearHits();
    ASSERT_TRUE (run ("mac.setUpdateCallback(function(data) { Test.hit(\"m\", data.length); });").wasOk());
    ASSERT_EQ (p.hitsNamed ("m").size(), 1);
    EXPECT_EQ (p.hitsNamed ("m")[0].value, juce::var (0));

    // Macro 8 and -1 are skipped; a full range whose start lies above its end takes the
    // parameter range with its inversion.
    content_test::ErrorLog log;
    clearHits();
    ASSERT_TRUE (run ("mac.setMacroDataFromObject(["
                      "{\"MacroIndex\": 2, \"Processor\": \"Gain1\", \"Attribute\": \"Gain\", \"FullStart\": 1, \"FullEnd\": 0,"
                      " \"Start\": 0.2, \"End\": 0.8, \"Inverted\": true},"
                      "{\"MacroIndex\": 8, \"Processor\": \"Gain1\", \"Attribute\": \"Gain\"},"
                      "{\"MacroIndex\": -1, \"Processor\": \"Gain1\", \"Attribute\": 0}]);").wasOk());
    EXPECT_TRUE (log.contains ("macroIndex must be between 0 and 8"));

    // Must stop the test on failure, because the next line takes the first connection without
    // checking that there is one.
    ASSERT_EQ (macros().getMacroControlData (2)->getNumParameters(), 1);
    auto* c = macros().getMacroControlData (2)->getParameter (0);
    // FullStart 1 lies above FullEnd 0, so the full range becomes Start to End, 0.2 to 0.8, and
    // not 0 to 1.
    EXPECT_EQ (c->getFullRange().start, 0.2);
    EXPECT_EQ (c->getFullRange().end, 0.8);
    EXPECT_TRUE (c->isInverted());

    // The seven other macros stay empty, so an index of 8 or -1 was not moved to a neighbouring
    // valid one.
    for (int m : { 0, 1, 3, 4, 5, 6, 7 })
        EXPECT_EQ (macros().getMacroControlData (m)->getNumParameters(), 0) << m;

    ASSERT_TRUE (waitForHits ("m", 1));
    EXPECT_EQ (numHitsAfterSettling ("m"), 1) << "removals and additions are gathered into one callback";
    EXPECT_EQ (p.hitsNamed ("m")[0].value, juce::var (1));

    // get -> set rebuilds the same connection.
    const auto before = juce::JSON::toString (eval ("mac.getMacroDataObject()"), true);
    // Makes sure the text really holds a connection; otherwise the comparisons with it below could
    // pass on two empty lists.
    EXPECT_TRUE (before.contains ("\"Processor\": \"Gain1\"")) << before;
    ASSERT_TRUE (run ("mac.setMacroDataFromObject(mac.getMacroDataObject());").wasOk());
    EXPECT_EQ (juce::JSON::toString (eval ("mac.getMacroDataObject()"), true), before);

    // An element that cannot be used is skipped and the others go on, each reason written
    // once with its count; a list of only such elements leaves no connection at all.
    struct BadElement { const char* element; const char* reason; };
    const BadElement bad[] = {
        { "{\"MacroIndex\": 1, \"Processor\": \"Gain1\", \"Attribute\": \"Gain\", \"Start\": Math.sqrt(-1)}", "Start must be a finite number" },
        { "5", "macro object needs property MacroIndex" },
        { "{\"MacroIndex\": 1, \"Processor\": \"Nowhere\", \"Attribute\": \"Gain\"}", "module with ID Nowhere does not exist" },
    };

    for (const auto& b : bad)
    {
        // A fresh log for each case, so the count below sees only the lines this element caused.
        content_test::ErrorLog skipped;
        const juce::String element (b.element);
        // The list holds the good connection and then the same bad element three times. The good
        // one must survive, and the three failures must give one line ending in "(3 elements
        // skipped)".
        ASSERT_TRUE (run ("var list = mac.getMacroDataObject(); list.push(" + element + "); list.push(" + element + "); list.push(" + element
                          + "); mac.setMacroDataFromObject(list);").wasOk()) << b.element;
        EXPECT_EQ (juce::JSON::toString (eval ("mac.getMacroDataObject()"), true), before) << b.element;

        int lines = 0;

        for (const auto& l : skipped.lines)
            lines += l.contains (b.reason) ? 1 : 0;

        EXPECT_EQ (lines, 1) << b.element << ": " << skipped.lines.joinIntoString ("\n");
        EXPECT_TRUE (skipped.contains (juce::String (b.reason) + " (3 elements skipped)")) << skipped.lines.joinIntoString ("\n");

        // Runs after the lines are counted, since this call skips an element again. It also
        // removes the good connection, which the next case needs.
        ASSERT_TRUE (run ("mac.setMacroDataFromObject([" + element + "]);").wasOk()) << b.element;
        EXPECT_EQ (eval ("mac.getMacroDataObject().length"), juce::var (0)) << b.element;
        // The script variable outlives the run that made it: three pops take off the bad elements,
        // and setting the rest restores the good connection for the next case.
        ASSERT_TRUE (run ("list.pop(); list.pop(); list.pop(); mac.setMacroDataFromObject(list);").wasOk());
    }

    EXPECT_TRUE (run ("var many = []; for (i = 0; i < 100000; i++) many.push({}); mac.setMacroDataFromObject(many);").failed());
    EXPECT_EQ (juce::JSON::toString (eval ("mac.getMacroDataObject()"), true), before);

    // Here a value that is no list changes nothing, unlike in the automation handler, where it
    // empties the data. Only a real empty list removes the connections.
    ASSERT_TRUE (run ("mac.setMacroDataFromObject(\"no list\");").wasOk());
    EXPECT_EQ (macros().getMacroControlData (2)->getNumParameters(), 1);
    ASSERT_TRUE (run ("mac.setMacroDataFromObject([]);").wasOk());
    EXPECT_EQ (macros().getMacroControlData (2)->getNumParameters(), 0);

    // The number 1 counts as true. The flag is read from the macro manager, not from the
    // automation handler, which has its own.
    ASSERT_TRUE (run ("mac.setExclusiveMode(1);").wasOk());
    EXPECT_TRUE (mc.getMacroManager().isExclusive());
}

} // namespace
} // namespace quor::script_processor_test
