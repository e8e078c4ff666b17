// The completeness sweep: every documented script method, module type, node, panel type and
// expansion kind of the lists under completeness/ exists in an engine built as the product
// builds it, and the stand-in classes named there are gone from the sources. A method that
// answers a fixed value counts only when its documentation says that is all it does (the list
// of documented no-ops), and methods whose answer depends on the module tree are called on a
// prepared one, where a fixed value cannot pass. What this build leaves out is on two lists
// the test reads: what cannot exist on this platform, and what is not built yet; the README's
// section "What this build does not do" shows exactly those two lists and the documented
// no-ops.

#include "frontend/FrontendProcessorEditor.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/EmptyComponent.h"
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/MidiProcessorChain.h"
#include "core/processors/MidiProcessorChainFactoryType.h"
#include "core/processors/ModulatorFactoryTypes.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "expansions/ExpansionHandler.h"
#include "expansions/ExpansionIds.h"
#include "modules/ModuleTypes.h"
#include "modules/sampler/ModulatorSamplerSound.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/tests/TestNodeFamily.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting_base/engine/ScriptParser.h"
#include "scripting_base/engine/RootObject.h"
#include "scripting/tests/ScriptProcessorTestSupport.h"
#include "scripting/tests/ImagePoolTestSupport.h"
#include "modules/synths/WavetableBankFile.h"
#include "modules/tests/SamplerTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace quor::completeness_test
{
namespace
{

juce::File listFolder() { return juce::File (QUOR_COMPLETENESS_DIR); }

/** The non-empty lines of a list file, trimmed. */
juce::StringArray readLines (const juce::File& f)
{
    juce::StringArray lines;
    lines.addLines (f.loadFileAsString());
    lines.trim();
    lines.removeEmptyStrings();
    return lines;
}

/** An entry that this build leaves out ("<kind>:<name> | <reason or owner>"). */
struct LeftOut
{
    juce::String entry, why;
};

std::vector<LeftOut> readLeftOut (const char* fileName)
{
    std::vector<LeftOut> result;

    for (const auto& line : readLines (listFolder().getChildFile (fileName)))
        result.push_back ({ line.upToFirstOccurrenceOf (" | ", false, false).trim(),
                            line.fromFirstOccurrenceOf (" | ", false, false).trim() });

    return result;
}

/** The entries of both lists; each entry the test finds missing must be on one of them, and
    each entry on them must still be missing (so the lists shrink as things are built). */
struct Exemptions
{
    Exemptions()
    {
        for (const auto* file : { "not_in_this_build.txt", "not_built_yet.txt" })
            for (const auto& e : readLeftOut (file))
                entries.insert (e.entry.toStdString());
    }

    bool contains (const juce::String& entry) const { return entries.count (entry.toStdString()) > 0; }

    /** Records the outcome of one entry: a missing entry must be listed, a listed one missing. */
    void check (const juce::String& entry, bool exists, const juce::String& whatIsWrong)
    {
        seen.insert (entry.toStdString());

        if (contains (entry))
            EXPECT_FALSE (exists) << entry << " works now: take it off the list of what this build does not do";
        else
            EXPECT_TRUE (exists) << entry << ": " << whatIsWrong;
    }

    std::set<std::string> entries, seen;
};

//==============================================================================
/** The product's engine: every module type registered, the interface script processor in the
    root's MIDI chain and a gain effect "Gain" for the effect references. */
struct Engine
{
    Engine()
    {
        FrontendProcessorEditor::registerPanelsAndPopups();
        createModuleInChain (mc.getMainSynthChain(), "SimpleGain", ModulatorSynth::EffectChain)->setId ("Gain");
        script = new script_processor_test::InterfaceProcessor (&mc);
        mc.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);

        // The interface objects as the product registers them (with the sound generator that
        // owns the processor), and "Test.hit(name, value)", which keeps the value by name.
        script->apiObjectRegistration = [this] (JavascriptMidiProcessor& p, QuorJavascriptEngine& engine)
        {
            registerInterfaceApiObjects (engine, p, p.getOwnerSynth());
            auto* test = new juce::DynamicObject();

            test->setMethod ("hit", [this] (const juce::var::NativeFunctionArgs& a)
            {
                if (a.numArguments == 2)
                    hits[a.arguments[0].toString()] = a.arguments[1];

                return juce::var();
            });

            engine.registerNativeObject ("Test", juce::var (test));
        };
    }

    ~Engine()
    {
        hits.clear(); // the objects go before the engine they belong to
        script->cleanupEngine();
    }

    std::map<juce::String, juce::var> hits; // written by the scripting thread during the compile, read after it
    const bool typesRegistered = (registerModuleTypes(), true);
    MainController mc;
    script_processor_test::InterfaceProcessor* script = nullptr;
};

/** A node network holder of the engine without a processor of its own. */
struct EngineNetworkHolder : public nodeflow::NetworkHolder
{
    explicit EngineNetworkHolder (MainController& m) : mc (m) {}
    ~EngineNetworkHolder() override { clearAllNetworks(); }
    MainController* getMainControllerForNetworks() const override { return &mc; }
    MainController& mc;
};

ApiClass* apiObjectOf (const juce::var& v) { return dynamic_cast<ApiClass*> (v.getObject()); }

//==============================================================================
/** One object of every script class, by class name: the engine's global objects, one of
    each class a script makes, a panel's Graphics and a script modulator's "Modulator". */
std::map<juce::String, ApiClass*> collectObjects (Engine& e)
{
    // The objects a script makes: one of each class with a table of its own.
    const bool parsed = e.script->parseSnippetsFromString (script_processor_test::makeScript (R"(
        Test.hit("Effect", Synth.getEffect("Gain"));
        Test.hit("TransportHandler", Engine.createTransportHandler());
        Test.hit("DisplayBuffer", Engine.createAndRegisterRingBuffer(0));
        Test.hit("ScriptSlider", Content.addKnob("knob", 0, 0));
        Test.hit("ScriptButton", Content.addButton("button", 0, 0));
        Test.hit("ScriptLabel", Content.addLabel("label", 0, 0));
        Test.hit("ScriptComboBox", Content.addComboBox("combo", 0, 0));
        Test.hit("ScriptImage", Content.addImage("image", 0, 0));
        Test.hit("ScriptTable", Content.addTable("table", 0, 0));
        Test.hit("ScriptSliderPack", Content.addSliderPack("pack", 0, 0));
        Test.hit("ScriptAudioWaveform", Content.addAudioWaveform("waveform", 0, 0));
        Test.hit("ScriptPanel", Content.addPanel("panel", 0, 0));
        Test.hit("ScriptedViewport", Content.addViewport("viewport", 0, 0));
        Test.hit("ScriptWebView", Content.addWebView("webview", 0, 0));
        Test.hit("Content", Content);
        Test.hit("Buffer", Buffer.create(4));
        Test.hit("Path", Content.createPath());
        Test.hit("Broadcaster", Engine.createBroadcaster({"id": "b", "args": ["a"]}));
        Test.hit("ScriptFloatingTile", Content.addFloatingTile("tile", 0, 0));
        Test.hit("ScriptMultipageDialog", Content.addMultipageDialog("dialog", 0, 0));
    )"));
    EXPECT_TRUE (parsed);
    const auto compiled = script_processor_test::compileAndWait (*e.script);
    EXPECT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();

    std::map<juce::String, ApiClass*> objects;

    if (! compiled.r.wasOk())
        return objects;

    auto& special = e.script->getScriptEngine()->getRootObject()->getSpecialData();

    for (int i = 0; i < special.apiIds.size(); ++i)
        objects[special.apiIds[i].toString()] = special.apiClasses[i].get();

    for (const auto& [name, value] : e.hits)
        objects[name] = apiObjectOf (value);

    // A panel's paint routine draws with the panel's own Graphics object.
    if (auto* panel = dynamic_cast<ScriptPanel*> (objects["ScriptPanel"]))
        objects["Graphics"] = panel->getGraphicsObject();

    // "Modulator" lives in the script engines of the script modulators.
    auto* modulator = dynamic_cast<JavascriptProcessor*> (
        createModuleInChain (e.mc.getMainSynthChain(), "ScriptTimeVariantModulator", ModulatorSynth::GainModulation));
    EXPECT_NE (modulator, nullptr);

    if (modulator != nullptr && script_processor_test::compileAndWait (*modulator).r.wasOk())
    {
        auto& modulatorObjects = modulator->getScriptEngine()->getRootObject()->getSpecialData();

        for (int i = 0; i < modulatorObjects.apiIds.size(); ++i)
            if (modulatorObjects.apiIds[i].toString() == "Modulator")
                objects["Modulator"] = modulatorObjects.apiClasses[i].get();
    }

    return objects;
}

/** The methods documented to do nothing or to answer a fixed value ("api:<Class>.<name>"
    and the documented words). */
std::map<juce::String, juce::String> readDocumentedNoOps()
{
    std::map<juce::String, juce::String> result;

    for (const auto& e : readLeftOut ("documented_no_ops.txt"))
        result[e.entry] = e.why;

    return result;
}

TEST (Completeness, EveryDocumentedScriptMethodIsRegisteredWithItsCountAndWorks)
{
    Engine e;
    auto objects = collectObjects (e);
    ASSERT_FALSE (objects.empty());
    const auto noOps = readDocumentedNoOps();

    Exemptions exempt;
    const auto files = listFolder().findChildFiles (juce::File::findFiles, false, "api_*.txt");
    ASSERT_GE (files.size(), 33);
    int numMethods = 0;

    for (const auto& file : files)
    {
        const auto className = file.getFileNameWithoutExtension().fromFirstOccurrenceOf ("api_", false, false);
        auto* object = objects[className];

        // Objects of the interface content are plain objects whose methods take any number of
        // arguments: there the name is checked (the count is documentation).
        auto* plain = object == nullptr ? e.hits[className].getDynamicObject() : nullptr;

        if (plain != nullptr)
            exempt.seen.insert (("class:" + className).toStdString());
        else
            exempt.check ("class:" + className, object != nullptr, "no script object of this class");

        for (const auto& line : readLines (file))
        {
            const auto name = line.upToFirstOccurrenceOf (" ", false, false);
            const auto expectedArgs = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
            ++numMethods;

            if (plain != nullptr)
            {
                exempt.check ("api:" + className + "." + name, plain->hasMethod (name), "not registered");
                continue;
            }

            int slot = -1, numArgs = -1;
            const bool registered = object != nullptr && object->findFunction (name, slot, numArgs);
            const bool unavailable = api_wrapper::isRegisteredAsUnavailable (className, name);

            // A fixed result stands in for the method unless its documentation says that is
            // all it does.
            const bool standsIn = api_wrapper::isRegisteredAsFallback (className, name) && noOps.count ("api:" + className + "." + name) == 0;
            const bool works = registered && numArgs == expectedArgs && ! unavailable && ! standsIn;

            exempt.check ("api:" + className + "." + name, works,
                          ! registered ? juce::String ("not registered")
                                       : numArgs != expectedArgs ? "registered with " + juce::String (numArgs) + " arguments, documented with " + juce::String (expectedArgs)
                                       : unavailable             ? juce::String ("answers \"not available in this build\"")
                                                                 : juce::String ("answers a fixed value that its documentation does not give: build it, or list it in documented_no_ops.txt with the documented words"));
        }
    }

    EXPECT_GT (numMethods, 800);
}

//==============================================================================
/** Every fixed result registered by the objects of a fresh engine is a method documented to
    do just that, and every such documented method is registered with a fixed result (so
    the list stays exact). */
TEST (Completeness, EveryFixedResultIsADocumentedNoOpAndEveryDocumentedNoOpIsOne)
{
    Engine e;
    const auto objects = collectObjects (e);
    ASSERT_FALSE (objects.empty());

    const auto noOps = readDocumentedNoOps();
    ASSERT_FALSE (noOps.empty());
    const auto fallbacks = api_wrapper::getRegisteredFallbacks();
    ASSERT_FALSE (fallbacks.isEmpty());

    for (const auto& f : fallbacks)
    {
        const auto entry = "api:" + f;
        const auto listed = noOps.count (entry) > 0 || Exemptions().contains (entry);
        EXPECT_TRUE (listed) << f << " is registered with a fixed result but is no documented no-op: build it, or list it with the documented words";
    }

    for (const auto& [entry, words] : noOps)
    {
        EXPECT_TRUE (fallbacks.contains (entry.fromFirstOccurrenceOf ("api:", false, false))) << entry << " is listed as a no-op but registered otherwise: take it off the list";
        EXPECT_TRUE (words.isNotEmpty()) << entry;
    }
}

//==============================================================================
/** A result as "<type> <value>" (arrays and objects as JSON), for the table below. */
juce::String describe (const juce::var& v)
{
    if (v.isVoid()) return "void";
    if (v.isUndefined()) return "undefined";
    if (v.isBool()) return juce::String ("bool ") + ((bool) v ? "true" : "false");
    if (v.isString()) return "string " + v.toString();
    if (v.isInt() || v.isInt64()) return "int " + v.toString();
    if (v.isDouble()) return "double " + juce::String ((double) v);
    return "json " + juce::JSON::toString (v, true);
}

/** One call of each listed method (or constant) on a fresh engine with typical arguments,
    against the result its documentation gives for them (the platform's own answers, such as getOS, and
    results that depend on the machine are left to the objects' own tests). */
TEST (Completeness, DocumentedResultsOfMethodsOnAFreshEngine)
{
    struct Row { const char* call; const char* expected; };
    const Row rows[] = {
        { "Engine.getName()", "string KLV ORVO VIVA" },
        { "Engine.getVersion()", "string 1.0.0" },
        { "Engine.getProjectInfo().Company", "string KELVOR" },
        { "Engine.getProjectInfo().QUORBuild", "string 4.1.0" },
        { "Engine.isPlugin()", "bool true" },
        { "Engine.isQUOR()", "bool false" },
        { "Engine.getDeviceType()", "string Desktop" },
        { "Engine.getDeviceResolution()", "json [0, 0, 1024, 768]" },
        { "Engine.getZoomLevel()", "double 1" },
        { "Engine.getMidiNoteName(60)", "string C3" },
        { "Engine.getMidiNoteName(61)", "string C#3" },
        { "Engine.getMidiNoteName(0)", "string C-2" },
        { "Engine.getMidiNoteName(127)", "string G8" },
        { "Engine.getMidiNoteName(128)", "string " },
        { "Engine.getMidiNoteFromName(\"C3\")", "int 60" },
        { "Engine.getMidiNoteFromName(\"c3\")", "int -1" },
        { "Engine.getMidiNoteFromName(\"G8\")", "int -1" },
        { "Engine.getMacroName(0)", "string Undefined" },
        { "Engine.getMacroName(9)", "string Undefined" },
        { "Engine.getMacroName(1)", "string Macro 1" },
        { "Engine.getWavetableList()", "void" },
        { "Engine.matchesRegex(\"abc\", \"b\")", "bool true" },
        { "Engine.matchesRegex(\"abc\", \"^b\")", "bool false" },
        { "Engine.matchesRegex(\"abc\", \"(\")", "bool false" },
        { "Engine.getRegexMatches(\"a1b22\", \"[0-9]+\")", "json [\"1\", \"22\"]" },
        { "Engine.getRegexMatches(\"abc\", \"x\")", "void" },
        { "Engine.getRegexMatches(\"abc\", \"(\")", "undefined" },
        { "Engine.doubleToString(3.14159, 2)", "string 3.14" },
        { "Engine.doubleToString(2.5, 0)", "string 2.5" },
        { "Engine.doubleToString(1.0, 3)", "string 1.000" },
        { "Engine.intToHexString(4096)", "string 1000" },
        { "Engine.intToHexString(-16)", "string fffffff0" },
        { "Engine.intToHexString(0)", "string 0" },
        { "Engine.sortWithFunction(5, function(a, b) { return a - b; })", "bool false" },
        { "Engine.getSettingsWindowObject()", "void" },
        { "Engine.getLorisManager()", "void" },
        { "Engine.quit()", "undefined" },
        { "Colours.darkgrey", "int 4283782485" },              // 0xff555555 unsigned, not the CSS value
        { "Colours.transparentBlack", "int 0" },
        { "Colours.withAlpha(0xFFFF0000, 0)", "int 16711680" },  // the alpha byte replaced
        { "Colours.withAlpha(0x00FF0000, 1)", "int -65536" },
        { "Colours.mix(0xFF000000, 0xFFFFFFFF, 0)", "int -16777216" },
        { "Colours.mix(0xFF000000, 0xFFFFFFFF, 1)", "int -1" },
        { "Colours.toVec4(0xFFFF0000)", "json [1.0, 0.0, 0.0, 1.0]" },
        { "Colours.fromVec4(5)", "int 0" },
        { "Date.ISO8601ToMilliseconds(\"\")", "int 0" },
        { "Threads.UI", "int 0" },
        { "Threads.Scripting", "int 1" },
        { "Threads.Loading", "int 2" },
        { "Threads.Audio", "int 4" },
        { "Threads.Unknown", "int 5" },
        { "Threads.Free", "int 6" },
        { "Threads.toString(0)", "string Message Thread" },
        { "Threads.toString(3)", "string Iterator Thread (never used)" },
        { "Threads.toString(6)", "string Free (unlocked)" },
        { "Threads.toString(99)", "string Unknown Thread" },
        { "Threads.isCurrentlyExporting()", "bool false" },
        { "FileSystem.AudioFiles", "int 0" },
        { "FileSystem.Expansions", "int 1" },
        { "FileSystem.Samples", "int 2" },
        { "FileSystem.UserPresets", "int 3" },
        { "FileSystem.AppData", "int 4" },
        { "FileSystem.Temp", "int 10" },
    };

    Engine e;
    juce::String code;

    for (size_t i = 0; i < std::size (rows); ++i)
        code << "Test.hit(\"r" << (int) i << "\", " << rows[i].call << ");\n";

    ASSERT_TRUE (e.script->parseSnippetsFromString (script_processor_test::makeScript (code)));
    const auto compiled = script_processor_test::compileAndWait (*e.script);
    ASSERT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto found = e.hits.find ("r" + juce::String ((int) i));
        ASSERT_NE (found, e.hits.end()) << rows[i].call;
        EXPECT_EQ (describe (found->second), rows[i].expected) << rows[i].call;
    }
}

//==============================================================================
/** The product's engine with a tree whose contents the methods below report: a sampler
    "Sampler1" with a map of two WAVs, a wavetable synth with two banks, two renamed macros,
    a MIDI player "Player" and a project with a MIDI file, two user presets, the root chain
    prepared at 32 kHz in blocks of 192. Each expected value comes from what the fixture
    wrote, so a method answering a fixed value (or a fresh engine's value) fails. */
struct PreparedTree
{
    static constexpr double sampleRate = 32000.0;
    static constexpr int blockSize = 192;
    static constexpr int lengthOne = 1000, lengthTwo = 3000; // frames of the two stereo WAVs

    PreparedTree()
    {
        auto& chain = *e.mc.getMainSynthChain();

        // The sample map: two stereo WAVs in the sample folder, one mapped to keys 36..60,
        // the other to 72..84.
        samples.createDirectory();
        e.mc.getFrontendHandler().writeSampleFolderRedirect (samples);
        sampler_tests::writeWav (samples.getChildFile ("one.wav"), juce::AudioBuffer<float> (2, lengthOne));
        sampler_tests::writeWav (samples.getChildFile ("two.wav"), juce::AudioBuffer<float> (2, lengthTwo));

        sampler = dynamic_cast<ModulatorSampler*> (createModuleInChain (&chain, ModulatorSampler::typeId.toString(), -1));
        sampler->setId ("Sampler1");
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Prepared", nullptr);

        for (const auto& [file, lo, hi] : { std::tuple { "one.wav", 36, 60 }, std::tuple { "two.wav", 72, 84 } })
        {
            juce::ValueTree s ("sample");
            s.setProperty (sampler_tests::Ids::FileName, juce::String ("{PROJECT_FOLDER}") + file, nullptr);
            s.setProperty (sampler_tests::Ids::Root, lo, nullptr);
            s.setProperty (sampler_tests::Ids::LoKey, lo, nullptr);
            s.setProperty (sampler_tests::Ids::HiKey, hi, nullptr);
            s.setProperty (sampler_tests::Ids::LoVel, 0, nullptr);
            s.setProperty (sampler_tests::Ids::HiVel, 127, nullptr);
            map.addChild (s, -1, nullptr);
        }

        sampler->getSampleMap()->loadUnsavedValueTree (map);

        // Two user presets in one bank folder.
        for (const auto* name : { "Bank/Alpha.preset", "Bank/Beta.preset" })
        {
            const auto preset = FrontendHandler::getUserPresetsFolder().getChildFile (name);
            preset.getParentDirectory().createDirectory();
            preset.replaceWithText ("<Preset/>");
        }

        // Two banks in the audio folder, which the wavetable synth lists in file order.
        const auto audioFiles = e.mc.getFrontendHandler().getSubDirectory (FileHandlerBase::AudioFiles);
        audioFiles.createDirectory();
        wavetable_bank::SoundData table;
        table.numTables = 1;
        table.tableLength = 256;
        table.left.assign (256, 0.5f);
        const auto bank = wavetable_bank::writeBank ({ table });

        for (const auto* name : { "Warm.qwz", "Bright.qwz" })
            audioFiles.getChildFile (name).replaceWithData (bank.getData(), bank.getSize());

        wavetable = createModuleInChain (&chain, "WavetableSynth", -1);
        wavetable->setId ("Wavetable1");

        chain.getMacroControlData (0)->setMacroName ("Cutoff");
        chain.getMacroControlData (4)->setMacroName ("Drive");

        // A MIDI file of two bars of 3/4 (four notes, the last ending at the second bar's end).
        player = createModuleInChain (&chain, "MidiPlayer", ModulatorSynth::MidiProcessor);
        player->setId ("Player");
        player->prepareToPlay (sampleRate, blockSize);
        const auto midiFolder = project.getFolder().getChildFile ("MidiFiles");
        midiFolder.createDirectory();
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 0);
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);

        for (int i = 0; i < 4; ++i)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100), i * 1440);
            track.addEvent (juce::MidiMessage::noteOff (1, 60 + i), i * 1440 + 1440);
        }

        track.updateMatchedPairs();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (track);
        juce::FileOutputStream out (midiFolder.getChildFile ("TwoBars.mid"));
        midi.writeTo (out);

        chain.prepareToPlay (sampleRate, blockSize);
    }

    const bool typesRegistered = (registerModuleTypes(), true);
    test::TemporaryAppData appData;
    Engine e;
    test::ImagePoolProject project { e.mc };
    juce::File samples = appData.getFolder().getChildFile ("PreparedSamples");
    ModulatorSampler* sampler = nullptr;
    Processor* wavetable = nullptr;
    Processor* player = nullptr;
};

