/*
 * Checks the macro controls of the root chain: how a macro value is mapped through connection
 * ranges to processor attributes, how connections are added, removed and reported, and how macros
 * survive a save and restore. A value is normalised over 0 to 127, flipped if the connection is
 * inverted, then scaled into the connection's range. Connections are addressed by their position
 * in the macro, so a removal shifts the later ones. Tests that pass dontDispatch set up state
 * without notifying listeners. The last test runs an audio thread against restores and edits on
 * the main thread.
 */
#include "AutomationTestSupport.h"

#include "core/main_controller/automation/CustomAutomationSlots.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>

using namespace quor;
using namespace quor::test;

namespace
{
// Keeps the calls in order of arrival. The processor pointer is stored for comparison only, and
// records has no lock, so calls have to arrive on the thread that runs the test.
struct RecordingListener : public MacroControlBroadcaster::MacroConnectionListener
{
    void onMacroConnectionChange (int macroIndex, Processor* p, int parameterIndex, bool wasAdded) override
    {
        records.push_back ({ macroIndex, p, parameterIndex, wasAdded });
    }

    struct Record
    {
        int macroIndex;
        Processor* processor;
        int parameterIndex;
        bool wasAdded;
    };

    std::vector<Record> records;

    int count (bool wasAdded) const
    {
        return (int) std::count_if (records.begin(), records.end(), [wasAdded] (const Record& r) { return r.wasAdded == wasAdded; });
    }
};
} // namespace

TEST (MacroControls, EightMacrosWithDefaultNames)
{
    AutomationFixture f;

    for (int i = 0; i < 8; ++i)
    {
        auto* m = f.root->getMacroControlData (i);
        ASSERT_NE (m, nullptr);
        EXPECT_EQ (m->getMacroName(), "Macro " + juce::String (i + 1));
        EXPECT_EQ (m->getValue(), 0.0f);
        EXPECT_EQ (m->getMidiController(), -1);
    }

    EXPECT_EQ (f.root->getMacroControlData (8), nullptr);
    EXPECT_EQ (f.root->getMacroControlData (-1), nullptr);
}

