/*
 * Holds a block of float samples that scripts can handle as an object, either in memory of its own
 * or as a view into someone else's. The free functions in variant_buffer_methods are what a script
 * calls: addMethods attaches them to each buffer, and each finds its buffer again through
 * thisObject. Storage changes pass through allocateOwned or referToData, which keep size,
 * ownsSamples and the JUCE buffer in step; referTo adds a counted reference so that a view's
 * samples outlive other users of the source. The Factory creates buffers and hands out views from
 * a stock made in advance. Errors are thrown as juce::String, except that script methods first
 * offer theirs to the quiet error handler.
 */
#include "VariantBuffer.h"
#include "tools/text/PooledIdentifier.h"
#include "tools/helpers/ScriptSizeLimits.h"

#include "tools/text/BoundedBase64.h"

#include <atomic>
#include <cstring>

#include "tools/helpers/FloatSanitizers.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

namespace variant_buffer_methods
{
using Args = const juce::var::NativeFunctionArgs&;

// Callers test the result for null before they touch the buffer.
VariantBuffer* self (Args a) { return VariantBuffer::fromVar (a.thisObject); }

/** A script method's error with a fixed text: handed to the registered handler (which, on a
    run that stops quietly, keeps it without throwing or allocating) or else thrown. */
juce::var methodError (const char* text)
{
    // When the handler accepts the text, the caller gets an empty var and carries on, so a script
    // method must return straight away with this result.
    if (auto* handler = VariantBuffer::getQuietErrorHandler(); handler != nullptr && handler (text))
        return {};

    throw juce::String (text);
}

int intArg (Args a, int index, int fallback)
{
    return index < a.numArguments ? (int) a.arguments[index] : fallback;
}

/** The range arguments (startSample, numSamples) of the analysing methods: the
    count at most the size, the start kept inside [0, size - count]. */
juce::Range<int> rangeOf (Args a, const VariantBuffer& b)
{
    // The count is limited first because the start's upper bound depends on it. With 100 samples,
    // arguments (90, 20) give a count of 20 and a start pulled back to 80, so the range is 80 to
    // 100, not a shortened 90 to 100.
    const int num = juce::jlimit (0, b.size, intArg (a, 1, b.size));
    const int start = juce::jlimit (0, b.size - num, intArg (a, 0, 0));
    return { start, start + num };
}

juce::var normalise (Args a)
{
    if (auto* b = self (a); b != nullptr && b->size > 0)
    {
        // JUCE reports a magnitude of 0 for a buffer flagged as cleared, without reading it.
        // Samples may have been written through a pointer or a view since, so the flag is dropped
        // before measuring.
        b->buffer.setNotClear();
        const auto peak = b->buffer.getMagnitude (0, 0, b->size);

        // A peak of 0.25 gives a gain of 4. Silence is left alone, which also avoids dividing by
        // zero.
        if (peak > 0.0f)
            b->buffer.applyGain (1.0f / peak);
    }

    return 0;
}

juce::var getMagnitude (Args a)
{
    if (auto* b = self (a); b != nullptr && b->size > 0)
    {
        const auto r = rangeOf (a, *b);
        return (double) b->buffer.getMagnitude (0, r.getStart(), r.getLength());
    }

    return 0.0;
}

juce::var getRMSLevel (Args a)
{
    if (auto* b = self (a); b != nullptr && b->size > 0)
    {
        const auto r = rangeOf (a, *b);
        return (double) b->buffer.getRMSLevel (0, r.getStart(), r.getLength());
    }

    return 0.0;
}

juce::var getPeakRange (Args a)
{
    // The result is [minimum, maximum], and stays [0, 0] for an empty buffer or one flagged as
    // cleared.
    juce::Array<juce::var> result { 0.0, 0.0 };

    if (auto* b = self (a); b != nullptr && b->size > 0 && ! b->buffer.hasBeenCleared())
    {
        const auto r = rangeOf (a, *b);
        const auto mm = b->buffer.findMinMax (0, r.getStart(), r.getLength());
        result.set (0, (double) mm.getStart());
        result.set (1, (double) mm.getEnd());
    }

    return result;
}

// Returns an index into the whole buffer, not into the range, and compares absolute values.
juce::var indexOfPeak (Args a)
{
    auto* b = self (a);

    if (b == nullptr || b->size == 0)
        return 0;

    const auto r = rangeOf (a, *b);
    const auto* data = b->getReadPointer();
    int best = r.getStart();
    float bestMagnitude = 0.0f;

    for (int i = r.getStart(); i < r.getEnd(); ++i)
    {
        // The strict comparison keeps the first of equal peaks: 0.1, -0.8, 0.8 gives index 1. A
        // silent or empty range returns its start.
        if (std::abs (data[i]) > bestMagnitude)
        {
            bestMagnitude = std::abs (data[i]);
            best = i;
        }
    }

    return best;
}

// Returns a new buffer that owns a copy, so later changes to either one don't show in the other.
// The arguments are the numbers of samples to drop at the start and at the end; negative ones
// count as 0.
juce::var trim (Args a)
{
    auto* b = self (a);

    if (b == nullptr || b->size == 0)
        return new VariantBuffer (0);

    const int trimStart = intArg (a, 0, 0);
    const int trimEnd = intArg (a, 1, 0);
    const int from = trimStart >= 0 ? juce::jmin (b->size - 1, trimStart) : 0;
    // The end cut is limited to what the start cut left over, so n can't go negative. With 10
    // samples, (2, 3) keeps 5 from index 2; (20, 3) gives from = 9, cut = 1 and an empty result.
    const int cut = trimEnd >= 0 ? juce::jmin (b->size - from, trimEnd) : 0;
    const int n = b->size - cut - from;

    auto* result = new VariantBuffer (n);

    if (n > 0)
        juce::FloatVectorOperations::copy (result->getWritePointer(), b->getReadPointer() + from, n);

    return result;
}

/** "detectPitch" (sampleRate [, startSample [, numSamples]]): the tracked pitch of the
    range; the count at most the size and the start kept inside the buffer. */
juce::var detectPitch (Args a)
{
    if (a.numArguments == 0)
        return methodError ("samplerate expected as first argument");

    auto* b = self (a);

    // An empty buffer answers 0 before the detector is looked up, so it raises no error even when
    // none is set.
    if (b == nullptr || b->size == 0)
        return 0.0;

    auto* detector = VariantBuffer::getPitchDetector();

    if (detector == nullptr)
        return methodError ("pitch detection is not set up");

    // The range sits one argument later than in rangeOf, because the sample rate comes first.
    const int num = juce::jlimit (0, b->size, intArg (a, 2, b->size));
    const int start = juce::jlimit (0, b->size - num, intArg (a, 1, 0));
    return detector (b->buffer, start, num, quor::parser_text::toDouble (a.arguments[0]));
}

juce::var toBase64 (Args a)
{
    if (auto* b = self (a))
        return b->toBase64();

    return {};
}

juce::var fromBase64 (Args a)
{
    if (a.numArguments < 1 || ! a.arguments[0].isString())
        return methodError ("expected string");

    if (auto* b = self (a))
        return b->fromBase64 (a.arguments[0].toString());

    return false;
}

// Draws the waveform as text: each block of samples becomes two characters, a coarse and a fine
// digit in base 84, for its loudest value within the given range (0 to 1 by default).
juce::var toCharString (Args a)
{
    auto* b = self (a);

    if (b == nullptr || b->size == 0)
        return juce::String();

    const int numChars = a.numArguments > 0 ? juce::jmax (1, (int) a.arguments[0]) : b->size;
    float low = 0.0f, high = 1.0f;

    if (a.numArguments > 1 && a.arguments[1].isArray() && a.arguments[1].size() >= 2)
    {
        low = (float) quor::parser_text::toDouble (a.arguments[1][0]);
        high = (float) quor::parser_text::toDouble (a.arguments[1][1]);
    }

    // The division rounds down, so the text can hold more blocks than asked for: 10 samples and 4
    // requested give 2 samples per block and 5 blocks. The last block may be shorter than the
    // others.
    const int samplesPerChar = b->size / numChars;

    // More characters than samples would give blocks of no samples.
    if (samplesPerChar == 0 || high == low)
        return juce::String();

    const bool isClear = b->buffer.hasBeenCleared();
    const auto* data = b->getReadPointer();
    juce::String result;
    result.preallocateBytes ((size_t) (2 * (b->size / samplesPerChar + 1)));

    // Skips code 92, the backslash, which would act as an escape in a quoted string. Codes 40 to
    // 124 thus become 40 to 91 and 93 to 125.
    auto toChar = [] (int code) { return (juce::juce_wchar) (code >= 92 ? code + 1 : code); };

    for (int start = 0; start < b->size; start += samplesPerChar)
    {
        const int n = juce::jmin (b->size - start, samplesPerChar);
        float v = 0.0f;

        if (! isClear)
        {
            const auto mm = juce::FloatVectorOperations::findMinAndMax (data + start, n);
            // Keeps the sign of whichever extreme lies further from zero; on a tie the maximum
            // wins.
            v = std::abs (mm.getStart()) > std::abs (mm.getEnd()) ? mm.getStart() : mm.getEnd();
        }

        // In the range 0 to 1, v = 0.755 gives d of about 63.42. The whole part 63 becomes code
        // 103, shifted to 104 ('h'); the fraction times 84 is about 35, code 75 ('K'). The top
        // value gives d = 84, hence '}' followed by '('.
        const double d = (juce::jlimit (low, high, v) - low) / (double) (high - low) * 84.0;
        const double whole = std::floor (d);
        result << juce::String::charToString (toChar (40 + (int) whole))
               << juce::String::charToString (toChar (40 + (int) ((d - whole) * 84.0)));
    }

    return result;
}

//==============================================================================
juce::var factoryCreate (Args a)
{
    // A size is taken only from a single argument; any other number of arguments gives an empty
    // buffer.
    if (a.numArguments == 1)
    {
        // Checked before anything is allocated: a script's size never reaches the allocator unbounded.
        const auto requested = a.arguments[0].isDouble() ? (std::isfinite (quor::parser_text::toDouble (a.arguments[0])) ? juce::jlimit (-1.0e18, 1.0e18, quor::parser_text::toDouble (a.arguments[0])) : 0.0)
                                                         : (double) (juce::int64) a.arguments[0];
        ScriptSizeLimits::checkRequestedCount ((juce::int64) requested, "Buffer size");
        return new VariantBuffer ((int) requested);
    }

    return new VariantBuffer (0);
}

juce::var factoryReferTo (Args a)
{
    auto* factory = dynamic_cast<VariantBuffer::Factory*> (a.thisObject.getDynamicObject());

    if (factory == nullptr)
        return methodError ("Factory Object is wrong");

    auto* other = a.numArguments > 0 ? VariantBuffer::fromVar (a.arguments[0]) : nullptr;

    if (other == nullptr)
        return methodError ("Referenced object is not a buffer");

    auto* target = factory->getFreeStackBuffer();

    if (target == nullptr)
        return methodError ("Buffer stack size reached!");

    // Without further arguments the view starts at 0, and the count of -1 means up to the end of
    // the other buffer.
    target->referTo (other, intArg (a, 1, 0), intArg (a, 2, -1));
    // The returned var holds a reference, and that marks the stack buffer as taken until the
    // script lets go of it.
    return juce::var (target);
}
} // namespace variant_buffer_methods