/** Calls on the prepared tree against what the fixture made it hold. */
TEST (Completeness, DocumentedResultsOfMethodsOnAPreparedTree)
{
    PreparedTree t;
    ASSERT_TRUE (test::pumpUntil ([&] { return t.sampler->getPublishedSoundCount() == 2; }, 10000));

    // Both WAVs are shorter than the sampler's preload (8192 frames), so each is held whole:
    // stereo frames of floats, with the fixed bytes of each sound and its stream.
    const auto heldBytes = (double) (PreparedTree::lengthOne + PreparedTree::lengthTwo) * 2 * sizeof (float)
                           + 2.0 * (double) (ModulatorSamplerSound::getFixedBytes() + ModulatorSamplerSoundPool::getFixedBytesPerStream());
    const auto msPerQuarter = 60000.0 / 120.0; // the host tempo without a host
    const auto d = [] (double v) { return "double " + juce::String (v); };

    struct Row { juce::String call, expected; };
    const Row rows[] = {
        { "Engine.getWavetableList()", "json [\"Bright\", \"Warm\"]" },
        { "Engine.getWavetableList().length", "int 2" },
        { "Engine.getMemoryUsage()", d (heldBytes / 1024.0 / 1024.0) },
        { "Engine.getMacroName(1)", "string Cutoff" },
        { "Engine.getMacroName(5)", "string Drive" },
        { "Engine.getMacroName(2)", "string Macro 2" },
        { "Engine.getSampleRate()", d (PreparedTree::sampleRate) },
        { "Engine.getSamplesForMilliSeconds(1000)", d (PreparedTree::sampleRate) },
        { "Engine.getMilliSecondsForSamples(" + juce::String (PreparedTree::sampleRate / 10.0) + ")", d (100.0) },
        { "Engine.getSamplesForQuarterBeats(1)", d (PreparedTree::sampleRate * msPerQuarter / 1000.0) },
        { "Engine.getQuarterBeatsForSamples(" + juce::String (PreparedTree::sampleRate) + ")", d (1000.0 / msPerQuarter) },
        { "Engine.getSamplesForQuarterBeatsWithTempo(1, 120)", d (PreparedTree::sampleRate / 2.0) },
        { "Engine.getGlobalPitchFactor()", d (3.0) },
        { "Synth.getNumChildSynths()", "int 2" },
        { "Synth.getChildSynth(\"Wavetable1\").getId()", "string Wavetable1" },
        { "Synth.getIdList(\"" + t.sampler->getName() + "\")", "json [\"Sampler1\"]" },
        { "Synth.getIdList(\"" + t.wavetable->getName() + "\")", "json [\"Wavetable1\"]" },
        { "Synth.getIdList(\"" + t.player->getName() + "\")", "json [\"Player\"]" },
        { "Synth.getSampler(\"Sampler1\").getCurrentSampleMapId()", "string Prepared" },
        { "Synth.getSampler(\"Sampler1\").isNoteNumberMapped(48)", "bool true" },
        { "Synth.getSampler(\"Sampler1\").isNoteNumberMapped(66)", "bool false" },
        { "Synth.getSampler(\"Sampler1\").isNoteNumberMapped(84)", "bool true" },
        { "Synth.getSampler(\"Sampler1\").isNoteNumberMapped(36)", "bool true" },
        { "Synth.getSampler(\"Sampler1\").isNoteNumberMapped(35)", "bool false" },
        { "Synth.getSampler(\"Sampler1\").isNoteNumberMapped(85)", "bool false" },
        { "Synth.getSampler(\"Sampler1\").createSelection(\".*\").length", "int 2" },
        { "Synth.getSampler(\"Sampler1\").createSelection(\"two\").length", "int 1" },
        { "selected.getNumSelectedSounds()", "int 2" },
        { "Synth.getSampler(\"Sampler1\").getNumMicPositions()", "int 1" },
        { "two.getNumSelectedSounds()", "int 1" },
        { "two.getSoundProperty(two.LoKey, 0)", "int 72" },
        { "two.getSoundProperty(two.HiKey, 0)", "int 84" },
        { "two.getSoundProperty(two.Root, 0)", "int 72" },
        { "two.getSoundProperty(two.FileName, 0)", "string {PROJECT_FOLDER}two.wav" },
        { "two.getSoundProperty(two.SampleEnd, 0)", "int " + juce::String (PreparedTree::lengthTwo) },
        { "selected.getSoundProperty(selected.SampleEnd, 0) + selected.getSoundProperty(selected.SampleEnd, 1)", "int " + juce::String (PreparedTree::lengthOne + PreparedTree::lengthTwo) },
        { "Synth.getChildSynthByIndex(1).getId()", "string Wavetable1" },
        { "Synth.getMidiProcessor(\"Player\").getId()", "string Player" },
        { "Synth.getAllEffects(\"Gain\").length", "int 1" },
        { "Engine.getBufferSize()", "int " + juce::String (PreparedTree::blockSize) },
        { "Engine.getUserPresetList()", "json [\"Bank/Alpha\", \"Bank/Beta\"]" },
        { "Synth.getMidiPlayer(\"Player\").getMidiFileList()", "json [\"{PROJECT_FOLDER}TwoBars.mid\"]" },
        { "Synth.getMidiPlayer(\"Player\").setFile(\"{PROJECT_FOLDER}TwoBars.mid\", true, true)", "bool true" },
        { "Synth.getMidiPlayer(\"Player\").isEmpty()", "bool false" },
        { "Synth.getMidiPlayer(\"Player\").getNumSequences()", "int 1" },
        { "Synth.getMidiPlayer(\"Player\").getNumTracks()", "int 1" },
        { "Synth.getMidiPlayer(\"Player\").getTimeSignature().Nominator", "double 3" },
        { "Synth.getMidiPlayer(\"Player\").getTimeSignature().NumBars", "double 2" },
        { "Synth.getMidiPlayer(\"Player\").getEventList().length", "int 8" },
        { "Synth.getMidiPlayer(\"Player\").getEventList()[0].getNoteNumber()", "int 60" },
        { "Synth.getMidiPlayer(\"Player\").getEventList()[7].getNoteNumber()", "int 63" },
    };

    // What the script itself sets before the rows read it.
    juce::String code = "Engine.setGlobalPitchFactor(3);\n"
                        "const var selected = Synth.getSampler(\"Sampler1\");\n"
                        "selected.selectSounds(\".*\");\n"
                        "const var two = Synth.getSampler(\"Sampler1\");\n"
                        "two.selectSounds(\"two\");\n";

    for (size_t i = 0; i < std::size (rows); ++i)
        code << "Test.hit(\"r" << (int) i << "\", " << rows[i].call << ");\n";

    ASSERT_TRUE (t.e.script->parseSnippetsFromString (script_processor_test::makeScript (code)));
    const auto compiled = script_processor_test::compileAndWait (*t.e.script);
    ASSERT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto found = t.e.hits.find ("r" + juce::String ((int) i));
        ASSERT_NE (found, t.e.hits.end()) << rows[i].call;
        EXPECT_EQ (describe (found->second), rows[i].expected) << rows[i].call;
    }
}

