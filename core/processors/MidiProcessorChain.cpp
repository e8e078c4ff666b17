/*
 * Runs a synth's MIDI processors over its event buffer once per block and keeps events that are
 * due later in a future buffer. Requests from other threads wait in a queue, which the start of
 * the block empties through the same inject path the audio thread uses directly. Then come
 * attached note-offs, whole-buffer processors and the event-by-event pass, and last the exchange
 * of events between the block and the future buffer. Handler changes edit the processor lists
 * under the tree locks, because the audio thread iterates over them.
 */
#include "core/processors/MidiProcessorChain.h"
#include "core/processors/MidiProcessorChainFactoryType.h"

#include "core/main_controller/MainController.h"
#include "core/processors/MidiSequencePlayer.h"
#include "core/processors/TreeServices.h"

namespace quor
{

namespace
{
bool isTimer (const QuorEvent& e) noexcept { return e.getType() == QuorEvent::Type::TimerEvent; }

/** A player leaving the chain ends the notes it holds (under the tree locks, before it goes). */
void letGo (MidiProcessorChain& chain, MidiProcessor& p)
{
    if (auto* player = dynamic_cast<MidiSequencePlayer*> (&p))
        player->endHeldNotesThrough (chain);
}
} // namespace

void MidiProcessor::addQuorEventToBuffer (const QuorEvent& e)
{
    // Looks up the parent at each call, so a processor outside a chain drops the event without an
    // error.
    if (auto* chain = dynamic_cast<MidiProcessorChain*> (getParentProcessor()))
        chain->addArtificialEvent (e);
}

bool MidiProcessor::setArtificialTimestamp (uint16_t eventId, int timestamp)
{
    if (auto* chain = dynamic_cast<MidiProcessorChain*> (getParentProcessor()))
        return chain->setArtificialTimestamp (eventId, timestamp);

    return false;
}

//==============================================================================

MidiProcessorChain::MidiProcessorChain (MainController* mc, const juce::String& id, Processor* parent)
    : ChainProcessor (parent, mc, id), handler (*this)
{
    setFactoryType (new MidiProcessorChainFactoryType (parent));
    setEditorState (Processor::Visible, false);
}

MidiProcessorChain::~MidiProcessorChain()
{
    handler.clearAsync (this);
    setFactoryType (nullptr);
}

void MidiProcessorChain::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay (sampleRate, samplesPerBlock);
    currentBlockSize = samplesPerBlock;

    for (auto* p : processors)
        p->prepareToPlay (sampleRate, samplesPerBlock);
}

void MidiProcessorChain::processQuorEvent (QuorEvent& e)
{
    if (isBypassed())
    {
        // Notes pass a bypassed chain unchanged; only timer events are marked ignored, as no
        // processor here will answer them.
        if (isTimer (e))
            e.ignoreEvent (true);

        return;
    }

    for (auto* p : processors)
    {
        if (p->isBypassed())
        {
            // The channel of a timer event carries the timer slot: with slot 2, only timer events
            // on channel 2 are swallowed. The mark also keeps the event from the processors
            // further down.
            if (isTimer (e) && e.getChannel() == p->getTimerIndex())
                e.ignoreEvent (true);
        }
        else if (! e.isIgnored())
        {
            p->processQuorEvent (e);
        }
    }
}

bool MidiProcessorChain::removeNoteOnAfter (QuorEventBuffer& future, const QuorEvent& noteOff)
{
    QuorEventBuffer::Iterator it (future);

    while (auto* e = it.getNextEventPointer (true))
    {
        // The comparison is strict: a note-off at 200 cancels a note-on with the same id at 300,
        // but one at 300 leaves it in place. The note-on is only marked ignored and stays in the
        // buffer.
        if (e->isNoteOn() && e->getEventId() == noteOff.getEventId() && e->getTimestamp() > noteOff.getTimestamp())
        {
            e->ignoreEvent (true);
            return true;
        }
    }

    return false;
}

