#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/events/PooledUIUpdater.h"
#include "tools/threading/ReadWriteSpinLock.h"

namespace quor
{

/** The event channel of one complex data object (table, slider pack, ring buffer,
    audio-file buffer, filter data).

    Listeners hear three kinds of event, in rising importance: the read position of
    the signal path moved (DisplayIndex), the data changed (ContentChange, usually
    the changed index or -1 for all), and the data was replaced or resized
    (ContentRedirected). An event is delivered either at once on the calling thread
    (sendNotificationSync) or deferred: stored in a pending slot and delivered on the
    message thread by the channel's updater timer. While an event waits, a more
    important one replaces it and a less important one is dropped, so many posts
    per interface frame collapse into one delivery.

    Threads:
    - Deferred posts (sendNotification / sendNotificationAsync and the float
      overload of sendDisplayIndexMessage) may come from any thread, the audio
      thread included: they take no lock and never allocate. The pending type and
      value live in one atomic word, so a post and the timer's hand-over never see
      half of the other's write. Deferred values must be numbers, bools or void.
    - Synchronous sends call the listeners on the sending thread while holding
      `updaterLock`; a listener must not wait for another thread that sends on the
      same object. Registration takes the same lock.
    - The timer runs on the message thread.
*/
class ComplexDataUIUpdaterBase
{
public:
    enum class EventType
    {
        Idle = 0,
        DisplayIndex,
        ContentChange,
        ContentRedirected
    };

    /** Receives the events of complex data. Held weakly: a destroyed listener is
        skipped and dropped by the next registration. */
    struct EventListener
    {
        virtual ~EventListener() { masterReference.clear(); }
        virtual void onComplexDataEvent (EventType type, juce::var newValue) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (EventListener)
    };

    /** Delivers the pending deferred event on each tick of the engine's interface
        updater (message thread). Exists only while deferred delivery can reach
        somebody: an updater was set and at least one listener is registered. */
    struct Updater : public PooledUIUpdater::SimpleTimer
    {
        Updater (ComplexDataUIUpdaterBase& owner, PooledUIUpdater* updater);
        ~Updater() override;
        void timerCallback() override;

    private:
        ComplexDataUIUpdaterBase& parent;
    };

    /** Listener slots; the last one is never used, so at most 127 are notified. */
    static constexpr int maxListeners = 128;

    ComplexDataUIUpdaterBase() = default;
    virtual ~ComplexDataUIUpdaterBase();

    /** Sets the engine's interface updater once; later calls change nothing. */
    void setUpdater (PooledUIUpdater* updater);
    PooledUIUpdater* getGlobalUIUpdater() const noexcept { return globalUpdater; }

    /** The last display index that was sent or posted (1.0 before the first). */
    float getLastDisplayValue() const noexcept { return displayIndex.load (std::memory_order_relaxed); }

    void addEventListener (EventListener* listener);
    void removeEventListener (EventListener* listener);

    /** The one sending operation; see the class comment for the notification modes.
        With dontSendNotification nothing happens at all. */
    void sendDisplayChangeMessage (EventType type, const juce::var& value,
                                   juce::NotificationType notification, bool forceUpdate = false);

    void sendDisplayIndexMessage (float position, juce::NotificationType notification, bool forceUpdate = false);

    /** Audio-thread form: stores the position and posts it unless a content event
        waits. No lock, no delivery. */
    void sendDisplayIndexMessage (float position) noexcept;

    void sendContentChangeMessage (juce::NotificationType notification, int index);

    /** A synchronous, forced ContentRedirected event. */
    void sendContentRedirectMessage();

    /** Posts a deferred ContentChange for "all" (-1) unless a redirection waits. */
    void postContentChangeForAll() noexcept;

    /** The type waiting for deferred delivery (Idle when none). */
    EventType getPendingType() const noexcept;

    /** True while the deferred delivery timer exists. */
    bool hasUpdateTimer() const;

    int getNumListeners() const;

private:
    // The pending slot packs type, value kind and value into one word:
    // bits 0-1 type, bits 2-3 kind, bits 4-63 payload (an int32, a bool, or a
    // double without its 4 lowest mantissa bits).
    enum class ValueKind : uint64_t { Void = 0, Int, Double, Bool };

