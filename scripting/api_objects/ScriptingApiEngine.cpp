/*
 * Answers a script's questions about the running program and lets it change tempo, audio settings,
 * samples, macros and display. The constructor registers the methods by name; a call then finds
 * the controller, root chain, settings or script engine from the owning processor through
 * api_owner, at that moment, and falls back to a plain value or does nothing when the lookup gives
 * null. Unit conversions take their tempo from getHostBpm and their rate from getSampleRate and
 * leave the arithmetic largely to EngineConversions. Factory methods wrap their objects in a
 * juce::var, which holds the reference for the script.
 */
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting_base/api/ScriptMethodError.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/SampleManager.h"
#include "node_network/core/NetworkHolder.h"
#include "core/processors/Processor.h"
#include "core/settings/GlobalSettingManager.h"
#include "nodeflow/data/ExternalData.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting_base/builtins/ScriptArrayStorage.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/look_and_feel/ScriptedLookAndFeel.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/EngineConversions.h"
#include "scripting/api_objects/MidiList.h"
#include "scripting/api_objects/ProcessorSearch.h"
#include "scripting/api_objects/ScriptApiHost.h"
#include "scripting/api_objects/ScriptBroadcaster.h"
#include "scripting/api_objects/ScriptExpansionHandler.h"
#include "scripting/api_objects/ScriptComplexData.h"
#include "scripting/api_objects/ScriptModulationMatrix.h"
#include "scripting/api_objects/ScriptTaskObjectFactories.h"
#include "scripting/api_objects/ScriptRingBuffer.h"
#include "scripting/api_objects/TimerObject.h"
#include "scripting/api_objects/ScriptingEffect.h"
#include "scripting/api_objects/ScriptingMessageHolder.h"
#include "scripting/api_objects/ScriptUnorderedStack.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/WavetableListSource.h"
#include "scripting_base/builtins/AudioThreadSort.h"
#include "scripting_base/builtins/StableMergeSort.h"
#include "scripting_base/builtins/fixobj/Factory.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "tools/events/QuorEvent.h"
#include "tools/platform/ProductInfo.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingApi
{

using api_wrapper::add;
using api_wrapper::addFallback;
using api_wrapper::Fallback;

namespace
{
// Build settings of the project besides the identity in ProductInfo.
constexpr const char* companyUrl = "https://kelvor.com";
constexpr const char* companyCopyright = "(c) KELVOR";


} // namespace

// The ApiClass base gets 0 because no constants are added here; Colours passes 139 for its 139
// names.
Engine::Engine (ProcessorWithScriptingContent* owner)
    : ScriptingObject (owner),
      ApiClass (0)
{
    addTempoAndUnitMethods();
    addHostAndPresetMethods();
    addObjectAndSystemMethods();
}

/** The project and timing methods and the conversions between tempo, samples, decibels and pitch. */
void Engine::addTempoAndUnitMethods()
{
    using E = Engine;
    // In these lists the template argument selects the member function and the text is the name a
    // script calls. Nothing compares the two, so a renamed method needs both changed, and a method
    // without a line here cannot be reached through this registration.
    add<&E::getProjectInfo> (*this, "getProjectInfo");
    add<&E::allNotesOff> (*this, "allNotesOff");
    add<&E::getUptime> (*this, "getUptime");
    add<&E::getHostBpm> (*this, "getHostBpm");
    add<&E::setHostBpm> (*this, "setHostBpm");
    add<&E::getCpuUsage> (*this, "getCpuUsage");
    add<&E::getNumVoices> (*this, "getNumVoices");
    add<&E::getMemoryUsage> (*this, "getMemoryUsage");
    add<&E::getTempoName> (*this, "getTempoName");
    add<&E::getMilliSecondsForTempo> (*this, "getMilliSecondsForTempo");
    add<&E::getSamplesForMilliSeconds> (*this, "getSamplesForMilliSeconds");
    add<&E::getMilliSecondsForSamples> (*this, "getMilliSecondsForSamples");
    add<&E::getQuarterBeatsForMilliSeconds> (*this, "getQuarterBeatsForMilliSeconds");
    add<&E::getQuarterBeatsForSamples> (*this, "getQuarterBeatsForSamples");
    add<&E::getSamplesForQuarterBeats> (*this, "getSamplesForQuarterBeats");
    add<&E::getMilliSecondsForQuarterBeats> (*this, "getMilliSecondsForQuarterBeats");
    add<&E::getQuarterBeatsForMilliSecondsWithTempo> (*this, "getQuarterBeatsForMilliSecondsWithTempo");
    add<&E::getQuarterBeatsForSamplesWithTempo> (*this, "getQuarterBeatsForSamplesWithTempo");
    add<&E::getSamplesForQuarterBeatsWithTempo> (*this, "getSamplesForQuarterBeatsWithTempo");
    add<&E::getMilliSecondsForQuarterBeatsWithTempo> (*this, "getMilliSecondsForQuarterBeatsWithTempo");
    add<&E::getGainFactorForDecibels> (*this, "getGainFactorForDecibels");
    add<&E::getDecibelsForGainFactor> (*this, "getDecibelsForGainFactor");
    add<&E::getFrequencyForMidiNoteNumber> (*this, "getFrequencyForMidiNoteNumber");
    add<&E::getPitchRatioFromSemitones> (*this, "getPitchRatioFromSemitones");
    add<&E::getSemitonesFromPitchRatio> (*this, "getSemitonesFromPitchRatio");
}

/** The audio settings, the user presets, the keyboard, macros and expansions. */
void Engine::addHostAndPresetMethods()
{
    using E = Engine;
    add<&E::addModuleStateToUserPreset> (*this, "addModuleStateToUserPreset");
    add<&E::getSampleRate> (*this, "getSampleRate");
    add<&E::getBufferSize> (*this, "getBufferSize");
    add<&E::getNumPluginChannels> (*this, "getNumPluginChannels");
    add<&E::setMinimumSampleRate> (*this, "setMinimumSampleRate");
    add<&E::setMaximumBlockSize> (*this, "setMaximumBlockSize");
    add<&E::createThreadSafeStorage> (*this, "createThreadSafeStorage");
    add<&E::getMidiNoteName> (*this, "getMidiNoteName");
    add<&E::getMidiNoteFromName> (*this, "getMidiNoteFromName");
    add<&E::getMacroName> (*this, "getMacroName");
    add<&E::getWavetableList> (*this, "getWavetableList");
    add<&E::setFrontendMacros> (*this, "setFrontendMacros");
    add<&E::setKeyColour> (*this, "setKeyColour");
    add<&E::showErrorMessage> (*this, "showErrorMessage");
    add<&E::showMessage> (*this, "showMessage");
    add<&E::setLowestKeyToDisplay> (*this, "setLowestKeyToDisplay");
    add<&E::getComplexDataReference> (*this, "getComplexDataReference");
    add<&E::openWebsite> (*this, "openWebsite");
    add<&E::createUserPresetHandler> (*this, "createUserPresetHandler");
    add<&E::createMidiAutomationHandler> (*this, "createMidiAutomationHandler");
    add<&E::createMacroHandler> (*this, "createMacroHandler");
    add<&E::loadNextUserPreset> (*this, "loadNextUserPreset");
    add<&E::loadPreviousUserPreset> (*this, "loadPreviousUserPreset");
    add<&E::isUserPresetReadOnly> (*this, "isUserPresetReadOnly");
    add<&E::getExpansionList> (*this, "getExpansionList");
    add<&E::setCurrentExpansion> (*this, "setCurrentExpansion");
    add<&E::setUserPresetTagList> (*this, "setUserPresetTagList");
    add<&E::getCurrentUserPresetName> (*this, "getCurrentUserPresetName");
    add<&E::getGlobalPitchFactor> (*this, "getGlobalPitchFactor");
    add<&E::setGlobalPitchFactor> (*this, "setGlobalPitchFactor");
    add<&E::saveUserPreset> (*this, "saveUserPreset");
    add<&E::loadUserPreset> (*this, "loadUserPreset");
    add<&E::getUserPresetList> (*this, "getUserPresetList");
    add<&E::isMpeEnabled> (*this, "isMpeEnabled");
}

/** The object factories, the system and window methods, the pools and what a plug-in documents as doing nothing. */
void Engine::addObjectAndSystemMethods()
{
    using E = Engine;
    add<&E::createMidiList> (*this, "createMidiList");
    add<&E::createUnorderedStack> (*this, "createUnorderedStack");
    add<&E::createBackgroundTask> (*this, "createBackgroundTask");
    add<&E::createFFT> (*this, "createFFT");
    add<&E::createNeuralNetwork> (*this, "createNeuralNetwork");
    add<&E::createBroadcaster> (*this, "createBroadcaster");
    add<&E::getPlayHead> (*this, "getPlayHead");
    add<&E::dumpAsJSON> (*this, "dumpAsJSON");
    add<&E::loadFromJSON> (*this, "loadFromJSON");
    add<&E::setCompileProgress> (*this, "setCompileProgress");
    add<&E::matchesRegex> (*this, "matchesRegex");
    add<&E::getRegexMatches> (*this, "getRegexMatches");
    add<&E::doubleToString> (*this, "doubleToString");
    add<&E::intToHexString> (*this, "intToHexString");
    add<&E::getStringWidth> (*this, "getStringWidth");
    add<&E::getMasterPeakLevel> (*this, "getMasterPeakLevel");
    add<&E::getOS> (*this, "getOS");
    add<&E::getSystemStats> (*this, "getSystemStats");
    add<&E::getDeviceType> (*this, "getDeviceType");
    add<&E::getDeviceResolution> (*this, "getDeviceResolution");
    add<&E::isPlugin> (*this, "isPlugin");
    add<&E::getPreloadProgress> (*this, "getPreloadProgress");
    add<&E::getPreloadMessage> (*this, "getPreloadMessage");
    add<&E::getZoomLevel> (*this, "getZoomLevel");
    add<&E::setZoomLevel> (*this, "setZoomLevel");
    add<&E::setDiskMode> (*this, "setDiskMode");
    add<&E::getVersion> (*this, "getVersion");
    add<&E::getName> (*this, "getName");
    add<&E::getFilterModeList> (*this, "getFilterModeList");
    add<&E::sortWithFunction> (*this, "sortWithFunction");
    add<&E::createGlobalScriptLookAndFeel> (*this, "createGlobalScriptLookAndFeel");
    add<&E::setAllowDuplicateSamples> (*this, "setAllowDuplicateSamples");
    add<&E::isControllerUsedByAutomation> (*this, "isControllerUsedByAutomation");
    addFallback (*this, "getSettingsWindowObject", 0, Fallback::voidValue); // documented: void, creates nothing
    add<&E::createTimerObject> (*this, "createTimerObject");
    add<&E::createMessageHolder> (*this, "createMessageHolder");
    add<&E::createAndRegisterSliderPackData> (*this, "createAndRegisterSliderPackData");
    add<&E::createAndRegisterTableData> (*this, "createAndRegisterTableData");
    add<&E::createAndRegisterAudioFile> (*this, "createAndRegisterAudioFile");
    add<&E::createAndRegisterRingBuffer> (*this, "createAndRegisterRingBuffer");
    add<&E::getGlobalRoutingManager> (*this, "getGlobalRoutingManager");
    addFallback (*this, "getLorisManager", 0, Fallback::voidValue); // documented: always void
    addFallback (*this, "loadFont", 1, Fallback::undefinedValue); // documented: does nothing
    addFallback (*this, "loadFontAs", 2, Fallback::undefinedValue); // documented: does nothing
    add<&E::loadAudioFileIntoBufferArray> (*this, "loadAudioFileIntoBufferArray");
    add<&E::setGlobalFont> (*this, "setGlobalFont");
    add<&E::extendTimeOut> (*this, "extendTimeOut");
    add<&E::getControlRateDownsamplingFactor> (*this, "getControlRateDownsamplingFactor");
    add<&E::createFixObjectFactory> (*this, "createFixObjectFactory");
    addFallback (*this, "quit", 0, Fallback::undefinedValue); // documented: nothing in a plug-in
    add<&E::undo> (*this, "undo");
    add<&E::redo> (*this, "redo");
    add<&E::clearUndoHistory> (*this, "clearUndoHistory");
    add<&E::performUndoAction> (*this, "performUndoAction");
    addFallback (*this, "getExtraDefinitionsInBackend", 0, Fallback::voidValue); // documented: always void
    add<&E::loadAudioFilesIntoPool> (*this, "loadAudioFilesIntoPool");
    addFallback (*this, "clearMidiFilePool", 0, Fallback::undefinedValue); // documented: does nothing
    addFallback (*this, "clearSampleMapPool", 0, Fallback::undefinedValue); // documented: does nothing
    addFallback (*this, "getSampleFilesFromDirectory", 2, Fallback::voidValue); // documented: void
    addFallback (*this, "rebuildCachedPools", 0, Fallback::undefinedValue); // documented: does nothing
    addFallback (*this, "loadImageIntoPool", 1, Fallback::undefinedValue); // documented: does nothing
    add<&E::createDspNetwork> (*this, "createDspNetwork");
    add<&E::createTransportHandler> (*this, "createTransportHandler");
    add<&E::createErrorHandler> (*this, "createErrorHandler");
    add<&E::setLatencySamples> (*this, "setLatencySamples");
    add<&E::getLatencySamples> (*this, "getLatencySamples");
    add<&E::getDspNetworkReference> (*this, "getDspNetworkReference");
    add<&E::createExpansionHandler> (*this, "createExpansionHandler");
    // Registered with a lambda instead of a member function. The lambda captures nothing and
    // receives the object as an ApiClass pointer; the unchecked cast holds because the
    // registration is made on an Engine. An id that is not text is converted with toString.
    addFunction1 ("createModulationMatrix", [] (ApiClass* o, juce::var containerId) -> juce::var
    {
        return ScriptingObjects::createModulationMatrix (static_cast<Engine*> (o)->getOwnerProcessor(), containerId.toString());
    });
    add<&E::showYesNoWindow> (*this, "showYesNoWindow");
    add<&E::showMessageBox> (*this, "showMessageBox");
    add<&E::getSystemTime> (*this, "getSystemTime");
    add<&E::getClipboardContent> (*this, "getClipboardContent");
    add<&E::copyToClipboard> (*this, "copyToClipboard");
    add<&E::isQUOR> (*this, "isQUOR");
    add<&E::reloadAllSamples> (*this, "reloadAllSamples");
    add<&E::decodeBase64ValueTree> (*this, "decodeBase64ValueTree");
    add<&E::renderAudio> (*this, "renderAudio");
    add<&E::playBuffer> (*this, "playBuffer");
    add<&E::compressJSON> (*this, "compressJSON");
    add<&E::uncompressJSON> (*this, "uncompressJSON");
}


//==============================================================================
double Engine::getUptime() const
{
    // Starts from the controller's uptime and, while a MIDI event is being handled, adds the
    // event's position, so that two events within one audio block can get different times.
    auto* owner = getOwnerProcessor();
    auto* mc = api_owner::getMainController (owner);

    if (mc == nullptr)
        return 0.0;

    double uptime = mc->getUptime();

    if (auto* host = api_owner::getHost (owner))
    {
        // Read through getSampleRate, which can be 0 before the first preparation; the test below
        // then skips the division and the plain uptime is returned.
        const double sr = getSampleRate();

        // The timestamp counts samples and is reduced to its low 28 bits before the division. With
        // an uptime of 10.0 s, a timestamp of 441 and 44100 Hz the result is 10.01 s.
        if (auto* e = host->getCurrentMidiEvent(); e != nullptr && sr > 0.0)
            uptime += (double) (e->getTimestamp() & 0x0fffffff) / sr;
    }

    return uptime;
}

double Engine::getHostBpm() const
{
    // Reads the controller's tempo, not the setting that setHostBpm writes.
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    const double bpm = mc != nullptr ? mc->getBpm() : 0.0;
    // No controller, a tempo of 0 or less and not-a-number all end at 120, so the conversions that
    // use this method always get a tempo above zero.
    return bpm > 0.0 ? bpm : 120.0;
}

// The tempo is stored as it comes, without a range limit. Without settings the call has no effect.
void Engine::setHostBpm (double newTempo)
{
    // The settings' tempo is the engine's override source; 0 or less hands the tempo back to
    // the host.
    if (auto* settings = api_owner::getSettings (getOwnerProcessor()))
        settings->globalBPM.store (newTempo);
}

double Engine::getCpuUsage() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    return mc != nullptr ? (double) mc->getCpuUsage() : 0.0;
}

