/*
 * Turns MIDI files and event lists into tracks whose times are ticks at ticksPerQuarter, and back
 * again. File bytes pass the checks of readMidiData before JUCE parses them, and loadFrom then
 * rescales the result and takes over one metre and one tempo for the whole sequence. Playback
 * lists, note lists and drawing work on the current track and need its note-ons linked to their
 * note-offs, so code that fills a track matches the pairs last. The current index may be -1 with
 * no tracks, in which case the lookup gives null. Writing adds a conductor track that carries the
 * metre, the tempo and the length.
 */
#include "tools/midi/QuorMidiSequence.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>
#include <cstring>

namespace quor
{

namespace
{
// The caller must have checked that four bytes are there; the sized reads in readMidiData come
// after its length tests.
uint32_t readBigEndian32 (const uint8_t* p) noexcept
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

uint16_t readBigEndian16 (const uint8_t* p) noexcept
{
    return (uint16_t) (((uint16_t) p[0] << 8) | (uint16_t) p[1]);
}

bool isFinitePositive (double v) noexcept { return std::isfinite (v) && v > 0.0; }

/** A metre value from a file or a script: a power of two for the denominator, 1 ... 64 both. */
bool isUsableMetre (double nominator, double denominator) noexcept
{
    if (! isFinitePositive (nominator) || ! isFinitePositive (denominator) || nominator > 64.0 || denominator > 64.0)
        return false;

    // The range test above makes the cast to int valid. A power of two has a single bit set: 8 & 7
    // is 0 and passes, 6 & 5 is 4 and is refused. A fraction such as 2.5 already fails the
    // comparison with its whole part.
    const auto d = (int) denominator;
    return (double) d == denominator && (d & (d - 1)) == 0;
}

/** A time-signature meta event's metre, read from its bytes: the denominator is 2 to the
    power of the second byte, which JUCE's getTimeSignatureInfo shifts without a check (a
    power of 32 or more is undefined behaviour). False when the event is short or the power
    gives more than 64. */
bool readTimeSignature (const juce::MidiMessage& m, int& nominator, int& denominator) noexcept
{
    if (! m.isTimeSignatureMetaEvent() || m.getMetaEventLength() < 2)
        return false;

    const auto* d = m.getMetaEventData();

    // The largest power allowed is 6, since 1 << 6 is 64. For 6/8 the bytes are 6 and 3, and 1 <<
    // 3 gives 8. A nominator of 0 gets through here and is left to isUsableMetre.
    if (d[1] > 6)
        return false;

    nominator = d[0];
    denominator = 1 << d[1];
    return true;
}

const juce::Identifier timeSignatureId ("TimeSignature");
// The same names serve the stored tree and the script object. A tree saved under another name
// reads as missing, and the current value then stays.
const juce::Identifier numBarsId ("NumBars"), nominatorId ("Nominator"), denominatorId ("Denominator"),
    loopStartId ("LoopStart"), loopEndId ("LoopEnd"), tempoId ("Tempo");
} // namespace

//==============================================================================
juce::ValueTree QuorMidiSequence::TimeSignature::exportAsValueTree() const
{
    juce::ValueTree v (timeSignatureId);
    v.setProperty (numBarsId, numBars, nullptr);
    v.setProperty (nominatorId, nominator, nullptr);
    v.setProperty (denominatorId, denominator, nullptr);
    v.setProperty (loopStartId, loopStart, nullptr);
    v.setProperty (loopEndId, loopEnd, nullptr);
    v.setProperty (tempoId, bpm, nullptr);
    return v;
}

// Takes each value only if it is usable and otherwise keeps what the signature held, so a partial
// or damaged tree never leaves it out of range.
void QuorMidiSequence::TimeSignature::restoreFromValueTree (const juce::ValueTree& v)
{
    auto read = [&v] (const juce::Identifier& id, double current)
    {
        const auto& value = v.getProperty (id);
        const double d = value.isVoid() ? current : quor::parser_text::toDouble (value);
        return std::isfinite (d) ? d : current;
    };

    const auto bars = read (numBarsId, numBars);
    const auto nom = read (nominatorId, nominator);
    const auto den = read (denominatorId, denominator);

    // The metre is taken as a pair or not at all: 3/5 changes neither number, as a new nominator
    // over the old denominator would be a metre nobody stored.
    if (isUsableMetre (nom, den))
    {
        nominator = nom;
        denominator = den;
    }

    if (bars >= 0.0 && bars <= 100000.0)
        numBars = bars;

    // Done after the metre is settled, because the longest bar count depends on it. It also cuts a
    // kept bar count that has become too long under a new metre.
    numBars = juce::jmin (numBars, getMaxNumBars (nominator, denominator));

    // The start is limited first, as it is the lower bound of the end: a start of 0.75 with an end
    // of 0.5 gives 0.75 for both.
    loopStart = juce::jlimit (0.0, 1.0, read (loopStartId, loopStart));
    loopEnd = juce::jlimit (loopStart, 1.0, read (loopEndId, loopEnd));

    const auto tempo = read (tempoId, bpm);

    if (tempo >= 1.0 && tempo <= 1000.0)
        bpm = tempo;
}

juce::var QuorMidiSequence::TimeSignature::toVar() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty (numBarsId, numBars);
    o->setProperty (nominatorId, nominator);
    o->setProperty (denominatorId, denominator);
    o->setProperty (loopStartId, loopStart);
    o->setProperty (loopEndId, loopEnd);
    o->setProperty (tempoId, bpm);
    return juce::var (o);
}

