/*
 * Gives scripts their handle to the controller's routing manager: cable references, the per-event
 * data table and OSC in both directions. With a null manager the script methods answer false,
 * undefined or nothing. For OSC input, addOSCCallback stores an entry, connectToOSC joins the
 * domain and each entry's sub-address into a pattern, and oscMessageReceived matches incoming
 * addresses against these patterns. callbackLock guards the list, its patterns and the listening
 * flag between the script's thread and the receiver's thread.
 */
#include "scripting/api_objects/GlobalRoutingManagerReference.h"

#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/GlobalCableReference.h"

namespace quor::ScriptingObjects
{

namespace
{
/** An OSC argument as scripts see it: numbers and texts; any other type is undefined. */
juce::var toScriptValue (const juce::OSCArgument& a)
{
    if (a.isFloat32())
        return (double) a.getFloat32();

    if (a.isInt32())
        return a.getInt32();

    if (a.isString())
        return a.getString();

    // Undefined still fills a place: for the arguments 1, blob, 2 a script gets an array of three,
    // and 2 stays at index 2.
    return juce::var::undefined();
}

} // namespace

//==============================================================================
GlobalRoutingManagerReference::OSCCallback::OSCCallback (GlobalRoutingManagerReference& owner, const juce::String& address, const juce::var& f)
    : subAddress (address),
      callback (owner.getOwner(), &owner, f, 2)
{
    // The entry may be the only owner of a function written inline in the addOSCCallback call, so
    // it has to keep it alive.
    callback.holdStrongReference();
    callback.setHighPriority (true);
}

void GlobalRoutingManagerReference::OSCCallback::rebuildPattern (const juce::String& domain)
{
    try
    {
        // The two texts are joined as they are, with no slash put between them: "/synth" and
        // "/gain" give "/synth/gain". If the constructor throws, the old pattern stays.
        pattern = juce::OSCAddressPattern (domain + subAddress);
    }
    catch (const juce::OSCFormatError& e)
    {
        throw juce::String (e.description); // JUCE's text: "OSC format error: ..."
    }
}

void GlobalRoutingManagerReference::OSCCallback::callWith (const juce::OSCMessage& message)
{
    if (message.isEmpty() || ! callback.canCallNow())
        return;

    juce::var value;

    // A single 0.5 arrives as the number 0.5, while 0.5 and "a" arrive as the array [0.5, "a"], so
    // a function has to expect both forms.
    if (message.size() == 1)
    {
        value = toScriptValue (message[0]);
    }
    else
    {
        juce::Array<juce::var> values;
        values.ensureStorageAllocated (message.size());

        for (const auto& a : message)
            values.add (toScriptValue (a));

        value = values;
    }

    // The script gets the sub-address as it was registered, without the domain. For an entry
    // registered as "/fader*" that is the pattern, not the address that came in.
    const juce::var arguments[2] = { subAddress, value };
    callback.call (arguments, 2);
}

//==============================================================================
GlobalRoutingManagerReference::GlobalRoutingManagerReference (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0),
      manager (Manager::getOrCreate (api_owner::getMainController (owner))),
      errorFunction (owner, this, juce::var(), 1)
{
    using R = GlobalRoutingManagerReference;
    api_wrapper::add<&R::getCable> (*this, "getCable");
    api_wrapper::add<&R::connectToOSC> (*this, "connectToOSC");
    api_wrapper::add<&R::sendOSCMessage> (*this, "sendOSCMessage");
    api_wrapper::add<&R::addOSCCallback> (*this, "addOSCCallback");
    api_wrapper::add<&R::removeOSCCallback> (*this, "removeOSCCallback");
    api_wrapper::add<&R::setEventData> (*this, "setEventData");
    api_wrapper::add<&R::getEventData> (*this, "getEventData");
}

GlobalRoutingManagerReference::~GlobalRoutingManagerReference()
{
    if (manager != nullptr)
    {
        // Both wait for a delivery under way on the receiver's thread.
        manager->removeOSCMessageListener (this);
        manager->setOSCErrorHandler (nullptr);
    }

    masterReference.clear();
}

juce::String GlobalRoutingManagerReference::getDomain() const
{
    auto data = manager != nullptr ? manager->getOSCConnectionData() : nullptr;
    return data != nullptr ? data->domain : juce::String();
}

//==============================================================================
juce::Component* GlobalRoutingManagerReference::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    auto* owner = getOwnerProcessor();
    return owner != nullptr ? Manager::createDebugComponent (api_owner::getMainController (owner)).release() : nullptr;
}

juce::var GlobalRoutingManagerReference::getCable (juce::String cableId)
{
    if (manager == nullptr || cableId.isEmpty())
        return juce::var::undefined();

    auto slot = manager->getOrCreateSlot (juce::Identifier (cableId), Manager::SlotType::Cable);
    return juce::var (new GlobalCableReference (getOwnerProcessor(), static_cast<Manager::Cable*> (slot.get())));
}

