/*
 * Compiles small interface scripts, turns their controls into host parameters on a stub plug-in,
 * and checks that values travel correctly between host and script. A host call to setValue changes
 * the control at once and runs its callback later on the script thread. A change made by the
 * script or the audio thread reaches the host's listeners only once the message loop is pumped, so
 * the tests pump before they count. Neither direction may echo into the other. Most tests share
 * one fixture, which compiles the script first and adds the parameters after.
 */
#include "ContentTestProcessor.h"
#include "scripting/display/ScriptedControlAudioParameter.h"
#include "quor_test/MessagePump.h"
#include "quor_test/StubAudioProcessor.h"

#include <thread>

using namespace quor;
using quor::content_test::ContentTestProcessor;

namespace
{
    /** A plug-in processor with a parameter list and nothing else. */
    struct TestPlugin : public quor::test::StubAudioProcessor
    {
        // Gives null both for an index past the end and for a parameter of another type, so a test
        // can assert on it.
        ScriptedControlAudioParameter* param (int i) { return dynamic_cast<ScriptedControlAudioParameter*> (getParameters()[i]); }
    };

    /** Counts what the host hears: gestures and value changes per parameter index. */
    struct HostListener : public juce::AudioProcessorParameter::Listener
    {
        // Changes can arrive on a different thread from the one that reads the counts, so each
        // callback takes the lock.
        void parameterValueChanged (int index, float v) override { const juce::ScopedLock sl (lock); values.add ({ index, v }); }
        void parameterGestureChanged (int, bool starting) override { const juce::ScopedLock sl (lock); (starting ? begins : ends)++; }
        int numValues() { const juce::ScopedLock sl (lock); return values.size(); }
        // Open to the tests, so that one can hold it across several reads and see a single state.
        juce::CriticalSection lock;
        juce::Array<std::pair<int, float>> values;
        int begins = 0, ends = 0;
    };

    // Control indexes and host indexes differ. The controls are Drive 0, Plain 1, Freq 2, Bypass
    // 3, Title 4 and Mode 5; the parameters are Drive 0, Freq 1, Bypass 2 and Mode 3. Plain never
    // asks for a parameter, and the label asks but gets none. Only Drive has a callback, which
    // counts its runs in calls and keeps the value in last.
    const char* productScript =
        "Content.makeFrontInterface(1120, 740);\n"
        "reg calls = 0; reg last = -1;\n"
        "inline function cb(c, v) { calls = calls + 1; last = v; }\n"
        "const var drive = Content.addKnob(\"Drive\", 0, 0);\n"
        "drive.set(\"min\", -12); drive.set(\"max\", 24); drive.set(\"stepSize\", 0.5); drive.set(\"defaultValue\", 6);\n"
        "drive.set(\"suffix\", \" dB\"); drive.set(\"isPluginParameter\", true); drive.set(\"pluginParameterName\", \"Input Drive\");\n"
        "drive.setControlCallback(cb);\n"
        "const var plain = Content.addKnob(\"Plain\", 0, 50);\n"
        "const var freq = Content.addKnob(\"Freq\", 0, 100);\n"
        "freq.set(\"min\", 20); freq.set(\"max\", 20000); freq.set(\"middlePosition\", 1000); freq.set(\"stepSize\", 0);\n"
        "freq.set(\"isPluginParameter\", true);\n"
        "const var bypass = Content.addButton(\"Bypass\", 0, 150); bypass.set(\"isPluginParameter\", true); bypass.set(\"defaultValue\", 1);\n"
        "const var label = Content.addLabel(\"Title\", 0, 200); label.set(\"isPluginParameter\", true);\n"
        "const var mode = Content.addComboBox(\"Mode\", 0, 250); mode.set(\"items\", \"Soft\\nHard\\nTube\");\n"
        "mode.set(\"isPluginParameter\", true);\n";

    // Tells a number from a word in a parameter's text; the empty check comes first so that
    // text[0] is a real character.
    bool startsWithDigit (const juce::String& text) { return text.isNotEmpty() && juce::CharacterFunctions::isDigit (text[0]); }

    /** The product script compiled, its controls added to a plug-in as parameters, and one
        listener that hears the parameters handed to listenTo until this goes. */
    struct ProductParameters
    {
        ProductParameters()
        {
            // After a failed compile the plug-in has no parameters and errors stays empty, so a
            // test must assert compiled before it looks at either.
            if (compiled)
                errors = addParametersForContent (plugin, p);
        }