//==============================================================================
bool QuorMidiSequence::readMidiFile (const juce::File& file, juce::MidiFile& result, juce::String& problem)
{
    // A regular file within the cap, refused before a byte is read otherwise: a link to a
    // device never ends and a FIFO would block.
    juce::MemoryBlock bytes;

    if (auto r = outside_data::readBytes (file, maxFileBytes, bytes); r.failed())
    {
        problem = r.getErrorMessage();
        return false;
    }

    return readMidiData (bytes.getData(), bytes.getSize(), result, problem);
}

// Checks the data in order of cost, the header fields, then the chunk sizes, then the events, and
// only then lets JUCE parse it. Each refusal sets problem and returns false through the comma
// operator; on success problem is left as it was.
bool QuorMidiSequence::readMidiData (const void* data, size_t size, juce::MidiFile& result, juce::String& problem)
{
    const auto* bytes = static_cast<const uint8_t*> (data);

    if (size > (size_t) maxFileBytes)
        return (problem = "too large", false);

    // 14 bytes are the id, the length and the six header bytes read below, so the fixed offsets 10
    // and 12 lie inside the data. The size is tested first, so empty data is not compared.
    if (size < 14 || std::memcmp (bytes, "MThd", 4) != 0)
        return (problem = "no MIDI file header", false);

    const auto headerLength = readBigEndian32 (bytes + 4);

    if (headerLength < 6 || headerLength > size - 8)
        return (problem = "the header claims " + juce::String ((juce::int64) headerLength) + " bytes", false);

    const auto numTracks = readBigEndian16 (bytes + 10);
    const auto division = readBigEndian16 (bytes + 12);

    if (numTracks > maxTracks)
        return (problem = juce::String (numTracks) + " tracks, more than " + juce::String (maxTracks), false);

    if (division == 0)
        return (problem = "a time division of 0", false);

    // Every chunk must fit in what remains; JUCE's reader trusts the sizes it reads.
    size_t position = 8 + (size_t) headerLength;
    // Chunks are counted apart from the header's number, because a header may claim fewer tracks
    // than the file has.
    int numTrackChunks = 0;

    while (position < size)
    {
        // This test keeps the unsigned subtraction of 8 below from wrapping round. As a chunk is
        // also no longer than what remains, position never passes size.
        if (size - position < 8)
            return (problem = "a truncated chunk header", false);

        const auto chunkLength = readBigEndian32 (bytes + position + 4);

        if (chunkLength > size - position - 8)
            return (problem = "a chunk claims " + juce::String ((juce::int64) chunkLength) + " bytes, "
                              + juce::String ((juce::int64) (size - position - 8)) + " remain", false);

        if (std::memcmp (bytes + position, "MTrk", 4) == 0)
            ++numTrackChunks;

        position += 8 + (size_t) chunkLength;
    }

    if (numTrackChunks > maxTracks)
        return (problem = "more than " + juce::String (maxTracks) + " track chunks", false);

    // JUCE's work and memory grow with the events (and its note matching with their square).
    if (const auto bounded = BoundedMidiFileCheck::check (data, size); bounded.failed())
        return (problem = bounded.getErrorMessage(), false);

    // The stream reads the caller's memory without copying it, so the data has to live until this
    // call returns.
    juce::MemoryInputStream in (data, size, false);

    if (! result.readFrom (in, true))
        return (problem = "not a readable MIDI file", false);

    return true;
}

