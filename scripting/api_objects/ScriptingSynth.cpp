/*
 * Gives scripts a reference to a sound generator and hands out further references made from it:
 * child synths, a Sampler and a routing matrix. The module pointer and the validity check come
 * from ScriptModuleReferenceBase, as do the registered methods that the class does not declare
 * itself. Failed lookups mostly return an object without a module, so a script gets something it
 * can hold and test.
 */
#include "scripting/api_objects/ScriptingSynth.h"

#include "core/processors/Chain.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/RoundRobinGroups.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptRoutingMatrix.h"
#include "scripting/api_objects/ScriptingApiSampler.h"

namespace quor::ScriptingObjects
{

ScriptingSynth::ScriptingSynth (ProcessorWithScriptingContent* owner, ModulatorSynth* synth)
    : ScriptModuleReferenceBase (owner, synth, "Invalid ChildSynth")
{
    using S = ScriptingSynth;
    api_wrapper::add<&S::getId> (*this, "getId");
    api_wrapper::add<&S::setAttribute> (*this, "setAttribute");
    api_wrapper::add<&S::getAttribute> (*this, "getAttribute");
    api_wrapper::add<&S::getAttributeId> (*this, "getAttributeId");
    api_wrapper::add<&S::getAttributeIndex> (*this, "getAttributeIndex");
    api_wrapper::add<&S::setBypassed> (*this, "setBypassed");
    api_wrapper::add<&S::isBypassed> (*this, "isBypassed");
    api_wrapper::add<&S::getChildSynthByIndex> (*this, "getChildSynthByIndex");
    api_wrapper::add<&S::getCurrentLevel> (*this, "getCurrentLevel");
    api_wrapper::add<&S::exportState> (*this, "exportState");
    api_wrapper::add<&S::restoreState> (*this, "restoreState");
    api_wrapper::add<&S::getNumAttributes> (*this, "getNumAttributes");
    api_wrapper::add<&S::addModulator> (*this, "addModulator");
    api_wrapper::add<&S::getModulatorChain> (*this, "getModulatorChain");
    api_wrapper::add<&S::addGlobalModulator> (*this, "addGlobalModulator");
    api_wrapper::add<&S::addStaticGlobalModulator> (*this, "addStaticGlobalModulator");
    api_wrapper::add<&S::asSampler> (*this, "asSampler");
    api_wrapper::add<&S::getRoutingMatrix> (*this, "getRoutingMatrix");
}

ScriptingSynth::~ScriptingSynth() = default;

juce::String ScriptingSynth::getDebugValue() const
{
    auto* s = dynamic_cast<ModulatorSynth*> (module.get());
    // The cast also gives null when the module is gone, which then shows as "0 voices".
    return juce::String (s != nullptr ? s->getNumActiveVoices() : 0) + " voices";
}

juce::var ScriptingSynth::getChildSynthByIndex (int index)
{
    auto* owner = getOwnerProcessor();

    // Child references can be made only while the owner allows new objects, which the report names
    // as onInit. A later call is reported and gets a reference without a module.
    if (! api_owner::objectsCanBeCreated (owner))
    {
        reportIllegalCall ("getChildSynth()", "onInit");
        return juce::var (new ScriptingSynth (owner, nullptr));
    }

    ModulatorSynth* child = nullptr;

    // The index counts all processors of the container's handler. A module that is no container,
    // an index out of range and a child that is no ModulatorSynth all leave child null.
    if (auto* chain = dynamic_cast<Chain*> (module.get()))
        if (juce::isPositiveAndBelow (index, chain->getHandler()->getNumProcessors()))
            child = dynamic_cast<ModulatorSynth*> (chain->getHandler()->getProcessor (index));

    return juce::var (new ScriptingSynth (owner, child));
}

double ScriptingSynth::getCurrentLevel (bool leftChannel) const
{
    if (! checkValid())
        return 0.0;

    // These are the module's last display values, so the result is a meter reading and not a
    // measurement made by this call.
    const auto& v = module->getDisplayValues();
    return (double) (leftChannel ? v.outL : v.outR);
}

juce::var ScriptingSynth::asSampler()
{
    if (! checkValid())
        return juce::var (new ScriptingApi::Sampler (getOwnerProcessor(), nullptr));

    // A module with round-robin groups (the streaming sampler) answers a bound Sampler.
    if (dynamic_cast<RoundRobinGroups*> (module.get()) != nullptr)
        return juce::var (new ScriptingApi::Sampler (getOwnerProcessor(), module.get()));

    juce::Logger::writeToLog ("asSampler: " + module->getId() + " is not a sampler");
    return {};
}

juce::var ScriptingSynth::getRoutingMatrix()
{
    // There is no validity check here: the matrix is created even when the module is null.
    return juce::var (new ScriptRoutingMatrix (getOwnerProcessor(), module.get()));
}

} // namespace quor::ScriptingObjects