        // The listener is declared after the plug-in and so is destroyed before it. Without this
        // loop the parameters would be left with a pointer to a dead listener.
        ~ProductParameters()
        {
            for (auto* param : heard)
                param->removeListener (&listener);
        }

        // The index must belong to an existing parameter, as the pointer is used unchecked.
        ScriptedControlAudioParameter* listenTo (int index)
        {
            auto* param = plugin.param (index);
            param->addListener (&listener);
            heard.add (param);
            return param;
        }

        // The order of these members matters: compiled is initialised from p, and the constructor
        // body needs p, plugin and errors ready. Destruction runs backwards, so the parameters go
        // before the processor they refer to.
        ContentTestProcessor p;
        const bool compiled = p.compile (productScript).wasOk();
        TestPlugin plugin;
        juce::StringArray errors;
        HostListener listener;
        juce::Array<ScriptedControlAudioParameter*> heard;
    };
}

TEST (HostParameters, OnePerPluginParameterControlInCreationOrder)
{
    ProductParameters product;
    ASSERT_TRUE (product.compiled);
    auto& plugin = product.plugin;
    EXPECT_TRUE (product.errors.isEmpty()) << product.errors.joinIntoString ("\n");

    struct Row { const char* id; const char* name; float start, end, interval; int steps; float defaultValue; const char* label; };
    // Defaults are normalised: Drive's 6 lies 18 above -12 in a range of 36, which is 0.5. Its
    // steps are the range over the interval, 36 / 0.5 = 72. Freq has no interval and reports its
    // whole span, 20000 - 20 = 19980. Mode counts its three items from 1.
    const Row rows[] = {
        { "Drive", "Input Drive", -12.0f, 24.0f, 0.5f, 72, (6.0f + 12.0f) / 36.0f, " dB" },
        { "Freq", "Freq", 20.0f, 20000.0f, 0.0f, 19980, 0.0f, "" },
        { "Bypass", "Bypass", 0.0f, 1.0f, 1.0f, 2, 1.0f, "" }, // a button's default is its own too
        { "Mode", "Mode", 1.0f, 3.0f, 1.0f, 3, 0.0f, "" },
    };

    ASSERT_EQ (plugin.getParameters().size(), 4) << "no parameter for the label or the plain knob";

    for (int i = 0; i < 4; ++i)
    {
        auto* param = plugin.param (i);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), rows[i].id);
        EXPECT_EQ (param->getName (100), rows[i].name) << "an empty parameter name falls back to the id";
        EXPECT_EQ (param->getRange().start, rows[i].start) << rows[i].id;
        EXPECT_EQ (param->getRange().end, rows[i].end) << rows[i].id;
        EXPECT_EQ (param->getRange().interval, rows[i].interval) << rows[i].id;
        EXPECT_EQ (param->getNumSteps(), rows[i].steps) << rows[i].id;
        EXPECT_FLOAT_EQ (param->getDefaultValue(), rows[i].defaultValue) << rows[i].id;
        EXPECT_EQ (param->getLabel(), rows[i].label);
        EXPECT_TRUE (param->isAutomatable());
    }

    // The host's length limit cuts "Input Drive" to five characters.
    EXPECT_EQ (plugin.param (0)->getName (5), "Input");
    EXPECT_EQ (plugin.param (0)->getComponentIndex(), 0);
    EXPECT_EQ (plugin.param (1)->getComponentIndex(), 2) << "the component index, not the host index";
}

