/*
 * Maps a processor's changes onto numbered senders: name and colour, bypass, other changes, then
 * attributes in blocks of 32. ensureSlotBlocks creates the blocks after the first,
 * sendAttributeChange splits an index into block and slot, and AttributeListener joins the two
 * again with toAttributeIndex. An attribute sends nothing until ensureSlotBlocks has made its
 * slot.
 */
#include "tools/dispatch/library/ProcessorNotifications.h"

#include <algorithm>

namespace quor::dispatch::library
{

namespace processor_notifications_detail
{
constexpr int otherSlots = 5;
constexpr int attributeIndexOffset = Processor::firstAttributeSender * 32;

// Reverses the split into block and slot: sender firstAttributeSender + 2 with slot 6 gives 2 * 32
// + 6 = 70.
int toAttributeIndex (int senderIndex, int slotIndex) noexcept { return senderIndex * 32 + slotIndex - attributeIndexOffset; }
} // namespace processor_notifications_detail

Processor::Processor (ProcessorHandler& handler, SourceOwner& owner, const HashedCharPtr& id, quor::Processor* owningProcessor)
    : Source (handler, owner, id, false), ownerProcessor (owningProcessor)
{
    nameAndColour.setNumSlots (2);
    bypassState.setNumSlots (1);
    otherChanges.setNumSlots (processor_notifications_detail::otherSlots);

    // Processors are built on the loading thread while the message thread flushes.
    attachToManager();
}

Processor::~Processor()
{
    // Leave the manager before any sender goes, so that no flush reaches a dying sender.
    detachFromManager();

    for (int i = numFurtherBlocks.load(); --i >= 0;)
        delete furtherBlocks[(size_t) i].exchange (nullptr);

    numFurtherBlocks.store (0);
}

SlotSender* Processor::getSlotSender (int index)
{
    switch (index)
    {
        case nameAndColourSender: return &nameAndColour;
        case bypassSender:        return &bypassState;
        case otherSender:         return &otherChanges;
        case firstAttributeSender: return &firstAttributes;
        default: break;
    }

    // Further block 0 answers to index firstAttributeSender + 1. A block not yet published gives
    // null, which callers have to expect.
    const int further = index - firstAttributeSender - 1;

    if (further < 0 || further >= numFurtherBlocks.load())
        return nullptr;

    return furtherBlocks[(size_t) further].load();
}

void Processor::ensureSlotBlocks (uint16_t numAttributes)
{
    const int n = numAttributes;

    if (n < 32)
    {
        firstAttributes.ensureNumSlots (n);
        return;
    }

    firstAttributes.ensureNumSlots (32);

    // Counts the blocks after the first: 70 attributes give 2, with 32 + 32 + 6 slots in all. 64
    // also give 2, but the last block then has 0 slots and refuses every change.
    const int wantedBlocks = n >> 5;

    if (wantedBlocks > maxFurtherBlocks)
        juce::Logger::writeToLog ("dispatch: " + getDispatchId().toString() + " has " + juce::String (n)
                                  + " attributes; only the first " + juce::String (maxAttributes) + " can send notifications");

    const int numBlocks = std::min (wantedBlocks, maxFurtherBlocks);

    // Starting at the current count keeps existing blocks, along with the listeners connected to
    // them.
    for (int k = numFurtherBlocks.load(); k < numBlocks; ++k)
    {
        furtherBlocks[(size_t) k].store (new SlotSender (*this, static_cast<uint8_t> (k + firstAttributeSender + 1), "attribute"));
        numFurtherBlocks.store (k + 1); // published only once the block is complete
    }

    // Older blocks are visited again because a former last block may have to grow: going from 40
    // to 70 attributes raises further block 0 from 8 slots to 32.
    for (int k = 0; k < numFurtherBlocks.load(); ++k)
    {
        const bool isLast = k == numFurtherBlocks.load() - 1;
        furtherBlocks[(size_t) k].load()->ensureNumSlots (isLast ? (n & 31) : 32);
    }
}

void Processor::setId (const HashedCharPtr& newId)
{
    // The id is replaced before the sync message, so a listener that asks for it during the
    // callback gets the new one.
    setDispatchId (newId);
    nameAndColour.sendChangeMessage (0, DispatchType::sync);
}

void Processor::sendColourChange()
{
    nameAndColour.sendChangeMessage (1, DispatchType::async);
}

void Processor::setBypassed (bool shouldBeBypassed, DispatchType type)
{
    // Comparing and storing in one exchange means that if two threads set the same new value, only
    // one of them sends.
    if (bypassed.exchange (shouldBeBypassed) == shouldBeBypassed)
        return;

    bypassState.sendChangeMessage (0, type);
}

SlotSender* Processor::getAttributeSender (uint16_t attributeIndex)
{
    // Index 70 gives block 2. Index 8192 would wrap to block 0, so sendAttributeChange and
    // addAttributeListener compare with maxAttributes first.
    const int block = (attributeIndex >> 5) & 0xFF;
    return getSlotSender (firstAttributeSender + block);
}

bool Processor::sendAttributeChange (uint16_t attributeIndex, DispatchType type)
{
    if (type == DispatchType::dontDispatch)
        return false;

    // Indices beyond the last possible block have no slot (they must not wrap onto block 0).
    if (attributeIndex >= maxAttributes)
        return false;

    if (auto* sender = getAttributeSender (attributeIndex))
        return sender->sendChangeMessage (attributeIndex & 31, type);

    return false;
}

bool Processor::addAttributeListener (Listener& l, const uint16_t* indices, int numIndices, DispatchType type)
{
    if (numIndices <= 0)
        return false;

    std::vector<uint16_t> sorted (indices, indices + numIndices);
    // Sorting puts indices of one block, and duplicates, next to each other. {40, 3, 35, 3}
    // becomes 3, 3, 35, 40: slot 3 of block 0, then slots 3 and 8 of block 1, so two
    // registrations. With duplicates dropped, slots cannot exceed its 32 entries.
    std::sort (sorted.begin(), sorted.end());

    bool ok = true;

    for (size_t start = 0; start < sorted.size();)
    {
        const int block = sorted[start] >> 5;
        size_t end = start;
        uint8_t slots[32];
        int numSlots = 0;

        while (end < sorted.size() && (sorted[end] >> 5) == block)
        {
            if (numSlots == 0 || slots[numSlots - 1] != (sorted[end] & 31))
                slots[numSlots++] = static_cast<uint8_t> (sorted[end] & 31);
            ++end;
        }

        auto* sender = sorted[start] < maxAttributes ? getAttributeSender (sorted[start]) : nullptr;

        // A failed block does not stop the loop, and ok is tested after each call so that the
        // remaining blocks still register. A false result can therefore leave the listener partly
        // connected.
        if (sender == nullptr)
            ok = false;
        else if (numSlots == 1)
            ok = l.registerForSlot (*this, sender->getIndex(), slots[0], type) && ok;
        else
            ok = l.registerForSlots (*this, sender->getIndex(), slots, numSlots, type) && ok;

        start = end;
    }

    return ok;
}

bool Processor::addBypassListener (Listener& l, DispatchType type)
{
    return l.registerForSender (*this, bypassSender, type);
}

void Processor::removeListener (Listener& l)
{
    l.removeFromSource (*this, DispatchType::allQueues);
}

void ProcessorHandler::AttributeListener::slotChanged (const EventData& e)
{
    auto* p = dynamic_cast<Processor*> (e.source);
    using processor_notifications_detail::toAttributeIndex;

    // A single-slot connection names its slot in slotIndex; other modes report a set of bits and
    // cause one call per changed attribute.
    if (e.mode == ConnectionMode::singleSlot)
    {
        function (p, static_cast<uint16_t> (toAttributeIndex (e.senderIndex, e.slotIndex)));
        return;
    }

    if (e.changed.isEmpty())
        return;

    for (int i = 0; i < 32; ++i)
        if (e.changed.isBitSet (i))
            function (p, static_cast<uint16_t> (toAttributeIndex (e.senderIndex, i)));
}

void ProcessorHandler::BypassListener::slotChanged (const EventData& e)
{
    auto* p = dynamic_cast<Processor*> (e.source);
    // Reads the bypass state at delivery time, so switching on and off between two async flushes
    // arrives as one call with false.
    function (p, p != nullptr && p->isBypassed());
}

bool ProcessorHandler::OtherChangeListener::attachTo (Processor& p)
{
    // Filter 0 stands for all slots of the sender, so slot 0 cannot be selected on its own.
    if (slotFilter == 0)
        return registerForSender (p, Processor::otherSender, DispatchType::async);

    return registerForSlot (p, Processor::otherSender, slotFilter, DispatchType::async);
}

void ProcessorHandler::OtherChangeListener::slotChanged (const EventData& e)
{
    if (e.senderIndex != Processor::otherSender)
        return;

    if (slotFilter != 0 && e.slotIndex != slotFilter)
        return;

    function (dynamic_cast<Processor*> (e.source));
}

} // namespace quor::dispatch::library
