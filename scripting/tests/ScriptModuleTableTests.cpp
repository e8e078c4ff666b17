// What the six script modules that carry audio share: their tables (ids, names,
// descriptions, snippets, editor states), their factory entries, attribute routing with and
// without forwarded controls, the Modulator and Libraries objects, and save and restore.

#include "ScriptModuleTestSupport.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorFactoryTypes.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "scripting/native_midi/NodeflowVoiceKiller.h"
#include "scripting/processors/JavascriptEnvelopeModulator.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/JavascriptPolyphonicEffect.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "scripting/processors/JavascriptTimeVariantModulator.h"
#include "scripting/processors/JavascriptVoiceStartModulator.h"

namespace quor::script_module_table_tests
{
using namespace script_module_test;

// The tests declare their modules after the fixture, so they are destroyed before the waiter and
// the controller they were built with.
struct Fixture
{
    MainController mc;
    test::DeferredDeletionWaiter waiter;
};

/** One of each module, as the factories would make it (with the test node families). */
std::vector<std::unique_ptr<Processor>> makeAllModules (MainController& mc)
{
    // The order is a contract with the tests below, which address modules by position: the rows of
    // expected values follow it, and index 5 stands for the voice-start modulator. A new module or
    // another order means changing those too.
    std::vector<std::unique_ptr<Processor>> m;
    m.emplace_back (new WithTestNodes<JavascriptSynthesiser> (&mc, "synth", 16));
    m.emplace_back (new WithTestNodes<JavascriptMasterEffect> (&mc, "fx"));
    m.emplace_back (new WithTestNodes<JavascriptPolyphonicEffect> (&mc, "poly", 16));
    m.emplace_back (new WithTestNodes<JavascriptEnvelopeModulator> (&mc, "env", 16, Modulation::GainMode));
    m.emplace_back (new WithTestNodes<JavascriptTimeVariantModulator> (&mc, "tv", Modulation::GainMode));
    m.emplace_back (new WithTestNodes<JavascriptVoiceStartModulator> (&mc, "vs", 16, Modulation::GainMode));
    return m;
}

// Compares each module with a row of literals rather than with the module's own constants, so a
// changed id, name or callback signature shows up here.
TEST (ScriptModules, TheirIdsNamesDescriptionsSnippetsAndEditorStates)
{
    struct Row
    {
        const char* type;
        const char* name;
        const char* description;
        const char* snippets; // name(args) joined by blanks
        // The position of onControl among the snippets, counted from 0. For ScriptFX onInit is 0,
        // prepareToPlay 1, processBlock 2 and onControl 3.
        int controlSlot;
        bool polyphonic;
        // Adds one more expected editor state at the end, "externalPopupShown". The synthesiser is
        // the one row without it.
        bool externalPopup;
    };

    // Row i belongs to module i of makeAllModules(), so both lists must have the same order and
    // length.
    const Row rows[] = {
        { "ScriptSynth", "Nodeflow Synthesiser", "A polyphonic scriptable synthesiser.", "onInit() onControl(number,value)", 1, true, false },
        { "ScriptFX", "Script FX", "A scriptable audio effect.",
          "onInit() prepareToPlay(sampleRate,blockSize) processBlock(channels) onControl(number,value)", 3, false, true },
        { "PolyScriptFX", "Polyphonic Script FX", "A polyphonic scriptable audio effect.", "onInit() onControl(number,value)", 1, true, true },
        { "ScriptEnvelopeModulator", "Script Envelope Modulator", "Creates a scriptable polyphonic modulation signal.",
          "onInit() onControl(number,value)", 1, true, true },
        { "ScriptTimeVariantModulator", "Script Time Variant Modulator", "Creates a scriptable monophonic modulation signal.",
          "onInit() prepareToPlay(sampleRate,samplesPerBlock) processBlock(buffer) onNoteOn() onNoteOff() onController() onControl(number,value)", 6, false, true },
        { "ScriptVoiceStartModulator", "Script Voice Start Modulator", "Creates a scriptable modulation value at the start of the voice.",
          "onInit() onVoiceStart(voiceIndex) onVoiceStop(voiceIndex) onController() onControl(number,value)", 4, false, true },
    };

    Fixture f;
    auto modules = makeAllModules (f.mc);
    const auto symbol = ScriptModuleBase::getScriptModuleSymbol();

    for (size_t i = 0; i < modules.size(); ++i)
    {
        auto& p = *modules[i];
        // A cast to a reference throws std::bad_cast if a module isn't a script module, so the
        // test fails there instead of going on with a null pointer.
        auto& script = dynamic_cast<ScriptModuleBase&> (p);
        const auto& row = rows[i];

        EXPECT_EQ (p.getType().toString(), row.type);
        EXPECT_EQ (p.getName(), row.name) << row.type;
        EXPECT_EQ (p.getDescription(), row.description) << row.type;
        EXPECT_EQ (script.getControlCallbackSlot(), row.controlSlot) << row.type;
        EXPECT_EQ (script.isPolyphonic(), row.polyphonic) << row.type;
        EXPECT_TRUE (p.getSymbol().toString() == symbol.toString()) << row.type;

        // The expected states are built along with the snippets: "contentShown" first, then one
        // per callback, so onControl(number,value) also yields "onControlOpen".
        juce::StringArray snippets, states { "contentShown" };

        for (int s = 0; s < script.getNumSnippets(); ++s)
        {
            const auto* d = script.getSnippet (s);
            snippets.add (d->getCallbackName().toString() + "(" + d->getParameterNames().joinIntoString (",") + ")");
            states.add (d->getCallbackName().toString() + "Open");
        }

        EXPECT_EQ (snippets.joinIntoString (" "), row.snippets);
        // One past the last index must give null, not read beyond the table.
        EXPECT_EQ (script.getSnippet (script.getNumSnippets()), nullptr);

        if (row.externalPopup)
            states.add ("externalPopupShown");

        // The module's states come after its family's.
        int total = 0;

        // The count ends at the first invalid identifier, so the states have to be numbered
        // without gaps.
        while (p.getEditorStateIdentifier (total).isValid())
            ++total;

        juce::StringArray tail;

        // Takes as many identifiers from the end as are expected. ScriptSynth expects three, so
        // with a total of 7 these would be indices 4 to 6. If a module had fewer than expected,
        // jmax starts at 0 instead of a negative index and the comparison fails.
        for (int s = juce::jmax (0, total - states.size()); s < total; ++s)
            tail.add (p.getEditorStateIdentifier (s).toString());

        EXPECT_EQ (tail, states) << row.type;
    }
}

TEST (ScriptModules, TheFactoriesCreateThemInTheEnginesOrder)
{
    Fixture f;
    test::TestSineSynth owner (&f.mc, "owner", 4);

    EffectProcessorChainFactoryType effects (4, &owner);
    const int scriptFX = effects.getProcessorTypeIndex ("ScriptFX");
    const int polyFX = effects.getProcessorTypeIndex ("PolyScriptFX");
    // Fatal, because the index is used as a subscript into the type names below.
    ASSERT_GE (scriptFX, 0);
    EXPECT_EQ (polyFX, scriptFX + 1) << "PolyScriptFX follows ScriptFX as in the engine's order";
    EXPECT_EQ (effects.getTypeNames()[scriptFX].name, "Script FX");

    ModulatorSynthChainFactoryType synths (4, &owner);
    EXPECT_GE (synths.getProcessorTypeIndex ("ScriptSynth"), 0);

    ModulatorChainFactoryType modulators (4, Modulation::GainMode, &owner);

    // Each type is looked up by its id and then created through the index found, which shows that
    // the two sides of the factory agree. The unique_ptr takes over the raw pointer that
    // createProcessor() returns.
    for (const auto* type : { "ScriptVoiceStartModulator", "ScriptTimeVariantModulator", "ScriptEnvelopeModulator", "NodeflowVoiceKiller" })
    {
        const int index = modulators.getProcessorTypeIndex (type);
        ASSERT_GE (index, 0) << type;
        std::unique_ptr<Processor> p (modulators.createProcessor (index, "m"));
        ASSERT_NE (p, nullptr) << type;
        EXPECT_EQ (p->getType().toString(), type);
    }

    // Only the relative order is checked, so other types may stand between the two.
    EXPECT_LT (modulators.getProcessorTypeIndex ("ScriptEnvelopeModulator"), modulators.getProcessorTypeIndex ("NodeflowVoiceKiller"));

    // The pair type is spelled out once and the other entries follow it. FactoryType* is needed
    // because the effect and synthesiser factories are different classes.
    for (auto [factory, type] : { std::pair<FactoryType*, const char*> { &effects, "ScriptFX" }, { &effects, "PolyScriptFX" }, { &synths, "ScriptSynth" } })
    {
        std::unique_ptr<Processor> p (factory->createProcessor (factory->getProcessorTypeIndex (type), "made"));
        ASSERT_NE (p, nullptr) << type;
        EXPECT_EQ (p->getType().toString(), type);
    }
}

/** A root chain with two parameters, "Cutoff" 0.25 and "Q" 0.75, and a gain node. */
juce::ValueTree parameterNetwork()
{
    auto network = nodeflow::testfamily::makeNetworkTree ("net", { nodeflow::testfamily::makeGainTree ("g", 1.0) });
    // A ValueTree is a handle to shared data, so what is appended to root below also becomes part
    // of the network that is returned.
    auto root = network.getChild (0);
    juce::ValueTree parameters (ids::Parameters);

    // Both ranges run from 0 to 1 and the two values differ, so a reading shows at once which
    // parameter it came from.
    for (auto [name, value] : { std::pair<const char*, double> { "Cutoff", 0.25 }, { "Q", 0.75 } })
    {
        juce::ValueTree p (ids::Parameter);
        p.setProperty (ids::ID, name, nullptr);
        p.setProperty (ids::MinValue, 0.0, nullptr);
        p.setProperty (ids::MaxValue, 1.0, nullptr);
        p.setProperty (ids::Value, value, nullptr);
        parameters.appendChild (p, nullptr);
    }

    root.appendChild (parameters, nullptr);
    return network;
}

// Wraps the network as Processor > Networks > network, the layout restoreNetworks() is given
// throughout these tests. As a template it calls the function on the concrete module type, with no
// need for a cast to NetworkHolder.
template <class M>
void restoreParameterNetwork (M& m)
{
    juce::ValueTree processor ("Processor");
    juce::ValueTree networks (ids::Networks);
    networks.appendChild (parameterNetwork(), nullptr);
    processor.appendChild (networks, nullptr);
    m.restoreNetworks (processor);
}

// The knob's 0.6 differs from the network's 0.25 and 0.75 and from the 0.5 written later, so each
// attribute read tells whether the control or the network answered.
const std::map<juce::String, juce::String> knobScript { { "onInit", "const var k1 = Content.addKnob(\"k1\", 0, 0); k1.setValue(0.6);" } };

// Reads the same attribute index in three situations: with controls only, with a network that has
// controls forwarded to it, and with forwarding switched off.
TEST (ScriptModules, AttributesFollowTheNetworkOrTheControlsByTheirRule)
{
    Fixture f;

    struct Row
    {
        int moduleIndex;
        // The index of the first script attribute; lower ones belong to the module itself. The
        // synthesiser has 4 of them and the envelope 2, so the first knob is attribute 4 or 2
        // there and attribute 0 elsewhere.
        int k;
        // With forwarding off, true means that values and ids still come from the network's root
        // parameters, false that they come from the script's controls again.
        bool followsNetworkWithoutForwarding;
        // Set for the voice-start modulator alone: restoring a network changes nothing about its
        // attributes.
        bool alwaysContent;
    };

    // synth, fx, poly, envelope, time-variant, voice-start
    const Row rows[] = { { 0, 4, false, false }, { 1, 0, false, false }, { 2, 0, false, false },
                         { 3, 2, true, false }, { 4, 0, true, false }, { 5, 0, false, true } };

    auto modules = makeAllModules (f.mc);

    for (const auto& row : rows)
    {
        auto& p = *modules[(size_t) row.moduleIndex];
        auto& script = dynamic_cast<ScriptModuleBase&> (p);
        const auto what = p.getType().toString();

        ASSERT_TRUE (compileModule (script, knobScript).r.wasOk()) << what;
        EXPECT_FLOAT_EQ (p.getAttribute (row.k), 0.6f) << what << ": no network, the control";
        // The script has one control, so the count is the offset plus 1: 5 for the synthesiser, 3
        // for the envelope.
        EXPECT_EQ (p.getNumParameters(), row.k + 1) << what;

        if (row.alwaysContent)
        {
            // The network holds 0.25 and two parameters, so still reading 0.6 and a count of 1
            // shows that the control keeps answering.
            restoreParameterNetwork (dynamic_cast<WithTestNodes<JavascriptVoiceStartModulator>&> (p));
            EXPECT_FLOAT_EQ (p.getAttribute (0), 0.6f);
            EXPECT_EQ (p.getNumParameters(), 1);
            continue;
        }

        auto& holder = dynamic_cast<nodeflow::NetworkHolder&> (p);
        juce::ValueTree processor ("Processor");
        juce::ValueTree networks (ids::Networks);
        networks.appendChild (parameterNetwork(), nullptr);
        processor.appendChild (networks, nullptr);
        holder.restoreNetworks (processor);
        auto* n = holder.getActiveNetwork();
        // Fatal, as the network is dereferenced from here on.
        ASSERT_NE (n, nullptr);

        // Forwarding (the default): the root's parameters, with the offset k everywhere.
        EXPECT_FLOAT_EQ (p.getAttribute (row.k), 0.25f) << what;
        // For the synthesiser, with offset 4, attribute 4 is Cutoff, 5 is Q, and 6 lies past the
        // two root parameters.
        EXPECT_FLOAT_EQ (p.getAttribute (row.k + 1), 0.75f) << what;
        EXPECT_EQ (p.getAttribute (row.k + 2), 0.0f) << what << ": past the root's parameters reads 0";
        p.setAttributeDirect (row.k + 7, 0.9f); // ignored
        // Goes to the network's Cutoff and not to the knob. The network now holds 0.5 and the knob
        // still 0.6, which is what tells them apart once forwarding is off.
        p.setAttributeDirect (row.k, 0.5f);
        EXPECT_FLOAT_EQ (n->getNetworkParameterHandler().getParameter (0), 0.5f) << what;
        EXPECT_EQ (p.getAttributeId (row.k + 1).toString(), "Q") << what;
        EXPECT_EQ (p.getAttributeIndex ("Q"), row.k + 1) << what;
        EXPECT_EQ (p.getNumParameters(), row.k + 2) << what;

        n->setForwardControlsToParameters (false);
        // Reading 0.6 here also proves that the write above never reached the control.
        const float expected = row.followsNetworkWithoutForwarding ? 0.5f : 0.6f;
        EXPECT_FLOAT_EQ (p.getAttribute (row.k), expected) << what << ": forwarding off";
        EXPECT_EQ (p.getAttributeIndex ("Q"), row.k + 1) << what << ": index of id still follows the network";
        EXPECT_EQ (p.getNumParameters(), row.k + 2) << what << ": the count too";
        // The id comes from the same source as the value, while the index lookup and the count
        // keep following the network. Callers can't assume that all four agree when forwarding is
        // off.
        EXPECT_EQ (p.getAttributeId (row.k).toString(), row.followsNetworkWithoutForwarding ? "Cutoff" : "k1") << what;
    }
}

TEST (ScriptModules, ModulatorAndLibrariesObjects)
{
    Fixture f;
    WithTestNodes<JavascriptTimeVariantModulator> m (&f.mc, "tv", Modulation::GainMode);

    // The second setBypassed(true) repeats a state that is already set, which must neither fail
    // nor toggle it back.
    ASSERT_TRUE (compileModule (m, { { "onInit", "Modulator.setIntensity(0.5); Modulator.setBypassed(true); Modulator.setBypassed(true);" } }).r.wasOk());
    EXPECT_FLOAT_EQ (m.getIntensity(), 0.5f);
    EXPECT_TRUE (m.isBypassed());

    // A number works as the flag too: 0 clears the bypass that the script before it had set.
    ASSERT_TRUE (compileModule (m, { { "onInit", "Modulator.setBypassed(0);" } }).r.wasOk());
    EXPECT_FALSE (m.isBypassed());

    // Libraries loads the core DSP modules for the module's script.
    const auto r = compileModule (m, { { "onInit", "var x = 1;\nconst var d = Libraries.load(\"biquad\");\n"
                                                   "if (d.getNumParameters() != 4 || Libraries.list().length != 12) Libraries.noSuchFunction();" } });
    // A script has no assertion to use, so it calls a function that doesn't exist when a check
    // fails, and that makes the compile fail. Success therefore means the module has 4 parameters
    // and the list 12 entries.
    EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    // The voice-start modulator registers no Libraries.
    WithTestNodes<JavascriptVoiceStartModulator> vs (&f.mc, "vs", 4, Modulation::GainMode);
    EXPECT_TRUE (compileModule (vs, { { "onInit", "Modulator.setIntensity(0.25);" } }).r.wasOk());
    EXPECT_FLOAT_EQ (vs.getIntensity(), 0.25f);
    // The script before it compiled with the Modulator object, so this failure comes from the name
    // Libraries and not from the module being unable to compile.
    EXPECT_FALSE (compileModule (vs, { { "onInit", "Libraries.list();" } }).r.wasOk());
}

// Saves a module in a changed state, loads the tree into a fresh one of the same type, and
// compares what both save as text.
TEST (ScriptModules, SaveRestoreAndSaveAgainGiveTheSameTree)
{
    Fixture f;
    auto modules = makeAllModules (f.mc);
    auto copies = makeAllModules (f.mc);

    for (size_t i = 0; i < modules.size(); ++i)
    {
        auto& p = *modules[i];
        auto& script = dynamic_cast<ScriptModuleBase&> (p);
        const auto what = p.getType().toString();

        // The cast gives null for a module without networks. Index 5, the voice-start modulator,
        // is left out and is compared with its script and control only.
        if (auto* holder = dynamic_cast<nodeflow::NetworkHolder*> (&p); holder != nullptr && i != 5)
        {
            juce::ValueTree processor ("Processor");
            juce::ValueTree networks (ids::Networks);
            networks.appendChild (parameterNetwork(), nullptr);
            processor.appendChild (networks, nullptr);
            holder->restoreNetworks (processor);
            // Forwarding is on by default, so this takes the network away from its default state
            // before the save.
            holder->getActiveNetwork()->setForwardControlsToParameters (false);
        }

        ASSERT_TRUE (compileModule (script, { { "onInit", "const var k1 = Content.addKnob(\"k1\", 0, 0);" } }).r.wasOk()) << what;
        // The script itself never sets the knob, so finding 0.3 in the copy can only come from the
        // saved tree.
        script.setComponentValue (0, 0.3f);

        const auto saved = p.saveToValueTree();
        EXPECT_TRUE (saved.getChildWithName ("Content").isValid()) << what;
        EXPECT_TRUE (saved.hasProperty ("Script")) << what;

        auto& copy = *copies[i];
        auto& copyScript = dynamic_cast<ScriptModuleBase&> (copy);
        copy.loadFromValueTree (saved);
        // Loading doesn't finish the job by itself: the script compiles while the message loop is
        // pumped, so the copy may be read only after its first compilation and once the control
        // has its value. The exact comparison works because the same float is expected back.
        ASSERT_TRUE (test::pumpUntil ([&] { return copyScript.getNumCompilations() > 0; }, 10000)) << what;
        ASSERT_TRUE (test::pumpUntil ([&] { return copyScript.getComponentValue (0) == 0.3f; }, 5000)) << what;

        // Compares the whole trees as text, so an added, lost or reordered property or child
        // counts as a difference.
        EXPECT_EQ (copy.saveToValueTree().toXmlString(), saved.toXmlString()) << what;
    }
}

TEST (ScriptModules, ARestoreNamingAMissingNetworkSkipsItWithAConsoleLine)
{
    Fixture f;
    WithTestNodes<JavascriptMasterEffect> fx (&f.mc, "fx");

    auto saved = fx.saveToValueTree();
    juce::ValueTree networks (ids::Networks);
    // A reference carrying only an ID, with no nodes of its own, so it can be resolved only if a
    // network of that name exists. The second child has a type that isn't a network at all.
    juce::ValueTree reference (ids::Network);
    reference.setProperty (ids::ID, "missing", nullptr);
    networks.appendChild (reference, nullptr);
    networks.appendChild (juce::ValueTree ("NotANetwork"), nullptr);
    saved.appendChild (networks, nullptr);

    fx.loadFromValueTree (saved);
    // Neither entry may leave a network behind, not even an empty one.
    EXPECT_EQ (fx.getNumNetworks(), 0);

    juce::StringArray lines;
    f.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
    // The message must name the missing id, so that a user can tell which network the saved state
    // asked for.
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("\"missing\" wasn't found")) << lines.joinIntoString ("\n");

    // The effect still passes audio.
    fx.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> b (2, 512);
    fillNoise (b, 2);
    // Copying an AudioBuffer copies its samples, so this keeps the input as it was before the
    // effect works in place. With no network and no script the output must equal it.
    auto copy = b;
    fx.processWholeBuffer (b);
    EXPECT_TRUE (sameSamples (b, copy));
}

} // namespace quor::script_module_table_tests
