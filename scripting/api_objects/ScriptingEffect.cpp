/*
 * Gives scripts a handle to one effect module. The constructor binds each script-visible name to a
 * member function, and the two queries defined here read the module's live state. Both run
 * checkValid first, because the module can go away while a script still holds the handle, and then
 * return a neutral value. FilterModeObject stands apart: it carries constants and needs no module.
 */
#include "scripting/api_objects/ScriptingEffect.h"

#include "core/processors/EffectProcessor.h"
#include "scripting/api_objects/ApiMethodWrapper.h"

namespace quor::ScriptingObjects
{

// Only isSuspended and getCurrentLevel belong to this class; the other bound methods are
// inherited. A method without a line here cannot be called by its name from a script.
ScriptingEffect::ScriptingEffect (ProcessorWithScriptingContent* owner, EffectProcessor* effect)
    : ScriptModuleReferenceBase (owner, effect, "Invalid Effect")
{
    using S = ScriptingEffect;
    api_wrapper::add<&S::getId> (*this, "getId");
    api_wrapper::add<&S::setAttribute> (*this, "setAttribute");
    api_wrapper::add<&S::setBypassed> (*this, "setBypassed");
    api_wrapper::add<&S::getAttribute> (*this, "getAttribute");
    api_wrapper::add<&S::getAttributeId> (*this, "getAttributeId");
    api_wrapper::add<&S::getAttributeIndex> (*this, "getAttributeIndex");
    api_wrapper::add<&S::isBypassed> (*this, "isBypassed");
    api_wrapper::add<&S::isSuspended> (*this, "isSuspended");
    api_wrapper::add<&S::getCurrentLevel> (*this, "getCurrentLevel");
    api_wrapper::add<&S::exportState> (*this, "exportState");
    api_wrapper::add<&S::restoreState> (*this, "restoreState");
    api_wrapper::add<&S::restoreScriptControls> (*this, "restoreScriptControls");
    api_wrapper::add<&S::exportScriptControls> (*this, "exportScriptControls");
    api_wrapper::add<&S::getNumAttributes> (*this, "getNumAttributes");
    api_wrapper::add<&S::addModulator> (*this, "addModulator");
    api_wrapper::add<&S::getModulatorChain> (*this, "getModulatorChain");
    api_wrapper::add<&S::addGlobalModulator> (*this, "addGlobalModulator");
    api_wrapper::add<&S::addStaticGlobalModulator> (*this, "addStaticGlobalModulator");
}

ScriptingEffect::~ScriptingEffect() = default;

bool ScriptingEffect::isSuspended() const
{
    if (! checkValid())
        return false;

    // Both conditions must hold: an effect that is not set to suspend on silence reports false
    // here, whatever its current state.
    auto* fx = dynamic_cast<EffectProcessor*> (module.get());
    return fx != nullptr && fx->isSuspendedOnSilence() && fx->isCurrentlySuspended();
}

double ScriptingEffect::getCurrentLevel (bool leftChannel) const
{
    if (! checkValid())
        return 0.0;

    // The values are read from the module at each call, so a script that wants to follow the level
    // has to poll.
    const auto& v = module->getDisplayValues();
    return (double) (leftChannel ? v.outL : v.outR);
}

//==============================================================================
ScriptingEffect::FilterModeObject::FilterModeObject (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 18)
{
    static const char* const names[] = { "LowPass", "HighPass", "LowShelf", "HighShelf", "Peak", "ResoLow",
                                         "StateVariableLP", "StateVariableHP", "MoogLP", "OnePoleLowPass",
                                         "OnePoleHighPass", "StateVariablePeak", "StateVariableNotch",
                                         "StateVariableBandPass", "Allpass", "LadderFourPoleLP",
                                         "LadderFourPoleHP", "RingMod" };

    // The position in the table is the constant's value, so LowPass is 0 and RingMod is 17.
    // Reordering the names changes what stored script values mean, and a new name needs both
    // counts of 18 raised.
    for (int i = 0; i < 18; ++i)
        addConstant (names[i], i);
}

} // namespace quor::ScriptingObjects