//==============================================================================
std::unique_ptr<FactoryType> makeFactory (const juce::String& family, Processor* owner)
{
    constexpr int voices = ModulatorSynth::maxVoices;

    if (family == "envelope") return std::make_unique<EnvelopeModulatorFactoryType> (voices, Modulation::GainMode, owner);
    if (family == "voicestart") return std::make_unique<VoiceStartModulatorFactoryType> (voices, Modulation::GainMode, owner);
    if (family == "timevariant") return std::make_unique<TimeVariantModulatorFactoryType> (Modulation::GainMode, owner);
    if (family == "midi") return std::make_unique<MidiProcessorChainFactoryType> (owner);
    if (family == "effect") return std::make_unique<EffectProcessorChainFactoryType> (voices, owner);
    if (family == "synth") return std::make_unique<ModulatorSynthChainFactoryType> (voices, owner);
    return {};
}

TEST (Completeness, EveryModuleTypeCreatesAProcessorWhoseStateSurvivesARoundTrip)
{
    Engine e;
    Exemptions exempt;
    const auto lines = readLines (listFolder().getChildFile ("module_types.txt"));
    ASSERT_GE (lines.size(), 70);

    for (const auto& line : lines)
    {
        const auto family = line.upToFirstOccurrenceOf (" ", false, false);
        const auto type = line.fromFirstOccurrenceOf (" ", false, false);
        SCOPED_TRACE (line.toStdString());

        auto factory = makeFactory (family, e.mc.getMainSynthChain());
        ASSERT_NE (factory, nullptr) << "unknown family";

        const auto index = factory->getProcessorTypeIndex (juce::Identifier (type));
        std::unique_ptr<Processor> first (index >= 0 ? factory->createProcessor (index, "Probe") : nullptr);
        exempt.check ("module:" + type, first != nullptr, "no processor for this type id");

        if (first == nullptr)
            continue;

        EXPECT_EQ (first->getType().toString(), type);

        const auto saved = first->saveToValueTree();
        std::unique_ptr<Processor> second (factory->createProcessor (index, "Probe"));
        ASSERT_NE (second, nullptr);
        second->loadFromValueTree (saved);
        const auto again = second->saveToValueTree();
        EXPECT_TRUE (again.isEquivalentTo (saved)) << saved.toXmlString() << "\n-- after the round trip --\n" << again.toXmlString();
    }
}

