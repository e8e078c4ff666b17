#pragma once

#include "tools/dispatch/Listener.h"

#include <array>
#include <functional>

namespace quor
{
class Processor;
}

namespace quor::dispatch::library
{

class Processor;

/** The source manager of every processor's notifications (id "modules"), with the three
    ready-made listeners that turn notifications into callbacks. */
class ProcessorHandler : public SourceManager,
                         public ListenerOwner
{
public:
    explicit ProcessorHandler (RootObject& root) : SourceManager (root, "modules") {}

    /** Calls the function with the processor and the attribute index of each change. */
    class AttributeListener : public Listener
    {
    public:
        using Function = std::function<void (Processor*, uint16_t)>;

        AttributeListener (RootObject& root, ListenerOwner& owner, const Function& f) : Listener (root, owner), function (f) {}
        ~AttributeListener() override { disconnectAllSources(); }

        void slotChanged (const EventData& e) override;

    private:
        Function function;
    };

    /** Calls the function with the processor and its bypass state. */
    class BypassListener : public Listener
    {
    public:
        using Function = std::function<void (Processor*, bool)>;

        BypassListener (RootObject& root, ListenerOwner& owner, const Function& f) : Listener (root, owner), function (f) {}
        ~BypassListener() override { disconnectAllSources(); }

        void slotChanged (const EventData& e) override;

    private:
        Function function;
    };

    /** Calls the function with the processor for changes of the "other" sender, all of them
        or (with a slot filter above 0) those of one slot. */
    class OtherChangeListener : public Listener
    {
    public:
        using Function = std::function<void (Processor*)>;

        OtherChangeListener (RootObject& root, ListenerOwner& owner, const Function& f, int filter = 0)
            : Listener (root, owner), function (f), slotFilter (filter) {}

        ~OtherChangeListener() override { disconnectAllSources(); }

        /** Registers at async for the filtered slot of the "other" sender, or for the whole
            sender when the filter is 0. */
        bool attachTo (Processor& p);

        void slotChanged (const EventData& e) override;

        int getSlotFilter() const noexcept { return slotFilter; }

    private:
        Function function;
        const int slotFilter;
    };
};

/** The notification source of one processor: its name and colour, bypass state, other
    property changes and its attributes, in blocks of 32.

    | sender | id           | slots                                          |
    |--------|--------------|------------------------------------------------|
    | 0      | "namecolour" | 0 name, 1 colour                               |
    | 1      | "bypassed"   | 0 bypass state                                 |
    | 2      | "other"      | 5 slots numbered by the processor tree         |
    | 3      | "attribute"  | attributes 0-31 (as many as ensureSlotBlocks)  |
    | 3 + b  | "attribute"  | attributes 32b to 32b + 31 (further block b)   |

    Thread contract: attribute and bypass changes may be sent from any thread; with async
    types they only set atomic bits (the audio thread may send them). ensureSlotBlocks and
    listener registration run on the message thread; further blocks are published with an
    atomic store and never removed, so a sending thread always sees a complete block. The
    stored bypass state is an atomic flag.
*/
class Processor : public Source
{
public:
    enum SenderIndex
    {
        nameAndColourSender = 0,
        bypassSender = 1,
        otherSender = 2,
        firstAttributeSender = 3
    };

    /** Sender indices are bytes: at most 252 further blocks, so attributes 0 to 8095. */
    static constexpr int maxFurtherBlocks = 252; // block k has the sender index k + 4 <= 255
    static constexpr int maxAttributes = (maxFurtherBlocks + 1) * 32;

    /** The source of a processor of the tree: the owner is that processor (its
        SourceOwner base), which getOwnerProcessor hands to listeners. Sources made
        without a tree processor (tests of this library) have no owner processor. */
    Processor (ProcessorHandler& handler, SourceOwner& owner, const HashedCharPtr& id, quor::Processor* ownerProcessor = nullptr);
    ~Processor() override;

    /** The processor of the tree that owns this source, or null. */
    quor::Processor* getOwnerProcessor() const noexcept { return ownerProcessor; }

    int getNumSlotSenders() const override { return 4 + numFurtherBlocks.load(); }
    SlotSender* getSlotSender (int index) override;

    /** Makes sure there are slots for n attributes. Slot counts only grow; for n of 32 and
        more there are n >> 5 further blocks (the last one may have 0 slots). */
    void ensureSlotBlocks (uint16_t numAttributes);

    /** Stores the new id (its text must outlive the processor or the next setId) and sends
        the name slot synchronously. */
    void setId (const HashedCharPtr& newId);

    void sendColourChange();

    /** Sends the bypass slot with the type when the state changed (dontDispatch still marks
        it, so listeners hear it at the next timer flush). */
    void setBypassed (bool shouldBeBypassed, DispatchType type);
    bool isBypassed() const noexcept { return bypassed.load(); }

    /** Marks the attribute's slot (nothing for dontDispatch). False when the attribute has
        no slot: its block does not exist or the index is beyond its block's slot count. */
    bool sendAttributeChange (uint16_t attributeIndex, DispatchType type);

    /** The sender of the attribute's block, or null when that block does not exist. */
    SlotSender* getAttributeSender (uint16_t attributeIndex);

    /** Registers the listener for the attributes: one index as a single slot, several
        grouped by block (a group of one as a single slot, larger groups as slot sets).
        False when a block is missing or the listener is full. */
    bool addAttributeListener (Listener& l, const uint16_t* attributeIndices, int numIndices, DispatchType type);

    bool addBypassListener (Listener& l, DispatchType type);

    void removeListener (Listener& l);

private:
    SlotSender nameAndColour { *this, nameAndColourSender, "namecolour" };
    SlotSender bypassState { *this, bypassSender, "bypassed" };
    SlotSender otherChanges { *this, otherSender, "other" };
    SlotSender firstAttributes { *this, firstAttributeSender, "attribute" };

    std::array<std::atomic<SlotSender*>, maxFurtherBlocks> furtherBlocks {};
    std::atomic<int> numFurtherBlocks { 0 };
    std::atomic<bool> bypassed { false };
    quor::Processor* const ownerProcessor;
};

} // namespace quor::dispatch::library
