// The "Modules" state of user presets: registered modules are saved less their excluded
// properties and children, and get those back from registration time on every load.

#include "TestProcessors.h"
#include "core/main_controller/presets/ModuleStateManager.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
// A tree with one gain and one filter in the root's first internal chain. The two pointers are
// only for access; the processors belong to the tree.
struct ModuleFixture : public TreeFixture
{
    ModuleFixture()
    {
        gain = addTo<TestGain> (*root->getInternalChain (0), "Gain1");
        filter = addTo<TestFilter> (*root->getInternalChain (0), "Filter1");
    }

    // Builds the object form of a registration, with the id and the names to leave out. Both lists
    // are written even when empty. The returned var holds the counted reference to the new object,
    // so nobody has to delete it.
    juce::var registration (const juce::String& id, juce::StringArray properties, juce::StringArray children = {})
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("ID", id);

        juce::Array<juce::var> p, c;
        for (const auto& s : properties) p.add (s);
        for (const auto& s : children) c.add (s);

        o->setProperty ("RemovedProperties", p);
        o->setProperty ("RemovedChildElements", c);
        return juce::var (o);
    }

    ModuleStateManager& modules() { return mc.getModuleStateManager(); }

    TestGain* gain = nullptr;
    TestFilter* filter = nullptr;
};
} // namespace

TEST (ModuleStateManager, NoRegisteredModuleMeansNoModulesChild)
{
    ModuleFixture f;
    // An invalid tree, and not an empty "Modules" one, is the sign that there is nothing to store.
    EXPECT_FALSE (f.modules().saveToValueTree().isValid());
}

TEST (ModuleStateManager, SavesAndRestoresARegisteredModule)
{
    ModuleFixture f;
    ASSERT_TRUE (f.modules().addModuleState ("Gain1").wasOk());
    f.gain->setAttribute (0, 0.25f, dispatch::DispatchType::dontDispatch);

    const auto saved = f.modules().saveToValueTree();
    ASSERT_EQ (saved.getType().toString(), "Modules");
    ASSERT_EQ (saved.getNumChildren(), 1);
    // Registration by plain id names no exclusions, yet the editor states are left out of the
    // saved module.
    EXPECT_FALSE (saved.getChild (0).getChildWithName ("EditorStates").isValid());

    // Moves the gain away from the saved 0.25, so that only a working load can bring it back.
    f.gain->setAttribute (0, 0.9f, dispatch::DispatchType::dontDispatch);
    f.modules().loadFromValueTree (saved);
    EXPECT_FLOAT_EQ (f.gain->getAttribute (0), 0.25f);
}

TEST (ModuleStateManager, ExcludedBypassKeepsItsRegistrationValue)
{
    ModuleFixture f;
    // The gain is not bypassed at this moment, and that is the state a later load returns to. "ID"
    // is listed too, but has to survive because a saved module is matched to its processor by id.
    ASSERT_TRUE (f.modules().addModuleState (f.registration ("Gain1", { "Bypassed", "ID" })).wasOk());

    f.gain->setBypassed (true, dispatch::DispatchType::dontDispatch);
    const auto saved = f.modules().saveToValueTree();
    EXPECT_FALSE (saved.getChild (0).hasProperty ("Bypassed"));
    EXPECT_EQ (saved.getChild (0)["ID"].toString(), "Gain1") << "the id is never excluded";

    // Leaving the property out on saving is not enough, as a preset may still carry it. The test
    // writes it back into a deep copy and expects the load to override it.
    auto bypassedPreset = saved.createCopy();
    bypassedPreset.getChild (0).setProperty ("Bypassed", true, nullptr);
    f.modules().loadFromValueTree (bypassedPreset);
    EXPECT_FALSE (f.gain->isBypassed()) << "loading gives back the bypass state of registration time";
}

TEST (ModuleStateManager, TreesOfAnotherTypeOrUnregisteredModulesChangeNothing)
{
    ModuleFixture f;
    ASSERT_TRUE (f.modules().addModuleState ("Gain1").wasOk());
    f.gain->setAttribute (0, 0.5f, dispatch::DispatchType::dontDispatch);
    f.filter->setAttribute (0, 0.5f, dispatch::DispatchType::dontDispatch);

    // The id still says Gain1 but the type no longer fits, so the 0.1 below must not reach the
    // gain. Both processors hold 0.5, which makes any write visible.
    auto wrongType = f.modules().saveToValueTree().createCopy();
    wrongType.getChild (0).setProperty ("Type", "TestFilter", nullptr);
    wrongType.getChild (0).setProperty ("Gain", 0.1, nullptr);

    // The filter exists in the engine but was never registered, so its entry has to be passed over
    // although id and type are right.
    auto filterTree = f.filter->saveToValueTree();
    filterTree.setProperty ("Frequency", 0.1, nullptr);
    wrongType.appendChild (filterTree, nullptr);

    f.modules().loadFromValueTree (wrongType);
    EXPECT_FLOAT_EQ (f.gain->getAttribute (0), 0.5f);
    EXPECT_FLOAT_EQ (f.filter->getAttribute (0), 0.5f);
}