TEST (MacroControls, ValuesMapThroughEachConnectionRange)
{
    AutomationFixture f;
    auto* m = f.root->getMacroControlData (0);

    m->addParameter (f.gain, 0, "Gain", {}, makeRange (2.0, 10.0), true, false, dispatch::DispatchType::dontDispatch);
    m->addParameter (f.filter, 0, "Frequency", {}, makeRange (100.0, 1100.0), true, false, dispatch::DispatchType::dontDispatch);
    // Position 1 is the Frequency connection, the second one added. Inverting it makes macro value
    // 0 give 1100 and 127 give 100.
    m->setConnectionInverted (1, true);

    // The expected values follow from the normalised macro value. For 63.5 that is 63.5 / 127 =
    // 0.5: Gain gets 2 + 0.5 * 8 = 6, Frequency gets 100 + (1 - 0.5) * 1000 = 600. 200 counts as 1
    // and -10 as 0.
    struct Case
    {
        float macroValue;
        float gain;
        float frequency;
    };

    // Macro values outside 0..127 are stored as they are; the connection ranges clamp.
    const Case cases[] = {
        { 0.0f, 2.0f, 1100.0f },
        { 127.0f, 10.0f, 100.0f },
        { 63.5f, 6.0f, 600.0f },
        { 200.0f, 10.0f, 100.0f },
        { -10.0f, 2.0f, 1100.0f },
    };

    // Setting 127 first makes the NaN case visible: the value has to drop from 127 to 0 and take
    // Gain to the start of its range, 2.
    f.root->setMacroControl (0, 127.0f, dispatch::DispatchType::dontDispatch);
    f.root->setMacroControl (0, std::nanf (""), dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (m->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (f.gain->getAttribute (0), 2.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.macroValue);
        f.root->setMacroControl (0, c.macroValue, dispatch::DispatchType::async);

        EXPECT_EQ (m->getValue(), c.macroValue);
        EXPECT_FLOAT_EQ (f.gain->getAttribute (0), c.gain);
        EXPECT_FLOAT_EQ (f.filter->getAttribute (0), c.frequency);
    }

    EXPECT_EQ (f.root->findMacroForAttribute (f.filter, 0), 0);
    EXPECT_EQ (f.root->findMacroForAttribute (f.filter, 1), -1);
    EXPECT_EQ (m->findConnectedParameter (f.gain, 0), m->getParameter (0));
}

TEST (MacroControls, ExclusiveModeKeepsTheFirstConnectionAndTheNewOne)
{
    AutomationFixture f;
    auto* m = f.root->getMacroControlData (2);

    m->addParameter (f.gain, 0, "Gain", {}, makeRange (0, 1), true, false, dispatch::DispatchType::dontDispatch);
    m->addParameter (f.gain, 1, "Balance", {}, makeRange (0, 1), true, false, dispatch::DispatchType::dontDispatch);

    f.mc.getMacroManager().setExclusiveMode (true);
    // After this addition only position 0 and the new connection remain: Balance is gone and Q
    // takes position 1.
    m->addParameter (f.filter, 1, "Q", {}, makeRange (0, 1), true, false, dispatch::DispatchType::dontDispatch);

    ASSERT_EQ (m->getNumParameters(), 2);
    EXPECT_EQ (m->getParameter (0)->getParameterName(), "Gain");
    EXPECT_EQ (m->getParameter (1)->getParameterName(), "Q");

    // Without exclusive mode connections accumulate.
    f.mc.getMacroManager().setExclusiveMode (false);
    m->addParameter (f.filter, 2, "Mode", {}, makeRange (0, 1), true, false, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (m->getNumParameters(), 3);
}

TEST (MacroControls, RemovingByNameIndexAndProcessor)
{
    AutomationFixture f;
    auto* m = f.root->getMacroControlData (0);
    RecordingListener listener;
    f.root->addMacroConnectionListener (&listener);
    f.root->addMacroConnectionListener (&listener);

    m->addParameter (f.gain, 0, "Gain", {}, makeRange (0, 1), true, false, dispatch::DispatchType::sync);
    m->addParameter (f.filter, 0, "Frequency", {}, makeRange (0, 1), true, false, dispatch::DispatchType::sync);
    m->addParameter (f.gain, 1, "Balance", {}, makeRange (0, 1), true, false, dispatch::DispatchType::sync);
    EXPECT_EQ (listener.count (true), 3); // listed once although added twice

    m->removeParameter ("Gain", f.filter, dispatch::DispatchType::sync); // wrong processor: nothing
    EXPECT_EQ (m->getNumParameters(), 3);

    // A null processor matches by name alone, so the Gain entry goes. Frequency and Balance move
    // up to positions 0 and 1.
    m->removeParameter ("Gain", nullptr, dispatch::DispatchType::sync);
    ASSERT_EQ (m->getNumParameters(), 2);
    EXPECT_EQ (m->getParameter (0)->getParameterName(), "Frequency");
    EXPECT_EQ (listener.count (false), 1);

    // With two entries left, 5 and -2 are out of range and ignored, and the repeated 1 removes a
    // single entry. A repeated index must not take Frequency along with Balance.
    m->removeParametersAt ({ 5, 1, 1, -2 }, dispatch::DispatchType::sync);
    ASSERT_EQ (m->getNumParameters(), 1);
    EXPECT_EQ (m->getParameter (0)->getParameterName(), "Frequency");
    EXPECT_FALSE (m->hasDeadConnection (0));
    EXPECT_TRUE (m->hasDeadConnection (1));

    // One removal is enough although the listener was added twice. The count then stays at 2, for
    // Gain and Balance, when the last entry goes.
    f.root->removeMacroConnectionListener (&listener);
    m->removeParameterAt (0, dispatch::DispatchType::sync);
    EXPECT_EQ (listener.count (false), 2);
}

TEST (MacroControls, DestroyingAProcessorRemovesItFromEveryMacroAndTellsTheMessageThread)
{
    AutomationFixture f;
    RecordingListener listener;
    f.root->addMacroConnectionListener (&listener);

    // Steps through macros 0, 3 and 6, which is why three removal records are expected below. The
    // same parameter may sit in several macros here because addParameter on a macro does not take
    // it away from the others.
    for (int i = 0; i < 8; i += 3)
        f.root->getMacroControlData (i)->addParameter (f.gain, 0, "Gain", {}, makeRange (0, 1), true, false,
                                                       dispatch::DispatchType::dontDispatch);

    f.root->getMacroControlData (1)->addParameter (f.filter, 0, "Frequency", {}, makeRange (0, 1), true, false,
                                                   dispatch::DispatchType::dontDispatch);

    f.mc.getMacroManager().removeMacroControlsFor (f.gain);

    EXPECT_TRUE (listener.records.empty()); // asynchronous
    EXPECT_TRUE (pumpUntil ([&] { return listener.records.size() == 3; }));

    for (const auto& r : listener.records)
    {
        EXPECT_FALSE (r.wasAdded);
        EXPECT_EQ (r.processor, f.gain);
    }

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (f.root->getMacroControlData (i)->findConnectedParameter (f.gain, 0), nullptr);

    EXPECT_EQ (f.root->getMacroControlData (1)->getNumParameters(), 1);

    // The chain itself is never removed from its own macros.
    f.mc.getMacroManager().removeMacroControlsFor (f.root.get());
    EXPECT_EQ (f.root->getMacroControlData (1)->getNumParameters(), 1);
}

TEST (MacroControls, GoldenTreeAndRoundTrip)
{
    AutomationFixture f;
    auto* m = f.root->getMacroControlData (1);
    m->setMacroName ("Drive");
    m->setMidiController (74);

    ValueToTextConverter hz;
    hz.active = true;
    hz.setFunctionPair ("Frequency");
    hz.suffix = " Hz";

    // The range given here is the full range, saved as min and max. setConnectionRange narrows
    // only the part in use, saved as low and high: 1000 and 100 are stored as 100 and 1000.
    m->addParameter (f.filter, 0, "Frequency", hz, makeRange (20.0, 20000.0), false, false, dispatch::DispatchType::dontDispatch);
    EXPECT_TRUE (m->setConnectionRange (0, 1000.0, 100.0)); // put in order
    EXPECT_TRUE (m->setConnectionInverted (0, true));
    EXPECT_FALSE (m->setConnectionInverted (1, true));
    m->setValue (127.0f);

    juce::ValueTree parent ("Processor");
    f.root->saveMacrosToValueTree (parent);
    const auto saved = parent.getChildWithName ("macro_controls");
    ASSERT_TRUE (saved.isValid());

    // The converter's text: the byte count of the frame, a dot, then the Base64 of the tree.
    const auto converterText = saved.getChild (1).getChild (0)["converter"].toString();
    // fromBase64Encoding reads JUCE's own text form, which starts with the byte count and a dot,
    // so the frame's size can be checked against the prefix.
    juce::MemoryBlock frame;
    ASSERT_TRUE (frame.fromBase64Encoding (converterText));
    EXPECT_EQ (converterText.upToFirstOccurrenceOf (".", false, false), juce::String ((int) frame.getSize()));
    EXPECT_EQ (ZSTD_getDictID_fromFrame (frame.getData(), frame.getSize()), 0u); // no dictionary
    EXPECT_EQ (toGoldenXml (decodeConverterText (converterText)),
               R"(<ValueConverter active="1" suffix=" Hz" function="Frequency"/>)");

    juce::String expected = "<macro_controls>";

    for (int i = 0; i < 8; ++i)
    {
        if (i == 1)
            expected << R"(<macro name="Drive" value="127.0" midi_cc="74">)"
                     << R"(<controlled_parameter id="Filter1" parameter="0" parameter_name="Frequency" min="20.0" max="20000.0" )"
                     << R"x(low="100.0" high="1000.0" skew="1.0" step="0.0" inverted="1" readonly="0" converter="(converter)"/>)x"
                     << "</macro>";
        else
            expected << "<macro name=\"Macro " << (i + 1) << "\" value=\"0.0\" midi_cc=\"-1\"/>";
    }

    expected << "</macro_controls>";
    // The converter's compressed text is replaced by a marker, so the comparison does not depend
    // on the exact bytes the compressor writes.
    EXPECT_EQ (toGoldenXml (withMarkedProperty (saved, "converter", "(converter)")), expected);

    // Restore into a fresh chain of the same tree: the same text comes back; the converter
    // comes back with its function (its suffix is written but not read back).
    f.root->resetAllMacros();
    EXPECT_EQ (f.root->getMacroControlData (1)->getNumParameters(), 0);

    f.root->loadMacrosFromValueTree (parent, true);
    juce::ValueTree again ("Processor");
    f.root->saveMacrosToValueTree (again);
    EXPECT_EQ (toGoldenXml (withMarkedProperty (again.getChild (0), "converter", "(converter)")), expected);
    EXPECT_EQ (f.root->getMacroControlData (1)->getParameter (0)->getConverter().getFunctionPairName(), "Frequency");
    EXPECT_FLOAT_EQ (f.filter->getAttribute (0), 100.0f); // 127, inverted: the range start
}

TEST (MacroControls, RestoreAppliesTheStoredValueOnlyToTheRestoredConnections)
{
    AutomationFixture f;
    auto* m = f.root->getMacroControlData (0);

    // Before the restore the macro drives Gain1.Gain.
    m->addParameter (f.gain, 0, "Gain", {}, makeRange (0.0, 1.0), true, false, dispatch::DispatchType::dontDispatch);
    // Gain is set behind the macro's back, to a value the macro at 0 would not give. If the
    // restore applied 127 while the old connection was still there, Gain would become 1.0.
    f.gain->setAttribute (0, 0.3f, dispatch::DispatchType::dontDispatch);

    auto stored = juce::ValueTree::fromXml (R"(<macro name="Cutoff" value="127.0" midi_cc="1">
        <controlled_parameter id="Filter1" parameter="0" parameter_name="Frequency" min="20.0" max="20000.0"
                              low="50.0" high="500.0" skew="1.0" step="0.0" inverted="0" readonly="1" converter=""/>
        </macro>)");

    m->loadFromValueTree (stored);

    EXPECT_EQ (f.gain->getAttribute (0), 0.3f); // the old target is left alone
    EXPECT_EQ (f.filter->getAttribute (0), 500.0f);
    EXPECT_EQ (m->getMacroName(), "Cutoff");
    EXPECT_EQ (m->getMidiController(), 1);
    EXPECT_EQ (m->getValue(), 127.0f);
}

TEST (MacroControls, RestoreFollowsTheStoredParameterNameAndSanitisesNumbers)
{
    AutomationFixture f;
    auto* m = f.root->getMacroControlData (0);

    struct Case
    {
        const char* connection;
        int expectedIndex;
        double low, high, skew, step;
        bool found;
    };

    // A reversed pair is swapped (0.9, 0.1 becomes 0.1, 0.9), a skew that is NaN or 0 becomes 1, a
    // negative step becomes 0 and an infinite low becomes 0.
    const Case cases[] = {
        // index 0 is "Gain" now, the name says "Balance": the name wins.
        { R"(id="Gain1" parameter="0" parameter_name="Balance" low="0.2" high="0.8")", 1, 0.2, 0.8, 1.0, 0.0, true },
        // A name that matches nothing keeps the stored index.
        { R"(id="Gain1" parameter="1" parameter_name="Nothing")", 1, 0.0, 1.0, 1.0, 0.0, true },
        // Reversed and non-finite numbers.
        { R"(id="Gain1" parameter="0" parameter_name="Gain" low="0.9" high="0.1" skew="nan" step="-1")", 0, 0.1, 0.9, 1.0, 0.0, true },
        { R"(id="Gain1" parameter="0" parameter_name="Gain" low="inf" high="0.5" skew="0")", 0, 0.0, 0.5, 1.0, 0.0, true },
        // An unknown processor stays as a connection without a processor.
        { R"(id="Nope" parameter="3" parameter_name="X")", 3, 0.0, 1.0, 1.0, 0.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.connection);
        const auto xml = juce::String (R"(<macro name="M" value="0"><controlled_parameter )") + c.connection + "/></macro>";
        // Loading replaces the connections of the previous case, so position 0 is the entry under
        // test.
        m->loadFromValueTree (juce::ValueTree::fromXml (xml));

        auto* p = m->getParameter (0);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameter(), c.expectedIndex);
        EXPECT_DOUBLE_EQ (p->getParameterRange().start, c.low);
        EXPECT_DOUBLE_EQ (p->getParameterRange().end, c.high);
        EXPECT_DOUBLE_EQ (p->getParameterRange().skew, c.skew);
        EXPECT_DOUBLE_EQ (p->getParameterRange().interval, c.step);
        // The connection with an unknown id is kept with a null processor, so code that walks the
        // connections has to check getProcessor before using it.
        EXPECT_EQ (p->getProcessor() != nullptr, c.found);
        EXPECT_TRUE (p->isReadOnly()); // "readonly" defaults to true
    }

    // Crafted counts are bounded.
    {
        ScopedLogCapture log;
        juce::String many = "<macro>";

        // Ten more than the limit. All name the same parameter, and the count below shows that
        // repeats are not merged on restore: only the limit cuts the list.
        for (int i = 0; i < MacroControlBroadcaster::maxRestoredConnections + 10; ++i)
            many << R"(<controlled_parameter id="Gain1" parameter="0" parameter_name="Gain"/>)";

        m->loadFromValueTree (juce::ValueTree::fromXml (many + "</macro>"));
        EXPECT_EQ (m->getNumParameters(), MacroControlBroadcaster::maxRestoredConnections);
        EXPECT_TRUE (log.contains ("were dropped"));
    }

    // A stored value that is not finite applies as 0.
    m->loadFromValueTree (juce::ValueTree::fromXml (R"(<macro value="nan" midi_cc="500"/>)"));
    EXPECT_EQ (m->getValue(), 0.0f);
    // The same load covers two other fallbacks: 500 is no controller number and becomes -1, and
    // the missing name falls back to the default for macro 0.
    EXPECT_EQ (m->getMidiController(), -1);
    EXPECT_EQ (m->getMacroName(), "Macro 1");
}

TEST (MacroControls, PartialRestoreKeepsTheOtherMacrosAndSendsOneBatchEachWay)
{
    AutomationFixture f;
    RecordingListener listener;
    f.root->addMacroConnectionListener (&listener);

    for (int i = 0; i < 8; ++i)
    {
        f.root->getMacroControlData (i)->setMacroName ("Kept " + juce::String (i));
        f.root->getMacroControlData (i)->addParameter (f.gain, 0, "Gain", {}, makeRange (0, 1), true, false,
                                                       dispatch::DispatchType::dontDispatch);
    }

    auto parent = juce::ValueTree::fromXml (R"(<Processor><macro_controls>
        <macro name="A" value="10"/><macro name="B" value="20"/><macro name="C" value="30"/>
        </macro_controls></Processor>)");

    // The stored tree has three macros, so only 0 to 2 are replaced. They have no stored
    // connections and lose the one they had.
    f.root->loadMacrosFromValueTree (parent, false);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (f.root->getMacroControlData (i)->getMacroName(), juce::String::charToString ('A' + i));
        EXPECT_EQ (f.root->getMacroControlData (i)->getNumParameters(), 0);
        EXPECT_EQ (f.root->getMacroControlData (i)->getValue(), 10.0f * (float) (i + 1));
    }

    for (int i = 3; i < 8; ++i)
    {
        EXPECT_EQ (f.root->getMacroControlData (i)->getMacroName(), "Kept " + juce::String (i));
        EXPECT_EQ (f.root->getMacroControlData (i)->getNumParameters(), 1);
    }

    // One removed batch over all eight macros, one added batch over what remains.
    EXPECT_TRUE (pumpUntil ([&] { return listener.records.size() == 13; }));
    // 8 + 5 = 13: macros 3 to 7 are reported both as removed and as added, although their
    // connections are still there, so a listener has to handle both batches.
    EXPECT_EQ (listener.count (false), 8);
    EXPECT_EQ (listener.count (true), 5);

    // A parent without "macro_controls" changes nothing.
    f.root->loadMacrosFromValueTree (juce::ValueTree ("Processor"), true);
    EXPECT_EQ (f.root->getMacroControlData (0)->getMacroName(), "A");
}