double Engine::getMemoryUsage() const
{
    // Expansions keep their samples in the controller's sound pool: its sum is the whole.
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    // The cast on the 0 gives both branches the same 64-bit type, so the byte count is not
    // narrowed.
    const auto bytes = mc != nullptr ? mc->getSampleManager().getModulatorSamplerSoundPool().getMemoryUsage() : (juce::int64) 0;
    // Bytes to units of 1024 times 1024: 52428800 bytes are reported as 50.0.
    return (double) bytes / 1024.0 / 1024.0;
}

juce::String Engine::getTempoName (int tempoIndex) const { return EngineConversions::getTempoName (tempoIndex); }
// The index is resolved by EngineConversions; the tempo comes from getHostBpm, so the answer
// changes when the tempo does.
double Engine::getMilliSecondsForTempo (int tempoIndex) const { return EngineConversions::getMilliSecondsForTempo (tempoIndex, getHostBpm()); }
// At 44100 Hz, 10 ms are 441 samples. The result is not rounded, so a script that needs a whole
// sample count has to round it.
double Engine::getSamplesForMilliSeconds (double ms) const { return ms / 1000.0 * getSampleRate(); }
// The inverse of getSamplesForMilliSeconds. It needs a sample rate above 0, which means that the
// root chain has been prepared.
double Engine::getMilliSecondsForSamples (double samples) const { return samples / getSampleRate() * 1000.0; }
// The four short forms from here on only add the current tempo and pass on to the WithTempo form
// of the same conversion, so a change to the arithmetic reaches both.
double Engine::getQuarterBeatsForMilliSeconds (double ms) const { return getQuarterBeatsForMilliSecondsWithTempo (ms, getHostBpm()); }
double Engine::getQuarterBeatsForSamples (double samples) const { return getQuarterBeatsForSamplesWithTempo (samples, getHostBpm()); }
double Engine::getSamplesForQuarterBeats (double qb) const { return getSamplesForQuarterBeatsWithTempo (qb, getHostBpm()); }
double Engine::getMilliSecondsForQuarterBeats (double qb) const { return getMilliSecondsForQuarterBeatsWithTempo (qb, getHostBpm()); }

