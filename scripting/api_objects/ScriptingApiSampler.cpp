#include "scripting/api_objects/ScriptingApiSampler.h"

#include "core/processors/Processor.h"
#include "scripting/api_objects/ApiMethodWrapper.h"

namespace quor::ScriptingApi
{

using api_wrapper::addFallback;
using api_wrapper::Fallback;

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

    addFallback (*this, "enableRoundRobin", 1, Fallback::undefinedValue);
    addFallback (*this, "setActiveGroup", 1, Fallback::undefinedValue);
    addFallback (*this, "getActiveRRGroup", 0, Fallback::minusOne);
    addFallback (*this, "setActiveGroupForEventId", 2, Fallback::undefinedValue);
    addFallback (*this, "getActiveRRGroupForEventId", 1, Fallback::minusOne);
    addFallback (*this, "setMultiGroupIndexForEventId", 3, Fallback::undefinedValue);
    addFallback (*this, "setRRGroupVolume", 2, Fallback::undefinedValue);
    addFallback (*this, "setMultiGroupIndex", 2, Fallback::undefinedValue);
    addFallback (*this, "getRRGroupsForMessage", 2, Fallback::emptyArray);
    addFallback (*this, "refreshRRMap", 0, Fallback::undefinedValue);
    addFallback (*this, "selectSounds", 1, Fallback::undefinedValue);
    addFallback (*this, "getNumSelectedSounds", 0, Fallback::zero);
    addFallback (*this, "setSoundPropertyForSelection", 2, Fallback::undefinedValue);
    addFallback (*this, "setSoundPropertyForAllSamples", 2, Fallback::undefinedValue);
    addFallback (*this, "getSoundProperty", 2, Fallback::voidValue);
    addFallback (*this, "setSoundProperty", 3, Fallback::undefinedValue);
    addFallback (*this, "purgeMicPosition", 2, Fallback::undefinedValue);
    addFallback (*this, "purgeSampleSelection", 1, Fallback::undefinedValue);
    addFallback (*this, "getMicPositionName", 1, Fallback::emptyString);
    addFallback (*this, "getNumMicPositions", 0, Fallback::zero);
    addFallback (*this, "isMicPositionPurged", 1, Fallback::falseValue);
    addFallback (*this, "refreshInterface", 0, Fallback::undefinedValue);
    addFallback (*this, "loadSampleMap", 1, Fallback::undefinedValue);
    addFallback (*this, "getCurrentSampleMapId", 0, Fallback::emptyString);
    addFallback (*this, "getSampleMapList", 0, Fallback::emptyArray);
    addFallback (*this, "getNumAttributes", 0, Fallback::zero);
    addFallback (*this, "getAttribute", 1, Fallback::voidValue);
    addFallback (*this, "getAttributeId", 1, Fallback::emptyString);
    addFallback (*this, "getAttributeIndex", 1, Fallback::minusOne);
    addFallback (*this, "setAttribute", 2, Fallback::undefinedValue);
    addFallback (*this, "isNoteNumberMapped", 1, Fallback::falseValue);
    addFallback (*this, "loadSampleForAnalysis", 1, Fallback::voidValue);
    addFallback (*this, "loadSfzFile", 1, Fallback::voidValue);
    addFallback (*this, "setUseStaticMatrix", 1, Fallback::undefinedValue);
    addFallback (*this, "setSortByRRGroup", 1, Fallback::undefinedValue);
    addFallback (*this, "createSelection", 1, Fallback::voidValue);
    addFallback (*this, "createSelectionFromIndexes", 1, Fallback::voidValue);
    addFallback (*this, "createSelectionWithFilter", 1, Fallback::voidValue);
    addFallback (*this, "createListFromGUISelection", 0, Fallback::voidValue);
    addFallback (*this, "createListFromScriptSelection", 0, Fallback::voidValue);
    addFallback (*this, "saveCurrentSampleMap", 1, Fallback::undefinedValue);
    addFallback (*this, "parseSampleFile", 1, Fallback::voidValue);
    addFallback (*this, "importSamples", 2, Fallback::voidValue);
    addFallback (*this, "clearSampleMap", 0, Fallback::undefinedValue);
    addFallback (*this, "setGUISelection", 2, Fallback::undefinedValue);
    addFallback (*this, "loadSampleMapFromJSON", 1, Fallback::undefinedValue);
    addFallback (*this, "loadSampleMapFromBase64", 1, Fallback::undefinedValue);
    addFallback (*this, "getSampleMapAsBase64", 0, Fallback::emptyString);
    addFallback (*this, "getAudioWaveformContentAsBase64", 1, Fallback::emptyString);
    addFallback (*this, "setTimestretchRatio", 1, Fallback::undefinedValue);
    addFallback (*this, "setTimestretchOptions", 1, Fallback::undefinedValue);
    addFallback (*this, "getTimestretchOptions", 0, Fallback::voidValue);
    addFallback (*this, "getReleaseStartOptions", 0, Fallback::voidValue);
    addFallback (*this, "setReleaseStartOptions", 1, Fallback::undefinedValue);
}

Sampler::~Sampler() = default;

} // namespace quor::ScriptingApi
