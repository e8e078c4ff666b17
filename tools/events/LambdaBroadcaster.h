#pragma once

#include "tools/events/LockfreeQueue.h"
#include "tools/events/PooledUIUpdater.h"
#include "tools/events/SafeLambda.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <tuple>

namespace quor
{

namespace lambda_broadcaster_detail
{
/** Records, per thread, which broadcasters are delivering on it and whether that delivery
    walks the live item list (in place, holding a reader count). A listener that adds or
    removes listeners from inside such a callback must neither wait for the write side
    (a writer on another thread may be waiting for our reader count: deadlock) nor change
    the array being walked, so its change is deferred until the delivery ends. */
struct DeliveryScope
{
    DeliveryScope (const void* broadcaster, bool walksLiveList) noexcept;
    ~DeliveryScope() noexcept;

    /** True when a delivery of this broadcaster on the calling thread walks the live list. */
    static bool isWalkingLiveListOnThisThread (const void* broadcaster) noexcept;

    const bool recorded;
};
} // namespace lambda_broadcaster_detail

/** Keeps the last values sent and calls listeners (functions bound weakly to a target
    object) with them: at once on the sending thread, later on the message thread through
    a juce::AsyncUpdater, or on the next tick of a PooledUIUpdater.

    Thread contract:
    - sendMessage with juce::sendNotificationAsync may be called from the audio thread once a
      pooled updater is in use: it stores the values (a short spin over one tuple copy,
      never around a callback), optionally pushes them into the lock-free value queue and
      sets an atomic flag. Without a pooled updater it triggers a juce::AsyncUpdater, which
      posts a system message.
    - Synchronous sends call the listeners on the sending thread.
    - The item list is guarded by a ReadWriteSpinLock: adding and removing take the write
      side, delivery only tries the read side and hands the delivery to the message thread
      when a writer on another thread holds it.
    - Items are reference-counted. A delivery that copies the list first
      (setCopyListenersBeforeSending) holds a reference to each copied item, so a listener
      removed on another thread meanwhile is cancelled (never called again) and freed when
      the last delivery holding it ends, possibly on that delivery's thread.
    - A listener may add or remove listeners of the same broadcaster from inside its
      callback. In copy mode that is an ordinary change (no lock is held while listeners
      run). In place, a removal only cancels the item and an addition waits until the
      delivery ends; neither touches the lock the delivery holds.
    - The value queue has one consumer at a time: a delivery that finds another thread
      draining leaves its values to that thread, which drains again before it stops.
    - Owners add and remove listeners on the message thread, and switch the queue, the
      copy mode and the pooled updater on before sends start.
*/
template <typename... Args>
class LambdaBroadcaster
{
public:
    using Item = SafeLambdaBase<void, Args...>;
    using ItemPtr = typename Item::Ptr;
    using Values = std::tuple<Args...>;

    static constexpr int valueQueueCapacity = 512;

    LambdaBroadcaster() { listenerLock.setEnabled (true); }

    ~LambdaBroadcaster()
    {
        updater.cancelPendingUpdate();
        lockfreeUpdater.reset();
        removeAllListeners();
        valueQueue.reset();
    }

    /** Registers a function of the target and the values. By default it is called at once
        with the last values, so a new listener starts from the current state. */
    template <typename TargetType, typename Function>
    void addListener (TargetType& target, Function&& f, bool sendWithInitialValue = true)
    {
        const bool insideLiveDelivery = isWalkingLiveListHere();

        if (! insideLiveDelivery)
            removeDanglingObjects();

        ItemPtr item (new SafeLambda<TargetType, void, Args...> (&target, std::forward<Function> (f)));

        if (insideLiveDelivery)
        {
            const juce::ScopedLock sl (deferredLock);
            deferredItems.add (item);
            hasDeferredItems.store (true);
        }
        else
        {
            ReadWriteSpinLock::ScopedWriteLock sl (listenerLock);
            items.add (item);
            numItems.store (items.size());
            startLockfreeUpdater();
        }

        if (sendWithInitialValue)
        {
            const auto values = getLastValue();
            std::apply ([&item] (const Args&... a) { item->call (a...); }, values);
        }
    }

    /** Removes every listener bound to the target. Returns true. */
    template <typename TargetType>
    bool removeListener (TargetType& target)
    {
        return removeListenersOf (&target);
    }

    /** Removes every listener bound to the object at this address. Returns true, also when
        none was found. */
    bool removeListenersOf (const void* target)
    {
        if (isWalkingLiveListHere())
        {
            cancelMatching (target);
            return true;
        }

        {
            ReadWriteSpinLock::ScopedWriteLock sl (listenerLock);

            for (int i = items.size(); --i >= 0;)
            {
                if (items.getUnchecked (i)->matches (target))
                {
                    items.getUnchecked (i)->cancel(); // a delivery on another thread may still hold it
                    items.remove (i);
                }
            }

            numItems.store (items.size());

            if (items.isEmpty() && lockfreeUpdater != nullptr)
                lockfreeUpdater->startOrStop (false);
        }

        cancelDeferred (target);
        removeDanglingObjects();
        return true;
    }