//==============================================================================
namespace
{
// Both hooks are shared by all buffers; being atomic, they can be replaced while another thread
// reads them.
std::atomic<VariantBuffer::PitchDetector> pitchDetector { nullptr };
std::atomic<VariantBuffer::QuietErrorHandler> quietErrorHandler { nullptr };
}

void VariantBuffer::setQuietErrorHandler (QuietErrorHandler handler) noexcept { quietErrorHandler.store (handler); }
VariantBuffer::QuietErrorHandler VariantBuffer::getQuietErrorHandler() noexcept { return quietErrorHandler.load(); }

void VariantBuffer::setPitchDetector (PitchDetector detector) noexcept { pitchDetector.store (detector); }
VariantBuffer::PitchDetector VariantBuffer::getPitchDetector() noexcept { return pitchDetector.load(); }

VariantBuffer::VariantBuffer (int numSamples)
{
    allocateOwned (numSamples);
    addMethods();
}

// Makes a view: the samples stay the caller's and must outlive this buffer or its next
// re-pointing.
VariantBuffer::VariantBuffer (float* data, int numSamples)
{
    referToData (data, numSamples);
    addMethods();
}

VariantBuffer::~VariantBuffer()
{
    // Turns weak references to this buffer null before its members are destroyed.
    masterReference.clear();
}

