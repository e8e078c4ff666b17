// The plug-in's front end over a small product: an interface script with host parameters and
// the clipper as the master effect. The product's own data is checked elsewhere; these tests
// build their module trees in code so each shows one behaviour.
#include "frontend/FrontendProcessor.h"
#include "frontend/FrontendProcessorEditor.h"
#include "components/panels/DeactiveOverlay.h"
#include "compression/pools/PoolCollection.h"
#include "compression/pools/PoolReference.h"
#include "compression/pools/SharedPoolBase.h"
#include "compression/zstd/ZCompressor.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/TreeServices.h"
#include "expansions/ExpansionHandler.h"
#include "expansions/FullInstrumentExpansion.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/effects/SlotFX.h"
#include "project/nodes/Factory.h"
#include "project/nodes/orvo_clip_dsp.h"
#include "project/orvo_clip/ClipperEngine.h"
#include "quor_test/AudioFixtures.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <cmath>
#include <limits>

using namespace quor;

namespace frontend_tests
{
// Serves both as the latency the scripts report and as the one the tests expect, so the two move
// together when the engine's latency changes.
constexpr int productLatency = project::orvo_clip::ClipperEngine::latencySamples;

// Appended at the end of each script below, after the code that builds the interface.
const char* emptyCallbacks = "function onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
                             "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n";

/** Two knobs (one named, one named by its id), a button, a label that asks for a host
    parameter it cannot be, the latency report and the drive callback. */
juce::String makeInterfaceScript (int latency = productLatency)
{
    // The order of creation matters: host parameters are expected as knbDrive, knbMix, btnDelta,
    // with the label between them left out. The callbacks write clipper attributes 1, 5 and 13,
    // which is where the tests read the effect of a control.
    return juce::String ("Content.makeFrontInterface(600, 400);\n"
                         "const var fx = Synth.getEffect(\"OrvoClipFX\");\n"
                         "const var knbDrive = Content.addKnob(\"knbDrive\", 0, 0);\n"
                         "knbDrive.set(\"min\", 0); knbDrive.set(\"max\", 12); knbDrive.set(\"stepSize\", 0.1);\n"
                         "knbDrive.set(\"isPluginParameter\", true); knbDrive.set(\"pluginParameterName\", \"Clipper 1 Drive\");\n"
                         "inline function onDrive(c, v) { fx.setAttribute(1, v); }\n"
                         "knbDrive.setControlCallback(onDrive);\n"
                         "const var lblInfo = Content.addLabel(\"lblInfo\", 0, 0);\n"
                         "lblInfo.set(\"isPluginParameter\", true);\n"
                         "const var knbMix = Content.addKnob(\"knbMix\", 0, 0);\n"
                         "knbMix.set(\"min\", 0); knbMix.set(\"max\", 100); knbMix.set(\"stepSize\", 1);\n"
                         "knbMix.set(\"isPluginParameter\", true); knbMix.setValue(100);\n"
                         "inline function onMix(c, v) { fx.setAttribute(5, v); }\n"
                         "knbMix.setControlCallback(onMix);\n"
                         "const var btnDelta = Content.addButton(\"btnDelta\", 0, 0);\n"
                         "btnDelta.set(\"isPluginParameter\", true); btnDelta.set(\"pluginParameterName\", \"Delta Listen\");\n"
                         "inline function onDelta(c, v) { fx.setAttribute(13, v); }\n"
                         "btnDelta.setControlCallback(onDelta);\n"
                         "Engine.setLatencySamples(")
         + juce::String (latency) + ");\n" + emptyCallbacks;
}

void registerEverything()
{
    // A static local is initialised on the first pass and not again, so the registrations run once
    // per process however many trees and processors the tests make.
    static const bool once = []
    {
        registerModuleTypes();
        project::Factory::registerWithFrontendHost();
        return true;
    }();
    juce::ignoreUnused (once);
}

/** A root chain with the script processor "Interface" and the clipper as master effect;
    with withSlot an empty slot effect "Slot" follows the clipper. */
juce::ValueTree makeModuleTree (const juce::String& script, bool withSlot = false)
{
    registerEverything();
    // The tree is made by building the processors in a temporary controller and saving them, so it
    // has the shape that saving gives and no test has to write that layout by hand.
    MainController source;
    auto* root = source.getMainSynthChain();
    root->setId ("Test Product");
    // The script is stored in the tree and not run here. It runs when a FrontendProcessor loads
    // the tree, so a script that is broken on purpose does no harm at this stage.
    source.setScriptCompilationEnabled (false);

    juce::ValueTree fxTree ("Processor");
    fxTree.setProperty ("Type", juce::String (HardcodedMasterFX::typeId), nullptr);
    fxTree.setProperty ("ID", "OrvoClipFX", nullptr);
    fxTree.setProperty ("Bypassed", false, nullptr);
    // Loading this property makes the effect hold the clipper node; findClipper and the
    // "masterCurrent" answer below rely on it.
    fxTree.setProperty ("Network", project::Factory::clipperId, nullptr);

    auto* fx = new HardcodedMasterFX (&source, "OrvoClipFX");
    fx->loadFromValueTree (fxTree);
    // The handler takes over the raw pointer. The clipper goes in first, so it has index 0, which
    // findClipper reads, and the optional slot has index 1.
    root->getEffectChain()->getHandler()->add (fx, nullptr);

    if (withSlot)
        root->getEffectChain()->getHandler()->add (new SlotFX (&source, "Slot"), nullptr);

    juce::ValueTree spTree ("Processor");
    spTree.setProperty ("Type", "ScriptProcessor", nullptr);
    spTree.setProperty ("ID", "Interface", nullptr);
    spTree.setProperty ("Bypassed", false, nullptr);
    spTree.setProperty ("Script", script, nullptr);

    auto* sp = new JavascriptMidiProcessor (&source, "Interface");
    sp->loadFromValueTree (spTree);
    root->getMidiProcessorChain()->getHandler()->add (sp, nullptr);

    // Saved before the chains are cleared; the returned tree is plain data and does not need the
    // source controller any more.
    auto tree = root->saveToValueTree();
    root->getHandler()->clear();
    root->getEffectChain()->getHandler()->clear();
    root->getMidiProcessorChain()->getHandler()->clear();
    // Cleared processors are deleted while the message loop runs. They must be gone before source
    // is destroyed at the end of this function.
    test::pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000);
    return tree;
}

// Asserts nothing about the load: a damaged tree or a broken script still gives a processor, and
// the tests ask it through getLoadResult and the overlay state.
std::unique_ptr<FrontendProcessor> makeProcessor (const juce::ValueTree& moduleTree,
                                                  const juce::String& expansionType = ProductInfo::expansionType)
{
    registerEverything();
    FrontendProcessor::Resources r;
    r.moduleTree = moduleTree;
    // This is the latency of the audio path itself, which the processor reports when the script
    // fails before it reports one.
    r.audioPathLatency = productLatency;
    r.expansionType = expansionType;
    return std::make_unique<FrontendProcessor> (std::move (r));
}

// Finds a parameter by its id and not by its display name: the drive knob is "knbDrive" here
// though the host sees "Clipper 1 Drive". Null when no parameter has the id; the result belongs to
// the processor.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param); withId != nullptr && withId->paramID == id)
            return param;

    return nullptr;
}

// Looks at the first effect alone, where makeModuleTree puts the clipper. Null when the chain is
// empty or its first effect is of another type.
HardcodedMasterFX* findClipper (FrontendProcessor& p)
{
    auto* chain = p.getMainSynthChain()->getEffectChain();
    return chain->getHandler()->getNumProcessors() > 0 ? dynamic_cast<HardcodedMasterFX*> (chain->getHandler()->getProcessor (0)) : nullptr;
}

/** Renders the buffer in blocks of the given size, in place. */
void render (juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer, int block, bool bypassed = false)
{
    for (int pos = 0; pos < buffer.getNumSamples(); pos += block)
    {
        // The last block may be shorter: 6000 samples in blocks of 512 are 11 full blocks and one
        // of 368.
        const auto n = juce::jmin (block, buffer.getNumSamples() - pos);
        // The view refers to the buffer's own samples from pos on, so the processor writes its
        // result straight into the caller's buffer.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), pos, n);
        juce::MidiBuffer midi;

        if (bypassed)
            p.processBlockBypassed (view, midi);
        else
            p.processBlock (view, midi);
    }
}

/** The largest difference of a and b delayed by the given samples, over all their channels. */
float largestDifferenceOfChannels (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int delay)
{
    float d = 0.0f;

    // With a delay of 130, sample 130 of a is compared with sample 0 of b. The first 130 samples
    // of a have no partner and are skipped. The buffer b needs at least as many channels as a.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = delay; i < a.getNumSamples(); ++i)
            d = juce::jmax (d, std::abs (a.getSample (ch, i) - b.getSample (ch, i - delay)));

    return d;
}

// Compares with exact zero, so it suits signals that are otherwise true silence, such as an
// impulse through a pure delay. Returns -1 when the channel is silent.
int firstNonZero (const juce::AudioBuffer<float>& b, int channel)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (channel, i) != 0.0f)
            return i;

    return -1;
}

// GoogleTest builds a new fixture for each test, so appData exists before the test makes its first
// processor and is destroyed after the processors the test holds in local variables.
struct FrontendFixture : ::testing::Test
{
    test::TemporaryAppData appData;
};
using FrontendProcessorTest = FrontendFixture;

