/*
 * Walks a MIDI file's header and chunks in place, keeping no copy, and stops at the first thing it
 * refuses. A cursor moves through the bytes and checks each read against what remains; for every
 * track chunk the event counter steps from delta time to delta time, using the size JUCE would
 * give each event. The running total is handed to the next track's count, so the event limit holds
 * for the whole file and the walk ends soon after it is passed.
 */
#include "tools/midi/BoundedMidiFileCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

namespace
{
// A cursor over bytes it does not own. Both fields must move by the same amount, so that data +
// remaining stays the end of the file.
struct ByteReader
{
    const juce::uint8* data;
    size_t remaining;

    // Reads up to four bytes, most significant first: 00 00 01 E0 gives 480. When too few bytes
    // remain it returns false and changes neither the cursor nor the value, so a null pointer with
    // size 0 is never read.
    bool readBigEndian (juce::uint32& value, size_t numBytes)
    {
        if (remaining < numBytes)
            return false;

        value = 0;

        for (size_t i = 0; i < numBytes; ++i)
            value = (value << 8) | data[i];

        data += numBytes;
        remaining -= numBytes;
        return true;
    }
};

// Packs four characters in the order readBigEndian reads them, so "MTrk" equals 0x4D54726B. The id
// must have at least four characters; the cast through uint8 keeps a negative char from spreading
// its sign bits.
constexpr juce::uint32 chunkId (const char* id) noexcept
{
    return ((juce::uint32) (juce::uint8) id[0] << 24) | ((juce::uint32) (juce::uint8) id[1] << 16)
         | ((juce::uint32) (juce::uint8) id[2] << 8) | (juce::uint32) (juce::uint8) id[3];
}

/** The bytes JUCE's MidiMessage takes for the event at d (its status byte or, for
    running status, the data byte), or 0 where JUCE's track reader stops. */
int eventSize (const juce::uint8* d, int size, juce::uint8 lastStatusByte)
{
    const bool running = d[0] < 0x80;
    const auto status = running ? lastStatusByte : d[0];
    const auto* src = running ? d : d + 1;
    const int available = running ? size : size - 1;
    // With running status the status byte is not in the data, so one is taken off the full message
    // length. A note-on 90 3C 40 gives 3, the same note sent as 3C 40 gives 3 - 1 = 2.
    const int statusBytes = running ? -1 : 0;

    if (status < 0x80)
        return 0;

    if (status == 0xf0)
    {
        // JUCE's sysex: length bytes, then data up to 0xf7 or the next status byte.
        auto* p = src;
        bool haveReadLength = false;

        // Until a byte below 0x80 has been seen, higher bytes other than 0xf7 count as part of the
        // length. F0 03 01 02 F7 passes four bytes after the status and returns 5.
        while (p < src + available)
        {
            if (*p >= 0x80)
            {
                if (*p == 0xf7)
                {
                    ++p;
                    break;
                }

                if (haveReadLength)
                    break;
            }
            else
            {
                haveReadLength = true;
            }

            ++p;
        }

        return statusBytes + 1 + (int) (p - src);
    }

    // A meta event is its status, its type, the length field and the data: FF 51 03 and three data
    // bytes give 1 + 2 + 3 = 6. The result is capped at the bytes left, so a length that claims
    // too much ends the walk at the chunk's end.
    if (status == 0xff)
    {
        const auto length = juce::MidiMessage::readVariableLengthValue (src + 1, available - 1);
        return statusBytes + juce::jmin (available + 1, length.bytesUsed + 2 + length.value);
    }

    return statusBytes + juce::jmin (juce::MidiMessage::getMessageLengthFromFirstByte (status), available + 1);
}

/** The events JUCE's track reader makes of a track chunk. */
int countEvents (const juce::uint8* d, int size, int limit)
{
    int count = 0;
    juce::uint8 lastStatusByte = 0;

    // The count may go one past the limit and then stops, which is enough for the caller to see
    // that there are too many.
    while (size > 0 && count <= limit)
    {
        const auto delay = juce::MidiMessage::readVariableLengthValue (d, size);

        if (! delay.isValid())
            break;

        d += delay.bytesUsed;
        size -= delay.bytesUsed;

        if (size <= 0)
            break;

        const auto used = eventSize (d, size, lastStatusByte);

        if (used <= 0)
            break;

        const auto status = d[0] < 0x80 ? lastStatusByte : d[0];

        // System and meta events leave the running status alone: after 90 3C 40 and a meta event,
        // a bare data byte still continues the note-on.
        if ((status & 0xf0) != 0xf0)
            lastStatusByte = status;

        d += used;
        size -= used;
        ++count;
    }

    return count;
}
} // namespace