void VariantBuffer::addMethods()
{
    namespace m = variant_buffer_methods;
    setMethod (pooledIdentifier ("normalise"), m::normalise);
    setMethod (pooledIdentifier ("getMagnitude"), m::getMagnitude);
    setMethod (pooledIdentifier ("getRMSLevel"), m::getRMSLevel);
    setMethod (pooledIdentifier ("getPeakRange"), m::getPeakRange);
    setMethod (pooledIdentifier ("indexOfPeak"), m::indexOfPeak);
    setMethod (pooledIdentifier ("trim"), m::trim);
    setMethod (pooledIdentifier ("detectPitch"), m::detectPitch);
    setMethod (pooledIdentifier ("toBase64"), m::toBase64);
    setMethod (pooledIdentifier ("fromBase64"), m::fromBase64);
    setMethod (pooledIdentifier ("toCharString"), m::toCharString);
}

namespace
{
    /** Points the buffer at no samples without entering the allocator (setSize would). */
    void referToNoSamples (juce::AudioBuffer<float>& b)
    {
        // The static float only supplies a valid channel pointer. With a length of 0 it is not
        // part of the samples, so all empty buffers can share it.
        static float noSamples = 0.0f;
        float* none[] = { &noSamples };
        b.setDataToReferTo (none, 1, 0);
    }
}