TEST_F (FrontendProcessorTest, InterfaceControlsBecomeHostParametersInScriptOrder)
{
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));
    ASSERT_TRUE (p->getLoadResult().wasOk()) << p->getLoadResult().getErrorMessage();

    struct Expected { const char* id; const char* name; };
    const Expected expected[] = { { "knbDrive", "Clipper 1 Drive" }, { "knbMix", "knbMix" }, { "btnDelta", "Delta Listen" } };

    const auto& params = p->getParameters();
    // Ends the test on a wrong count, since the loop below indexes three parameters.
    ASSERT_EQ (params.size(), 3) << "the label gets no host parameter";

    for (int i = 0; i < 3; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, expected[i].id);
        // The script gives knbMix no pluginParameterName, so its id is expected as its name.
        EXPECT_EQ (params[i]->getName (64), expected[i].name);
    }

    // No prepareToPlay has been called: the number must already be there when the host asks a new
    // instance for it.
    EXPECT_EQ (p->getLatencySamples(), productLatency) << "the interface script reports the latency before any prepare";
    EXPECT_EQ (p->getMainSynthChain()->getId(), "Test Product");
}

TEST_F (FrontendProcessorTest, CustomAutomationSlotsComeBeforeTheControlsAmongTheHostParameters)
{
    // A script with the custom data model and two slots, one kept from the host.
    const auto script = juce::String ("Content.makeFrontInterface(600, 400);\n"
                                      "const var uph = Engine.createUserPresetHandler();\n"
                                      "uph.setUseCustomUserPresetModel(function(d) {}, function(n) { return {}; }, false);\n"
                                      "uph.setCustomAutomation([{\"ID\": \"Morph\", \"min\": 0, \"max\": 10, \"connections\": []},\n"
                                      "  {\"ID\": \"Hidden\", \"min\": 0, \"max\": 1, \"allowHostAutomation\": false, \"connections\": []}]);\n"
                                      "const var knbMix = Content.addKnob(\"knbMix\", 0, 0);\n"
                                      "knbMix.set(\"isPluginParameter\", true);\n"
                                      "Engine.setLatencySamples(")
                        + juce::String (productLatency) + ");\n" + emptyCallbacks;

    auto p = makeProcessor (makeModuleTree (script));
    ASSERT_TRUE (p->getLoadResult().wasOk()) << p->getLoadResult().getErrorMessage();

    const auto& params = p->getParameters();
    ASSERT_EQ (params.size(), 2) << "one slot and one knob; the slot kept from the host is not listed";
    EXPECT_EQ (params[0]->getName (64), "Morph");
    auto* knob = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[1]);
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->paramID, "knbMix");

    // The slot's host parameter carries the slot's range: the middle of the host range is 5.
    params[0]->setValueNotifyingHost (0.5f);
    // Index 0 is "Morph", the first slot the script lists.
    auto slot = p->getUserPresetHandler().getCustomAutomationSlots().getCustomAutomationSlot (0);
    ASSERT_NE (slot, nullptr);
    // The host sends 0.5 on a range of 0 to 10, which is 5. The value may reach the slot after the
    // call returns, so it is awaited.
    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (slot->getLastValue() - 5.0f) < 1e-4f; }, 3000)) << slot->getLastValue();
}

TEST_F (FrontendProcessorTest, SlotReferencesReachTheRealSlotEffectAndTheClipper)
{
    // Each answer is written into a label's text, read back below.
    const auto script = juce::String ("Content.makeFrontInterface(600, 400);\n"
                                      "const var master = Synth.getSlotFX(\"OrvoClipFX\");\n"
                                      "const var slot = Synth.getSlotFX(\"Slot\");\n"
                                      "inline function answer(name, value) { Content.addLabel(name, 0, 0).set(\"text\", \"\" + value); }\n"
                                      "answer(\"masterList\", master.getModuleList().join(\",\"));\n"
                                      "answer(\"masterCurrent\", master.getCurrentEffectId());\n"
                                      "answer(\"slotList\", slot.getModuleList().join(\",\"));\n"
                                      "answer(\"invalid\", slot.setEffect(undefined).getId().length);\n"
                                      "answer(\"swapNumber\", slot.swap(3));\n"
                                      "answer(\"swapMaster\", slot.swap(master));\n"
                                      "answer(\"gain\", slot.setEffect(\"SimpleGain\").getId().length);\n"
                                      "answer(\"slotCurrent\", slot.getCurrentEffectId());\n"
                                      "Engine.setLatencySamples(")
                        + juce::String (productLatency) + ");\n" + emptyCallbacks;

    auto p = makeProcessor (makeModuleTree (script, true));
    ASSERT_TRUE (p->getLoadResult().wasOk()) << p->getLoadResult().getErrorMessage();

    auto* sp = dynamic_cast<JavascriptMidiProcessor*> (p->getMainSynthChain()->getMidiProcessorChain()->getHandler()->getProcessor (0));
    ASSERT_NE (sp, nullptr);

    // Reads back what the script wrote into the label of that name. A label that was not made
    // gives "<missing name>", so a failed comparison tells a script that stopped early from one
    // that gave a wrong answer.
    auto answer = [sp] (const char* name)
    {
        auto* c = sp->getScriptingContent()->getComponentWithName (name);
        return c != nullptr ? c->getPropertyValue ("text").toString() : juce::String ("<missing ") + name + ">";
    };

    // The clipper lists the product factory's compiled nodes and holds the clipper node.
    project::Factory factory;
    // Listed in the factory's own order and joined with the same comma the script uses, so both
    // the content and the order of the list are compared.
    juce::StringArray ids;

    for (int i = 0; i < factory.getNumNodes(); ++i)
        ids.add (factory.getId (i));

    EXPECT_EQ (answer ("masterList"), ids.joinIntoString (","));
    EXPECT_EQ (answer ("masterCurrent"), project::Factory::clipperId);

    // The slot lists effect types; an invalid request gives an invalid effect, a number and
    // the clipper are no slots to swap with, a listed type loads.
    auto* slot = dynamic_cast<SlotFX*> (p->getMainSynthChain()->getEffectChain()->getHandler()->getProcessor (1));
    // makeModuleTree was called with true, so the slot effect follows the clipper at index 1.
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (answer ("slotList"), slot->getModuleList().joinIntoString (","));
    EXPECT_TRUE (slot->getModuleList().contains ("SimpleGain")) << answer ("slotList");
    // The script turns each answer into text, so the length of an empty id and a refused swap both
    // read "0".
    EXPECT_EQ (answer ("invalid"), "0");
    EXPECT_EQ (answer ("swapNumber"), "0");
    EXPECT_EQ (answer ("swapMaster"), "0");
    EXPECT_NE (answer ("gain"), "0");
    EXPECT_EQ (answer ("slotCurrent"), "SimpleGain");
    // The same question put to the effect itself: the script's answer and the processor's state
    // have to agree.
    EXPECT_EQ (slot->getCurrentEffectId(), "SimpleGain");
}

TEST_F (FrontendProcessorTest, HostParameterMovesTheEffectThroughTheScript)
{
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));
    auto* drive = findParameter (*p, "knbDrive");
    auto* fx = findClipper (*p);
    ASSERT_NE (drive, nullptr);
    ASSERT_NE (fx, nullptr);

    // The host speaks in 0 to 1: 0.5 on the knob's range of 0 to 12 is 6. The knob's callback then
    // writes 6 to attribute 1.
    drive->setValueNotifyingHost (0.5f);
    // The result of the wait is not used. If the time runs out, the comparison below fails and
    // prints the value the attribute has.
    test::pumpUntil ([&] { return fx->getAttribute (1) == 6.0f; }, 3000);
    EXPECT_FLOAT_EQ (fx->getAttribute (1), 6.0f);
}

TEST_F (FrontendProcessorTest, ScriptThatFailsStillReportsThePathLatencyAndTheError)
{
    // The second line is a syntax error, and the script holds no latency report at all. The
    // latency expected below can therefore come only from Resources::audioPathLatency.
    const auto broken = juce::String ("Content.makeFrontInterface(600, 400);\nundefinedFunction(;\n") + emptyCallbacks;
    auto p = makeProcessor (makeModuleTree (broken));

    EXPECT_TRUE (p->getLoadResult().failed());
    // "Interface" is the id of the script processor: the message has to say which script failed.
    EXPECT_TRUE (p->getLoadResult().getErrorMessage().contains ("Interface")) << p->getLoadResult().getErrorMessage();
    EXPECT_EQ (p->getCurrentOverlayState(), OverlayMessageBroadcaster::CriticalCustomErrorMessage);
    EXPECT_EQ (p->getLatencySamples(), productLatency);

    // The clipper still runs: an impulse peaks after the path's latency.
    p->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> b (2, 2048);
    b.clear();
    // An impulse at sample 0, so the position of the peak in the output is the latency itself.
    b.setSample (0, 0, 0.25f);
    b.setSample (1, 0, 0.25f);
    render (*p, b, 512);
    EXPECT_EQ (test::measure::peakPosition (b, 0), productLatency);
}

