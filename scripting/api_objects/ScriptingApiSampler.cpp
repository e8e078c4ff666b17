/*
 * Gives scripts control over one sampler module: its round-robin groups, sound selections,
 * purging, attributes, sample maps and time stretching. The constructor looks up the module's two
 * faces, RoundRobinGroups and ScriptableSampler, and a method fetches the face it needs at the
 * start of the call, reporting a fixed text when it is absent. Scripts address sounds through
 * scriptSelection, which selectSounds fills and the property methods read by index, or through
 * arrays of sound objects. Changes to the sample map are checked first and then handed to
 * killAllVoicesAndCall as a job that captures its data by value.
 */
#include "scripting/api_objects/ScriptingApiSampler.h"
#include "scripting_base/api/ScriptMethodError.h"

#include "compression/pools/FileHandlerBase.h"
#include "compression/pools/PoolCollection.h"
#include "compression/zstd/ZCompressor.h"
#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "core/processors/RoundRobinGroups.h"
#include "core/processors/ScriptableSampler.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/MidiList.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/api_objects/ScriptingSamplerSound.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "tools/text/BoundedBase64.h"
#include "tools/text/ParserTextCheck.h"

#include <set>

namespace quor::ScriptingApi
{

using api_wrapper::add;

/** In registration order; the no-sampler texts below follow it. */
enum class Sampler::Method
{
    enableRoundRobin, setActiveGroup, getActiveRRGroup, setActiveGroupForEventId, getActiveRRGroupForEventId,
    setMultiGroupIndexForEventId, setRRGroupVolume, setMultiGroupIndex, getRRGroupsForMessage, refreshRRMap,
    selectSounds, getNumSelectedSounds, setSoundPropertyForSelection, setSoundPropertyForAllSamples, getSoundProperty,
    setSoundProperty, purgeMicPosition, purgeSampleSelection, getMicPositionName, getNumMicPositions,
    isMicPositionPurged, refreshInterface, loadSampleMap, getCurrentSampleMapId, getSampleMapList,
    getNumAttributes, getAttribute, getAttributeId, getAttributeIndex, setAttribute,
    isNoteNumberMapped, loadSampleForAnalysis, loadSfzFile, setUseStaticMatrix, setSortByRRGroup,
    createSelection, createSelectionFromIndexes, createSelectionWithFilter, createListFromGUISelection,
    createListFromScriptSelection, saveCurrentSampleMap, parseSampleFile, importSamples, clearSampleMap,
    setGUISelection, loadSampleMapFromJSON, loadSampleMapFromBase64, getSampleMapAsBase64,
    getAudioWaveformContentAsBase64, setTimestretchRatio, setTimestretchOptions, getTimestretchOptions,
    getReleaseStartOptions, setReleaseStartOptions
};

namespace
{
using Method = Sampler::Method;

constexpr const char* invalidSamplerCall = "Invalid sampler call";
constexpr const char* noSamplerObject = "Sampler does not exist.";

/** The soft error of each method without a sampler, in registration order. */
constexpr const char* noSamplerTexts[] = {
    "enableRoundRobin() only works with Samplers.", "setActiveGroup() only works with Samplers.",
    "getActiveRRGroup() only works with Samplers.", "setActiveGroup() only works with Samplers.",
    "getActiveRRGroup() only works with Samplers.", "setActiveGroup() only works with Samplers.",
    "setRRGroupVolume() only works with Samplers.", "setActiveGroup() only works with Samplers.",
    "getRRGroupsForMessage() only works with Samplers.", "refreshRRMap() only works with Samplers.",
    "selectSounds() only works with Samplers.", "getNumSelectedSounds() only works with Samplers.",
    "setSoundsProperty() only works with Samplers.", "setSoundsProperty() only works with Samplers.",
    "getSoundProperty() only works with Samplers.", "setSoundProperty() only works with Samplers.",
    "purgeMicPosition() only works with Samplers.", "purgeSampleSelection() only works with Samplers.",
    "getMicPositionName() only works with Samplers.", "getNumMicPositions() only works with Samplers.",
    "isMicPositionPurged() only works with Samplers.", "refreshInterface() only works with Samplers.",
    "loadSampleMap() only works with Samplers.", "getCurrentSampleMapId() only works with Samplers.",
    "getSampleMapList() only works with Samplers.", noSamplerObject, "getAttribute() only works with Samplers.",
    noSamplerObject, noSamplerObject, "setAttribute() only works with Samplers.",
    "isNoteNumberMapped() only works with Samplers.", "loadSampleForAnalysis() only works with Samplers.",
    "loadSfzFile() only works with Samplers.", "setAttribute() only works with Samplers.",
    "setSortByRRGroup() only works with Samplers.", "createSelection() only works with Samplers.",
    "selectSounds() only works with Samplers.", "createSelectionWithFilter() only works with Samplers.",
    "createListFromGUISelection() only works with Samplers.", "createListFromScriptSelection() only works with Samplers.",
    "setAttribute() only works with Samplers.", invalidSamplerCall, "importSamples() only works with Samplers.",
    "clear() only works with Samplers.", "setGUISelection() only works with Samplers.", invalidSamplerCall,
    invalidSamplerCall, invalidSamplerCall, "getAudioWaveformContentAsBase64() only works with Samplers.",
    invalidSamplerCall, invalidSamplerCall, invalidSamplerCall, invalidSamplerCall, invalidSamplerCall,
};

// A Method value is used directly as the index into this table. The assert catches a wrong number
// of texts but not a wrong order, so a method inserted in the enum needs its text at the same
// position: purgeMicPosition is value 16 and reads entry 16.
static_assert (std::size (noSamplerTexts) == 54, "one text per method");

constexpr const char* onlyInNoteOn = "This method is only available in the onNoteOnCallback";

// Without a main controller the answer is false, so the setters that take an event id then refuse
// every id but -1.
bool isAudioThread (ProcessorWithScriptingContent* owner)
{
    auto* mc = api_owner::getMainController (owner);
    return mc != nullptr && mc->getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread;
}

/** The file a script value names: a "File" object's file or an absolute path; none else. */
juce::File fileFromScriptValue (const juce::var& v)
{
    if (auto* f = dynamic_cast<ScriptingObjects::ScriptFile*> (v.getObject()))
        return f->getFile();

    // The path test comes before the File is built, because juce::File expects an absolute path.
    // Relative text such as "Samples/a.wav" ends as the empty File, which callers compare against.
    if (v.isString() && juce::File::isAbsolutePath (v.toString()))
        return juce::File (v.toString());

    return {};
}
} // namespace

//==============================================================================
Sampler::Sampler (ProcessorWithScriptingContent* owner, Processor* samplerModule)
    : ConstScriptingObject (owner, 25),
      sampler (samplerModule)
{
    // The loop starts at 1, so "ID" at index 0 gets no constant. A script sees FileName as 1, Root
    // as 2 and so on up to NumQuarters as 24, and passes these numbers back as property indexes.
    const auto& ids = getSamplePropertyIds();

    for (int i = 1; i < ids.size(); ++i)
        addConstant (ids[i].toString(), i);

    // A sampler has both faces; a module with groups alone answers the group methods only.
    groups = dynamic_cast<RoundRobinGroups*> (samplerModule);
    // scriptable is looked up after groups and stays null without it. Methods rely on this: once
    // samplerOrReport has returned a sampler they use groups without a null test of their own.
    scriptable = groups != nullptr ? dynamic_cast<ScriptableSampler*> (samplerModule) : nullptr;

    using S = Sampler;
    // The names below are what scripts call. A new method needs its line here, its Method value
    // and its text in noSamplerTexts, all at the same position.
    add<&S::enableRoundRobin> (*this, "enableRoundRobin");
    add<&S::setActiveGroup> (*this, "setActiveGroup");
    add<&S::getActiveRRGroup> (*this, "getActiveRRGroup");
    add<&S::setActiveGroupForEventId> (*this, "setActiveGroupForEventId");
    add<&S::getActiveRRGroupForEventId> (*this, "getActiveRRGroupForEventId");
    add<&S::setMultiGroupIndexForEventId> (*this, "setMultiGroupIndexForEventId");
    add<&S::setRRGroupVolume> (*this, "setRRGroupVolume");
    add<&S::setMultiGroupIndex> (*this, "setMultiGroupIndex");
    add<&S::getRRGroupsForMessage> (*this, "getRRGroupsForMessage");
    add<&S::refreshRRMap> (*this, "refreshRRMap");
    add<&S::selectSounds> (*this, "selectSounds");
    add<&S::getNumSelectedSounds> (*this, "getNumSelectedSounds");
    add<&S::setSoundPropertyForSelection> (*this, "setSoundPropertyForSelection");
    add<&S::setSoundPropertyForAllSamples> (*this, "setSoundPropertyForAllSamples");
    add<&S::getSoundProperty> (*this, "getSoundProperty");
    add<&S::setSoundProperty> (*this, "setSoundProperty");
    add<&S::purgeMicPosition> (*this, "purgeMicPosition");
    add<&S::purgeSampleSelection> (*this, "purgeSampleSelection");
    add<&S::getMicPositionName> (*this, "getMicPositionName");
    add<&S::getNumMicPositions> (*this, "getNumMicPositions");
    add<&S::isMicPositionPurged> (*this, "isMicPositionPurged");
    add<&S::refreshInterface> (*this, "refreshInterface");
    add<&S::loadSampleMap> (*this, "loadSampleMap");
    add<&S::getCurrentSampleMapId> (*this, "getCurrentSampleMapId");
    add<&S::getSampleMapList> (*this, "getSampleMapList");
    add<&S::getNumAttributes> (*this, "getNumAttributes");
    add<&S::getAttribute> (*this, "getAttribute");
    add<&S::getAttributeId> (*this, "getAttributeId");
    add<&S::getAttributeIndex> (*this, "getAttributeIndex");
    add<&S::setAttribute> (*this, "setAttribute");
    add<&S::isNoteNumberMapped> (*this, "isNoteNumberMapped");
    add<&S::loadSampleForAnalysis> (*this, "loadSampleForAnalysis");
    add<&S::loadSfzFile> (*this, "loadSfzFile");
    add<&S::setUseStaticMatrix> (*this, "setUseStaticMatrix");
    add<&S::setSortByRRGroup> (*this, "setSortByRRGroup");
    add<&S::createSelection> (*this, "createSelection");
    add<&S::createSelectionFromIndexes> (*this, "createSelectionFromIndexes");
    add<&S::createSelectionWithFilter> (*this, "createSelectionWithFilter");
    add<&S::createListFromGUISelection> (*this, "createListFromGUISelection");
    add<&S::createListFromScriptSelection> (*this, "createListFromScriptSelection");
    add<&S::saveCurrentSampleMap> (*this, "saveCurrentSampleMap");
    add<&S::parseSampleFile> (*this, "parseSampleFile");
    add<&S::importSamples> (*this, "importSamples");
    add<&S::clearSampleMap> (*this, "clearSampleMap");
    add<&S::setGUISelection> (*this, "setGUISelection");
    add<&S::loadSampleMapFromJSON> (*this, "loadSampleMapFromJSON");
    add<&S::loadSampleMapFromBase64> (*this, "loadSampleMapFromBase64");
    add<&S::getSampleMapAsBase64> (*this, "getSampleMapAsBase64");
    add<&S::getAudioWaveformContentAsBase64> (*this, "getAudioWaveformContentAsBase64");
    add<&S::setTimestretchRatio> (*this, "setTimestretchRatio");
    add<&S::setTimestretchOptions> (*this, "setTimestretchOptions");
    add<&S::getTimestretchOptions> (*this, "getTimestretchOptions");
    add<&S::getReleaseStartOptions> (*this, "getReleaseStartOptions");
    add<&S::setReleaseStartOptions> (*this, "setReleaseStartOptions");
}

Sampler::~Sampler() = default;

// The position in this list is the number scripts use, so new names belong at the end: one
// inserted in the middle would shift the constants after it and change what a stored number means.
// The list is built on the first call and shared by all Sampler objects.
const juce::Array<juce::Identifier>& Sampler::getSamplePropertyIds()
{
    static const juce::Array<juce::Identifier> ids {
        "ID", "FileName", "Root", "HiKey", "LoKey", "LoVel", "HiVel", "RRGroup", "Volume", "Pan", "Normalized", "Pitch",
        "SampleStart", "SampleEnd", "SampleStartMod", "LoopStart", "LoopEnd", "LoopXFade", "LoopEnabled", "ReleaseStart",
        "LowerVelocityXFade", "UpperVelocityXFade", "SampleState", "Reversed", "NumQuarters"
    };

    return ids;
}

// An index outside 0 to 24, such as -1 or 25, gives a null Identifier. The property setters test
// for it and write nothing.
juce::Identifier Sampler::getSamplePropertyId (int index)
{
    const auto& ids = getSamplePropertyIds();
    return juce::isPositiveAndBelow (index, ids.size()) ? ids.getReference (index) : juce::Identifier();
}

// groups and scriptable are faces of the module that sampler refers to, so both getters ask
// sampler first and hand out null once it is gone. Callers fetch the face again in each call
// instead of keeping it.
RoundRobinGroups* Sampler::getRoundRobinGroups() const
{
    return sampler.get() != nullptr ? groups : nullptr;
}

ScriptableSampler* Sampler::getSampler() const
{
    return sampler.get() != nullptr ? scriptable.get() : nullptr;
}

void Sampler::reportNoSampler (Method m) const
{
    reportSoftError (ScriptSoftError::Id::text, 0, 0, noSamplerTexts[(size_t) m]);
}

// The common entry check. A module that has groups but is no ScriptableSampler is reported as
// missing here too, while enableRoundRobin, setActiveGroup and getActiveRRGroup ask for the groups
// alone and still work with it. After a null the caller has to return its own neutral value
// without reporting again.
ScriptableSampler* Sampler::samplerOrReport (Method m) const
{
    auto* s = getSampler();

    if (s == nullptr)
        reportNoSampler (m);

    return s;
}

// The returned var holds a counted reference to the new wrapper, so the wrapper lives as long as
// some var refers to it.
juce::var Sampler::createSampleObject (const SoundPtr& sound) const
{
    return juce::var (new ScriptingObjects::ScriptingSamplerSound (getOwnerProcessor(), sampler.get(), sound));
}

// Gives one object per entry in the same order. A null entry gets an object too, so positions in
// the result match positions in the input.
juce::var Sampler::createSampleObjects (const juce::Array<SoundPtr>& sounds) const
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated (sounds.size());