TEST (MacroControls, FrontendMacrosKeepTheScriptNames)
{
    AutomationFixture f;
    // Once set, these names win over stored ones: the restore below takes the value 5 but not the
    // name Stored, and the reset clears the value and leaves Drive.
    f.mc.getMacroManager().setFrontendMacros ({ "Drive", "Tone" });
    EXPECT_TRUE (f.mc.getMacroManager().isMacroEnabledOnFrontend());
    EXPECT_EQ (f.root->getMacroControlData (1)->getMacroName(), "Tone");
    EXPECT_EQ (f.root->getMacroControlData (2)->getMacroName(), "");

    auto parent = juce::ValueTree::fromXml (R"(<Processor><macro_controls><macro name="Stored" value="5"/></macro_controls></Processor>)");
    f.root->loadMacrosFromValueTree (parent, false);
    EXPECT_EQ (f.root->getMacroControlData (0)->getMacroName(), "Drive");
    EXPECT_EQ (f.root->getMacroControlData (0)->getValue(), 5.0f);

    f.root->resetMacro (0);
    EXPECT_EQ (f.root->getMacroControlData (0)->getMacroName(), "Drive");
    EXPECT_EQ (f.root->getMacroControlData (0)->getValue(), 0.0f);
}

TEST (MacroControls, CustomAutomationConnectionsDriveSlots)
{
    AutomationFixture f;
    auto& slots = f.mc.getCustomAutomationSlots();
    slots.setUsingCustomDataModel (true);
    // A slot's index is its position in this array, so Drive is slot 1. It forwards what it
    // receives to Gain1's Balance.
    ASSERT_TRUE (slots.setCustomAutomation (juce::JSON::parse (R"([
        {"ID": "Other", "connections": []},
        {"ID": "Drive", "min": 0, "max": 24, "connections": [{"processorId": "Gain1", "parameterId": "Balance"}]}])")).wasOk());

    auto* m = f.root->getMacroControlData (0);
    // A slot connection names the root chain as its processor and the slot index as its parameter.
    // The last true separates it from an attribute with the same index, which is why
    // findMacroForAttribute does not find it.
    m->addParameter (f.root.get(), 1, "Drive", {}, makeRange (0.0, 24.0), true, true, dispatch::DispatchType::dontDispatch);
    EXPECT_TRUE (m->getParameter (0)->matchesCustomAutomation ("Drive"));
    EXPECT_FALSE (m->getParameter (0)->matchesCustomAutomation ("Other"));
    EXPECT_EQ (f.root->findMacroForAttribute (f.root.get(), 1), -1); // slot connections are not attributes

    // 127 gives the top of 0..24. The macro writes 24 to the slot, and the slot passes it on to
    // Balance without scaling.
    m->setValue (127.0f);
    EXPECT_EQ (slots.getCustomAutomationSlot (1)->getLastValue(), 24.0f);
    EXPECT_EQ (f.gain->getAttribute (1), 24.0f);

    // A stored connection whose name is a slot id becomes a slot connection again.
    juce::ValueTree parent ("Processor");
    f.root->saveMacrosToValueTree (parent);
    f.root->resetAllMacros();
    f.root->loadMacrosFromValueTree (parent, true);
    ASSERT_EQ (m->getNumParameters(), 1);
    EXPECT_TRUE (m->getParameter (0)->isCustomAutomation());
    EXPECT_EQ (m->getParameter (0)->getParameter(), 1);

    m->removeParameter ("Drive", nullptr, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (m->getNumParameters(), 0);
}

namespace
{
/** A module whose attributes are atomics, so two threads may set them in a stress test
    without the module itself racing. */
class AtomicModule : public Processor
{
public:
    AtomicModule (MainController* mc, const juce::String& id) : Processor (mc, id, 1)
    {
        // The order sets the indices: A is 0 and B is 1. The trees of the stress test name both
        // with these indices.
        parameterNames.add ("A");
        parameterNames.add ("B");
        updateParameterSlots();
    }

    juce::Identifier getType() const override { return "AtomicModule"; }
    // An index other than 0 or 1 reads as 0 here and is ignored by setAttributeDirect, so the
    // array is never indexed out of bounds.
    float getAttribute (int i) const override { return juce::isPositiveAndBelow (i, 2) ? values[(size_t) i].load() : 0.0f; }

    void setAttributeDirect (int i, float v) override
    {
        if (juce::isPositiveAndBelow (i, 2))
            values[(size_t) i].store (v);
    }

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    juce::String getDescription() const override { return "A module with atomic attributes."; }

private:
    std::array<std::atomic<float>, 2> values {};
};
} // namespace

TEST (MacroControls, AudioThreadDrivesAMacroWhileItsConnectionsAreRestoredAndEdited)
{
    AutomationFixture f;
    auto* target = f.add<AtomicModule> ("Atomic");
    juce::ignoreUnused (target);

    auto& h = f.midi();
    // Ties controller 8 to macro 1, so a controller event handled on the audio thread moves the
    // macro that the main thread is restoring and editing.
    h.learnParameter (f.root.get(), 0, makeRange (0, 1), {}, 1);
    h.assignLearnedController (8);

    const auto treeA = juce::ValueTree::fromXml (R"(<macro name="A" value="0">
        <controlled_parameter id="Atomic" parameter="0" parameter_name="A" low="0" high="1"/>
        <controlled_parameter id="Atomic" parameter="1" parameter_name="B" low="1" high="2"/></macro>)");
    const auto treeB = juce::ValueTree::fromXml (R"(<macro name="B" value="127">
        <controlled_parameter id="Atomic" parameter="1" parameter_name="B" low="5" high="6"/></macro>)");

    auto* macro = f.root->getMacroControlData (1);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        int value = 0;

        while (running.load())
        {
            // A try lock, so the loop does not wait while another thread has the audio lock; such
            // a round is skipped and not counted in blocks.
            const juce::ScopedTryLock sl (f.mc.getAudioLockSection());

            if (sl.isLocked())
            {
                h.handleControllerEvent (8, value);
                // 7 and 128 share no factor, so the steps 0, 7, 14 up to 126, then 5, visit all
                // 128 controller values before repeating.
                value = (value + 7) % 128;
                ++blocks;
            }
        }
    });

    // Even rounds load tree A and odd rounds tree B, and the edits then hit position 0 of the new
    // list. Rounds divisible by 5 set the empty range 0..0.
    for (int i = 0; i < 400; ++i)
    {
        macro->loadFromValueTree ((i % 2) == 0 ? treeA : treeB);
        macro->setConnectionRange (0, 0.0, (double) (i % 5));
        macro->setConnectionInverted (0, (i % 3) == 0);

        if (i % 40 == 0)
            macro->addParameter (target, 0, "A", {}, makeRange (0, 1), true, false, dispatch::DispatchType::dontDispatch);

        if (i % 40 == 20)
            macro->removeParameterAt (0, dispatch::DispatchType::dontDispatch);
    }

    // Read after the last edit, so that blocks counted beyond it ran with the final connection in
    // place. Waiting for more than 200 of them lets the last macro value go through it.
    const auto blocksAfterRestores = blocks.load();
    pumpUntil ([&] { return blocks.load() > blocksAfterRestores + 200; }, 10000);
    running = false;
    // After the join the audio thread no longer moves the macro, so its value and B's attribute
    // can be compared as a pair.
    audio.join();

    EXPECT_GT (blocks.load(), blocksAfterRestores);
    EXPECT_EQ (macro->getNumParameters(), 1); // tree B, last
    EXPECT_EQ (macro->getParameter (0)->getParameterName(), "B");

    // The audio thread's last macro value went through tree B's only connection (5..6, the
    // range edit of the loop's last round made it 0..4, inverted: 399 % 3 == 0).
    const auto last = macro->getValue();
    // With the inverted range 0..4, macro value 0 gives 4, 127 gives 0 and 32 gives about 2.99.
    EXPECT_FLOAT_EQ (target->getAttribute (1), (float) (4.0 * (1.0 - (double) (last / 127.0f))));
    pumpMessages (50);
}