// knbFlat runs from 5 to 5, a range with no width onto which a host's 0 to 1 could be mapped. The
// knob made after it and the latency report at the end of the script show that one bad control
// does not stop the rest.
TEST_F (FrontendProcessorTest, ControlThatCannotBeAHostParameterIsReported)
{
    const auto script = juce::String ("Content.makeFrontInterface(600, 400);\n"
                                      "const var knbFlat = Content.addKnob(\"knbFlat\", 0, 0);\n"
                                      "knbFlat.set(\"min\", 5); knbFlat.set(\"max\", 5); knbFlat.set(\"isPluginParameter\", true);\n"
                                      "const var knbGood = Content.addKnob(\"knbGood\", 0, 0); knbGood.set(\"isPluginParameter\", true);\n"
                                      "Engine.setLatencySamples(130);\n")
                        + emptyCallbacks;
    auto p = makeProcessor (makeModuleTree (script));

    EXPECT_TRUE (p->getLoadResult().failed());
    EXPECT_TRUE (p->getLoadResult().getErrorMessage().contains ("host parameter")) << p->getLoadResult().getErrorMessage();
    ASSERT_EQ (p->getParameters().size(), 1) << "the other controls still get theirs";
    EXPECT_NE (findParameter (*p, "knbGood"), nullptr);
    EXPECT_EQ (p->getLatencySamples(), 130);
}

TEST_F (FrontendProcessorTest, DamagedModuleTreeIsReportedNotHidden)
{
    // Three kinds of damage: no tree at all, a tree of a foreign type, and a tree of type
    // "Processor" with nothing in it.
    for (const auto& tree : { juce::ValueTree(), juce::ValueTree ("Preset"), juce::ValueTree ("Processor") })
    {
        SCOPED_TRACE (tree.getType().toString());
        auto p = makeProcessor (tree);
        EXPECT_TRUE (p->getLoadResult().failed());
        EXPECT_EQ (p->getCurrentOverlayState(), OverlayMessageBroadcaster::CriticalCustomErrorMessage);
        EXPECT_TRUE (p->getParameters().isEmpty());
    }
}

TEST_F (FrontendProcessorTest, MissingPoolFilesAreNoError)
{
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));
    EXPECT_NE (p->getCurrentOverlayState(), OverlayMessageBroadcaster::CriticalCustomErrorMessage)
        << "no pool file of this project exists, and none is needed";
}

TEST_F (FrontendProcessorTest, AProjectFoldersPoolsReadItsFoldersAndItsSettingsStayInIt)
{
    // The engine on a project folder (the development tools): each of the four pools resolves
    // "{PROJECT_FOLDER}" to the folder's own sub-folder of its kind, a pool the project does not
    // have is no console line, and the settings are read from and written to the folder.
    const auto project = test::createUniqueTemporaryFolder ("frontend-project");
    project.getChildFile ("Images").createDirectory();

    {
        juce::Image red (juce::Image::ARGB, 8, 8, true);
        red.clear (red.getBounds(), juce::Colours::red);
        // The stream lives in this inner block so that it is flushed and closed before the engine
        // opens the image.
        juce::FileOutputStream out (project.getChildFile ("Images/small.png"));
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (red, out));
    }

    {
        registerEverything();
        FrontendProcessor::Resources r;
        r.moduleTree = makeModuleTree (makeInterfaceScript());
        r.audioPathLatency = productLatency;
        r.projectFolder = project;
        // Built directly and not by makeProcessor, because that helper has no way to pass a
        // project folder. The object lives in this block, so it is destroyed before the settings
        // files are looked for.
        FrontendProcessor p (std::move (r));

        juce::StringArray console;
        // Takes the lines written while the processor was built. The project has an image folder
        // and none of the other three, and that must leave no line about a pool.
        p.getConsoleHandler().drainConsole ([&console] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
        EXPECT_FALSE (console.joinIntoString ("\n").contains ("pool")) << console.joinIntoString ("\n");
        EXPECT_NE (p.getCurrentOverlayState(), OverlayMessageBroadcaster::CriticalCustomErrorMessage);

        // Of these four files only small.png exists. The loop checks how a reference is resolved
        // to a path, which needs no file.
        const struct { int kind; const char* folder; const char* name; } kinds[] = {
            { FileHandlerBase::Images, "Images", "small.png" },
            { FileHandlerBase::AudioFiles, "AudioFiles", "loop.wav" },
            { FileHandlerBase::SampleMaps, "SampleMaps", "map.xml" },
            { FileHandlerBase::MidiFiles, "MidiFiles", "song.mid" },
        };

        for (const auto& k : kinds)
        {
            const PoolReference ref (p.getResourcePoolHost(), juce::String ("{PROJECT_FOLDER}") + k.name, k.kind);
            EXPECT_EQ (ref.getFile(), project.getChildFile (k.folder).getChildFile (k.name)) << k.folder;
            EXPECT_NE (p.getPoolCollection().getPoolBase (k.kind), nullptr) << k.folder;
        }

        const PoolReference image (p.getResourcePoolHost(), "{PROJECT_FOLDER}small.png", FileHandlerBase::Images);
        const auto loaded = p.getPoolCollection().getImagePool().loadFromReference (image);
        ASSERT_TRUE (loaded);
        EXPECT_EQ (loaded.getData()->getWidth(), 8) << "the project's own image is read";
    }

    // Looked at after the processor is gone, since an instance also writes its settings when it is
    // destroyed. The next line checks that the product's own data folder got no such file.
    EXPECT_TRUE (project.getChildFile ("GeneralSettings.xml").existsAsFile());
    EXPECT_FALSE (FrontendHandler::getProductDataFolder().getChildFile ("GeneralSettings.xml").existsAsFile());
    project.deleteRecursively();
}

TEST_F (FrontendProcessorTest, DamagedPoolFileIsReported)
{
    // Written before the processor is made, because the pool files are examined while it is built.
    FrontendHandler::getProductDataFolder().getChildFile ("AudioResources.dat").replaceWithText ("not a pool");
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));
    EXPECT_EQ (p->getCurrentOverlayState(), OverlayMessageBroadcaster::CriticalCustomErrorMessage);
    EXPECT_TRUE (p->getCurrentOverlayMessage().contains ("AudioResources.dat")) << p->getCurrentOverlayMessage();
}

// Each pool file of the product data folder in the shapes a damaged folder gives it: the
// front end is made (a FIFO does not hold its constructor), the overlay names the file and
// says why, and what is at the path stays as it was.
TEST_F (FrontendProcessorTest, PoolFilesThatAreNoRegularFilesAreReportedAndLeftAsTheyWere)
{
    // Made once for all rows, and before the first odd entry exists: making the tree needs a
    // controller of its own, which should not meet one.
    const auto tree = makeModuleTree (makeInterfaceScript());
    const auto data = FrontendHandler::getProductDataFolder();
    data.createDirectory();
    const char* names[] = { "AudioResources.dat", "ImageResources.dat", "SampleMapResources.dat", "MidiFilesResources.dat" };

    using Make = std::function<void (const juce::File&)>;
    // Each row has a label for the trace, a function that puts the entry at the given path, and
    // the words the overlay has to contain. An entry that exists but is no regular file gives one
    // reason, links that lead nowhere or in a circle give their own, and an empty regular file
    // counts as damaged.
    const struct { const char* label; Make make; const char* reason; } kinds[] = {
        { "a FIFO", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, "not a regular file" },
        { "a link to /dev/zero", [] (const juce::File& f) { juce::File ("/dev/zero").createSymbolicLink (f, true); }, "not a regular file" },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, "not a regular file" },
        { "a link that names itself", [] (const juce::File& f) { ::symlink (f.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()); }, "it leads round in a loop of links" },
        { "a link to nothing", [] (const juce::File& f) { f.getSiblingFile ("gone.dat").createSymbolicLink (f, true); }, "it leads through a link to nothing" },
        { "zero bytes", [] (const juce::File& f) { f.create(); }, "damaged" },
    };

    for (const auto* name : names)
    {
        for (const auto& k : kinds)
        {
            SCOPED_TRACE (juce::String (name) + " as " + k.label);
            const auto file = data.getChildFile (name);
            k.make (file);
            const auto before = test::HostilePaths::describeEntry (file);
            // Proves that the entry was really made. Otherwise a failed mkfifo or symlink would
            // leave an empty path, and the row would test nothing.
            ASSERT_NE (before, "nothing");

            // Opening a FIFO for reading blocks until someone opens it for writing. Should the
            // constructor do that, the guard lets the reader go, so the test goes on and fails at
            // the check of hasFired instead of hanging.
            test::HangGuard guard ([file] { test::HostilePaths::releaseFifoReaders (file); });
            auto p = makeProcessor (tree);
            // Dismissed as soon as the constructor is through, so the guard times the construction
            // alone.
            guard.dismiss();

            EXPECT_FALSE (guard.hasFired()) << "the constructor waited for a writer of the FIFO";
            // The module tree itself loads well. A bad pool file shows in the overlay and does not
            // make the load result fail.
            EXPECT_TRUE (p->getLoadResult().wasOk()) << p->getLoadResult().getErrorMessage();
            EXPECT_EQ (p->getCurrentOverlayState(), OverlayMessageBroadcaster::CriticalCustomErrorMessage);
            EXPECT_TRUE (p->getCurrentOverlayMessage().contains (name)) << p->getCurrentOverlayMessage();
            EXPECT_TRUE (p->getCurrentOverlayMessage().contains (k.reason)) << p->getCurrentOverlayMessage();
            // The processor is destroyed before the entry is described again, so the check covers
            // what its destructor does as well.
            p.reset();

            EXPECT_EQ (test::HostilePaths::describeEntry (file), before) << "the entry was changed";
            // Both calls are made to free the path for the next row. unlink removes a link itself,
            // wherever it leads, and merely fails when the first call has already removed the
            // entry.
            file.deleteRecursively();
            ::unlink (file.getFullPathName().toRawUTF8());
        }
    }
}

