/*
 * Gives scripts a handle on one sample of a sampler: its properties by index, and the audio behind
 * it. Property calls turn the index into an identifier through idFor and pass it to the
 * ScriptableSamplerSound that getScriptable finds behind the counted sound. Audio calls walk the
 * microphone positions in order and flatten their channels into one array, so the array from
 * loadIntoBufferArray fits replaceAudioFile when every position has readable audio. The sampler
 * module is held weakly and is used only to duplicate the sample, while the sound itself is kept
 * alive by this object.
 */
#include "scripting/api_objects/ScriptingSamplerSound.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "core/processors/ScriptableSampler.h"
#include "lossless_codec/codec/BorrowedStream.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptReferenceUtilities.h"
#include "scripting_base/debug/EngineDebugEntries.h"
#include "streaming/sound/StreamingSamplerSound.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor::ScriptingObjects
{

namespace
{
constexpr const char* noSound = "Sound does not exist";

/** The samples of one position's file, read whole: two Buffers for a stereo file, else the
    first channel. Nothing for a position without a reader or without samples. */
void appendPositionBuffers (juce::AudioFormatReader& reader, juce::Array<juce::var>& buffers)
{
    // The reader counts samples in 64 bits but a VariantBuffer is sized by an int, so a longer
    // file is cut at the largest int instead of wrapping to a negative length.
    const auto length = (int) juce::jmin (reader.lengthInSamples, (juce::int64) std::numeric_limits<int>::max());

    if (length <= 0)
        return;

    const int channels = reader.numChannels == 2 ? 2 : 1;
    // These counted pointers keep the new Buffers alive until the vars below hold them;
    // destinations only borrows their memory for the read.
    VariantBuffer::Ptr made[2];
    float* destinations[2] = {};

    for (int c = 0; c < channels; ++c)
    {
        made[c] = new VariantBuffer (length);
        destinations[c] = made[c]->getWritePointer();
    }

    reader.read (destinations, channels, 0, length);

    for (int c = 0; c < channels; ++c)
        buffers.add (juce::var (made[c].get()));
}
} // namespace

ScriptingSamplerSound::ScriptingSamplerSound (ProcessorWithScriptingContent* owner, Processor* samplerModule, juce::SynthesiserSound::Ptr s)
    : ConstScriptingObject (owner, 27),
      sampler (samplerModule),
      sound (std::move (s))
{
    const auto& ids = getPropertyIds();

    // Starts at 1, so "ID" gets no constant. Each constant's value is its place in the list, for
    // example Root = 2.
    for (int i = 1; i < ids.size(); ++i)
        addConstant (ids[i].toString(), i);

    using S = ScriptingSamplerSound;
    api_wrapper::add<&S::setFromJSON> (*this, "setFromJSON");
    api_wrapper::add<&S::get> (*this, "get");
    api_wrapper::add<&S::set> (*this, "set");
    api_wrapper::add<&S::getRange> (*this, "getRange");
    api_wrapper::add<&S::deleteSample> (*this, "deleteSample");
    api_wrapper::add<&S::duplicateSample> (*this, "duplicateSample");
    api_wrapper::add<&S::loadIntoBufferArray> (*this, "loadIntoBufferArray");
    api_wrapper::add<&S::replaceAudioFile> (*this, "replaceAudioFile");
    api_wrapper::add<&S::refersToSameSample> (*this, "refersToSameSample");
    api_wrapper::add<&S::getSampleRate> (*this, "getSampleRate");
    api_wrapper::add<&S::getCustomProperties> (*this, "getCustomProperties");
}

ScriptingSamplerSound::~ScriptingSamplerSound() = default;

juce::Identifier ScriptingSamplerSound::getScriptTypeName()
{
    static const juce::Identifier id ("Sample");
    return id;
}

const juce::Array<juce::Identifier>& ScriptingSamplerSound::getPropertyIds()
{
    // The position in this list is the index that scripts use, so moving or inserting an entry
    // changes the meaning of every index after it. get also relies on "FileName" standing at index
    // 1.
    static const juce::Array<juce::Identifier> ids {
        "ID", "FileName", "Root", "HiKey", "LoKey", "LoVel", "HiVel", "RRGroup", "Volume", "Pan", "Normalized", "Pitch",
        "SampleStart", "SampleEnd", "SampleStartMod", "LoopStart", "LoopEnd", "LoopXFade", "LoopEnabled",
        "LowerVelocityXFade", "UpperVelocityXFade", "SampleState", "Reversed"
    };

    return ids;
}

// Gives the null identifier for an index outside 0 to 22; get, set and getRange test for it before
// they touch the sample.
juce::Identifier ScriptingSamplerSound::idFor (int propertyIndex)
{
    const auto& ids = getPropertyIds();
    return juce::isPositiveAndBelow (propertyIndex, ids.size()) ? ids.getReference (propertyIndex) : juce::Identifier();
}

ScriptableSamplerSound* ScriptingSamplerSound::getScriptable() const noexcept
{
    return ScriptableSampler::asScriptable (sound);
}

// Null is still returned after the error, so each caller has to test the result and leave with its
// own fallback.
ScriptableSamplerSound* ScriptingSamplerSound::soundOrReport() const
{
    auto* s = getScriptable();

    if (s == nullptr)
        raiseScriptError (noSound);

    return s;
}

// Stays silent without a sample, because the debugger also reads this text through getDebugValue
// when there is nothing to show.
juce::String ScriptingSamplerSound::getFileNameText() const
{
    static const juce::Identifier fileName ("FileName");
    auto* s = getScriptable();
    return s != nullptr ? s->getPropertyAsString (fileName) : juce::String();
}

//==============================================================================
void ScriptingSamplerSound::setFromJSON (juce::var object)
{
    auto* s = soundOrReport();

    if (s == nullptr)
        return;

    // The names in the object go straight to the setter, in the object's own order and without a
    // lookup in getPropertyIds. An argument that is not an object changes nothing.
    if (auto* o = object.getDynamicObject())
        for (const auto& nv : o->getProperties())
            s->setSampleProperty (nv.name, nv.value, true);
}

juce::var ScriptingSamplerSound::get (int propertyIndex) const
{
    auto* s = soundOrReport();

    if (s == nullptr)
        return {};

    const auto id = idFor (propertyIndex);

    // An index that names no property reads as 0, which keeps it apart from the void value given
    // for a missing sample.
    if (id.isNull())
        return 0;

    const auto value = s->getSampleProperty (id);

    // The file name comes back as its text, every other property as an integer.
    if (propertyIndex == 1)
        return value;

    return api_wrapper::toIntSaturating (value);
}

void ScriptingSamplerSound::set (int propertyIndex, juce::var newValue)
{
    // An index that names no property writes nothing (the tree takes no nameless property).
    if (auto* s = soundOrReport(); s != nullptr && ! idFor (propertyIndex).isNull())
        s->setSampleProperty (idFor (propertyIndex), newValue, true);
}

juce::var ScriptingSamplerSound::getRange (int propertyIndex) const
{
    auto* s = soundOrReport();

    if (s == nullptr)
        return {};

    const auto id = idFor (propertyIndex);
    // An unknown index yields the empty range, so the script still receives a two-element array,
    // [0, 0].
    const auto range = id.isNull() ? juce::Range<int>() : s->getPropertyRange (id);
    return juce::Array<juce::var> { range.getStart(), range.getEnd() };
}

void ScriptingSamplerSound::deleteSample()
{
}

juce::var ScriptingSamplerSound::duplicateSample()
{
    if (sound == nullptr)
        return {};

    // The weak reference gives null once the module is gone, and the cast gives null for a module
    // that is not a ScriptableSampler; both end in the same error.
    auto* target = dynamic_cast<ScriptableSampler*> (sampler.get());
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (target == nullptr || mc == nullptr)
    {
        raiseScriptError ("Can't find sampler");
        return {};
    }

    // The new sample is made on this thread while the audio is held off.
    const ScopedAudioSuspension suspension (*mc, getOwnerProcessor());
    // The suspension lasts until the function returns, so it also covers making the new reference.
    // That reference starts without custom properties, since those belong to the script object and
    // not to the sample.
    const auto added = target->duplicateSound (sound);
    return juce::var (new ScriptingSamplerSound (getOwnerProcessor(), sampler.get(), added));
}

juce::var ScriptingSamplerSound::loadIntoBufferArray()
{
    auto* s = getScriptable();

    if (s == nullptr)
        return {};

    juce::Array<juce::var> buffers;

    // The positions follow one another in a flat array: a stereo position and then a mono one give
    // three Buffers, two for the first and one for the second. A position that adds nothing leaves
    // no gap, so later Buffers move up.
    for (int i = 0; i < s->getNumMultiMicSamples(); ++i)
        if (auto reader = s->createAudioReader (i))
            appendPositionBuffers (*reader, buffers);

    return buffers;
}

namespace
{
/** Writes the audio in the format into the stream; false when it could not, with the format's
    own reason (a writer that refuses the layout) in refusal. What the stream met is the
    caller's to read from it. */
bool writeInFormat (juce::AudioFormat& format, juce::OutputStream& out, const juce::AudioBuffer<float>& audio, double sampleRate,
                    int bitsPerSample, juce::String& refusal)
{
    // A JUCE writer deletes the stream it is given, so it gets this wrapper while the caller's
    // stream outlives it. The unique_ptr keeps the wrapper until a writer exists, because a
    // refused createWriterFor leaves ownership here.
    auto borrowed = std::make_unique<vorc::BorrowedStream> (out);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (borrowed.get(), sampleRate, (unsigned int) audio.getNumChannels(),
                                                                             bitsPerSample, {}, 0));

    if (writer == nullptr)
    {
        refusal = "the " + format.getFormatName() + " writer refused " + juce::String (audio.getNumChannels()) + " channels of "
                  + juce::String (bitsPerSample) + " bits at " + juce::String (sampleRate) + " Hz";
        return false;
    }

    borrowed.release(); // the writer owns it now
    const auto written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // The writer has to finish while the caller's stream is still open, as closing it can go back
    // and complete the header.
    writer.reset(); // writes the header in place
    return written;
}
} // namespace

