// The embedded module tree loaded the way the plug-in loads it: through the main
// controller's module-tree load with the real module factories, the interface script
// compiled. Checks the interface's host-parameter controls, the latency the script reports,
// that every control drives its clipper attribute, that the tree saves back as embedded,
// and that the loaded tree sounds like the clipper node alone.

#include "ProductParameterTable.h"

#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/zstd/ZCompressor.h"
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/MidiProcessorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/TreeServices.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "project/data/EmbeddedResources.h"
#include "project/nodes/Factory.h"
#include "project/nodes/NodeRunner.h"
#include "project/orvo_clip/ClipperParameters.h"
#include "quor_test/AudioFixtures.h"
#include "quor_test/MessagePump.h"
#include "quor_test/StereoBlocks.h"
#include "quor_test/StubAudioProcessor.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace quor;
using namespace product_test;

namespace embedded_tree_test
{
// Each call expands the resource again, so a caller gets a tree of its own. withStoredValues can
// therefore edit its tree in place without another test seeing the change.
juce::ValueTree expandEmbeddedModuleTree()
{
    // The unique_ptr takes over the stream that the call hands out as a raw pointer.
    std::unique_ptr<juce::MemoryInputStream> stream (getEmbeddedResourceStream (ModuleTree));
    juce::MemoryBlock block;
    stream->readIntoMemoryBlock (block);

    juce::ValueTree tree;
    // Zstd data packed with a dictionary expands only with that same dictionary, so the provider
    // type here belongs to the format of the embedded data. A failed expansion is recorded as a
    // test failure, and the function still returns.
    EXPECT_TRUE (zstd::ZCompressor<PresetDictionaryProvider>().expand (block, tree).wasOk());
    return tree;
}

/** The embedded tree with some stored control values changed (control id -> value). */
juce::ValueTree withStoredValues (const juce::StringPairArray& values)
{
    auto tree = expandEmbeddedModuleTree();
    // The way leads from the root through its first child processor, the chain that holds the
    // interface, to the interface's stored control values. A ValueTree is a handle to shared data,
    // so what is written through content changes the tree returned below.
    auto content = tree.getChildWithName ("ChildProcessors").getChild (0).getChildWithName ("ChildProcessors").getChild (0).getChildWithName ("Content");

    // The text is turned into a number before it is stored: "5.5" becomes the double 5.5 and not a
    // string property.
    for (const auto& id : values.getAllKeys())
        content.getChildWithProperty ("id", id).setProperty ("value", values[id].getDoubleValue(), nullptr);

    return tree;
}

// A base class of LoadedProduct, because C++ builds bases before members: both registrations have
// run before the controller is made and before a tree names a module or node type.
struct RegisteredFactories
{
    RegisteredFactories()
    {
        project::Factory::registerWithFrontendHost();
        registerModuleTypes();
    }
};

/** A controller (with a host processor) that loaded a module tree through its loader. */
struct LoadedProduct : private RegisteredFactories
{
    explicit LoadedProduct (const juce::ValueTree& tree = expandEmbeddedModuleTree())
    {
        // The host comes before the load, because the load compiles the interface script and the
        // script reports its latency to this processor.
        mc.setAudioProcessor (&host);
        EXPECT_EQ (mc.getModuleTreeLoader().rebuildFromModuleTree (tree), Dispatchable::OK);

        root = mc.getMainSynthChain();

        // The pointer stays null unless the chain holds exactly one processor of the expected
        // type. ASSERT_LOADED turns that into a readable failure; the effect below is treated the
        // same way.
        if (auto* midi = root->getMidiProcessorChain(); midi != nullptr && midi->getNumChildProcessors() == 1)
            interface = dynamic_cast<JavascriptMidiProcessor*> (midi->getChildProcessor (0));

        if (auto* fx = root->getEffectChain(); fx != nullptr && fx->getNumChildProcessors() == 1)
            clipper = dynamic_cast<HardcodedMasterFX*> (fx->getChildProcessor (0));
    }

    // Runs while mc and host still exist, since members are destroyed after the destructor's body.
    // The processors are taken out of the root and of both its chains here, which leaves the three
    // raw pointers of this struct dangling.
    ~LoadedProduct()
    {
        root->getHandler()->clear();
        root->getMidiProcessorChain()->getHandler()->clear();
        root->getEffectChain()->getHandler()->clear();
        // Removed processors are deleted later, with the message loop running. Without this wait
        // the controller could go while deletions are still pending.
        test::pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000);
    }