// The WithTempo forms hand on the tempo exactly as the script gave it; the fallback to 120 belongs
// to getHostBpm and does not apply here. The sample rate is passed along even though the input is
// in milliseconds.
double Engine::getQuarterBeatsForMilliSecondsWithTempo (double ms, double bpm) const
{
    return EngineConversions::getQuarterBeatsForMilliSeconds (ms, bpm, getSampleRate());
}

double Engine::getQuarterBeatsForSamplesWithTempo (double samples, double bpm) const
{
    return EngineConversions::getQuarterBeatsForSamples (samples, bpm, getSampleRate());
}

double Engine::getSamplesForQuarterBeatsWithTempo (double qb, double bpm) const
{
    return EngineConversions::getSamplesForQuarterBeats (qb, bpm, getSampleRate());
}

double Engine::getMilliSecondsForQuarterBeatsWithTempo (double qb, double bpm) const
{
    return EngineConversions::getMilliSecondsForQuarterBeats (qb, bpm, getSampleRate());
}

// These five conversions depend on their argument alone, not on tempo, sample rate or controller,
// so they also work before the audio engine is prepared.
double Engine::getGainFactorForDecibels (double db) const { return EngineConversions::getGainFactorForDecibels (db); }
double Engine::getDecibelsForGainFactor (double g) const { return EngineConversions::getDecibelsForGainFactor (g); }
double Engine::getFrequencyForMidiNoteNumber (int n) const { return EngineConversions::getFrequencyForMidiNoteNumber (n); }
double Engine::getPitchRatioFromSemitones (double st) const { return EngineConversions::getPitchRatioFromSemitones (st); }
double Engine::getSemitonesFromPitchRatio (double r) const { return EngineConversions::getSemitonesFromPitchRatio (r); }