// Leaves referencedBuffer as it is, so a caller that turns a view into an owner has to release it,
// as fromBase64 does.
void VariantBuffer::allocateOwned (int numSamples)
{
    // A buffer of no samples owns no block: JUCE keeps even an empty buffer's channel list on
    // the heap, and the first referral of an empty buffer (a script module's channel or value
    // buffer, a stack buffer of Buffer.referTo), on the audio thread in the first block after
    // a compile, freed it there.
    if (numSamples <= 0)
        referToNoSamples (buffer);
    else
    {
        buffer = juce::AudioBuffer<float> (1, numSamples);
        // JUCE does not initialise the samples of a new AudioBuffer, so they are zeroed here.
        buffer.clear();
    }

    size = juce::jmax (0, numSamples);
    ownsSamples = true;
}

// Takes no ownership and does not touch referencedBuffer; referTo sets that itself when the memory
// belongs to another buffer.
void VariantBuffer::referToData (float* data, int numSamples)
{
    ownsSamples = false;

    // Referring (to no samples as well) never allocates: views re-pointed on the audio
    // thread (the script unordered stack's used view) rely on it.
    float* channels[] = { data };
    buffer.setNotClear();

    if (data == nullptr || numSamples <= 0)
    {
        // Script modules empty their buffers on the audio thread after every call.
        referToNoSamples (buffer);
        size = 0;
        return;
    }

    buffer.setDataToReferTo (channels, 1, numSamples);
    size = numSamples;
}