    static uint64_t encode (EventType type, const juce::var& value) noexcept;
    static EventType typeOf (uint64_t word) noexcept { return static_cast<EventType> (word & 3u); }
    static juce::var valueOf (uint64_t word);
    static uint64_t withType (uint64_t word, EventType type) noexcept { return (word & ~uint64_t (3)) | static_cast<uint64_t> (type); }

    void post (EventType type, const juce::var& value) noexcept;
    void deliverPending();
    void refreshTimer();
    void dropDeadListeners();
    void insertListener (EventListener* l);
    void eraseListener (EventListener* l);

    friend struct Updater;

    PooledUIUpdater* globalUpdater = nullptr;
    juce::CriticalSection updaterLock;
    std::unique_ptr<Updater> timer;

    std::atomic<float> displayIndex { 1.0f };
    std::atomic<uint64_t> pending { 0 };

    std::array<juce::WeakReference<EventListener>, maxListeners> listeners;
    int numListeners = 0;
};

/** Base of the data that the signal path, scripts and editors share.

    Each object carries a reader/writer spin lock for its data (`getDataLock`): the
    signal path and painting editors read under its read side, resizing, restoring
    and replacing take its write side. The thread holding the write side may read
    and write again without waiting. Objects are reference-counted and weakly
    referenceable; editors and nodes hold them through those references.
*/
class ComplexDataUIBase : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ComplexDataUIBase>;

    /** An editor component of complex data. */
    struct EditorBase
    {
        virtual ~EditorBase() = default;
        virtual void setComplexDataUIBase (ComplexDataUIBase* newData) = 0;

        /** Sets the look-and-feel of the editor; with shouldOwn it is deleted with
            the editor (replacing and deleting a previously owned one). */
        virtual void setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn);

    protected:
        std::unique_ptr<juce::LookAndFeel> ownedLookAndFeel;
        juce::LookAndFeel* currentLookAndFeel = nullptr;
    };

    /** Hears when an owner switches from one data object to another. */
    struct SourceListener
    {
        virtual ~SourceListener() { masterReference.clear(); }
        virtual void sourceHasChanged (ComplexDataUIBase* oldSource, ComplexDataUIBase* newSource) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SourceListener)
    };

    /** Member of owners that can switch their data object (script components, node
        data holders). No lock: used on one thread. */
    struct SourceChangeNotifier
    {
        void addSourceListener (SourceListener* l);
        void removeSourceListener (SourceListener* l);
        void setNewSource (ComplexDataUIBase* newSource);
        ComplexDataUIBase* getCurrentSource() const { return currentSource.get(); }

    private:
        juce::Array<juce::WeakReference<SourceListener>, juce::DummyCriticalSection, 8> sourceListeners;
        juce::WeakReference<ComplexDataUIBase> currentSource;
    };

    ComplexDataUIBase() = default;
    ~ComplexDataUIBase() override { masterReference.clear(); }

    /** Restores the data from its text form; false when the text was refused. */
    virtual bool fromBase64String (const juce::String& text) = 0;

    /** The text form of the data (empty for kinds that have none). */
    virtual juce::String toBase64String() const = 0;

    ReadWriteSpinLock& getDataLock() const noexcept { return dataLock; }
    ComplexDataUIUpdaterBase& getUpdater() noexcept { return updater; }
    const ComplexDataUIUpdaterBase& getUpdater() const noexcept { return updater; }

    void setUndoManager (juce::UndoManager* um) noexcept { undoManager = um; }
    juce::UndoManager* getUndoManager (bool useUndoManager) const noexcept { return useUndoManager ? undoManager : nullptr; }

    void setGlobalUIUpdater (PooledUIUpdater* u) { updater.setUpdater (u); }

    void addEventListener (ComplexDataUIUpdaterBase::EventListener* l) { updater.addEventListener (l); }
    void removeEventListener (ComplexDataUIUpdaterBase::EventListener* l) { updater.removeEventListener (l); }

protected:
    ComplexDataUIUpdaterBase updater;

private:
    mutable ReadWriteSpinLock dataLock;
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ComplexDataUIBase)
};

} // namespace quor