double Engine::getSampleRate() const
{
    auto* owner = getOwnerProcessor();

    // The rate the root chain was last prepared with; 0 before the first preparation.
    if (auto* root = api_owner::getRoot (owner))
        return juce::jmax (0.0, root->getSampleRate());

    // Reached when there is no root chain. A root chain that exists but has no rate yet has
    // already answered 0 above, and the controller is not asked in that case. Negative rates are
    // raised to 0 in both places.
    auto* mc = api_owner::getMainController (owner);
    return mc != nullptr ? juce::jmax (0.0, mc->getSampleRate()) : 0.0;
}

int Engine::getBufferSize() const
{
    // Asks the script's own processor, unlike getSampleRate, which asks the root chain first. An
    // owner that is no processor gives 0.
    auto* p = api_owner::asProcessor (getOwnerProcessor());
    return p != nullptr ? p->getLargestBlockSize() : 0;
}

// Returns whether the request leads to another oversampling factor, not whether the rate was
// accepted: a call that stores a new rate but needs the same factor returns false, as does a call
// without a controller.
bool Engine::setMinimumSampleRate (double minimumSampleRate)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
        return false;

    // The controller stores the rate and schedules the change itself; the answer is
    // whether the factor it aims for differs from the one in force.
    const double clamped = juce::jlimit (1.0, 384000.0, minimumSampleRate);
    // The prediction uses the clamped rate, the same value that is stored below, so the answer
    // matches what the controller will work from. It is compared before the setter runs, against
    // the factor the script found in force.
    const int wanted = MainController::computeOversamplingFactor (clamped, mc->getHostSampleRate());
    const bool changes = wanted != mc->getOversamplingFactor();
    mc->setMinimumSampleRate (clamped);
    return changes;
}

void Engine::setMaximumBlockSize (int numSamplesPerBlock)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
        return;

    // Compared after clamping: repeating an out-of-range value must not prepare again.
    const int clamped = juce::jlimit (16, 512, numSamplesPerBlock);

    // A request for 1000 is clamped to 512. A second request for 1000 then compares 512 with 512
    // and leaves the audio engine alone.
    if (clamped != mc->getMaximumBlockSize())
        mc->setMaximumBlockSize (clamped);
}

double Engine::getMasterPeakLevel (int channel) const
{
    auto* root = api_owner::getRoot (getOwnerProcessor());

    if (root == nullptr)
        return 0.0;

    const auto& v = root->getDisplayValues();
    // Channel 0 is the left output; every other number, negative ones included, reads the right
    // one.
    return (double) (channel == 0 ? v.outL : v.outR);
}

void Engine::setLatencySamples (int latency)
{
    // A latency of -5 is reported as 0. If the controller or its audio processor is absent, the
    // value is dropped and not kept for later.
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    // JUCE rejects negative latencies, and no host compensates more than a few seconds:
    // the value is kept inside 0..maxLatencySamples. The host is told only when it changes.
    if (auto* ap = mc != nullptr ? mc->getAudioProcessor() : nullptr)
        ap->setLatencySamples (juce::jlimit (0, maxLatencySamples, latency));
}