//==============================================================================
TEST (Completeness, EveryNodeIdCreatesANode)
{
    Engine e;
    Exemptions exempt;
    const auto paths = readLines (listFolder().getChildFile ("node_ids.txt"));
    ASSERT_GE (paths.size(), 160);

    for (const bool polyphonic : { false, true })
    {
        EngineNetworkHolder holder (e.mc);
        nodeflow::DspNetwork::Ptr network (new nodeflow::DspNetwork (holder, nodeflow::testfamily::makeNetworkTree ("net"), polyphonic));
        int index = 0;

        for (const auto& path : paths)
        {
            auto node = network->createNodeFromPath (path, "n" + juce::String (index++));
            auto* made = dynamic_cast<nodeflow::NodeBase*> (node.getObject());
            exempt.check ("node:" + path, made != nullptr, polyphonic ? "no node in a polyphonic network" : "no node");
        }
    }
}

//==============================================================================
TEST (Completeness, EveryPanelTypeCreatesARealPanel)
{
    Engine e;
    Exemptions exempt;
    FloatingTile tile (&e.mc, nullptr);
    const auto& factory = tile.getPanelFactory();
    const auto types = readLines (listFolder().getChildFile ("panel_types.txt"));
    ASSERT_EQ (types.size(), 40);

    for (const auto& type : types)
    {
        SCOPED_TRACE (type.toStdString());
        const bool listed = factory.getIdList().contains (juce::Identifier (type));
        std::unique_ptr<FloatingTileContent> panel (listed ? factory.createContentForType (juce::Identifier (type), &tile) : nullptr);
        // A type whose panel no area builds gives the "Empty" panel, whose type id is another.
        const bool real = panel != nullptr && panel->getPanelTypeId().toString() == type;

        exempt.check ("panel:" + type, real, ! listed ? juce::String ("not registered") : juce::String ("an empty panel, no area builds it"));
    }
}

