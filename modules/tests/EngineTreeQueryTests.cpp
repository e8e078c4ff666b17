// The "Engine" methods that read the module tree, on a real one: a sampler with a loaded
// sample, a wavetable synth with banks in the project's audio folder and a named macro.
#include "SamplerScriptTestSupport.h"

#include "core/processors/ModuleCreation.h"
#include "modules/ModuleTypes.h"
#include "modules/synths/WavetableBankFile.h"

namespace engine_tree_tests
{
using namespace sampler_script_tests;

/** One bank of one sine table (the names are what the tests read, not the tables). */
juce::MemoryBlock sineBank()
{
    wavetable_bank::SoundData s;
    s.numTables = 1;
    s.tableLength = 256;

    for (int i = 0; i < s.tableLength; ++i)
        s.left.push_back ((float) std::sin (juce::MathConstants<double>::twoPi * i / s.tableLength));

    return wavetable_bank::writeBank ({ s });
}

struct EngineTree : public ScriptedSampler
{
    void SetUp() override
    {
        ScriptedSampler::SetUp();
        registerModuleTypes();

        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "One", nullptr);
        juce::ValueTree s ("sample");
        constantWav ("one.wav", { 0.25f, -0.25f });
        s.setProperty (Ids::FileName, "{PROJECT_FOLDER}one.wav", nullptr);
        s.setProperty (Ids::Root, 60, nullptr);
        map.addChild (s, -1, nullptr);
        sampler->getSampleMap()->loadUnsavedValueTree (map);
        ASSERT_EQ (numSounds(), 1);

        compile ("");
    }
};

TEST_F (EngineTree, WavetableListIsVoidWithoutASynthAndTheBanksOfTheFirstOne)
{
    EXPECT_TRUE (eval ("Engine.getWavetableList()").isVoid()) << "no wavetable synth in the tree";

    const auto audioFiles = mc->getFrontendHandler().getSubDirectory (FileHandlerBase::AudioFiles);
    ASSERT_TRUE (audioFiles.createDirectory().wasOk());
    const auto bank = sineBank();

    for (auto* name : { "Warm.qwz", "Bright.qwz" })
        ASSERT_TRUE (audioFiles.getChildFile (name).replaceWithData (bank.getData(), bank.getSize()));

    ASSERT_NE (createModuleInChain (mc->getMainSynthChain(), "WavetableSynth", -1), nullptr);

    const auto list = eval ("Engine.getWavetableList()");
    ASSERT_TRUE (list.isArray()) << list.toString();
    EXPECT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].toString(), "Bright") << "file order";
    EXPECT_EQ (list[1].toString(), "Warm");
    EXPECT_EQ (eval ("Engine.getWavetableList().length").toString(), "2");
}

TEST_F (EngineTree, MacroNamesAreTheRootChainsMacros)
{
    mc->getMainSynthChain()->getMacroControlData (0)->setMacroName ("Cutoff");

    struct Row { int index; const char* expected; };
    const Row rows[] = { { 1, "Cutoff" }, { 2, "Macro 2" }, { 8, "Macro 8" }, { 0, "Undefined" }, { 9, "Undefined" }, { -1, "Undefined" } };

    for (const auto& r : rows)
        EXPECT_EQ (eval ("Engine.getMacroName(" + juce::String (r.index) + ")").toString(), r.expected) << r.index;

    // The script's own names reach the same macros.
    ASSERT_EQ (run ("Engine.setFrontendMacros([\"Drive\"]);"), "");
    EXPECT_EQ (eval ("Engine.getMacroName(1)").toString(), "Drive");
    EXPECT_EQ (eval ("Engine.getMacroName(2)").toString(), "");
}

} // namespace engine_tree_tests
