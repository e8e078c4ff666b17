#include "scripting/api_objects/ScriptingApiSampler.h"

#include "core/processors/Processor.h"
#include "core/processors/RoundRobinGroups.h"
#include "scripting/api_objects/ApiMethodWrapper.h"

#include <utility>

namespace quor::ScriptingApi
{

using api_wrapper::Fallback;

namespace
{
/** The methods of a Sampler object without a sampler module: each returns its fallback and
    sends its soft-error text, located at the call, to the console. Kept in registration order. */
struct UnboundMethod
{
    const char* name;
    int numArgs;
    Fallback result;
    const char* text;
};

constexpr UnboundMethod unboundMethods[] = {
    { "enableRoundRobin", 1, Fallback::undefinedValue, "enableRoundRobin() only works with Samplers." },
    { "setActiveGroup", 1, Fallback::undefinedValue, "setActiveGroup() only works with Samplers." },
    { "getActiveRRGroup", 0, Fallback::minusOne, "getActiveRRGroup() only works with Samplers." },
    { "setActiveGroupForEventId", 2, Fallback::undefinedValue, "setActiveGroup() only works with Samplers." },
    { "getActiveRRGroupForEventId", 1, Fallback::minusOne, "getActiveRRGroup() only works with Samplers." },
    { "setMultiGroupIndexForEventId", 3, Fallback::undefinedValue, "setActiveGroup() only works with Samplers." },
    { "setRRGroupVolume", 2, Fallback::undefinedValue, "setRRGroupVolume() only works with Samplers." },
    { "setMultiGroupIndex", 2, Fallback::undefinedValue, "setActiveGroup() only works with Samplers." },
    { "getRRGroupsForMessage", 2, Fallback::emptyArray, "getRRGroupsForMessage() only works with Samplers." },
    { "refreshRRMap", 0, Fallback::undefinedValue, "refreshRRMap() only works with Samplers." },
    { "selectSounds", 1, Fallback::undefinedValue, "selectSounds() only works with Samplers." },
    { "getNumSelectedSounds", 0, Fallback::zero, "getNumSelectedSounds() only works with Samplers." },
    { "setSoundPropertyForSelection", 2, Fallback::undefinedValue, "setSoundsProperty() only works with Samplers." },
    { "setSoundPropertyForAllSamples", 2, Fallback::undefinedValue, "setSoundsProperty() only works with Samplers." },
    { "getSoundProperty", 2, Fallback::voidValue, "getSoundProperty() only works with Samplers." },
    { "setSoundProperty", 3, Fallback::undefinedValue, "setSoundProperty() only works with Samplers." },
    { "purgeMicPosition", 2, Fallback::undefinedValue, "purgeMicPosition() only works with Samplers." },
    { "purgeSampleSelection", 1, Fallback::undefinedValue, "purgeSampleSelection() only works with Samplers." },
    { "getMicPositionName", 1, Fallback::emptyString, "getMicPositionName() only works with Samplers." },
    { "getNumMicPositions", 0, Fallback::zero, "getNumMicPositions() only works with Samplers." },
    { "isMicPositionPurged", 1, Fallback::falseValue, "isMicPositionPurged() only works with Samplers." },
    { "refreshInterface", 0, Fallback::undefinedValue, "refreshInterface() only works with Samplers." },
    { "loadSampleMap", 1, Fallback::undefinedValue, "loadSampleMap() only works with Samplers." },
    { "getCurrentSampleMapId", 0, Fallback::emptyString, "getCurrentSampleMapId() only works with Samplers." },
    { "getSampleMapList", 0, Fallback::emptyArray, "getSampleMapList() only works with Samplers." },
    { "getNumAttributes", 0, Fallback::zero, "getNumAttributes() only works with Samplers." },
    { "getAttribute", 1, Fallback::voidValue, "getAttribute() only works with Samplers." },
    { "getAttributeId", 1, Fallback::emptyString, "getAttributeId() only works with Samplers." },
    { "getAttributeIndex", 1, Fallback::minusOne, "getAttributeIndex() only works with Samplers." },
    { "setAttribute", 2, Fallback::undefinedValue, "setAttribute() only works with Samplers." },
    { "isNoteNumberMapped", 1, Fallback::falseValue, "isNoteNumberMapped() only works with Samplers." },
    { "loadSampleForAnalysis", 1, Fallback::voidValue, "loadSampleForAnalysis() only works with Samplers." },
    { "loadSfzFile", 1, Fallback::voidValue, "loadSfzFile() only works with Samplers." },
    { "setUseStaticMatrix", 1, Fallback::undefinedValue, "setAttribute() only works with Samplers." },
    { "setSortByRRGroup", 1, Fallback::undefinedValue, "setSortByRRGroup() only works with Samplers." },
    { "createSelection", 1, Fallback::voidValue, "createSelection() only works with Samplers." },
    { "createSelectionFromIndexes", 1, Fallback::voidValue, "selectSounds() only works with Samplers." },
    { "createSelectionWithFilter", 1, Fallback::voidValue, "createSelectionWithFilter() only works with Samplers." },
    { "createListFromGUISelection", 0, Fallback::voidValue, "createListFromGUISelection() only works with Samplers." },
    { "createListFromScriptSelection", 0, Fallback::voidValue, "createListFromScriptSelection() only works with Samplers." },
    { "saveCurrentSampleMap", 1, Fallback::undefinedValue, "setAttribute() only works with Samplers." },
    { "parseSampleFile", 1, Fallback::voidValue, "Invalid sampler call" },
    { "importSamples", 2, Fallback::voidValue, "importSamples() only works with Samplers." },
    { "clearSampleMap", 0, Fallback::undefinedValue, "clear() only works with Samplers." },
    { "setGUISelection", 2, Fallback::undefinedValue, "setGUISelection() only works with Samplers." },
    { "loadSampleMapFromJSON", 1, Fallback::undefinedValue, "Invalid sampler call" },
    { "loadSampleMapFromBase64", 1, Fallback::undefinedValue, "Invalid sampler call" },
    { "getSampleMapAsBase64", 0, Fallback::emptyString, "Invalid sampler call" },
    { "getAudioWaveformContentAsBase64", 1, Fallback::emptyString, "getAudioWaveformContentAsBase64() only works with Samplers." },
    { "setTimestretchRatio", 1, Fallback::undefinedValue, "Invalid sampler call" },
    { "setTimestretchOptions", 1, Fallback::undefinedValue, "Invalid sampler call" },
    { "getTimestretchOptions", 0, Fallback::voidValue, "Invalid sampler call" },
    { "getReleaseStartOptions", 0, Fallback::voidValue, "Invalid sampler call" },
    { "setReleaseStartOptions", 1, Fallback::undefinedValue, "Invalid sampler call" },
};

constexpr int numUnboundMethods = (int) (sizeof (unboundMethods) / sizeof (unboundMethods[0]));

template <int I>
juce::var callUnbound (ApiClass* o)
{
    static_cast<Sampler*> (o)->reportSoftError (ScriptSoftError::Id::text, 0, 0, unboundMethods[I].text);
    return api_wrapper::makeFallbackValue (unboundMethods[I].result);
}

template <int I> juce::var unbound0 (ApiClass* o) { return callUnbound<I> (o); }
template <int I> juce::var unbound1 (ApiClass* o, juce::var) { return callUnbound<I> (o); }
template <int I> juce::var unbound2 (ApiClass* o, juce::var, juce::var) { return callUnbound<I> (o); }
template <int I> juce::var unbound3 (ApiClass* o, juce::var, juce::var, juce::var) { return callUnbound<I> (o); }

template <int I>
void addUnbound (ApiClass& target)
{
    const juce::Identifier id (unboundMethods[I].name);

    switch (unboundMethods[I].numArgs)
    {
        case 0: target.addFunction (id, &unbound0<I>); break;
        case 1: target.addFunction1 (id, &unbound1<I>); break;
        case 2: target.addFunction2 (id, &unbound2<I>); break;
        default: target.addFunction3 (id, &unbound3<I>); break;
    }
}

// The bound group methods, at their places in the table (0, 1, 2).
juce::var boundEnableRoundRobin (ApiClass* o, juce::var v) { static_cast<Sampler*> (o)->enableRoundRobin ((bool) v); return juce::var::undefined(); }
juce::var boundSetActiveGroup (ApiClass* o, juce::var v) { static_cast<Sampler*> (o)->setActiveGroup ((int) v); return juce::var::undefined(); }
juce::var boundGetActiveRRGroup (ApiClass* o) { return static_cast<Sampler*> (o)->getActiveRRGroup(); }

template <int I>
void addMethod (ApiClass& target, bool hasGroups)
{
    if (hasGroups)
    {
        if constexpr (I == 0) { target.addFunction1 (unboundMethods[I].name, &boundEnableRoundRobin); return; }
        if constexpr (I == 1) { target.addFunction1 (unboundMethods[I].name, &boundSetActiveGroup); return; }
        if constexpr (I == 2) { target.addFunction (unboundMethods[I].name, &boundGetActiveRRGroup); return; }
    }

    addUnbound<I> (target);
}

template <int... I>
void addAllMethods (ApiClass& target, bool hasGroups, std::integer_sequence<int, I...>)
{
    (addMethod<I> (target, hasGroups), ...);
}
} // namespace

Sampler::Sampler (ProcessorWithScriptingContent* owner, Processor* samplerModule)
    : ConstScriptingObject (owner, 25),
      sampler (samplerModule)
{
    addConstant ("FileName", 1);
    addConstant ("Root", 2);
    addConstant ("HiKey", 3);
    addConstant ("LoKey", 4);
    addConstant ("LoVel", 5);
    addConstant ("HiVel", 6);
    addConstant ("RRGroup", 7);
    addConstant ("Volume", 8);
    addConstant ("Pan", 9);
    addConstant ("Normalized", 10);
    addConstant ("Pitch", 11);
    addConstant ("SampleStart", 12);
    addConstant ("SampleEnd", 13);
    addConstant ("SampleStartMod", 14);
    addConstant ("LoopStart", 15);
    addConstant ("LoopEnd", 16);
    addConstant ("LoopXFade", 17);
    addConstant ("LoopEnabled", 18);
    addConstant ("ReleaseStart", 19);
    addConstant ("LowerVelocityXFade", 20);
    addConstant ("UpperVelocityXFade", 21);
    addConstant ("SampleState", 22);
    addConstant ("Reversed", 23);
    addConstant ("NumQuarters", 24);

    groups = dynamic_cast<RoundRobinGroups*> (samplerModule);
    addAllMethods (*this, groups != nullptr, std::make_integer_sequence<int, numUnboundMethods> {});
}

Sampler::~Sampler() = default;

RoundRobinGroups* Sampler::getRoundRobinGroups() const
{
    return sampler.get() != nullptr ? groups : nullptr;
}

void Sampler::enableRoundRobin (bool shouldUseRoundRobin)
{
    if (auto* g = getRoundRobinGroups())
        g->enableRoundRobin (shouldUseRoundRobin);
    else
        reportSoftError (ScriptSoftError::Id::text, 0, 0, unboundMethods[0].text);
}

void Sampler::setActiveGroup (int activeGroupIndex)
{
    auto* g = getRoundRobinGroups();

    if (g == nullptr)
        reportSoftError (ScriptSoftError::Id::text, 0, 0, unboundMethods[1].text);
    else if (g->isRoundRobinEnabled())
        reportSoftError (ScriptSoftError::Id::roundRobinNotDisabled);
    else if (! g->setActiveGroup (activeGroupIndex))
        reportSoftError (ScriptSoftError::Id::invalidGroupIndex, activeGroupIndex);
}

int Sampler::getActiveRRGroup() const
{
    if (auto* g = getRoundRobinGroups())
        return g->getActiveRRGroup();

    reportSoftError (ScriptSoftError::Id::text, 0, 0, unboundMethods[2].text);
    return -1;
}

} // namespace quor::ScriptingApi