TEST (ModuleStateManager, RegistrationRefusesMissingModulesAndChainsAndClearsOnEmptyId)
{
    ModuleFixture f;
    EXPECT_TRUE (f.modules().addModuleState ("Nope").failed());
    EXPECT_TRUE (f.modules().addModuleState ("Master Chain").failed()) << "the root holds chains";

    ASSERT_TRUE (f.modules().addModuleState ("Gain1").wasOk());
    ASSERT_TRUE (f.modules().addModuleState ("Gain1").wasOk());
    ASSERT_TRUE (f.modules().addModuleState ("Filter1").wasOk());
    // Three successful registrations leave two entries, since Gain1 was registered twice.
    EXPECT_EQ (f.modules().getNumModules(), 2) << "the same id replaces its entry";

    // An empty id succeeds and removes all registrations instead of being looked up as a module.
    ASSERT_TRUE (f.modules().addModuleState ("").wasOk());
    EXPECT_EQ (f.modules().getNumModules(), 0);
}

TEST (ModuleStateManager, KeyPathsReachEveryTreeOfTheirDepthAndLastType)
{
    // Processor > ChildProcessors > Processor (Gain) and Processor > Other > Processor (Gain):
    // a four-part key reaches both grandchildren, whatever the type between.
    auto makeTree = []
    {
        // The root starts with 1.0 and both grandchildren with 0.5, while the test writes 7.0, so
        // each number shows which trees a key touched.
        juce::ValueTree root ("Processor");
        root.setProperty ("Gain", 1.0, nullptr);

        for (const auto* middle : { "ChildProcessors", "Other" })
        {
            juce::ValueTree m (middle), p ("Processor");
            p.setProperty ("Gain", 0.5, nullptr);
            m.appendChild (p, nullptr);
            root.appendChild (m, nullptr);
        }

        return root;
    };

    // The number of types in the key sets the depth: "Processor:Gain" stops at the root although
    // the grandchildren are processors too. With set false the property is removed, which the -1.0
    // default of getProperty then shows. In the last case the type differs, so all three values
    // stay.
    struct Case { const char* key; bool set; double rootGain, firstGrandchild, secondGrandchild; };
    const Case cases[] = {
        { "Processor:Gain", true, 7.0, 0.5, 0.5 },
        { "Processor:ChildProcessors:Processor:Gain", true, 1.0, 7.0, 7.0 },
        { "Processor:ChildProcessors:Processor:Gain", false, 1.0, -1.0, -1.0 },
        { "Other:Gain", true, 1.0, 0.5, 0.5 }, // the root's type does not match
    };

    for (const auto& c : cases)
    {
        auto t = makeTree();
        juce::StringArray path;
        path.addTokens (c.key, ":", "\"");
        ModuleStateManager::applyKeyPath (t, path, 7.0, c.set);

        EXPECT_DOUBLE_EQ ((double) t.getProperty ("Gain", -1.0), c.rootGain) << c.key;
        EXPECT_DOUBLE_EQ ((double) t.getChild (0).getChild (0).getProperty ("Gain", -1.0), c.firstGrandchild) << c.key;
        EXPECT_DOUBLE_EQ ((double) t.getChild (1).getChild (0).getProperty ("Gain", -1.0), c.secondGrandchild) << c.key;
    }

    juce::NamedValueSet keys;
    // Collecting writes down the real path, so the two middle types give separate keys, even
    // though applying either key would reach both grandchildren.
    ModuleStateManager::collectRemovedProperties (keys, {}, makeTree(), "Gain");
    EXPECT_TRUE (keys.contains ("Processor:Gain"));
    EXPECT_TRUE (keys.contains ("Processor:ChildProcessors:Processor:Gain"));
    EXPECT_TRUE (keys.contains ("Processor:Other:Processor:Gain"));
}

TEST (ModuleStateManager, IsPartOfSavedPresetsThroughTheHandler)
{
    ModuleFixture f;
    // Three values keep the sources apart: 0.3 at registration, 0.6 when saving, 0.8 just before
    // restoring. Only 0.3 proves that the registration value came back.
    f.filter->setAttribute (1, 0.3f, dispatch::DispatchType::dontDispatch);
    ASSERT_TRUE (f.modules().addModuleState (f.registration ("Filter1", { "Q" })).wasOk());
    f.filter->setAttribute (1, 0.6f, dispatch::DispatchType::dontDispatch);

    juce::ValueTree preset ("Preset");
    f.mc.getUserPresetHandler().storeManagedState (preset, "Modules");
    ASSERT_TRUE (preset.getChildWithName ("Modules").isValid());
    EXPECT_FALSE (preset.getChildWithName ("Modules").getChild (0).hasProperty ("Q"));

    f.filter->setAttribute (1, 0.8f, dispatch::DispatchType::dontDispatch);
    f.mc.getUserPresetHandler().restoreManagedState (preset, "Modules");
    EXPECT_FLOAT_EQ (f.filter->getAttribute (1), 0.3f) << "Q is back at its registration value";
}