int Engine::getLatencySamples() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    // Null from either step ends in 0, the same answer as for a processor that reports no latency.
    auto* ap = mc != nullptr ? mc->getAudioProcessor() : nullptr;
    return ap != nullptr ? juce::jmax (0, ap->getLatencySamples()) : 0;
}

//==============================================================================
juce::String Engine::formatBuildDate (const char* compilerDate)
{
    // "Mmm dd yyyy" with a blank before one-digit days.
    const auto text = juce::String (compilerDate);
    // The positions are fixed. For "Mmm  5 yyyy" the pieces are "Mmm", " 5" and "yyyy", and the
    // result is "5 Mmm yyyy". Reading the day as a number removes the padding blank.
    const auto month = text.substring (0, 3);
    const int day = text.substring (4, 6).trim().getIntValue();
    const auto year = text.substring (7).trim();
    return juce::String (day) + " " + month + " " + year;
}

juce::var Engine::getProjectInfo() const
{
    // A fresh object on every call, so a script that changes the properties of one result does not
    // affect the next. The object is reference counted and gets its owner when it is wrapped in
    // the var at the end.
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("Company", ProductInfo::companyName);
    obj->setProperty ("CompanyURL", companyUrl);
    obj->setProperty ("CompanyCopyright", companyCopyright);
    obj->setProperty ("ProjectName", ProductInfo::productName);
    obj->setProperty ("ProjectVersion", ProductInfo::version);
    obj->setProperty ("EncryptionKey", juce::String()); // never handed to scripts in the clear
    obj->setProperty ("QUORBuild", ProductInfo::frameworkVersion);
    // __DATE__ is fixed when this source file is compiled, so an incremental build that does not
    // recompile it keeps the earlier day.
    obj->setProperty ("BuildDate", formatBuildDate (__DATE__));
    return juce::var (obj);
}

juce::String Engine::getName() const { return ProductInfo::productName; }
juce::String Engine::getVersion() const { return ProductInfo::version; }

juce::String Engine::getOS() const
{
   #if JUCE_LINUX
    return "LINUX";
   #elif JUCE_MAC
    return "OSX";
   #else
    // Every target that is neither Linux nor macOS ends up here, not just Windows.
    return "WIN";
   #endif
}

juce::var Engine::getSystemStats() const
{
    using S = juce::SystemStats;
    auto* obj = new juce::DynamicObject();
    const auto language = S::getUserLanguage();
    const auto region = S::getUserRegion();

    obj->setProperty ("OperatingSystemName", S::getOperatingSystemName());
    // A constant; the system is not queried.
    obj->setProperty ("OperatingSystem64Bit", true);
    obj->setProperty ("LogonName", S::getLogonName());
    // Carries the logon name a second time, not the operating system's separate full name.
    obj->setProperty ("FullUserName", S::getLogonName());
    obj->setProperty ("ComputerName", S::getComputerName());
    // Language and region fall back separately: a system that reports a language but no region
    // keeps its language and gets "US" as the region. Scripts therefore never see an empty text in
    // these two.
    obj->setProperty ("UserLanguage", language.isNotEmpty() ? language : juce::String ("en"));
    obj->setProperty ("UserRegion", region.isNotEmpty() ? region : juce::String ("US"));
    obj->setProperty ("DisplayLanguage", S::getDisplayLanguage());
    obj->setProperty ("NumCpus", S::getNumCpus());
    obj->setProperty ("NumPhysicalCpus", S::getNumPhysicalCpus());
    obj->setProperty ("CpuSpeedInMegahertz", S::getCpuSpeedInMegahertz());
    obj->setProperty ("CpuVendor", S::getCpuVendor());
    obj->setProperty ("CpuModel", S::getCpuModel().trim());
    obj->setProperty ("MemorySizeInMegabytes", S::getMemorySizeInMegabytes());
    return juce::var (obj);
}

juce::String Engine::getSystemTime (bool includeDividerCharacters) const
{
    // The same formatter that the Date class uses for its system time, so both give the same form
    // of text for the same flag.
    return EngineConversions::formatIso8601 (juce::Time::getCurrentTime(), includeDividerCharacters);
}

juce::var Engine::getDeviceResolution() const
{
    return juce::Array<juce::var> { 0, 0, 1024, 768 };
}

double Engine::getPreloadProgress() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    // Without a controller the progress reads 0.0, which a script cannot tell from a load that has
    // just begun.
    return mc != nullptr ? mc->getSampleManager().getPreloadProgress() : 0.0;
}

juce::String Engine::getPreloadMessage() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    return mc != nullptr ? mc->getSampleManager().getPreloadMessage() : juce::String();
}

double Engine::getZoomLevel() const
{
    auto* settings = api_owner::getSettings (getOwnerProcessor());
    // The detour through float means that a stored 1.1 comes back as about 1.10000002. Scripts
    // should compare zoom levels with a tolerance. Without settings the level is 1.0.
    return (double) (float) (settings != nullptr ? settings->globalScaleFactor : 1.0);
}

// Limits the level to 0.25 to 2.0, so a request for 3.0 applies 2.0. Listeners are notified
// asynchronously, so the call can return before the interface has followed.
void Engine::setZoomLevel (double newLevel)
{
    if (auto* settings = api_owner::getSettings (getOwnerProcessor()))
        settings->applyScaleFactor (juce::jlimit (0.25, 2.0, newLevel), (int) juce::sendNotificationAsync);
}

void Engine::setDiskMode (int mode)
{
    // The setting is kept as one of the two modes, since it is saved to the settings file
    // and read back at start; the sample manager switches the samplers' streaming.
    if (auto* settings = api_owner::getSettings (getOwnerProcessor()))
        settings->diskMode = juce::jlimit (0, 1, mode);

    // Settings and controller are looked up independently; if one is absent, the other still gets
    // the mode.
    if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
        mc->getSampleManager().setDiskMode (mode);
}

