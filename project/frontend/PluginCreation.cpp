#include "PluginCreation.h"

#include <memory>
#include <mutex>

#include <juce_events/juce_events.h>

#include "components/look_and_feel/AlertWindowLookAndFeel.h"
#include "components/script_display/FloatingTileWrapper.h"
#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/markdown/MarkdownCacheCodec.h"
#include "compression/zstd/ZCompressor.h"
#include "frontend/FrontendProcessor.h"
#include "core/main_controller/CustomFontHandler.h"
#include "core/main_controller/ProductFonts.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "modules/ModuleTypes.h"
#include "scripting/api_objects/WebDownloadTransfer.h"
#include "scripting/processors/ScriptingTypes.h"
#include "project/nodes/Factory.h"
#include "project/data/EmbeddedResources.h"
#include "project/orvo_clip/ClipperEngine.h"

namespace quor
{

namespace
{
std::unique_ptr<juce::InputStream> openResource (unsigned int type)
{
    return std::unique_ptr<juce::InputStream> (getEmbeddedResourceStream (type));
}

/** The most bytes each embedded tree may expand to: far above what the product carries
    (a module tree of about 100 kB, external files of about 1.5 MB, mostly fonts), so a
    damaged build fails at once instead of taking the host's memory. */
constexpr size_t maxModuleTreeBytes = (size_t) 16 * 1024 * 1024;
constexpr size_t maxExternalFilesBytes = (size_t) 32 * 1024 * 1024;

/** Expands one embedded tree; a failure leaves the tree invalid and adds its reason. */
template <class DictionaryProvider>
juce::ValueTree expandResource (unsigned int type, const juce::String& name, size_t maxExpandedBytes, juce::StringArray& problems)
{
    juce::ValueTree tree;
    auto stream = openResource (type);

    if (stream == nullptr)
    {
        problems.add ("The " + name + " of this plug-in is missing.");
        return tree;
    }

    juce::MemoryBlock block;
    stream->readIntoMemoryBlock (block);

    const auto r = zstd::ZCompressor<DictionaryProvider>().expand (block, tree, maxExpandedBytes);

    if (r.failed())
    {
        problems.add ("The " + name + " of this plug-in can't be read: " + r.getErrorMessage());
        return {};
    }

    return tree;
}
/** The embedded trees, expanded once per process: each instance of the product would
    otherwise load both zstd dictionaries and expand the same 1.5 MB again (about a sixth of
    an instance's start). The bytes are constants of the library, so the result, a failure
    included, is the same for every instance. */
struct ExpandedEmbeddedData
{
    juce::ValueTree moduleTree, externalFiles;
    juce::StringArray problems;
};

const ExpandedEmbeddedData& getExpandedEmbeddedData()
{
    static const ExpandedEmbeddedData data = []
    {
        ExpandedEmbeddedData d;
        d.moduleTree = expandResource<PresetDictionaryProvider> (ModuleTree, "module tree", maxModuleTreeBytes, d.problems);
        d.externalFiles = expandResource<JavascriptDictionaryProvider> (ExternalFiles, "external files", maxExternalFilesBytes, d.problems);
        return d;
    }();

    return data;
}

/** The product's typefaces, made once and kept until JUCE's GUI part shuts down. JUCE makes a
    typeface from font bytes only after scanning every font folder of the system into a list
    that goes with its last user in the library: without this keeper each instance made after
    all others went (a host's scan, then the first insert; every instance of a session that
    closes its last one) scanned again and parsed the fonts again, about a quarter of its
    start. Instances share these typefaces through the font handlers' cache while it lives,
    which this keeper's handler makes it do.

    The keeper is one of JUCE's objects deleted at shutdown, so it goes when the plug-in
    wrapper's last instance shuts the GUI part down, before JUCE's typeface list and the
    message manager: as a static it went at library unload, after both. It registers for that
    only once its handler is made, so it comes before the typeface list in the deletion (which
    takes the newest first). An instance made after the shutdown makes the keeper again. */
class KeptProductTypefaces : private juce::DeletedAtShutdown
{
public:
    static void keep()
    {
        const std::lock_guard<std::mutex> lock (instanceMutex());

        if (instance() != nullptr)
            return;

        // The embedded tree's Inter is the product's regular typeface: made from the tree,
        // the default reads the tree's bytes too, and every controller's handler, given the
        // same bytes from the installed file, finds it by its bytes.
        const auto tree = getExpandedEmbeddedData().externalFiles.getChildWithName ("CustomFonts");
        const auto fileBytes = tree.isValid() ? juce::MemoryBlock() : ProductFonts::readDefaultFontData();
        auto fonts = tree.isValid() ? std::make_unique<CustomFontHandler> (tree, ProductFonts::inter)
                                    : std::make_unique<CustomFontHandler> (fileBytes.getData(), fileBytes.getSize());

        instance() = new KeptProductTypefaces (std::move (fonts));
    }

