/*
 * Builds plain views of complex data objects and hands their samples out as buffers or channel
 * blocks. The constructor finds the object's class by casting and takes the sample pointer under a
 * lock that is released before the view is used. The type code stored in the view later decides
 * how the untyped data pointer is cast back, so the two must stay in step. The holder functions
 * turn a type code and an index into an object, a view or a position across all types.
 */
#include "nodeflow/data/ExternalData.h"

#include "tools/complex_data/FilterDataObject.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/complex_data/SimpleRingBuffer.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"

namespace sigex
{

namespace externaldatanames
{
// Code 5, the count of the types, has no name and returns null like an unknown code.
static const char* singular (int type)
{
    switch (type)
    {
        case 0: return "Table";
        case 1: return "SliderPack";
        case 2: return "AudioFile";
        case 3: return "Filter";
        case 4: return "DisplayBuffer";
        case 6: return "ConstantLookup";
        default: return nullptr;
    }
}
} // namespace externaldatanames

juce::String ExternalData::getDataTypeName (int type, bool plural)
{
    const auto* name = externaldatanames::singular (type);

    if (name == nullptr)
        return {};

    juce::String s (name);

    if (plural && type != (int) DataType::ConstantLookUp)
        s << "s";

    return s;
}

int ExternalData::getDataTypeFromId (const juce::Identifier& id)
{
    // The loop ends before code 5, so each name compared here is non-null.
    for (int i = 0; i < numDataTypes; ++i)
        if (id.toString() == externaldatanames::singular (i))
            return i;

    return numDataTypes;
}

juce::Identifier ExternalData::getNumDataObjectsId (int type)
{
    return juce::Identifier ("Num" + getDataTypeName (type, true));
}

// A null object fails every cast: the type becomes 5 and no branch below runs. An object of an
// unlisted class also gets type 5, yet obj still points to it.
ExternalData::ExternalData (quor::ComplexDataUIBase* object)
    : dataType (getDataTypeOf (object)),
      obj (object)
{
    using ScopedReadLock = quor::ReadWriteSpinLock::ScopedReadLock;

    // Fields are read under the object's data lock. Accessors that take that lock
    // themselves are called outside it: a nested read would deadlock against a
    // writer that took the spin flag in between. Filter data has no samples: its
    // view only names the object.
    if (auto* table = dynamic_cast<quor::Table*> (object))
    {
        const ScopedReadLock lock (object->getDataLock());
        data = table->getWritePointer();
        numSamples = table->getTableSize();
        numChannels = 1;
    }
    else if (auto* sliders = dynamic_cast<quor::SliderPackData*> (object))
    {
        numSamples = sliders->getNumSliders();
        numChannels = 1;

        // The signal path reads the values; writing goes through the data object.
        const ScopedReadLock lock (object->getDataLock());
        data = const_cast<float*> (sliders->getCachedData());
    }
    else if (auto* audio = dynamic_cast<quor::MultiChannelAudioBuffer*> (object))
    {
        if (audio->hasXYZProvider())
        {
            // data stays null for a multi-sample set, since there is no single run of samples to
            // point to.
            setMultiSampleItems (*audio);
        }
        else
        {
            numSamples = audio->getCurrentRange().getLength();
            sampleRate = audio->getSampleRate();

            const ScopedReadLock lock (object->getDataLock());
            data = const_cast<float**> (audio->getDataWritePointers());
            numChannels = audio->getBuffer().getNumChannels();
        }
    }
    else if (auto* ring = dynamic_cast<quor::SimpleRingBuffer*> (object))
    {
        // The ring itself is private to the buffer (nodes write through it); the
        // view shows the unwrapped copy that displays read.
        const juce::ScopedLock readLock (ring->getReadLock());
        // sampleRate keeps its default of 0 in this branch, as it does for tables and slider
        // packs.
        const auto& readBuffer = ring->getReadBuffer();
        data = const_cast<float**> (readBuffer.getArrayOfReadPointers());
        numSamples = readBuffer.getNumSamples();
        numChannels = readBuffer.getNumChannels();
    }
}

void ExternalData::setMultiSampleItems (quor::MultiChannelAudioBuffer& audio)
{
    // The item list is private to the buffer: nodes read the items through obj.
    isXYZ = true;
    // Here numSamples counts items, not samples: a set of 12 items gives 12, whatever their
    // lengths.
    numSamples = audio.getXYZItems().size();

    if (auto first = audio.getFirstItemData())
    {
        sampleRate = first->sampleRate;
        numChannels = first->buffer.getNumChannels();
    }
    else
    {
        // A set without a first item reports this rate instead of the default 0, and no channels.
        sampleRate = 44100.0;
        numChannels = 0;
    }
}

int ExternalData::getDataTypeOf (const quor::ComplexDataUIBase* object)
{
    if (dynamic_cast<const quor::SliderPackData*> (object) != nullptr)    return (int) DataType::SliderPack;
    if (dynamic_cast<const quor::Table*> (object) != nullptr)             return (int) DataType::Table;
    if (dynamic_cast<const quor::MultiChannelAudioBuffer*> (object) != nullptr) return (int) DataType::AudioFile;
    if (dynamic_cast<const quor::FilterDataObject*> (object) != nullptr)  return (int) DataType::FilterCoefficients;
    if (dynamic_cast<const quor::SimpleRingBuffer*> (object) != nullptr)  return (int) DataType::DisplayBuffer;

    return (int) DataType::numDataTypes;
}

void ExternalData::setDisplayedValue (double value) const noexcept
{
    if (obj != nullptr)
        obj->getUpdater().sendDisplayIndexMessage ((float) value);
}

bool ExternalData::hasMultiChannelData() const noexcept
{
    return dataType == (int) DataType::AudioFile || dataType == (int) DataType::DisplayBuffer;
}

// Guards the casts in toAudioSampleBuffer and getChannelBlock: past this test, data is a valid
// float* or float** for the type and there is at least one channel. Multi-sample sets and filter
// data fail it.
bool ExternalData::hasSamples() const noexcept
{
    const auto readable = hasMultiChannelData() || dataType == (int) DataType::Table || dataType == (int) DataType::SliderPack;
    return readable && ! isXYZ && data != nullptr && numSamples > 0 && numChannels > 0;
}

juce::AudioBuffer<float> ExternalData::toAudioSampleBuffer() const
{
    if (! hasSamples())
        return {};

    if (hasMultiChannelData())
        return { static_cast<float* const*> (data), numChannels, numSamples };

    auto* channel = static_cast<float*> (data);
    return { &channel, 1, numSamples }; // the buffer copies the one channel pointer
}

ExternalData::Block ExternalData::getChannelBlock (int channel) const noexcept
{
    if (! hasSamples())
        return {};

    if (hasMultiChannelData())
    {
        auto** channels = static_cast<float**> (data);
        // With two channels, index 5 reads channel 1 and index -1 reads channel 0. The upper limit
        // cannot fall below 0 because hasSamples requires a channel.
        return { channels[juce::jlimit (0, numChannels - 1, channel)], numSamples };
    }

    // Tables and slider packs have one channel, so the requested index is not used.
    return { static_cast<float*> (data), numSamples };
}

quor::ComplexDataUIBase* ExternalDataHolder::getComplexDataOfType (int dataType, int index)
{
    using Type = ExternalData::DataType;

    switch ((Type) dataType)
    {
        case Type::Table:          return getTable (index);
        case Type::SliderPack:     return getSliderPack (index);
        case Type::AudioFile:      return getAudioFile (index);
        case Type::FilterCoefficients: return getFilterData (index);
        case Type::DisplayBuffer:  return getDisplayBuffer (index);
        default:                   return nullptr;
    }
}

ExternalData ExternalDataHolder::getData (int dataType, int index)
{
    if (auto* object = getComplexDataOfType (dataType, index))
        return ExternalData (object);

    return {};
}

int ExternalDataHolder::getAbsoluteIndex (int dataType, int index) const
{
    int offset = 0;

    // With 2 tables and 3 slider packs, audio file 1 gets 2 + 3 + 1 = 6. The second condition
    // keeps codes above 4 from asking for counts of types that do not exist.
    for (int t = 0; t < dataType && t < ExternalData::numDataTypes; ++t)
        offset += getNumDataObjects (t);

    return offset + index;
}

} // namespace sigex
