// The audio and MIDI methods of the script file object.

#include "scripting/api_objects/ScriptFile.h"

#include "scripting/api_objects/ScriptingMessageHolder.h"
#include "tools/audio/AudioFileLoading.h"
#include "lossless_codec/codec/BorrowedStream.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/midi/QuorMidiSequence.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/valuetree/ValueConversions.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
/** Number values only: a NaN, an infinity or a denormal becomes 0. */
float toWritableSample (float x) noexcept
{
    // Zero is tested by itself because it too lies below the smallest normal float. A value such
    // as 1e-40f is finite but under that limit, so it becomes 0, while 0.5f passes unchanged.
    return std::isfinite (x) && (x == 0.0f || std::abs (x) >= std::numeric_limits<float>::min()) ? x : 0.0f;
}

// Strings don't count, so an array holding "0.5" as text is refused as channel data; true and
// false are accepted.
bool isNumber (const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

/** The length of one channel given as a Buffer or an array of numbers; -1 for anything else. */
int getChannelLength (const juce::var& channel)
{
    // A Buffer's samples aren't looked at here, since copyChannel cleans each one while copying.
    if (auto* b = VariantBuffer::fromVar (channel))
        return b->size;

    if (auto* a = channel.getArray())
    {
        // Every element is tested here because copyChannel converts without checking. An empty
        // array passes the loop and gives length 0, which writeAudioFile refuses later.
        for (auto& x : *a)
            if (! isNumber (x))
                return -1;

        return a->size();
    }

    return -1;
}

// Call it only after getChannelLength has accepted this channel with exactly numSamples: the array
// pointer is dereferenced without a test and neither branch checks bounds.
void copyChannel (const juce::var& channel, float* destination, int numSamples)
{
    if (auto* b = VariantBuffer::fromVar (channel))
    {
        const auto* source = b->getReadPointer();

        for (int i = 0; i < numSamples; ++i)
            destination[i] = toWritableSample (source[i]);

        return;
    }

    const auto& values = *channel.getArray();

    // The value is narrowed to float before the check, so a double too large for a float, such as
    // 1e300, arrives as infinity and is written as 0.
    for (int i = 0; i < numSamples; ++i)
        destination[i] = toWritableSample ((float) parser_text::toDouble (values.getReference (i)));
}

/** The text from the last "." of the path when that dot comes after the last separator. */
juce::String getPathExtension (const juce::File& f)
{
    const auto path = f.getFullPathName();
    const auto dot = path.lastIndexOfChar ('.');
    // In "/a/b.wav" the dot at 4 follows the slash at 2, giving ".wav"; in "/a.b/c" the dot at 2
    // comes before the slash at 4, giving "". Without a dot the index is -1, which is never
    // greater than a separator index, so the result is empty too.
    const bool afterSeparator = dot > path.lastIndexOfChar ('\\') && dot > path.lastIndexOfChar ('/');
    return afterSeparator ? path.substring (dot) : juce::String();
}
} // namespace

void ScriptFile::reportBadInput (const juce::String& what) const
{
    reportSoftErrorWithText (ScriptSoftError::Id::scriptText, f.getFileName() + ": " + what);
}

bool ScriptFile::placeWrittenSibling (const char* call, const juce::TemporaryFile& sibling, const juce::Result& written) const
{
    // The move is tried only after a good write. Otherwise the target isn't touched, and the
    // sibling's leftover goes when the caller's TemporaryFile is destroyed.
    const auto result = written.wasOk() ? SiblingFileWriter::putTemporaryInPlace (sibling)
                                        : juce::Result::fail (SiblingFileWriter::describeFailure (f, written.getErrorMessage()));

    if (result.failed())
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, juce::String (call) + result.getErrorMessage());

    return result.wasOk();
}

//==============================================================================
juce::var ScriptFile::loadAudioMetadata()
{
    // A missing file gives void silently; a file that is there but can't be read is reported
    // further down.
    if (f.getFullPathName().isEmpty() || ! f.existsAsFile())
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // A regular file only: a FIFO's open would wait for a writer.
    auto refusal = RegularFile::Refusal::none;
    auto stream = RegularFile::open (f, refusal);
    // The reason starts as the one from opening, so it is already set when there is no stream and
    // the reader is never tried.
    juce::String problem = RegularFile::describe (refusal, 0);
    auto reader = stream != nullptr ? audio_file_loading::createCheckedReader (formats, std::move (stream), problem) : nullptr;

    if (reader == nullptr)
    {
        reportBadInput (problem);
        return {};
    }

    auto* metadata = new juce::DynamicObject();

    for (const auto& key : reader->metadataValues.getAllKeys())
        metadata->setProperty (key, reader->metadataValues[key]);

    auto* o = new juce::DynamicObject();
    o->setProperty ("SampleRate", reader->sampleRate);
    // The reader's channel count and bit depth are unsigned, a type var has no constructor for,
    // hence the casts.
    o->setProperty ("NumChannels", (juce::int64) reader->numChannels);
    o->setProperty ("NumSamples", (juce::int64) reader->lengthInSamples);
    o->setProperty ("BitDepth", (juce::int64) reader->bitsPerSample);
    o->setProperty ("Format", reader->getFormatName());
    o->setProperty ("File", f.getFullPathName());
    o->setProperty ("Metadata", juce::var (metadata));
    return juce::var (o);
}