juce::Result BoundedMidiFileCheck::check (const void* data, size_t numBytes)
{
    if (numBytes > maxFileBytes)
        return juce::Result::fail ("The MIDI file has " + juce::String ((juce::int64) numBytes) + " bytes, more than the "
                                   + juce::String ((juce::int64) maxFileBytes) + " allowed");

    ByteReader in { static_cast<const juce::uint8*> (data), numBytes };
    juce::uint32 id = 0, headerSize = 0, fileType = 0, numTracks = 0, timeFormat = 0;

    if (! in.readBigEndian (id, 4))
        return juce::Result::fail ("The MIDI file is empty");

    // JUCE also finds the header inside a RIFF wrapper, within its first eight words.
    if (id == chunkId ("RIFF"))
        for (int i = 0; i < 8 && id != chunkId ("MThd"); ++i)
            if (! in.readBigEndian (id, 4))
                break;

    if (id != chunkId ("MThd") || ! in.readBigEndian (headerSize, 4) || ! in.readBigEndian (fileType, 2)
        || ! in.readBigEndian (numTracks, 2) || ! in.readBigEndian (timeFormat, 2))
        return juce::Result::fail ("The MIDI file has no valid header");

    if ((int) numTracks > maxTracks)
        return juce::Result::fail ("The MIDI file claims " + juce::String ((int) numTracks) + " tracks");

    // JUCE divides by the ticks per quarter note, or by the frame rate times the ticks per
    // frame of an SMPTE division: none of them may be 0, and the frame rate is a standard one.
    if (timeFormat == 0)
        return juce::Result::fail ("The MIDI file has a time division of 0");

    if ((timeFormat & 0x8000) != 0)
    {
        // The high byte is the frame rate as a negative number: 0xE728 has 0xE7 = -25, so 25
        // frames per second, and 0x28 = 40 ticks per frame.
        const int framesPerSecond = -(int) (juce::int8) (timeFormat >> 8);
        const int ticksPerFrame = (int) (timeFormat & 0xff);

        if (ticksPerFrame == 0 || (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30))
            return juce::Result::fail ("The MIDI file has an SMPTE time division of " + juce::String (framesPerSecond) + " frames per second and "
                                       + juce::String (ticksPerFrame) + " ticks per frame");
    }

    int totalEvents = 0;

    for (juce::uint32 track = 0; track < numTracks; ++track)
    {
        juce::uint32 chunkSize = 0;

        if (! in.readBigEndian (id, 4) || ! in.readBigEndian (chunkSize, 4) || chunkSize > in.remaining)
            return juce::Result::fail ("Track " + juce::String ((int) track + 1) + " of the MIDI file is cut short");

        if (id == chunkId ("MTrk"))
        {
            // The size fits an int because it is no larger than the remaining bytes, which
            // maxFileBytes bounds. The limit passed is never negative, as a total above maxEvents
            // has already returned.
            totalEvents += countEvents (in.data, (int) chunkSize, maxEvents - totalEvents);

            if (totalEvents > maxEvents)
                return juce::Result::fail ("The MIDI file holds more than the " + juce::String (maxEvents) + " events allowed");
        }

        // Moves by the size the chunk states, not by where the event walk stopped, so a track
        // whose events break off early does not shift the next one. Chunks of other kinds are
        // skipped the same way.
        in.data += chunkSize;
        in.remaining -= chunkSize;
    }

    return juce::Result::ok();
}

} // namespace quor