void Engine::reloadAllSamples()
{
    if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
    {
        // The reload replaces every load in flight: superseded before the report, so that
        // none of their late errors replaces it.
        auto& samples = mc->getSampleManager();
        samples.supersedeLoads();
        samples.reportFirstMissingSampleOfLoadedMaps();
        samples.reloadSampleMaps (false);
    }
}

void Engine::setAllowDuplicateSamples (bool shouldAllow)
{
    if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
        mc->getSampleManager().getModulatorSamplerSoundPool().setAllowDuplicateSamples (shouldAllow);
}

void Engine::extendTimeOut (int additionalMilliseconds)
{
    // The same engine call that Console::stop uses to keep a breakpoint's pause out of the
    // callback's time-out.
    if (auto* engine = api_owner::getEngine (getOwnerProcessor()))
        engine->extendTimeout (additionalMilliseconds);
}

void Engine::setCompileProgress (juce::var progress)
{
    // The progress arrives as a var and is read with the parser's own number conversion, so it is
    // not limited to values of type double.
    if (auto* host = api_owner::getHost (getOwnerProcessor()))
        host->setCompileProgress (parser_text::toDouble (progress));
}

//==============================================================================
juce::String Engine::getMidiNoteName (int midiNumber) const { return EngineConversions::getMidiNoteName (midiNumber); }
int Engine::getMidiNoteFromName (juce::String name) const { return EngineConversions::getMidiNoteFromName (name); }

juce::String Engine::getMacroName (int index) const
{
    // Scripts count macros from 1, the chain from 0: index 1 reads entry 0, and index 0 is
    // refused. An index outside the range gives "Undefined", whereas a valid index whose chain or
    // macro does not exist gives an empty text.
    if (! juce::isPositiveAndBelow (index - 1, MacroControlBroadcaster::numMacros))
        return "Undefined";

    // The names live in the root chain's macros, which the macro manager hands out.
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    // Each step tests the one before it, so a single null anywhere along the way ends in the empty
    // text below.
    auto* chain = mc != nullptr ? mc->getMacroManager().getMacroChain() : nullptr;
    auto* macro = chain != nullptr ? chain->getMacroControlData (index - 1) : nullptr;
    return macro != nullptr ? macro->getMacroName() : juce::String();
}

juce::var Engine::getWavetableList() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    auto* root = api_owner::getRoot (getOwnerProcessor());

    if (mc == nullptr || root == nullptr)
        return {};

    // Searches by capability and not by a module id, so a script cannot choose which source
    // answers.
    auto it = api_search::collect<WavetableListSource> (mc, root);

    // The first source found supplies the list and later ones are ignored. A source without
    // wavetables gives an empty array, while no source at all gives a void value, so a script can
    // tell the two cases apart.
    if (auto* synth = it.getNext())
    {
        juce::Array<juce::var> names;

        for (const auto& name : synth->getWavetableList())
            names.add (name);

        return juce::var (names);
    }

    return {};
}

void Engine::setKeyColour (int keyNumber, int colourAsHex)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    // The colour arrives as a signed int; the cast restores its ARGB bits, so a result of the
    // Colours functions can be passed directly: -65536 becomes 0xffff0000. A key number outside
    // the accepted range is ignored.
    if (mc != nullptr && juce::isPositiveAndBelow (keyNumber, 127))
        mc->setKeyColour (keyNumber, juce::Colour ((juce::uint32) colourAsHex));
}

void Engine::setLowestKeyToDisplay (int keyNumber)
{
    if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
        mc->getKeyboardState().setLowestKeyToDisplay (keyNumber);
}

void Engine::showErrorMessage (juce::String message, bool isCritical)
{
    if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
        mc->postOverlayMessage (isCritical ? OverlayMessageBroadcaster::CriticalCustomErrorMessage
                                           : OverlayMessageBroadcaster::CustomErrorMessage,
                                message);
}

void Engine::showMessage (juce::String message)
{
    if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
        mc->postOverlayMessage (OverlayMessageBroadcaster::CustomInformation, message);
}

bool Engine::matchesRegex (juce::String text, juce::String regex) const { return EngineConversions::matchesRegex (text, regex); }
juce::var Engine::getRegexMatches (juce::String text, juce::String regex) const { return EngineConversions::getRegexMatches (text, regex); }
juce::String Engine::doubleToString (double value, int digits) const { return EngineConversions::doubleToString (value, digits); }
juce::String Engine::intToHexString (int value) const { return EngineConversions::intToHexString (value); }

juce::var Engine::getFilterModeList() const
{
    // Every call makes a new object, so a script should keep the result instead of asking again.
    return juce::var (new ScriptingObjects::ScriptingEffect::FilterModeObject (getOwnerProcessor()));
}

juce::var Engine::createGlobalScriptLookAndFeel()
{
    // At most one per main controller: the existing object, else a new global one (which
    // hands itself to the controller).
    auto* mc = dynamic_cast<ControlledObject*> (getOwner()) != nullptr
                   ? dynamic_cast<ControlledObject*> (getOwner())->getMainController()
                   : nullptr;

    // Scripts under the same controller therefore share one object, and what one of them sets on
    // it the others see.
    if (auto existing = ScriptingObjects::ScriptedLookAndFeel::getGlobalObject (mc))
        return juce::var (existing.get());

    return juce::var (new ScriptingObjects::ScriptedLookAndFeel (getOwner(), true));
}