    void removeAllListeners()
    {
        if (isWalkingLiveListHere())
        {
            cancelMatching (nullptr);
            return;
        }

        juce::ReferenceCountedArray<Item> removed;

        {
            ReadWriteSpinLock::ScopedWriteLock sl (listenerLock);
            removed.swapWith (items);
            numItems.store (0);

            if (lockfreeUpdater != nullptr)
                lockfreeUpdater->startOrStop (false);
        }

        {
            const juce::ScopedLock sl (deferredLock);

            for (auto* item : deferredItems)
                item->cancel();

            deferredItems.clear();
        }

        for (int i = removed.size(); --i >= 0;)
        {
            removed.getUnchecked (i)->cancel();
            removed.remove (i);
        }
    }

    /** Drops the items whose target is gone (or that were cancelled), under the write side,
        and shrinks the storage to the items left. */
    void removeDanglingObjects()
    {
        if (isWalkingLiveListHere())
            return;

        bool anyDead = false;

        {
            ReadWriteSpinLock::ScopedReadLock sl (listenerLock);

            for (auto* item : items)
                anyDead = anyDead || ! item->isValid();
        }

        if (! anyDead)
            return;

        ReadWriteSpinLock::ScopedWriteLock sl (listenerLock);

        for (int i = items.size(); --i >= 0;)
            if (! items.getUnchecked (i)->isValid())
                items.remove (i);

        numItems.store (items.size());

        items.minimiseStorageOverheads();
    }

    /** Stores the values and, unless the type is dontSendNotification, delivers them. */
    void sendMessage (juce::NotificationType n, Args... values)
    {
        {
            const juce::SpinLock::ScopedLockType sl (valueLock);
            lastValue = Values (values...);
        }

        if (n == juce::dontSendNotification || getNumListeners() == 0)
            return;

        if (auto* q = valueQueue.get())
            q->push (Values (values...)); // a full queue drops the values; lastValue keeps them

        if (n == juce::sendNotificationAsync)
        {
            if (auto* lf = lockfreeUpdater.get())
                lf->dirty.store (true);
            else
                updater.triggerAsyncUpdate();

            return;
        }

        deliver();
    }

    /** Delivers asynchronous sends on the ticks of the pooled updater instead of through
        system messages. A null updater, or a second call, changes nothing. The updater's
        timer runs only while listeners exist. */
    void enableLockFreeUpdate (PooledUIUpdater* pooledUpdater)
    {
        if (pooledUpdater == nullptr || lockfreeUpdater != nullptr)
            return;

        auto newUpdater = std::make_unique<LockFreeUpdater> (*this, pooledUpdater);

        if (getNumListeners() > 0)
            newUpdater->startOrStop (true);

        lockfreeUpdater = std::move (newUpdater);
    }

    /** With the queue on, every sent value is queued (512 tuples) and delivered in order,
        not only the last. Switching it on again replaces the queue, dropping what it held. */
    void setEnableQueue (bool shouldUseQueue)
    {
        if (shouldUseQueue)
            valueQueue = std::make_unique<LockfreeQueue<Values>> (valueQueueCapacity);
        else
            valueQueue.reset();
    }

    /** The delivery variant that copies the item pointers (on the stack) and calls them
        outside the lock. */
    void setCopyListenersBeforeSending (bool shouldCopy) noexcept { copyListenersBeforeSending.store (shouldCopy); }

    // Earlier names of the three switches above.
    void usePooledUpdater (PooledUIUpdater* pooledUpdater) { enableLockFreeUpdate (pooledUpdater); }
    void enableValueQueue() { setEnableQueue (true); }
    void setCopyListenersBeforeCalling (bool shouldCopy) noexcept { setCopyListenersBeforeSending (shouldCopy); }

    Values getLastValue() const
    {
        const juce::SpinLock::ScopedLockType sl (valueLock);
        return lastValue;
    }

    /** Any thread. */
    int getNumListeners() const noexcept { return numItems.load(); }

    bool isLockfreeUpdaterRunning() const noexcept { return lockfreeUpdater != nullptr && lockfreeUpdater->isTimerRunning(); }

private:
    static constexpr int maxCopiedItems = 64;

    struct Updater : juce::AsyncUpdater
    {
        explicit Updater (LambdaBroadcaster& b) : owner (b) {}
        void handleAsyncUpdate() override { owner.deliver(); }
        LambdaBroadcaster& owner;
    };

    struct LockFreeUpdater : PooledUIUpdater::SimpleTimer
    {
        LockFreeUpdater (LambdaBroadcaster& b, PooledUIUpdater* u) : SimpleTimer (u, false), owner (b) {}
        ~LockFreeUpdater() override { detachFromUpdater(); }