juce::var ScriptFile::loadAsAudioFile()
{
    double speed = 0.0;
    auto buffer = loadAudioFileIntoBuffer (f, speed); // throws the loader's messages

    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        raiseScriptError ("No valid audio file");

    // Samples are copied into a new Buffer because the loaded audio is a local that ends with this
    // call; the returned var keeps the Buffer alive.
    auto channelCopy = [&buffer] (int c)
    {
        auto* b = new VariantBuffer (buffer.getNumSamples());

        if (buffer.getNumSamples() > 0)
            juce::FloatVectorOperations::copy (b->getWritePointer(), buffer.getReadPointer (c), buffer.getNumSamples());

        return juce::var (b);
    };

    // Mono gives the Buffer itself and stereo an array of two Buffers. writeAudioFile accepts both
    // shapes, so a loaded result can be passed back to it.
    if (buffer.getNumChannels() == 1)
        return channelCopy (0);

    juce::Array<juce::var> channels;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.add (channelCopy (c));

    return channels;
}

bool ScriptFile::writeAudioFile (juce::var audioData, double sampleRate, int bitDepth)
{
    if (f.isDirectory())
    {
        raiseScriptError ("Can't write audio data to a directory target");
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText,
                                 "File.writeAudioFile: " + SiblingFileWriter::describeFailure (f, SiblingFileWriter::describeMoveFailure (f, 0)));
        return false;
    }

    // The shape first: nothing is written, and the old file stays, unless every channel is
    // readable to the common length.
    juce::Array<juce::var> channels;

    if (VariantBuffer::isBuffer (audioData))
        channels.add (audioData);
    else if (auto* a = audioData.getArray(); a != nullptr && ! a->isEmpty())
    {
        // The first element decides the shape: [[0, 1], [2, 3]] is two channels of two samples,
        // [0, 0.5, 1] is one channel of three. A mixture such as [[0, 1], 5] is taken as channels
        // and then fails in getChannelLength.
        if (VariantBuffer::isBuffer (a->getFirst()) || a->getFirst().isArray())
            channels = *a;
        else
            channels.add (audioData);
    }

    // -1 means no channel has been measured yet; it can't be confused with a length, because
    // negative lengths return first. Lengths 4, 4, 3 stop with a mismatch at channel 2.
    int numSamples = -1;

    for (int c = 0; c < channels.size(); ++c)
    {
        const auto length = getChannelLength (channels.getReference (c));

        if (length < 0)
        {
            raiseScriptError ("Incompatible data");
            return false;
        }

        if (numSamples == -1)
            numSamples = length;
        else if (length != numSamples)
        {
            raiseScriptError ("Size mismatch at channel " + juce::String (c));
            return false;
        }
    }

    // Data that is neither a Buffer nor a non-empty array arrives here with no channels, and [[],
    // []] with two channels of length 0.
    if (channels.isEmpty() || numSamples <= 0 || channels.size() > audio_file_loading::maxChannels)
    {
        raiseScriptError ("Incompatible data");
        return false;
    }

    const auto extension = getPathExtension (f);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioFormat* format = nullptr;

    // The first format that lists the extension wins. The comparison is case-sensitive, and a path
    // without an extension matches nothing.
    for (int i = 0; i < formats.getNumKnownFormats() && format == nullptr; ++i)
        if (extension.isNotEmpty() && formats.getKnownFormat (i)->getFileExtensions().contains (extension))
            format = formats.getKnownFormat (i);

    if (format == nullptr)
    {
        raiseScriptError ("Can't find audio format for file extension " + extension);
        return false;
    }

    // A NaN would pass the second test alone, since comparisons with NaN are false.
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return false;

    // Written beside the target and moved over it only when complete. The stream outlives the
    // writer, so that what the last writes met (a full disk) is read from it after.
    juce::TemporaryFile sibling (f, juce::TemporaryFile::useHiddenFile);
    juce::FileOutputStream out (sibling.getFile(), 16384);

    if (! out.openedOk())
        return placeWrittenSibling ("File.writeAudioFile: ", sibling, juce::Result::fail (SiblingFileWriter::describeStreamFailure (out)));

    // A writer deletes the stream it is given, so it gets this wrapper instead of the file stream
    // itself. Until a writer exists the unique_ptr still owns the wrapper and frees it when
    // creation fails.
    auto borrowed = std::make_unique<vorc::BorrowedStream> (out);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (borrowed.get(), sampleRate, (unsigned int) channels.size(),
                                                                              bitDepth, {}, 9));
    // The format turned down this combination of rate, channels and bit depth. The call gives
    // false without a console line, and the old file stays.
    if (writer == nullptr)
        return false;

    borrowed.release(); // the writer owns it now

    juce::AudioBuffer<float> samples (channels.size(), numSamples);

    for (int c = 0; c < channels.size(); ++c)
        copyChannel (channels.getReference (c), samples.getWritePointer (c), numSamples);

    const bool written = writer->writeFromFloatArrays (samples.getArrayOfReadPointers(), channels.size(), numSamples);
    // The writer is handed over and finished before the result is judged, because errors may only
    // show when the last data goes out.
    auto why = vorc::finishBorrowedWrite (std::move (writer), out);

    // A failed write that left no reason still has to count as a failure, so one is taken from the
    // stream.
    if (why.isEmpty() && ! written)
        why = SiblingFileWriter::describeStreamFailure (out);

    return placeWrittenSibling ("File.writeAudioFile: ", sibling, why.isEmpty() ? juce::Result::ok() : juce::Result::fail (why));
}

