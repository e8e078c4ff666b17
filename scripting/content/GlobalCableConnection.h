#pragma once

#include "nodeflow/routing/GlobalRoutingManager.h"
#include "scripting/content/ScriptComponent.h"

namespace quor
{

/** Links a script component to a cable of the main controller's routing manager, so that
    the component's interface changes travel on the cable.

    Made when the component's "processorId" becomes "GlobalCable" (and dropped when it
    becomes anything else); "parameterId" names the cable (connect). The connection is a
    target of its cable only so that the cable lists it and skips it as the sender: a value
    arriving from the cable changes nothing (sendValue does nothing).

    Threads: connect and the destructor run on the scripting or message thread (they attach
    and detach under the cable's own lock and may wait for sends under way). getCable runs on
    whichever thread dispatches the component's change (the audio thread among them): it
    copies the reference under a spin lock that connect holds only to swap it (see
    ScriptComponent::sendValueToGlobalCable, which sends outside every lock).
*/
class ScriptComponent::GlobalCableConnection : public nodeflow::routing::GlobalRoutingManager::CableTargetBase
{
public:
    using Cable = nodeflow::routing::GlobalRoutingManager::Cable;

    explicit GlobalCableConnection (ScriptComponent& owner);
    ~GlobalCableConnection() override;

    /** Leaves the current cable and attaches to the cable of that id (made when missing);
        an empty id leaves the current cable only. */
    void connect (const juce::String& cableId);

    /** The attached cable, or null. */
    Cable::Ptr getCable() const;

    // CableTargetBase
    void selectCallback (juce::Component*) override {}
    juce::String getTargetId() const override;
    void sendValue (double) override {}
    juce::Path getTargetIcon() const override;

private:
    ScriptComponent& component;
    mutable juce::SpinLock cableLock;
    Cable::Ptr cable;

    JUCE_DECLARE_NON_COPYABLE (GlobalCableConnection)
};

} // namespace quor