// Sorts the script's array in place with a script function as comparator. Returns false for a bad
// argument, for no engine and for a run that failed or was stopped, true when the order is
// complete. There are two paths: a run that stops quietly sorts the array directly, and any other
// run sorts a copy and hands it back at the end.
bool Engine::sortWithFunction (juce::var arrayToSort, juce::var sortFunction)
{
    // A var shares its array with the script's variable, so what is written through this pointer
    // is seen by the script, although the parameter is passed by value.
    auto* values = arrayToSort.getArray();

    if (values == nullptr)
        return false;

    // Tested before the length, so that something that is not callable is refused even for an
    // array that needs no sorting.
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (sortFunction.getObject()) == nullptr)
        return false;

    // Zero or one element is already in order; the comparator is not called and no engine is
    // needed.
    if (values->size() < 2)
        return true;

    auto* engine = api_owner::getEngine (getOwnerProcessor());

    if (engine == nullptr)
        return false;

    // The comparator is a script function: never hand it to a standard algorithm, whose
    // behaviour with an inconsistent order is undefined. The guarded merge sort stays in
    // bounds whatever it answers; an error ends the sort and the running callback.
    bool failed = false;

    // Adapts the script's three-way answer to a less-than test. The flag is captured by reference,
    // because the sort may receive copies of the lambda and the code after the sort reads the same
    // flag.
    const auto less = [&] (const juce::var& a, const juce::var& b)
    {
        if (failed || QuorJavascriptEngine::RunScope::isInnermostRunStoppedQuietly())
            return false; // the run has stopped: the rest of the sort is not asked

        juce::var args[2] = { a, b };
        juce::Result r = juce::Result::ok();
        const auto answer = engine->callExternalFunction (sortFunction, juce::var::NativeFunctionArgs ({}, args, 2), &r);

        // The result is tested before the answer is used, since a failed call has no meaningful
        // answer. The flag makes the remaining comparisons return without calling the script, so
        // the first error is the one reported.
        if (r.failed())
        {
            raiseMethodError (r.getErrorMessage());
            failed = true;
        }

        // Negative means that a comes first. The answer is cut to a whole number: a comparator
        // returning a - b gives -2 for 3 and 5, which counts as less, but -0.5 becomes 0 and
        // counts as equal. A comparator that returns true or false never gives a negative number
        // and so leaves the order as it was.
        return (int) answer < 0;
    };

    // On the audio thread the sort takes the engine's preallocated room.
    if (QuorJavascriptEngine::RunScope::innermostRunStopsQuietly())
        return sortOnAudioThreadRun (*values, less) && ! failed;

    // The comparator is script code and can reach the original array while the sort is running.
    // Working on a copy keeps such changes away from the elements being moved, and an aborted sort
    // leaves the script's array without a half-sorted order.
    juce::Array<juce::var> copy (*values);
    stableMergeSort (copy, less);

    // A comparator that failed on a run that stops quietly (the audio thread) ended the run
    // without a failed result: the copy is only half sorted then too.
    if (failed || QuorJavascriptEngine::RunScope::isInnermostRunStoppedQuietly())
        return false;

    // Reached after a complete sort only; every failure has returned before this point.
    ScriptArrayStorage::takeSortedCopy (*values, copy);
    return true;
}

//==============================================================================
juce::var Engine::getComplexDataReference (juce::String dataType, juce::String moduleId, int index)
{
    // The position in this list is cast to ExternalData::DataType and passed on as the type index,
    // so the order must stay that of the enumeration, and the length must match the loop bound of
    // 5 below.
    static const char* const typeNames[] = { "Table", "SliderPack", "AudioFile", "FilterCoefficients", "DisplayBuffer" };

    auto* owner = getOwnerProcessor();
    auto* module = findProcessorWithId (api_owner::getRoot (owner), moduleId);
    // An unknown module id gives null, and the cast turns null into null, so one test covers both
    // a missing module and one that holds no such data.
    auto* holder = dynamic_cast<sigex::ExternalDataHolder*> (module);

    if (holder == nullptr)
        return {};

    // The name must match exactly, including case: "Table" is found, "table" stays at -1 and gives
    // a void value.
    int typeIndex = -1;

    for (int i = 0; i < 5; ++i)
        if (dataType == typeNames[i])
            typeIndex = i;

    // Makes sure that the slot exists before a script object is built for it. The type is tested
    // first, so the holder is never asked with an index of -1.
    if (typeIndex < 0 || holder->getComplexDataOfType (typeIndex, index) == nullptr)
        return {};

    // Filter coefficients never have a script object.
    switch ((sigex::ExternalData::DataType) typeIndex)
    {
        // The module is passed as a third argument so that the object refers to the data of that
        // module; the createAndRegister methods for tables, slider packs and audio files leave it
        // out.
        case sigex::ExternalData::DataType::Table:         return juce::var (new ScriptingObjects::ScriptTableData (owner, index, module));
        case sigex::ExternalData::DataType::SliderPack:    return juce::var (new ScriptingObjects::ScriptSliderPackData (owner, index, module));
        case sigex::ExternalData::DataType::AudioFile:     return juce::var (new ScriptingObjects::ScriptAudioFile (owner, index, module));
        case sigex::ExternalData::DataType::DisplayBuffer: return juce::var (new ScriptingObjects::ScriptRingBuffer (owner, index, module));
        default:                                           return {};
    }
}

juce::var Engine::createAndRegisterTableData (int index)
{
    return juce::var (new ScriptingObjects::ScriptTableData (getOwnerProcessor(), index));
}

juce::var Engine::createAndRegisterSliderPackData (int index)
{
    return juce::var (new ScriptingObjects::ScriptSliderPackData (getOwnerProcessor(), index));
}

juce::var Engine::createAndRegisterAudioFile (int index)
{
    return juce::var (new ScriptingObjects::ScriptAudioFile (getOwnerProcessor(), index));
}

juce::var Engine::createAndRegisterRingBuffer (int index)
{
    // The buffer is the script processor's own display buffer at the index (made on first
    // use), so the processor's displays and the script read the same one.
    auto* owner = getOwnerProcessor();
    auto* self = api_owner::asProcessor (owner);

    // Called for its side effect, with the result unused. It has to come before the script object
    // below is created, which refers to the buffer at this index.
    if (auto* holder = dynamic_cast<sigex::ExternalDataHolder*> (self))
        holder->getDisplayBuffer (index);

    return juce::var (new ScriptingObjects::ScriptRingBuffer (owner, index, self));
}

