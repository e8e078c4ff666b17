#pragma once

#include "core/processors/AttachedNoteSwitch.h"

#include "core/processors/ChainProcessor.h"
#include "core/processors/MidiProcessor.h"
#include "tools/events/LockfreeQueue.h"

#include <array>
#include <atomic>
#include <memory>

namespace quor
{

/** The MIDI processors of a synth, run once per block over its event buffer. Events that
    lie beyond the block (scheduled by processors, or pushed past its end) wait in the
    future buffer, counted from the start of the next block. Whole-buffer processors work
    before the event pass. With fixNoteOnAfterNoteOff, a note-off removes its pending
    note-on, and notes attached to a key note get their note-offs with the key's.

    Injected events (scripts and built-in MIDI processors that make notes no host sent) go
    into the future buffer through the injection operations below. They keep the event-id
    store of the main controller, the future buffer and the attached-note table in step.

    Thread contract: renderNextEventBuffer, processQuorEvent, addArtificialEvent and the
    injection operations run on the audio thread inside the block's audio lock and allocate
    nothing. Any other thread hands an injection to queueInjection, a lock-free queue that
    the next block drains (in order, before its events are processed). A full future buffer
    or request queue drops the event and counts it (getNumDroppedEvents). Handler changes
    run on the message or script thread under the iterator and audio locks (while live);
    setFixNoteOnAfterNoteOff allocates and must run with the audio thread stopped or
    under the audio lock.
*/
class MidiProcessorChain : public ChainProcessor<MidiProcessor>
{
public:
    class MidiProcessorChainHandler : public Chain::Handler
    {
    public:
        explicit MidiProcessorChainHandler (MidiProcessorChain& c) : chain (c) {}

        void add (Processor* newProcessor, Processor* siblingToInsertBefore) override;
        void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) override;
        Processor* getProcessor (int processorIndex) override { return chain.processors[processorIndex]; }
        const Processor* getProcessor (int processorIndex) const override { return chain.processors[processorIndex]; }
        int getNumProcessors() const override { return chain.processors.size(); }
        void clear() override;

    private:
        MidiProcessorChain& chain;
    };

    MidiProcessorChain (MainController* mc, const juce::String& id, Processor* parentProcessor);
    ~MidiProcessorChain() override;

    juce::Identifier getType() const override { return "MidiProcessorChain"; }
    juce::String getName() const override { return "Midi Processor Chain"; }
    juce::String getDescription() const override { return "chain"; }

    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** Passes the event through the processors in order; a bypassed processor swallows
        its own timer events, a bypassed chain every timer event. */
    void processQuorEvent (QuorEvent& e) override;

    /** The block's pass over the synth's event buffer (see the class comment). */
    void renderNextEventBuffer (QuorEventBuffer& buffer, int numSamples);

    /** Schedules an event (a full future buffer drops it). */
    void addArtificialEvent (const QuorEvent& e);

    /** Timestamps are limited to 0...0x3fffffff; false when no scheduled event has the id. */
    bool setArtificialTimestamp (uint16_t eventId, int timestamp);

    //==============================================================================
    // Injection (audio thread, or queued from any other thread)

    /** One injection, as the audio thread carries it out. */
    struct Injection
    {
        enum class Kind : uint8_t
        {
            plain,           // event: inserted as it is
            noteOff,         // event: a note-off (id 0 takes the last artificial note-on's id)
            noteOn,          // event: a note-on whose id is reserved; stored, recorded, inserted
            noteOffForId,    // id, timestamp, rawTimestamp: ends the stored note-on
            endNoteAfterFade, // id, timestamp: ends the stored note-on after a volume fade
            attachNote       // id (original), attachedId
        };

        Kind kind = Kind::plain;
        QuorEvent event;
        uint16_t id = 0, attachedId = 0;
        int timestamp = 0, rawTimestamp = 0;
    };

    static constexpr int injectionQueueCapacity = 1024;

    /** Audio thread: carries the injection out now. False when nothing was inserted (a full
        buffer, counted as a drop; no stored note-on for an id; a refused attachment). */
    bool inject (const Injection& injection) noexcept;

    /** Any thread but the audio thread: queues the injection for the next block; false (and
        counted as a drop) when the queue is full. */
    bool queueInjection (const Injection& injection) noexcept;

    /** Events dropped (full future buffer or request queue) since the chain was made. Any thread. */
    int getNumDroppedEvents() const noexcept { return numDroppedEvents.load(); }

    /** The length of the block being rendered (audio thread, during renderNextEventBuffer);
        the prepared block size otherwise. */
    int getCurrentBlockSize() const noexcept { return currentBlockSize; }

    void setFixNoteOnAfterNoteOff (bool shouldFix);
    bool isFixingNoteOnAfterNoteOff() const noexcept { return attachedNoteSwitch.isFixNoteOnAfterNoteOffEnabled(); }

    /** Attaches a note to a key note (fixNoteOnAfterNoteOff only); false without room
        (256 key notes with 15 attached notes each). Audio thread, from MIDI callbacks. */
    bool attachNote (uint16_t keyEventId, uint16_t attachedEventId);

    const QuorEventBuffer& getFutureEventBuffer() const noexcept { return futureEventBuffer; }

private:
    void addWholeBufferProcessor (MidiProcessor* p);
    bool insertEvent (const QuorEvent& e) noexcept;
    bool insertNoteOff (const QuorEvent& e) noexcept;
    bool endStoredNote (uint16_t id, int timestamp) noexcept;
    void drainQueuedInjections() noexcept;
    static void addAttachedNoteOffs (QuorEventBuffer& buffer, AttachedNoteTable& table);
    static bool removeNoteOnAfter (QuorEventBuffer& future, const QuorEvent& noteOff);

    juce::OwnedArray<MidiProcessor> processors;
    juce::Array<juce::WeakReference<MidiProcessor>> wholeBufferProcessors;
    QuorEventBuffer futureEventBuffer;
    LockfreeQueue<Injection> queuedInjections { injectionQueueCapacity };
    std::atomic<int> numDroppedEvents { 0 };
    int currentBlockSize = 0; // audio thread
    AttachedNoteSwitch attachedNoteSwitch;
    MidiProcessorChainHandler handler;
};

} // namespace quor
