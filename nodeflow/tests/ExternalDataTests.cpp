/*
 * Checks how external data types map to names and count ids, how a view turns its raw data pointer
 * into channel blocks and buffers, and how a holder numbers its objects across types. The views
 * are filled in by hand and read back through getChannelBlock() and toAudioSampleBuffer(). Both
 * calls are judged mainly by the pointers they return, since a view refers to the caller's arrays
 * and those must outlive it.
 */
#include "nodeflow/data/ExternalData.h"

#include <gtest/gtest.h>

namespace sigex
{
namespace externaldatatests
{

TEST (ExternalDataNames, TypeNamesCountIdsAndLookup)
{
    struct Case { int type; const char* singular; const char* plural; const char* countId; };
    // Type 5 and the out-of-range numbers 7 and -1 have no name, so their count id is the bare
    // prefix "Num". Type 6 uses the same word for singular and plural.
    const Case cases[] = {
        { 0, "Table", "Tables", "NumTables" },
        { 1, "SliderPack", "SliderPacks", "NumSliderPacks" },
        { 2, "AudioFile", "AudioFiles", "NumAudioFiles" },
        { 3, "Filter", "Filters", "NumFilters" },
        { 4, "DisplayBuffer", "DisplayBuffers", "NumDisplayBuffers" },
        { 5, "", "", "Num" },
        { 6, "ConstantLookup", "ConstantLookup", "NumConstantLookup" },
        { 7, "", "", "Num" },
        { -1, "", "", "Num" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        EXPECT_EQ (ExternalData::getDataTypeName (c.type, false), c.singular);
        EXPECT_EQ (ExternalData::getDataTypeName (c.type, true), c.plural);
        EXPECT_EQ (ExternalData::getNumDataObjectsId (c.type).toString(), c.countId);
    }

    // The lookup knows singular names only: "Filters" gives 5, the number an empty view carries.
    // "ConstantLookup" gives 5 too, so type 6 does not survive a trip through its name.
    EXPECT_EQ (ExternalData::getDataTypeFromId ("Filter"), 3);
    EXPECT_EQ (ExternalData::getDataTypeFromId ("Table"), 0);
    EXPECT_EQ (ExternalData::getDataTypeFromId ("Filters"), 5);
    EXPECT_EQ (ExternalData::getDataTypeFromId ("ConstantLookup"), 5);
}

TEST (ExternalDataView, EmptyViewHasNoSamples)
{
    const ExternalData empty;
    EXPECT_TRUE (empty.isEmpty());
    EXPECT_EQ (empty.dataType, 5);
    EXPECT_EQ (empty.obj, nullptr);
    EXPECT_EQ (empty.toAudioSampleBuffer().getNumChannels(), 0);
    EXPECT_EQ (empty.getChannelBlock (0).data, nullptr);
}

TEST (ExternalDataView, OneArrayViewsServeEveryChannel)
{
    std::array<float, 16> sliders {};
    sliders[3] = 0.5f;

    ExternalData view;
    view.dataType = (int) ExternalData::DataType::SliderPack;
    // For a one-array type, data points straight at the floats; the audio file view further down
    // stores an array of channel pointers instead.
    view.data = sliders.data();
    view.numSamples = 16;
    view.numChannels = 1;

    // Channel 3 does not exist here, yet the block is the whole array of 16 values: the channel
    // argument has no effect on this type.
    const auto block = view.getChannelBlock (3);
    EXPECT_EQ (block.data, sliders.data());
    EXPECT_EQ (block.size, 16);

    auto buffer = view.toAudioSampleBuffer();
    EXPECT_EQ (buffer.getNumChannels(), 1);
    EXPECT_EQ (buffer.getNumSamples(), 16);
    EXPECT_EQ (buffer.getReadPointer (0), sliders.data()) << "refers to the data, no copy";
}

TEST (ExternalDataView, MultiChannelViewsClampTheChannelAndNeedSamples)
{
    std::array<float, 1000> left {}, right {};
    float* channels[] = { left.data(), right.data() };

    ExternalData view;
    view.dataType = (int) ExternalData::DataType::AudioFile;
    view.data = channels;
    view.numChannels = 2;
    view.numSamples = 1000;

    // With two channels, index 5 is clamped to the last one, 1, and so yields the right channel.
    EXPECT_EQ (view.getChannelBlock (5).data, right.data());
    EXPECT_EQ (view.getChannelBlock (0).data, left.data());
    EXPECT_EQ (view.toAudioSampleBuffer().getReadPointer (1), right.data());

    struct Case { const char* what; int type; int samples; int numChannels; bool hasData; };
    // Each row takes away one thing a block needs, and both accessors must then come back empty.
    const Case empties[] = {
        { "filter data has no samples", 3, 1000, 2, true },
        { "no samples", 2, 0, 2, true },
        { "no channels", 4, 1000, 0, true },
        { "no data", 4, 1000, 2, false },
    };

    for (const auto& c : empties)
    {
        SCOPED_TRACE (c.what);
        ExternalData v = view;
        v.dataType = c.type;
        v.numSamples = c.samples;
        v.numChannels = c.numChannels;
        v.data = c.hasData ? channels : nullptr;
        EXPECT_EQ (v.getChannelBlock (0).data, nullptr);
        EXPECT_EQ (v.toAudioSampleBuffer().getNumChannels(), 0);
    }
}

/** A holder with fixed counts and no objects. */
struct CountingHolder : public ExternalDataHolder
{
    explicit CountingHolder (std::array<int, 5> c) : counts (c) {}

    // Types outside 0 to 4 count as 0 objects and don't index the array.
    int getNumDataObjects (int type) const override { return juce::isPositiveAndBelow (type, 5) ? counts[(size_t) type] : 0; }
    quor::Table* getTable (int) override { return nullptr; }
    quor::SliderPackData* getSliderPack (int) override { return nullptr; }
    quor::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    quor::FilterDataObject* getFilterData (int) override { return nullptr; }
    quor::SimpleRingBuffer* getDisplayBuffer (int) override { return nullptr; }

    std::array<int, 5> counts;
};

TEST (ExternalDataHolderIndex, AbsoluteIndexCountsAllLowerTypes)
{
    const CountingHolder holder ({ 1, 0, 2, 0, 3 });

    struct Case { int type; int index; int absolute; };
    // The absolute index is the sum of the counts of all lower types plus the index: type 4, index
    // 2 gives 1 + 0 + 2 + 0 + 2 = 5.
    const Case cases[] = { { 0, 0, 0 }, { 2, 0, 1 }, { 2, 1, 2 }, { 4, 0, 3 }, { 4, 2, 5 } };

    for (const auto& c : cases)
        EXPECT_EQ (holder.getAbsoluteIndex (c.type, c.index), c.absolute) << c.type << "/" << c.index;
}

} // namespace externaldatatests
} // namespace sigex