//==============================================================================
/** The expansion kinds: a folder of each kind's info file loads as an expansion of that kind
    when the project type takes every kind ("Encrypted"), or it is on the lists. */
TEST (Completeness, EveryExpansionKindLoadsFromItsInfoFile)
{
    test::TemporaryAppData appData;
    MainController mc;
    auto& handler = *ExpansionHandler::getFrom (&mc);
    handler.applyProjectExpansionType (expansion_ids::typeEncrypted);

    struct Kind { const char* name; const char* infoFile; juce::String content; };
    const Kind kinds[] = {
        { "FileBased", "expansion_info.xml", "<ExpansionInfo Name=\"Plain\"/>" },
        { "Intermediate", "info.qxk", "intermediate content" },
        { "Encrypted", "info.qxq", "encrypted content" },
    };

    for (const auto& k : kinds)
    {
        const auto folder = handler.getExpansionFolder().getChildFile (k.name);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile (k.infoFile).replaceWithText (k.content));
    }

    handler.scanExpansionFolder();
    Exemptions exempt;

    for (const auto& k : kinds)
    {
        bool loaded = false;

        for (int i = 0; i < handler.getNumExpansions(); ++i)
            if (auto* x = handler.getExpansion (i); x != nullptr && x->getFolder().getFileName() == k.name)
                loaded = true;

        juce::String error;

        for (const auto& e : handler.getInitialisationErrors())
            if (e.expansion != nullptr && e.expansion->getFolder().getFileName() == k.name)
                error = e.message;

        exempt.check (juce::String ("expansion:") + k.name, loaded, "does not load: " + error);
    }
}

