#pragma once

#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

/** The engine's event: 16 bytes that carry notes, controllers, pitch-wheel moves,
    aftertouch, program changes, transport messages and the engine's own artificial
    events (volume and pitch fades, timer ticks) through the audio path.

    A plain value without virtual functions: it is copied as two 64-bit words,
    also into lock-free queues, and every operation is safe on the audio thread.

    The last word holds the timestamp and two flags:
    - bits 0-27: the timestamp in samples from the start of the current block (as read);
    - bits 28-29: written by the setters (they clamp to 0 ... 0x3FFFFFFF) but not read back;
    - bit 30: the ignored flag; bit 31: the artificial flag.
*/
class QuorEvent
{
public:
    enum class Type : uint8_t
    {
        Empty = 0,
        NoteOn,
        NoteOff,
        Controller,
        PitchBend,
        Aftertouch,
        AllNotesOff,
        SongPosition,
        MidiStart,
        MidiStop,
        VolumeFade,
        PitchFade,
        TimerEvent,
        ProgramChange,
        numTypes
    };

    static constexpr uint32_t timestampMask = 0x0FFFFFFFu;
    static constexpr uint32_t maxStoredTimestamp = 0x3FFFFFFFu;
    static constexpr uint32_t ignoredFlag = 0x40000000u;
    static constexpr uint32_t artificialFlag = 0x80000000u;

    /** The controller numbers that getControllerNumber gives pitch-wheel and aftertouch events. */
    static constexpr int pitchWheelControllerNumber = 128;
    static constexpr int aftertouchControllerNumber = 129;

    static constexpr int minGain = -100;
    static constexpr int maxGain = 36;

    /** All zero: type Empty, channel 0, timestamp 0, no flags. */
    QuorEvent() noexcept = default;
    QuorEvent (const QuorEvent&) noexcept = default;
    QuorEvent& operator= (const QuorEvent&) noexcept = default;

    /** Sets the four given fields; everything else (flags and timestamp included) is 0. */
    QuorEvent (Type type, uint8_t number, uint8_t value, uint8_t channel) noexcept;

    /** Converts a MIDI message; messages the engine has no type for become an Empty event. */
    explicit QuorEvent (const juce::MidiMessage& message) noexcept;

    /** An artificial timer tick of the given timer slot (kept in the channel byte). */
    static QuorEvent createTimerEvent (uint8_t timerIndex, int offset) noexcept;

    /** An artificial volume fade of the note with the given id towards the target
        gain in dB, clamped to -100 ... 36 (any int is accepted). */
    static QuorEvent createVolumeFade (uint16_t eventId, int fadeTimeMilliseconds, int targetGain) noexcept;

    /** An artificial pitch fade of the note with the given id towards the target
        pitch; both targets are clamped to what the 8-bit fields hold (-128 ... 127). */
    static QuorEvent createPitchFade (uint16_t eventId, int fadeTimeMilliseconds, int coarseDetune, int fineDetune) noexcept;

    /** The event as a MIDI message with time stamp 0. Types without a MIDI form give the
        two-byte message F0 F7, which carries nothing. */
    juce::MidiMessage toMidiMessage() const;

    bool operator== (const QuorEvent& other) const noexcept;
    bool operator!= (const QuorEvent& other) const noexcept { return ! (*this == other); }

    void swapWith (QuorEvent& other) noexcept;

    Type getType() const noexcept { return static_cast<Type> (type); }

    /** Changes only the type byte (a held event that a script retypes). */
    void setType (Type newType) noexcept { type = static_cast<uint8_t> (newType); }
    bool isEmpty() const noexcept { return getType() == Type::Empty; }
    bool isNoteOn() const noexcept { return getType() == Type::NoteOn; }
    bool isNoteOff() const noexcept { return getType() == Type::NoteOff; }

    int getChannel() const noexcept { return channel; }
    void setChannel (int newChannel) noexcept { channel = static_cast<uint8_t> (newChannel); }

    int getNoteNumber() const noexcept { return number; }

    /** Stores the low 8 bits of the argument; a result above 127 is stored as 127. */
    void setNoteNumber (int newNumber) noexcept;

