// The processor tree's lookups over a tree with a synth group, a child synth, a script FX
// and a network FX: parent synths, the global modulator container, and the attribute count
// and display names that the scripting layer reports for script and network modules.

#include "ScriptModuleTestSupport.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/ModulatorSynthGroup.h"
#include "core/processors/ProcessorTree.h"
#include "scripting/processors/JavascriptMasterEffect.h"

namespace quor::processor_tree_lookup_tests
{
using namespace script_module_test;
using FX = WithTestNodes<JavascriptMasterEffect>;

/** A network whose root has the parameters "Cutoff" and "Q" (with a gain node). */
juce::ValueTree twoParameterNetwork()
{
    auto network = nodeflow::testfamily::makeNetworkTree ("net", { nodeflow::testfamily::makeGainTree ("g", 1.0) });
    juce::ValueTree parameters (ids::Parameters);

    for (const char* name : { "Cutoff", "Q" })
    {
        juce::ValueTree p (ids::Parameter);
        p.setProperty (ids::ID, name, nullptr);
        p.setProperty (ids::MinValue, 0.0, nullptr);
        p.setProperty (ids::MaxValue, 1.0, nullptr);
        p.setProperty (ids::Value, 0.5, nullptr);
        parameters.appendChild (p, nullptr);
    }

    network.getChild (0).appendChild (parameters, nullptr);
    return network;
}

/** root > Group > Child (with its gate envelope) > ScriptFx; Group > NetworkFx. */
struct LookupTree
{
    LookupTree()
    {
        root = mc.getMainSynthChain();
        group = new ModulatorSynthGroup (&mc, "Group", 8);
        root->getHandler()->add (group, nullptr);
        child = new test::TestSineSynth (&mc, "Child", 8);
        group->getHandler()->add (child, nullptr);

        scriptFx = new FX (&mc, "ScriptFx");
        child->getEffectChain()->getHandler()->add (scriptFx, nullptr);

        networkFx = new FX (&mc, "NetworkFx");
        group->getEffectChain()->getHandler()->add (networkFx, nullptr);

        juce::ValueTree processor ("Processor");
        juce::ValueTree networks (ids::Networks);
        networks.appendChild (twoParameterNetwork(), nullptr);
        processor.appendChild (networks, nullptr);
        networkFx->restoreNetworks (processor);
    }

    MainController mc;
    test::DeferredDeletionWaiter waiter;
    ModulatorSynthChain* root = nullptr;
    ModulatorSynthGroup* group = nullptr;
    test::TestSineSynth* child = nullptr;
    FX* scriptFx = nullptr;
    FX* networkFx = nullptr;
};

TEST (ProcessorTreeLookups, ParentSynthOfEachModule)
{
    LookupTree t;
    auto* gate = t.child->getGainChain()->getHandler()->getProcessor (0);
    ASSERT_NE (gate, nullptr);

    struct Row { Processor* module; Processor* parent; Processor* parentSynth; };

    const Row rows[] = {
        { t.root, nullptr, nullptr },
        { t.group, t.root, t.root },
        { t.child, t.group, t.group },
        { gate, t.child->getGainChain(), t.child },
        { t.scriptFx, t.child->getEffectChain(), t.child },
        { t.networkFx, t.group->getEffectChain(), t.group },
        { t.child->getEffectChain(), t.child, t.child },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (findParentProcessor (row.module), row.parent) << row.module->getId();
        EXPECT_EQ (findParentSynth (row.module), row.parentSynth) << row.module->getId();
        EXPECT_EQ (findParentProcessor (row.module, true), row.parentSynth) << row.module->getId();
        EXPECT_EQ (row.module->findParentProcessor (true), row.parentSynth) << row.module->getId();
    }

    // Without its parent link the tree walk still finds both.
    t.scriptFx->setParentProcessor (nullptr);
    EXPECT_EQ (t.scriptFx->findParentProcessor (true), nullptr);
    EXPECT_EQ (findParentProcessor (t.scriptFx), t.child->getEffectChain());
    EXPECT_EQ (findParentSynth (t.scriptFx), t.child);

    t.child->setParentProcessor (nullptr);
    EXPECT_EQ (findParentSynth (t.child), t.group) << "a synth's parent synth is the chain that holds it";
}

TEST (ProcessorTreeLookups, GlobalModulatorContainerIsFoundBelowTheStartOnly)
{
    LookupTree t;
    auto* gate = t.child->getGainChain()->getHandler()->getProcessor (0);

    EXPECT_EQ (t.root->findGlobalModulatorContainer(), nullptr);

    auto* container = new GlobalModulatorContainer (&t.mc, "Globals", 8);
    t.group->getHandler()->add (container, nullptr);

    // From the modulator deep in the child synth: its own subtree holds none; its tree's root does.
    EXPECT_EQ (gate->findGlobalModulatorContainer(), nullptr);
    EXPECT_EQ (t.child->findGlobalModulatorContainer(), nullptr);
    EXPECT_EQ (gate->getMainController()->getMainSynthChain()->findGlobalModulatorContainer(), container);
    EXPECT_EQ (t.group->findGlobalModulatorContainer(), container);
    EXPECT_EQ (container->findGlobalModulatorContainer(), container) << "the start counts";
}

TEST (ProcessorTreeLookups, ScriptAndNetworkModulesReportTheirControlsAndParameters)
{
    LookupTree t;

    const std::map<juce::String, juce::String> script { { "onInit",
        "const var a = Content.addKnob(\"knbA\", 0, 0);\n"
        "a.set(\"pluginParameterName\", \"Drive Amount\");\n"
        "const var b = Content.addKnob(\"knbB\", 0, 0);\n" } };
    ASSERT_TRUE (compileModule (*t.scriptFx, script).r.wasOk());

    // The script module: its controls, by their names; the display name is the control's
    // plug-in parameter name when it has one.
    EXPECT_EQ (t.scriptFx->getNumAttributes(), 2);
    EXPECT_EQ (getParameterNames (t.scriptFx), juce::StringArray ({ "Bypass", "Enabled", "knbA", "knbB" }));
    EXPECT_EQ (getParameterDisplayName (t.scriptFx, 0), "Drive Amount");
    EXPECT_EQ (getParameterDisplayName (t.scriptFx, 1), "knbB");

    // The network module: the network's parameters.
    EXPECT_EQ (t.networkFx->getNumAttributes(), 2);
    EXPECT_EQ (getParameterNames (t.networkFx), juce::StringArray ({ "Bypass", "Enabled", "Cutoff", "Q" }));
    EXPECT_EQ (getParameterDisplayName (t.networkFx, 1), "Q");

    // A synth keeps its own attributes.
    EXPECT_EQ (t.child->getNumAttributes(), t.child->getNumParameters());
    EXPECT_EQ (getParameterDisplayName (t.child, ModulatorSynth::VoiceLimit), "VoiceLimit");

    for (auto* p : { (Processor*) t.scriptFx, (Processor*) t.networkFx, (Processor*) t.child })
    {
        for (const int outside : { -1, p->getNumAttributes(), 5000 })
        {
            EXPECT_EQ (getParameterDisplayName (p, outside), "") << p->getId() << " " << outside;
            EXPECT_FALSE (p->getAttributeId (outside).isValid()) << p->getId() << " " << outside;

            if (p != t.scriptFx) // a control index without a control reads as 1.0 (the content's rule)
            {
                EXPECT_EQ (p->getAttribute (outside), 0.0f) << p->getId() << " " << outside;
            }
        }
    }

    EXPECT_EQ (getParameterDisplayName (nullptr, 0), "");
}

} // namespace quor::processor_tree_lookup_tests