    // The index is the order in which the script made its components, which for the first 22 is
    // also the row in productParameters(). Null when there is no interface or no content.
    ScriptComponent* component (int index) const
    {
        auto* content = interface != nullptr ? interface->getScriptingContent() : nullptr;
        return content != nullptr ? content->getComponentAt (index) : nullptr;
    }

    /** Waits until the clipper attribute holds the value (callbacks may run on the script thread). */
    bool attributeBecomes (int index, double value) const
    {
        // The attribute is a float, so it is compared with a tolerance: the float nearest to 0.1
        // is about 1.5e-9 away from the double 0.1.
        return test::pumpUntil ([&] { return std::abs ((double) clipper->getAttribute (index) - value) < 1.0e-5; }, 3000);
    }

    // Declared before mc and so destroyed after it: the controller holds a pointer to this
    // processor.
    test::StubAudioProcessor host;
    MainController mc;
    // These three point into the controller's tree and own nothing.
    ModulatorSynthChain* root = nullptr;
    JavascriptMidiProcessor* interface = nullptr;
    HardcodedMasterFX* clipper = nullptr;
};

// A macro and not a function, because a GoogleTest ASSERT returns from the function it stands in:
// here it has to end the test itself before a null pointer is used. The closing semicolon is left
// to the caller.
#define ASSERT_LOADED(product)                                                                       \
    ASSERT_NE ((product).interface, nullptr);                                                        \
    ASSERT_NE ((product).clipper, nullptr);                                                          \
    ASSERT_TRUE ((product).interface->wasLastCompileOK()) << (product).interface->getLastErrorMessage().getErrorMessage()

/** A value inside the control's range, on its steps, away from the stored one. */
double movedValue (const ProductParameter& p)
{
    // A button has just two values, so the other one is 1 minus the stored one.
    if (p.isButton)
        return 1.0 - p.stored;

    for (auto fraction : { 0.75, 0.25 })
    {
        // Snaps to a whole number of steps above the minimum. For a range of 0 to 12 in steps of
        // 0.1, three quarters is 90 steps, which gives 9; if 9 is the stored value, the second
        // round gives 30 steps, which is 3.
        const auto v = p.min + std::round ((p.max - p.min) * fraction / p.step) * p.step;

        if (std::abs (v - p.stored) > 1.0e-9)
            return v;
    }

    // Reached when both fractions round to the stored value, as with a step wider than one and a
    // half times the range.
    return p.max;
}
} // namespace embedded_tree_test

using namespace embedded_tree_test;

TEST (EmbeddedModuleTree, InterfaceHoldsTheHostParameterControlsInOrder)
{
    LoadedProduct product;
    ASSERT_LOADED (product);
    EXPECT_TRUE (product.interface->isFront()) << "the script makes the front interface";
    const int numComponents = product.interface->getScriptingContent()->getNumComponents();
    ASSERT_GT (numComponents, 22) << "the 22 host parameters, then the interface's own components";

    // Everything after the 22 parameters is interface only: no host parameter, not in presets.
    for (int i = 22; i < numComponents; ++i)
    {
        auto* c = product.component (i);
        ASSERT_NE (c, nullptr);
        SCOPED_TRACE (c->getName().toString());
        EXPECT_FALSE ((bool) c->getPropertyValue ("isPluginParameter"));
        EXPECT_FALSE ((bool) c->getPropertyValue ("saveInPreset"));
    }

    // Row i of the table is compared with component i, so this also fixes the order in which the
    // script makes its controls.
    for (int i = 0; i < 22; ++i)
    {
        const auto& p = productParameters()[(size_t) i];
        SCOPED_TRACE (p.id);
        auto* c = product.component (i);
        ASSERT_NE (c, nullptr);

        const auto property = [c] (const char* id) { return c->getPropertyValue (juce::Identifier (id)); };

        EXPECT_EQ (c->getName().toString(), p.id);
        EXPECT_EQ (c->getObjectName().toString(), p.isButton ? "ScriptButton" : "ScriptSlider");
        EXPECT_EQ (property ("pluginParameterName").toString(), p.name);
        EXPECT_TRUE ((bool) property ("isPluginParameter"));
        EXPECT_EQ ((double) property ("min"), p.min);
        EXPECT_EQ ((double) property ("max"), p.max);
        EXPECT_EQ ((double) property ("defaultValue"), p.stored) << "the stored value is the default";
        EXPECT_EQ ((double) c->getValue(), p.stored);

        if (! p.isButton)
        {
            EXPECT_NEAR ((double) property ("stepSize"), p.step, 1.0e-12);
        }

        // A hidden selector passes the same host-parameter checks as the others; it differs in
        // being invisible and in its fixed size.
        const bool hidden = isHiddenSelector (p);
        EXPECT_EQ ((bool) property ("visible"), ! hidden);

        if (hidden)
        {
            EXPECT_EQ ((int) property ("width"), 10);
            EXPECT_EQ ((int) property ("height"), 10);
        }
    }
}

