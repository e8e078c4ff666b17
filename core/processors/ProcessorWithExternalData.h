#pragma once

#include "nodeflow/data/ExternalData.h"
#include "tools/complex_data/FilterDataObject.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/complex_data/SimpleRingBuffer.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"

namespace quor
{

class MainController;

/** A processor-side owner of complex data (tables, slider packs, audio files, filter
    data, display buffers) that node and script code reach through
    sigex::ExternalDataHolder.

    This base makes new data objects wired to the engine (createAndInit: the engine's
    interface updater, its undo manager and, for audio files, a file provider) and records
    links between holders that share one object. The concrete holders below decide how
    many objects of which type exist.

    Thread contract: creation and linking run on the message thread (or the thread that
    builds the module tree) and take no lock of their own; the data objects carry their
    own read-write locks for the audio thread.
*/
class ProcessorWithExternalData : public sigex::ExternalDataHolder
{
public:
    using DataType = sigex::ExternalData::DataType;

    /** One side of a link made with linkTo: both holders store the same random id. */
    struct Link
    {
        int dataType = 0;
        int index = 0;
        int linkId = 0;
    };

    explicit ProcessorWithExternalData (MainController* mc);
    ~ProcessorWithExternalData() override;

    /** A new object of the type, connected to the engine's interface updater and undo
        manager (audio files also get a file provider). Null for codes outside 0..4. */
    ComplexDataUIBase::Ptr createAndInit (int dataType) const;

    /** Filter data is only held by the dynamic holder. */
    FilterDataObject* getFilterData (int) override { return nullptr; }

    /** Makes this holder use the other holder's object of the type at otherIndex for its
        slot index, then records the link on both sides. What "use" means is each holder
        kind's own rule; the base only records. */
    virtual void linkTo (int dataType, sigex::ExternalDataHolder& other, int otherIndex, int index);

    /** Called after a link was recorded on this side. */
    virtual void onLinkCreated (int /*dataType*/, int /*index*/) {}

    const juce::Array<Link>& getLinks() const noexcept { return links; }

    MainController* getDataMainController() const noexcept { return dataMainController; }

    /** Sets "Num<Plural>" for every type 0..4 that has at least one object. */
    static void writeDataCounts (sigex::ExternalDataHolder& holder, juce::ValueTree& v);

    /** Reads "Num<Plural>" for the types 0..4 (0 when absent, capped at
        maxObjectsPerType) and asks the holder for every object below each count, which
        creates them in holders that grow on demand. */
    static void readDataCounts (sigex::ExternalDataHolder& holder, const juce::ValueTree& v);

    /** The most objects of one type a holder that grows on demand will make. */
    static constexpr int maxObjectsPerType = 128;

protected:
    /** The base step of linkTo: draws the id and records it on both sides. */
    void recordLink (int dataType, sigex::ExternalDataHolder& other, int otherIndex, int index);

private:
    MainController* dataMainController;
    juce::Array<Link> links;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorWithExternalData)
};

/** A holder with fixed numbers of tables and slider packs, no audio files and one display
    buffer, all made at construction (LFO, analyser). */
class ProcessorWithStaticExternalData : public ProcessorWithExternalData
{
public:
    ProcessorWithStaticExternalData (MainController* mc, int numTables, int numSliderPacks);

    int getNumDataObjects (int dataType) const override;
    Table* getTable (int index) override { return tables[index].get(); }
    SliderPackData* getSliderPack (int index) override { return sliderPacks[index].get(); }
    MultiChannelAudioBuffer* getAudioFile (int index) override { return audioFiles[index].get(); }
    SimpleRingBuffer* getDisplayBuffer (int index) override { return displayBuffers[index].get(); }

    /** Replaces the own object at index (below the list's size) by the other's. */
    void linkTo (int dataType, sigex::ExternalDataHolder& other, int otherIndex, int index) override;

private:
    juce::ReferenceCountedArray<Table> tables;
    juce::ReferenceCountedArray<SliderPackData> sliderPacks;
    juce::ReferenceCountedArray<MultiChannelAudioBuffer> audioFiles;
    juce::ReferenceCountedArray<SimpleRingBuffer> displayBuffers;
};

