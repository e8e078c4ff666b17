// What other parts of the engine take from the handler: images through the pool of the
// expansion a reference names, pool references into expansion folders, the required
// expansions of a saved preset and the user-preset folder of a full-instrument setup; and the
// list read from a loading thread while the message thread changes it.

#include "ExpansionTestSupport.h"

#include "compression/pools/PoolReference.h"
#include "core/main_controller/presets/UserPresetHandler.h"
#include "expansions/FullInstrumentExpansion.h"

#include <juce_graphics/juce_graphics.h>

#include <thread>

namespace quor::test
{

namespace
{
void writePng (const juce::File& f, juce::Colour c)
{
    f.getParentDirectory().createDirectory();
    juce::Image image (juce::Image::ARGB, 4, 2, true);
    image.clear (image.getBounds(), c);
    juce::FileOutputStream out (f);
    out.setPosition (0);
    out.truncate();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

/** The project's side of the pools: the controller's folders, the handler's expansions. */
struct ProjectPoolHost : public PoolHost
{
    explicit ProjectPoolHost (MainController& m) : mc (m) {}

    const FileHandlerBase& getProjectFileHandler() const override { return project; }
    const FileHandlerBase* getExpansionFileHandler (const juce::String& n) const override { return mc.getExpansionServices()->getExpansionFileHandler (n); }
    juce::StringArray getExpansionNames() const override { return mc.getExpansionServices()->getExpansionNames(); }
    void logMessage (const juce::String&) override {}

    struct ProjectFolders : public FileHandlerBase
    {
        juce::File root;
        juce::File getSubDirectory (int kind) const override { return root.getChildFile (getFolderName (kind)); }
    };

    MainController& mc;
    ProjectFolders project;
};

struct FixedInterface : public PresetInterfaceContent
{
    juce::String getInterfaceProcessorId() const override { return "Interface"; }
    juce::ValueTree createPresetTree() const override { return juce::ValueTree ("Content"); }
    void restoreFromPresetTree (const juce::ValueTree&) override {}
};
} // namespace

TEST_F (FilesOnlyExpansions, ImagesLoadThroughThePoolOfTheExpansionTheReferenceNames)
{
    const auto pack = makeNamedPack ("pack", "Pack");
    writePng (pack.getChildFile ("Images/a.png"), juce::Colours::red);
    handler().scanExpansionFolder();
    auto* e = handler().getExpansionFromName ("Pack");
    ASSERT_NE (e, nullptr);

    ProjectPoolHost host (mc);
    host.project.root = appData.getFolder().getChildFile ("Project");
    writePng (host.project.root.getChildFile ("Images/b.png"), juce::Colours::blue);
    PoolCollection projectPools (host, host.project, false);
    mc.setResourcePools (&projectPools, &host);

    // Strong loads are listed in the pool that made them (weak image loads share a cache).
    auto fromPack = handler().loadImageReference ("{EXP::Pack}a.png", LoadStrong);
    ASSERT_NE (fromPack.getData(), nullptr);
    EXPECT_EQ (fromPack.getData()->getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (e->getPoolCollection().getImagePool().getNumEntries(), 1);
    EXPECT_EQ (projectPools.getImagePool().getNumEntries(), 0);

    auto fromProject = handler().loadImageReference ("{PROJECT_FOLDER}b.png", LoadStrong);
    ASSERT_NE (fromProject.getData(), nullptr);
    EXPECT_EQ (fromProject.getData()->getPixelAt (0, 0), juce::Colours::blue);
    EXPECT_EQ (projectPools.getImagePool().getNumEntries(), 1);
    EXPECT_EQ (e->getPoolCollection().getImagePool().getNumEntries(), 1);

    // The reference picks the pack's pool even with a sub-folder in its path; a file that is
    // not there gives an empty image.
    EXPECT_EQ (handler().getExpansionForWildcardReference ("{EXP::Pack}Images/a.png"), e);
    auto missing = handler().loadImageReference ("{EXP::Pack}Images/a.png");
    EXPECT_TRUE (missing.getData() == nullptr || ! missing.getData()->isValid());

    // Unknown expansions and climbing paths resolve to no file at all.
    for (auto* reference : { "{EXP::Nobody}a.png", "{EXP::Pack}../../../Project/Images/b.png", "{EXP::Pack}/etc/passwd" })
    {
        const PoolReference r (&host, reference, FileHandlerBase::Images);
        EXPECT_EQ (r.getFile(), juce::File()) << reference;
        auto image = handler().loadImageReference (reference);
        EXPECT_TRUE (image.getData() == nullptr || ! image.getData()->isValid()) << reference;
    }

    // A full path inside the pack becomes its wildcard form.
    const PoolReference inside (&host, pack.getChildFile ("Images/a.png").getFullPathName(), FileHandlerBase::Images);
    EXPECT_EQ (inside.getReferenceString(), "{EXP::Pack}a.png");
    mc.setResourcePools (nullptr, nullptr);
}

TEST_F (FilesOnlyExpansions, ASavedPresetNamesTheExpansionsInUse)
{
    makeNamedPack ("a", "Pack");
    makeNamedPack ("b", "Other");
    handler().scanExpansionFolder();

    FixedInterface content;
    auto& presets = mc.getUserPresetHandler();
    presets.setInterfaceContent (&content);

    EXPECT_FALSE (presets.buildPresetTree().hasProperty ("RequiredExpansions")) << "nothing in use";

    handler().getExpansionFromName ("Pack")->incrementUsageCount();
    EXPECT_EQ (presets.buildPresetTree()["RequiredExpansions"].toString(), "Pack;");

    handler().getExpansionFromName ("Other")->incrementUsageCount();
    EXPECT_EQ (presets.buildPresetTree()["RequiredExpansions"].toString(), "Other;Pack;") << "in list order";

    handler().getExpansionFromName ("Other")->decrementUsageCount();
    handler().getExpansionFromName ("Pack")->decrementUsageCount();
    EXPECT_FALSE (presets.buildPresetTree().hasProperty ("RequiredExpansions"));

    // While the handler is off (the product) no expansion is required.
    handler().getExpansionFromName ("Pack")->incrementUsageCount();
    handler().applyProjectExpansionType ("Disabled");
    EXPECT_FALSE (presets.buildPresetTree().hasProperty ("RequiredExpansions"));
    presets.setInterfaceContent (nullptr);
}

TEST_F (FilesOnlyExpansions, AFullInstrumentSetupUsesTheCurrentExpansionsPresetFolder)
{
    const auto pack = makeNamedPack ("pack", "Pack");
    handler().scanExpansionFolder();
    auto& presets = mc.getUserPresetHandler();
    const auto productFolder = FrontendHandler::getUserPresetsFolder();

    handler().setCurrentExpansion ("Pack");
    EXPECT_EQ (presets.getUserPresetFolder(), productFolder) << "files-only expansions keep the product's folder";

    handler().applyProjectExpansionType ("Full"); // a type this build keeps, and treats as full instruments
    EXPECT_TRUE (FullInstrumentExpansion::isEnabled (&mc));
    EXPECT_EQ (presets.getUserPresetFolder(), pack.getChildFile ("UserPresets"));
    EXPECT_EQ (handler().getExpansionForWildcardReference ("{PROJECT_FOLDER}x.png"), handler().getCurrentExpansion());

    handler().setCurrentExpansion (nullptr);
    EXPECT_EQ (presets.getUserPresetFolder(), productFolder);
}

TEST_F (FilesOnlyExpansions, TheListIsReadFromALoadingThreadWhileItChanges)
{
    for (int i = 0; i < 8; ++i)
        makeNamedPack ("p" + juce::String (i), "P" + juce::String (i));

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            for (const auto& name : handler().getExpansionNames())
                if (auto* folders = handler().getExpansionFileHandler (name))
                    (void) folders->getSubDirectory (FileHandlerBase::Images);

            (void) handler().getCurrentExpansion();
            (void) handler().getNamesOfUsedExpansions();
            ++reads;
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        handler().scanExpansionFolder();
        handler().setCurrentExpansion ("P" + juce::String (round % 8), juce::sendNotificationSync);
        makeNamedPack ("late" + juce::String (round), "L" + juce::String (round));

        if (round % 5 == 4)
            handler().checkAllowedExpansions();
    }

    ASSERT_TRUE (pumpUntil ([&] { return reads.load() > 10; }, 10000));
    stop = true;
    reader.join();
    EXPECT_EQ (handler().getNumExpansions(), 8 + 19) << "the last folder was made after the last scan";
}

} // namespace quor::test
