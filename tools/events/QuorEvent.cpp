/*
 * Translates between MIDI messages and the engine's 16-byte event record, and packs that record's
 * fields. The converting constructor classifies a message by its status byte, and toMidiMessage
 * goes the other way. The factories for timer ticks and fades build on the four-field constructor
 * and then set the artificial flag. Timestamp and flags share one 32-bit word, so timestamp writes
 * go through storeTimestamp, which leaves the two flag bits alone.
 */
#include "tools/events/QuorEvent.h"

#include <cmath>
#include <cstring>

namespace quor
{

namespace quor_event_detail
{
// The two top bits (0xC0000000), which storeTimestamp carries over when it replaces the timestamp
// below them.
constexpr uint32_t flagBits = QuorEvent::ignoredFlag | QuorEvent::artificialFlag;

int clampToChannel (int channel) noexcept { return juce::jlimit (1, 16, channel); }

int clampToNote (int note) noexcept { return juce::jlimit (0, 127, note); }
} // namespace quor_event_detail

QuorEvent::QuorEvent (Type t, uint8_t n, uint8_t v, uint8_t c) noexcept
    : type (static_cast<uint8_t> (t)), channel (c), number (n), value (v)
{
}

QuorEvent::QuorEvent (const juce::MidiMessage& message) noexcept
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();

    // An empty message has no status byte to read, so the event keeps its zero defaults and stays
    // Empty.
    if (size <= 0)
        return;

    const int status = data[0];
    const int nibble = status & 0xF0;
    // Program change and channel pressure have a single data byte; a byte that is absent reads as
    // 0 instead of reaching past the message.
    const int data1 = size > 1 ? data[1] : 0;
    const int data2 = size > 2 ? data[2] : 0;

    Type newType = Type::Empty;

    // The order of the tests matters. A 0x90 status with velocity 0 is a note-off by MIDI
    // convention, so it must fail here and fall into the next branch. Likewise controllers 120 and
    // 123 are picked out before the general controller case.
    if (nibble == 0x90 && data2 > 0)
        newType = Type::NoteOn;
    else if (nibble == 0x80 || nibble == 0x90)
        newType = Type::NoteOff;
    else if (nibble == 0xE0)
        newType = Type::PitchBend;
    else if (nibble == 0xB0 && (data1 == 123 || data1 == 120))
        newType = Type::AllNotesOff;
    else if (nibble == 0xB0)
        newType = Type::Controller;
    else if (nibble == 0xD0 || nibble == 0xA0)
        newType = Type::Aftertouch;
    else if (nibble == 0xC0)
        newType = Type::ProgramChange;

    // Returns before a field is written, so an unsupported message leaves a fully zero event.
    if (newType == Type::Empty || status >= 0xF0)
        return;

    type = static_cast<uint8_t> (newType);
    // Channels are 1-based here while the status nibble is 0-based: status 0x93 gives channel 4.
    channel = static_cast<uint8_t> ((status & 0x0F) + 1);
    number = static_cast<uint8_t> (data1);
    // Channel pressure has one data byte: both fields hold the pressure.
    value = static_cast<uint8_t> (nibble == 0xD0 ? data1 : data2);

    const double t = message.getTimeStamp();
    // The limit is applied while the value is still a double, because converting NaN or an
    // out-of-range double to an integer is undefined.
    const double clamped = std::isnan (t) ? 0.0 : juce::jlimit (0.0, (double) maxStoredTimestamp, t);
    storeTimestamp (static_cast<int64_t> (clamped));
}

QuorEvent QuorEvent::createTimerEvent (uint8_t timerIndex, int offset) noexcept
{
    // The timer index is stored in the channel byte unclamped, so for this type the byte is no
    // MIDI channel and may be 0.
    QuorEvent e (Type::TimerEvent, 0, 0, timerIndex);
    e.setTimestamp (offset);
    e.setArtificial();
    return e;
}

QuorEvent QuorEvent::createVolumeFade (uint16_t id, int fadeTimeMilliseconds, int targetGain) noexcept
{
    QuorEvent e (Type::VolumeFade, 0, 0, 1);
    // The fade time occupies the number and value bytes, so getNoteNumber and getVelocity of a
    // fade return parts of the time; the event id is what ties the fade to its note.
    e.setFadeTime (fadeTimeMilliseconds);
    e.setGain (targetGain);
    e.eventId = id;
    e.setArtificial();
    return e;
}

QuorEvent QuorEvent::createPitchFade (uint16_t id, int fadeTimeMilliseconds, int coarse, int fine) noexcept
{
    // Clamped before narrowing, so an out-of-range target never wraps to the opposite sign.
    auto toField = [] (int v) { return static_cast<int8_t> (juce::jlimit (-128, 127, v)); };

    QuorEvent e (Type::PitchFade, 0, 0, 1);
    e.setFadeTime (fadeTimeMilliseconds);
    e.coarseDetune = toField (coarse);
    e.fineDetune = toField (fine);
    e.eventId = id;
    e.setArtificial();
    return e;
}

