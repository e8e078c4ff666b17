/*
 * Lets a script load, clear, swap and inspect the effect hosted by a hot-swappable module. Calls
 * that work on the slot go through getSlot, which resolves the weak module reference afresh, so a
 * module that disappears turns into a fallback value and not a dangling pointer. The hosted effect
 * is handed out through makeEffectReference, which wraps whatever the slot holds at that moment; a
 * reference taken earlier is not updated by this class when the slot loads something else.
 */
#include "scripting/api_objects/ScriptingSlotFX.h"

#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessor.h"
#include "core/processors/HotswappableProcessor.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ScriptReferenceUtilities.h"
#include "scripting/api_objects/ScriptingEffect.h"

namespace quor::ScriptingObjects
{

namespace
{
// One constant per attribute plus one for addScriptParametersConstant, so 5 attributes give 6. The
// base class needs the number before the constructor body runs, hence a free function that accepts
// null.
int countConstants (Processor* p)
{
    return p != nullptr ? p->getNumAttributes() + 1 : 1;
}
} // namespace

ScriptingSlotFX::ScriptingSlotFX (ProcessorWithScriptingContent* owner, Processor* slotModule)
    : ConstScriptingObject (owner, countConstants (slotModule)),
      module (slotModule)
{
    setInstanceName (slotModule != nullptr ? slotModule->getId() : juce::String ("Invalid Effect"));

    if (slotModule != nullptr)
    {
        addScriptParametersConstant (*this, slotModule);

        // An attribute's constant has its index as value. The names are read once here, from the
        // module as it is at construction.
        for (int i = 0; i < slotModule->getNumAttributes(); ++i)
            addConstant (slotModule->getAttributeId (i).toString(), i);
    }

    using S = ScriptingSlotFX;
    api_wrapper::add<&S::setEffect> (*this, "setEffect");
    api_wrapper::add<&S::getCurrentEffect> (*this, "getCurrentEffect");
    api_wrapper::add<&S::clear> (*this, "clear");
    api_wrapper::add<&S::swap> (*this, "swap");
    api_wrapper::add<&S::getModuleList> (*this, "getModuleList");
    api_wrapper::add<&S::getParameterProperties> (*this, "getParameterProperties");
    api_wrapper::add<&S::getCurrentEffectId> (*this, "getCurrentEffectId");
}

ScriptingSlotFX::~ScriptingSlotFX() = default;

juce::String ScriptingSlotFX::getDebugName() const
{
    auto* p = module.get();
    return p != nullptr ? p->getId() : juce::String ("Invalid");
}

HotswappableProcessor* ScriptingSlotFX::getSlot() const
{
    // Null both when the module is gone and when it is of another kind, so one test covers both.
    return dynamic_cast<HotswappableProcessor*> (module.get());
}

juce::var ScriptingSlotFX::makeEffectReference (HotswappableProcessor* slot)
{
    // An empty slot, or none, still gives an "Effect" object, only with no effect behind it.
    auto* effect = slot != nullptr ? dynamic_cast<EffectProcessor*> (slot->getCurrentEffect()) : nullptr;
    return juce::var (new ScriptingEffect (getOwnerProcessor(), effect));
}

juce::var ScriptingSlotFX::setEffect (juce::var effectName)
{
    const auto name = effectName.toString();

    // The text "undefined" is rejected too, so a missing value that was already turned into a
    // string is not taken for an effect's name.
    if (effectName.isUndefined() || effectName.isVoid() || name == "undefined")
    {
        raiseScriptError ("Invalid effectName");
        return makeEffectReference (nullptr);
    }

    auto* slot = getSlot();

    if (slot == nullptr)
    {
        raiseScriptError ("Invalid Slot");
        return makeEffectReference (nullptr);
    }

    {
        // The audio is held off the slot while it rebuilds.
        const ScopedAudioSuspension suspension (*module->getMainController(), getOwnerProcessor());
        // A non-null slot was cast from the module, so using module above needs no test of its
        // own. The block ends the suspension before the reference is made.
        slot->setEffect (name, false);
    }

    return makeEffectReference (slot);
}

juce::var ScriptingSlotFX::getCurrentEffect()
{
    auto* slot = getSlot();

    // An empty slot gives a null object here, unlike setEffect, which hands back an "Effect"
    // without a target.
    if (slot == nullptr || dynamic_cast<EffectProcessor*> (slot->getCurrentEffect()) == nullptr)
        return juce::var (static_cast<juce::ReferenceCountedObject*> (nullptr));

    return makeEffectReference (slot);
}

void ScriptingSlotFX::clear()
{
    if (auto* slot = getSlot())
        slot->clearEffect();
    else
        raiseScriptError ("Invalid Slot");
}

bool ScriptingSlotFX::swap (juce::var otherSlot)
{
    auto* slot = getSlot();

    if (slot == nullptr)
    {
        raiseScriptError ("Source Slot is invalid");
        return false;
    }

    auto* other = dynamic_cast<ScriptingSlotFX*> (otherSlot.getObject());

    if (other == nullptr)
    {
        raiseScriptError ("Target Slot does not exist");
        return false;
    }

    auto* otherHotswappable = other->getSlot();

    if (otherHotswappable == nullptr)
    {
        raiseScriptError ("Target Slot is invalid");
        return false;
    }

    // Two script objects can refer to the same module; swapping it with itself counts as done and
    // leaves the slot alone.
    if (otherHotswappable == slot)
        return true;

    return slot->swap (otherHotswappable);
}

juce::var ScriptingSlotFX::getModuleList()
{
    juce::Array<juce::var> list;

    // Without a slot the script gets an empty array and no error, so it can loop over the result
    // unchecked.
    if (auto* slot = getSlot())
        for (const auto& name : slot->getNetworkList())
            list.add (name);

    return list;
}

juce::var ScriptingSlotFX::getParameterProperties()
{
    auto* slot = getSlot();
    return slot != nullptr ? slot->getParameterProperties() : juce::var();
}

juce::String ScriptingSlotFX::getCurrentEffectId()
{
    auto* slot = getSlot();
    return slot != nullptr ? slot->getCurrentEffectId() : juce::String();
}

} // namespace quor::ScriptingObjects