juce::var Engine::createMidiList()
{
    return juce::var (new ScriptingObjects::MidiList (getOwnerProcessor()));
}

//==============================================================================
// Voices, pitch, MPE and message holders

void Engine::allNotesOff()
{
    if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
        mc->allNotesOff();
}

int Engine::getNumVoices() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    // Counts from the controller's main chain, so the number covers the whole instrument and not
    // just the sound generator that holds this script.
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;
    return root != nullptr ? root->getNumActiveVoices() : 0;
}

double Engine::getGlobalPitchFactor() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    // The controller keeps a frequency ratio, the script sees semitones: a ratio of 1 gives 0 and
    // a ratio of 2 gives 12. The inverse of setGlobalPitchFactor.
    return mc != nullptr ? 12.0 * std::log2 (mc->getGlobalPitchFactor()) : 0.0;
}

// Converts semitones to a ratio after limiting them to one octave either way: 7 gives about 1.498,
// and 24 is treated as 12 and gives 2.0.
void Engine::setGlobalPitchFactor (double pitchFactorInSemitones)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    // Not-a-number leaves the factor as it is (it would pass through the clamp).
    if (mc != nullptr && ! std::isnan (pitchFactorInSemitones))
        mc->setGlobalPitchFactor (std::pow (2.0, juce::jlimit (-12.0, 12.0, pitchFactorInSemitones) / 12.0));
}

bool Engine::isMpeEnabled() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    // The MPE state is held by the MIDI automation handler, which is reached through the macro
    // manager. Without a controller the answer is false.
    return mc != nullptr && mc->getMacroManager().getMidiControlAutomationHandler().getMPEData().isEnabled();
}

juce::var Engine::createBroadcaster (juce::var definition)
{
    return juce::var (new ScriptingObjects::ScriptBroadcaster (getOwnerProcessor(), definition));
}

// This and the six factories below pass just the owning processor, and for a task its name; the
// objects themselves are built by functions of ScriptingObjects that already return a var.
juce::var Engine::createThreadSafeStorage() { return ScriptingObjects::createThreadSafeStorage (getOwnerProcessor()); }
juce::var Engine::createBackgroundTask (juce::String name) { return ScriptingObjects::createBackgroundTask (getOwnerProcessor(), name); }
juce::var Engine::createErrorHandler() { return ScriptingObjects::createErrorHandler (getOwnerProcessor()); }
juce::var Engine::createUserPresetHandler() { return ScriptingObjects::createUserPresetHandler (getOwnerProcessor()); }
juce::var Engine::createMidiAutomationHandler() { return ScriptingObjects::createMidiAutomationHandler (getOwnerProcessor()); }
juce::var Engine::createMacroHandler() { return ScriptingObjects::createMacroHandler (getOwnerProcessor()); }
juce::var Engine::createExpansionHandler() { return ScriptingObjects::createExpansionHandler (getOwnerProcessor()); }

juce::var Engine::getExpansionList()
{
    // The handler is made for this one call. The local var holds the reference that keeps it alive
    // while the list is built, so the expression must not be shortened to a bare pointer.
    const auto handlerObject = createExpansionHandler();
    // The cast is unchecked and relies on createExpansionHandler returning a
    // ScriptExpansionHandler. If that factory ever gives back another type or a void value, this
    // line has to change with it.
    return static_cast<ScriptExpansionHandler*> (handlerObject.getObject())->getExpansionList();
}

bool Engine::setCurrentExpansion (juce::String expansionName)
{
    auto* handler = ExpansionHandler::getFrom (api_owner::getMainController (getOwnerProcessor()));
    // False stands both for a controller without an expansion handler and for a handler that did
    // not accept the name.
    return handler != nullptr && handler->setCurrentExpansion (expansionName);
}

juce::var Engine::createTimerObject()
{
    return juce::var (new ScriptingObjects::TimerObject (getOwnerProcessor()));
}

juce::var Engine::createMessageHolder()
{
    return juce::var (new ScriptingObjects::ScriptingMessageHolder (getOwnerProcessor()));
}

juce::var Engine::createUnorderedStack()
{
    return juce::var (new ScriptingObjects::ScriptUnorderedStack (getOwnerProcessor()));
}

juce::var Engine::createFixObjectFactory (juce::var prototype)
{
    // The prototype is passed on unchecked; the Factory has to deal with a value that is not a
    // usable description.
    return juce::var (new fixobj::Factory (getOwnerProcessor(), prototype));
}

//==============================================================================
juce::var Engine::createDspNetwork (juce::String id)
{
    // The network belongs to the script's own processor, which must be able to hold networks; any
    // other owner gets a void value instead of an error.
    auto* holder = dynamic_cast<nodeflow::NetworkHolder*> (getOwnerProcessor());

    if (holder == nullptr)
        return {};

    return juce::var (holder->getOrCreate (id));
}

juce::var Engine::getDspNetworkReference (juce::String processorId, juce::String id)
{
    auto* owner = getOwnerProcessor();
    // The search starts at the root chain and collects by the NetworkHolder interface, so a script
    // can reach a network that belongs to another processor.
    auto holders = api_search::collect<nodeflow::NetworkHolder> (api_owner::getMainController (owner), api_owner::getRoot (owner));

    while (auto* holder = holders.getNext())
    {
        // NetworkHolder is a separate interface, so the cast to Processor is needed to read the
        // id. A holder that is no processor is passed over.
        auto* processor = dynamic_cast<Processor*> (holder);

        // The network's id is tested before getOrCreate, which would otherwise make a new network
        // in a processor that has none of that name. Asking for a reference therefore creates
        // nothing under an unknown id and ends in the void value below.
        if (processor != nullptr && processor->getId() == processorId && holder->getNetworkIds().contains (id))
            return juce::var (holder->getOrCreate (id));
    }

    return {};
}

} // namespace quor::ScriptingApi