    for (auto& s : sounds)
        list.add (createSampleObject (s));

    return list;
}

//==============================================================================
// Groups and round robin

void Sampler::enableRoundRobin (bool shouldUseRoundRobin)
{
    if (auto* g = getRoundRobinGroups())
        g->enableRoundRobin (shouldUseRoundRobin);
    else
        reportNoSampler (Method::enableRoundRobin);
}

void Sampler::setActiveGroup (int activeGroupIndex)
{
    auto* g = getRoundRobinGroups();

    // The tests run from the general to the particular, so one call reports one error at most.
    // With round robin enabled the group is not touched at all, even if the index is valid.
    if (g == nullptr)
        reportNoSampler (Method::setActiveGroup);
    else if (g->isRoundRobinEnabled())
        reportSoftError (ScriptSoftError::Id::roundRobinNotDisabled);
    else if (! g->setActiveGroup (activeGroupIndex))
        reportSoftError (ScriptSoftError::Id::invalidGroupIndex, activeGroupIndex);
}

int Sampler::getActiveRRGroup() const
{
    if (auto* g = getRoundRobinGroups())
        return g->getActiveRRGroup();

    reportNoSampler (Method::getActiveRRGroup);
    return 0;
}

void Sampler::setActiveGroupForEventId (int eventId, int activeGroupIndex)
{
    auto* s = samplerOrReport (Method::setActiveGroupForEventId);

    if (s == nullptr)
        return;

    // The id -1 stands for the sampler's own group state instead of one event and is accepted on
    // any thread. Any other id writes an event record and therefore has to come from the audio
    // thread. A refusal by the sampler itself is reported as an invalid group index.
    if (groups->isRoundRobinEnabled())
        reportSoftError (ScriptSoftError::Id::roundRobinNotDisabled);
    else if (eventId != -1 && ! isAudioThread (getOwnerProcessor()))
        reportSoftError (ScriptSoftError::Id::text, 0, 0, onlyInNoteOn);
    else if (! s->setActiveGroupForEventId (eventId, activeGroupIndex))
        reportSoftError (ScriptSoftError::Id::invalidGroupIndex, activeGroupIndex);
}