namespace
{
/** This process's resident bytes (/proc/self/statm), 0 where it cannot be read. */
juce::int64 residentBytes()
{
    // The second field of statm is the number of resident pages, so it is multiplied by the page
    // size: 5000 pages of 4096 bytes are 20480000 bytes.
    const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), " ", "");
    return fields.size() > 1 ? fields[1].getLargeIntValue() * (juce::int64) ::sysconf (_SC_PAGESIZE) : 0;
}
} // namespace

// A pool file of the product data folder of 300 MB (its header, then a stretch no entry names)
// costs the plug-in what it reads of it, not its size: each file was read whole into memory
// as the plug-in was made, 300 MB resident per file before an entry was asked for.
TEST_F (FrontendProcessorTest, APoolFileOfHundredsOfMegabytesIsNotReadWhole)
{
    const auto tree = makeModuleTree (makeInterfaceScript());
    const auto data = FrontendHandler::getProductDataFolder();
    ASSERT_TRUE (data.createDirectory().wasOk());

    juce::MemoryBlock header;
    // An empty "PoolData" tree, compressed without a dictionary, is a valid header that names no
    // entry.
    ASSERT_TRUE ((zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (juce::ValueTree ("PoolData"), header).wasOk()));
    constexpr juce::int64 fileBytes = 300LL * 1024 * 1024;

    // Made once before the rows, so that what the engine itself keeps is not counted in them.
    makeProcessor (tree).reset();

    for (const auto* name : { "AudioResources.dat", "ImageResources.dat", "SampleMapResources.dat", "MidiFilesResources.dat" })
    {
        SCOPED_TRACE (name);
        const auto file = data.getChildFile (name);
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            // The file begins with the size of the header as a 64-bit integer, followed by the
            // header's bytes.
            out.writeInt64 ((juce::int64) header.getSize());
            out.write (header.getData(), header.getSize());
        }
        // Called after the stream is closed, so the buffered bytes are already in the file.
        // truncate can also lengthen a file: the added part reads as zeros, and the test does not
        // have to write 300 MB.
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) fileBytes), 0);

        const auto before = residentBytes();
        auto p = makeProcessor (tree);
        // Measured while p is alive, so whatever it holds in memory is counted.
        const auto growth = residentBytes() - before;

        EXPECT_NE (p->getCurrentOverlayState(), OverlayMessageBroadcaster::CriticalCustomErrorMessage) << p->getCurrentOverlayMessage();
        // A quarter of the file is 75 MB. That leaves room for the processor's own memory and for
        // the noise of the measurement, while a file read whole would go far beyond it.
        EXPECT_LT (growth, fileBytes / 4) << "the plug-in's resident memory grew by " << growth / (1024 * 1024) << " MB";
        p.reset();
        // Removed so that each row has a single large file, and growth can be laid to the name in
        // the trace.
        file.deleteFile();
    }
}

TEST_F (FrontendProcessorTest, FixedAnswersToTheHost)
{
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p->producesMidi());
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getName(), "KLV ORVO VIVA");
}

//==============================================================================
// Bypass follows the reported latency

TEST_F (FrontendProcessorTest, BypassDelaysByTheReportedLatency)
{
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));

    struct Step { int latency; bool prepareAgain; int expectedDelay; };
    // The steps run on one processor, and their order counts: the step with 200 is not prepared
    // again and relies on the prepare of the step before it. In the last one 40000 is more than
    // the lines can hold, so the impulse comes after 32767 samples.
    const Step steps[] = { { productLatency, true, productLatency },
                           { 64, true, 64 },
                           { 0, true, 0 },           // a latency of 0 leaves the audio untouched
                           { 200, false, 200 },      // a change without a prepare reaches the lines
                           { 40000, true, 32767 } }; // the lines' longest delay

    for (const auto& s : steps)
    {
        SCOPED_TRACE ("latency " + juce::String (s.latency));
        p->setLatencySamples (s.latency);

        if (s.prepareAgain)
            p->prepareToPlay (48000.0, 256);

        // Longer than the largest latency asked for, so the impulse would still fall inside the
        // buffer if the delay were not limited.
        juce::AudioBuffer<float> b (2, 40000 + 1024);
        b.clear();
        render (*p, b, 256, true); // flush what the lines held
        b.clear();
        b.setSample (0, 0, 1.0f);
        // The opposite sign on the right shows that the channels are neither swapped nor mixed.
        b.setSample (1, 0, -1.0f);
        render (*p, b, 256, true);

        EXPECT_EQ (firstNonZero (b, 0), s.expectedDelay);
        EXPECT_EQ (firstNonZero (b, 1), s.expectedDelay);
        EXPECT_EQ (b.getSample (1, s.expectedDelay), -1.0f);
        // What is remembered is the latency as reported, 40000 in the last step, and not the
        // shorter delay that the lines reach.
        EXPECT_EQ (p->getBypassDelayLatency(), s.latency);
    }
}

// The host's bypass switched on and off between blocks, as processBlockBypassed and processBlock
// in turn: the output is the sound of a processor never bypassed wherever the block is processed
// (the engine ran on while bypassed), the input delayed by the reported latency wherever it is
// bypassed once the fade is through, and in the fade after each switch a blend of the two, never
// outside them. Before, a switch to the bypass gave the latency's length of silence (what the
// delay lines held) and one back the sound the engine held when it was bypassed. At two rates, in
// blocks of the announced size, of one sample, of varying sizes up to it and past it, mono and
// stereo, and switched back and forth faster than a fade lasts.
TEST_F (FrontendProcessorTest, TheBypassSwitchFadesBetweenTheEngineAndTheDelayedInput)
{
    const auto tree = makeModuleTree (makeInterfaceScript());

    struct Case
    {
        double rate;
        std::vector<int> blocks; // in turn; the announced block is 256
        int numChannels;
        int switchEvery = 0; // samples between switches, shorter than the fade; 0: at the quarters
    };

    std::vector<Case> cases;

    // Two rates, two channel counts and three lists of block sizes give twelve cases. One case in
    // blocks of one sample puts the switch and the fade at the finest grain, the mixed list puts
    // them at uneven places.
    for (const auto rate : { 44100.0, 96000.0 })
        for (const auto numChannels : { 1, 2 })
            for (const auto& blocks : std::vector<std::vector<int>> { { 256 }, { 1 }, { 17, 256, 3, 100 } })
                cases.push_back ({ rate, blocks, numChannels });

    // Blocks longer than announced (a direct caller's: the VST3 wrapper slices them), bypassed
    // and fading in pieces of the announced size.
    for (const auto numChannels : { 1, 2 })
        cases.push_back ({ 44100.0, { 1000, 4096, 256, 3 }, numChannels });

    // Switched back before a fade is through, and again: the fade turns where it is.
    cases.push_back ({ 44100.0, { 17, 256, 3, 100 }, 2, 150 });
    // At 96000 Hz a fade is 960 samples long, so a switch every 300 samples comes well before its
    // end.
    cases.push_back ({ 96000.0, { 64 }, 1, 300 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.numChannels) + " channels, first block " + juce::String (c.blocks.front())
                      + (c.blocks.size() > 1 ? " of several" : "") + (c.switchEvery > 0 ? ", switched every " + juce::String (c.switchEvery) + " samples" : ""));
        // Half a second: 22050 samples at 44100 Hz and 48000 at 96000 Hz.
        const auto length = (int) c.rate / 2;
        const auto input = test::fixtures::noise (c.numChannels, length, 1.8f, 11);
        // The length of the fade in samples, a hundredth of a second: 441 at 44100 Hz and 960 at
        // 96000 Hz. The checks below allow a blend for this long after a switch and demand exact
        // samples from then on.
        const auto fade = (int) std::ceil (0.01 * c.rate);
        // Without switchEvery the second and the fourth quarter are bypassed. At 22050 samples
        // that is from 5512 to 11025 and from 16537 to the end, so three switches: on, off, on.
        const auto bypassedAt = [&] (int pos)
        {
            if (c.switchEvery > 0)
                return (pos / c.switchEvery) % 2 == 1;

            return (pos >= length / 4 && pos < length / 2) || pos >= 3 * length / 4;
        };

        // Renders the same input in the same blocks with or without the switches. The run without
        // them is the reference, and since both are cut alike, the block sizes cannot explain a
        // difference.
        const auto run = [&] (bool switched)
        {
            auto p = makeProcessor (tree);
            p->setLatencySamples (productLatency);
            p->prepareToPlay (c.rate, 256);
            auto b = input;
            std::vector<int> switches;
            bool bypassed = false;

            for (int pos = 0, i = 0; pos < length; ++i)
            {
                const auto n = juce::jmin (c.blocks[(size_t) i % c.blocks.size()], length - pos);
                juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), c.numChannels, pos, n);
                juce::MidiBuffer midi;

                // A block is bypassed or processed as a whole, so a switch takes effect at the
                // first block that starts in the new stretch. That position is what gets recorded,
                // not the nominal one.
                if (switched && bypassedAt (pos) != bypassed)
                {
                    bypassed = ! bypassed;
                    switches.push_back (pos);
                }

                if (bypassed)
                    p->processBlockBypassed (view, midi);
                else
                    p->processBlock (view, midi);

                pos += n;
            }

            return std::make_pair (b, switches);
        };

        const auto engine = run (false).first;
        const auto [out, switches] = run (true);
        ASSERT_GE (switches.size(), 3u);
        // If the engine's sound were just the delayed input, the comparisons below could not tell
        // the two states apart.
        ASSERT_GT (largestDifferenceOfChannels (engine, input, productLatency), 0.01f) << "the engine must change the sound";

        int notTheEngine = 0, notTheDelayedInput = 0, outsideTheBlend = 0;

        for (int ch = 0; ch < c.numChannels; ++ch)
        {
            // Starts at the latency, because the delayed input of an earlier sample would lie
            // before the start of the input.
            for (int i = productLatency; i < length; ++i)
            {
                const auto e = engine.getSample (ch, i), d = input.getSample (ch, i - productLatency), o = out.getSample (ch, i);
                // Before the first switch sinceSwitch keeps the full length, which is longer than
                // a fade, and switchesBefore is 0, so those samples count as plainly processed.
                int sinceSwitch = length, switchesBefore = 0;

                // The positions ascend, so the last one at or before i decides. An odd number of
                // switches means that the sample is bypassed.
                for (const auto s : switches)
                {
                    if (i >= s)
                    {
                        sinceSwitch = i - s;
                        ++switchesBefore;
                    }
                }

                // Inside a fade the sample has to lie between the two sounds, with a margin of
                // 1.0e-6 for rounding. Outside the fades the comparison is exact. Mismatches are
                // counted, so a broken case gives one line and not thousands.
                if (sinceSwitch < fade)
                    outsideTheBlend += o >= juce::jmin (e, d) - 1.0e-6f && o <= juce::jmax (e, d) + 1.0e-6f ? 0 : 1;
                else if (switchesBefore % 2 == 1)
                    notTheDelayedInput += o == d ? 0 : 1;
                else
                    notTheEngine += o == e ? 0 : 1;
            }
        }

        EXPECT_EQ (notTheEngine, 0) << "processed samples that were not the never bypassed sound";
        EXPECT_EQ (notTheDelayedInput, 0) << "bypassed samples past the fade that were not the delayed input";
        EXPECT_EQ (outsideTheBlend, 0) << "samples of the fades outside the two sounds";
    }
}