TEST (HostParameters, TextsAndRangeMapping)
{
    ProductParameters product;
    ASSERT_TRUE (product.compiled);
    auto& plugin = product.plugin;

    auto* drive = plugin.param (0);
    auto* freq = plugin.param (1);
    auto* bypass = plugin.param (2);
    auto* mode = plugin.param (3);

    EXPECT_NEAR (freq->getRange().convertFrom0to1 (0.5f), 1000.0f, 0.5f) << "middle position 1000 sits at 0.5";

    // Half of the range is -12 + 0.5 * 36 = 6. The suffix is not part of the text; the host gets
    // it through the label.
    EXPECT_EQ (drive->getText (0.5f, 100), "6.0");
    // The switch point itself still reads Off; only values above 0.5 read On.
    EXPECT_EQ (bypass->getText (0.5f, 100), "Off");
    EXPECT_EQ (bypass->getText (0.51f, 100), "On");
    EXPECT_EQ (mode->getText (0.0f, 100), "Soft");
    EXPECT_EQ (mode->getText (1.0f, 100), "Tube");

    // Hard is item 2 in a range of 1 to 3, so (2 - 1) / 2 = 0.5.
    EXPECT_FLOAT_EQ (mode->getValueForText ("Hard"), 0.5f);
    EXPECT_FLOAT_EQ (mode->getValueForText ("Nope"), mode->getValue()) << "an unknown item keeps the value";
    EXPECT_FLOAT_EQ (bypass->getValueForText ("On"), 1.0f);
    EXPECT_FLOAT_EQ (bypass->getValueForText ("Off"), 0.0f);
    EXPECT_FLOAT_EQ (bypass->getValueForText ("on"), bypass->getValue()) << "texts match exactly; others keep the value";
    EXPECT_FLOAT_EQ (drive->getValueForText ("24"), 1.0f);
    EXPECT_FLOAT_EQ (drive->getValueForText ("1e9"), 1.0f) << "clamped";
    // The exponent is 2^32 + 10, which would wrap to 10 in a 32-bit int and clamp to 1.0. The
    // expected value is that of 0 dB, 12 / 36.
    EXPECT_FLOAT_EQ (drive->getValueForText ("1e4294967306"), drive->getValueForText ("0")) << "an exponent past an int reads as nothing";
    EXPECT_FLOAT_EQ (drive->getValueForText ("nan"), drive->getValue()) << "text without a number keeps the value";
    // Makes the check above meaningful: with a current value of 0, a fallback to 0 would look the
    // same as keeping the value.
    EXPECT_NE (drive->getValue(), 0.0f);
}

// A selector (a slider of a few whole steps) whose script gave it a value popup function
// reads the function's words in the host; any other slider keeps its numbers.
TEST (HostParameters, SelectorSlidersReadTheirPopupTextsAsWords)
{
    ContentTestProcessor p;
    // Guard alone qualifies for words: Fine has steps of 0.1, Same gives one text for each step,
    // and Plain has no popup function.
    ASSERT_TRUE (p.compile ("const var names = [\"Off\", \"Peak\", \"True Peak\"];\n"
                            "function word(v) { return names[Math.round(v)]; }\n"
                            "inline function knob(id, max, step) { local k = Content.addKnob(id, 0, 0); k.set(\"min\", 0); k.set(\"max\", max);\n"
                            "  k.set(\"stepSize\", step); k.set(\"isPluginParameter\", true); return k; }\n"
                            "knob(\"Guard\", 2, 1).setValuePopupFunction(word);\n"
                            "knob(\"Fine\", 2, 0.1).setValuePopupFunction(word);\n"         // not whole steps
                            "knob(\"Same\", 2, 1).setValuePopupFunction(function(v) { return \"x\"; });\n" // no step told apart
                            "knob(\"Plain\", 2, 1);\n").wasOk());
    TestPlugin plugin;
    addParametersForContent (plugin, p);
    ASSERT_EQ (plugin.getParameters().size(), 4);

    auto* guard = plugin.param (0);
    const juce::StringArray words { "Off", "Peak", "True Peak" };

    // The three steps sit at 0, 0.5 and 1, and each word must lead back to the position it came
    // from.
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_EQ (guard->getText ((float) v / 2.0f, 100), words[v]);
        EXPECT_FLOAT_EQ (guard->getValueForText (words[v]), (float) v / 2.0f);
    }

    // 0.3 * 2 = 0.6, which is closer to step 1 than to step 0.
    EXPECT_EQ (guard->getText (0.3f, 100), "Peak") << "the nearer step";
    EXPECT_EQ (guard->getText (0.5f, 4), "Peak");
    EXPECT_EQ (guard->getText (1.0f, 4), "True") << "cut to the host's length";
    EXPECT_FLOAT_EQ (guard->getValueForText ("2"), 1.0f) << "a number still reads";

    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE (startsWithDigit (plugin.param (i)->getText (1.0f, 100))) << plugin.param (i)->getParameterID();
}