int Sampler::getActiveRRGroupForEventId (int eventId)
{
    auto* s = samplerOrReport (Method::getActiveRRGroupForEventId);

    if (s == nullptr)
        return 0;

    // The event records are the audio thread's for one block: another thread reads the
    // sampler's own group.
    if (eventId == -1 || ! isAudioThread (getOwnerProcessor()))
        return groups->getActiveRRGroup();

    return s->getActiveRRGroupForEventId (eventId);
}

// Takes an array of indexes, a MidiList or a single index. The sampler pointer is not tested here,
// so a caller must already have checked it with samplerOrReport and must have ruled out enabled
// round robin, as both public setters do.
void Sampler::setMultiGroupIndexValue (int eventId, const juce::var& groupIndex, bool enabled)
{
    auto* s = getSampler();
    auto setOne = [&] (int index) {
        if (! s->setMultiGroupIndexForEventId (eventId, index, enabled))
            reportSoftError (ScriptSoftError::Id::invalidGroupIndex, index);
    };

    // Elements are applied one by one, and a refused index does not stop the rest: for [1, 99, 2]
    // with 99 refused, 99 is reported while 1 and 2 are still set.
    if (auto* list = groupIndex.getArray())
    {
        for (const auto& v : *list)
            setOne (api_wrapper::toIntSaturating (v));

        return;
    }

    if (groupIndex.isObject())
    {
        // An object of another class is ignored without a report.
        auto* midiList = dynamic_cast<ScriptingObjects::MidiList*> (groupIndex.getObject());

        if (midiList == nullptr)
            return;

        // All 128 entries are copied into a plain array, so the sampler gets the values and their
        // set count without having to know the script's list class.
        std::array<int, 128> values;

        for (int i = 0; i < 128; ++i)
            values[(size_t) i] = midiList->getValue (i);

        s->setMultiGroupIndexArray (values, midiList->getNumSetValues(), eventId);
        return;
    }

    setOne (api_wrapper::toIntSaturating (groupIndex));
}