//==============================================================================
// The audio path

TEST_F (FrontendProcessorTest, MonoBlocksRenderAsTheLeftOfTheStereoResultInAnySize)
{
    const auto tree = makeModuleTree (makeInterfaceScript());
    const auto input = test::fixtures::noise (1, 6000, 0.7f, 5);

    // The reference: the mono noise on both channels, rendered as stereo. Its left channel is what
    // the mono runs are compared with.
    juce::AudioBuffer<float> stereo (2, input.getNumSamples());
    stereo.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    stereo.copyFrom (1, 0, input, 0, 0, input.getNumSamples());

    {
        auto p = makeProcessor (tree);
        p->prepareToPlay (44100.0, 512);
        render (*p, stereo, 512);
    }

    // Blocks of the announced size, and blocks four times larger than announced (the
    // host breaks its word; the scratch buffer is used in pieces).
    for (const int block : { 512, 2048 })
    {
        SCOPED_TRACE ("mono block " + juce::String (block));
        auto p = makeProcessor (tree);
        // Prepared for 512 in both rounds, so the round with 2048 hands over more than was
        // announced.
        p->prepareToPlay (44100.0, 512);
        auto mono = input;
        render (*p, mono, block);

        for (int i = 0; i < mono.getNumSamples(); ++i)
            ASSERT_EQ (mono.getSample (0, i), stereo.getSample (0, i)) << "sample " << i;
    }
}

// A prepare that names no largest block (0, or less, as a host that does not know it passes on)
// prepares as for the engine's own block of 512, and one for a block no memory holds (2^31 - 1)
// as for the largest block prepared for: the blocks that follow sound sample for sample as after
// a prepare for 512, stereo and mono, shorter and longer than it, also through the host's bypass.
// Before, after a prepare for 0 the engine stayed unprepared and each block came out silent, or
// as it went in on a mono track; the prepare for 2^31 - 1 threw std::bad_alloc (its scratch
// buffer of 16 GB).
TEST_F (FrontendProcessorTest, APrepareForBlocksOfNoSizeSoundsAsOneForTheEnginesBlock)
{
    // announced is the size given to prepareToPlay, block the size in which the audio then
    // arrives. Blocks of 700 are longer than the engine's 512 and blocks of 64 shorter.
    struct Case
    {
        const char* name;
        int announced, numChannels, block;
        bool bypassed;
    };

    const Case cases[] = {
        { "announced 0, stereo blocks of 700", 0, 2, 700, false },
        { "announced 0, stereo blocks of 64", 0, 2, 64, false },
        { "announced 0, mono blocks of 700", 0, 1, 700, false },
        { "announced 0, through the host's bypass", 0, 2, 700, true },
        { "announced -1, stereo blocks of 700", -1, 2, 700, false },
        { "announced 2^31 - 1, stereo blocks of 700", std::numeric_limits<int>::max(), 2, 700, false },
        { "announced 2^31 - 1, mono blocks of 700", std::numeric_limits<int>::max(), 1, 700, false },
    };

    const auto tree = makeModuleTree (makeInterfaceScript());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = test::fixtures::noise (c.numChannels, 6000, 0.7f, 5);
        auto expected = input, output = input;

        auto prepared = makeProcessor (tree);
        // The reference differs from the processor under test in the announced size alone: tree,
        // input, block size and bypass are the same.
        prepared->prepareToPlay (44100.0, MainController::defaultMaximumBlockSize);
        render (*prepared, expected, c.block, c.bypassed);

        auto p = makeProcessor (tree);
        p->prepareToPlay (44100.0, c.announced);
        render (*p, output, c.block, c.bypassed);

        // Makes sure the reference is no silence, since two silent buffers would be equal too. The
        // second half is measured, well after the latency and the start.
        ASSERT_GT (expected.getRMSLevel (0, 3000, 3000), 0.1f);
        EXPECT_EQ (largestDifferenceOfChannels (output, expected, 0), 0.0f);
        // Holds for the bypassed case as well: there the output is the input delayed by the
        // latency, which differs from the input at the same position.
        EXPECT_GT (largestDifferenceOfChannels (output, input, 0), 0.01f) << "the processor passed the input through";
    }
}

// No prepareToPlay is called in this test. One instance gets a mono and then a stereo block, and
// each sample has to come back as it went in.
TEST_F (FrontendProcessorTest, BlockBeforePrepareIsPassedThroughUntouched)
{
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));

    for (const int channels : { 1, 2 })
    {
        auto b = test::fixtures::noise (channels, 700, 0.5f, 9);
        const auto copy = b;
        render (*p, b, 700);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                ASSERT_EQ (b.getSample (c, i), copy.getSample (c, i));
    }
}

//==============================================================================
// Host state

TEST_F (FrontendProcessorTest, StateRoundTripsIntoAFreshInstanceAndSavesTheSameBytes)
{
    const auto tree = makeModuleTree (makeInterfaceScript());
    juce::MemoryBlock saved;

    {
        auto a = makeProcessor (tree);
        // In the controls' own units these are 3 on the range of 0 to 12 and, for the mix, 40 on
        // the range of 0 to 100. The clipper's attributes are checked for these numbers below.
        findParameter (*a, "knbDrive")->setValueNotifyingHost (0.25f);
        findParameter (*a, "knbMix")->setValueNotifyingHost (0.4f);
        findParameter (*a, "btnDelta")->setValueNotifyingHost (1.0f);
        a->globalBPM.store (97.0);
        // Gives the control callbacks time to run before the state is taken.
        test::pumpMessages (50);
        a->getStateInformation (saved);
    }

    // The second instance is already running audio, as in a host that opens a project.
    auto b = makeProcessor (tree);
    b->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    render (*b, block, 512);

    b->setStateInformation (saved.getData(), (int) saved.getSize());
    // No message loop between the restore and the checks: a host may render at once.

    EXPECT_NEAR (findParameter (*b, "knbDrive")->getValue(), 0.25f, 1.0e-3f);
    EXPECT_NEAR (findParameter (*b, "knbMix")->getValue(), 0.4f, 1.0e-3f);
    EXPECT_EQ (findParameter (*b, "btnDelta")->getValue(), 1.0f);
    EXPECT_EQ (b->globalBPM.load(), 97.0);

    auto* fx = findClipper (*b);
    ASSERT_NE (fx, nullptr);
    // The state stores control values and the clipper gets its settings from the script's
    // callbacks, so 3 here means that the callback ran during the restore and was not left to the
    // message loop.
    EXPECT_FLOAT_EQ (fx->getAttribute (1), 3.0f) << "the restored value ran its control callback";
    EXPECT_FLOAT_EQ (fx->getAttribute (5), 40.0f);

    juce::MemoryBlock again;
    b->getStateInformation (again);
    // Equal bytes mean that the restore lost nothing and that saving depends on the state alone,
    // not on how the instance came to it.
    EXPECT_EQ (again, saved);

    juce::ValueTree state = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_EQ (state.getType().toString(), "ControlData");
    EXPECT_EQ (state["Version"].toString(), "1.0.0");
    EXPECT_FALSE (state.hasProperty ("CurrentExpansion"));
    EXPECT_TRUE (state.getChildWithName ("InterfaceData").isValid());
}