// The whole bars that fit into maxLengthInTicks. A bar has nominator * 4 / denominator quarters, 3
// for 6/8; both numbers must be above 0.
double QuorMidiSequence::getMaxNumBars (double nominator, double denominator) noexcept
{
    return std::floor ((double) maxLengthInTicks / ticksPerQuarter / (nominator * 4.0 / denominator));
}

//==============================================================================
QuorMidiSequence::Ptr QuorMidiSequence::clone() const
{
    Ptr copy (new QuorMidiSequence());
    copy->referenceText = referenceText;
    copy->currentTrack = currentTrack;
    copy->signature = signature;
    copy->format = format;

    for (auto* t : tracks)
    {
        auto* track = copy->tracks.add (new juce::MidiMessageSequence (*t));
        // The link from a note-on to its note-off is a pointer to an event, so the copy needs
        // links to its own events.
        track->updateMatchedPairs();
    }

    return copy;
}

//==============================================================================
void QuorMidiSequence::loadFrom (const juce::MidiFile& original)
{
    // A copy, because the conversion to seconds below rewrites the time stamps.
    juce::MidiFile file (original);
    double ticksToOurs = 1.0;

    if (file.getTimeFormat() > 0)
    {
        ticksToOurs = (double) ticksPerQuarter / (double) file.getTimeFormat();
    }
    else
    {
        // SMPTE time: through seconds, at the tempo the file states (or 120).
        file.convertTimestampTicksToSeconds();
        ticksToOurs = ticksPerQuarter * 2.0;
    }

    juce::MidiMessageSequence meta;
    file.findAllTimeSigEvents (meta);

    signature = {};

    // The first usable time signature sets the metre of the whole sequence. Unusable ones are
    // passed over, and with none the default stays.
    for (auto* e : meta)
    {
        int n = 4, d = 4;

        if (readTimeSignature (e->message, n, d) && isUsableMetre (n, d))
        {
            signature.nominator = n;
            signature.denominator = d;
            break;
        }
    }

    meta.clear();
    file.findAllTempoEvents (meta);

    if (meta.getNumEvents() > 0)
    {
        // Only the first tempo event counts. 0.5 seconds per quarter gives 60 / 0.5 = 120 bpm; a
        // tempo outside 1 to 1000 leaves the default.
        const auto secondsPerQuarter = meta.getEventPointer (0)->message.getTempoSecondsPerQuarterNote();

        if (isFinitePositive (secondsPerQuarter) && 60.0 / secondsPerQuarter >= 1.0 && 60.0 / secondsPerQuarter <= 1000.0)
            signature.bpm = 60.0 / secondsPerQuarter;
    }

    // The stamps are now seconds and the tempo is known, so the factor is ticks per second: at 90
    // bpm a second holds 1.5 quarters.
    if (file.getTimeFormat() <= 0)
        ticksToOurs = ticksPerQuarter * signature.bpm / 60.0;

    // Tracks keep their channel messages; meta and system-exclusive events stay behind, and a
    // track left empty (a conductor track) is not a track of the sequence.
    tracks.clear();
    double lastTick = 0.0;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        auto track = std::make_unique<juce::MidiMessageSequence>();

        for (auto* e : *file.getTrack (t))
        {
            // The test below is written as a negation so that a tick that is not a number ends the
            // track too.
            const auto tick = e->message.getTimeStamp() * ticksToOurs;

            // Nothing later than a file can write back (the track is sorted by time).
            if (! (tick <= (double) maxLengthInTicks))
                break;

            // The end of a track counts for the length, though it is no event of ours.
            lastTick = juce::jmax (lastTick, tick);

            if (e->message.isMetaEvent() || e->message.isSysEx())
                continue;

            auto m = e->message;
            m.setTimeStamp (tick);
            track->addEvent (m);
        }

        if (track->getNumEvents() == 0)
            continue;

        // Matched once all events are in; getNotes and getTimedEvents leave out a note-on without
        // a linked note-off.
        track->updateMatchedPairs();
        tracks.add (track.release());
    }

    const auto quartersPerBar = signature.nominator * 4.0 / signature.denominator;
    // Rounds up to whole bars, at least one: in 4/4 a last tick at 4.5 quarters gives 1.125 and so
    // 2 bars. The small subtraction keeps a rounding error just past a bar line from adding a bar.
    signature.numBars = juce::jmin (juce::jmax (1.0, std::ceil (lastTick / ticksPerQuarter / quartersPerBar - 1.0e-9)),
                                    getMaxNumBars (signature.nominator, signature.denominator));
    currentTrack = tracks.isEmpty() ? -1 : 0;
}

