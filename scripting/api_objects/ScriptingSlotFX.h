#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{
class Processor;
class HotswappableProcessor;
}

namespace quor::ScriptingObjects
{

/** "SlotFX": a script's reference to a hot-swappable module (the effect slot, the
    compiled-network effects): loads, clears and swaps the hosted effect, lists what can be
    loaded and hands out "Effect" references to the hosted effect.

    The module is held weakly; without a live hot-swappable module every method gives its
    fallback (an invalid "Effect", false, [], "" or void) and reports where the Part says.

    Threads: the thread of the calling script. setEffect holds the audio off (a kill-state
    ticket and a wait for silence added to the script's time-out) while the slot rebuilds.
*/
class ScriptingSlotFX : public ConstScriptingObject
{
public:
    ScriptingSlotFX (ProcessorWithScriptingContent* owner, Processor* slotModule);
    ~ScriptingSlotFX() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("SlotFX"); return id; }
    juce::String getDebugName() const override;
    bool targetWasDeleted() const override { return module.get() == nullptr; }
    bool targetExists() const override { return module.get() != nullptr; }

    juce::var setEffect (juce::var effectName);
    juce::var getCurrentEffect();
    void clear();
    bool swap (juce::var otherSlot);
    juce::var getModuleList();
    juce::var getParameterProperties();
    juce::String getCurrentEffectId();

    HotswappableProcessor* getSlot() const;

private:
    juce::var makeEffectReference (HotswappableProcessor* slot);

    juce::WeakReference<Processor> module;
};

} // namespace quor::ScriptingObjects
