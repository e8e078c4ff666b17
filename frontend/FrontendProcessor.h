#pragma once

#include "components/dialogs/ThreadWithQuasiModalProgressWindow.h"
#include "frontend/PluginParameterAudioProcessor.h"
#include "core/main_controller/MainController.h"
#include "core/settings/GlobalSettingManager.h"
#include "tools/platform/ProductInfo.h"

#include <atomic>
#include <memory>

namespace quor
{

class PoolCollection;
class PoolHost;
class JavascriptMidiProcessor;

/** The plug-in's audio processor as the host sees it, and at once the engine's main
    controller for this instance.

    Built from the product's data (see createPluginFilterBody): the module tree becomes the
    live processor tree, the interface script compiles and its controls become the host
    parameters, the external files (fonts, included scripts, networks) are handed to the
    engine, and the resource pools are filled from their streams.

    Audio: prepareToPlay first runs the control callbacks that host threads queued where it
    may (see runQueuedControlCallbacks), then hands the rate and min (block, 512) to the engine (a
    block of no size, 0 or less, counts as 512, and one over 65536 as 65536: blockSizeToPrepare)
    and aligns the bypass delay lines with the reported latency (set by the interface script); processBlock
    runs the engine (a mono buffer through a two-channel scratch buffer, in pieces when the
    host sends more than it announced); the engine's MIDI output replaces the block's input in
    the host's buffer, within the room the calling wrapper reserves there
    (getMidiRoomReservedByWrapper) or what the buffer holds, never growing it: output beyond
    that is counted as dropped. processBlockBypassed delays by the reported latency and keeps
    the engine running on a copy; the switch between the two cross-fades
    (PluginParameterAudioProcessor::processWithHostBypass).

    Interface timers are suspended while no editor is open: half a second after the last
    editor closed (and after construction) every suspendable timer of the tree stops.

    Background jobs queue here (the progress-window holder) and show over the open editor.

    Thread contract: construction, destruction, state save/restore and the editor count on
    the message thread; prepareToPlay while processing is stopped; processBlock and
    processBlockBypassed on the host's audio thread (no allocation, no blocking lock).
*/
class FrontendProcessor : public PluginParameterAudioProcessor,
                          public AudioProcessorDriver,
                          public MainController,
                          public ThreadWithQuasiModalProgressWindow::Holder
{
public:
    /** The size of the product's interface, in points. */
    static constexpr int interfaceWidth = 1120;
    static constexpr int interfaceHeight = 740;

    /** How long after the last editor closed the interface timers stop. */
    static constexpr int suspendDelayMs = 500;

    /** Pool kinds of loadPoolData. */
    enum PoolKind { AudioFilePool = 0, ImagePool, SampleMapPool, MidiFilePool };

    /** Everything the creation function hands over. Streams may be null (the pool then looks
        for its ".dat" file in the product data folder) and are owned by the pools
        afterwards; the external-files tree may be invalid. */
    struct Resources
    {
        juce::ValueTree moduleTree;
        std::unique_ptr<juce::InputStream> imageStream, audioStream, sampleMapStream, midiStream;
        /** Read, never changed: the creation hands every instance the same expanded tree.
            What an instance may change (the default preset) it copies. */
        juce::ValueTree externalFiles;

        /** The latency of the product's audio path in samples: reported when the interface
            script, which normally reports it, fails to compile. */
        int audioPathLatency = 0;

        /** How long the product's audio path goes on past its latency once the input falls
            silent: samples of the host's rate plus seconds. The tail a host is told adds the
            reported latency to them (getTailLengthSeconds). */
        int audioPathTailSamples = 0;
        double audioPathTailSeconds = 0.0;

        /** The project's expansion type, a build setting: the product's is "Disabled"; tests
            build front ends with "FilesOnly". */
        juce::String expansionType = ProductInfo::expansionType;

        /** A project folder the engine runs on instead of the product's data (the development
            tools): its pools read the folder's Images/, AudioFiles/, SampleMaps/ and
            MidiFiles/ when no stream is given, and its settings are kept in the folder. */
        juce::File projectFolder;

        /** False for a folder the user has not trusted: its settings are read, never written. */
        bool projectFolderWritable = true;
    };

    explicit FrontendProcessor (Resources resources);
    ~FrontendProcessor() override;

    //==============================================================================
    // Construction steps (public so that tests can drive them)

    /** Restores the pool of the kind from the stream, or from the named file in the product
        data folder when there is no stream. A missing file leaves the pool empty (a product
        that has no data of the kind needs none); with a project folder and no stream the
        pool reads the project's files as they are asked for. A file or stream that cannot
        be read, and anything at the path that is no regular file (a folder, a FIFO, a link to
        nothing), is posted as an overlay message naming the file. */
    void loadPoolData (std::unique_ptr<juce::InputStream> stream, PoolKind kind, const juce::String& fileName);

    /** The result of the module-tree load: the first error of the tree, the interface
        script or the host parameters; ok when everything loaded. */
    const juce::Result& getLoadResult() const noexcept { return loadResult; }

    PoolCollection& getPoolCollection() noexcept { return *pools; }

    //==============================================================================
    // Editors and the suspension of interface timers (message thread)

    void registerOpenEditor();
    void unregisterOpenEditor();
    int getNumOpenEditors() const noexcept { return numOpenEditors; }

    /** Applies the suspend flag to every suspendable-timer manager of the tree (collected
        under the iterator lock) and to the controller's own timer. */
    void updateSuspendedState();
    bool isSuspendFlagSet() const noexcept { return suspendUpdater.shouldSuspend; }
    bool isSuspendUpdaterArmed() const noexcept { return suspendUpdater.isTimerRunning(); }

    /** The suspension state the tree's timers were last given. */
    bool areInterfaceTimersSuspended() const noexcept { return areTimersSuspended(); }

    //==============================================================================
    // juce::AudioProcessor

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    /** The reported latency and the audio path's tail (Resources) at the prepared rate: how
        long the output goes on once the input falls silent, which a host that stops calling
        a silent plug-in, or ends an export, waits for. Before a prepare, the seconds alone. */
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** Fails, with the console line setStateInformation writes and nothing restored, for bytes
        that are no host state of the product (out of size, no value tree, no ControlData tree). */
    juce::Result readStateInformation (const void* data, int sizeInBytes) override;

    /** The host state tree ("ControlData") that getStateInformation writes. */
    juce::ValueTree createHostState();

    /** Restores a host state tree; a tree that is not "ControlData" is refused with a log
        line and nothing changes. */
    juce::Result restoreHostState (const juce::ValueTree& state);

    // Both bases answer these; the host's view is JUCE's.
    using juce::AudioProcessor::getSampleRate;
    using juce::AudioProcessor::getBlockSize;

    /** The largest host state the plug-in reads. */
    static constexpr int maxStateBytes = 16 * 1024 * 1024;

protected:
    void nonRealtimeModeChanged (bool isNonRealtime) noexcept override;

    /** The engine's block: what processBlock runs, and what the host's bypass fades from and
        keeps running (on a copy) while bypassed. */
    void processUnbypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept override;
    void bypassMidiLeftOut (int numEvents) noexcept override { countMidiEventsLeftOut (numEvents); }

private:
    struct SuspendUpdater : public juce::Timer
    {
        explicit SuspendUpdater (FrontendProcessor& p) : owner (p) {}
        void timerCallback() override { stopTimer(); owner.updateSuspendedState(); }

        FrontendProcessor& owner;
        bool shouldSuspend = false;
    };

    /** Runs, on the calling thread and in the order they came, the control callbacks that
        changes from threads other than the message thread queued for the script thread (a
        host's setValue arrives on such a thread). Nothing a VST3 host sees says when the
        script thread has run them, so the host calls that must leave the controls in effect
        run them themselves: prepareToPlay (a prepared instance sounds as its controls read)
        and the host state restore (an older queued change would undo the restored value).
        A host may make both calls on any thread, its audio thread included: on a real-time
        audio thread they never run here (an offline render's thread counts as a host's own
        for them, see ScopedOfflineHostCall); on the message thread (and the loading thread)
        only while the script lock is free at once, as the script thread may be waiting for the
        message thread; else they stay for the queue's own trigger, which runs them on the
        script thread. A host's own thread waits for the lock. True when every script
        processor's queue ran here. */
    bool runQueuedControlCallbacks();

    /** For the life of one prepare or host-state restore: where the host renders offline and
        makes the call on its rendering thread, between that thread's blocks, the thread counts
        as a host's own thread for the call (off the engine's list of audio threads, which its
        blocks put it on, and back on it after), so the call settles the controls before it
        returns as on any host thread, waiting for the script lock where it must. An offline
        render keeps no deadline; a real-time host's audio thread never waits, and the script
        thread runs what the call leaves there. Calling thread only. */
    class ScopedOfflineHostCall
    {
    public:
        explicit ScopedOfflineHostCall (FrontendProcessor& processor) noexcept;
        ~ScopedOfflineHostCall();

    private:
        KillStateHandler& killState;
        const bool tookAudioThreadOff;

        JUCE_DECLARE_NON_COPYABLE (ScopedOfflineHostCall)
    };

    // Construction steps
    void applyExternalFiles (const juce::ValueTree& externalFiles);
    void loadModuleTree (const juce::ValueTree& moduleTree);
    void createHostParameters();
    void reportLoadError (const juce::String& message);
    juce::Array<JavascriptMidiProcessor*> collectScriptProcessors();

    // Audio
    void processMonoBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int hostMidiBytes) noexcept;