//==============================================================================
bool ScriptFile::readMidiSequence (QuorMidiSequence& sequence) const
{
    juce::MidiFile file;
    juce::String problem;

    if (! QuorMidiSequence::readMidiFile (f, file, problem))
    {
        reportBadInput (problem);
        return false;
    }

    sequence.loadFrom (file);
    return true;
}

juce::var ScriptFile::loadMidiMetadata()
{
    QuorMidiSequence sequence;

    // The existence test comes first so that a missing file gives void without a console line.
    if (! f.existsAsFile() || ! readMidiSequence (sequence))
        return {};

    return sequence.getTimeSignature().toVar();
}

juce::var ScriptFile::loadAsMidiFile (int trackIndex)
{
    // The extension test is case-sensitive: "song.MID" is not read.
    QuorMidiSequence sequence;

    if (! f.existsAsFile() || getPathExtension (f) != ".mid" || ! readMidiSequence (sequence))
        return {};

    // The same timestamp format that writeMidiFile sets, chosen before the events are fetched.
    sequence.setTimestampFormat (QuorMidiSequence::TimestampFormat::ticks);
    sequence.setCurrentTrackIndex (trackIndex);

    juce::Array<juce::var> events;

    for (const auto& e : sequence.getEventList (44100.0, sequence.getTimeSignature().bpm))
    {
        auto* holder = new ScriptingMessageHolder (getOwnerProcessor());
        holder->setMessage (e);
        events.add (juce::var (holder));
    }

    auto* o = new juce::DynamicObject();
    o->setProperty ("TimeSignature", sequence.getTimeSignature().toVar());
    o->setProperty ("Events", events);
    return juce::var (o);
}

bool ScriptFile::writeMidiFile (juce::var eventList, juce::var metadataObject)
{
    auto* list = eventList.getArray();

    if (list == nullptr)
        return false;

    if (f.isDirectory())
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText,
                                 "File.writeMidiFile: " + SiblingFileWriter::describeFailure (f, SiblingFileWriter::describeMoveFailure (f, 0)));
        return false;
    }

    juce::Array<QuorEvent> events;
    int lastTimestamp = 0;

    // Elements that aren't message holders are skipped rather than refused, so an empty list goes
    // on with no events and a latest timestamp of 0.
    for (auto& element : *list)
    {
        if (auto* holder = dynamic_cast<ScriptingMessageHolder*> (element.getObject()))
        {
            events.add (holder->getMessageCopy());
            lastTimestamp = juce::jmax (lastTimestamp, events.getLast().getTimestamp());
        }
    }

    QuorMidiSequence::TimeSignature signature;

    // Anything but an object leaves the default signature in place.
    if (metadataObject.getDynamicObject() != nullptr)
        signature.restoreFromValueTree (varToValueTree (metadataObject, "TimeSignature"));

    // Without bars, one "bar" per quarter note up to the latest event (the stored files' rule).
    if (signature.numBars == 0.0)
        signature.numBars = std::ceil ((double) lastTimestamp / QuorMidiSequence::ticksPerQuarter);

    QuorMidiSequence sequence;
    sequence.setTimeSignature (signature);
    sequence.setTimestampFormat (QuorMidiSequence::TimestampFormat::ticks);
    sequence.createEmptyTrack();
    sequence.writeEventList (events, 120.0, 44100.0);

    juce::TemporaryFile sibling (f, juce::TemporaryFile::useHiddenFile);
    // The sequence is written to the sibling first, as an argument; its result then decides
    // whether the target is replaced.
    return placeWrittenSibling ("File.writeMidiFile: ", sibling, sequence.writeTo (sibling.getFile()));
}

} // namespace quor::ScriptingObjects