/** A holder of a fixed number of objects of one type, made at construction. */
class ProcessorWithSingleStaticExternalData : public ProcessorWithExternalData
{
public:
    ProcessorWithSingleStaticExternalData (MainController* mc, DataType type, int numObjects);

    int getNumDataObjects (int dataType) const override;
    Table* getTable (int index) override { return getTyped<Table> (DataType::Table, index); }
    SliderPackData* getSliderPack (int index) override { return getTyped<SliderPackData> (DataType::SliderPack, index); }
    MultiChannelAudioBuffer* getAudioFile (int index) override { return getTyped<MultiChannelAudioBuffer> (DataType::AudioFile, index); }
    SimpleRingBuffer* getDisplayBuffer (int index) override { return getTyped<SimpleRingBuffer> (DataType::DisplayBuffer, index); }

    /** Takes the other's object (when otherIndex is below its count) and replaces the own
        object at index, or appends it when index is at or beyond the count. */
    void linkTo (int dataType, sigex::ExternalDataHolder& other, int otherIndex, int index) override;

    DataType getDataType() const noexcept { return dataType; }

protected:
    const DataType dataType;
    juce::ReferenceCountedArray<ComplexDataUIBase> objects;

private:
    template <typename T>
    T* getTyped (DataType type, int index) const
    {
        // Unsigned compare: a negative index answers null.
        if (type != dataType || (unsigned) index >= (unsigned) objects.size())
            return nullptr;

        return static_cast<T*> (objects.getUnchecked (index).get());
    }
};

/** A holder whose object lists grow on demand (script-driven modules): asking for an
    index that has no object yet creates it, padding the list with empty entries.

    Fault mended: the getters are bounded at maxObjectsPerType; a negative or larger index
    answers null and creates nothing, so one bad script value cannot allocate without end.
*/
class ProcessorWithDynamicExternalData : public ProcessorWithExternalData
{
public:
    /** maxObjects bounds the objects of each type (at most maxObjectsPerType). */
    explicit ProcessorWithDynamicExternalData (MainController* mc, int maxObjects = maxObjectsPerType);

    int getNumDataObjects (int dataType) const override;
    Table* getTable (int index) override;
    SliderPackData* getSliderPack (int index) override;
    MultiChannelAudioBuffer* getAudioFile (int index) override;
    FilterDataObject* getFilterData (int index) override;
    SimpleRingBuffer* getDisplayBuffer (int index) override;

    /** Stores the object as the type's object at index (inside the bound; null object or
        a wrong type stores nothing). */
    void setDataObject (int dataType, int index, ComplexDataUIBase* object);

    /** Stores the other's object at index when index is below the own count, then records. */
    void linkTo (int dataType, sigex::ExternalDataHolder& other, int otherIndex, int index) override;

protected:
    /** Called once for every object this holder creates, before it is stored. */
    virtual void initialiseCreatedObject (ComplexDataUIBase&) {}

    /** The list of the type (null for codes outside 0..4); entries may be empty. */
    juce::ReferenceCountedArray<ComplexDataUIBase>* getList (int dataType) noexcept;
    const juce::ReferenceCountedArray<ComplexDataUIBase>* getList (int dataType) const noexcept;

    /** The object at index, created (and the list padded) when missing; null outside the bound. */
    ComplexDataUIBase* getOrCreate (int dataType, int index);

    /** Exchanges all five lists with the other holder. */
    void swapDataWith (ProcessorWithDynamicExternalData& other) noexcept;

private:
    const int maxObjects;
    juce::ReferenceCountedArray<ComplexDataUIBase> sliderPacks, tables, audioFiles, displayBuffers, filters;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorWithDynamicExternalData)
};

} // namespace quor