void Sampler::setMultiGroupIndexForEventId (int eventId, juce::var groupIndex, bool enabled)
{
    if (samplerOrReport (Method::setMultiGroupIndexForEventId) == nullptr)
        return;

    if (groups->isRoundRobinEnabled())
        reportSoftError (ScriptSoftError::Id::roundRobinNotDisabled);
    else if (eventId != -1 && ! isAudioThread (getOwnerProcessor()))
        reportSoftError (ScriptSoftError::Id::text, 0, 0, onlyInNoteOn); // the event records are the audio thread's
    else
        setMultiGroupIndexValue (eventId, groupIndex, enabled);
}

void Sampler::setMultiGroupIndex (juce::var groupIndex, bool enabled)
{
    if (samplerOrReport (Method::setMultiGroupIndex) == nullptr)
        return;

    // No thread test is needed here, because the fixed id -1 addresses no event record.
    if (groups->isRoundRobinEnabled())
        reportSoftError (ScriptSoftError::Id::roundRobinNotDisabled);
    else
        setMultiGroupIndexValue (-1, groupIndex, enabled);
}

void Sampler::setRRGroupVolume (int groupIndex, int gainInDecibels)
{
    if (auto* s = samplerOrReport (Method::setRRGroupVolume))
        s->setRRGroupVolume (groupIndex, (float) gainInDecibels);
}

int Sampler::getRRGroupsForMessage (int noteNumber, int velocity)
{
    auto* s = samplerOrReport (Method::getRRGroupsForMessage);

    if (s == nullptr)
        return 0;

    // The result 0 can mean a missing sampler or enabled round robin, both of which are reported.
    // A note or velocity outside 0 to 127 gives -1 without a report, so note 128 gives -1 whatever
    // the velocity.
    if (groups->isRoundRobinEnabled())
    {
        reportSoftError (ScriptSoftError::Id::roundRobinNotDisabled);
        return 0;
    }

    if (! juce::isPositiveAndBelow (noteNumber, 128) || ! juce::isPositiveAndBelow (velocity, 128))
        return -1;

    return s->getRRGroupsForMessage (noteNumber, velocity);
}

void Sampler::refreshRRMap()
{
    // With round robin enabled the call does nothing and, unlike the group setters, reports
    // nothing.
    if (auto* s = samplerOrReport (Method::refreshRRMap))
        if (! groups->isRoundRobinEnabled())
            s->refreshRRMap();
}

void Sampler::setSortByRRGroup (bool shouldSort)
{
    if (auto* s = samplerOrReport (Method::setSortByRRGroup))
        s->setSortByRRGroup (shouldSort);
}

//==============================================================================
// Selections and sound properties

void Sampler::selectSounds (juce::String regex)
{
    // The matches go into scriptSelection, which outlives the call. getNumSelectedSounds,
    // getSoundProperty, setSoundProperty, setSoundPropertyForSelection, loadSampleForAnalysis and
    // createListFromScriptSelection all work on it, so a script has to select before it calls
    // them.
    if (auto* s = samplerOrReport (Method::selectSounds))
        s->selectSounds (regex, scriptSelection);
}

int Sampler::getNumSelectedSounds()
{
    // The value -1 tells a missing sampler from an empty selection, which gives 0.
    if (samplerOrReport (Method::getNumSelectedSounds) == nullptr)
        return -1;

    return scriptSelection.size();
}

juce::var Sampler::createSelection (juce::String regex)
{
    auto* s = samplerOrReport (Method::createSelection);

    if (s == nullptr)
        return {};

    // The matches go into a local list, so the selection made by selectSounds stays as it is.
    juce::Array<SoundPtr> selection;
    s->selectSounds (regex, selection);
    return createSampleObjects (selection);
}

juce::var Sampler::createSelectionFromIndexes (juce::var indexData)
{
    auto* s = samplerOrReport (Method::createSelectionFromIndexes);

    if (s == nullptr)
        return {};

    const auto sounds = s->getSoundsForScript();
    // The range is tested in 64 bits before the index is narrowed to int. Narrowed first,
    // 4294967296 would become 0 and pick the first sound. An index out of range gives a null sound
    // instead of being left out: with ten sounds, [0, 999] gives two objects, the second without a
    // sound.
    auto soundAt = [&sounds] (juce::int64 index) { return juce::isPositiveAndBelow (index, (juce::int64) sounds.size()) ? sounds[(int) index] : SoundPtr(); };

    if (auto* list = indexData.getArray())
    {
        juce::Array<SoundPtr> picked;
        picked.ensureStorageAllocated (list->size());

        for (const auto& v : *list)
            picked.add (soundAt (api_wrapper::toInt64Saturating (v)));

        return createSampleObjects (picked);
    }

    // A single -1 means all sounds, while -1 inside an array is just an index out of range. A
    // single value that is no integer, for example a double, falls through to the empty array
    // below.
    if (indexData.isInt() || indexData.isInt64())
    {
        const auto index = (juce::int64) indexData;
        return createSampleObjects (index == -1 ? sounds : juce::Array<SoundPtr> { soundAt (index) });
    }

    return juce::Array<juce::var>();
}

juce::var Sampler::createSelectionWithFilter (juce::var filterFunction)
{
    auto* s = samplerOrReport (Method::createSelectionWithFilter);

    if (s == nullptr)
        return {};

    // The loop runs over a local list, so a filter function that changes the sampler's sounds does
    // not change what is being walked.
    const auto sounds = s->getSoundsForScript();
    auto* engine = api_owner::getEngine (getOwnerProcessor());
    juce::Array<juce::var> kept;

    if (engine == nullptr)
        return kept;

    for (auto& sound : sounds)
    {
        auto object = createSampleObject (sound);
        juce::Result r = juce::Result::ok();
        // The sound object is passed as the function's "this" and the argument list is empty, so
        // the filter reads its sample through "this" and takes no parameter.
        const auto answer = engine->callExternalFunction (filterFunction, juce::var::NativeFunctionArgs (object, nullptr, 0), &r);

        // The filter's own error ends this call and its callback.
        if (r.failed())
        {
            raiseMethodError (r.getErrorMessage());
            return {};
        }

        // The answer is reduced to an integer and anything but 0 keeps the sound. The object the
        // filter saw is the one returned, so properties it set on that object are still there.
        if (api_wrapper::toIntSaturating (answer) != 0)
            kept.add (object);
    }

    return kept;
}

juce::var Sampler::createListFromGUISelection()
{
    // No editor of this system has a sound selection.
    return {};
}

