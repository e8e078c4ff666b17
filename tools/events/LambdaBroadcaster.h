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
/** Records, per thread, which broadcasters are delivering on it, so that a listener
    that adds or removes listeners from inside its callback never waits for itself. */
struct DeliveryScope
{
    explicit DeliveryScope (const void* broadcaster) noexcept;
    ~DeliveryScope() noexcept;

    static bool isDeliveringOnThisThread (const void* broadcaster) noexcept;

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
    - A listener may add or remove listeners of the same broadcaster from inside its
      callback: removal then only cancels the item (it is never called again) and the item
      is deleted after the delivery; an addition is appended after the delivery.
    - Owners add and remove listeners on the message thread.
*/
template <typename... Args>
class LambdaBroadcaster
{
public:
    using Item = SafeLambdaBase<void, Args...>;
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

    /** Registers a function of the target and the values; it is called at once with the
        last values, so a new listener always starts from the current state. */
    template <typename TargetType, typename Function>
    void addListener (TargetType& target, Function&& f)
    {
        const bool insideDelivery = isDeliveringHere();

        if (! insideDelivery)
            removeDanglingObjects();

        auto* item = new SafeLambda<TargetType, void, Args...> (&target, std::forward<Function> (f));

        if (insideDelivery)
        {
            const juce::ScopedLock sl (deferredLock);
            deferredItems.add (item);
        }
        else
        {
            ReadWriteSpinLock::ScopedWriteLock sl (listenerLock);
            items.add (item);
            numItems.store (items.size());
            startLockfreeUpdater();
        }

        const auto values = getLastValue();
        std::apply ([item] (const Args&... a) { item->call (a...); }, values);
    }

    /** Removes every listener bound to the target. Returns true. */
    template <typename TargetType>
    bool removeListener (TargetType& target)
    {
        if (isDeliveringHere())
        {
            cancelMatching (&target);
            return true;
        }

        {
            ReadWriteSpinLock::ScopedWriteLock sl (listenerLock);

            for (int i = items.size(); --i >= 0;)
                if (items.getUnchecked (i)->matches (&target))
                    items.remove (i);

            numItems.store (items.size());

            if (items.isEmpty() && lockfreeUpdater != nullptr)
                lockfreeUpdater->startOrStop (false);
        }

        cancelDeferred (&target);
        removeDanglingObjects();
        return true;
    }

    void removeAllListeners()
    {
        if (isDeliveringHere())
        {
            cancelMatching (nullptr);
            return;
        }

        juce::OwnedArray<Item> removed;

        {
            ReadWriteSpinLock::ScopedWriteLock sl (listenerLock);
            removed.swapWith (items);
            numItems.store (0);

            if (lockfreeUpdater != nullptr)
                lockfreeUpdater->startOrStop (false);
        }

        {
            const juce::ScopedLock sl (deferredLock);
            deferredItems.clear();
        }

        while (! removed.isEmpty())
            removed.removeLast();
    }

    /** Deletes the items whose target is gone (or that were cancelled), under the write side. */
    void removeDanglingObjects()
    {
        if (isDeliveringHere())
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
        system messages. A null updater changes nothing. */
    void usePooledUpdater (PooledUIUpdater* pooledUpdater)
    {
        if (pooledUpdater == nullptr)
            return;

        auto newUpdater = std::make_unique<LockFreeUpdater> (*this, pooledUpdater);

        if (getNumListeners() > 0)
            newUpdater->startOrStop (true);

        lockfreeUpdater = std::move (newUpdater);
    }

    /** From now on every sent value is queued and delivered in order, not only the last. */
    void enableValueQueue() { valueQueue = std::make_unique<LockfreeQueue<Values>> (valueQueueCapacity); }

    /** The delivery variant that copies the item pointers and calls them outside the lock. */
    void setCopyListenersBeforeCalling (bool shouldCopy) noexcept { copyListenersBeforeCalling = shouldCopy; }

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

        void timerCallback() override
        {
            if (dirty.exchange (false))
                owner.deliver();
        }

        LambdaBroadcaster& owner;
        std::atomic<bool> dirty { false };
    };

    bool isDeliveringHere() const noexcept { return lambda_broadcaster_detail::DeliveryScope::isDeliveringOnThisThread (this); }

    void startLockfreeUpdater()
    {
        if (lockfreeUpdater != nullptr && ! lockfreeUpdater->isTimerRunning())
            lockfreeUpdater->startOrStop (true);
    }

    void cancelMatching (const void* target)
    {
        for (auto* item : items)
            if (target == nullptr || item->matches (target))
                item->cancel();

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
        juce::OwnedArray<Item> toAppend;

        {
            const juce::ScopedLock sl (deferredLock);
            toAppend.swapWith (deferredItems);
        }

        if (toAppend.isEmpty())
            return;

        ReadWriteSpinLock::ScopedWriteLock sl (listenerLock);

        while (! toAppend.isEmpty())
            items.add (toAppend.removeAndReturn (0));

        numItems.store (items.size());

        startLockfreeUpdater();
    }

    void callItems (Item* const* list, int num)
    {
        auto callAll = [&] (const Values& v) {
            for (int i = 0; i < num; ++i)
                if (list[i]->isValid())
                    std::apply ([item = list[i]] (const Args&... a) { item->call (a...); }, v);
        };

        if (auto* q = valueQueue.get())
        {
            Values v;
            while (q->pop (v))
                callAll (v);
            return;
        }

        callAll (getLastValue());
    }

    void deliver()
    {
        removeDanglingObjects();

        {
            lambda_broadcaster_detail::DeliveryScope scope (this);

            if (copyListenersBeforeCalling)
                deliverFromCopy();
            else
                deliverInPlace();
        }

        if (isDeliveringHere())
            return;

        appendDeferredItems();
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

        callItems (items.begin(), items.size());
    }

    void deliverFromCopy()
    {
        Item* copies[maxCopiedItems];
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
                callItems (items.begin(), items.size()); // too many for the stack copy
                return;
            }

            for (auto* item : items)
                copies[num++] = item;
        }

        callItems (copies, num);
    }

    Values lastValue {};
    mutable juce::SpinLock valueLock;
    Updater updater { *this };
    std::unique_ptr<LockFreeUpdater> lockfreeUpdater;
    std::unique_ptr<LockfreeQueue<Values>> valueQueue;
    bool copyListenersBeforeCalling = false;
    ReadWriteSpinLock listenerLock;
    juce::OwnedArray<Item> items;
    std::atomic<int> numItems { 0 };

    juce::CriticalSection deferredLock;
    juce::OwnedArray<Item> deferredItems;

    JUCE_DECLARE_NON_COPYABLE (LambdaBroadcaster)
};

} // namespace quor
