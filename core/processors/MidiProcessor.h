#pragma once

#include "core/processors/Processor.h"
#include "tools/events/QuorEvent.h"
#include "tools/events/QuorEventBuffer.h"

#include <atomic>

namespace quor
{

/** A processor that works on the events of its synth's block: one by one through
    processQuorEvent, or (whole-buffer processors such as a MIDI player) on the whole
    buffer before that pass. A timer event whose channel equals the timer index belongs
    to this processor.

    Thread contract: processQuorEvent, preprocessBuffer and addQuorEventToBuffer run on the
    audio thread inside the block's audio lock.
*/
class MidiProcessor : public Processor
{
public:
    MidiProcessor (MainController* mc, const juce::String& id) : Processor (mc, id, 1) {}

    virtual bool isProcessingWholeBuffer() const { return false; }

    /** May change the event, mark it ignored or schedule new events. */
    virtual void processQuorEvent (QuorEvent& e) = 0;

    virtual void preprocessBuffer (QuorEventBuffer& /*buffer*/, int /*numSamples*/) {}

    /** Schedules the event on the MIDI chain that holds this processor (nothing outside one). */
    void addQuorEventToBuffer (const QuorEvent& e);

    /** Moves a scheduled event of the holding chain; false when none has the id. */
    bool setArtificialTimestamp (uint16_t eventId, int timestamp);

    /** The owner synth's timer slot of this processor, -1 for none. Set by the script's
        thread, read by the audio thread: an atomic. */
    int getTimerIndex() const noexcept { return timerIndex.load(); }
    void setTimerIndex (int newIndex) noexcept { timerIndex.store (newIndex); }

    juce::Colour getColour() const override { return juce::Colour (0xffc65638); }
    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }

private:
    std::atomic<int> timerIndex { -1 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiProcessor)
};

} // namespace quor
