#pragma once

#include "nodeflow/core/PlaybackSpecs.h"
#include "nodeflow/core/RuntimeTargetConnection.h"
#include "nodeflow/routing/EventDataStorage.h"
#include "nodeflow/routing/OSCConnectionData.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/threading/ReadSectionTracker.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_osc/juce_osc.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace quor { class MainController; }

namespace nodeflow::routing
{

/** The meeting point of one main controller for values and audio that pass between places
    that share no node network: networks of different modules, scripts, compiled nodes,
    custom automation and outside programs over OSC.

    It keeps two kinds of named slots, in separate name spaces (ids compare exactly, so
    "Gain" and "gain" are two slots):
    - cables (Cable): one value in 0..1 that every attached target hears;
    - signal slots (Signal): one block of audio that one send node writes and any number of
      receive nodes add to their own signal.
    Beside them it holds the event-data storage, the OSC bridge (connectToOSC) and
    broadcasters for the slot lists, the OSC connection and event-data writes.

    Made on demand by getOrCreate and kept by the controller and by everybody who uses it.

    Thread contract: no thread owns the manager. The slot arrays are guarded by their own
    lock (slot creation and removal on the message or scripting thread, lookups from the
    OSC receiver's thread); cables and signal slots guard themselves (see there); the
    event-data storage has no lock (see EventDataStorage).
*/
class GlobalRoutingManager : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GlobalRoutingManager>;

    /** Anything that can be listed as an end of a slot (editors show them). */
    class SelectableTargetBase
    {
    public:
        virtual ~SelectableTargetBase() = default;

        /** Brings the target into view when a user picks it; nothing by default. */
        virtual void selectCallback (juce::Component* /*rootEditor*/) {}

        /** The text the target is listed under. */
        virtual juce::String getTargetId() const = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (SelectableTargetBase)
    };

    class Cable;

    /** Anything that hears cable values. A cable calls its targets through plain pointers:
        every owner of a target removes it with Cable::removeTarget before the target goes
        (once removeTarget has returned, no send on any thread reaches it any more). */
    class CableTargetBase : public SelectableTargetBase
    {
    public:
        ~CableTargetBase() override;

        /** A normalised value (0..1), called on the thread that sent it. */
        virtual void sendValue (double value) = 0;

        virtual juce::Path getTargetIcon() const { return {}; }

    private:
        friend class Cable;

        // How many cables list this target (written under each cable's write lock); a
        // target destroyed while still listed breaks the rule above.
        std::atomic<int> numCables { 0 };

        JUCE_DECLARE_WEAK_REFERENCEABLE (CableTargetBase)
    };

    /** Receives the OSC bridge's error texts, possibly on the OSC receiver's thread. */
    class OSCErrorHandler
    {
    public:
        virtual ~OSCErrorHandler() = default;
        virtual void onOSCError (const juce::String& message) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (OSCErrorHandler)
    };

    /** Hears every OSC message the receiver accepted under its domain (within the limits
        below), on the receiver's thread: script callbacks of OSC addresses. */
    class OSCMessageListener
    {
    public:
        virtual ~OSCMessageListener() = default;
        virtual void oscMessageReceived (const juce::OSCMessage& message) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (OSCMessageListener)
    };

    /** What cables and signal slots share: an id, a kind and a lock. */
    class SlotBase : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<SlotBase>;

        enum class SlotType
        {
            Cable = 0,
            Signal = 1
        };

        SlotBase (const juce::Identifier& slotId, SlotType t) : id (slotId), type (t) {}

        /** Drops dead entries; true when the slot is no longer in use. */
        virtual bool cleanup() = 0;

        virtual bool isConnected() const = 0;

        /** The ends of the slot for display (dead cable targets appear as empty entries). */
        virtual juce::Array<juce::WeakReference<SelectableTargetBase>> getTargetList() const = 0;

        const juce::Identifier id;
        const SlotType type;