    /** Stores the low 8 bits of the argument as they are (a controller number may be 128 or
        129, the numbers that getControllerNumber gives pitch-wheel and aftertouch events). */
    void setNumberByte (int newNumber) noexcept { number = static_cast<uint8_t> (newNumber); }

    int getVelocity() const noexcept { return value; }
    int getControllerValue() const noexcept { return value; }
    void setVelocity (uint8_t newVelocity) noexcept { value = newVelocity; }

    /** 128 for a pitch-wheel event, 129 for an aftertouch event, otherwise the number byte. */
    int getControllerNumber() const noexcept;

    /** The 14-bit value value * 128 + number. */
    int getPitchWheelValue() const noexcept { return value * 128 + number; }
    void setPitchWheelValue (int position) noexcept;

    /** The fade time in milliseconds of fade events, packed like the pitch-wheel value. */
    int getFadeTime() const noexcept { return getPitchWheelValue(); }
    void setFadeTime (int milliseconds) noexcept { setPitchWheelValue (milliseconds); }

    int getTransposeAmount() const noexcept { return transposeAmount; }
    void setTransposeAmount (int semitones) noexcept { transposeAmount = static_cast<int8_t> (semitones); }

    int getCoarseDetune() const noexcept { return coarseDetune; }
    void setCoarseDetune (int semitones) noexcept { coarseDetune = static_cast<int8_t> (semitones); }

    int getFineDetune() const noexcept { return fineDetune; }
    void setFineDetune (int cents) noexcept { fineDetune = static_cast<int8_t> (cents); }

    /** The note volume in decibels, -100 (silence) to 36. */
    int getGain() const noexcept { return gain; }
    void setGain (int decibels) noexcept;

    int getEventId() const noexcept { return eventId; }
    void setEventId (int newId) noexcept { eventId = static_cast<uint16_t> (newId); }

    int getStartOffset() const noexcept { return startOffset; }
    void setStartOffset (int samples) noexcept { startOffset = static_cast<uint16_t> (samples); }

    /** The timestamp in samples: bits 0-27 of the last word. */
    int getTimestamp() const noexcept { return static_cast<int> (timestampAndFlags & timestampMask); }

    /** Clamps to 0 ... 0x3FFFFFFF and keeps both flags. */
    void setTimestamp (int newTimestamp) noexcept;
    void addToTimestamp (int delta) noexcept;

    bool isArtificial() const noexcept { return (timestampAndFlags & artificialFlag) != 0; }

    /** Only sets the flag: an artificial event never becomes real again. */
    void setArtificial() noexcept { timestampAndFlags |= artificialFlag; }

    bool isIgnored() const noexcept { return (timestampAndFlags & ignoredFlag) != 0; }
    void ignoreEvent (bool shouldBeIgnored) noexcept;

    /** 1.0 without detune, else 2 ^ ((coarse + fine / 100) / 12). */
    double getPitchFactor() const noexcept;

    /** The note's frequency in hertz, with transpose and detune. */
    double getFrequency() const noexcept;

    static const char* getTypeAsString (Type t) noexcept;
    const char* getTypeAsString() const noexcept { return getTypeAsString (getType()); }

    /** The raw last word (timestamp and flags), for tests and debugging. */
    uint32_t getRawTimestampWord() const noexcept { return timestampAndFlags; }

private:
    void storeTimestamp (int64_t newTimestamp) noexcept;

    uint8_t type = 0;
    uint8_t channel = 0;
    uint8_t number = 0;
    uint8_t value = 0;
    int8_t transposeAmount = 0;
    int8_t gain = 0;
    int8_t coarseDetune = 0;
    int8_t fineDetune = 0;
    uint16_t eventId = 0;
    uint16_t startOffset = 0;
    uint32_t timestampAndFlags = 0;
};

static_assert (sizeof (QuorEvent) == 16, "QuorEvent must stay a packed 16-byte record");
static_assert (std::is_trivially_copyable<QuorEvent>::value, "QuorEvent is copied by value into lock-free queues");

} // namespace quor
