#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <functional>
#include <memory>

namespace quor::ScriptingApi
{

/** "Engine": the script's view of the whole engine: audio settings, tempo and unit
    conversions, latency, project and system information, text and regular expressions,
    sorting with a script comparator, interface calls and the factories of script objects.

    It registers 140 names in a fixed order; bodies that wait for subsystems not built yet
    are fallback wrappers (see the constructor). Everything it sets lives in the main
    controller, the global settings or the plug-in processor, so it outlives recompiles.

    Threads: methods run on the thread of the calling script; they read and write plain or
    atomic fields of the controller without locks. setMaximumBlockSize prepares the engine
    from the calling thread; setLatencySamples notifies the host from it.
*/
class Engine : public ScriptingObject,
               public ApiClass
{
public:
    explicit Engine (ProcessorWithScriptingContent* owner);
    ~Engine() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Engine"); return id; }

    // Audio settings, tempo and conversions
    double getUptime() const;
    double getHostBpm() const;
    void setHostBpm (double newTempo);
    double getCpuUsage() const;

    /** The bytes held by the sample pool (getMemoryUsage of the controller's sound pool, 0
        while it preloads) in megabytes. */
    double getMemoryUsage() const;
    juce::String getTempoName (int tempoIndex) const;
    double getMilliSecondsForTempo (int tempoIndex) const;
    double getSamplesForMilliSeconds (double milliSeconds) const;
    double getMilliSecondsForSamples (double samples) const;
    double getQuarterBeatsForMilliSeconds (double milliSeconds) const;
    double getQuarterBeatsForSamples (double samples) const;
    double getSamplesForQuarterBeats (double quarterBeats) const;
    double getMilliSecondsForQuarterBeats (double quarterBeats) const;
    double getQuarterBeatsForMilliSecondsWithTempo (double milliSeconds, double bpm) const;
    double getQuarterBeatsForSamplesWithTempo (double samples, double bpm) const;
    double getSamplesForQuarterBeatsWithTempo (double quarterBeats, double bpm) const;
    double getMilliSecondsForQuarterBeatsWithTempo (double quarterBeats, double bpm) const;
    double getGainFactorForDecibels (double decibels) const;
    double getDecibelsForGainFactor (double gainFactor) const;
    double getFrequencyForMidiNoteNumber (int midiNumber) const;
    double getPitchRatioFromSemitones (double semiTones) const;
    double getSemitonesFromPitchRatio (double pitchRatio) const;
    double getSampleRate() const;
    int getBufferSize() const;
    int getNumPluginChannels() const { return 2; }
    bool setMinimumSampleRate (double minimumSampleRate);
    void setMaximumBlockSize (int numSamplesPerBlock);
    double getMasterPeakLevel (int channel) const;
    double getControlRateDownsamplingFactor() const { return 1.0; }
    /** The latency reported to the host, kept inside 0..maxLatencySamples. */
    void setLatencySamples (int latency);
    static constexpr int maxLatencySamples = 1 << 20;
    int getLatencySamples() const;

    // Project, system and sample loading
    juce::var getProjectInfo() const;
    juce::String getName() const;
    juce::String getVersion() const;
    juce::String getOS() const;
    juce::var getSystemStats() const;
    juce::String getSystemTime (bool includeDividerCharacters) const;
    juce::String getDeviceType() const { return "Desktop"; }
    juce::var getDeviceResolution() const;
    bool isPlugin() const { return true; }
    bool isQUOR() const { return false; }
    double getPreloadProgress() const;
    juce::String getPreloadMessage() const;
    double getZoomLevel() const;
    void setZoomLevel (double newLevel);
    void setDiskMode (int mode);

    /** Reports the first missing sample of the pool's and the samplers' maps on the overlay,
        then makes every sampler reload its map on the loading thread; returns before that. */
    void reloadAllSamples();

    /** The main sample pool's sharing rule; a change reloads the project's sample maps. */
    void setAllowDuplicateSamples (bool shouldAllow);
    void extendTimeOut (int additionalMilliseconds);
    void setCompileProgress (juce::var progress);

    // Text, regular expressions, sorting and interface calls
    juce::String getMidiNoteName (int midiNumber) const;
    int getMidiNoteFromName (juce::String midiNoteName) const;
    juce::String getMacroName (int index) const;

    /** The bank names of the first wavetable synth under the root chain (depth first), or
        void when the tree has none. */
    juce::var getWavetableList() const;
    void setKeyColour (int keyNumber, int colourAsHex);
    void setLowestKeyToDisplay (int keyNumber);
    void showErrorMessage (juce::String message, bool isCritical);
    void showMessage (juce::String message);
    bool matchesRegex (juce::String stringToMatch, juce::String regex) const;
    juce::var getRegexMatches (juce::String stringToMatch, juce::String regex) const;
    juce::String doubleToString (double value, int digits) const;
    juce::String intToHexString (int value) const;
    juce::var getFilterModeList() const;
    bool sortWithFunction (juce::var arrayToSort, juce::var sortFunction);
    juce::var createGlobalScriptLookAndFeel();

    // Voices, global pitch and MPE
    void allNotesOff();
    int getNumVoices() const;
    double getGlobalPitchFactor() const;
    void setGlobalPitchFactor (double pitchFactorInSemitones);
    bool isMpeEnabled() const;

    // Factories
    juce::var getComplexDataReference (juce::String dataType, juce::String moduleId, int index);
    juce::var createMessageHolder();
    juce::var createUnorderedStack();

    /** A fixed-layout factory of the prototype, for this processor; returned even when its
        layout failed (it then creates nothing). */
    juce::var createFixObjectFactory (juce::var prototype);

    /** Data objects held by the calling script processor (objects without data when the
        processor holds no complex data). */
    juce::var createAndRegisterTableData (int index);
    juce::var createAndRegisterSliderPackData (int index);
    juce::var createAndRegisterAudioFile (int index);
    juce::var createAndRegisterRingBuffer (int index);

    /** A new, empty "MidiList". */
    juce::var createMidiList();

    /** A new "Broadcaster" of this processor (see ScriptBroadcaster for the definition). */
    juce::var createBroadcaster (juce::var definition);

    /** New task and handler objects of this processor (see ScriptTaskObjectFactories.h). */
    juce::var createThreadSafeStorage();
    juce::var createBackgroundTask (juce::String name);
    juce::var createErrorHandler();
    juce::var createUserPresetHandler();
    juce::var createMidiAutomationHandler();
    juce::var createMacroHandler();

    /** A new "ExpansionHandler" of this processor (ScriptExpansionHandler). */
    juce::var createExpansionHandler();

    /** One "Expansion" object per installed expansion, in the handler's order (an expansion
        handler object's getExpansionList); empty while expansions are off. */
    juce::var getExpansionList();

    /** Makes the named expansion current (the empty name clears it): true when it is current
        now, or when the empty name cleared one. */
    bool setCurrentExpansion (juce::String expansionName);

    /** A new, stopped "Timer" of this processor. */
    juce::var createTimerObject();

    /** The calling processor's network with the id, made when it has none; void when the
        processor holds no networks. */
    juce::var createDspNetwork (juce::String id);

    /** The existing network with the id of the first network-holding processor with that
        processor id (the tree from the root, parents first) that has one; void otherwise. */
    juce::var getDspNetworkReference (juce::String processorId, juce::String id);

    // Time and signal objects (EngineTimeAndSignal.cpp)

    /** A new "NeuralNetwork" on the controller's network of that id (made when missing). */
    juce::var createNeuralNetwork (juce::String id);

    /** A new "GlobalRoutingManager" reference to the controller's one manager. */
    juce::var getGlobalRoutingManager();

    /** A new, unprepared "FFT". */
    juce::var createFFT();

    /** A new "TransportHandler" of the owner's controller. */
    juce::var createTransportHandler();

    /** Renders the message holders of the list offline on "AudioExportThread" (a second call
        stops the first) and reports to the function: {"channels", "finished", "progress"}
        objects on the scripting thread, the rendered buffers with the final report. */
    void renderAudio (juce::var eventList, juce::var finishCallback);

    /** The longest render renderAudio accepts, at the current sample rate. */
    static constexpr int maxRenderSeconds = 600;

    class AudioRenderer;

    /** Plays one buffer (or the first two buffers of an array; a mono buffer on both sides)
        through the controller's preview voice, at fileSampleRate (0 or less: the engine's
        rate), and reports (true, progress) at each interface tick, then (false, 1.0) when
        the preview ended. A buffer of length 0 plays nothing and never reports; a new call
        stops the previous preview, which reports nothing more. */
    void playBuffer (juce::var bufferData, juce::var callback, double fileSampleRate);

    class PreviewHandler;

    /** The controller's transport as an object (the same object on every call, refreshed
        from the last engine block): "bpm", "isPlaying", "ppqPosition", "timeInSamples",
        "timeInSeconds", "timeSigNumerator", "timeSigDenominator", "ppqPositionOfLastBarStart". */
    juce::var getPlayHead();


    // User presets and module states (EngineUserPresets.cpp)
    juce::var getUserPresetList() const;
    juce::String getCurrentUserPresetName() const;
    void loadUserPreset (juce::var relativePathOrFileObject);
    void saveUserPreset (juce::var presetName);
    void loadNextUserPreset (bool stayInDirectory);
    void loadPreviousUserPreset (bool stayInDirectory);
    bool isUserPresetReadOnly (juce::var optionalFile) const { juce::ignoreUnused (optionalFile); return false; }
    void setUserPresetTagList (juce::var listOfTags);
    void addModuleStateToUserPreset (juce::var moduleId);
    int isControllerUsedByAutomation (int controllerNumber) const;
    void setFrontendMacros (juce::var nameList);

    // Undo (EngineUndo.cpp)
    void undo();
    void redo();
    void clearUndoHistory();
    bool performUndoAction (juce::var thisObject, juce::var undoAction);

    // JSON files, compressed JSON and value-tree text (EngineJsonFiles.cpp)
    void dumpAsJSON (juce::var object, juce::String fileName);
    juce::var loadFromJSON (juce::String fileName);
    juce::String compressJSON (juce::var object);
    juce::var uncompressJSON (juce::String b64);
    juce::String decodeBase64ValueTree (juce::String b64Data);

    /** Relative names resolve inside "User Presets"; an absolute path is taken as it is.
        A relative name that leaves the folder ("../x"), or that a link on the way leads out
        of it, gives an empty File. */
    static juce::File resolveJsonFile (const juce::String& fileName);

    // Clipboard, web site and message windows (EngineDesktop.cpp)
    juce::String getClipboardContent() const;
    void copyToClipboard (juce::String textToCopy);
    void openWebsite (juce::String url);
    void showMessageBox (juce::String title, juce::String markdownMessage, int type);
    void showYesNoWindow (juce::String title, juce::String markdownMessage, juce::var callback);

    /** Opens a URL in the browser (message thread); tests replace it to see the launch. */
    using WebsiteLauncher = std::function<void (const juce::URL&)>;
    static WebsiteLauncher setWebsiteLauncher (WebsiteLauncher launcher);

    // Fonts, audio files and pools (EngineResources.cpp)
    void setGlobalFont (juce::String fontName);
    float getStringWidth (juce::String text, juce::String fontName, float fontSize, float fontSpacing) const;
    juce::var loadAudioFileIntoBufferArray (juce::String audioFileReference);
    juce::var loadAudioFilesIntoPool();

    /** The build date as "9 Mar 2026" from the compiler's date text ("Mar  9 2026"). */
    static juce::String formatBuildDate (const char* compilerDate);

private:
    // The constructor's registrations, in the order the methods are listed.
    void addTempoAndUnitMethods();
    void addHostAndPresetMethods();
    void addObjectAndSystemMethods();

    std::shared_ptr<AudioRenderer> renderer; // the last renderAudio's (shared: the type is complete in one source only)
    std::shared_ptr<PreviewHandler> previewHandler; // made by the first playBuffer
    juce::var playHeadObject;                // getPlayHead's object

    JUCE_DECLARE_WEAK_REFERENCEABLE (Engine)
};

} // namespace quor::ScriptingApi
