/*
 * Publishes one float through slot 0 of a single sender. setValue stores the value and then marks
 * the slot; on delivery the listener reads the value back from the source, because the event
 * itself carries only the changed bits.
 */
#include "tools/dispatch/SingleValueSource.h"

namespace quor::dispatch
{

SingleValueSource<float>::Listener::Listener (RootObject& root, ListenerOwner& owner, ValueCallback f)
    : dispatch::Listener (root, owner),
      valueCallback (std::move (f))
{
}

SingleValueSource<float>::Listener::~Listener()
{
    disconnectAllSources();
}

void SingleValueSource<float>::Listener::slotChanged (const EventData& e)
{
    auto* source = dynamic_cast<SingleValueSource<float>*> (e.source);

    // An empty function would throw on the delivering thread: nothing is called instead.
    if (source != nullptr && valueCallback)
        valueCallback (source->getSlotIndex(), source->getValue());
}

SingleValueSource<float>::SingleValueSource (SourceManager& manager, SourceOwner& owner, const HashedCharPtr& id,
                                             int index, float initialValue)
    : Source (manager, owner, id, false),
      sender (*this, 0, id),
      value (initialValue),
      slotIndex (index)
{
    // A sender starts with 0 slots and would refuse slot 0 until this has run.
    sender.setNumSlots (1);
    attachToManager();
}

SingleValueSource<float>::~SingleValueSource()
{
    // ~Source detaches too, but it runs after sender has been destroyed, which is too late for a
    // flush in progress.
    detachFromManager();
}

void SingleValueSource<float>::setValue (float newValue, DispatchType n)
{
    // Stored before the mark: a sync dispatch calls the listeners inside sendChangeMessage.
    value.store (newValue);

    if (n != DispatchType::dontDispatch)
        sender.sendChangeMessage (0, n);
}

bool SingleValueSource<float>::addValueListener (Listener& l, bool sendCurrentValueNow, DispatchType type)
{
    const auto queueType = type == DispatchType::sync || type == DispatchType::asyncHiPriority ? type : DispatchType::async;

    if (! l.registerForSender (*this, 0, queueType))
        return false;

    if (sendCurrentValueNow && l.valueCallback)
        l.valueCallback (slotIndex, value.load());

    return true;
}

} // namespace quor::dispatch