TEST_F (FrontendProcessorTest, ForeignOrDamagedStatesChangeNothing)
{
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));
    findParameter (*p, "knbDrive")->setValueNotifyingHost (0.5f);
    test::pumpMessages (20);

    juce::MemoryBlock good;
    p->getStateInformation (good);

    juce::MemoryBlock foreign;
    {
        // Well-formed ValueTree data with the wrong root type: it parses, so it has to be refused
        // for its type.
        juce::MemoryOutputStream out (foreign, false);
        juce::ValueTree ("Preset").writeToStream (out);
    }

    auto truncated = good;
    truncated.setSize (good.getSize() / 2);

    auto flipped = good;
    // A ValueTree is written with its type name first, so byte 5 is the second "o" of
    // "ControlData". The flipped bit turns it into "/", and the root no longer has the expected
    // type.
    static_cast<char*> (flipped.getData())[5] ^= 0x40;

    juce::MemoryBlock random (3000);
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    juce::Random rng (7);
    rng.fillBitsRandomly (random.getData(), random.getSize());

    const struct { const char* label; const juce::MemoryBlock* bytes; } cases[] = {
        { "foreign tree", &foreign }, { "truncated", &truncated }, { "bit flipped", &flipped }, { "random", &random }
    };

    // The damaged states go to the same processor one after the other, and the drive set at the
    // start has to survive all of them.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        p->setStateInformation (c.bytes->getData(), (int) c.bytes->getSize());
        test::pumpMessages (10);
        EXPECT_NEAR (findParameter (*p, "knbDrive")->getValue(), 0.5f, 1.0e-3f);
    }

    // No data at all, once as a null pointer and once as a valid pointer with a size of 0.
    p->setStateInformation (nullptr, 0);
    p->setStateInformation (good.getData(), 0);
    EXPECT_NEAR (findParameter (*p, "knbDrive")->getValue(), 0.5f, 1.0e-3f);
}

// Fault mended: the session's "UserPreset" path was taken whatever it named, and a later save by
// name wrote beside it, wherever that was.
TEST_F (FrontendProcessorTest, RestoredUserPresetPathIsTakenOnlyBelowTheUserPresetFolder)
{
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));
    auto& presets = p->getUserPresetHandler();
    const auto folder = FrontendHandler::getUserPresetsFolder();
    ASSERT_TRUE (folder.getChildFile ("Bank").createDirectory().wasOk());
    const auto mine = folder.getChildFile ("Bank/Mine.preset");
    ASSERT_TRUE (mine.replaceWithText ("<Preset/>"));
    const auto outside = test::createUniqueTemporaryFolder ("hoststateoutside");
    // A link inside the preset folder whose target lies outside. A path through it begins with the
    // folder's name, so comparing the text of the paths would not be enough to refuse it.
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), folder.getChildFile ("Linked").getFullPathName().toRawUTF8()), 0);

    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    const auto state = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    // The property is there in a normal state too, so the cases below replace its value and do not
    // add something a session would lack.
    ASSERT_TRUE (state.hasProperty ("UserPreset"));

    struct Case { const char* label; juce::String path; bool taken; };
    // taken says whether the path becomes the current preset. The file need not exist, as the
    // second row shows; what counts is that the path is absolute and leads to a place below the
    // user preset folder.
    const Case cases[] = {
        { "an absolute path inside the folder", mine.getFullPathName(), true },
        { "a file inside the folder not written yet", folder.getChildFile ("Bank/NotYet.preset").getFullPathName(), true },
        { "an absolute path outside the folder", outside.getChildFile ("Theirs.preset").getFullPathName(), false },
        { "a system file", "/etc/passwd", false },
        { "the home folder", "~/Mine.preset", false },
        { "root's home folder", "~root/Mine.preset", false },
        { "user x's home folder", "~x", false },
        { "a relative path", "Bank/Mine.preset", false },
        { "a link inside the folder that leads outside", folder.getChildFile ("Linked/Theirs.preset").getFullPathName(), false },
        { "up and out of the folder", folder.getFullPathName() + "/../Escaped.preset", false },
        { "no path", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        presets.setCurrentlyLoadedFile (mine); // whatever was current before the restore

        // A deep copy, so that each case starts from the state as it was saved.
        auto modified = state.createCopy();
        modified.setProperty ("UserPreset", c.path, nullptr);
        juce::MemoryBlock bytes;
        {
            juce::MemoryOutputStream out (bytes, false);
            modified.writeToStream (out);
        }

        // Throws away older lines, so that the text collected after the restore belongs to this
        // case.
        p->getConsoleHandler().drainConsole ([] (const CodeHandler::ConsoleMessage&) {});
        p->setStateInformation (bytes.getData(), (int) bytes.getSize());

        juce::String console;
        p->getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console << m.text << "\n"; });

        if (c.taken)
        {
            EXPECT_EQ (presets.getCurrentlyLoadedFile().getFullPathName(), c.path);

            // The save runs later and checks its target again: wait for it here.
            const auto next = juce::File (c.path).getSiblingFile ("Next.preset");
            // The first two cases both save into "Bank". Without this the second would find the
            // file of the first and pass without a save.
            next.deleteFile();
            EXPECT_TRUE (presets.savePresetNamed ("Next").wasOk());
            EXPECT_TRUE (test::pumpUntil ([&]
            {
                p->getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console << m.text << "\n"; });
                return next.existsAsFile();
            }, 5000)) << console;
        }
        else
        {
            // A refused path does not leave the earlier preset current: mine was set before the
            // restore, and it is gone afterwards.
            EXPECT_EQ (presets.getCurrentlyLoadedFile(), juce::File()) << "the current preset stays empty";
            EXPECT_TRUE (presets.savePresetNamed ("Next").failed()) << "no save beside a refused path";

            // An empty path means that no preset was loaded. It is no refusal, so no console line
            // is asked for.
            if (c.path.isNotEmpty())
            {
                EXPECT_TRUE (console.contains ("was not restored")) << "the console says why: " << console;
            }
        }
    }

    // Nothing was written outside the user presets.
    EXPECT_EQ (outside.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 0);
    // The path "up and out of the folder" would have put "Next.preset" here, beside the preset
    // folder.
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("Next.preset").exists());
    outside.deleteRecursively();
}

// Fault mended: a restored "HostTempo" went into a field the engine never read.
TEST_F (FrontendProcessorTest, ARestoredHostTempoIsTheTempoTheEngineRuns)
{
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));
    p->prepareToPlay (48000.0, 512);

    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    const auto state = juce::ValueTree::readFromData (saved.getData(), saved.getSize());

    // Without a play head the host gives no tempo: the restored one stands in; -1 gives the
    // tempo back (120 without a host).
    for (const double tempo : { 140.0, 97.5, -1.0 })
    {
        SCOPED_TRACE (tempo);
        auto modified = state.createCopy();
        modified.setProperty ("HostTempo", tempo, nullptr);
        juce::MemoryBlock bytes;
        {
            juce::MemoryOutputStream out (bytes, false);
            modified.writeToStream (out);
        }

        p->setStateInformation (bytes.getData(), (int) bytes.getSize());
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        // A block is rendered first, so the clock is read after the audio path has run with the
        // restored tempo.
        render (*p, block, 512);

        const double expected = tempo > 0.0 ? tempo : 120.0;
        EXPECT_EQ (p->getEngineClock().getBpm(), expected) << "the engine's clock";
        EXPECT_EQ (p->getBpm(), expected);
    }
}

/** Sets the value of every node of the tree whose "id" is the control's. */
int setControlValue (juce::ValueTree tree, const juce::String& controlId, double value)
{
    int numSet = 0;

    // Needs both the id and a value on the same node. The tree comes in by value, yet a ValueTree
    // shares its data, so the change reaches the caller's tree.
    if (tree["id"].toString() == controlId && tree.hasProperty ("value"))
    {
        tree.setProperty ("value", value, nullptr);
        ++numSet;
    }

    for (auto child : tree)
        numSet += setControlValue (child, controlId, value);

    // The number of nodes changed over the whole subtree. The caller asserts that it is 1, which
    // catches a control the state does not hold.
    return numSet;
}