// Compares two static tables and loads no product. The match by attribute name catches a row whose
// attributeIndex points at the wrong clipper parameter.
TEST (EmbeddedModuleTree, ControlRangesAreTheClipperParameterRanges)
{
    // The host sees the controls' ranges; the clipper clamps to its own. They must agree.
    for (const auto& p : productParameters())
    {
        SCOPED_TRACE (p.id);
        const auto& info = project::orvo_clip::parameterInfos[(size_t) p.attributeIndex];
        EXPECT_STREQ (info.name, p.attribute);
        EXPECT_EQ ((double) info.minimum, p.min);
        EXPECT_EQ ((double) info.maximum, p.max);
        EXPECT_EQ ((double) info.defaultValue, p.stored);
    }
}

TEST (EmbeddedModuleTree, ScriptReportsTheLatencyToTheHostProcessor)
{
    LoadedProduct product;
    ASSERT_LOADED (product);
    // The number stands here by itself and is not read from the clipper, so a changed latency
    // fails this test until the number is changed too.
    EXPECT_EQ (product.host.getLatencySamples(), 130);
}

TEST (EmbeddedModuleTree, LoadedClipperHoldsTheStoredControlValues)
{
    LoadedProduct product;
    ASSERT_LOADED (product);
    ASSERT_TRUE (product.clipper->hasNode());

    for (const auto& p : productParameters())
        EXPECT_TRUE (product.attributeBecomes (p.attributeIndex, p.stored)) << p.id << " -> " << p.attribute;
}

TEST (EmbeddedModuleTree, RestoredControlValuesReachTheClipperThroughTheirCallbacks)
{
    // Stored values away from the clipper's own: only the control callbacks can bring them there.
    juce::StringPairArray stored;
    stored.set ("knbDrive", "5.5");
    stored.set ("knbMix", "40");
    stored.set ("knbOs", "3");
    stored.set ("btnDelta", "1");
    stored.set ("btnDualStage", "0");
    stored.set ("knbGuard", "1");

    LoadedProduct product (withStoredValues (stored));
    ASSERT_LOADED (product);

    for (const auto& p : productParameters())
    {
        const auto expected = stored.containsKey (p.id) ? stored[p.id].getDoubleValue() : p.stored;
        EXPECT_TRUE (product.attributeBecomes (p.attributeIndex, expected)) << p.id << " -> " << p.attribute;
        // The distance of p from the start of the table is its row, and so the index of its
        // component.
        EXPECT_EQ ((double) product.component ((int) (&p - productParameters().data()))->getValue(), expected) << p.id;
    }
}

TEST (EmbeddedModuleTree, EachControlDrivesItsClipperAttributeOnly)
{
    LoadedProduct product;
    ASSERT_LOADED (product);

    const int numAttributes = product.clipper->getNumParameters();
    ASSERT_EQ (numAttributes, project::orvo_clip::numParameters);

    // What each clipper attribute should hold at this point. Moved values stay in it, so later
    // controls are tested with the earlier ones already away from their stored values.
    std::vector<float> expected;

    for (int i = 0; i < numAttributes; ++i)
        expected.push_back (product.clipper->getAttribute (i));

    for (int i = 0; i < 22; ++i)
    {
        const auto& p = productParameters()[(size_t) i];
        SCOPED_TRACE (p.id);
        const auto v = movedValue (p);

        product.interface->setControlValue (i, (float) v);
        // The control callback may still be running on another thread, so its effect is awaited
        // before the other attributes are looked at.
        ASSERT_TRUE (product.attributeBecomes (p.attributeIndex, v)) << p.attribute << " stays at " << product.clipper->getAttribute (p.attributeIndex);
        expected[(size_t) p.attributeIndex] = (float) v;

        // Goes over all attributes and not just the one that moved: a callback wired to two
        // attributes, or to the wrong one, shows up here.
        for (int a = 0; a < numAttributes; ++a)
            EXPECT_NEAR (product.clipper->getAttribute (a), expected[(size_t) a], 1.0e-5) << "attribute " << a;
    }
}