    // Host state
    juce::ValueTree saveInterfaceData();
    void restoreInterfaceData (const juce::ValueTree& interfaceData);
    int getMasterChannelData();
    void applyMasterChannelData (int packedChannels);

    /** A restored "CurrentExpansion": the expansion of that name becomes current, or none
        (with a console line) when it is not installed. */
    void restoreCurrentExpansion (const juce::String& name);

    /** A restored "UserPreset" path: current only when it leads below the user-preset
        folder, else the current preset is cleared and the console says why. */
    void restoreCurrentPresetPath (const juce::String& path);

    std::unique_ptr<PoolHost> poolHost; // the pools hold it by reference
    std::unique_ptr<PoolCollection> pools;
    SuspendUpdater suspendUpdater { *this };
    juce::AudioBuffer<float> scratchBuffer { 2, 0 };
    static constexpr int pieceMidiBytes = 4096;
    juce::MidiBuffer pieceMidi; // the MIDI of one piece of an oversized mono block (audio thread)
    juce::MidiBuffer pieceOutput; // the pieces' MIDI output, collected for the host (audio thread)
    int currentProgram = 0;
    int numOpenEditors = 0;
    const int audioPathLatency;
    const int audioPathTailSamples;
    const double audioPathTailSeconds;
    juce::Result loadResult = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendProcessor)
};

} // namespace quor
