#include "FrontendProcessor.h"

#include "compression/pools/PoolCollection.h"
#include "core/main_controller/ControllerPoolHost.h"
#include "expansions/ExpansionHandler.h"
#include "frontend/CustomAutomationParameter.h"
#include "frontend/FrontendProcessorEditor.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tools/events/SuspendableTimer.h"
#include "tools/platform/ProductInfo.h"
#include "tools/platform/RegularFile.h"

#include <cmath>

namespace quor
{

namespace
{
const char* poolFileNames[] = { "AudioResources.dat", "ImageResources.dat", "SampleMapResources.dat", "MidiFilesResources.dat" };

} // namespace

FrontendProcessor::FrontendProcessor (Resources r)
    : PluginParameterAudioProcessor (ProductInfo::productName),
      audioPathLatency (juce::jmax (0, r.audioPathLatency)),
      audioPathTailSamples (juce::jmax (0, r.audioPathTailSamples)),
      audioPathTailSeconds (std::isfinite (r.audioPathTailSeconds) ? juce::jmax (0.0, r.audioPathTailSeconds) : 0.0)
{
    setAudioProcessor (this);
    getScriptCompileBroadcaster().setDeviceType (0); // "Desktop"

    // The editor shows start-up and script errors over the interface: turned on before
    // anything below can post one.
    setUseDefaultOverlay (true);

    if (r.projectFolder != juce::File())
    {
        getFrontendHandler().setProjectFolder (r.projectFolder);
        setGeneralSettingsFolder (r.projectFolder);
        setGeneralSettingsWritable (r.projectFolderWritable);
    }

    initialiseSettings (this);

    // The start-up check (when the samples were not all found last time) asks the sample maps.
    missingSampleCheck = [this] { return getSampleManager().reportFirstMissingSample().isEmpty(); };
    loadGeneralSettings (false, &getFrontendHandler());

    poolHost = std::make_unique<ControllerPoolHost> (*this);
    pools = std::make_unique<PoolCollection> (*poolHost, getFrontendHandler(), false);
    setResourcePools (pools.get(), poolHost.get());

    loadPoolData (std::move (r.imageStream), ImagePool, poolFileNames[ImagePool]);
    loadPoolData (std::move (r.audioStream), AudioFilePool, poolFileNames[AudioFilePool]);
    loadPoolData (std::move (r.sampleMapStream), SampleMapPool, poolFileNames[SampleMapPool]);
    loadPoolData (std::move (r.midiStream), MidiFilePool, poolFileNames[MidiFilePool]);

    // The build's expansion type selects the mode ("Disabled" in the product: no expansion is
    // made for any folder); the folder is scanned in every mode.
    if (auto* expansions = ExpansionHandler::getFrom (this))
    {
        expansions->applyProjectExpansionType (r.expansionType);
        expansions->scanExpansionFolder();
    }

    if (r.externalFiles.isValid())
        applyExternalFiles (r.externalFiles);

    getMainSynthChain()->setId (r.moduleTree["ID"].toString());
    loadModuleTree (r.moduleTree);

    // The user's MIDI channels from "GeneralSettings.xml" filter the main chain's input; the
    // destructor writes the chain's channels back.
    applyMasterChannelData (midiChannels);

    scratchBuffer.setSize (2, 0);

    suspendUpdater.shouldSuspend = true;
    suspendUpdater.startTimer (suspendDelayMs);
}

FrontendProcessor::~FrontendProcessor()
{
    // Host parameters outlive the controller: they stop following their slots while the
    // controller's dispatch root still exists.
    for (auto* p : getParameters())
        if (auto* custom = dynamic_cast<CustomAutomationParameter*> (p))
            custom->detachFromSlot();

    // Objects on the shutdown list let go of the controller first; then the engine counts as
    // shutting down, so work that arrives from now on is not started.
    notifyControlledObjectsOfDeletion();
    getKillStateHandler().requestShutdown();
    setBeingDeleted();
    setResourcePools (nullptr, nullptr); // the pools go with this object's members

    allSamplesFound = getFrontendHandler().areSamplesFound();

    getJavascriptThreadPool().cancelAllJobs();
    getSampleManager().stopLoadingThread (5000);

    midiChannels = getMasterChannelData();

    // Being deleted: the engine reset runs here and now, not on the stopped loading thread.
    clearModuleTree();

    scratchBuffer.setSize (0, 0);
    suspendUpdater.stopTimer();

    // The controller (and the tree) go next, then the settings base writes
    // "GeneralSettings.xml" with the values copied above.
}

//==============================================================================
void FrontendProcessor::loadPoolData (std::unique_ptr<juce::InputStream> stream, PoolKind kind, const juce::String& fileName)
{
    const auto file = getFrontendHandler().getRootFolder().getChildFile (fileName);

    if (stream == nullptr)
    {
        // A project folder's pools read its files by reference. A product that embeds no
        // data of this kind needs no file either; an entry it does reference is reported by
        // the pool when it is asked for.
        if (getFrontendHandler().getProjectFolder() != juce::File() || ! (file.exists() || file.isSymbolicLink()))
            return;

        // Whatever else is at the path is opened as a regular file or named as refused: a
        // FIFO there would hold this constructor (and the host) until some writer came, and a
        // folder or a dangling link would be passed over without a word. The pool reads each
        // entry's chunk from the file as it is asked for, into a memory block of its own: no
        // file larger than one block holds is opened.
        auto refusal = RegularFile::Refusal::none;
        stream = RegularFile::open (file, RegularFile::maxBytesInMemory, refusal);

        if (stream == nullptr)
        {
            postOverlayMessage (CriticalCustomErrorMessage, "The file " + file.getFullPathName() + " can't be read: "
                                                                + RegularFile::describe (refusal, RegularFile::maxBytesInMemory));
            return;
        }
    }

    static constexpr int folderTypes[] = { FileHandlerBase::AudioFiles, FileHandlerBase::Images,
                                           FileHandlerBase::SampleMaps, FileHandlerBase::MidiFiles };

    auto* pool = pools->getPoolBase (folderTypes[kind]);

    if (pool == nullptr)
        return;

    const auto r = pool->getDataProvider().restorePool (stream.release());

    if (r.failed())
        postOverlayMessage (CriticalCustomErrorMessage, "The resources " + fileName + " can't be read: " + r.getErrorMessage());
}

//==============================================================================
void FrontendProcessor::registerOpenEditor()
{
    if (numOpenEditors == 0)
    {
        suspendUpdater.shouldSuspend = false;
        updateSuspendedState();
    }

    ++numOpenEditors;
}

void FrontendProcessor::unregisterOpenEditor()
{
    numOpenEditors = juce::jmax (0, numOpenEditors - 1);

    if (numOpenEditors == 0)
    {
        suspendUpdater.shouldSuspend = true;
        suspendUpdater.startTimer (suspendDelayMs);
    }
}

void FrontendProcessor::updateSuspendedState()
{
    const auto shouldSuspend = suspendUpdater.shouldSuspend;

    if (areTimersSuspended() == shouldSuspend)
        return;

    if (auto* root = getMainSynthChain())
    {
        ProcessorTypeIterator<SuspendableTimer::Manager> it (root);

        while (auto* m = it.getNext())
            m->onSuspendStateChange (shouldSuspend);
    }

    setTimersSuspended (shouldSuspend);
}

juce::AudioProcessorEditor* FrontendProcessor::createEditor()
{
    return new FrontendProcessorEditor (*this);
}

void FrontendProcessor::nonRealtimeModeChanged (bool isNonRealtime) noexcept
{
    getSampleManager().setNonRealtime (isNonRealtime);
}

} // namespace quor