void MidiProcessorChain::addAttachedNoteOffs (QuorEventBuffer& buffer, AttachedNoteTable& table)
{
    for (int i = 0; i < buffer.getNumUsed() && table.numUsed > 0; ++i)
    {
        const auto e = buffer.getEvent (i);

        // Ignored note-offs are skipped, so the attached notes of such a key keep sounding and its
        // entry stays in the table.
        if (e.isIgnored() || ! e.isNoteOff())
            continue;

        for (int k = 0; k < table.numUsed; ++k)
        {
            auto& entry = table.entries[(size_t) k];

            if (entry.ids[AttachedNoteEntry::noteIdPosition] != (uint16_t) e.getEventId())
                continue;

            for (int a = 0; a < AttachedNoteEntry::numAttached; ++a)
            {
                const auto id = entry.ids[(size_t) a];

                // Attached ids fill the slots from the front, so the first zero ends the list.
                if (id == 0)
                    break;

                // The copy keeps the key's timestamp and differs only in its id and the artificial
                // mark, so the attached note ends on the same sample as the key.
                auto copy = e;
                copy.setEventId (id);
                copy.setArtificial();
                buffer.addEvent (copy);
            }

            // The last entry fills the gap: with three entries, removing index 0 moves index 2
            // there and leaves two. The entry reference no longer means the matched key after
            // this, so the inner loop has to end here.
            entry = table.entries[(size_t) --table.numUsed];
            table.entries[(size_t) table.numUsed] = {};
            break;
        }
    }
}

void MidiProcessorChain::renderNextEventBuffer (QuorEventBuffer& buffer, int numSamples)
{
    currentBlockSize = numSamples;
    // Drained before the buffers are exchanged, so a queued event with a timestamp inside this
    // block still sounds in it.
    drainQueuedInjections();

    {
        // The scope ends the table access before any processor runs, since attachNote, called from
        // their callbacks, opens its own.
        const AttachedNoteSwitch::ScopedAudioAccess access (attachedNoteSwitch);

        if (auto* table = access.get(); table != nullptr && table->numUsed > 0)
        {
            addAttachedNoteOffs (buffer, *table);

            // An all-notes-off ends every attachment with its notes.
            for (int i = 0; i < buffer.getNumUsed(); ++i)
                if (const auto e = buffer.getEvent (i); e.getType() == QuorEvent::Type::AllNotesOff && ! e.isIgnored())
                    table->numUsed = 0;
        }
    }

    for (auto& wp : wholeBufferProcessors)
    {
        if (auto* p = wp.get())
        {
            p->preprocessBuffer (buffer, numSamples);
            // Aligned after each processor rather than once at the end, so the next one gets
            // events already on the raster.
            buffer.alignEventsToRaster (numSamples);
        }
    }

    if (buffer.isEmpty() && futureEventBuffer.isEmpty())
        return;

    if (! futureEventBuffer.isEmpty() && isFixingNoteOnAfterNoteOff())
    {
        QuorEventBuffer::Iterator it (buffer);

        while (auto* e = it.getNextEventPointer (true))
            if (e->isNoteOff() && removeNoteOnAfter (futureEventBuffer, *e))
                e->ignoreEvent (true);
    }

    {
        QuorEventBuffer::Iterator it (buffer); // reads the count again: added events are seen

        while (auto* e = it.getNextEventPointer (true))
            processQuorEvent (*e);
    }

    // Processors may have changed or added timestamps, and setArtificialTimestamp moves events
    // without sorting. Both buffers are put in time order before events change sides.
    buffer.sortTimeStamps();
    futureEventBuffer.sortTimeStamps();
    futureEventBuffer.moveEventsBelow (buffer, numSamples);

    if (! buffer.isEmpty() && buffer.getEvent (buffer.getNumUsed() - 1).getTimestamp() >= numSamples)
        buffer.moveEventsAbove (futureEventBuffer, numSamples);

    // Has to follow both moves, which compare against this block's start. In a block of 512
    // samples, an event at 700 waits in the future buffer and becomes 188 for the next block.
    futureEventBuffer.subtractFromTimeStamps (numSamples);
}

void MidiProcessorChain::addArtificialEvent (const QuorEvent& e)
{
    if (e.isNoteOff())
        insertNoteOff (e);
    else
        insertEvent (e);
}

bool MidiProcessorChain::insertEvent (const QuorEvent& e) noexcept
{
    if (futureEventBuffer.addEvent (e))
        return true;

    numDroppedEvents.fetch_add (1);
    return false;
}