TEST (HostParameters, RefusedRangesGetNoParameter)
{
    ContentTestProcessor p;
    // Flat has an empty range and Upside a reversed one. Each yields an error, and neither keeps
    // Fine, which comes after them, from getting its parameter.
    ASSERT_TRUE (p.compile ("const var a = Content.addKnob(\"Flat\"); a.set(\"min\", 1); a.set(\"max\", 1); a.set(\"isPluginParameter\", true);\n"
                            "const var b = Content.addKnob(\"Upside\"); b.set(\"min\", 2); b.set(\"max\", 1); b.set(\"isPluginParameter\", true);\n"
                            "const var c = Content.addKnob(\"Fine\"); c.set(\"isPluginParameter\", true);").wasOk());
    TestPlugin plugin;
    const auto errors = addParametersForContent (plugin, p);
    ASSERT_EQ (plugin.getParameters().size(), 1);
    EXPECT_EQ (plugin.param (0)->getParameterID(), "Fine");
    ASSERT_EQ (errors.size(), 2);
    EXPECT_TRUE (errors[0].contains ("min < max"));
}

TEST (HostParameters, GestureSetsTheControlAndRunsTheCallbackOnce)
{
    ProductParameters product;
    ASSERT_TRUE (product.compiled);
    auto& p = product.p;
    auto& listener = product.listener;
    auto* drive = product.listenTo (0);

    std::thread hostThread ([&]
    {
        // Plays the host from a thread of its own, the way automation may arrive.
        drive->beginChangeGesture();
        drive->setValue (0.26f * 0.0f + (9.0f + 12.0f) / 36.0f); // 9 dB
        drive->setValue ((9.0f + 12.0f) / 36.0f);                // the same value again is not applied twice
        drive->endChangeGesture();
    });

    hostThread.join();
    // Read straight after the join with no pumping, so setValue must have changed the control
    // before it returned.
    EXPECT_EQ ((double) p.component ("Drive")->getValue(), 9.0);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return p.waitForScriptThread (10) && (int) p.eval ("calls") >= 1; }, 3000));
    // The wait above ends at the first callback; the extra time lets an unwanted second one show
    // up before the exact count.
    quor::test::pumpMessages (100);
    EXPECT_EQ ((int) p.eval ("calls"), 1);
    EXPECT_EQ ((double) p.eval ("last"), 9.0);
    EXPECT_EQ (listener.numValues(), 0) << "the host's own change is not echoed back";

    // A value between steps is snapped.
    std::thread snap ([&] { drive->setValue ((9.3f + 12.0f) / 36.0f); });
    snap.join();
    // Steps count from -12 in halves: 21.3 / 0.5 = 42.6 rounds to 43, and -12 + 43 * 0.5 = 9.5.
    EXPECT_EQ ((double) p.component ("Drive")->getValue(), 9.5);
}

TEST (HostParameters, ScriptChangeNotifiesTheHostOnceAfterTheCallback)
{
    ProductParameters product;
    ASSERT_TRUE (product.compiled);
    auto& p = product.p;
    auto& listener = product.listener;
    auto* drive = product.listenTo (0);

    p.eval ("drive.setValue(12)");
    // The callback has run by the time this eval returns, but no messages have been pumped, so the
    // host is still waiting for the news.
    p.eval ("drive.changed()");
    EXPECT_EQ ((int) p.eval ("calls"), 1);
    EXPECT_EQ (listener.numValues(), 0) << "inside changed() the host hears nothing yet";

    ASSERT_TRUE (quor::test::pumpUntil ([&] { return listener.numValues() > 0; }, 3000));
    // Gives a second notification, or a callback set off by the host's side, time to appear before
    // the counts below.
    quor::test::pumpMessages (100);
    p.waitForScriptThread();

    EXPECT_EQ (listener.numValues(), 1);
    EXPECT_FLOAT_EQ (listener.values[0].second, (12.0f + 12.0f) / 36.0f);
    // The single value change comes with one complete gesture, so begins and ends must match.
    EXPECT_EQ (listener.begins, 1);
    EXPECT_EQ (listener.ends, 1);
    EXPECT_EQ ((int) p.eval ("calls"), 1) << "the host's echo does not run the callback again";
    EXPECT_FLOAT_EQ (drive->getValue(), (12.0f + 12.0f) / 36.0f);

    // The host sends the value back, as a VST3 wrapper does: nothing is applied twice.
    drive->setValue ((12.0f + 12.0f) / 36.0f);
    quor::test::pumpMessages (100);
    p.waitForScriptThread();
    EXPECT_EQ ((int) p.eval ("calls"), 1);
}