    protected:
        mutable quor::ReadWriteSpinLock lock;
    };

    using SlotType = SlotBase::SlotType;

    /** A named value channel. Every value sent is clamped to 0..1 (non-finite values as 0),
        stored and delivered synchronously to every target but the sender, in attachment
        order; equal values are delivered again.

        Thread contract: any thread sends (the audio thread among them) and never waits,
        locks or allocates: a send walks the current delivery list, an immutable array of
        plain target (and run-time listener) pointers published through an atomic pointer,
        inside a read section of the cable's ReadSectionTracker. Attaching and detaching
        (targets and run-time listeners) are serialised by the cable's write lock (a
        re-entrant critical section, for message, scripting and loading threads): each
        builds a new list, publishes it, waits until every send that may still walk the old
        one has ended, and frees it then. So once removeTarget (or a listener's disconnect)
        has returned, nothing reaches the removed target. A change made from inside a
        delivery on the same thread keeps the old list until a later change (that delivery
        still walks it) and does not hold back that delivery: the removed target may still
        hear the value under way on this thread.
    */
    class Cable : public SlotBase,
                  public quor::runtime_target::source_base
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Cable>;

        explicit Cable (const juce::Identifier& cableId);
        ~Cable() override;

        /** Stores the value and hands it to every target but the source. A send from a
            source that is already sending into this cable further out on the same thread
            (a value that came round a loop through the cable that no connection check saw,
            such as one a script callback closes) is dropped, and so is a send nested more
            than maxNestedSends deep: the stack never overflows. A target that answers with
            a send of its own goes through. Any thread; allocates nothing. */
        void sendValue (CableTargetBase* source, double value);
        double getValue() const noexcept { return value.load (std::memory_order_relaxed); }

        /** How many sends of different cables may be under way on one thread. */
        static constexpr int maxNestedSends = 32;

        /** Counts up whenever any cable gains or loses a target (any thread): the loop check
            of connections keeps a connection unchecked only while it has not changed. */
        static juce::uint32 getMembershipGeneration() noexcept;

        /** Sets the value without delivering it (a new cable starting from a node's value). */
        void setValueSilently (double v) noexcept;

        /** Attaches the target (once) and hands it the current value, also when it was
            attached already. */
        void addTarget (CableTargetBase* target);

        /** Detaches every entry of the target; a null target detaches dead entries. When
            it returns, no send reaches the target any more. Waits for sends under way on
            other threads: never call it on the audio thread. */
        void removeTarget (CableTargetBase* target);

        bool isConnectedTo (const CableTargetBase* target) const;

        int getNumTargets() const;

        /** Attaches the target (handing it the current value) and keeps it until
            removeOwnedTargets frees it or the cable goes: the targets that scripts connect
            to modules and macros, which no script object owns. */
        void addOwnedTarget (std::unique_ptr<CableTargetBase> target);

        /** Detaches and frees every owned target the predicate picks (under the write lock:
            the predicate must not call into the cable). Waits like removeTarget. */
        void removeOwnedTargets (const std::function<bool (CableTargetBase&)>& shouldRemove);

        int getNumOwnedTargets() const;

        /** The bridge to compiled nodes, made and attached on first use. */
        class RuntimeTarget : public CableTargetBase
        {
        public:
            explicit RuntimeTarget (Cable& c) : cable (c) {}

            /** Passes the value to the listeners of the cable's current delivery list. */
            void sendValue (double v) override;
            juce::String getTargetId() const override;
            juce::Path getTargetIcon() const override;

            int getNumConnections() const;

        private:
            Cable& cable;
        };

        RuntimeTarget& getOrCreateRuntimeTarget();

        // quor::runtime_target::source_base
        int getRuntimeHash() const override;
        int getType() const override { return (int) RuntimeTargetConnection::TargetType::GlobalCable; }
        RuntimeTargetConnection createConnection() const override;

        bool cleanup() override;
        bool isConnected() const override { return getNumTargets() > 0; }
        juce::Array<juce::WeakReference<SelectableTargetBase>> getTargetList() const override;

    private:
        /** What a send walks: built and published by the writers, read-only afterwards. */
        struct DeliveryList
        {
            std::vector<CableTargetBase*> targets;
            std::vector<RuntimeTargetListener*> listeners;
        };

        static bool connectListener (void* cable, RuntimeTargetListener* l);
        static bool disconnectListener (void* cable, RuntimeTargetListener* l);
        static void sendFromCompiledNode (void* cable, double v);

        RuntimeTarget& getOrCreateRuntimeTargetLocked();

        /** Publishes a list made from the writer-side lists and frees the old one once no
            send walks it any more (writeLock held). False when a send on this thread may
            still walk the old list (it is then kept until a later change). */
        bool publishDeliveryList();

        std::atomic<double> value { 0.0 };

        // The writer side: the attached targets (weakly, for display and clean-up) and the
        // run-time listeners in connection order, under writeLock.
        mutable juce::CriticalSection writeLock;
        juce::Array<juce::WeakReference<CableTargetBase>> targets;
        juce::Array<CableTargetBase*> targetPointers;
        juce::Array<RuntimeTargetListener*> listeners;
        std::unique_ptr<RuntimeTarget> runtimeTarget;
        std::vector<std::unique_ptr<CableTargetBase>> ownedTargets;

        // The reader side: the current list (null for none) and the lists replaced while the
        // writing thread was itself inside a send of this cable (freed at a later change).
        std::atomic<DeliveryList*> delivery { nullptr };
        std::vector<std::unique_ptr<DeliveryList>> retired;
        std::vector<std::unique_ptr<CableTargetBase>> retiredTargets; // removed while a send on their thread ran
        quor::ReadSectionTracker readers;
    };

    /** A named audio channel: one send node writes a block, receive nodes add it.

        The buffer holds numChannels blocks of the send node's block size back to back
        (channel view i points at block i); it grows when a send node is prepared with
        larger specs and never shrinks. Every channel count from 1 to 16 is laid out.

        Thread contract: setSendNode (message, scripting or loading thread) holds the write
        side of the slot's lock while it swaps the send node, specs and buffer. push, pull
        and clear (audio thread) make one attempt at the read side and skip the block when
        a reconfiguration holds it: they never wait, allocate or lock otherwise. The
        receive-node list is changed by the threads that prepare or connect nodes.
    */
    class Signal : public SlotBase
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Signal>;

        static constexpr int maxChannels = 16;

        explicit Signal (const juce::Identifier& slotId);

        /** Claims the slot for the node (null releases it) with its specs; fails with
            "Slot already has a send node" while another send node lives. */
        juce::Result setSendNode (SelectableTargetBase* node, PlaybackSpecs newSpecs);

        /** Attaches the receive node (it stays attached whatever the result) and checks its
            specs against the send node's: "Unconnected" without a live send node, else the
            node error text of the worst mismatch (block size over channel count over
            sample rate), the receive node's value as the actual one. */
        juce::Result addReceiveNode (SelectableTargetBase* node, PlaybackSpecs nodeSpecs);

        void removeReceiveNode (SelectableTargetBase* node);

        /** setSendNode for a send node; else addReceiveNode or removeReceiveNode. */
        juce::Result connect (SelectableTargetBase* node, bool add, PlaybackSpecs nodeSpecs, bool isSendNode);

        /** Writes the block times the gain into the slot (audio thread, the send node). */
        void push (const ProcessBlockData& data, float gain) noexcept;

        /** Adds the slot times the gain to the block and returns the next read position.
            A block as long as the last push reads it whole; shorter ones walk through it
            from the position, starting again at 0 when the window would pass the end of
            what the last push wrote. */
        int pull (ProcessBlockData& data, float gain, int position) noexcept;

        /** Zeroes the slot's audio (audio thread). */
        void clear() noexcept;

        /** The send node's specs (waits while the slot is reconfigured: not for the audio thread). */
        PlaybackSpecs getSpecs() const noexcept;

        /** Whether a receive node with these specs can read the slot: same rate and channel
            count, a slot block at least as long. False while the slot is reconfigured.
            Audio thread: one attempt at the read side, never waits. */
        bool canBeReadWith (const PlaybackSpecs& receiverSpecs) const noexcept;
        bool hasSendNode() const { return sendNode.get() != nullptr; }
        bool isSendNode (const SelectableTargetBase* node) const { return node != nullptr && sendNode.get() == node; }
        int getNumReceiveNodes() const { return receiveNodes.size(); }

        /** The largest sample of the channel's last written block (editors). */
        float getPeak (int channel) const noexcept;

        /** The buffer's element count (grows, never shrinks). */
        int getBufferSize() const noexcept { return bufferSize; }

        /** The start of the channel's block in the buffer, null when not laid out. */
        const float* getChannelView (int channel) const noexcept;

        bool cleanup() override;
        bool isConnected() const override;
        juce::Array<juce::WeakReference<SelectableTargetBase>> getTargetList() const override;

    private:
        static bool isValid (const PlaybackSpecs& s) noexcept { return s.numChannels > 0 && s.sampleRate > 0.0 && s.blockSize > 0; }

        PlaybackSpecs specs;
        std::array<float*, maxChannels> channels {};
        std::array<std::atomic<float>, maxChannels> peaks {};
        juce::HeapBlock<float> buffer;
        int bufferSize = 0;
        std::atomic<int> lastPushSize { 0 };
        juce::WeakReference<SelectableTargetBase> sendNode;
        juce::Array<juce::WeakReference<SelectableTargetBase>> receiveNodes;
    };

    /** The state every OSC end shares: whether it connected, and its manager. */
    class OSCBase : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<OSCBase>;

        explicit OSCBase (GlobalRoutingManager* m) : manager (m) {}

        virtual bool matches (const juce::String& text, int port) const = 0;

        bool connected = false;
        juce::WeakReference<GlobalRoutingManager> manager;
    };

    /** Limits for what arrives over OSC (outside input). */
    static constexpr int maxOSCArguments = 64;
    static constexpr int maxOSCBundleDepth = 8;
    static constexpr int maxOSCAddressLength = 256;
    static constexpr int maxReportedOSCDataBytes = 1024;

    GlobalRoutingManager();
    ~GlobalRoutingManager() override;

    /** The controller's manager, made (and announced with a processor-change message of
        the main synth chain, kind 2) when it has none. Defined beside the main controller,
        which keeps the slot. Null for a null controller. */
    static Ptr getOrCreate (quor::MainController* mc);

    /** The slot of that kind and id, made when missing; never null. */
    SlotBase::Ptr getOrCreateSlot (const juce::Identifier& id, SlotType type);

    /** The slot of that kind whose id text equals the text, or null. */
    SlotBase::Ptr getSlot (const juce::String& id, SlotType type) const;

    juce::StringArray getIdList (SlotType type) const;

    /** The slots of that kind in list order (a copy, for walks that call out). */
    juce::ReferenceCountedArray<SlotBase> getSlots (SlotType type) const;

    /** Drops the slots of that kind nobody uses and broadcasts the shorter id list. */
    void removeUnusedSlots (SlotType type);

    /** The cables in list order (a copy, for walks that call out). */
    juce::ReferenceCountedArray<Cable> getCables() const;

    /** The colour that stands for an id in nodes and editors: transparent for "", else
        the hue and saturation derived from the id's run-time hash at brightness 0.7. */
    static juce::Colour getIdColour (const juce::String& id);

    /** The global routing viewer ("Global Routing Viewer"): a row per cable and signal slot
        of a controller with its colour, its connection count and a cable's value. It is
        built with the editors, a higher area, which hand their maker over at start-up. */
    class DebugComponent;

    /** The common base of the viewer and the slot editors: their routing icon factory and
        the manager they show. Defined with them (the icons belong to a higher area). */
    class EditorBase;
    using DebugComponentFactory = std::unique_ptr<juce::Component> (*) (quor::MainController* mc);
    static void setDebugComponentFactory (DebugComponentFactory f) noexcept;

    /** Makes sure the controller has a manager, then makes the viewer of it; null for a
        null controller or while no maker was handed over. Message thread. */
    static std::unique_ptr<juce::Component> createDebugComponent (quor::MainController* mc);

    //==============================================================================
    // OSC bridge

    /** (Re)configures the receiver (and the sender when the data has a target). Equal
        data keeps the connection and only repairs missing output targets. True when the
        receiver listens and a wanted sender connected. */
    bool connectToOSC (OSCConnectionData::Ptr data);

    /** Sends the value (a number, bool, text or an array of them) to the domain plus the
        sub-address; false without a sender. Throws a juce::String for values OSC cannot
        carry ("illegal var type for OSC data") and for malformed addresses. */
    bool sendOSCMessage (const juce::String& subAddress, const juce::var& value);

    /** Gives a "/" cable its OSC output target when a sender exists. */
    void addOSCTarget (SlotBase* slot);

    /** Reports bytes the receiver could not parse (at most maxReportedOSCDataBytes). */
    void onOSCParseError (const char* data, int size);

    /** Hands the text to the error handler. The handler is called under a lock that
        setOSCErrorHandler takes too: once that returned, the old handler is not called. */
    void reportOSCError (const juce::String& message);
    void setOSCErrorHandler (OSCErrorHandler* handler);

    /** OSC message listeners (once each; the list survives reconnections). Adding and
        removing take the lock the receiver's thread holds while it delivers: once
        removeOSCMessageListener returned, the listener is not called any more. Never
        from inside a delivery. */
    void addOSCMessageListener (OSCMessageListener* l);
    void removeOSCMessageListener (OSCMessageListener* l);

    /** The receiver's delivery of an accepted message (receiver's thread). */
    void sendToOSCMessageListeners (const juce::OSCMessage& message);

    OSCConnectionData::Ptr getOSCConnectionData() const;
    OSCBase* getOSCReceiver() const noexcept { return receiver.get(); }
    OSCBase* getOSCSender() const noexcept { return sender.get(); }

    //==============================================================================

    /** Slot kind and ids, after every change of a kind's list. */
    quor::LambdaBroadcaster<SlotType, juce::StringArray> slotListBroadcaster;

    /** The connection data of the last connection change. */
    quor::LambdaBroadcaster<OSCConnectionData::Ptr> oscConnectionBroadcaster;

    /** Event id, slot and value of the last event-data write (writers choose to send). */
    quor::LambdaBroadcaster<uint16_t, uint8_t, double> eventDataBroadcaster;

    EventDataStorage eventData;

    /** The address patterns script OSC callbacks registered (kept for the script API). */
    juce::Array<juce::OSCAddressPattern> scriptOSCPatterns;

private:
    friend class QuorOSCReceiver;

    juce::ReferenceCountedArray<SlotBase>& getArray (SlotType type) { return type == SlotType::Cable ? cables : signals; }
    const juce::ReferenceCountedArray<SlotBase>& getArray (SlotType type) const { return type == SlotType::Cable ? cables : signals; }
    juce::StringArray getIdListLocked (SlotType type) const;

    juce::CriticalSection slotLock;
    juce::ReferenceCountedArray<SlotBase> signals;
    juce::ReferenceCountedArray<SlotBase> cables;

    juce::CriticalSection oscLock;
    juce::WeakReference<OSCErrorHandler> errorHandler;
    juce::CriticalSection errorHandlerLock; // held while the handler runs
    juce::CriticalSection messageListenerLock; // held while the listeners run
    juce::Array<OSCMessageListener*> messageListeners;
    OSCConnectionData::Ptr lastConnectionData;
    OSCBase::Ptr sender;
    OSCBase::Ptr receiver;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalRoutingManager)
    JUCE_DECLARE_NON_COPYABLE (GlobalRoutingManager)
};

} // namespace nodeflow::routing