// An index out of range is ignored and the current track stays.
void QuorMidiSequence::setCurrentTrackIndex (int index)
{
    if (juce::isPositiveAndBelow (index, tracks.size()))
        currentTrack = index;
}

void QuorMidiSequence::createEmptyTrack()
{
    tracks.add (new juce::MidiMessageSequence());
    currentTrack = tracks.size() - 1;
}

// The length may be a fraction of a bar: 6 quarters in 3/4 give 6 * 4 / 12 = 2 bars, 7 give 2.33.
// A negative or non-finite length changes nothing, 0 is accepted.
void QuorMidiSequence::setLengthInQuarters (double quarters)
{
    if (std::isfinite (quarters) && quarters >= 0.0)
        signature.numBars = juce::jmin (quarters * signature.denominator / (4.0 * signature.nominator),
                                        getMaxNumBars (signature.nominator, signature.denominator));
}

// Lists the current track's complete notes, controllers and pitch wheel moves in time order. Other
// messages and note-ons without a note-off are left out, so no listed note stays on for want of
// its end.
juce::Array<QuorMidiSequence::TimedEvent> QuorMidiSequence::getTimedEvents() const
{
    juce::Array<TimedEvent> list;
    auto* track = tracks[currentTrack];

    if (track == nullptr)
        return list;

    // Events are held to the last tick inside the length, so a note-off exactly at the end moves
    // one tick earlier instead of falling outside. With a length of 0 everything lands on tick 0.
    const auto lastTick = (double) juce::jmax ((juce::int64) 0, getLengthInTicks() - 1);

    auto add = [&] (const juce::MidiMessage& m, double tick)
    {
        QuorEvent e (m);

        if (! e.isEmpty())
            list.add ({ juce::jlimit (0.0, lastTick, tick), e });
    };

    for (auto* holder : *track)
    {
        const auto& m = holder->message;

        if (m.isNoteOn (false))
        {
            if (holder->noteOffObject != nullptr)
            {
                add (m, m.getTimeStamp());
                add (holder->noteOffObject->message, holder->noteOffObject->message.getTimeStamp());
            }
        }
        else if (m.isController() || m.isPitchWheel())
        {
            add (m, m.getTimeStamp());
        }
    }

    // Each note-off was added right behind its note-on, so the list is not yet in order. The sort
    // must be stable: when a key is released and struck again on the same tick, the earlier note's
    // off stays ahead of the new on, and a note of length 0 keeps its on before its off.
    std::stable_sort (list.begin(), list.end(), [] (const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
    return list;
}

juce::Array<QuorEvent> QuorMidiSequence::getEventList (double sampleRate, double bpm, TimestampFormat f) const
{
    if (f == TimestampFormat::ownFormat)
        f = format;

    if (bpm <= 0.0 || ! std::isfinite (bpm))
        bpm = 120.0;

    // At 120 bpm and 44100 Hz a quarter lasts 22050 samples, which is divided among its ticks. An
    // unusable rate falls back to 44100.
    const auto samplesPerTick = 60.0 / bpm / ticksPerQuarter * (std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0);
    juce::Array<QuorEvent> list;

    for (const auto& t : getTimedEvents())
    {
        auto e = t.event;
        const auto stamp = f == TimestampFormat::samples ? t.tick * samplesPerTick : t.tick;
        // The stamp is limited while still a double, because casting a value too large for an int
        // is undefined.
        e.setTimestamp ((int) juce::jmin ((double) QuorEvent::maxStoredTimestamp, std::round (stamp)));
        list.add (e);
    }

    // Rounding keeps the order: equal or later ticks never give earlier stamps.
    return list;
}

// Adds the events to what the current track already holds, while loadFromEventList replaces the
// track. Stamps in samples are converted with the given tempo and rate, stamps in ticks are taken
// as they are.
void QuorMidiSequence::writeEventList (const juce::Array<QuorEvent>& events, double bpm, double sampleRate, TimestampFormat f)
{
    if (tracks[currentTrack] == nullptr)
        createEmptyTrack();

    if (f == TimestampFormat::ownFormat)
        f = format;

    if (bpm <= 0.0 || ! std::isfinite (bpm))
        bpm = 120.0;

    const auto ticksPerSample = ticksPerQuarter * bpm / 60.0 / (std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0);
    // Fetched after createEmptyTrack, which may have changed the current index.
    auto* track = tracks[currentTrack];

    for (const auto& e : events)
    {
        if (e.isEmpty())
            continue;

        auto m = e.toMidiMessage();

        if (m.isSysEx())
            continue;

        const auto stamp = (double) e.getTimestamp();
        m.setTimeStamp (f == TimestampFormat::samples ? stamp * ticksPerSample : stamp);
        track->addEvent (m);
    }

    // Sorted before matching, because a note-on looks for its note-off among the events behind it.
    track->sort();
    track->updateMatchedPairs();
}

// Builds the new track on the side and puts it in place of the current one at the end, or adds it
// as the current track if there is none. Empty and system-exclusive events are dropped.
void QuorMidiSequence::loadFromEventList (Ptr sequence, const juce::Array<QuorEvent>& events, double bpm, double sampleRate,
                                          TimestampFormat f)
{
    if (sequence == nullptr)
        return;

    if (f == TimestampFormat::ownFormat)
        f = sequence->format;

    if (bpm <= 0.0 || ! std::isfinite (bpm))
        bpm = 120.0;

    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        sampleRate = 44100.0;

    const auto length = (double) sequence->getLengthInTicks();
    const auto samplesPerQuarter = 60.0 / bpm * sampleRate;
    auto track = std::make_unique<juce::MidiMessageSequence>();

    // The transposes that note-ons hand on, by event id, until their note-off takes them.
    juce::HashMap<int, int> pendingTranspose;

    // By value, because the channel and the transpose are changed below and the caller's list must
    // stay as it is.
    for (auto e : events)
    {
        if (e.isEmpty())
            continue;

        double time = (double) e.getTimestamp();

        if (f == TimestampFormat::samples)
            time = time / samplesPerQuarter * ticksPerQuarter;

        // Later events are pulled back to the end of the sequence. A sequence of length 0 sets no
        // limit, otherwise every event would fall on tick 0.
        if (length != 0.0)
            time = juce::jmin (time, length);

        if (e.getChannel() == 0)
            e.setChannel (1);

        // A note-on with id 7 and a transpose of 12 leaves 12 under 7; the note-off with id 7
        // takes it and clears the entry, so a later note with that id starts afresh.
        if (e.isNoteOn() && e.getTransposeAmount() != 0)
            pendingTranspose.set (e.getEventId(), e.getTransposeAmount());
        else if (e.isNoteOff() && pendingTranspose.contains (e.getEventId()))
        {
            e.setTransposeAmount (pendingTranspose[e.getEventId()]);
            pendingTranspose.remove (e.getEventId());
        }

        auto m = e.toMidiMessage();

        if (m.isSysEx())
            continue;

        m.setTimeStamp (time);
        track->addEvent (m);
    }

    track->updateMatchedPairs();
    track->sort();
    // Sorting can change which events follow a note-on, so the pairs are matched again on the
    // final order.
    track->updateMatchedPairs();

    // The last argument makes the array delete the track it replaces, so pointers to the old track
    // or its events end here.
    if (sequence->tracks[sequence->currentTrack] != nullptr)
        sequence->tracks.set (sequence->currentTrack, track.release(), true);
    else
    {
        sequence->tracks.add (track.release());
        sequence->currentTrack = sequence->tracks.size() - 1;
    }
}

juce::Array<QuorMidiSequence::Note> QuorMidiSequence::getNotes() const
{
    juce::Array<Note> notes;

    if (auto* track = tracks[currentTrack])
        for (auto* holder : *track)
            if (holder->message.isNoteOn (false) && holder->noteOffObject != nullptr)
                notes.add ({ holder->message.getTimeStamp(), holder->noteOffObject->message.getTimeStamp(), holder->message.getNoteNumber() });

    return notes;
}

// One rectangle per note, in the order of the notes, with the highest note's row at the top. Notes
// past the given length are not clipped and reach beyond the area's right edge.
juce::Array<juce::Rectangle<float>> QuorMidiSequence::getNoteRectangles (const juce::Array<Note>& notes, double lengthInTicks,
                                                                         juce::Rectangle<float> area)
{
    juce::Array<juce::Rectangle<float>> rectangles;

    if (notes.isEmpty())
        return rectangles;

    int lowest = 127, highest = 0;
    double lastEnd = 0.0;

    for (const auto& n : notes)
    {
        lowest = juce::jmin (lowest, n.noteNumber);
        highest = juce::jmax (highest, n.noteNumber);
        lastEnd = juce::jmax (lastEnd, n.offTick);
    }

    // Without a usable length the end of the last note fills the width. If that is 0 too, there is
    // no scale and the result is empty.
    const auto length = std::isfinite (lengthInTicks) && lengthInTicks > 0.0 ? lengthInTicks : lastEnd;

    if (length <= 0.0)
        return rectangles;

    // Rows span only the notes in use: 60 to 64 in a height of 100 give 5 rows of 20, with 64 at
    // the top and 60 starting at 80. The + 1 also keeps a single pitch from dividing by 0.
    const auto rowHeight = area.getHeight() / (float) (highest - lowest + 1);
    const auto xScale = (double) area.getWidth() / length;

    for (const auto& n : notes)
    {
        const auto x = area.getX() + (float) (n.onTick * xScale);
        const auto w = (float) (juce::jmax (0.0, n.offTick - n.onTick) * xScale);
        const auto y = area.getY() + (float) (highest - n.noteNumber) * rowHeight;
        rectangles.add ({ x, y, w, rowHeight });
    }

    return rectangles;
}

juce::Array<juce::Rectangle<float>> QuorMidiSequence::getRectangleList (juce::Rectangle<float> area) const
{
    return getNoteRectangles (getNotes(), (double) getLengthInTicks(), area);
}

// Puts the conductor track first, then all tracks or just the current one. The tracks are copied,
// so the end events added here do not reach the sequence.
juce::MidiFile QuorMidiSequence::createMidiFile (bool currentTrackOnly) const
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);

    const auto length = (double) getLengthInTicks();

    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent ((int) signature.nominator, (int) signature.denominator));
    // A tempo event holds microseconds per quarter: 120 bpm gives 60000000 / 120 = 500000.
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::llround (60000000.0 / signature.bpm)));
    auto end = juce::MidiMessage::endOfTrack();
    // The end marks the full length, so silence after the last note survives: loadFrom counts a
    // track's end for the number of bars.
    end.setTimeStamp (length);
    conductor.addEvent (end);
    file.addTrack (conductor);

    for (auto* t : tracks)
    {
        if (currentTrackOnly && t != tracks[currentTrack])
            continue;

        juce::MidiMessageSequence copy (*t);
        // The end never comes before the track's own last event, even when that lies past the
        // sequence's length.
        end.setTimeStamp (juce::jmax (length, copy.getEndTime()));
        copy.addEvent (end);
        file.addTrack (copy);
    }

    return file;
}