// Works in three stages: collect the layout of the present files, check the Buffers and queue one
// write per position, then close the readers and write. No file is touched before the last stage,
// so every earlier return leaves the disk unchanged.
bool ScriptingSamplerSound::replaceAudioFile (juce::var audioData)
{
    auto* s = soundOrReport();

    if (s == nullptr)
        return false;

    auto* channels = audioData.getArray();

    if (channels == nullptr)
    {
        raiseScriptError ("You need to pass in an array of buffers.");
        return false;
    }

    // What the new file takes over from the present one, so that replacing the audio keeps channel
    // count, sample rate and bit depth.
    struct Position
    {
        StreamingSamplerSound* stream;
        int numChannels;
        double sampleRate;
        int bitsPerSample;
    };

    juce::Array<Position> positions;
    int expectedChannels = 0;

    for (int i = 0; i < s->getNumMultiMicSamples(); ++i)
    {
        auto* stream = s->getReferenceToSound (i);

        if (stream == nullptr || stream->isMonolith())
        {
            raiseScriptError ("Can't write to monolith files");
            return false;
        }

        auto reader = s->createAudioReader (i);
        // Counts channels as appendPositionBuffers does: two for a stereo file, otherwise one. A
        // position whose file cannot be read is taken as mono, 44100 Hz and 24 bits.
        const int n = reader != nullptr && reader->numChannels == 2 ? 2 : 1;
        positions.add ({ stream, n, reader != nullptr ? reader->sampleRate : 44100.0, reader != nullptr ? (int) reader->bitsPerSample : 24 });
        expectedChannels += n;
    }

    // One stereo and one mono position need exactly 2 + 1 = 3 Buffers; the loop below relies on
    // this match when it indexes the array.
    if (channels->size() != expectedChannels)
    {
        raiseScriptError ("Channel amount doesn't match.");
        return false;
    }

    // Every position goes into a sibling of its file first; only when all of them are
    // written do the siblings take the files' places, together: a file that cannot be written
    // or cannot take its place leaves every position's old file as it was.
    juce::AudioFormatManager formats;
    vorc::QuorLosslessAudioFormat::registerWithBasicFormats (formats);
    std::vector<SiblingFileWriter::FileContent> files;
    std::vector<juce::AudioBuffer<float>> audio;
    // The queued lambdas keep references to elements of this vector, so it must not reallocate
    // while it grows. One slot per position is enough, as each pass adds one element.
    audio.reserve ((size_t) positions.size());
    juce::String refusal;
    juce::File refused;
    int expectedLength = -1;
    int channelIndex = 0;

    for (const auto& p : positions)
    {
        float* data[2] = {};

        for (int c = 0; c < p.numChannels; ++c)
        {
            const auto index = channelIndex + c;
            auto* b = VariantBuffer::fromVar (channels->getReference (index));

            if (b == nullptr)
            {
                raiseScriptError ("Invalid channel data at index " + juce::String (index));
                return false;
            }

            // The first Buffer sets the length that all others must have, across positions as well
            // as within a stereo pair.
            if (expectedLength < 0)
                expectedLength = b->size;

            if (b->size != expectedLength)
            {
                raiseScriptError ("channel length mismatch: " + juce::String (b->size) + ", Expected: " + juce::String (expectedLength));
                return false;
            }

            // Points into the script's Buffer without copying samples; audioData keeps the Buffers
            // alive until the files are written.
            data[c] = b->getWritePointer();
        }

        const auto target = p.stream->getFileReader().getFile();
        // The file keeps its name, so its extension decides the format. A missing format is
        // reported as a soft error, while wrong arguments raise a script error.
        auto* format = formats.findFormatForFileExtension (target.getFileExtension());

        if (format == nullptr)
        {
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "Sample.replaceAudioFile: "
                                                                          + SiblingFileWriter::describeFailure (target, "no audio format writes " + target.getFileExtension()));
            return false;
        }

        audio.emplace_back (data, p.numChannels, juce::jmax (0, expectedLength));
        const auto& content = audio.back();
        // Only queues the work; the lambda runs inside writeAll. It holds references to locals of
        // this method, so it must not outlive the call.
        files.push_back ({ target, [format, &content, &refusal, &refused, target, rate = p.sampleRate, bits = p.bitsPerSample] (juce::OutputStream& out)
        {
            const auto ok = writeInFormat (*format, out, content, rate, bits, refusal);

            // A non-empty refusal means the format made no writer. Only then is the target noted,
            // so the message below can tell this case from a failure of the stream or the file
            // system.
            if (! ok && refusal.isNotEmpty())
                refused = target;

            return ok;
        } });

        // Moves to the next position's first Buffer: after a stereo position at 0 and 1, the next
        // one starts at 2.
        channelIndex += p.numChannels;
    }

    // The readers let go of their files before the siblings take their places, since some
    // platforms, Windows among them, do not let an open file be replaced.
    for (const auto& p : positions)
        p.stream->getFileReader().closeFileHandles();

    if (const auto written = SiblingFileWriter::writeAll (files); written.failed())
    {
        // The writer names the file that failed ("<path> could not be written: <reason>").
        auto message = written.getErrorMessage();

        // A refusal by the format is more precise than the writer's general message, so it comes
        // first. Otherwise the failed file is found by the path that opens the message; the added
        // space stops a path from matching a longer one that begins with it.
        if (refused != juce::File())
            message = SiblingFileWriter::describeFailure (refused, refusal);
        else
            for (const auto& f : files)
                if (message.startsWith (f.target.getFullPathName() + " "))
                {
                    message = SiblingFileWriter::describeFailure (f.target, message);
                    break;
                }

        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "Sample.replaceAudioFile: " + message);
        return false;
    }

    return true;
}