TEST (HostParameters, AudioThreadChangeReachesTheHostFromTheMessageThread)
{
    ProductParameters product;
    ASSERT_TRUE (product.compiled);
    auto& p = product.p;
    auto& listener = product.listener;
    product.listenTo (2);

    std::thread audio ([&]
    {
        // Registers this thread as the audio thread before the change, so that the processor
        // treats the call as coming from there.
        p.audioThreadId.store (juce::Thread::getCurrentThreadId());
        // Takes the control's index, 3 for Bypass, whereas listenTo above took the host index 2.
        p.setComponentValue (p.getComponentIndexForName ("Bypass"), 1.0f);
    });

    audio.join();
    // The audio thread is finished, yet the host has heard nothing: notification is left to the
    // message loop.
    EXPECT_EQ (listener.numValues(), 0);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return listener.numValues() == 1; }, 3000));
    EXPECT_FLOAT_EQ (listener.values[0].second, 1.0f);
}

TEST (HostParameters, GoneProcessorGivesDefaults)
{
    // Declared outside the block so that the parameters outlive the processor, the reverse of the
    // order in ProductParameters.
    TestPlugin plugin;

    {
        ContentTestProcessor p;
        ASSERT_TRUE (p.compile (productScript).wasOk());
        addParametersForContent (plugin, p);
    }

    auto* drive = plugin.param (0);
    EXPECT_EQ (drive->getValue(), 0.0f);
    // With the processor gone there is no control to hold the value, so the call has no effect and
    // the parameter still reads 0.
    drive->setValue (0.7f);
    EXPECT_EQ (drive->getValue(), 0.0f);
}

// The host's automation may set two parameters on two threads at once. The echo
// suppression of one call must never leak into another: after any overlap, a script's
// own change still reaches the host, exactly once.
TEST (HostParameters, OverlappingHostThreadsNeverSilenceTheScriptsChanges)
{
    ProductParameters product;
    ASSERT_TRUE (product.compiled);
    auto& p = product.p;
    auto& listener = product.listener;
    // Only Freq is listened to; Mode is there to make overlapping calls and adds nothing to the
    // count.
    auto* freq = product.listenTo (1);
    auto* mode = product.plugin.param (3);

    constexpr int rounds = 200, setsPerThread = 500;

    for (int round = 0; round < rounds; ++round)
    {
        std::atomic<int> ready { 0 };

        auto hostThread = [&ready] (ScriptedControlAudioParameter* param)
        {
            ready.fetch_add (1);

            // Both threads spin here until the other has arrived; otherwise the first could finish
            // its loop before the second starts, and nothing would overlap.
            while (ready.load() < 2) {}

            // Alternating between two values makes successive calls real changes, as a repeated
            // value is not applied again.
            for (int i = 0; i < setsPerThread; ++i)
                param->setValue ((i % 2) == 0 ? 0.25f : 0.75f);
        };

        std::thread a (hostThread, freq), b (hostThread, mode);
        a.join();
        b.join();

        // Taken after both joins, so that what the script adds can be counted from a known base.
        const auto heardBefore = listener.numValues();
        // The targets alternate so that each round differs from the one before. Neither equals the
        // 0.75 the host thread leaves behind, which lies well above 2000 on this skewed range.
        const auto target = round % 2 == 0 ? 500 : 2000;
        p.eval ("freq.setValue(" + juce::String (target) + ")");
        p.eval ("freq.changed()");

        ASSERT_TRUE (quor::test::pumpUntil ([&] { return listener.numValues() > heardBefore; }, 5000))
            << "round " << round << ": the script's change never reached the host";

        // Held over the size and the last value, so both describe the same moment.
        const juce::ScopedLock sl (listener.lock);
        ASSERT_EQ (listener.values.size(), heardBefore + 1) << "round " << round;
        // The value went through a skewed float mapping and back, so it is compared within 1
        // rather than exactly.
        EXPECT_NEAR (freq->getRange().convertFrom0to1 (listener.values.getLast().second), (float) target, 1.0f);
    }
}
