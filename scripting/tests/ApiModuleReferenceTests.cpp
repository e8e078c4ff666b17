/*
 * Checks how scripts find modules, what they may do with the references, and which fallbacks they
 * get when a search fails, comes too late or its module is gone; further tests cover voice and key
 * values, latency, block size, key colours and sorting. Most tests use the tree of ApiTreeFixture
 * with the effects OrvoClipFX and Gain1, the modulator LFO1 and the synth Child. Scripts run
 * through f.run, their variables are read with f.eval, and the modules are inspected directly to
 * confirm that a call arrived. Where a special module or controller is needed, the API object is
 * built by hand on a TestInterfaceProcessor.
 */
#include "ApiTestTree.h"

#include "scripting/api_objects/ScriptDisplayBufferSource.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/api_objects/ScriptingEffect.h"
#include "scripting/api_objects/ScriptingApiSynth.h"
#include "core/processors/MasterEffectProcessor.h"
#include "core/tests/BareMasterEffect.h"
#include "quor_test/StubAudioProcessor.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/EffectProcessorChain.h"

namespace quor::api_test
{
namespace
{

using script_test::describe;

TEST (ApiModuleReferences, InterfaceScriptReachesTheClipperInOnInitAndInCallbacks)
{
    ApiTreeFixture f;
    // The effect, id list and display buffer source searches give real results only while this is
    // true; the second half of the test clears it to see their fallbacks.
    f.script->inOnInit = true;

    // With every buffer inactive at the start, an active fourth and an inactive first buffer can
    // only result from the script's buffers[3].setActive(true).
    for (auto* b : f.clip->buffers)
        b->setActive (false);

    // The search text is a regular expression: "Clip" matches inside OrvoClipFX, "^Clip" does not
    // because the id starts with "Orvo", and the malformed "(" gives an empty array instead of a
    // script error.
    ASSERT_EQ (f.run (R"(
        const var fx = Synth.getAllEffects("OrvoClipFX");
        const var all = Synth.getAllEffects(".*");
        const var byPart = Synth.getAllEffects("Clip");
        const var anchored = Synth.getAllEffects("^Clip");
        const var broken = Synth.getAllEffects("(");
        const var source = Synth.getDisplayBufferSource("OrvoClipFX");
        const var buffers = [source.getDisplayBuffer(0), source.getDisplayBuffer(1),
                             source.getDisplayBuffer(2), source.getDisplayBuffer(3)];
        var outside = source.getDisplayBuffer(4);
        var negative = source.getDisplayBuffer(-1);
        buffers[3].setActive(true);
        const var clip = fx[0];
        clip.setAttribute(clip.Drive, 6.5);
        var drive = clip.getAttribute(0);
        var index = clip.getAttributeIndex("Ceiling");
        var numAttributes = clip.getNumAttributes();
        var missingIndex = clip.getAttributeIndex("Nope");
        var idAtEnd = clip.getAttributeId(4);
        var gains = Synth.getIdList("Simple Gain");
        var id = clip.getId();
    )"), "");

    EXPECT_EQ (f.eval ("fx.length"), juce::var (1));
    EXPECT_EQ (f.eval ("id"), juce::var ("OrvoClipFX"));
    EXPECT_EQ (f.eval ("all.length"), juce::var (2));
    EXPECT_EQ (f.eval ("all[0].getId() + all[1].getId()"), juce::var ("OrvoClipFXGain1")); // walk order
    EXPECT_EQ (f.eval ("byPart.length"), juce::var (1));
    EXPECT_EQ (f.eval ("anchored.length"), juce::var (0));
    EXPECT_EQ (f.eval ("broken.length"), juce::var (0));
    // The four buffers have the indices 0 to 3, so 4 and -1 are the nearest misses on either side.
    EXPECT_EQ (describe (f.eval ("outside")), "void");
    EXPECT_EQ (describe (f.eval ("negative")), "void");
    const auto* const fourth = f.clip->buffers[3].get();
    const auto* const first = f.clip->buffers[0].get();
    ASSERT_TRUE (fourth != nullptr && first != nullptr);
    EXPECT_TRUE (fourth->isActive());
    EXPECT_FALSE (first->isActive());
    // Read from the module itself, which shows that the script's write arrived. clip.Drive
    // resolves to index 0, the slot that getAttribute(0) reads as well.
    EXPECT_FLOAT_EQ (f.clip->values[0], 6.5f);
    EXPECT_DOUBLE_EQ ((double) f.eval ("drive"), 6.5);
    EXPECT_EQ (f.eval ("index"), juce::var (1));
    EXPECT_EQ (f.eval ("numAttributes"), juce::var (4));
    EXPECT_EQ (f.eval ("missingIndex"), juce::var (-1));
    // The four attributes end at index 3. An index without an attribute gives an empty name, while
    // a name without an attribute gives the index -1.
    EXPECT_EQ (f.eval ("idAtEnd"), juce::var (""));
    EXPECT_EQ (juce::JSON::toString (f.eval ("gains"), true), "[\"Gain1\"]");

    // A control callback: the compile has ended, the kept references still work and the
    // onInit-only searches give their fallbacks.
    f.script->inOnInit = false;
    // Uses clip and buffers from the first script, so it relies on f.run keeping the script's
    // variables from one call to the next.
    ASSERT_EQ (f.run (R"(
        clip.setAttribute(clip.Ceiling, -0.3);
        var ceiling = clip.getAttribute(clip.Ceiling);
        var later = Synth.getAllEffects("OrvoClipFX");
        var laterIds = Synth.getIdList("Simple Gain");
        var laterEffect = Synth.getEffect("OrvoClipFX");
        var laterSource = Synth.getDisplayBufferSource("OrvoClipFX");
        var modulators = Synth.getAllModulators(".*");
        buffers[0].setActive(true);
    )"), "");

    EXPECT_FLOAT_EQ (f.clip->values[1], -0.3f);
    // The value passes through a float, and -0.3f differs from the double -0.3 by about 1.2e-8, so
    // an exact comparison would fail.
    EXPECT_NEAR ((double) f.eval ("ceiling"), -0.3, 1e-7);
    EXPECT_EQ (describe (f.eval ("later")), "void");
    EXPECT_EQ (describe (f.eval ("laterIds")), "void");
    // The list searches fall back to undefined, but the searches for one module still return an
    // object. Its methods can be called and give empty results, so a script that chains calls does
    // not stop with an error.
    EXPECT_EQ (f.eval ("laterEffect.getId()"), juce::var (""));
    EXPECT_EQ (describe (f.eval ("laterSource.getDisplayBuffer(0)")), "void");
    EXPECT_EQ (f.eval ("modulators.length"), juce::var (1)); // any time, from the root
    const auto* const firstAgain = f.clip->buffers[0].get();
    ASSERT_TRUE (firstAgain != nullptr);
    EXPECT_TRUE (firstAgain->isActive());
}

TEST (ApiModuleReferences, SearchesByNameAndTheirFallbacks)
{
    ApiTreeFixture f;
    script_test::LogCapture log;
    auto& synth = *f.objects.synth;

    auto idOf = [] (const juce::var& ref)
    {
        auto* m = dynamic_cast<ConstScriptingObject*> (ref.getObject());
        return m != nullptr && m->targetExists() ? m->getDebugName() : juce::String ("<none>");
    };

    EXPECT_EQ (idOf (synth.getModulator ("LFO1")), "LFO1");
    // This lookup is case-sensitive and takes a plain name, unlike the pattern search of
    // getAllEffects. The log is read straight after the call, as lastScriptError gives the latest
    // error only.
    EXPECT_EQ (idOf (synth.getModulator ("lfo1")), "<none>");
    EXPECT_EQ (log.lastScriptError(), "lfo1 was not found. ");
    EXPECT_EQ (idOf (synth.getChildSynth ("Child")), "Child");
    EXPECT_EQ (idOf (synth.getChildSynth ("Master Chain")), "<none>"); // this fixture's root is a plain container, not a synth
    EXPECT_EQ (idOf (synth.getChildSynthByIndex (0)), "Child");
    // With one child synth only index 0 is valid; 1 and -1 are the nearest misses.
    EXPECT_EQ (idOf (synth.getChildSynthByIndex (1)), "<none>");
    EXPECT_EQ (idOf (synth.getChildSynthByIndex (-1)), "<none>");
    EXPECT_EQ (synth.getNumChildSynths(), 1);
    // Interface is the processor that owns this script, so the search is refused for that reason
    // and not because the name is unknown.
    EXPECT_EQ (idOf (synth.getMidiProcessor ("Interface")), "<none>");
    EXPECT_EQ (log.lastScriptError(), "You can't get a reference to yourself!");
    EXPECT_EQ (idOf (synth.getRoutingMatrix ("Unknown")), "<none>");
    // The same module passes as a table processor and fails as an audio sample processor: these
    // searches test what the module can do as well as its id.
    EXPECT_EQ (idOf (synth.getTableProcessor ("OrvoClipFX")), "OrvoClipFX");
    EXPECT_EQ (idOf (synth.getAudioSampleProcessor ("OrvoClipFX")), "<none>"); // no audio file

    // A module with the id but without display buffers: reported, and the walk goes on.
    const auto sourceOfGain = synth.getDisplayBufferSource ("Gain1");
    auto* effectWithoutBuffers = dynamic_cast<ScriptingObjects::ScriptDisplayBufferSource*> (sourceOfGain.getObject());
    // A failed search still returns a reference object, so the test first checks that there is one
    // and then that no module stands behind it. getEffect below follows the same pattern.
    ASSERT_NE (effectWithoutBuffers, nullptr);
    EXPECT_FALSE (effectWithoutBuffers->targetExists());

    const auto lowerCaseRef = synth.getEffect ("orvoclipfx");
    auto* lowerCase = dynamic_cast<ScriptingObjects::ScriptingEffect*> (lowerCaseRef.getObject());
    ASSERT_NE (lowerCase, nullptr);
    EXPECT_EQ (lowerCase->getModule(), nullptr);

    // LFO1 exists, so the -1 is due to the chain type: 3 is neither 1 nor 2.
    EXPECT_EQ (synth.getModulatorIndex (3, "LFO1"), -1);
    EXPECT_EQ (log.lastScriptError(), "No valid chainType - 1= GainModulation, 2=PitchModulation");

    // The owner synth's own attributes ("Gain" of the root container, 1.0 by default).
    EXPECT_DOUBLE_EQ (synth.getAttribute (0), 1.0);
    // Written through the API and read from the root container, which shows that this Synth object
    // works on the root.
    synth.setAttribute (0, 0.5f);
    EXPECT_FLOAT_EQ (f.tree.root->getAttribute (0), 0.5f);
    synth.setAttribute (40, 0.25f); // no slot: the setter decides, nothing else happens
    EXPECT_FLOAT_EQ (f.tree.root->getAttribute (0), 0.5f);

    // A Synth without owner synth gives the no-module results everywhere.
    ScriptingApi::Synth orphan (f.script, nullptr, nullptr);
    EXPECT_EQ (orphan.getAllEffects (".*").size(), 0);
    EXPECT_EQ (idOf (orphan.getModulator ("LFO1")), "<none>");
    EXPECT_EQ (orphan.getNumChildSynths(), -1);
    EXPECT_EQ (orphan.getAttribute (0), -1.0);
    // The setters have no result to compare; they pass by returning although there is no synth to
    // write to.
    orphan.setAttribute (0, 1.0f);
    orphan.setVoiceGainValue (0, 0.5f);
}

TEST (ApiModuleReferences, EffectReferenceOfADeletedModuleTakesTheInvalidPath)
{
    ApiTreeFixture f;
    ASSERT_EQ (f.run ("const var fx = Synth.getEffect(\"Gain1\"); var state = fx.exportState();"), "");
    // The base-64 text of a JUCE memory block is its size, a dot and the data, so the dot marks a
    // real state. It also shows that the empty string after the removal is not what this module
    // normally exports.
    EXPECT_TRUE (f.eval ("state").toString().contains ("."));

    auto& fxChain = *f.tree.root->getInternalChain (0);
    // The script's fx outlives the module from here on, and f.gain must not be used any more.
    fxChain.getHandler()->remove (f.gain, true);

    // No call on the orphaned reference may raise a script error; the reads give 0.0, 0, an empty
    // string and false.
    ASSERT_EQ (f.run ("fx.setAttribute(0, 0.5); var a = fx.getAttribute(0); var n = fx.getNumAttributes(); "
                      "var s = fx.exportState(); var b = fx.isBypassed();"), "");
    EXPECT_EQ (f.eval ("a"), juce::var (0.0));
    EXPECT_EQ (f.eval ("n"), juce::var (0));
    EXPECT_EQ (f.eval ("s"), juce::var (""));
    EXPECT_EQ (f.eval ("b"), juce::var (false));
}

TEST (ApiModuleReferences, VoiceValuesAndKeyStateAreRangeChecked)
{
    test::TreeFixture tree;
    TestVoiceSynth synthModule (&tree.mc, "Voices");
    TestInterfaceProcessor owner (&tree.mc, "Interface");
    ScriptingApi::Synth synth (&owner, nullptr, &synthModule);

    // The module has four voices, 0 to 3. The calls with -1, 4 and 99 write 0.0, a value that no
    // valid call uses, so a write that slipped into a real voice would show up in the comparison.
    synth.setVoiceGainValue (2, 0.25f);
    synth.setVoicePitchValue (3, 1.1);
    synth.setVoiceGainValue (-1, 0.0f); // once treated as voice 0
    synth.setVoiceGainValue (4, 0.0f);
    synth.setVoicePitchValue (99, 0.0);

    EXPECT_EQ (synthModule.gains, (std::vector<float> { 1.0f, 1.0f, 0.25f, 1.0f }));
    EXPECT_EQ (synthModule.pitches, (std::vector<double> { 1.0, 1.0, 1.0, 1.100000023841858 })); // float precision

    QuorEvent on60 (QuorEvent::Type::NoteOn, 60, 100, 1), on64 (QuorEvent::Type::NoteOn, 64, 100, 1);
    QuorEvent off60 (QuorEvent::Type::NoteOff, 60, 0, 1), off64 (QuorEvent::Type::NoteOff, 64, 0, 1);
    QuorEvent artificial (QuorEvent::Type::NoteOn, 70, 100, 1);
    // Marks the note as generated by a script rather than played. Such notes are not tracked: key
    // 70 is neither counted nor reported as down.
    artificial.setArtificial();

    // With no key down the answer is true, with two it is true again, and only the single held key
    // further down gives false.
    EXPECT_TRUE (synth.isLegatoInterval());
    synth.trackPressedKeys (on60);
    synth.trackPressedKeys (on64);
    synth.trackPressedKeys (artificial);
    EXPECT_EQ (synth.getNumPressedKeys(), 2);
    EXPECT_TRUE (synth.isLegatoInterval());
    EXPECT_TRUE (synth.isKeyDown (64));
    EXPECT_FALSE (synth.isKeyDown (70));
    EXPECT_FALSE (synth.isKeyDown (-1));
    EXPECT_FALSE (synth.isKeyDown (1000));
    synth.trackPressedKeys (off60);
    EXPECT_FALSE (synth.isLegatoInterval());
    synth.trackPressedKeys (off64);
    synth.trackPressedKeys (off64); // a note-off without its note-on leaves the count at 0
    EXPECT_EQ (synth.getNumPressedKeys(), 0);
    EXPECT_FALSE (synth.isKeyDown (64));

    // Controller 64 is the MIDI sustain pedal, and the second 64 is its value. The pedal counts as
    // down only above 64, so 64 is still up and 65 is down.
    synth.trackSustainPedal (QuorEvent (QuorEvent::Type::Controller, 64, 64, 1));
    EXPECT_FALSE (synth.isSustainPedalDown());
    synth.trackSustainPedal (QuorEvent (QuorEvent::Type::Controller, 64, 65, 1));
    EXPECT_TRUE (synth.isSustainPedalDown());
}

TEST (ApiEngineSettings, LatencyReachesThePluginProcessorWithOneHostNotification)
{
    ApiTreeFixture f;
    LatencyCountingProcessor plugin;
    f.tree.mc.setAudioProcessor (&plugin);

    // Setting 130 twice changes the latency once, so the host is notified once and not on every
    // call.
    EXPECT_EQ (f.run ("var before = Engine.getLatencySamples(); Engine.setLatencySamples(130); "
                      "Engine.setLatencySamples(130); var after = Engine.getLatencySamples();"), "");
    EXPECT_EQ (plugin.getLatencySamples(), 130);
    EXPECT_EQ (plugin.numLatencyNotifications, 1);
    EXPECT_EQ (f.eval ("before"), juce::var (0));
    EXPECT_EQ (f.eval ("after"), juce::var (130));

    // A negative latency is refused as 0 (one more change, one more notification).
    EXPECT_EQ (f.run ("Engine.setLatencySamples(-5);"), "");
    EXPECT_EQ (plugin.getLatencySamples(), 0);
    EXPECT_EQ (plugin.numLatencyNotifications, 2);

    // A latency past what any host compensates is kept at the largest one.
    EXPECT_EQ (f.run ("Engine.setLatencySamples(2000000000);"), "");
    // 2000000000 still fits into a 32-bit int, so the limit is what is tested here and not an
    // integer overflow.
    EXPECT_EQ (plugin.getLatencySamples(), ScriptingApi::Engine::maxLatencySamples);

    // The latency lives in the processor: a new set of API objects reads it back.
    EXPECT_EQ (f.run ("Engine.setLatencySamples(130);"), "");
    ScriptingApi::Engine fresh (f.script);
    EXPECT_EQ (fresh.getLatencySamples(), 130);

    // The plugin is declared after f and so is destroyed first; detaching it keeps the controller
    // from holding a pointer to a dead processor.
    f.tree.mc.setAudioProcessor (nullptr);
}

/** A controller whose main chain holds an effect that counts the chain's preparations. */
struct CountingController : public MainController
{
    struct CountingFx : public test::BareMasterEffect
    {
        CountingFx (MainController* mc, int& count)
            : BareMasterEffect (mc, "CountingFx", "CountingFx", "counts preparations"), numPrepares (count) {}

        void prepareToPlay (double sampleRate, int blockSize) override
        {
            // The base class has to do its own preparation, as the override would otherwise
            // replace it; the count is only added on top.
            MasterEffectProcessor::prepareToPlay (sampleRate, blockSize);
            ++numPrepares;
        }

        // Refers to the controller's counter, so the test can read the count from the controller
        // without looking up the effect in the chain.
        int& numPrepares;
    };

    CountingController()
    {
        // The initialiser of numPrepares runs before this body, so the effect is handed a counter
        // that already holds 0.
        getMainSynthChain()->getEffectChain()->getHandler()->add (new CountingFx (this, numPrepares), nullptr);
    }

    int numPrepares = 0;
};

TEST (ApiEngineSettings, MaximumBlockSizeComparesTheClampedValue)
{
    CountingController mc;
    TestInterfaceProcessor owner (&mc, "Interface");
    ScriptingApi::Engine e (&owner);
    mc.prepareToPlay (44100.0, 512);
    // prepareToPlay may itself prepare the effect, so the checks below count from this baseline.
    const int prepared = mc.numPrepares;

    // 8 is raised to the lower limit of 16, which differs from the current size, so the chain is
    // prepared once more.
    e.setMaximumBlockSize (8);
    EXPECT_EQ (mc.getMaximumBlockSize(), 16);
    EXPECT_EQ (mc.numPrepares, prepared + 1);

    // 4096 is cut to 512. That is a change from 16, hence the second preparation.
    e.setMaximumBlockSize (4096);
    EXPECT_EQ (mc.getMaximumBlockSize(), 512);
    EXPECT_EQ (mc.numPrepares, prepared + 2);

    // Repeating the out-of-range value leaves the engine alone (it was prepared again on
    // every call while the comparison used the unclamped value).
    e.setMaximumBlockSize (4096);
    e.setMaximumBlockSize (4096);
    // 512 is what the clamped 4096 already gave, so this in-range request is no change either.
    e.setMaximumBlockSize (512);
    EXPECT_EQ (mc.numPrepares, prepared + 2);
}

TEST (ApiEngineSettings, KeyColoursOverlayAndSortWithFunction)
{
    ApiTreeFixture f;
    auto& mc = f.tree.mc;

    // Key 126 takes its colour, while key 127 is ignored without a script error.
    EXPECT_EQ (f.run ("Engine.setKeyColour(126, 0xFF00FF00); Engine.setKeyColour(127, 0xFFFF0000); "
                      "Engine.setLowestKeyToDisplay(12);"), "");
    EXPECT_EQ (mc.getKeyboardState().getColourForSingleKey (126), juce::Colour (0xff00ff00));
    EXPECT_FALSE (mc.getKeyboardState().isColourDefinedForKey (127));
    EXPECT_EQ (mc.getKeyboardState().getLowestKeyToDisplay(), 12);

    // A comparator that contradicts itself, like the random one for big, is undefined behaviour
    // for std::sort, so this case checks that the sort still ends and keeps its elements.
    EXPECT_EQ (f.run (R"(
        var a = [3, 1, 2];
        var sorted = Engine.sortWithFunction(a, function(x, y) { return x - y; });
        var pairs = [[1, "a"], [0, "b"], [1, "c"], [0, "d"]];
        Engine.sortWithFunction(pairs, function(x, y) { return x[0] - y[0]; });
        var half = [2, 1];
        Engine.sortWithFunction(half, function(x, y) { return -0.5; });
        var empty = [];
        var sortedEmpty = Engine.sortWithFunction(empty, function(x, y) { return 0; });
        var big = [];
        for (i = 0; i < 200; i++) big.push(i);
        Engine.sortWithFunction(big, function(x, y) { return Math.random() > 0.5 ? -1 : 1; });
        var sum = 0;
        for (v in big) sum += v;
    )"), "");

    EXPECT_EQ (juce::JSON::toString (f.eval ("a"), true), "[1, 2, 3]");
    EXPECT_EQ (f.eval ("sorted"), juce::var (true));
    // Checks that the sort is stable: b stays before d among the pairs with 0, and a before c
    // among those with 1.
    EXPECT_EQ (juce::JSON::toString (f.eval ("pairs"), true), "[[0, \"b\"], [0, \"d\"], [1, \"a\"], [1, \"c\"]]");
    EXPECT_EQ (juce::JSON::toString (f.eval ("half"), true), "[2, 1]"); // -0.5 truncates to 0: equal
    EXPECT_EQ (f.eval ("sortedEmpty"), juce::var (true));
    EXPECT_EQ ((int) f.eval ("big.length"), 200);
    // 199 * 200 / 2 = 19900 is the sum of 0 to 199; together with the length it reveals lost or
    // doubled elements.
    EXPECT_EQ ((int) f.eval ("sum"), 199 * 200 / 2); // a random comparator still leaves a permutation

    // An error in the comparator ends the callback with its message; the array is unchanged.
    const auto error = f.run ("var c = [2, 1]; Engine.sortWithFunction(c, function(x, y) { return x.missing(); });");
    EXPECT_FALSE (error.isEmpty());
    EXPECT_EQ (juce::JSON::toString (f.eval ("c"), true), "[2, 1]");
}

// On an audio-thread run an error does not throw: the failing comparison returns and the
// run ends at its next statement. Every sort that works on a copy must then leave the array
// as it was, not put the half-sorted copy in its place.
TEST (ApiEngineSettings, ASortThatFailsOnAnAudioThreadRunLeavesTheArrayAsItWas)
{
    struct Case { const char* what; const char* call; };
    // The comparators fail only once a 1 is compared, and 1 stands at the end of the list, so
    // elements may already have been moved in the copy by then. The plain sort fails on the nested
    // array [1] instead.
    const Case cases[] = {
        { "Array.sort with a failing comparator", "list.sort(function(a, b) { if (a == 1 || b == 1) nothingHere(); return a - b; });" },
        { "Array.sort comparing an array", "list.sort();" },
        { "Engine.sortWithFunction with a failing comparator", "Engine.sortWithFunction(list, function(a, b) { if (a == 1 || b == 1) nothingHere(); return a - b; });" },
    };

    for (const auto& c : cases)
    {
        // A new tree for each case, so neither the list nor an error of one case reaches the next.
        ApiTreeFixture f;
        auto& engine = f.fixture.engine;
        engine.registerCallbackName ("onInit", 0, 0.0);
        // Registered before the script is compiled; the returned index is what selects the
        // callback for the run below.
        const int onBlock = engine.registerCallbackName ("onBlock", 0, 0.0);

        // This run only fills the list and defines onBlock. The sort is not called yet, so the
        // result must be empty even though the sort will fail later.
        ASSERT_EQ (f.run (juce::String ("var list = [5, 4, 3, 2, [1], 1];\nfunction onBlock() {\n  ") + c.call + "\n}"), "") << c.what;

        QuorJavascriptEngine::AudioRunReport report;
        // Called on the test thread: the audio-run error handling comes from this method, which
        // delivers the failure in the report instead of throwing it.
        engine.executeCallbackOnAudioThread (onBlock, report);

        EXPECT_EQ (report.kind, QuorJavascriptEngine::AudioRunReport::Kind::error) << c.what;
        EXPECT_EQ (juce::JSON::toString (f.eval ("list"), true), "[5, 4, 3, 2, [1], 1]") << c.what;
    }
}

} // namespace
} // namespace quor::api_test