TEST (EmbeddedModuleTree, LoadedTreeSavesBackAsEmbedded)
{
    const auto embedded = expandEmbeddedModuleTree();
    LoadedProduct product (embedded);
    ASSERT_LOADED (product);

    auto saved = product.root->saveToValueTree();

    // The interface's component properties are what the script set in onInit: the saved
    // tree carries them, the embedded one leaves them to the script.
    auto savedInterface = saved.getChildWithName ("ChildProcessors").getChild (0).getChildWithName ("ChildProcessors").getChild (0);
    auto properties = savedInterface.getChildWithName ("UIData").getChildWithName ("ContentProperties");
    ASSERT_EQ (properties.getNumChildren(), product.interface->getScriptingContent()->getNumComponents());
    EXPECT_EQ (properties.getChild (21)["id"].toString(), "knbGuard");
    // The properties handle shares its data with saved, so this empties the node inside the tree
    // that is compared below. The node itself stays and has to be in the embedded tree as well.
    properties.removeAllChildren (nullptr);

    const auto savedXml = saved.createXml();
    const auto embeddedXml = embedded.createXml();
    ASSERT_NE (savedXml, nullptr);
    // With true the order of attributes is ignored; the order of child elements still counts.
    EXPECT_TRUE (savedXml->isEquivalentTo (embeddedXml.get(), true))
        << "saved:\n" << savedXml->toString() << "\nembedded:\n" << embeddedXml->toString();
}

TEST (EmbeddedModuleTree, LoadedTreeSoundsLikeTheClipperNodeAlone)
{
    juce::StringPairArray stored;
    stored.set ("knbDrive", "7.5");
    stored.set ("knbCeiling", "-1.5");
    stored.set ("knbCharacter", "40");
    stored.set ("knbOs", "1");

    LoadedProduct product (withStoredValues (stored));
    ASSERT_LOADED (product);
    ASSERT_TRUE (product.attributeBecomes (1, 7.5));

    const double rate = 48000.0;
    const int block = 512;
    // 48000 * 0.25 gives 12000 samples, which is 23 blocks of 512 and a rest of 224, so a last
    // short block belongs to the comparison.
    const auto input = test::fixtures::sine (2, (int) (rate * 0.25), rate, 441.0, 0.9f);

    product.mc.prepareToPlay (rate, block);
    auto output = input;

    quor::test::forEachStereoBlock (output, block, [&] (juce::AudioBuffer<float>& view, int)
    {
        juce::MidiBuffer midi;
        product.mc.processBlockChunked (view, midi);
    });

    // The node runner with the same parameters, by the clipper's names.
    const auto folder = test::createUniqueTemporaryFolder ("embedded_tree");
    project::NodeRunOptions o;
    o.inputFile = folder.getChildFile ("in.wav");
    o.outputFile = folder.getChildFile ("out.wav");
    o.sampleRate = rate;
    o.blockSize = block;

    // The runner gets a value for each row of the table: the changed text where there is one,
    // otherwise the stored value. Both sides thus start from the same settings.
    for (const auto& p : productParameters())
        o.parameters.set (p.attribute, stored.containsKey (p.id) ? stored[p.id] : juce::String (p.stored));

    // 32 bits per sample, because the bitwise comparison below would see the rounding of a
    // narrower format.
    ASSERT_TRUE (test::fixtures::writeAudioFile (o.inputFile, input, rate, 32));
    const auto result = project::runNode (o);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    const auto expected = test::fixtures::readAudioFile (o.outputFile);
    folder.deleteRecursively();

    ASSERT_EQ (expected.getNumSamples(), output.getNumSamples());
    bool changed = false;

    for (int ch = 0; ch < 2; ++ch)
    {
        // Compares bits and not values, so even 0.0 against -0.0 would count as a difference.
        EXPECT_EQ (std::memcmp (output.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) output.getNumSamples()), 0)
            << "channel " << ch;
        // Guards against both paths passing the input through, which would also make them equal.
        changed = changed || std::memcmp (output.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * (size_t) output.getNumSamples()) != 0;
    }

    EXPECT_TRUE (changed) << "the clipper ran";
}
