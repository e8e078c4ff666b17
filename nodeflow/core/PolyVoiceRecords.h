#pragma once

#include "tools/events/QuorEvent.h"

#include <array>
#include <cstdint>

namespace nodeflow
{
class VoiceIndexHandler;

/** The voices a polyphonic node host renders: one record {voice index, starting note-on}
    per playing voice, so that later events reach exactly the voices they concern.

    - recordVoiceStart records the voice, resets the target's state of that voice (with
      the voice set in the target's voice handler, and marked as the pending voice of the
      handler's voice resetter so a reset it triggers is not passed back) and sends it the
      note-on.
    - dispatchEvent: a NoteOff reaches the voices started by an event of the same id; an
      AllNotesOff becomes one NoteOff per voice, made from its note-on (velocity 0); a
      controller, pitch bend or aftertouch reaches the voices on its channel, or the
      target once without a voice while none is recorded; any other event reaches every
      voice. NoteOns are ignored: voices start through recordVoiceStart.
    - removeVoice drops a record; the last record takes its place.

    All 256 records can be used. A start that finds them full ends the voice started
    longest ago (its target voice gets a NoteOff) and takes its record, so no voice is
    left without its record while it plays.

    Thread contract: the audio thread only (construction, clear and destruction while no
    audio runs the host). Nothing locks or allocates; the target must not block either.
*/
class PolyVoiceRecords
{
public:
    static constexpr int maxRecords = 256;

    struct Record
    {
        int voiceIndex = -1;
        quor::QuorEvent noteOn;
        uint32_t startNumber = 0; // orders the starts, to find the oldest voice
    };

    /** What the records drive: the voice handler the voice index goes into, the state
        reset of the voice being set, and event delivery. Audio thread, never blocking. */
    struct Target
    {
        virtual ~Target() = default;

        /** May be null (a monophonic host): events then go without a voice. */
        virtual VoiceIndexHandler* getVoiceHandler() noexcept = 0;

        /** False while the host cannot hear voices yet: the start is only recorded. */
        virtual bool canStartVoices() noexcept { return true; }

        /** Resets the state of the voice set in the handler. */
        virtual void resetVoiceState() noexcept = 0;

        virtual void handleEvent (quor::QuorEvent& e) noexcept = 0;
    };

    PolyVoiceRecords() noexcept { clearAll(); }
    ~PolyVoiceRecords() { clear(); }

    /** Records the voice and starts it in the target (see the class comment). Returns the
        voice whose record was taken because all were in use, else -1. */
    int recordVoiceStart (Target& target, int voiceIndex, const quor::QuorEvent& noteOn) noexcept;

    void dispatchEvent (Target& target, const quor::QuorEvent& e) noexcept;

    /** A voice that is not recorded changes nothing. */
    void removeVoice (int voiceIndex) noexcept;

    void clear() noexcept;

    int activeVoiceCount() const noexcept { return count; }
    bool containsVoice (int voiceIndex) const noexcept;

    /** The record at the position (a default record at or beyond the count). */
    Record getRecord (int position) const noexcept;

    /** Hands a copy of the event to the target as the voice (-1: none). Audio thread. */
    static void sendEvent (Target& target, const quor::QuorEvent& e, int voiceIndex) noexcept;

private:
    void clearAll() noexcept;
    int findOldest() const noexcept;

    std::array<Record, maxRecords> records;
    int count = 0;
    uint32_t numStarts = 0;
};

} // namespace nodeflow
