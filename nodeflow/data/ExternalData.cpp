#include "nodeflow/data/ExternalData.h"

namespace sigex
{

namespace externaldatanames
{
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
    for (int i = 0; i < numDataTypes; ++i)
        if (id.toString() == externaldatanames::singular (i))
            return i;

    return numDataTypes;
}

juce::Identifier ExternalData::getNumDataObjectsId (int type)
{
    return juce::Identifier ("Num" + getDataTypeName (type, true));
}

bool ExternalData::hasMultiChannelData() const noexcept
{
    return dataType == (int) DataType::AudioFile || dataType == (int) DataType::DisplayBuffer;
}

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
        return { channels[juce::jlimit (0, numChannels - 1, channel)], numSamples };
    }

    return { static_cast<float*> (data), numSamples };
}

int ExternalDataHolder::getAbsoluteIndex (int dataType, int index) const
{
    int offset = 0;

    for (int t = 0; t < dataType && t < ExternalData::numDataTypes; ++t)
        offset += getNumDataObjects (t);

    return offset + index;
}

} // namespace sigex
