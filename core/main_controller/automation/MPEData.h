#pragma once

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/Dispatchable.h"
#include "core/main_controller/presets/UserPresetStateManager.h"
#include "core/processors/Processor.h"

#include <atomic>

namespace quor
{

/** The engine's MPE state: whether MPE mode is on and which MPE modulators of the tree take
    part, saved as the "MPEData" tree. The MIDI controller automation handler owns it.

    A restore keeps each modulator's saved "Intensity" (1.0 only when a stored child has
    none, or a non-finite one) instead of forcing 1.0 on every restore.

    Thread contract: setEnabled runs on the caller's thread; listener calls made at once hold
    the listener lock. Connection changes run on the message thread or on the loading thread
    during a restore, which the kill-state handler runs while the audio is silent. Queued
    notifications run on the message thread (lock-free dispatcher, keyed by this object).
    The list of connected modulators changes under its own lock, and every read of it
    (isConnected, getNumConnected, getConnectedModulator, getConnectedProcessors) holds that
    lock too, so a display may read it while another thread connects.
*/
class MPEData : public ControlledObject,
                public UserPresetStateManager,
                public Dispatchable
{
public:
    class Modulator;

    /** Hears MPE mode and connection changes (message thread, except mpeEnabledChanged and
        unconnectedModulatorRemoved, which run on the caller's thread). */
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }

        virtual void mpeEnabledChanged (bool enabled) = 0;
        virtual void modulatorConnectionChanged (Modulator* m, bool connected) = 0;
        virtual void mpeDataRestored() = 0;
        virtual void unconnectedModulatorRemoved() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** What the MPE data needs of an MPE modulator: it hears MPE changes and can return to
        its default settings. The class that implements it is a processor of the tree (the
        modules area's MPEModulator, type "MPEModulator"); the data reaches the processor
        side through getProcessor.

        Thread contract: resetToDefaultSettings runs on the loading thread while the audio
        is silent (or on the message thread); the listener calls follow MPEData's contract. */
    class Modulator : public Listener
    {
    public:
        virtual void resetToDefaultSettings() = 0;

        /** The processor that implements this interface (never null for a tree module). */
        Processor* getProcessor() noexcept { return dynamic_cast<Processor*> (this); }
        const Processor* getProcessor() const noexcept { return dynamic_cast<const Processor*> (this); }
    };

    enum NotificationType
    {
        EnabledChanged = 0,
        ModulatorConnected,
        ModulatorDisconnected,
        DataRestored
    };

    explicit MPEData (MainController* mc);
    ~MPEData() override;

    void setEnabled (bool shouldBeOn);
    bool isEnabled() const noexcept { return enabled.load(); }

    /** notification ModulatorConnected queues that notification; anything else sends none. */
    void connectModulator (Modulator* m, int notification = ModulatorConnected);
    void disconnectModulator (Modulator* m);
    bool isConnected (const Modulator* m) const;
    int getNumConnected() const;
    Modulator* getConnectedModulator (int index) const;

    /** A copy of the connected modulators, taken under the list's lock: a display on another
        thread than the one that connects reads this, never the list itself. Any thread. */
    juce::Array<juce::WeakReference<Processor>> getConnectedProcessors() const;

    /** Disconnects and bypasses every connected modulator, then resets every MPE modulator of
        the tree to its defaults. */
    void clearConnections();

    /** The MPE modulator with that id below the root (the root first), or null. */
    Modulator* findModulator (const juce::String& id) const;

    juce::StringArray getUnconnectedModulatorIds (bool pretty) const;

    /** "MPEStrikeVelocity" gives "Strike Velocity": every "MPE" removed, a space before an
        upper-case letter that follows a character that is not upper case. */
    static juce::String getPrettyName (const juce::String& id);

    void addListener (Listener* l);
    void removeListener (Listener* l);

    juce::ValueTree saveToValueTree() const override;

    /** Keeps the tree and restores on the loading thread once the audio is silent. */
    void loadFromValueTree (const juce::ValueTree& v) override;

    juce::Identifier getStateId() const override { return "MPEData"; }
    void resetState() override;

private:
    /** Forgets deleted modulators (told by the processor tree on the message thread). */
    struct Data : public Processor::DeleteListener
    {
        explicit Data (MPEData& p) : parent (p) {}
        void processorDeleted (Processor* deleted) override;
        void updateChildEditorList (bool) override {}

        MPEData& parent;
        // Written on the connecting thread under lock; copied out under lock.
        juce::Array<juce::WeakReference<Processor>> modulators;
        juce::CriticalSection lock;
    };

    void restorePendingData();
    void sendAsyncNotification (Modulator* m, NotificationType t);
    Processor* getRoot() const;
    /** Counts a reset message the keyboard's queue had no room for and logs it: at once for
        the first, then at most one line per overflowLogInterval with the count since. */
    void reportDroppedResetMessage();

    static constexpr juce::uint32 overflowLogIntervalMs = 5000;

    juce::ValueTree pendingData;
    // Written by the thread that finds the queue full; any thread (atomics).
    std::atomic<int> droppedResetMessages { 0 };
    std::atomic<juce::uint32> lastOverflowLogMs { 0 };
    std::atomic<bool> overflowLogged { false };
    std::atomic<bool> enabled { false };
    Data data { *this };
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;
};

} // namespace quor