bool ScriptingSamplerSound::refersToSameSample (juce::var otherSample) const
{
    // Compares the sounds by address, so two script objects made separately for one sample count
    // as the same.
    if (auto* other = dynamic_cast<ScriptingSamplerSound*> (otherSample.getObject()))
        return other->sound.get() == sound.get();

    raiseScriptError ("refersToSampleSample: otherSample parameter is not a sample object");
    return false;
}

juce::var ScriptingSamplerSound::getSampleRate() const
{
    auto* s = soundOrReport();

    if (s == nullptr)
        return {};

    // The first microphone position speaks for the whole sample; without one the rate is 0.
    auto* first = s->getReferenceToSound (0);
    return first != nullptr ? first->getSampleRate() : 0.0;
}

juce::var ScriptingSamplerSound::getCustomProperties()
{
    // Created on first use and then handed out again, so what a script stores in it is there on
    // the next call.
    if (! customProperties.isObject())
        customProperties = juce::var (new juce::DynamicObject());

    return customProperties;
}

//==============================================================================
int ScriptingSamplerSound::getCachedIndex (const juce::var& indexExpression) const
{
    if (! indexExpression.isString())
        return api_wrapper::toIntSaturating (indexExpression);

    const auto name = indexExpression.toString();
    // "Root" gives 2. An empty name is sorted out first because a juce::Identifier must not be
    // made from an empty string. The -1 for an unknown name is harmless later: get reads it as 0
    // and set writes nothing.
    const auto index = name.isEmpty() ? -1 : getPropertyIds().indexOf (juce::Identifier (name));

    if (index < 0)
        raiseScriptError ("Can't find property " + name);

    return index;
}

int ScriptingSamplerSound::getNumChildElements() const
{
    // Gives 23 entries, or 24 once getCustomProperties has created its object; getChildElement
    // must accept the same indexes.
    return getPropertyIds().size() + (customProperties.isObject() ? 1 : 0);
}

DebugInformationBase* ScriptingSamplerSound::getChildElement (int index)
{
    const auto& ids = getPropertyIds();

    if (juce::isPositiveAndBelow (index, ids.size()))
        return new LambdaValueInformation (IndexedValue (this, index), juce::Identifier ("%PARENT%." + ids[index].toString()), {},
                                           DebugInformation::Variables, {});

    if (index == ids.size() && customProperties.isObject())
    {
        // Copying the var shares the same DynamicObject, so the entry shows later changes and does
        // not depend on this object staying alive.
        auto custom = customProperties;
        return new LambdaValueInformation ([custom] { return custom; }, juce::Identifier ("CustomProperties"), {},
                                           DebugInformation::Variables, {});
    }

    return nullptr;
}

} // namespace quor::ScriptingObjects
