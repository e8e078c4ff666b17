/*
 * Gives scripts access to one display buffer of a module: as a live view, a copy, a resampled
 * curve or a drawable path. The object stores just the slot index and a weak module reference, and
 * each method finds the buffer anew through getRingBuffer, so a deleted module or a missing slot
 * leads to an empty result or no effect. The methods that read samples directly take the data lock
 * first and the storage lock second, and hold both until they are done.
 */
#include "scripting/api_objects/ScriptRingBuffer.h"

#include "core/processors/Processor.h"
#include "nodeflow/data/ExternalData.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/graphics/PathObject.h"
#include "tools/complex_data/SimpleRingBuffer.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/text/ParserTextCheck.h"

#include <array>
#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
float sanitised (float v) noexcept
{
    // Infinities, not-a-number and denormals become 0, so they reach neither a path's coordinates
    // nor the resized samples.
    return std::isfinite (v) && std::fpclassify (v) != FP_SUBNORMAL ? v : 0.0f;
}

/** The four numbers of a 4-element array; anything else is all zero. */
std::array<float, 4> fourNumbers (const juce::var& v)
{
    // Starts as all zeros and is filled only from an array of exactly four, so [1, 2, 3] gives 0,
    // 0, 0, 0 and not a partly filled result.
    std::array<float, 4> n {};

    if (auto* a = v.getArray(); a != nullptr && a->size() == 4)
        for (int i = 0; i < 4; ++i)
            n[(size_t) i] = sanitised ((float) parser_text::toDouble (a->getReference (i)));

    return n;
}
} // namespace

ScriptRingBuffer::ScriptRingBuffer (ProcessorWithScriptingContent* owner, int bufferIndex, Processor* holderModule)
    : ConstScriptingObject (owner, 0),
      index (bufferIndex),
      module (holderModule)
{
    using R = ScriptRingBuffer;
    api_wrapper::add<&R::getReadBuffer> (*this, "getReadBuffer");
    api_wrapper::add<&R::createPath> (*this, "createPath");
    api_wrapper::add<&R::getResizedBuffer> (*this, "getResizedBuffer");
    api_wrapper::add<&R::setRingBufferProperties> (*this, "setRingBufferProperties");
    api_wrapper::add<&R::copyReadBuffer> (*this, "copyReadBuffer");
    api_wrapper::add<&R::setActive> (*this, "setActive");
}

ScriptRingBuffer::~ScriptRingBuffer() = default;

// The result is good for the current call and should not be stored, as the module is held weakly.
// The index is tested against the holder's present count: with 2 display buffers, 0 and 1 are
// accepted.
SimpleRingBuffer* ScriptRingBuffer::getRingBuffer() const
{
    auto* holder = dynamic_cast<sigex::ExternalDataHolder*> (module.get());

    if (holder == nullptr || ! juce::isPositiveAndBelow (index, holder->getNumDataObjects ((int) sigex::ExternalData::DataType::DisplayBuffer)))
        return nullptr;

    return holder->getDisplayBuffer (index);
}

void ScriptRingBuffer::setActive (bool shouldBeActive)
{
    if (auto* rb = getRingBuffer())
        rb->setActive (shouldBeActive);
}

void ScriptRingBuffer::setRingBufferProperties (juce::var properties)
{
    auto* rb = getRingBuffer();
    auto* object = properties.getDynamicObject();

    if (rb == nullptr || object == nullptr)
        return;

    // The properties are set one at a time, so each setProperty call sees those before it already
    // applied.
    for (auto& p : object->getProperties())
        rb->setProperty (p.name, p.value);
}

void ScriptRingBuffer::copyReadBuffer (juce::var target)
{
    auto* rb = getRingBuffer();

    if (rb == nullptr)
        return;

    // Keep this lock order the same in copyReadBuffer, getResizedBuffer and createPath; taking the
    // two in opposite orders could leave threads waiting on each other. Both stay held through the
    // copy, so length and the sample pointers remain valid.
    const ReadWriteSpinLock::ScopedReadLock dataLock (rb->getDataLock());
    const juce::ScopedLock storage (rb->getReadLock());
    const auto& source = rb->getReadBuffer();
    const int length = source.getNumSamples();

    auto copyChannel = [&] (VariantBuffer& destination, int channel)
    {
        // The sizes must match exactly, as nothing is resized or cut: a 256-sample target for 512
        // samples reports "size mismatch (256). Expected: 512".
        if (destination.size != length)
        {
            raiseScriptError ("size mismatch (" + juce::String (destination.size) + "). Expected: " + juce::String (length));
            return;
        }

        // The channel test matters for a single target, which asks for channel 0 even when the
        // source has no channels.
        if (length > 0 && channel < source.getNumChannels())
            juce::FloatVectorOperations::copy (destination.getWritePointer(), source.getReadPointer (channel), length);
    };

    if (auto* single = VariantBuffer::fromVar (target))
    {
        copyChannel (*single, 0);
        return;
    }

    if (auto* list = target.getArray())
    {
        // The channel count is checked before the loop, so a list of the wrong length is refused
        // with no buffer written. Faults in single entries are found later, when the channels
        // before them have already been copied.
        if (list->size() != source.getNumChannels())
        {
            raiseScriptError ("Illegal channel amount: " + juce::String (list->size()) + ". Expected: " + juce::String (source.getNumChannels()));
            return;
        }

        for (int c = 0; c < list->size(); ++c)
        {
            if (auto* b = VariantBuffer::fromVar (list->getReference (c)))
                copyChannel (*b, c);
            else
                raiseScriptError ("Channel " + juce::String (c + 1) + " is not a buffer");
        }

        return;
    }

    raiseScriptError ("You need to pass in a Buffer object");
}