// Turns this buffer into a window on another one's samples, so writes through either show in both.
// A null target, or the buffer itself, leaves it empty.
void VariantBuffer::referTo (VariantBuffer* other, int offset, int numSamples)
{
    if (other == nullptr || other == this)
    {
        referencedBuffer = nullptr;
        referToData (nullptr, 0);
        return;
    }

    Ptr keepAlive (other);
    const int start = juce::jlimit (0, other->size, offset);
    const int available = other->size - start;
    // With 100 samples in the other buffer and an offset of 90, a count of 20 is cut to 10, and a
    // negative count also gives 10.
    const int n = numSamples < 0 ? available : juce::jmin (numSamples, available);

    // Writes through the view bypass the other buffer, whose cleared flag would otherwise make
    // JUCE treat it as still silent.
    other->buffer.setNotClear();
    referToData (other->size > 0 ? other->getWritePointer() + start : nullptr, n);
    // Replaced last, when this buffer no longer points into the previous target, which may be
    // deleted by this assignment.
    referencedBuffer = keepAlive;
}

void VariantBuffer::checkIndex (int index, const char* what) const
{
    // The unsigned cast covers both bounds with one comparison, since -1 turns into a very large
    // number. On an empty buffer every index throws.
    if ((unsigned) index >= (unsigned) size)
        throw toString() + " Error: Invalid " + what + "index: " + juce::String (index);
}

juce::var VariantBuffer::getSample (int index) const
{
    checkIndex (index, "get sample ");
    return (double) buffer.getSample (0, index);
}

void VariantBuffer::setSample (int index, float value)
{
    checkIndex (index, "set sample ");
    buffer.setSample (0, index, FloatSanitizers::sanitizeFloat (value));
}

// Hands out the sample itself, so a value assigned through it skips the sanitising that setSample
// does.
float& VariantBuffer::operator[] (int index)
{
    checkIndex (index, "sample ");
    buffer.setNotClear();
    return buffer.getWritePointer (0)[index];
}

// Scans all samples for the maximum and the RMS, so its cost grows with the buffer; checkIndex
// also puts this text into its errors.
juce::String VariantBuffer::toString() const
{
    juce::String s ("Buffer (size: " + juce::String (size) + ")");

    if (size > 0)
        s << ", Max: " << juce::String (buffer.getMagnitude (0, 0, size), 3)
          << ", RMS: " << juce::String (buffer.getRMSLevel (0, 0, size), 3);

    return s;
}

VariantBuffer& VariantBuffer::operator*= (float value)
{
    if (size > 0)
        juce::FloatVectorOperations::multiply (getWritePointer(), FloatSanitizers::sanitizeFloat (value), size);
    return *this;
}

VariantBuffer& VariantBuffer::operator+= (float value)
{
    if (size > 0)
        juce::FloatVectorOperations::add (getWritePointer(), FloatSanitizers::sanitizeFloat (value), size);
    return *this;
}

VariantBuffer& VariantBuffer::operator-= (float value)
{
    // The value is sanitised before its sign is flipped, then added.
    if (size > 0)
        juce::FloatVectorOperations::add (getWritePointer(), -FloatSanitizers::sanitizeFloat (value), size);
    return *this;
}

void VariantBuffer::fill (float value)
{
    if (size > 0)
        juce::FloatVectorOperations::fill (getWritePointer(), FloatSanitizers::sanitizeFloat (value), size);
}

VariantBuffer& VariantBuffer::operator*= (const VariantBuffer& other)
{
    // The operand may be longer, in which case its extra samples are ignored. A shorter one throws
    // before any sample has changed; the other buffer operators follow the same rule.
    if (other.size < size)
        throw juce::String ("second buffer too small: " + juce::String (other.size));

    if (size > 0)
        juce::FloatVectorOperations::multiply (getWritePointer(), other.getReadPointer(), size);
    return *this;
}

VariantBuffer& VariantBuffer::operator+= (const VariantBuffer& other)
{
    if (other.size < size)
        throw juce::String ("second buffer too small: " + juce::String (size));

    if (size > 0)
        juce::FloatVectorOperations::add (getWritePointer(), other.getReadPointer(), size);
    return *this;
}

VariantBuffer& VariantBuffer::operator-= (const VariantBuffer& other)
{
    if (other.size < size)
        throw juce::String ("second buffer too small: " + juce::String (size));

    if (size > 0)
        juce::FloatVectorOperations::subtract (getWritePointer(), other.getReadPointer(), size);
    return *this;
}

