/*
 * Gives scripts control over one modulator: intensity, polarity, level readout, table view,
 * global-modulator connections and attributes by subscript. The module is held as a generic
 * processor, so methods first check that it still exists and then cast it to the interface they
 * need, with a neutral result when the cast fails. Intensities pass through limitIntensity() on
 * the way in, and getIntensity() reverses its pitch scaling on the way out.
 */
#include "scripting/api_objects/ScriptingModulator.h"
#include "scripting_base/api/ScriptMethodError.h"

#include "core/main_controller/MainController.h"
#include "core/processors/GlobalModulator.h"
#include "core/processors/LookupTableProcessor.h"
#include "core/processors/Modulation.h"
#include "core/processors/Modulator.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ScriptingDataProcessors.h"

#include <cmath>

namespace quor::ScriptingObjects
{

ScriptingModulator::ScriptingModulator (ProcessorWithScriptingContent* owner, Modulator* modulator)
    : ScriptModuleReferenceBase (owner, modulator, "Invalid Modulator")
{
    using S = ScriptingModulator;
    api_wrapper::add<&S::getId> (*this, "getId");
    api_wrapper::add<&S::getType> (*this, "getType");
    api_wrapper::add<&S::setAttribute> (*this, "setAttribute");
    api_wrapper::add<&S::setBypassed> (*this, "setBypassed");
    api_wrapper::add<&S::isBypassed> (*this, "isBypassed");
    api_wrapper::add<&S::setIntensity> (*this, "setIntensity");
    api_wrapper::add<&S::getIntensity> (*this, "getIntensity");
    api_wrapper::add<&S::setIsBipolar> (*this, "setIsBipolar");
    api_wrapper::add<&S::isBipolar> (*this, "isBipolar");
    api_wrapper::add<&S::getAttribute> (*this, "getAttribute");
    api_wrapper::add<&S::getAttributeId> (*this, "getAttributeId");
    api_wrapper::add<&S::getAttributeIndex> (*this, "getAttributeIndex");
    api_wrapper::add<&S::getCurrentLevel> (*this, "getCurrentLevel");
    api_wrapper::add<&S::exportState> (*this, "exportState");
    api_wrapper::add<&S::restoreState> (*this, "restoreState");
    api_wrapper::add<&S::getNumAttributes> (*this, "getNumAttributes");
    api_wrapper::add<&S::restoreScriptControls> (*this, "restoreScriptControls");
    api_wrapper::add<&S::exportScriptControls> (*this, "exportScriptControls");
    api_wrapper::add<&S::addModulator> (*this, "addModulator");
    api_wrapper::add<&S::getModulatorChain> (*this, "getModulatorChain");
    api_wrapper::add<&S::addGlobalModulator> (*this, "addGlobalModulator");
    api_wrapper::add<&S::addStaticGlobalModulator> (*this, "addStaticGlobalModulator");
    api_wrapper::add<&S::asTableProcessor> (*this, "asTableProcessor");
    api_wrapper::add<&S::connectToGlobalModulator> (*this, "connectToGlobalModulator");
    api_wrapper::add<&S::getGlobalModulatorId> (*this, "getGlobalModulatorId");
}

ScriptingModulator::~ScriptingModulator() = default;

// Null when the module is gone or has no Modulation interface, so callers must test the result
// even after checkValid().
Modulation* ScriptingModulator::getModulation() const
{
    return dynamic_cast<Modulation*> (module.get());
}

juce::String ScriptingModulator::getDebugValue() const
{
    // Tested directly, so a missing module shows its placeholder without entering
    // getCurrentLevel(). A live level has two decimals, for example 0.50.
    if (module.get() == nullptr)
        return "0.0";

    return juce::String (getCurrentLevel(), 2);
}

// Clamping comes before the pitch division, so the stored pitch value stays within -1...1: 24
// semitones are limited to 12 and give 1.0, while -6 gives -0.5. In gain mode a negative value
// becomes 0.
float ScriptingModulator::limitIntensity (int mode, float value) noexcept
{
    switch (mode)
    {
        case Modulation::GainMode:  return juce::jlimit (0.0f, 1.0f, value);
        case Modulation::PitchMode: return juce::jlimit (-12.0f, 12.0f, value) / 12.0f;
        default:                    return juce::jlimit (-1.0f, 1.0f, value);
    }
}

void ScriptingModulator::setIntensity (float newIntensity)
{
    if (! checkValid())
        return;

    auto* m = getModulation();

    // A module without intensity is skipped silently, before the value itself is looked at.
    if (m == nullptr)
        return;

    // The limits cannot catch NaN, because every comparison with it is false and it would pass
    // through jlimit unchanged. Infinities are rejected here too instead of being clamped.
    if (! std::isfinite (newIntensity))
    {
        raiseScriptError ("setIntensity: the intensity must be a finite number");
        return;
    }

    const auto limited = limitIntensity ((int) m->getMode(), newIntensity);
    auto* mc = module->getMainController();

    // The renderer reads the intensity and its ramp under the audio lock between blocks; a
    // script callback on the audio thread is the renderer itself and must not wait for it.
    if (mc->getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread)
    {
        m->setIntensity (limited);
        return;
    }

    // Taken only after validation and limiting, so the lock is held just for the write itself.
    const juce::ScopedLock sl (mc->getAudioLockSection());
    m->setIntensity (limited);
}

double ScriptingModulator::getIntensity() const
{
    if (! checkValid())
        return 0.0;

    auto* m = getModulation();

    if (m == nullptr)
        return 0.0;

    const float v = m->getIntensity();
    // Undoes the division by 12 from limitIntensity(), so a stored -0.5 reads as -6 semitones. The
    // other modes return the stored value as it is.
    return (double) (m->getMode() == Modulation::PitchMode ? v * 12.0f : v);
}

void ScriptingModulator::setIsBipolar (bool shouldBeBipolar)
{
    if (checkValid())
        if (auto* m = getModulation())
            m->setBipolar (shouldBeBipolar);
}

bool ScriptingModulator::isBipolar() const
{
    if (! checkValid())
        return false;

    auto* m = getModulation();
    // A module without the Modulation interface reads as not bipolar.
    return m != nullptr && m->isBipolar();
}

double ScriptingModulator::getCurrentLevel() const
{
    if (! checkValid())
        return 0.0;

    // Reads the left value of the module's display values, with no scaling by mode or intensity.
    return (double) module->getDisplayValues().outL;
}

juce::var ScriptingModulator::asTableProcessor()
{
    // A missing module still yields a table object, one that refers to no module, whereas an
    // existing module without a table yields undefined below. Scripts can therefore get either
    // result and must tell them apart.
    if (! checkValid())
        return juce::var (new ScriptingTableProcessor (getOwnerProcessor(), nullptr));

    if (dynamic_cast<LookupTableProcessor*> (module.get()) != nullptr)
        return juce::var (new ScriptingTableProcessor (getOwnerProcessor(), module.get()));

    return {};
}

bool ScriptingModulator::connectToGlobalModulator (juce::String globalModulationContainerId, juce::String modulatorId)
{
    if (! checkValid())
        return false;

    auto* receiver = dynamic_cast<GlobalModulator*> (module.get());

    if (receiver == nullptr)
    {
        raiseScriptError ("connectToGlobalModulator() only works with global modulators!");
        return false;
    }

    // The receiver takes both ids as one string joined by a colon: "Container" and "LFO" become
    // "Container:LFO".
    return receiver->connectToGlobalModulator (globalModulationContainerId + ":" + modulatorId);
}

juce::String ScriptingModulator::getGlobalModulatorId() const
{
    if (! checkValid())
        return {};

    auto* receiver = dynamic_cast<GlobalModulator*> (module.get());

    // The cast alone is not enough: the type name must also start with "Global", otherwise the
    // result is an empty string.
    if (receiver == nullptr || ! module->getType().toString().startsWith ("Global"))
        return {};

    auto* container = receiver->getConnectedContainer();
    auto* source = receiver->getOriginalModulator();

    // Both ends of the connection are needed to build the id, so an unconnected receiver gives an
    // empty string.
    if (container == nullptr || source == nullptr)
        return {};

    // Same container-first form that connectToGlobalModulator() builds from its two arguments.
    return container->getId() + ":" + source->getId();
}

//==============================================================================
int ScriptingModulator::getCachedIndex (const juce::var& indexExpression) const
{
    // Reports a missing module as a method error, and the -1 stands for no attribute.
    if (module.get() == nullptr)
    {
        raiseMethodError ("Modulator does not exist");
        return -1;
    }

    return findAttributeForSubscript (indexExpression);
}

juce::var ScriptingModulator::getAssignedValue (int index) const
{
    return readAttributeSubscript (index);
}

void ScriptingModulator::assign (int index, juce::var newValue)
{
    // Takes the index from getCachedIndex() unchanged, so -1 also arrives here. The value is not
    // put through limitIntensity(), which only setIntensity() applies.
    writeAttributeSubscript (index, newValue);
}

} // namespace quor::ScriptingObjects