    ~KeptProductTypefaces() override
    {
        const std::lock_guard<std::mutex> lock (instanceMutex());

        if (instance() == this)
            instance() = nullptr;
    }

private:
    explicit KeptProductTypefaces (std::unique_ptr<CustomFontHandler> handler) : fonts (std::move (handler)) {}

    static KeptProductTypefaces*& instance()
    {
        static KeptProductTypefaces* kept = nullptr;
        return kept;
    }

    static std::mutex& instanceMutex()
    {
        static std::mutex m;
        return m;
    }

    std::unique_ptr<CustomFontHandler> fonts;
};
} // namespace

void installEmbeddedUserPresets (const void* data, size_t numBytes)
{
    const auto r = UserPresetFiles::unpackEmbeddedUserPresets (data, numBytes, FrontendHandler::getUserPresetsFolder());

    if (r.failed())
        juce::Logger::writeToLog ("The embedded user presets were not installed: " + r.getErrorMessage());
}

void registerEngineTypes()
{
    static std::once_flag registered;
    std::call_once (registered, []
    {
        registerModuleTypes();
        registerScriptingTypes();
        AlertWindowLookAndFeel::registerAsAlertLookAndFeel();
        project::Factory::registerWithFrontendHost();
        registerMarkdownCacheCodec();
        registerFloatingTileOptions();
        registerWebDownloadTransfer();
    });
}

juce::AudioProcessor* createPluginFilterBody()
{
    // The module and script types, the product's compiled nodes, the documentation cache
    // files' codec and the web transfer of the documentation's downloads are known before the
    // first instance builds its main controller and module tree.
    registerEngineTypes();

    const auto& embedded = getExpandedEmbeddedData();
    const auto& problems = embedded.problems;
    KeptProductTypefaces::keep();
    FrontendProcessor::Resources resources;

    // The module tree is the instance's own copy (the load may annotate it); the external
    // files are read only, so every instance reads the one expanded tree and the fonts'
    // bytes in it are held once in the process.
    resources.moduleTree = embedded.moduleTree.createCopy();
    resources.imageStream = openResource (ImagePool);
    resources.sampleMapStream = openResource (SampleMapPool);
    resources.midiStream = openResource (MidiFilePool);
    resources.externalFiles = embedded.externalFiles;
    resources.audioPathLatency = project::orvo_clip::ClipperEngine::latencySamples;
    resources.audioPathTailSamples = project::orvo_clip::ClipperEngine::tailSamples;
    resources.audioPathTailSeconds = project::orvo_clip::ClipperEngine::tailSeconds;

    if (auto presets = openResource (UserPresets))
    {
        juce::MemoryBlock block;
        presets->readIntoMemoryBlock (block);
        installEmbeddedUserPresets (block.getData(), block.getSize());
    }

    auto* processor = new FrontendProcessor (std::move (resources));

    for (const auto& problem : problems)
    {
        processor->getConsoleHandler().writeToConsole (problem, 1);
        processor->postOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage, problem);
    }

    try
    {
        processor->loadGeneralSettings (true, &processor->getFrontendHandler());

        // Without its samples the instance stays silent instead of playing half an instrument.
        processor->getFrontendHandler().updateProcessingForSamples();
    }
    catch (const juce::String& error)
    {
        processor->postOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage, error);
    }

    return processor;
}

} // namespace quor