juce::var Sampler::createListFromScriptSelection()
{
    if (samplerOrReport (Method::createListFromScriptSelection) == nullptr)
        return {};

    return createSampleObjects (scriptSelection);
}

void Sampler::setGUISelection (juce::var, bool)
{
    // No editor of this system has a sound selection.
}

// Returns null both for an index outside the selection and for a null entry in it. reportMissing
// lets the property methods tell the script about it, while loadSampleForAnalysis stays silent and
// returns undefined.
Sampler::SoundPtr Sampler::getSelectedSound (int soundIndex, bool reportMissing) const
{
    if (juce::isPositiveAndBelow (soundIndex, scriptSelection.size()) && scriptSelection[soundIndex] != nullptr)
        return scriptSelection[soundIndex];

    if (reportMissing)
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "no sound with index " + juce::String (soundIndex));

    return {};
}

juce::var Sampler::getSoundProperty (int propertyIndex, int soundIndex)
{
    if (samplerOrReport (Method::getSoundProperty) == nullptr)
        return {};

    // A missing sound has already been reported by getSelectedSound, so the undefined result below
    // needs no second report.
    if (auto* sound = ScriptableSampler::asScriptable (getSelectedSound (soundIndex, true)))
        return sound->getSampleProperty (getSamplePropertyId (propertyIndex));

    return {};
}

void Sampler::setSoundProperty (int soundIndex, int propertyIndex, juce::var newValue)
{
    if (samplerOrReport (Method::setSoundProperty) == nullptr)
        return;

    // An index that names no property writes nothing (the tree takes no nameless property).
    if (auto* sound = ScriptableSampler::asScriptable (getSelectedSound (soundIndex, true)); sound != nullptr && ! getSamplePropertyId (propertyIndex).isNull())
        sound->setSampleProperty (getSamplePropertyId (propertyIndex), newValue, false);
}

void Sampler::setSoundPropertyForSelection (int propertyIndex, juce::var newValue)
{
    auto* s = samplerOrReport (Method::setSoundPropertyForSelection);

    if (s == nullptr)
        return;

    const auto id = getSamplePropertyId (propertyIndex);
    // The job gets its own copy of the selection. It may run after this method has returned, when
    // another selectSounds call could have filled scriptSelection with different sounds.
    const auto sounds = scriptSelection;

    if (id.isNull())
        return;

    // The lambda captures the id, the sounds and the value but not this object, so a job that is
    // still waiting does not depend on the script object being alive.
    s->callAsyncIfJobsPending ([id, sounds, newValue] (ScriptableSampler&) {
        for (auto& sound : sounds)
            if (auto* ss = ScriptableSampler::asScriptable (sound))
                ss->setSampleProperty (id, newValue, false);

        return true;
    });
}

void Sampler::setSoundPropertyForAllSamples (int propertyIndex, juce::var newValue)
{
    auto* s = samplerOrReport (Method::setSoundPropertyForAllSamples);

    if (s == nullptr)
        return;

    const auto id = getSamplePropertyId (propertyIndex);

    if (id.isNull())
        return;

    // Here the sounds are read inside the job, unlike in setSoundPropertyForSelection, so the
    // value goes to the sounds loaded when the job runs and not to those loaded at the time of the
    // call.
    s->callAsyncIfJobsPending ([id, newValue] (ScriptableSampler& target) {
        for (auto& sound : target.getSoundsForScript())
            if (auto* ss = ScriptableSampler::asScriptable (sound))
                ss->setSampleProperty (id, newValue, false);

        return true;
    });
}

juce::var Sampler::loadSampleForAnalysis (int indexInSelection)
{
    if (samplerOrReport (Method::loadSampleForAnalysis) == nullptr)
        return {};

    const auto sound = getSelectedSound (indexInSelection, false);

    if (sound == nullptr)
        return {};

    auto object = createSampleObject (sound);
    // createSampleObject makes exactly this class, so the static cast needs no test. The local var
    // keeps the wrapper alive while it loads.
    return static_cast<ScriptingObjects::ScriptingSamplerSound*> (object.getObject())->loadIntoBufferArray();
}

//==============================================================================
// Purging and microphone positions

void Sampler::purgeSampleSelection (juce::var selection)
{
    auto* s = samplerOrReport (Method::purgeSampleSelection);

    if (s == nullptr)
        return;

    // This list serves twice: to check the script's objects now, and as the set of sounds whose
    // purge state the job below rewrites.
    const auto loaded = s->getSoundsForScript();
    std::set<const juce::SynthesiserSound*> loadedSet, listed;
    juce::Array<SoundPtr> toPurge;

    for (auto& sound : loaded)
        loadedSet.insert (sound.get());

    // A value that is no array leaves toPurge empty, which has the same effect as an empty array:
    // every listed sound is unpurged.
    if (auto* list = selection.getArray())
    {
        for (const auto& element : *list)
        {
            auto* sample = dynamic_cast<ScriptingObjects::ScriptingSamplerSound*> (element.getObject());

            if (sample == nullptr)
            {
                reportSoftError (ScriptSoftError::Id::text, 0, 0, "the array must contain only Sound objects");
                continue;
            }

            const SoundPtr sound (sample->getSound());
            const auto name = sample->getFileNameText();

            // Such a sound is reported but still collected. It changes nothing, because the job
            // walks the loaded sounds and looks them up in the purge set, not the other way round.
            if (loadedSet.count (sound.get()) == 0)
                reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "the sound " + name + " is not loaded into the Sampler");

            // insert tells through its second value whether the pointer was new. In [A, B, A] the
            // second A is reported and skipped, and A and B are purged.
            if (! listed.insert (sound.get()).second)
                reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "the sound " + name + " exists more than once in the selection");
            else
                toPurge.add (sound);
        }
    }

    // The selection is the complete new state, not an addition. With A, B and C loaded, [B] purges
    // B and unpurges A and C. Both captured lists hold references to the sounds, so the raw
    // pointers in the set stay valid while the job runs.
    s->killAllVoicesAndCall ([loaded, toPurge] (ScriptableSampler& target) {
        std::set<const juce::SynthesiserSound*> purged;

        for (auto& p : toPurge)
            purged.insert (p.get());

        for (auto& sound : loaded)
            if (auto* ss = ScriptableSampler::asScriptable (sound))
                ss->setPurged (purged.count (sound.get()) > 0);

        // Both calls follow the loop, so they run once with all purge flags settled and not once
        // per sound.
        target.refreshPreloadSizes();
        target.reallocateVoiceBuffers (false);
        return true;
    });
}

