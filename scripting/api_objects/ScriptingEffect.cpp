#include "scripting/api_objects/ScriptingEffect.h"

#include "core/processors/EffectProcessor.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/SuspendHelpers.h"
#include "tools/text/BoundedBase64.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/zlib/BoundedZlibExpansion.h"

namespace quor::ScriptingObjects
{

using api_wrapper::Fallback;

namespace
{
int countConstants (EffectProcessor* effect)
{
    return effect != nullptr ? effect->getNumAttributes() + 1 : 1;
}
} // namespace

ScriptingEffect::ScriptingEffect (ProcessorWithScriptingContent* owner, EffectProcessor* effect)
    : ConstScriptingObject (owner, countConstants (effect)),
      module (effect)
{
    setInstanceName (effect != nullptr ? effect->getId() : juce::String ("Invalid Effect"));

    if (effect != nullptr)
    {
        // Script parameters exist only on script modules; an effect without content gives {}.
        addConstant ("ScriptParameters", juce::var (new juce::DynamicObject()));

        for (int i = 0; i < effect->getNumAttributes(); ++i)
            addConstant (effect->getAttributeId (i).toString(), i);
    }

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
    const char* needsModuleManager = "needs the script module manager";
    api_wrapper::addUnavailable (*this, "addModulator", 3, needsModuleManager);
    api_wrapper::addUnavailable (*this, "getModulatorChain", 1, needsModuleManager);
    api_wrapper::addUnavailable (*this, "addGlobalModulator", 3, needsModuleManager);
    api_wrapper::addUnavailable (*this, "addStaticGlobalModulator", 3, needsModuleManager);
}

ScriptingEffect::~ScriptingEffect() = default;

juce::String ScriptingEffect::getDebugName() const
{
    auto* p = module.get();
    return p != nullptr ? p->getId() : juce::String ("Invalid");
}

bool ScriptingEffect::checkValid() const
{
    if (module.get() != nullptr)
        return true;

    raiseScriptError ("Effect " + instanceName + " does not exist.");
    return false;
}

juce::String ScriptingEffect::getId() const
{
    return checkValid() ? module->getId() : juce::String();
}

void ScriptingEffect::setAttribute (int parameterIndex, float newValue)
{
    // No range check here: the module's setter decides what an index means; the dispatch
    // slot of an unknown index is ignored by Processor::setAttribute.
    if (checkValid())
        module->setAttribute (parameterIndex, newValue, dispatch::DispatchType::async);
}

void ScriptingEffect::setBypassed (bool shouldBeBypassed)
{
    if (checkValid())
        module->setBypassed (shouldBeBypassed, dispatch::DispatchType::allQueues);
}

double ScriptingEffect::getAttribute (int index) const
{
    return checkValid() ? (double) module->getAttribute (index) : 0.0;
}

juce::String ScriptingEffect::getAttributeId (int index) const
{
    if (! checkValid() || ! juce::isPositiveAndBelow (index, module->getNumAttributes()))
        return {};

    return module->getAttributeId (index).toString();
}

int ScriptingEffect::getAttributeIndex (juce::String id) const
{
    if (! checkValid() || id.isEmpty())
        return -1;

    return module->getAttributeIndex (juce::Identifier (id));
}

bool ScriptingEffect::isBypassed() const
{
    return checkValid() && module->isBypassed();
}

bool ScriptingEffect::isSuspended() const
{
    if (! checkValid())
        return false;

    auto* fx = dynamic_cast<EffectProcessor*> (module.get());
    return fx != nullptr && fx->isSuspendedOnSilence() && fx->isCurrentlySuspended();
}

double ScriptingEffect::getCurrentLevel (bool leftChannel) const
{
    if (! checkValid())
        return 0.0;

    const auto& v = module->getDisplayValues();
    return (double) (leftChannel ? v.outL : v.outR);
}

juce::String ScriptingEffect::exportState() const
{
    if (! checkValid())
        return {};

    juce::MemoryOutputStream out;

    {
        juce::GZIPCompressorOutputStream zipper (out, 9);
        module->saveToValueTree().writeToStream (zipper);
    }

    return out.getMemoryBlock().toBase64Encoding();
}

juce::ValueTree ScriptingEffect::readState (const juce::String& base64State)
{
    juce::MemoryBlock compressed, expanded;
    juce::ValueTree tree;

    if (BoundedBase64::decode (base64State, compressed, maxStateBytes).failed()
        || BoundedZlibExpansion::expand (compressed.getData(), compressed.getSize(), expanded, maxStateBytes).failed()
        || BoundedValueTreeReader::read (expanded, tree).failed())
        return {};

    return tree;
}

void ScriptingEffect::restoreState (juce::String base64State)
{
    if (! checkValid())
        return;

    const auto tree = readState (base64State);

    if (! tree.isValid())
    {
        raiseScriptError ("Can't load module state");
        return;
    }

    // The audio is held off the module while it rebuilds: a suspension ticket while the
    // kill-state handler runs, and on the scripting or loading thread a wait (1000 ms at
    // most) for the audio to go silent that never counts against the script's time-out.
    auto* mc = module->getMainController();
    SuspendHelpers::ScopedTicket ticket;

    if (mc->getKillStateHandler().isActive())
        ticket = SuspendHelpers::ScopedTicket (mc);

    const bool silent = mc->hasScriptServices()
                     && mc->getJavascriptThreadPool().suspendAudioAndExtendTimeOut (api_owner::getEngine (getOwnerProcessor()));

    // The module keeps its own id whatever id the state carries.
    const auto id = module->getId();
    module->loadFromValueTree (tree);
    module->setId (id);

    if (silent)
        mc->getKillStateHandler().releaseSuspension();
}

void ScriptingEffect::restoreScriptControls (juce::String)
{
    // Only script processors have controls; an effect module never does.
    if (dynamic_cast<ProcessorWithScriptingContent*> (module.get()) == nullptr)
        raiseScriptError ("restoreScriptControls can only be used on Script Processors");
}

juce::String ScriptingEffect::exportScriptControls() const
{
    // Only script processors have controls; an effect module never does.
    if (dynamic_cast<ProcessorWithScriptingContent*> (module.get()) == nullptr)
        raiseScriptError ("exportScriptControls can only be used on Script Processors");

    return {};
}

int ScriptingEffect::getNumAttributes() const
{
    return checkValid() ? module->getNumAttributes() : 0;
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

    for (int i = 0; i < 18; ++i)
        addConstant (names[i], i);
}

} // namespace quor::ScriptingObjects