// This buffer's size decides how much is copied, and a longer source is cut off.
void VariantBuffer::copyFrom (const VariantBuffer& source)
{
    if (source.size < size)
        throw juce::String ("second buffer too small: " + juce::String (size));

    if (size > 0)
    {
        juce::FloatVectorOperations::copy (getWritePointer(), source.getReadPointer(), size);
        // Sanitising happens after the copy, on this buffer's own samples, because the source is
        // const.
        FloatSanitizers::sanitizeArray (getWritePointer(), size);
    }
}

void VariantBuffer::copyInto (VariantBuffer& destination) const
{
    if (destination.size < size)
        throw juce::String ("destination buffer too small: " + juce::String (size));

    if (size > 0)
    {
        juce::FloatVectorOperations::copy (destination.getWritePointer(), getReadPointer(), size);
        // Runs over the whole destination, including samples behind the copied part when it is
        // longer.
        FloatSanitizers::sanitizeArray (destination.getWritePointer(), destination.size);
    }
}

juce::String VariantBuffer::toBase64() const
{
    juce::MemoryBlock mb (getReadPointer(), (size_t) size * sizeof (float));
    // JUCE's encoding is its own format, the byte count and a dot before the data: two samples are
    // 8 bytes, so the text starts with "Buffer8.".
    return "Buffer" + mb.toBase64Encoding();
}

// Returns false for a text without the prefix or one that fails to decode, and throws when the
// claimed size is too big. All of this is settled before the current samples are touched.
bool VariantBuffer::fromBase64 (const juce::String& text)
{
    // Raw bytes only: outside text may hold invalid UTF-8 (see BoundedBase64).
    static constexpr char prefix[] = "Buffer";
    constexpr size_t prefixLength = sizeof (prefix) - 1;
    const char* raw = text.toRawUTF8();
    const size_t length = std::strlen (raw);

    if (length < prefixLength || std::memcmp (raw, prefix, prefixLength) != 0)
        return false;

    const char* body = raw + prefixLength;
    const size_t bodyLength = length - prefixLength;

    // The claimed count is looked at before anything is allocated for it.
    if (BoundedBase64::getClaimedByteCount (body, bodyLength) > (juce::int64) maxBase64Bytes)
        throw juce::String ("Too big");

    juce::MemoryBlock mb;

    if (BoundedBase64::decode (body, bodyLength, mb, (size_t) maxBase64Bytes).failed())
        return false;

    // Bytes that don't fill a whole float are dropped: 10 bytes give 2 samples.
    const int n = (int) (mb.getSize() / sizeof (float));

    // Never write the decoded bytes into memory this buffer only refers to.
    if (! ownsSamples || buffer.getNumChannels() != 1 || buffer.getNumSamples() != n)
        allocateOwned (n);

    // A former view has its own block by now, so the buffer it referred to can be released.
    referencedBuffer = nullptr;

    if (n > 0)
        std::memcpy (buffer.getWritePointer (0), mb.getData(), (size_t) n * sizeof (float));

    buffer.setNotClear();
    size = n;
    return true;
}

//==============================================================================
VariantBuffer::Factory::Factory()
{
    // Made up front, so that referTo only re-points an existing buffer and needs no new one while
    // a script runs.
    for (int i = 0; i < stackSize; ++i)
        stack.add (new VariantBuffer (0));

    setMethod ("create", variant_buffer_methods::factoryCreate);
    setMethod ("referTo", variant_buffer_methods::factoryReferTo);
}

VariantBuffer* VariantBuffer::Factory::getFreeStackBuffer() const
{
    // A count of 1 means that only the stack itself holds the buffer. Nothing is reserved here, so
    // the caller must take a reference before the next call, or the same buffer is handed out
    // twice.
    for (auto* b : stack)
        if (b->getReferenceCount() == 1)
            return b;

    return nullptr;
}

} // namespace quor