void Sampler::purgeMicPosition (juce::String micName, bool shouldBePurged)
{
    // The empty name is refused before the sampler is looked up, so it is reported even when there
    // is no sampler.
    if (micName.isEmpty())
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "Mic position name must not be empty.");
        return;
    }

    auto* s = samplerOrReport (Method::purgeMicPosition);

    if (s == nullptr)
        return;

    // A lone mic position counts as no multi-mic sampler unless the static matrix is used; in that
    // case one position is enough to go on.
    if (! s->isUsingStaticMatrix() && s->getNumMicPositions() == 1)
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "purgeMicPosition() only works with multi mic Samplers.");
        return;
    }

    int index = -1;

    // The loop ends at the first match, so if two positions had the same name the lower index
    // would be purged.
    for (int i = 0; i < s->getNumMicPositions() && index < 0; ++i)
        if (s->getMicPositionName (i) == micName)
            index = i;

    if (index < 0)
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "Channel not found. Use getMicPositionName()");
        return;
    }

    s->callAsyncIfJobsPending ([index, shouldBePurged] (ScriptableSampler& target) {
        // The comparison lets through a real change and nothing else. Enabled (true) with a purge
        // request (true) is equal and acts; enabled (true) with an unpurge request (false)
        // differs, because the position is already loaded. The state is read inside the job, so
        // earlier jobs count. Indexes above 7 are left alone.
        if (index <= 7 && target.isMicPositionEnabled (index) == shouldBePurged)
            target.purgeMicPosition (index, shouldBePurged);

        return true;
    });
}

juce::String Sampler::getMicPositionName (int channelIndex)
{
    auto* s = samplerOrReport (Method::getMicPositionName);

    if (s == nullptr || (! s->isUsingStaticMatrix() && s->getNumMicPositions() == 1))
        return {};

    // An index out of range falls back to position 0 instead of giving an empty name: with three
    // positions, 5 gives the name of the first.
    return s->getMicPositionName (juce::isPositiveAndBelow (channelIndex, s->getNumMicPositions()) ? channelIndex : 0);
}

int Sampler::getNumMicPositions()
{
    auto* s = samplerOrReport (Method::getNumMicPositions);
    return s != nullptr ? s->getNumMicPositions() : 0;
}

bool Sampler::isMicPositionPurged (int micIndex)
{
    auto* s = samplerOrReport (Method::isMicPositionPurged);
    // An index out of range gives false, the same answer as for a loaded position, and is filtered
    // out before the sampler is asked.
    return s != nullptr && juce::isPositiveAndBelow (micIndex, s->getNumMicPositions()) && ! s->isMicPositionEnabled (micIndex);
}

//==============================================================================
// The module

void Sampler::refreshInterface()
{
    if (auto* s = samplerOrReport (Method::refreshInterface))
        s->refreshInterface();
}

int Sampler::getNumAttributes()
{
    if (samplerOrReport (Method::getNumAttributes) == nullptr)
        return 0;

    // Once samplerOrReport has returned a sampler, sampler itself is known to be non-null, because
    // getSampler tests it first. The attribute methods below use it directly for that reason.
    return sampler->getNumParameters();
}

juce::var Sampler::getAttribute (int index)
{
    if (samplerOrReport (Method::getAttribute) == nullptr)
        return {};

    return (double) sampler->getAttribute (index);
}

juce::String Sampler::getAttributeId (int index)
{
    if (samplerOrReport (Method::getAttributeId) == nullptr)
        return {};

    return sampler->getAttributeId (index).toString();
}

int Sampler::getAttributeIndex (juce::String id)
{
    if (samplerOrReport (Method::getAttributeIndex) == nullptr)
        return -1;

    // The empty text is answered before an Identifier is built from it, because juce::Identifier
    // does not accept an empty name.
    return id.isEmpty() ? -1 : sampler->getAttributeIndex (juce::Identifier (id));
}

void Sampler::setAttribute (int index, juce::var newValue)
{
    if (samplerOrReport (Method::setAttribute) == nullptr)
        return;

    // The value is narrowed to float, so a script's 0.1 reaches the module as the nearest float.
    sampler->setAttribute (index, (float) parser_text::toDouble (newValue), dispatch::DispatchType::async);
}

bool Sampler::isNoteNumberMapped (int noteNumber)
{
    auto* s = samplerOrReport (Method::isNoteNumberMapped);
    return s != nullptr && s->isNoteNumberMapped (noteNumber);
}

void Sampler::setUseStaticMatrix (bool shouldUseStaticMatrix)
{
    if (auto* s = samplerOrReport (Method::setUseStaticMatrix))
        s->setUseStaticMatrix (shouldUseStaticMatrix);
}

//==============================================================================
// Sample maps and import

void Sampler::loadSampleMap (juce::String fileName)
{
    if (fileName.isEmpty())
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "Trying to load a empty sample map...");

    auto* s = samplerOrReport (Method::loadSampleMap);
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (s == nullptr || mc == nullptr)
        return;

    const PoolReference reference (mc->getResourcePoolHost(), fileName, FileHandlerBase::SampleMaps);
    const auto file = reference.getFile();

    // Embedded references skip the disk test, since they need no file of their own; any other
    // reference must name an existing file. All this is checked before the voices are killed, so a
    // wrong name leaves the current map loaded and playing.
    if (reference.getMode() == PoolReference::Invalid || fileName.isEmpty()
        || (! reference.isEmbeddedReference() && ! file.existsAsFile()))
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "Samplemap " + reference.getReferenceString() + " is not valid");
        return;
    }

    s->killAllVoicesAndCall ([reference] (ScriptableSampler& target) {
        target.loadSampleMap (reference);
        return true;
    });
}

juce::String Sampler::getCurrentSampleMapId()
{
    auto* s = samplerOrReport (Method::getCurrentSampleMapId);
    return s != nullptr ? s->getCurrentSampleMapId() : juce::String();
}

juce::var Sampler::getSampleMapList()
{
    // The engine's own sample-map pool: this product is built without expansions.
    juce::Array<juce::var> list;
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    auto* pools = mc != nullptr ? mc->getResourcePools() : nullptr;

    if (pools == nullptr)
        return list;

    // Each reference is listed once even if the pool gives it twice, and sorting makes the result
    // independent of the pool's order. "Zeta" comes before "alpha", because capitals have the
    // lower codes.
    juce::StringArray references;

    for (const auto& r : pools->getSampleMapPool().getListOfAllReferences())
        references.addIfNotAlreadyThere (r.getReferenceString());

    references.sort (false); // by character codes, case-sensitive

    for (auto& r : references)
        list.add (r);

    return list;
}