// Writes the conductor and the current track only. After a failure the returned file does not
// exist, so the caller has to check for it.
juce::File QuorMidiSequence::writeToTemporaryFile() const
{
    auto file = juce::File::createTempFile (".mid");
    bool written = false;

    {
        // The inner scope closes the stream before a failed file is deleted, which an open handle
        // can prevent on Windows.
        juce::FileOutputStream out (file);
        written = out.openedOk() && createMidiFile (true).writeTo (out, 1) && SiblingFileWriter::finishStream (out).isEmpty();
    }

    if (! written)
        file.deleteFile();

    return file;
}

juce::Result QuorMidiSequence::writeTo (const juce::File& file) const
{
    juce::FileOutputStream out (file);

    // The stream opens an existing file at its end, so without going back and cutting it the new
    // data would follow the old.
    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
        return juce::Result::fail (SiblingFileWriter::describeStreamFailure (out));

    const auto written = createMidiFile().writeTo (out, 1);

    // The stream is finished even when writing failed, and its own message comes first; the
    // general description is used when it has none.
    if (const auto why = SiblingFileWriter::finishStream (out); why.isNotEmpty() || ! written)
        return juce::Result::fail (why.isNotEmpty() ? why : SiblingFileWriter::describeStreamFailure (out));

    return juce::Result::ok();
}

} // namespace quor
