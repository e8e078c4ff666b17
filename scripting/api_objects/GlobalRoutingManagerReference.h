#pragma once

#include "nodeflow/routing/GlobalRoutingManager.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor::ScriptingObjects
{

/** "GlobalRoutingManager" (Engine.getGlobalRoutingManager): a script's reference to the one
    routing manager of its controller (made on the first reference). Through it a script
    gets cable references, writes and reads the per-event data table, and talks OSC: it
    connects the manager's receiver and sender, sends messages and registers functions for
    OSC sub-addresses below the connection's domain.

    OSC input is outside input: the receiver refuses what passes its limits (argument
    count, address length, bundle depth) before a script sees it, and parse failures reach
    the error function as "OSC parsing error: ..." texts. A message whose own address holds
    wildcards calls nothing; arguments arrive as numbers and texts (other OSC types as
    undefined), one argument as a value, several as an array.

    Threads: script methods on the script's thread. OSC messages arrive on the receiver's
    thread, which walks the callback list under callbackLock and only queues calls: every
    function runs on the scripting thread. The list is changed under the same lock, and a
    callback's address pattern is rebuilt there too. Errors reach the error function the
    same way, from whatever thread the manager raises them on.
*/
class GlobalRoutingManagerReference : public ConstScriptingObject,
                                      public nodeflow::routing::GlobalRoutingManager::OSCErrorHandler,
                                      public nodeflow::routing::GlobalRoutingManager::OSCMessageListener
{
public:
    using Manager = nodeflow::routing::GlobalRoutingManager;

    explicit GlobalRoutingManagerReference (ProcessorWithScriptingContent* owner);
    ~GlobalRoutingManagerReference() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("GlobalRoutingManager"); return id; }

    juce::var getCable (juce::String cableId);

    /** Connects with the settings (see nodeflow::OSCConnectionData); true when the receiver
        listens and a wanted sender connected. Settings the reader refused are reported. */
    bool connectToOSC (juce::var connectionData, juce::var errorFunction);

    bool sendOSCMessage (juce::String oscSubAddress, juce::var data);
    void addOSCCallback (juce::String oscSubAddress, juce::var callback);
    bool removeOSCCallback (juce::String oscSubAddress);

    void setEventData (int eventId, int dataSlot, double value);
    juce::var getEventData (int eventId, int dataSlot) const;

    Manager* getManager() const noexcept { return manager.get(); }

    /** The debug display: the controller's global routing viewer (caller owns; null while
        the owner is gone or no viewer maker is registered). Message thread. */
    juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* parent) override;

    // Manager::OSCErrorHandler and Manager::OSCMessageListener (any thread)
    void onOSCError (const juce::String& message) override;
    void oscMessageReceived (const juce::OSCMessage& message) override;

private:
    /** One function for one sub-address. */
    struct OSCCallback : public juce::ReferenceCountedObject
    {
        OSCCallback (GlobalRoutingManagerReference& owner, const juce::String& subAddress, const juce::var& f);

        /** Domain + sub-address as the pattern; throws the OSC format error as a text. */
        void rebuildPattern (const juce::String& domain);

        /** Queues the call with the message's arguments (none: no call). */
        void callWith (const juce::OSCMessage& message);

        const juce::String subAddress;
        juce::OSCAddressPattern pattern { "/*" };
        WeakCallbackHolder callback;
    };

    juce::String getDomain() const;

    Manager::Ptr manager;
    WeakCallbackHolder errorFunction;

    juce::CriticalSection callbackLock;
    juce::ReferenceCountedArray<OSCCallback> callbacks;
    bool listening = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalRoutingManagerReference)
};

} // namespace quor::ScriptingObjects
