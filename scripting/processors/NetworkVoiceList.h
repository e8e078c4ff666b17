#pragma once

#include "tools/events/QuorEvent.h"

#include <array>
#include <cstdint>

namespace nodeflow { class DspNetwork; }

namespace quor
{

/** The voices a polyphonic network renders for its module (the script synthesiser, the
    script envelope modulator, the polyphonic script effect): one record {voice index,
    starting note-on} per playing voice, so that later events reach exactly the voices
    they concern.

    - recordVoiceStart records the voice, resets the network's state of that voice (with
      the voice set in the network's root voice handler, and marked as the pending voice
      of the network's voice resetter so a reset it triggers is not passed back) and
      sends it the note-on.
    - dispatchEvent: a NoteOff reaches the voices started by an event of the same id; an
      AllNotesOff becomes one NoteOff per voice, made from its note-on (velocity 0); a
      controller, pitch bend or aftertouch reaches the voices on its channel, or the
      network once without a voice while none is recorded; any other event reaches every
      voice. NoteOns are ignored: voices start through recordVoiceStart.
    - removeVoice drops a record; the last record takes its place.

    All 256 records can be used. A start that finds them full ends the voice started
    longest ago (its network voice gets a NoteOff) and takes its record, so no voice is
    left without its record while it plays.

    Thread contract: the audio thread only (construction, clear and destruction while no
    audio runs the module). Nothing locks or allocates; events reach the network through
    its single-try entries, so a block during a rebuild loses them instead of waiting.
*/
class NetworkVoiceList
{
public:
    static constexpr int maxRecords = 256;

    struct Record
    {
        int voiceIndex = -1;
        QuorEvent noteOn;
        uint32_t startNumber = 0; // orders the starts, to find the oldest voice
    };

    NetworkVoiceList() noexcept { clearAll(); }
    ~NetworkVoiceList() { clear(); }

    /** Records the voice and starts it in the network (see the class comment). Returns the
        voice whose record was taken because all were in use, else -1. */
    int recordVoiceStart (nodeflow::DspNetwork& network, int voiceIndex, const QuorEvent& noteOn) noexcept;

    void dispatchEvent (nodeflow::DspNetwork& network, const QuorEvent& e) noexcept;

    /** A voice that is not recorded changes nothing. */
    void removeVoice (int voiceIndex) noexcept;

    void clear() noexcept;

    int activeVoiceCount() const noexcept { return count; }
    bool containsVoice (int voiceIndex) const noexcept;

    /** The record at the position (a default record at or beyond the count). */
    Record getRecord (int position) const noexcept;

    /** Hands a copy of the event to the network as the voice (-1: none). Audio thread. */
    static void sendEvent (nodeflow::DspNetwork& network, const QuorEvent& e, int voiceIndex) noexcept;

private:
    void clearAll() noexcept;
    int findOldest() const noexcept;

    std::array<Record, maxRecords> records;
    int count = 0;
    uint32_t numStarts = 0;
};

} // namespace quor
