/*
 * Carries the change events of a data object to its listeners, either at once or by way of one
 * atomic 64-bit word. A deferred send is packed by encode, ranked by post against what already
 * waits, and taken out on a timer tick by deliverPending, which replays it as a forced synchronous
 * send. Listener slots, their count and the timer change under updaterLock, and refreshTimer then
 * decides whether a timer is needed. Look-and-feel ownership and source switching at the end do
 * not use this channel.
 */
#include "ComplexDataUIBase.h"
#include "tools/text/ParserTextCheck.h"

#include <cstring>

namespace quor
{

//==============================================================================
ComplexDataUIUpdaterBase::Updater::Updater (ComplexDataUIUpdaterBase& owner, PooledUIUpdater* updater)
    : SimpleTimer (updater, false), parent (owner)
{
    // Registered only now that timerCallback is this class's (see SimpleTimer).
    start();
}

ComplexDataUIUpdaterBase::Updater::~Updater()
{
    detachFromUpdater(); // the data may die on any thread
}

void ComplexDataUIUpdaterBase::Updater::timerCallback()
{
    parent.deliverPending();
}

//==============================================================================
ComplexDataUIUpdaterBase::~ComplexDataUIUpdaterBase()
{
    {
        const juce::ScopedLock sl (updaterLock);

        for (auto& l : listeners)
            l = nullptr;

        numListeners = 0;
    }

    // Reset outside the block above, because destroying the timer takes the updater's lock, which
    // comes before updaterLock in the lock order. A tick that still arrives finds no listeners to
    // call.
    timer.reset();
}

uint64_t ComplexDataUIUpdaterBase::encode (EventType type, const juce::var& value) noexcept
{
    auto kind = ValueKind::Void;
    uint64_t payload = 0;

    if (value.isBool())
    {
        kind = ValueKind::Bool;
        payload = static_cast<bool> (value) ? 1u : 0u;
    }
    else if (value.isInt())
    {
        kind = ValueKind::Int;
        // Going through uint32_t keeps a negative index within 32 bits: -1 becomes 4294967295, and
        // valueOf turns it back into -1.
        payload = static_cast<uint32_t> (static_cast<int> (value));
    }
    else if (value.isInt64() || value.isDouble())
    {
        // A 64-bit integer shares this form and comes back as a double. Dropping the four lowest
        // mantissa bits makes room for type and kind: 0.5 returns exactly, 0.1 a tiny bit smaller.
        kind = ValueKind::Double;
        const double d = value;
        uint64_t bits;
        std::memcpy (&bits, &d, sizeof (bits));
        payload = bits >> 4;
    }
    else
    {
        // Only plain numbers travel through the lock-free slot.
        jassert (value.isVoid() || value.isUndefined());
    }

    // ContentChange (2) with the int 5 gives 2 | (1 << 2) | (5 << 4) = 86. Reading back, 86 >> 4
    // is 5 and (86 >> 2) & 3 is 1, the Int kind.
    return static_cast<uint64_t> (type) | (static_cast<uint64_t> (kind) << 2) | (payload << 4);
}

juce::var ComplexDataUIUpdaterBase::valueOf (uint64_t word)
{
    const auto payload = word >> 4;

    switch (static_cast<ValueKind> ((word >> 2) & 3u))
    {
        case ValueKind::Bool:   return juce::var (payload != 0);
        case ValueKind::Int:    return juce::var (static_cast<int> (static_cast<uint32_t> (payload)));
        case ValueKind::Double:
        {
            const uint64_t bits = payload << 4;
            double d;
            std::memcpy (&d, &bits, sizeof (d));
            return juce::var (d);
        }
        case ValueKind::Void:
        default:                return {};
    }
}

ComplexDataUIUpdaterBase::EventType ComplexDataUIUpdaterBase::getPendingType() const noexcept
{
    return typeOf (pending.load (std::memory_order_acquire));
}

void ComplexDataUIUpdaterBase::post (EventType type, const juce::var& value) noexcept
{
    const auto newWord = encode (type, value);
    auto current = pending.load (std::memory_order_relaxed);

    do
    {
        // An equal type passes, so the newest value wins: a waiting ContentChange for index 3
        // gives way to one for index 7. A failed exchange reloads current, so the rank is tested
        // again against what another thread has just posted.
        if (type < typeOf (current))
            return; // a more important event is waiting
    }
    while (! pending.compare_exchange_weak (current, newWord, std::memory_order_acq_rel, std::memory_order_relaxed));
}

void ComplexDataUIUpdaterBase::sendDisplayChangeMessage (EventType type, const juce::var& value,
                                                         juce::NotificationType notification, bool forceUpdate)
{
    if (notification == juce::dontSendNotification)
        return;

    if (type == EventType::DisplayIndex)
        displayIndex.store (static_cast<float> (quor::parser_text::toDouble (value)), std::memory_order_relaxed);

    if (notification != juce::sendNotificationSync)
    {
        post (type, value);
        return;
    }

    const auto snapshot = pending.load (std::memory_order_acquire);
    const auto pendingType = typeOf (snapshot);

    // Without force, a value equal to the one in the slot counts as a repeat and reaches nobody.
    // The slot keeps its value after delivery, because withType changes the two type bits alone:
    // once 0.5 has been posted and delivered, an unforced synchronous 0.5 is skipped.
    if (forceUpdate || (type >= pendingType && value != valueOf (snapshot)))
    {
        const juce::ScopedLock sl (updaterLock);
        const auto effectiveType = juce::jmax (type, pendingType);

        for (int i = 0; i < numListeners; ++i)
        {
            if (auto* l = listeners[(size_t) i].get())
            {
                l->onComplexDataEvent (type, value);

                // A content event is followed by the last position for the same listener, before
                // the next listener is called. FilterDataObject depends on this: it refreshes its
                // coefficients on DisplayIndex alone.
                if (effectiveType != EventType::DisplayIndex)
                    l->onComplexDataEvent (EventType::DisplayIndex, (double) displayIndex.load (std::memory_order_relaxed));
            }
        }
    }

    // The event that was pending when this send started is superseded; an event
    // posted by another thread meanwhile stays pending for the next tick.
    auto expected = snapshot;
    pending.compare_exchange_strong (expected, withType (snapshot, EventType::Idle), std::memory_order_acq_rel);
}

void ComplexDataUIUpdaterBase::sendDisplayIndexMessage (float position, juce::NotificationType notification, bool forceUpdate)
{
    sendDisplayChangeMessage (EventType::DisplayIndex, (double) position, notification, forceUpdate);
}

void ComplexDataUIUpdaterBase::sendDisplayIndexMessage (float position) noexcept
{
    // Kept even if post drops the event in favour of a waiting content event, whose delivery then
    // passes this position on.
    displayIndex.store (position, std::memory_order_relaxed);
    post (EventType::DisplayIndex, (double) position);
}

void ComplexDataUIUpdaterBase::sendContentChangeMessage (juce::NotificationType notification, int index)
{
    sendDisplayChangeMessage (EventType::ContentChange, index, notification, true);
}

void ComplexDataUIUpdaterBase::sendContentRedirectMessage()
{
    sendDisplayChangeMessage (EventType::ContentRedirected, {}, juce::sendNotificationSync, true);
}

void ComplexDataUIUpdaterBase::postContentChangeForAll() noexcept
{
    post (EventType::ContentChange, -1);
}

void ComplexDataUIUpdaterBase::deliverPending()
{
    auto current = pending.load (std::memory_order_acquire);

    do
    {
        if (typeOf (current) == EventType::Idle)
            return;
    }
    while (! pending.compare_exchange_weak (current, withType (current, EventType::Idle), std::memory_order_acq_rel));

    // Force is needed here: the claimed value is still in the slot, so an unforced send would
    // compare it with itself and skip the listeners.
    sendDisplayChangeMessage (typeOf (current), valueOf (current), juce::sendNotificationSync, true);
}

void ComplexDataUIUpdaterBase::setUpdater (PooledUIUpdater* u)
{
    {
        const juce::ScopedLock sl (updaterLock);

        if (globalUpdater != nullptr)
            return;

        globalUpdater = u;
    }

    refreshTimer();
}

void ComplexDataUIUpdaterBase::refreshTimer()
{
    // The timer registers with the pooled updater under the updater's lock, and the
    // updater calls the timer under that lock: so it is made and destroyed outside
    // `updaterLock`, keeping one lock order (updater's lock, then ours).
    std::unique_ptr<Updater> unused;
    PooledUIUpdater* updaterToUse = nullptr;

    {
        const juce::ScopedLock sl (updaterLock);

        if (numListeners == 0 || globalUpdater == nullptr)
            unused = std::move (timer);
        else if (timer == nullptr)
            updaterToUse = globalUpdater;
    }

    if (updaterToUse == nullptr)
        return;

    auto created = std::make_unique<Updater> (*this, updaterToUse);

    // The state may have changed while no lock was held: another thread may have installed its
    // timer or removed the last listener, so both conditions are tested again.
    const juce::ScopedLock sl (updaterLock);

    if (timer == nullptr && numListeners > 0)
        timer = std::move (created);
    else
        unused = std::move (created); // destroyed after the lock is released
}

bool ComplexDataUIUpdaterBase::hasUpdateTimer() const
{
    const juce::ScopedLock sl (updaterLock);
    return timer != nullptr;
}

int ComplexDataUIUpdaterBase::getNumListeners() const
{
    const juce::ScopedLock sl (updaterLock);
    return numListeners;
}

void ComplexDataUIUpdaterBase::dropDeadListeners()
{
    // The caller must hold updaterLock. The last slot fills the gap, so order is not kept: A,
    // dead, C, D becomes A, D, C.
    for (int i = 0; i < numListeners; ++i)
    {
        if (listeners[(size_t) i].get() == nullptr)
        {
            listeners[(size_t) i] = listeners[(size_t) numListeners - 1];
            listeners[(size_t) numListeners - 1] = nullptr;
            --numListeners;
            --i; // examine the slot just filled again
        }
    }
}

void ComplexDataUIUpdaterBase::addEventListener (EventListener* l)
{
    // Two steps, since insertListener gives updaterLock back on return and refreshTimer may create
    // a timer, which takes the updater's lock.
    insertListener (l);
    refreshTimer();
}

void ComplexDataUIUpdaterBase::insertListener (EventListener* l)
{
    const juce::ScopedLock sl (updaterLock);

    dropDeadListeners();

    for (int i = 0; i < numListeners; ++i)
        if (listeners[(size_t) i].get() == l)
            return;

    // The last slot is written but never counted: a listener beyond the limit is
    // accepted and never notified.
    listeners[(size_t) numListeners] = l;
    numListeners = juce::jmin (numListeners + 1, maxListeners - 1);
}

void ComplexDataUIUpdaterBase::removeEventListener (EventListener* l)
{
    eraseListener (l);
    refreshTimer();
}

void ComplexDataUIUpdaterBase::eraseListener (EventListener* l)
{
    const juce::ScopedLock sl (updaterLock);

    for (int i = 0; i < numListeners; ++i)
    {
        if (listeners[(size_t) i].get() == l)
        {
            listeners[(size_t) i] = listeners[(size_t) numListeners - 1];
            listeners[(size_t) numListeners - 1] = nullptr;
            --numListeners;
            --i;
        }
    }
}

//==============================================================================
void ComplexDataUIBase::EditorBase::setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn)
{
    currentLookAndFeel = laf;

    // Passing the object already owned must not delete it, hence the pointer test. With shouldOwn
    // false, an earlier owned object lives on until the editor goes or another owned one replaces
    // it.
    if (shouldOwn && ownedLookAndFeel.get() != laf)
        ownedLookAndFeel.reset (laf);

    if (auto* c = dynamic_cast<juce::Component*> (this))
        if (&c->getLookAndFeel() != laf)
            c->setLookAndFeel (laf);
}

void ComplexDataUIBase::SourceChangeNotifier::addSourceListener (SourceListener* l)
{
    for (auto& existing : sourceListeners)
        if (existing.get() == l)
            return;

    sourceListeners.add (l);
}

void ComplexDataUIBase::SourceChangeNotifier::removeSourceListener (SourceListener* l)
{
    for (int i = sourceListeners.size(); --i >= 0;)
        if (sourceListeners.getReference (i).get() == l)
            sourceListeners.remove (i); // shrinks the storage when less than half is used
}

void ComplexDataUIBase::SourceChangeNotifier::setNewSource (ComplexDataUIBase* newSource)
{
    // A source that has been destroyed reads as null here, so switching from it to null notifies
    // nobody.
    if (newSource == currentSource.get())
        return;

    // Listeners run before the switch, so getCurrentSource still returns the old object in the
    // callback. They must not add or remove source listeners there, as the loop walks the array's
    // storage.
    for (auto& l : sourceListeners)
        if (auto* listener = l.get())
            listener->sourceHasChanged (currentSource.get(), newSource);

    currentSource = newSource;
}

} // namespace quor
