#pragma once

#include "core/processors/AttachedNoteSwitch.h"

#include "core/processors/Chain.h"
#include "core/processors/MidiProcessor.h"

#include <array>
#include <memory>

namespace quor
{

/** The MIDI processors of a synth, run once per block over its event buffer. Events that
    lie beyond the block (scheduled by processors, or pushed past its end) wait in the
    future buffer, counted from the start of the next block. Whole-buffer processors work
    before the event pass. With fixNoteOnAfterNoteOff, a note-off removes its pending
    note-on, and notes attached to a key note get their note-offs with the key's.

    Thread contract: renderNextEventBuffer, processQuorEvent and addArtificialEvent run on
    the audio thread inside the block's audio lock and allocate nothing. Handler changes
    run on the message or script thread under the iterator and audio locks (while live);
    setFixNoteOnAfterNoteOff allocates and must run with the audio thread stopped or
    under the audio lock.
*/
class MidiProcessorChain : public MidiProcessor,
                           public Chain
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
    float getAttribute (int) const override { return 1.0f; }
    void setAttributeDirect (int, float) override {}

    Processor* getChildProcessor (int i) override { return handler.getProcessor (i); }
    const Processor* getChildProcessor (int i) const override { return handler.getProcessor (i); }
    int getNumChildProcessors() const override { return handler.getNumProcessors(); }

    Processor* getParentProcessor() override { return parentProcessor; }
    const Processor* getParentProcessor() const override { return parentProcessor; }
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

    void setFixNoteOnAfterNoteOff (bool shouldFix);
    bool isFixingNoteOnAfterNoteOff() const noexcept { return attachedNoteSwitch.isFixNoteOnAfterNoteOffEnabled(); }

    /** Attaches a note to a key note (fixNoteOnAfterNoteOff only); false without room
        (256 key notes with 15 attached notes each). Audio thread, from MIDI callbacks. */
    bool attachNote (uint16_t keyEventId, uint16_t attachedEventId);

    const QuorEventBuffer& getFutureEventBuffer() const noexcept { return futureEventBuffer; }

private:
    void addWholeBufferProcessor (MidiProcessor* p);
    static void addAttachedNoteOffs (QuorEventBuffer& buffer, AttachedNoteTable& table);
    static bool removeNoteOnAfter (QuorEventBuffer& future, const QuorEvent& noteOff);

    juce::OwnedArray<MidiProcessor> processors;
    juce::Array<juce::WeakReference<MidiProcessor>> wholeBufferProcessors;
    QuorEventBuffer futureEventBuffer;
    AttachedNoteSwitch attachedNoteSwitch;
    MidiProcessorChainHandler handler;
    Processor* parentProcessor;
};

} // namespace quor