// Returns a view on the first channel, not a copy, so the script sees the samples change as the
// buffer is written. Without a ring buffer or channel the result is a buffer of length 0, so a
// script can still read its size.
juce::var ScriptRingBuffer::getReadBuffer()
{
    auto* rb = getRingBuffer();

    if (rb == nullptr)
        return juce::var (new VariantBuffer (0));

    // The view holds the channel's own storage: a later resize replaces the ring buffer's
    // storage but cannot free this one while the view lives.
    auto channels = rb->getReadBufferVars();
    auto* view = new VariantBuffer (0);

    if (auto* channel0 = channels.isEmpty() ? nullptr : VariantBuffer::fromVar (channels.getReference (0)))
        view->referTo (channel0);

    return juce::var (view);
}

juce::var ScriptRingBuffer::getResizedBuffer (int numSamples, int /*mode*/)
{
    auto* rb = getRingBuffer();

    if (numSamples < 1 || rb == nullptr)
        return juce::var (new VariantBuffer (0));

    const ReadWriteSpinLock::ScopedReadLock dataLock (rb->getDataLock());
    const juce::ScopedLock storage (rb->getReadLock());
    const auto& source = rb->getReadBuffer();
    const int length = source.getNumSamples();

    // An equal length returns the live view, while other lengths give a new buffer that no longer
    // follows the source. This comes before the limit below, which therefore applies to real
    // resampling only.
    if (numSamples == length)
        return getReadBuffer();

    if (numSamples > maxResizedLength)
    {
        raiseScriptError ("getResizedBuffer: at most " + juce::String (maxResizedLength) + " samples");
        numSamples = maxResizedLength;
    }

    auto* result = new VariantBuffer (numSamples);
    // The var owns the new buffer from here on, so each return below hands it over without a leak.
    juce::var resultVar (result);

    // An empty source must leave here, because the clamp in the loop needs length - 1 to be at
    // least 0.
    if (length == 0 || source.getNumChannels() == 0)
        return resultVar;

    const float* c = source.getReadPointer (0);
    // Source samples per output sample: 1024 samples to 256 give a stride of 4 and starts at 0, 4,
    // 8 and so on; 4 samples to 8 give 0.5, so the source is read at 0, 0, 1, 1, 2, 2, 3, 3.
    const float stride = (float) length / (float) numSamples;
    float* out = result->getWritePointer();
    float r = 0.0f;

    // Bounded by both ends: the output never passes numSamples, the input never passes length.
    for (int i = 0; i < numSamples && r < (float) length; ++i, r += stride)
    {
        const int start = juce::jlimit (0, length - 1, (int) r);
        float value = c[start];

        // When shrinking by 2 or more, a window is reduced to the middle between its lowest and
        // highest sample: -0.8, 0.1, 0.2, 0.4 gives -0.2. Below that stride the sample at start is
        // taken as it is, without interpolation.
        if (stride >= 2.0f)
        {
            // The last window is cut at length so that the search never reads past the source.
            const int end = juce::jmin (length, start + juce::roundToInt (stride));
            const auto range = juce::FloatVectorOperations::findMinAndMax (c + start, end - start);
            value = (range.getStart() + range.getEnd()) * 0.5f;
        }

        out[i] = sanitised (value);
    }

    return resultVar;
}

juce::var ScriptRingBuffer::createPath (juce::var dstArea, juce::var sourceRange, juce::var startValue)
{
    const auto area = fourNumbers (dstArea);
    const auto range = fourNumbers (sourceRange);
    // The path is created before any check, so the script gets a path object, if an empty one,
    // even when there is no ring buffer or property object.
    auto* path = new PathObject (getOwner());
    juce::var pathVar (path);

    auto* rb = getRingBuffer();

    if (rb == nullptr || rb->getPropertyObject() == nullptr)
        return pathVar;

    const int length = rb->getLength();
    // sourceRange holds the low value, the high value and then the first sample. For [-2, 0.5,
    // 100, 0] and a length of 1024 the samples run from 100 to 1024 and the values from -1 to 0.5.
    // The jmax calls keep each end at or above its start, so a first sample of 2000 gives an empty
    // range.
    const int first = juce::jmax (0, (int) range[2]);
    const juce::Range<int> samples (first, juce::jmax (first, length));
    const float low = juce::jmax (-1.0f, range[0]);
    const juce::Range<float> values (low, juce::jmax (low, juce::jmin (1.0f, range[1])));
    const juce::Rectangle<float> target (area[0], area[1], area[2], area[3]);

    const ReadWriteSpinLock::ScopedReadLock dataLock (rb->getDataLock());
    const juce::ScopedLock storage (rb->getReadLock());
    // The drawing itself is left to the ring buffer's property object, which is called with both
    // locks held because it works on the buffer's samples.
    path->getPath() = rb->getPropertyObject()->createPath (samples, values, target, parser_text::toDouble (startValue));
    return pathVar;
}

} // namespace quor::ScriptingObjects