// A saved state can hold any double for a control (the host-state fuzzer found 1e19, whose
// conversion to the clipper's integer settings overflowed): the clipper holds each value to
// its parameter's range, a non-finite one gives the default, and the output stays finite.
TEST_F (FrontendProcessorTest, StatesWithValuesOutOfEveryRangeGiveTheClippersLimitsOrDefaults)
{
    const auto script = juce::String ("Content.makeFrontInterface(600, 400);\n"
                                      "const var fx = Synth.getEffect(\"OrvoClipFX\");\n")
                        + "const var knbMode = Content.addKnob(\"knbMode\", 0, 0);\n"
                          "knbMode.set(\"min\", 0); knbMode.set(\"max\", 4); knbMode.set(\"isPluginParameter\", true);\n"
                          "inline function onMode(c, v) { fx.setAttribute(7, v); }\n"
                          "knbMode.setControlCallback(onMode);\n"
                          "const var knbOversample = Content.addKnob(\"knbOversample\", 0, 0);\n"
                          "knbOversample.set(\"min\", 0); knbOversample.set(\"max\", 4); knbOversample.set(\"isPluginParameter\", true);\n"
                          "inline function onOversample(c, v) { fx.setAttribute(8, v); }\n"
                          "knbOversample.setControlCallback(onOversample);\n"
                          "const var knbDrive = Content.addKnob(\"knbDrive\", 0, 0);\n"
                          "knbDrive.set(\"min\", 0); knbDrive.set(\"max\", 12); knbDrive.set(\"isPluginParameter\", true);\n"
                          "inline function onDrive(c, v) { fx.setAttribute(1, v); }\n"
                          "knbDrive.setControlCallback(onDrive);\n"
                          "const var knbMix = Content.addKnob(\"knbMix\", 0, 0);\n"
                          "knbMix.set(\"min\", 0); knbMix.set(\"max\", 100); knbMix.set(\"isPluginParameter\", true);\n"
                          "inline function onMix(c, v) { fx.setAttribute(5, v); }\n"
                          "knbMix.setControlCallback(onMix);\n"
                        + emptyCallbacks;
    const auto tree = makeModuleTree (script);

    juce::MemoryBlock saved;
    {
        auto a = makeProcessor (tree);
        ASSERT_TRUE (a->getLoadResult().wasOk()) << a->getLoadResult().getErrorMessage();
        findParameter (*a, "knbDrive")->setValueNotifyingHost (0.5f);
        test::pumpMessages (20);
        a->getStateInformation (saved);
    }

    auto state = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    // 1e19 is larger than the largest signed 64-bit integer, about 9.2e18, so it has to be limited
    // before it is converted to an integer setting.
    ASSERT_EQ (setControlValue (state, "knbMode", 1.0e19), 1);
    ASSERT_EQ (setControlValue (state, "knbOversample", -1.0e19), 1);
    ASSERT_EQ (setControlValue (state, "knbDrive", 1.0e19), 1);
    ASSERT_EQ (setControlValue (state, "knbMix", std::numeric_limits<double>::quiet_NaN()), 1);
    juce::MemoryOutputStream hostile;
    state.writeToStream (hostile);

    auto b = makeProcessor (tree);
    b->prepareToPlay (44100.0, 256);
    // Restored after the prepare, so the values reach a clipper that is ready to run.
    b->setStateInformation (hostile.getData(), (int) hostile.getDataSize());

    auto* fx = findClipper (*b);
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (fx->getOpaqueNode(), nullptr);
    // The node gives its object as an untyped pointer, and static_cast checks nothing at run time.
    // The type named here, with its template argument, has to be the one the factory makes for the
    // clipper.
    auto& clipper = *static_cast<project::orvo_clip_dsp<1>*> (fx->getOpaqueNode()->getObjectPtr());
    const auto s = clipper.parameters().snapshot();
    EXPECT_EQ (s.mode, 4) << "1e19 is held to the top of 0..4";
    EXPECT_EQ (s.oversample, 0) << "-1e19 is held to the bottom";
    EXPECT_EQ (s.driveDb, 12.0f);
    // The snapshot holds the mix as 0 to 1 where the control runs from 0 to 100. Each comparison
    // with a NaN is false, so the condition also fails if the NaN itself gets through.
    EXPECT_TRUE (s.mix >= 0.0f && s.mix <= 1.0f) << "a NaN control value reaches the clipper as a value in its range: " << s.mix;

    // Loud noise with the limits in force: a setting that is in range but leads to an infinite or
    // undefined sample would show here.
    auto block = test::fixtures::noise (2, 2048, 0.9f, 3);
    render (*b, block, 256);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (c, i))) << c << ", " << i;
}

TEST_F (FrontendProcessorTest, MidiChannelsTravelWithTheState)
{
    const auto tree = makeModuleTree (makeInterfaceScript());
    auto a = makeProcessor (tree);
    auto& channels = a->getMainSynthChain()->getActiveChannelData();
    // Turns the flag for all channels off, so that the state has to carry a real selection.
    // Channels count from 1 to 16, and 16 covers the upper end.
    channels.enableAllChannels.store (false);
    channels.setChannelEnabled (3, true);
    channels.setChannelEnabled (16, true);

    juce::MemoryBlock saved;
    a->getStateInformation (saved);

    auto b = makeProcessor (tree);
    b->setStateInformation (saved.getData(), (int) saved.getSize());
    auto& restored = b->getMainSynthChain()->getActiveChannelData();

    EXPECT_FALSE (restored.enableAllChannels.load());

    // Goes over all sixteen, so a channel that is on by mistake fails as surely as one that is
    // missing.
    for (int c = 1; c <= 16; ++c)
        EXPECT_EQ (restored.isChannelEnabled (c), c == 3 || c == 16) << "channel " << c;
}

TEST_F (FrontendProcessorTest, StartUpErrorsShowInTheEditorsOverlay)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    FrontendHandler::getProductDataFolder().getChildFile ("AudioResources.dat").replaceWithText ("not a pool");
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));
    EXPECT_TRUE (p->isUsingDefaultOverlay()) << "the front end turns the overlay on";

    // the error was posted before any editor existed: the editor's overlay still shows it
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
    auto* e = dynamic_cast<FrontendProcessorEditor*> (editor.get());
    ASSERT_NE (e, nullptr);
    auto* overlay = e->getOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_EQ (overlay->getBounds(), e->getLocalBounds());
    EXPECT_TRUE (overlay->getLabel().getText().contains ("AudioResources.dat")) << overlay->getLabel().getText();
    // The editor is destroyed before its processor, to which it holds a reference.
    editor.reset();
}

TEST_F (FrontendProcessorTest, NoOverlayStateNoOverlayShown)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
    auto* e = dynamic_cast<FrontendProcessorEditor*> (editor.get());
    ASSERT_NE (e, nullptr);
    ASSERT_NE (e->getOverlay(), nullptr);
    EXPECT_FALSE (p->hasAcceptedOverlayMessage()) << p->getCurrentOverlayMessage();
    // The overlay component exists in each editor; without an accepted message it stays hidden.
    EXPECT_FALSE (e->getOverlay()->isVisible());
}

// Fault mended: "MIDI_CHANNELS" was read but never reached the main chain, and the chain's
// untouched default (all channels) was written back over the user's setting.
TEST_F (FrontendProcessorTest, MidiChannelsFromTheSettingsFileFilterTheChainAndAreWrittenBack)
{
    const auto tree = makeModuleTree (makeInterfaceScript());
    const auto settingsFile = GlobalSettingManager::getGeneralSettingsFile();

    struct Case { const char* label; int stored; bool all; std::vector<int> channels; };
    // In the stored number bit 0 means all channels and bit n means channel n. Channels 1 and 2
    // are 2 + 4 = 6; channels 3, 10 and 16 are 8 + 1024 + 65536 = 66568.
    const Case cases[] = {
        { "all channels", 1, true, {} },
        { "channels 1 and 2", 6, false, { 1, 2 } },
        { "channel 16 only", 1 << 16, false, { 16 } },
        { "channels 3, 10 and 16", (1 << 3) | (1 << 10) | (1 << 16), false, { 3, 10, 16 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (settingsFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GLOBAL_SETTINGS DISK_MODE=\"0\" SCALE_FACTOR=\"1.0\" "
                                                   "VOICE_AMOUNT_MULTIPLIER=\"2\" MIDI_CHANNELS=\"" + juce::String (c.stored) + "\" SAMPLES_FOUND=\"0\" OPEN_GL=\"0\"/>\n"));

        {
            // The processor reads the file while it is built and writes it when it is destroyed at
            // the end of this block. That is why the file is parsed after the block.
            auto p = makeProcessor (tree);
            auto& channels = p->getMainSynthChain()->getActiveChannelData();
            EXPECT_EQ (channels.enableAllChannels.load(), c.all);

            // With the flag for all channels set, the single channels are not looked at.
            if (! c.all)
            {
                for (int ch = 1; ch <= 16; ++ch)
                    EXPECT_EQ (channels.isChannelEnabled (ch), std::find (c.channels.begin(), c.channels.end(), ch) != c.channels.end()) << "channel " << ch;
            }
        }

        const auto written = juce::parseXML (settingsFile);
        ASSERT_NE (written, nullptr);
        EXPECT_EQ (written->getIntAttribute ("MIDI_CHANNELS", -1), c.stored) << "the user's channels are kept";
    }

    // Channels changed while the instance runs are what it writes.
    {
        auto p = makeProcessor (tree);
        auto& channels = p->getMainSynthChain()->getActiveChannelData();
        channels.enableAllChannels.store (false);

        for (int ch = 1; ch <= 16; ++ch)
            channels.setChannelEnabled (ch, ch == 5);
    }

    // Read after the instance above is gone. Channel 5 alone is 1 << 5, which is 32, while the
    // file still held the last case's channels when that instance started.
    EXPECT_EQ (juce::parseXML (settingsFile)->getIntAttribute ("MIDI_CHANNELS", -1), 1 << 5);
}

//==============================================================================
// Samples at start-up

TEST_F (FrontendProcessorTest, AStartAfterMissingSamplesChecksTheSampleMapsAndAppliesTheAnswer)
{
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));
    auto& handler = p->getFrontendHandler();

    // Last time the samples were missing: the check runs (this project has no sample maps, so
    // nothing is missing now) and processing resumes.
    GlobalSettingManager::getGeneralSettingsFile().replaceWithText ("<GLOBAL_SETTINGS SAMPLES_FOUND=\"0\"/>");
    // Puts the handler in the state of a start with missing samples, so that a true further down
    // has to come from loadGeneralSettings.
    handler.setSamplesFound (false);
    p->suspendProcessing (true);
    ASSERT_TRUE (p->loadGeneralSettings (true, &handler));
    EXPECT_TRUE (handler.areSamplesFound()) << "the check answered";
    // Loading the settings records the answer; this call applies it and lifts the suspension set
    // above.
    handler.updateProcessingForSamples();
    EXPECT_FALSE (p->isSuspended());

    // Found last time: no check, the stored answer stands.
    GlobalSettingManager::getGeneralSettingsFile().replaceWithText ("<GLOBAL_SETTINGS SAMPLES_FOUND=\"1\"/>");
    // Set back to false, so that the true expected below is the one stored in the file.
    handler.setSamplesFound (false);
    ASSERT_TRUE (p->loadGeneralSettings (true, &handler));
    EXPECT_TRUE (handler.areSamplesFound());

    handler.setSamplesFound (false);
    handler.updateProcessingForSamples();
    EXPECT_TRUE (p->isSuspended()) << "missing samples keep the plug-in silent";
    // Undoes the suspension that the last check caused.
    p->suspendProcessing (false);
}