bool MidiProcessorChain::insertNoteOff (const QuorEvent& e) noexcept
{
    // With the fix flag a note-off that comes before its pending note-on cancels that note-on
    // instead of being inserted.
    if (isFixingNoteOnAfterNoteOff() && removeNoteOnAfter (futureEventBuffer, e))
        return true;

    return insertEvent (e);
}

bool MidiProcessorChain::endStoredNote (uint16_t id, int timestamp) noexcept
{
    const auto stored = getMainController()->getEventIdHandler().popArtificialEvent (id);

    if (stored.isEmpty())
        return false;

    // The note-off is rebuilt from the stored note-on, so the caller needs only the id and a time.
    QuorEvent off (QuorEvent::Type::NoteOff, (uint8_t) stored.getNoteNumber(), 1, (uint8_t) stored.getChannel());
    off.setEventId (id);
    off.setTimestamp (timestamp);

    if (stored.isArtificial())
        off.setArtificial();

    return insertNoteOff (off);
}

bool MidiProcessorChain::inject (const Injection& in) noexcept
{
    using K = Injection::Kind;
    auto& ids = getMainController()->getEventIdHandler();

    switch (in.kind)
    {
        case K::plain:
            return insertEvent (in.event);

        case K::noteOn:
            // Storing the note-on is what later lets noteOffForId and endNoteAfterFade find it by
            // its id alone.
            ids.storeArtificialEvent (in.event);
            return insertEvent (in.event);

        case K::noteOff:
        {
            auto e = in.event;

            if (e.getEventId() == 0)
                e.setEventId (ids.getLastArtificialNoteOnId (e.getChannel(), e.getNoteNumber()));

            return insertNoteOff (e);
        }

        case K::noteOffForId:
            // Without a stored note-on only a pending event with the id is moved.
            if (endStoredNote (in.id, in.timestamp))
                return true;

            // Uses the raw timestamp, not the one meant for the note-off. The result is dropped,
            // since false here means that nothing was inserted, even if an event moved.
            setArtificialTimestamp (in.id, in.rawTimestamp);
            return false;

        case K::endNoteAfterFade:
            return endStoredNote (in.id, in.timestamp);

        case K::attachNote:
            return attachNote (in.id, in.attachedId);
    }

    return false;
}

bool MidiProcessorChain::queueInjection (const Injection& injection) noexcept
{
    if (queuedInjections.push (injection))
        return true;

    // Shares its counter with insertEvent on the audio thread, hence the atomic add.
    numDroppedEvents.fetch_add (1);
    return false;
}

void MidiProcessorChain::drainQueuedInjections() noexcept
{
    Injection in;

    while (queuedInjections.pop (in))
        inject (in);
}

bool MidiProcessorChain::setArtificialTimestamp (uint16_t eventId, int timestamp)
{
    QuorEventBuffer::Iterator it (futureEventBuffer);

    while (auto* e = it.getNextEventPointer (false))
    {
        if (e->getEventId() == eventId)
        {
            // Limits the time to the storable range, so -20 becomes 0. Only the first event with
            // the id is moved.
            e->setTimestamp (juce::jlimit (0, (int) QuorEvent::maxStoredTimestamp, timestamp));
            return true;
        }
    }

    return false;
}

void MidiProcessorChain::setFixNoteOnAfterNoteOff (bool shouldFix)
{
    attachedNoteSwitch.setFixNoteOnAfterNoteOff (shouldFix);
}

bool MidiProcessorChain::attachNote (uint16_t keyId, uint16_t attachedId)
{
    const AttachedNoteSwitch::ScopedAudioAccess access (attachedNoteSwitch);
    auto* table = access.get();

    // Without the fix flag there is no table. Id 0 is refused because it marks a free slot.
    if (table == nullptr || attachedId == 0)
        return false;

    for (int k = 0; k < table->numUsed; ++k)
    {
        auto& entry = table->entries[(size_t) k];

        if (entry.ids[AttachedNoteEntry::noteIdPosition] != keyId)
            continue;

        for (int a = 0; a < AttachedNoteEntry::numAttached; ++a)
        {
            if (entry.ids[(size_t) a] == 0)
            {
                entry.ids[(size_t) a] = attachedId;
                return true;
            }
        }

        // A key whose slots are all taken refuses the note instead of opening a second entry,
        // which keeps one entry per key.
        return false;
    }

    if (table->numUsed == AttachedNoteTable::capacity)
        return false;

    auto& entry = table->entries[(size_t) table->numUsed++];
    entry.ids[AttachedNoteEntry::noteIdPosition] = keyId;
    entry.ids[0] = attachedId;
    return true;
}