        void timerCallback() override
        {
            if (dirty.exchange (false))
                owner.deliver();
        }

        LambdaBroadcaster& owner;
        std::atomic<bool> dirty { false };
    };

    bool isWalkingLiveListHere() const noexcept
    {
        return lambda_broadcaster_detail::DeliveryScope::isWalkingLiveListOnThisThread (this);
    }

    void startLockfreeUpdater()
    {
        if (lockfreeUpdater != nullptr && ! lockfreeUpdater->isTimerRunning())
            lockfreeUpdater->startOrStop (true);
    }

    // Only while this thread walks the live list (it holds a reader count, so no writer
    // changes the array meanwhile).
    void cancelMatching (const void* target)
    {
        for (auto* item : items)
            if (target == nullptr || item->matches (target))
                item->cancel();

        cancelledDuringDelivery.store (true);
        cancelDeferred (target);
    }

    void cancelDeferred (const void* target)
    {
        const juce::ScopedLock sl (deferredLock);

        for (auto* item : deferredItems)
            if (target == nullptr || item->matches (target))
                item->cancel();
    }

    void appendDeferredItems()
    {
        if (! hasDeferredItems.exchange (false))
            return;

        juce::ReferenceCountedArray<Item> toAppend;

        {
            const juce::ScopedLock sl (deferredLock);
            toAppend.swapWith (deferredItems);
        }

        if (toAppend.isEmpty())
            return;

        ReadWriteSpinLock::ScopedWriteLock sl (listenerLock);
        items.addArray (toAppend);
        numItems.store (items.size());
        startLockfreeUpdater();
    }

    template <typename List>
    void callItems (const List& list, int num)
    {
        auto callAll = [&] (const Values& v) {
            for (int i = 0; i < num; ++i)
                if (list[i]->isValid())
                    std::apply ([&item = list[i]] (const Args&... a) { item->call (a...); }, v);
        };

        auto* q = valueQueue.get();

        if (q == nullptr)
        {
            callAll (getLastValue());
            return;
        }

        // One consumer at a time: a later request only counts up, and the thread that
        // drains now looks again before it stops, so nothing pushed meanwhile stays behind.
        if (drainRequests.fetch_add (1) != 0)
            return;

        for (int claimed = 1;;)
        {
            Values v;
            while (q->pop (v))
                callAll (v);

            const int before = drainRequests.fetch_sub (claimed);

            if (before == claimed)
                break;

            claimed = before - claimed;
        }
    }

    void deliver()
    {
        removeDanglingObjects();

        if (copyListenersBeforeSending.load())
            deliverFromCopy();
        else
            deliverInPlace();

        if (isWalkingLiveListHere())
            return;

        appendDeferredItems();

        if (cancelledDuringDelivery.exchange (false))
            removeDanglingObjects(); // items cancelled from inside a callback go now
    }

    void deliverInPlace()
    {
        ReadWriteSpinLock::ScopedTryReadLock sl (listenerLock);

        if (! sl.ok())
        {
            updater.triggerAsyncUpdate(); // a writer on another thread: retry on the message thread
            return;
        }

        lambda_broadcaster_detail::DeliveryScope scope (this, true);
        callItems (items.begin(), items.size());
    }

    void deliverFromCopy()
    {
        ItemPtr copies[maxCopiedItems];
        int num = 0;

        {
            ReadWriteSpinLock::ScopedTryReadLock sl (listenerLock);

            if (! sl.ok())
            {
                updater.triggerAsyncUpdate();
                return;
            }

            if (items.size() > maxCopiedItems)
            {
                lambda_broadcaster_detail::DeliveryScope scope (this, true);
                callItems (items.begin(), items.size()); // too many for the stack copy
                return;
            }

            for (auto* item : items)
                copies[num++] = item;
        }

        lambda_broadcaster_detail::DeliveryScope scope (this, false);
        callItems (copies, num);
    }

    Values lastValue {};
    mutable juce::SpinLock valueLock;
    Updater updater { *this };
    std::unique_ptr<LockFreeUpdater> lockfreeUpdater;
    std::unique_ptr<LockfreeQueue<Values>> valueQueue;
    std::atomic<int> drainRequests { 0 };
    std::atomic<bool> copyListenersBeforeSending { false };
    ReadWriteSpinLock listenerLock;
    juce::ReferenceCountedArray<Item> items;
    std::atomic<int> numItems { 0 };

    // Changes made from inside an in-place delivery, applied when it ends.
    juce::CriticalSection deferredLock;
    juce::ReferenceCountedArray<Item> deferredItems;
    std::atomic<bool> hasDeferredItems { false }, cancelledDuringDelivery { false };

    JUCE_DECLARE_NON_COPYABLE (LambdaBroadcaster)
};

} // namespace quor