juce::var Sampler::loadSfzFile (juce::var sfzFile)
{
    // Failures come back as text in the return value and not as soft errors, and an undefined
    // result means success. That is why the sampler is fetched with getSampler, which reports
    // nothing.
    auto* s = getSampler();
    const auto file = fileFromScriptValue (sfzFile);

    if (s == nullptr || file == juce::File() || ! file.existsAsFile())
        return "Unknown error";

    // The counter is an unsigned 32-bit value that wraps. The later subtraction stays right across
    // the wrap: a start of 4294967290 and an end of 4 give 10 ms.
    const auto start = juce::Time::getMillisecondCounter();
    juce::String error;
    auto tree = s->importSfzFile (file, error);

    if (tree.isValid())
        tree.setProperty ("ID", "CustomSFZ", nullptr);

    // A long import does not end the script: the time spent goes onto its time-out.
    if (auto* engine = api_owner::getEngine (getOwnerProcessor()))
        engine->extendTimeout ((int) (juce::Time::getMillisecondCounter() - start));

    // The import's own message wins over the tree, even if a tree was made. Both returns come
    // after the time-out was extended, so a failed import gives its time back as well.
    if (error.isNotEmpty())
        return error;

    if (! tree.isValid())
        return "No sample content";

    // The order matters: the new map is loaded first, then the preload sizes and voice buffers are
    // brought in line with its samples.
    s->killAllVoicesAndCall ([tree] (ScriptableSampler& target) {
        target.loadUnsavedSampleMap (tree);
        target.refreshPreloadSizes();
        target.reallocateVoiceBuffers (false);
        return true;
    });

    return {};
}

bool Sampler::saveCurrentSampleMap (juce::String)
{
    // This system writes no sample-map file; an existing file stays as it is.
    if (getSampler() == nullptr)
        reportNoSampler (Method::saveCurrentSampleMap);

    return false;
}

juce::var Sampler::parseSampleFile (juce::var sampleFile)
{
    auto* s = samplerOrReport (Method::parseSampleFile);

    if (s == nullptr)
        return {};

    const auto file = fileFromScriptValue (sampleFile);

    if (file == juce::File())
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "not a valid file input");

    const auto tree = s->parseSampleFile (file);

    if (! tree.isValid())
        return {};

    // A flat copy of the tree's own properties; child trees are not carried over. Nothing returns
    // between this allocation and the var below that takes the object over.
    auto* object = new juce::DynamicObject();

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        object->setProperty (name, tree[name]);
    }

    return juce::var (object);
}

juce::var Sampler::importSamples (juce::var, bool)
{
    // Importing files into a sample map is not part of this system.
    return {};
}

bool Sampler::clearSampleMap()
{
    auto* s = samplerOrReport (Method::clearSampleMap);

    if (s == nullptr)
        return false;

    // The true returned below says that the job was handed over, not that the map is already
    // empty.
    s->killAllVoicesAndCall ([] (ScriptableSampler& target) {
        target.clearSampleMap();
        return true;
    });

    return true;
}

// Builds a map tree from an array with one object per sample. A value that is no array gives an
// invalid tree, which callers test for, while an empty array gives a valid map without samples.
juce::ValueTree Sampler::convertJsonToSampleMap (const juce::var& jsonSampleMap)
{
    auto* list = jsonSampleMap.getArray();

    if (list == nullptr)
        return {};

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "CustomJSON", nullptr);
    map.setProperty ("SaveMode", 0, nullptr);
    map.setProperty ("RRGroupAmount", 1, nullptr);
    map.setProperty ("MicPositions", ";", nullptr);

    for (const auto& element : *list)
    {
        juce::ValueTree sample ("sample");

        // The properties are copied under their own names without a check. An element that is no
        // object still gives a sample, made of the defaults below alone.
        if (auto* object = element.getDynamicObject())
            for (const auto& nv : object->getProperties())
                sample.setProperty (nv.name, nv.value, nullptr);

        static const std::pair<const char*, int> defaults[] = { { "LoVel", 0 }, { "HiVel", 127 }, { "LoKey", 0 },
                                                                { "HiKey", 127 }, { "Root", 64 }, { "RRGroup", 1 } };

        // Fills gaps without overwriting. An element with FileName "a.wav" and Root 60 keeps Root
        // 60 and gets LoKey 0, HiKey 127, LoVel 0, HiVel 127 and RRGroup 1.
        for (auto [id, value] : defaults)
            if (! sample.hasProperty (id))
                sample.setProperty (id, value, nullptr);

        map.appendChild (sample, nullptr);
    }

    return map;
}

// Stops at the first sample outside the folder, so one call reports one name, and the whole map is
// then refused. A map without samples passes, but without a main controller nothing does.
bool Sampler::samplesStayInSampleFolder (const juce::ValueTree& map) const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
        return false;

    // The names resolve as the sound pool resolves them when it loads the samples.
    const auto folder = mc->getFrontendHandler().getSubDirectory (FileHandlerBase::Samples);
    auto& host = mc->getSampleManager().getModulatorSamplerSoundPool().getHost();

    for (const auto& sample : map)
    {
        const auto name = sample["FileName"].toString();
        const auto file = PoolReference (&host, name, FileHandlerBase::Samples).getFile();

        // An empty folder means there is no place to compare with, so a sample is then refused
        // wherever its file lies.
        if (folder == juce::File() || ! file.isAChildOf (folder))
        {
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "the sample " + name + " is not in the sample folder");
            return false;
        }
    }

    return true;
}

void Sampler::loadSampleMapFromJSON (juce::var jsonSampleMap)
{
    auto* s = samplerOrReport (Method::loadSampleMapFromJSON);

    if (s == nullptr)
        return;

    // The count is tested before the conversion, so an oversized array costs no tree. An array of
    // exactly maxJsonSamples elements is still accepted.
    if (auto* list = jsonSampleMap.getArray(); list != nullptr && list->size() > maxJsonSamples)
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "too many samples (limit " + juce::String (maxJsonSamples) + ")");
        return;
    }

    const auto tree = convertJsonToSampleMap (jsonSampleMap);

    // Script-given file names may only name samples below the project's sample folder.
    if (! tree.isValid() || ! samplesStayInSampleFolder (tree))
        return;

    s->killAllVoicesAndCall ([tree] (ScriptableSampler& target) {
        target.loadUnsavedSampleMap (tree);
        return true;
    });
}