//==============================================================================
TEST (Completeness, NoStandInClassIsLeftInTheSources)
{
    Exemptions exempt;
    const auto names = readLines (listFolder().getChildFile ("stand_ins.txt"));
    ASSERT_FALSE (names.isEmpty());

    const auto sources = readLines (juce::File (QUOR_COMPLETENESS_SOURCES));
    ASSERT_GT (sources.size(), 1000);

    std::map<juce::String, juce::String> foundIn;

    for (const auto& path : sources)
    {
        const auto text = juce::File (path).loadFileAsString();

        for (const auto& name : names)
        {
            if (foundIn.count (name) > 0)
                continue;

            for (int at = text.indexOf (name); at >= 0; at = text.indexOf (at + 1, name))
            {
                auto isWordChar = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_'; };
                const bool startsWord = at == 0 || ! isWordChar (text[at - 1]);
                const bool endsWord = ! isWordChar (text[at + name.length()]);

                if (startsWord && endsWord)
                {
                    foundIn[name] = path;
                    break;
                }
            }
        }
    }

    for (const auto& name : names)
    {
        const auto found = foundIn.find (name);
        exempt.check ("stand_in:" + name, found == foundIn.end(), found == foundIn.end() ? juce::String() : "still found in " + found->second);
    }
}

//==============================================================================
/** Test programs start outside programs through runProgram or BackgroundProgram only: JUCE's
    child process builds its argument list after fork() (a child of a program with threads can
    hang there) and reads its output without a time limit. Comments may still name it. */
