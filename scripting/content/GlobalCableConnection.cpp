/*
 * Keeps one reference to the attached cable and swaps it in connect, which detaches from the old
 * cable before it looks up and joins the next. Senders fetch the cable through getCable; the spin
 * lock covers just the pointer, not the attaching or detaching.
 */
#include "scripting/content/GlobalCableConnection.h"

#include "core/main_controller/ControlledObject.h"
#include "core/processors/Processor.h"
#include "scripting/api_objects/CableModuleTargets.h"

namespace quor
{

ScriptComponent::GlobalCableConnection::GlobalCableConnection (ScriptComponent& owner) : component (owner) {}

ScriptComponent::GlobalCableConnection::~GlobalCableConnection()
{
    // The cable lists this object as a target, so it has to be taken off that list before its
    // members go.
    connect ({});
}

void ScriptComponent::GlobalCableConnection::connect (const juce::String& cableId)
{
    Cable::Ptr previous;

    {
        const juce::SpinLock::ScopedLockType sl (cableLock);
        previous = std::exchange (cable, nullptr);
    }

    // Detaching may wait for sends under way on other threads: outside the spin lock.
    if (previous != nullptr)
        previous->removeTarget (this);

    previous = nullptr;

    if (cableId.isEmpty())
        return;

    auto* controlled = dynamic_cast<ControlledObject*> (component.getOwnerProcessor());
    auto manager = nodeflow::routing::GlobalRoutingManager::getOrCreate (controlled != nullptr ? controlled->getMainController() : nullptr);

    if (manager == nullptr)
        return;

    Cable::Ptr next (static_cast<Cable*> (manager->getOrCreateSlot (juce::Identifier (cableId), nodeflow::routing::GlobalRoutingManager::SlotType::Cable).get()));

    {
        const juce::SpinLock::ScopedLockType sl (cableLock);
        // From the exchange above until here getCable returns null, so a change dispatched in
        // between finds no cable.
        cable = next;
    }

    next->addTarget (this);
}

ScriptComponent::GlobalCableConnection::Cable::Ptr ScriptComponent::GlobalCableConnection::getCable() const
{
    const juce::SpinLock::ScopedLockType sl (cableLock);
    // The returned reference is counted, so the cable outlives the lock even when connect swaps it
    // right afterwards.
    return cable;
}

juce::String ScriptComponent::GlobalCableConnection::getTargetId() const
{
    auto* processor = dynamic_cast<Processor*> (component.getOwnerProcessor());
    // A component "Knob1" of a processor "Main" gives "Control: Main.Knob1"; without a processor
    // it is "Control: .Knob1".
    return "Control: " + (processor != nullptr ? processor->getId() : juce::String()) + "." + component.getName().toString();
}

juce::Path ScriptComponent::GlobalCableConnection::getTargetIcon() const
{
    return cable_icons::createScriptIcon();
}

} // namespace quor