juce::MidiMessage QuorEvent::toMidiMessage() const
{
    using namespace quor_event_detail;
    const int c = clampToChannel (channel);

    switch (getType())
    {
        // The transposed note is clamped to the MIDI range instead of wrapping into another octave.
        case Type::NoteOn:        return juce::MidiMessage::noteOn (c, clampToNote (number + transposeAmount), value);
        case Type::NoteOff:       return juce::MidiMessage::noteOff (c, clampToNote (number + transposeAmount), (juce::uint8) 0);
        case Type::Controller:    return juce::MidiMessage::controllerEvent (c, number & 127, value & 127);
        case Type::PitchBend:     return juce::MidiMessage::pitchWheel (c, getPitchWheelValue() & 0x3FFF);
        // Both aftertouch kinds leave as polyphonic aftertouch. The status needs the 0-based
        // channel again: channel 3 gives 0xA2.
        case Type::Aftertouch:    return juce::MidiMessage (0xA0 + c - 1, number & 127, value & 127);
        case Type::AllNotesOff:   return juce::MidiMessage::controllerEvent (c, 123, 0);
        case Type::ProgramChange: return juce::MidiMessage::programChange (c, number & 127);
        default:                  break;
    }

    // Reached by Empty, transport, fade and timer events. The converting constructor turns these
    // two bytes back into an Empty event, since their status is not below 0xF0.
    const juce::uint8 placeholder[] = { 0xF0, 0xF7 };
    return juce::MidiMessage (placeholder, 2);
}

bool QuorEvent::operator== (const QuorEvent& other) const noexcept
{
    uint64_t a[2], b[2];
    // Compares the whole record, so timestamp and flags count too: the same note at two different
    // times is unequal. The fields fill the 16 bytes without padding, and memcpy avoids reading
    // the object through a pointer of another type.
    std::memcpy (a, this, sizeof (a));
    std::memcpy (b, &other, sizeof (b));
    return a[0] == b[0] && a[1] == b[1];
}

void QuorEvent::swapWith (QuorEvent& other) noexcept
{
    std::swap (*this, other);
}

void QuorEvent::setNoteNumber (int newNumber) noexcept
{
    // 316 keeps its low byte and becomes 60, while 200 is limited to 127.
    number = static_cast<uint8_t> (juce::jmin (newNumber & 0xFF, 127));
}

int QuorEvent::getControllerNumber() const noexcept
{
    // 128 and 129 lie just above the MIDI controller range 0 to 127, so they can't collide with a
    // real controller number.
    switch (getType())
    {
        case Type::PitchBend:  return pitchWheelControllerNumber;
        case Type::Aftertouch: return aftertouchControllerNumber;
        default:               return number;
    }
}

void QuorEvent::setPitchWheelValue (int position) noexcept
{
    // Low seven bits go to number, the next seven to value; higher bits are dropped. 1000 is
    // stored as 104 and 7, and getPitchWheelValue rebuilds 7 * 128 + 104 = 1000.
    number = static_cast<uint8_t> (position & 127);
    value = static_cast<uint8_t> ((position >> 7) & 127);
}

void QuorEvent::setGain (int decibels) noexcept
{
    gain = static_cast<int8_t> (juce::jlimit (minGain, maxGain, decibels));
}

void QuorEvent::storeTimestamp (int64_t newTimestamp) noexcept
{
    // Limiting to 30 bits keeps a large or negative timestamp from spilling into the flag bits
    // that are merged in next.
    const auto clamped = static_cast<uint32_t> (juce::jlimit<int64_t> (0, maxStoredTimestamp, newTimestamp));
    timestampAndFlags = (timestampAndFlags & quor_event_detail::flagBits) | clamped;
}

void QuorEvent::setTimestamp (int newTimestamp) noexcept
{
    storeTimestamp (newTimestamp);
}

void QuorEvent::addToTimestamp (int delta) noexcept
{
    // Widened to 64 bits so the sum can't overflow an int; 100 plus -300 ends at 0.
    storeTimestamp (static_cast<int64_t> (getTimestamp()) + delta);
}

void QuorEvent::ignoreEvent (bool shouldBeIgnored) noexcept
{
    if (shouldBeIgnored)
        timestampAndFlags |= ignoredFlag;
    else
        timestampAndFlags &= ~ignoredFlag;
}

double QuorEvent::getPitchFactor() const noexcept
{
    // Gives exactly 1.0 and spares the power calculation for undetuned events.
    if (coarseDetune == 0 && fineDetune == 0)
        return 1.0;

    // Fine detune counts in hundredths of a semitone: coarse 1 and fine 50 make 1.5 semitones, a
    // factor of about 1.09.
    const double semitones = (double) coarseDetune + (double) fineDetune / 100.0;
    return std::pow (2.0, semitones / 12.0);
}

double QuorEvent::getFrequency() const noexcept
{
    // Unlike in toMidiMessage, the transposed note is not clamped. Note 57 with transpose 12 is
    // 69, which gives 440 Hz before detune.
    const double note = (double) number + (double) transposeAmount;
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0) * getPitchFactor();
}

const char* QuorEvent::getTypeAsString (Type t) noexcept
{
    // Indexed by the enum value, so the order must match Type exactly; numTypes and anything above
    // it yield "Undefined".
    static const char* const names[] = { "Empty", "NoteOn", "NoteOff", "Controller", "PitchBend",
                                         "Aftertouch", "AllNotesOff", "SongPosition", "MidiStart",
                                         "MidiStop", "VolumeFade", "PitchFade", "TimerEvent", "ProgramChange" };

    const auto index = static_cast<size_t> (t);
    return index < sizeof (names) / sizeof (names[0]) ? names[index] : "Undefined";
}

} // namespace quor