//==============================================================================
// Interface timers rest while no editor is open

TEST_F (FrontendProcessorTest, TimersAreSuspendedWhileNoEditorIsOpen)
{
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));
    // A new processor has no editor, so the suspension is already asked for. It is carried out
    // later by the armed updater, which is why the timers still run at this point.
    EXPECT_TRUE (p->isSuspendFlagSet());
    EXPECT_TRUE (p->isSuspendUpdaterArmed());

    EXPECT_TRUE (p->isOwnTimerRunning()) << "the controller's own timer runs until the suspension";
    test::pumpUntil ([&] { return p->areInterfaceTimersSuspended(); }, 3000);
    EXPECT_TRUE (p->areInterfaceTimersSuspended());
    EXPECT_FALSE (p->isOwnTimerRunning()) << "and stops with the interface timers";

    // Resuming takes effect within the call, with no message loop in between, while suspending
    // waits for its delay.
    p->registerOpenEditor();
    EXPECT_FALSE (p->areInterfaceTimersSuspended()) << "an editor resumes them at once";
    EXPECT_TRUE (p->isOwnTimerRunning()) << "with its interval";

    p->unregisterOpenEditor();
    p->unregisterOpenEditor(); // one more than was opened
    // The count stops at 0 and does not go to -1. Otherwise the next editor would bring it just to
    // 0, and the timers would stay suspended with an editor open.
    EXPECT_EQ (p->getNumOpenEditors(), 0);
    EXPECT_TRUE (p->isSuspendUpdaterArmed());

    // An editor that opens before the timer fires leaves nothing for it to change.
    p->registerOpenEditor();
    // Waits 200 ms longer than the delay, so the updater armed by the last close has had its time
    // to fire.
    test::pumpMessages (FrontendProcessor::suspendDelayMs + 200);
    EXPECT_FALSE (p->areInterfaceTimersSuspended());
    p->unregisterOpenEditor();
}

//==============================================================================
// Expansions: "Disabled" in the product; "FilesOnly" as a test build setting.

/** An expansion folder "Pack" in the product's expansion folder, made before the front end. */
juce::File makeExpansionFolder (const juce::String& folderName, const juce::String& name)
{
    // The folder name and the name in expansion_info.xml are separate, so a test can show which of
    // the two the handler goes by.
    const auto folder = FrontendHandler::getProductDataFolder().getChildFile ("Expansions").getChildFile (folderName);
    folder.createDirectory();
    folder.getChildFile ("expansion_info.xml").replaceWithText ("<ExpansionInfo Name=\"" + name + "\"/>");
    return folder;
}

// Goes through the same bytes a host would store, so the tree shows what really survives a save.
juce::ValueTree readState (FrontendProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    return juce::ValueTree::readFromData (saved.getData(), saved.getSize());
}

/** Counts the changes of the current expansion the handler delivers. */
struct CurrentExpansionCounter : public ExpansionHandler::Listener
{
    // Listens from construction to destruction, so the handler has to outlive the counter. In the
    // test below the counter is declared after its processor and is destroyed first.
    explicit CurrentExpansionCounter (ExpansionHandler& h) : handler (h) { handler.addListener (this); }
    ~CurrentExpansionCounter() override { handler.removeListener (this); }
    void currentExpansionChanged (Expansion*) override { ++count; }

    ExpansionHandler& handler;
    int count = 0;
};

// Draining also removes the lines. The tests call it once before an action and ignore the result,
// so that the next call returns the lines of that action alone.
juce::StringArray drainConsole (MainController& mc)
{
    juce::StringArray lines;
    mc.getConsoleHandler().drainConsole ([&lines] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
    return lines;
}

TEST_F (FrontendProcessorTest, TheProductsExpansionsAreDisabledAndAStatesExpansionChangesNothing)
{
    // The folder exists before the processor is made, so a handler that scanned in spite of being
    // disabled would find it.
    makeExpansionFolder ("Pack", "Pack");
    auto p = makeProcessor (makeModuleTree (makeInterfaceScript()));
    auto* handler = ExpansionHandler::getFrom (p.get());
    ASSERT_NE (handler, nullptr) << "the handler exists";
    EXPECT_FALSE (handler->isEnabled());
    EXPECT_EQ (handler->getNumExpansions(), 0) << "a folder with expansion_info.xml makes no object";
    EXPECT_TRUE (handler->getInitialisationErrors().isEmpty());
    EXPECT_FALSE (FullInstrumentExpansion::isEnabled (p.get()));

    auto state = readState (*p);
    EXPECT_FALSE (state.hasProperty ("CurrentExpansion"));

    // A state saved where the expansion existed: it becomes no current expansion, and the
    // name is kept in the next saved state.
    state.setProperty ("CurrentExpansion", "Pack", nullptr);
    drainConsole (*p);
    // An expansion that is not installed is no failed restore: the result is ok, and the console
    // line checked below tells the user.
    ASSERT_TRUE (p->restoreHostState (state).wasOk());
    EXPECT_EQ (handler->getCurrentExpansion(), nullptr);
    EXPECT_EQ (readState (*p)["CurrentExpansion"].toString(), "Pack");
    EXPECT_EQ (drainConsole (*p).joinIntoString ("\n").contains ("The saved expansion \"Pack\" is not installed"), true);
}

TEST_F (FrontendProcessorTest, TheCurrentExpansionRoundTripsThroughTheHostState)
{
    // The folder is called "pack-folder" and the expansion "Pack". The handler lists the latter,
    // so the name comes from the XML file.
    makeExpansionFolder ("pack-folder", "Pack");
    makeExpansionFolder ("other", "Other");
    const auto tree = makeModuleTree (makeInterfaceScript());

    auto a = makeProcessor (tree, "FilesOnly");
    auto* handlerA = ExpansionHandler::getFrom (a.get());
    ASSERT_TRUE (handlerA->isEnabled());
    ASSERT_EQ (handlerA->getExpansionNames(), juce::StringArray ({ "Other", "Pack" })) << "scanned while the front end was built";

    ASSERT_TRUE (handlerA->setCurrentExpansion ("Pack"));
    juce::MemoryBlock saved;
    a->getStateInformation (saved);
    EXPECT_EQ (juce::ValueTree::readFromData (saved.getData(), saved.getSize())["CurrentExpansion"].toString(), "Pack");

    auto b = makeProcessor (tree, "FilesOnly");
    auto* handlerB = ExpansionHandler::getFrom (b.get());
    // Registered before the restore, so the change that the restore makes is counted.
    CurrentExpansionCounter counter (*handlerB);
    b->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_NE (handlerB->getCurrentExpansion(), nullptr);
    EXPECT_EQ (handlerB->getCurrentExpansion()->getName(), "Pack");
    // Listeners are told through the message loop, so the count is awaited and not read straight
    // after the restore.
    ASSERT_TRUE (test::pumpUntil ([&] { return counter.count == 1; })) << "the listeners hear of it";

    juce::MemoryBlock again;
    b->getStateInformation (again);
    EXPECT_EQ (again, saved);

    // A state without the property makes no expansion current; an unknown name neither, with
    // one console line.
    auto withoutExpansion = readState (*b);
    withoutExpansion.removeProperty ("CurrentExpansion", nullptr);
    ASSERT_TRUE (b->restoreHostState (withoutExpansion).wasOk());
    EXPECT_EQ (handlerB->getCurrentExpansion(), nullptr);

    auto unknown = readState (*b);
    unknown.setProperty ("CurrentExpansion", "Gone", nullptr);
    // Makes another expansion current first. A null afterwards then shows that the restore cleared
    // it and did not merely leave it empty.
    handlerB->setCurrentExpansion ("Other");
    drainConsole (*b);
    ASSERT_TRUE (b->restoreHostState (unknown).wasOk());
    EXPECT_EQ (handlerB->getCurrentExpansion(), nullptr);
    const auto lines = drainConsole (*b);
    // Counts the lines that name the expansion: none would hide the problem from the user, and
    // more than one would mean that the same restore reported it again.
    int mentions = 0;

    for (const auto& l : lines)
        mentions += l.contains ("\"Gone\"") ? 1 : 0;

    EXPECT_EQ (mentions, 1) << lines.joinIntoString ("\n");
}

} // namespace frontend_tests