void MidiProcessorChain::addWholeBufferProcessor (MidiProcessor* p)
{
    // Follows the new processor as it moves forward: [A, B, W] becomes [A, W, B], then [W, A, B].
    int index = processors.indexOf (p);

    // Whole-buffer processors move in front of every processor that works event by event.
    for (int i = index - 1; i >= 0; --i)
    {
        if (! processors[i]->isProcessingWholeBuffer())
        {
            processors.swap (i, index);
            index = i;
        }
    }

    for (auto& wp : wholeBufferProcessors)
        if (wp.get() == p)
            return;

    wholeBufferProcessors.add (p);
}

//==============================================================================

void MidiProcessorChain::MidiProcessorChainHandler::add (Processor* newProcessor, Processor* sibling)
{
    auto* mp = dynamic_cast<MidiProcessor*> (newProcessor);

    if (mp == nullptr)
    {
        jassertfalse; // only MIDI processors belong here
        return;
    }

    // A null or unknown sibling gives index -1, which makes the insert below append at the end.
    const int index = chain.processors.indexOf (dynamic_cast<MidiProcessor*> (sibling));
    // Prepared before the lock is taken, so the audio thread isn't held up and first meets the
    // processor ready to run.
    mp->prepareToPlay (chain.getSampleRate(), chain.getLargestBlockSize());
    mp->setParentProcessor (&chain);

    {
        tree_services::ScopedTreeChangeLock sl (*chain.getMainController(), chain.isLive());
        mp->setLiveFlagRecursive (chain.isLive());
        chain.processors.insert (index, mp);

        if (mp->isProcessingWholeBuffer())
            chain.addWholeBufferProcessor (mp);
    }

    notifyListeners (ProcessorAdded, newProcessor);
}

void MidiProcessorChain::MidiProcessorChainHandler::remove (Processor* p, bool deleteProcessor)
{
    // Listeners are told first, while the processor still exists.
    notifyListeners (ProcessorDeleted, p);
    auto* mp = dynamic_cast<MidiProcessor*> (p);

    // A processor that isn't in this chain is left alone, even when deletion was asked for.
    if (mp == nullptr || ! chain.processors.contains (mp))
        return;

    {
        tree_services::ScopedTreeChangeLock sl (*chain.getMainController(), chain.isLive());
        p->setLiveFlagRecursive (false);

        letGo (chain, *mp);

        for (int i = chain.wholeBufferProcessors.size(); --i >= 0;)
            if (chain.wholeBufferProcessors.getReference (i).get() == mp)
                chain.wholeBufferProcessors.remove (i);

        // Taken out without deleting it: the destructor runs after the locks are released, or the
        // caller takes ownership when deleteProcessor is false.
        chain.processors.removeObject (mp, false);
    }

    if (deleteProcessor)
        delete p;
}

void MidiProcessorChain::MidiProcessorChainHandler::clear()
{
    notifyListeners (Cleared, nullptr);
    // Declared outside the locked scope, so the processors are destroyed on return, after the
    // locks are released. Reserving the storage now avoids allocating while they are held.
    juce::OwnedArray<MidiProcessor> toDelete;
    toDelete.ensureStorageAllocated (chain.processors.size());

    {
        // The audio thread iterates the list: it empties under the tree locks.
        tree_services::ScopedTreeChangeLock sl (*chain.getMainController(), chain.isLive());

        for (int i = chain.processors.size(); --i >= 0;)
        {
            letGo (chain, *chain.processors.getUnchecked (i));
            toDelete.add (chain.processors.removeAndReturn (i));
        }

        chain.wholeBufferProcessors.clearQuick();
    }
}

} // namespace quor
