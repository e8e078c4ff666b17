#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{
class ComplexDataUIBase;
class Table;
class SliderPackData;
class MultiChannelAudioBuffer;
class FilterDataObject;
class SimpleRingBuffer;
} // namespace quor

namespace sigex
{

/** The view of one complex data object (table, slider pack, audio file, filter
    data, display buffer) that signal-processing code receives: the type, the raw
    sample pointers with their sizes, and the owning object.

    A plain value. It is built under the object's read lock, but the view itself
    holds no lock: code that reads the pointers later must hold the object's lock
    again.
*/
struct ExternalData
{
    /** The data type codes; objects handed to a node are numbered across the
        first five types in this order. */
    enum class DataType : int
    {
        Table = 0,
        SliderPack = 1,
        AudioFile = 2,
        FilterCoefficients = 3,
        DisplayBuffer = 4,
        numDataTypes = 5, // also the type of an empty view
        ConstantLookUp = 6
    };

    static constexpr int numDataTypes = (int) DataType::numDataTypes;

    /** A run of samples of one channel; empty when data is null. */
    struct Block
    {
        float* data = nullptr;
        int size = 0;
    };

    /** The empty view: type 5, everything else 0 or null. */
    ExternalData() = default;

    /** The view of a complex data object, read under its data lock (unless the
        calling thread writes it). Null gives the empty view. */
    explicit ExternalData (quor::ComplexDataUIBase* object);

    /** 1 slider pack, 0 table, 2 audio buffer, 3 filter data, 4 ring buffer
        (tested in that order), else 5. */
    static int getDataTypeOf (const quor::ComplexDataUIBase* object);

    /** Posts the value as the object's display index (the position the signal
        path reads). Safe on the audio thread; an empty view does nothing. */
    void setDisplayedValue (double value) const noexcept;

    /** "Table", "SliderPack", "AudioFile", "Filter", "DisplayBuffer",
        "ConstantLookup" (plurals with an "s", "ConstantLookup" either way);
        empty for other codes. */
    static juce::String getDataTypeName (int type, bool plural = false);
    static juce::String getDataTypeName (DataType type, bool plural = false) { return getDataTypeName ((int) type, plural); }

    /** The code 0..4 whose singular name equals the id, else 5. */
    static int getDataTypeFromId (const juce::Identifier& id);

    /** "Num" followed by the plural name ("NumFilters"); "Num" alone for 5 and
        codes outside 0..6. */
    static juce::Identifier getNumDataObjectsId (int type);

    bool isEmpty() const noexcept { return dataType == (int) DataType::numDataTypes; }

    /** A buffer referring to the data (no copy): the channels of an audio file or
        display buffer, or one channel over a table or slider pack. Empty for an
        empty or filter view and for a view without samples, channels or data. */
    juce::AudioBuffer<float> toAudioSampleBuffer() const;

    /** The samples of one channel; channels beyond the last read the last one.
        Empty under the same conditions as toAudioSampleBuffer. */
    Block getChannelBlock (int channel) const noexcept;

    int dataType = (int) DataType::numDataTypes;
    int numSamples = 0;
    int numChannels = 0;
    bool isXYZ = false;
    void* data = nullptr; // float* for tables and slider packs, float** for audio files and display buffers
    quor::ComplexDataUIBase* obj = nullptr;
    double sampleRate = 0.0;

private:
    void setMultiSampleItems (quor::MultiChannelAudioBuffer& audio);
    bool hasMultiChannelData() const noexcept;
    bool hasSamples() const noexcept;
};

/** The interface of objects that own complex data for nodes (processors with
    complex data, networks, the data holder of a hosted compiled node).

    Called on the message thread while nodes are built; the getters return null
    for a missing object.
*/
class ExternalDataHolder
{
public:
    virtual ~ExternalDataHolder() = default;

    virtual int getNumDataObjects (int dataType) const = 0;

    virtual quor::Table* getTable (int index) = 0;
    virtual quor::SliderPackData* getSliderPack (int index) = 0;
    virtual quor::MultiChannelAudioBuffer* getAudioFile (int index) = 0;
    virtual quor::FilterDataObject* getFilterData (int index) = 0;
    virtual quor::SimpleRingBuffer* getDisplayBuffer (int index) = 0;

    /** The object of the type at the index; null for a missing object or a code
        outside 0..4. */
    quor::ComplexDataUIBase* getComplexDataOfType (int dataType, int index);

    /** The view of that object, or the empty view. */
    ExternalData getData (int dataType, int index);

    /** The index plus the counts of all types with a lower code: the position of
        the object across all types, which is the index a node receives. */
    int getAbsoluteIndex (int dataType, int index) const;
};

} // namespace sigex