// Counterpart of expandSampleMap. JUCE's own text form is used, which starts with the byte count
// and a dot, so a 300-byte block begins with "300."; general Base64 tools do not read it. A failed
// compression gives an empty string.
juce::String Sampler::compressSampleMap (const juce::ValueTree& map)
{
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    juce::MemoryBlock bytes;

    if (compressor.compress (map, bytes).failed())
        return {};

    return bytes.toBase64Encoding();
}

// result is assigned at the very end, so on a failure the caller's tree keeps its earlier content
// and the returned message says which step failed.
juce::Result Sampler::expandSampleMap (const juce::String& b64, juce::ValueTree& result)
{
    juce::MemoryBlock bytes;
    // The size limit is given to the decoder itself, so it applies before there is anything to
    // expand.
    auto r = BoundedBase64::decode (b64, bytes, zstd::defaultExpansionLimit);

    if (r.failed())
        return r;

    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    juce::ValueTree tree;
    r = compressor.expand (bytes, tree);

    if (r.failed())
        return r;

    // Well-formed data can still hold some other tree. The type name is the one
    // convertJsonToSampleMap gives its maps, so text made by getAudioWaveformContentAsBase64
    // passes this test.
    if (! tree.hasType ("samplemap"))
        return juce::Result::fail ("not a sample map");

    result = tree;
    return juce::Result::ok();
}

void Sampler::loadSampleMapFromBase64 (juce::String b64)
{
    auto* s = samplerOrReport (Method::loadSampleMapFromBase64);

    if (s == nullptr)
        return;

    // Decoded and expanded first: a text that is no sample map leaves the map as it is.
    juce::ValueTree tree;

    if (const auto r = expandSampleMap (b64, tree); r.failed())
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "loadSampleMapFromBase64: " + r.getErrorMessage());
        return;
    }

    s->killAllVoicesAndCall ([tree] (ScriptableSampler& target) {
        target.loadUnsavedSampleMap (tree);
        return true;
    });
}

juce::String Sampler::getSampleMapAsBase64()
{
    auto* s = samplerOrReport (Method::getSampleMapAsBase64);

    if (s == nullptr)
        return {};

    // The compression works on a copy, not on the tree the sampler is using. An invalid copy gives
    // an empty string.
    const auto copy = s->copySampleMapTree();
    return copy.isValid() ? compressSampleMap (copy) : juce::String();
}

juce::String Sampler::getAudioWaveformContentAsBase64 (juce::var presetObj)
{
    // A value without a "data" property gives an empty path here. The list then stays empty, and
    // the result is the text of a map without samples, not an empty string.
    const auto path = presetObj.getProperty ("data", "").toString();
    juce::Array<juce::var> list;

    if (juce::File::isAbsolutePath (path))
    {
        const auto rangeStart = api_wrapper::toIntSaturating (presetObj.getProperty ("rangeStart", 0));
        const auto rangeEnd = api_wrapper::toIntSaturating (presetObj.getProperty ("rangeEnd", 0));
        // The sampler is tested first so that parseSampleFile does not report its own method name
        // for this call. Without a sampler, or with a file that cannot be parsed, the list gets an
        // undefined element, which becomes a sample with default values.
        auto parsed = getSampler() != nullptr ? parseSampleFile (path) : juce::var();

        if (auto* object = parsed.getDynamicObject())
        {
            // Zero counts as not given and leaves the parsed value. With rangeStart 0 and rangeEnd
            // 44100, SampleStart stays as parsed and SampleEnd becomes 44100.
            if (rangeStart != 0)
                object->setProperty ("SampleStart", rangeStart);

            if (rangeEnd != 0)
                object->setProperty ("SampleEnd", rangeEnd);
        }

        list.add (parsed);
    }

    return compressSampleMap (convertJsonToSampleMap (list));
}

//==============================================================================
// Time stretching and release start

void Sampler::setTimestretchRatio (double newRatio)
{
    if (auto* s = samplerOrReport (Method::setTimestretchRatio))
        s->setTimestretchRatio (newRatio);
}

void Sampler::setTimestretchOptions (juce::var newOptions)
{
    auto* s = samplerOrReport (Method::setTimestretchOptions);

    if (s == nullptr)
        return;

    // Starts from fresh options and not from the sampler's current ones, so a script that wants to
    // change one field should read the options first and pass them all back. Anything but an
    // object is treated as an empty object.
    TimestretchOptions options;
    options.fromJSON (newOptions.isObject() ? newOptions : juce::var (new juce::DynamicObject()));
    s->setTimestretchOptions (options);
}

juce::var Sampler::getTimestretchOptions()
{
    auto* s = samplerOrReport (Method::getTimestretchOptions);
    return s != nullptr ? s->getTimestretchOptions().toJSON() : juce::var();
}

juce::var Sampler::getReleaseStartOptions()
{
    auto* s = samplerOrReport (Method::getReleaseStartOptions);

    if (s == nullptr)
        return {};

    const auto options = s->getReleaseStartOptions();
    // A sampler that has no options set answers with a default-constructed set, so the script gets
    // an object with readable fields either way.
    return options != nullptr ? options->options.toJSON() : StreamingHelpers::ReleaseStartOptions().toJSON();
}

void Sampler::setReleaseStartOptions (juce::var newOptions)
{
    auto* s = samplerOrReport (Method::setReleaseStartOptions);

    if (s == nullptr)
        return;

    // A new shared object is built and handed over complete, so options that the sampler already
    // holds are not changed while something reads them.
    StreamingHelpers::SharedReleaseStartOptions::Ptr options (new StreamingHelpers::SharedReleaseStartOptions());
    // This has to come before fromJSON: it sets the value for a script that leaves the field out,
    // and after it would overwrite what the script gave.
    options->options.useAscendingZeroCrossing = false;
    options->options.fromJSON (newOptions.isObject() ? newOptions : juce::var (new juce::DynamicObject()));
    s->setReleaseStartOptions (options);
}

} // namespace quor::ScriptingApi