TEST (Completeness, NoTestStartsAProgramThroughJucesChildProcess)
{
    const auto sources = readLines (juce::File (QUOR_COMPLETENESS_SOURCES));
    ASSERT_GT (sources.size(), 1000);

    const auto needle = juce::String ("juce::") + "ChildProcess";
    juce::StringArray users;
    int testSources = 0;

    for (const auto& path : sources)
    {
        if (! (path.contains ("/tests/") || path.contains ("/input_tests/") || path.contains ("/test_support/")))
            continue;

        ++testSources;

        for (auto line : juce::StringArray::fromLines (juce::File (path).loadFileAsString()))
        {
            line = line.upToFirstOccurrenceOf ("//", false, false).trim();

            if (! line.startsWith ("*") && ! line.startsWith ("/*") && line.contains (needle))
            {
                users.add (path + ": " + line);
                break;
            }
        }
    }

    EXPECT_GT (testSources, 500);
    EXPECT_TRUE (users.isEmpty()) << users.joinIntoString ("\n");
}

//==============================================================================
/** The README's section "What this build does not do", line by line: "- `entry`: reason". */
TEST (Completeness, TheReadmeShowsExactlyTheListsOfWhatIsLeftOutAndWhatDoesNothing)
{
    const auto readme = juce::File (QUOR_README).loadFileAsString();
    const auto heading = juce::String ("## What this build does not do");
    ASSERT_TRUE (readme.contains (heading));

    auto section = readme.fromFirstOccurrenceOf (heading, false, false);

    if (section.contains ("\n## "))
        section = section.upToFirstOccurrenceOf ("\n## ", false, false);

    juce::StringArray shown;

    for (const auto& line : juce::StringArray::fromLines (section))
        if (line.startsWith ("- `"))
            shown.add (line.trim());

    juce::StringArray expected;

    for (const auto* file : { "not_in_this_build.txt", "not_built_yet.txt", "left_out.txt", "done_differently.txt", "documented_no_ops.txt" })
        for (const auto& e : readLeftOut (file))
            expected.add ("- `" + e.entry + "`: " + e.why);

    EXPECT_EQ (shown.joinIntoString ("\n"), expected.joinIntoString ("\n"));

    // Every entry names a kind the sweep checks and says why it is left out.
    for (const auto* file : { "not_in_this_build.txt", "not_built_yet.txt" })
        for (const auto& e : readLeftOut (file))
        {
            EXPECT_TRUE (e.entry.matchesWildcard ("api:*.*", false) || e.entry.startsWith ("class:") || e.entry.startsWith ("module:")
                         || e.entry.startsWith ("node:") || e.entry.startsWith ("panel:") || e.entry.startsWith ("stand_in:")
                         || e.entry.startsWith ("expansion:"))
                << e.entry;
            EXPECT_TRUE (e.why.isNotEmpty()) << e.entry;
        }
}

} // namespace
} // namespace quor::completeness_test