bool GlobalRoutingManagerReference::connectToOSC (juce::var connectionData, juce::var errorCallback)
{
    if (manager == nullptr)
        return false;

    // Cleared first: once that returned, no report on the receiver's thread reads the holder.
    manager->setOSCErrorHandler (nullptr);
    // Anything that can't be called counts as no error function: the holder is then made with an
    // empty value and no handler is set.
    const bool hasErrorFunction = dynamic_cast<WeakCallbackHolder::CallableObject*> (errorCallback.getObject()) != nullptr;
    errorFunction = WeakCallbackHolder (getOwner(), this, hasErrorFunction ? errorCallback : juce::var(), 1);

    if (hasErrorFunction)
    {
        errorFunction.holdStrongReference();
        manager->setOSCErrorHandler (this);
    }

    nodeflow::OSCConnectionData::Ptr data (new nodeflow::OSCConnectionData (connectionData));

    if (data->getResult().failed())
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "connectToOSC: " + data->getResult().getErrorMessage());

    if (! manager->connectToOSC (data))
        return false;

    manager->addOSCMessageListener (this);

    const juce::ScopedLock sl (callbackLock);
    listening = true;

    for (auto* c : callbacks)
        c->rebuildPattern (data->domain);

    return true;
}

bool GlobalRoutingManagerReference::sendOSCMessage (juce::String oscSubAddress, juce::var data)
{
    return manager != nullptr && manager->sendOSCMessage (oscSubAddress, data);
}

void GlobalRoutingManagerReference::addOSCCallback (juce::String oscSubAddress, juce::var callback)
{
    if (manager == nullptr)
        return;

    juce::ReferenceCountedObjectPtr<OSCCallback> c (new OSCCallback (*this, oscSubAddress, callback));

    // The entry isn't in the list yet, so its pattern can be built without the lock, and a format
    // error thrown here leaves the list unchanged. With no connection it waits for connectToOSC to
    // build it.
    if (manager->getOSCConnectionData() != nullptr)
        c->rebuildPattern (getDomain());

    const juce::ScopedLock sl (callbackLock);
    callbacks.add (c.get());
}

bool GlobalRoutingManagerReference::removeOSCCallback (juce::String oscSubAddress)
{
    if (manager == nullptr)
        return false;

    const juce::ScopedLock sl (callbackLock);

    // Removes the first entry with exactly this text. Two functions added for "/gain" are two
    // entries, so it takes two calls to remove both.
    for (int i = 0; i < callbacks.size(); ++i)
    {
        if (callbacks[i]->subAddress == oscSubAddress)
        {
            callbacks.remove (i);
            return true;
        }
    }

    return false;
}

//==============================================================================
void GlobalRoutingManagerReference::setEventData (int eventId, int dataSlot, double value)
{
    if (manager == nullptr)
        return;

    // Ids are 16-bit event ids, slots taken modulo 16 (negative ones too): never outside the table.
    const auto e = (uint16_t) eventId;
    // With 16 slots the mask is 15: slot 17 becomes 1 and slot -1 becomes 15.
    const auto s = (uint8_t) (dataSlot & (nodeflow::routing::EventDataStorage::numSlots - 1));
    manager->eventData.write (e, s, value);
    manager->eventDataBroadcaster.sendMessage (juce::sendNotificationAsync, e, s, value);
}

juce::var GlobalRoutingManagerReference::getEventData (int eventId, int dataSlot) const
{
    if (manager == nullptr)
        return juce::var::undefined();

    const auto s = (uint8_t) (dataSlot & (nodeflow::routing::EventDataStorage::numSlots - 1));

    if (auto v = manager->eventData.read ((uint16_t) eventId, s))
        return *v;

    return juce::var::undefined();
}

//==============================================================================
void GlobalRoutingManagerReference::onOSCError (const juce::String& message)
{
    if (errorFunction.canCallNow())
        errorFunction.call (juce::var (message));
}

void GlobalRoutingManagerReference::oscMessageReceived (const juce::OSCMessage& message)
{
    const auto& pattern = message.getAddressPattern();

    if (pattern.containsWildcards())
        return;

    std::unique_ptr<juce::OSCAddress> address;

    // The address is parsed before the lock is taken, and a malformed one ends here, so that no
    // format exception leaves this callback on the receiver's thread.
    try
    {
        address = std::make_unique<juce::OSCAddress> (pattern.toString());
    }
    catch (const juce::OSCFormatError&)
    {
        return;
    }

    const juce::ScopedLock sl (callbackLock);

    if (! listening)
        return;

    // The walk goes on after a match, so several functions can get the same message, in the order
    // they were added.
    for (auto* c : callbacks)
        if (c->pattern.matches (*address))
            c->callWith (message);
}

} // namespace quor::ScriptingObjects
