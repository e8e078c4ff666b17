/*
 * Creates the data objects a module works on (tables, slider packs, audio buffers, filter data and
 * display buffers) and lets modules share them. Three kinds of holder build on one factory: one
 * makes fixed lists in its constructor, one holds a single data type, and one creates a slot when
 * it is first asked for. The lists hold counted references, so linking puts the other holder's
 * object into the own list and both then use the same one. The holders' linkTo methods end in
 * recordLink, which notes the connection on both sides.
 */
#include "core/processors/ProcessorWithExternalData.h"

#include "core/main_controller/MainController.h"
#include "core/processors/PooledAudioFileDataProvider.h"

namespace quor
{

ProcessorWithExternalData::ProcessorWithExternalData (MainController* mc) : dataMainController (mc) {}

ProcessorWithExternalData::~ProcessorWithExternalData()
{
    // Weak references to this holder read null from here on, while the members of this class still
    // exist.
    masterReference.clear();
}

// Gives null for an unknown data type. The returned pointer is the object's only owner until the
// caller stores it, so it must be kept or added to a list before it goes out of scope.
ComplexDataUIBase::Ptr ProcessorWithExternalData::createAndInit (int dataType) const
{
    ComplexDataUIBase::Ptr object;

    switch ((DataType) dataType)
    {
        case DataType::Table:              object = new SampleLookupTable(); break;
        case DataType::SliderPack:         object = new SliderPackData(); break;
        case DataType::FilterCoefficients: object = new FilterDataObject(); break;
        case DataType::DisplayBuffer:      object = new SimpleRingBuffer(); break;
        case DataType::AudioFile:
        {
            // The typed pointer is kept because the provider is set on the audio class, not on the
            // common base.
            auto* audio = new MultiChannelAudioBuffer();
            object = audio;
            audio->setProvider (new PooledAudioFileDataProvider (dataMainController));
            break;
        }
        default: return nullptr;
    }

    // Without a controller the object is still returned, just with no shared updater and no undo
    // manager.
    if (dataMainController != nullptr)
    {
        // The updater is set once per object; a later call changes nothing.
        object->setGlobalUIUpdater (dataMainController->getGlobalUIUpdater());
        object->setUndoManager (dataMainController->getControlUndoManager());
    }

    return object;
}

// The base version only records the link; holders that own lists also exchange the object.
void ProcessorWithExternalData::linkTo (int dataType, sigex::ExternalDataHolder& other, int otherIndex, int index)
{
    recordLink (dataType, other, otherIndex, index);
}

// Both sides get a record with the same random id, which is what pairs them. Linking the own slot
// 0 to the other's slot 2 adds slot 2 to the other's list and slot 0 to this one. When the other
// holder is not a ProcessorWithExternalData, nothing is recorded and onLinkCreated is not called.
void ProcessorWithExternalData::recordLink (int dataType, sigex::ExternalDataHolder& other, int otherIndex, int index)
{
    juce::Random freshlySeeded;
    const int id = freshlySeeded.nextInt();

    if (auto* otherProcessor = dynamic_cast<ProcessorWithExternalData*> (&other))
    {
        otherProcessor->links.add ({ dataType, otherIndex, id });
        links.add ({ dataType, index, id });
        onLinkCreated (dataType, index);
    }
}

void ProcessorWithExternalData::writeDataCounts (sigex::ExternalDataHolder& holder, juce::ValueTree& v)
{
    // Types without objects leave no property, and readDataCounts takes a missing property as 0.
    for (int t = 0; t < sigex::ExternalData::numDataTypes; ++t)
        if (const int n = holder.getNumDataObjects (t); n > 0)
            v.setProperty (sigex::ExternalData::getNumDataObjectsId (t), n, nullptr);
}

void ProcessorWithExternalData::readDataCounts (sigex::ExternalDataHolder& holder, const juce::ValueTree& v)
{
    for (int t = 0; t < sigex::ExternalData::numDataTypes; ++t)
    {
        // Outside bytes: the count is bounded before it makes anything.
        const int n = juce::jlimit (0, maxObjectsPerType, (int) v.getProperty (sigex::ExternalData::getNumDataObjectsId (t), 0));

        // The result is dropped on purpose: the call matters for holders that create an object
        // when asked. Going up from 0 fills their slots without gaps.
        for (int i = 0; i < n; ++i)
            holder.getComplexDataOfType (t, i);
    }
}

//==============================================================================
ProcessorWithStaticExternalData::ProcessorWithStaticExternalData (MainController* mc, int numTables, int numSliderPacks)
    : ProcessorWithExternalData (mc)
{
    // The temporary pointer from createAndInit lives until the end of the statement, so the list
    // has taken its own reference before the temporary lets go. The cast is unchecked and relies
    // on the factory making the right class for the type.
    for (int i = 0; i < numTables; ++i)
        tables.add (static_cast<Table*> (createAndInit ((int) DataType::Table).get()));

    for (int i = 0; i < numSliderPacks; ++i)
        sliderPacks.add (static_cast<SliderPackData*> (createAndInit ((int) DataType::SliderPack).get()));

    // There is one display buffer whatever the arguments are, while the audio file list starts
    // empty.
    displayBuffers.add (static_cast<SimpleRingBuffer*> (createAndInit ((int) DataType::DisplayBuffer).get()));
}

int ProcessorWithStaticExternalData::getNumDataObjects (int dataType) const
{
    switch ((DataType) dataType)
    {
        case DataType::Table:         return tables.size();
        case DataType::SliderPack:    return sliderPacks.size();
        case DataType::AudioFile:     return audioFiles.size();
        case DataType::DisplayBuffer: return displayBuffers.size();
        default:                      return 0;
    }
}

namespace
{
template <typename T>
void replaceAt (juce::ReferenceCountedArray<T>& list, int index, ComplexDataUIBase* object)
{
    // The unsigned comparison also refuses negative indexes, as -1 turns into a huge number. A
    // slot is only exchanged, never added, and a null object or one of another class leaves it as
    // it was.
    if ((unsigned) index < (unsigned) list.size())
        if (auto* typed = dynamic_cast<T*> (object))
            list.set (index, typed);
}
} // namespace

void ProcessorWithStaticExternalData::linkTo (int dataType, sigex::ExternalDataHolder& other, int otherIndex, int index)
{
    auto* object = other.getComplexDataOfType (dataType, otherIndex);

    switch ((DataType) dataType)
    {
        case DataType::Table:         replaceAt (tables, index, object); break;
        case DataType::SliderPack:    replaceAt (sliderPacks, index, object); break;
        case DataType::AudioFile:     replaceAt (audioFiles, index, object); break;
        case DataType::DisplayBuffer: replaceAt (displayBuffers, index, object); break;
        // Types without a list here, such as filter coefficients, leave before the link is
        // recorded.
        default:                      return;
    }

    recordLink (dataType, other, otherIndex, index);
}

//==============================================================================
ProcessorWithSingleStaticExternalData::ProcessorWithSingleStaticExternalData (MainController* mc, DataType type, int numObjects)
    : ProcessorWithExternalData (mc), dataType (type)
{
    for (int i = 0; i < numObjects; ++i)
        objects.add (createAndInit ((int) type));
}

int ProcessorWithSingleStaticExternalData::getNumDataObjects (int type) const
{
    return type == (int) dataType ? objects.size() : 0;
}

void ProcessorWithSingleStaticExternalData::linkTo (int type, sigex::ExternalDataHolder& other, int otherIndex, int index)
{
    // An index beyond the other holder's objects links nothing.
    if ((unsigned) otherIndex >= (unsigned) other.getNumDataObjects (type))
        return;

    // The list holds the common base class and would accept an object of any type, so the type
    // comparison is what keeps it uniform.
    if (auto* object = other.getComplexDataOfType (type, otherIndex); object != nullptr && index >= 0 && type == (int) dataType)
    {
        // With two objects, index 1 replaces the second and index 2 appends a third. Replacing
        // drops this holder's reference to the old object.
        if (index < objects.size())
            objects.set (index, object);
        else
            objects.add (object);
    }

    recordLink (type, other, otherIndex, index);
}

//==============================================================================
ProcessorWithDynamicExternalData::ProcessorWithDynamicExternalData (MainController* mc, int maximum)
    : ProcessorWithExternalData (mc), maxObjects (juce::jlimit (0, maxObjectsPerType, maximum))
{
}

// Only the lists change sides, so the objects stay at their addresses. The link records and each
// holder's maximum stay where they are.
void ProcessorWithDynamicExternalData::swapDataWith (ProcessorWithDynamicExternalData& other) noexcept
{
    sliderPacks.swapWith (other.sliderPacks);
    tables.swapWith (other.tables);
    audioFiles.swapWith (other.audioFiles);
    displayBuffers.swapWith (other.displayBuffers);
    filters.swapWith (other.filters);
}

juce::ReferenceCountedArray<ComplexDataUIBase>* ProcessorWithDynamicExternalData::getList (int dataType) noexcept
{
    return const_cast<juce::ReferenceCountedArray<ComplexDataUIBase>*> (std::as_const (*this).getList (dataType));
}

// Every list is handed out with the base class as its element type, which lets the slot code treat
// all five alike. The compiler therefore no longer guards the element class, and whoever writes
// through the pointer must do so.
const juce::ReferenceCountedArray<ComplexDataUIBase>* ProcessorWithDynamicExternalData::getList (int dataType) const noexcept
{
    switch ((DataType) dataType)
    {
        case DataType::Table:              return &tables;
        case DataType::SliderPack:         return &sliderPacks;
        case DataType::AudioFile:          return &audioFiles;
        case DataType::FilterCoefficients: return &filters;
        case DataType::DisplayBuffer:      return &displayBuffers;
        default:                           return nullptr;
    }
}

// Counts slots, not objects: null slots added as padding are included.
int ProcessorWithDynamicExternalData::getNumDataObjects (int dataType) const
{
    const auto* list = getList (dataType);
    return list != nullptr ? list->size() : 0;
}

ComplexDataUIBase* ProcessorWithDynamicExternalData::getOrCreate (int dataType, int index)
{
    auto* list = getList (dataType);

    if (list == nullptr || ! juce::isPositiveAndBelow (index, maxObjects))
        return nullptr;

    // Reading past the end of the list gives null, so a missing slot and a padded null slot both
    // go on to creation.
    if (auto* existing = (*list)[index].get())
        return existing;

    auto object = createAndInit (dataType);

    // Runs before the object enters the list, so nobody finds it there half set up.
    if (object != nullptr)
        initialiseCreatedObject (*object);

    // Pads with nulls so that the object lands on its own index, as setting beyond the end would
    // merely append. For index 3 in an empty list, three nulls are added and the object becomes
    // the fourth entry.
    while (list->size() < index)
        list->add (nullptr);

    list->set (index, object.get());
    // The list holds a reference by now, so the object outlives the local pointer.
    return object.get();
}

// Asking for a slot below the maximum creates it, so these getters can lengthen a list. Their
// unchecked casts rest on createAndInit and setDataObject putting only matching types into each
// list.
Table* ProcessorWithDynamicExternalData::getTable (int index)                     { return static_cast<Table*> (getOrCreate ((int) DataType::Table, index)); }
SliderPackData* ProcessorWithDynamicExternalData::getSliderPack (int index)       { return static_cast<SliderPackData*> (getOrCreate ((int) DataType::SliderPack, index)); }
MultiChannelAudioBuffer* ProcessorWithDynamicExternalData::getAudioFile (int index) { return static_cast<MultiChannelAudioBuffer*> (getOrCreate ((int) DataType::AudioFile, index)); }
FilterDataObject* ProcessorWithDynamicExternalData::getFilterData (int index)     { return static_cast<FilterDataObject*> (getOrCreate ((int) DataType::FilterCoefficients, index)); }
SimpleRingBuffer* ProcessorWithDynamicExternalData::getDisplayBuffer (int index)  { return static_cast<SimpleRingBuffer*> (getOrCreate ((int) DataType::DisplayBuffer, index)); }

void ProcessorWithDynamicExternalData::setDataObject (int dataType, int index, ComplexDataUIBase* object)
{
    auto* list = getList (dataType);

    // A request that fails any of these tests is ignored silently. The type test protects the
    // unchecked casts in the getters.
    if (list == nullptr || object == nullptr || ! juce::isPositiveAndBelow (index, maxObjects)
        || sigex::ExternalData::getDataTypeOf (object) != dataType)
        return;

    while (list->size() < index)
        list->add (nullptr);

    list->set (index, object);
}

void ProcessorWithDynamicExternalData::linkTo (int dataType, sigex::ExternalDataHolder& other, int otherIndex, int index)
{
    // Only a slot within the current count is redirected, so linking does not lengthen the list,
    // although setDataObject by itself could.
    if ((unsigned) index < (unsigned) getNumDataObjects (dataType))
        if (auto* object = other.getComplexDataOfType (dataType, otherIndex))
            setDataObject (dataType, index, object);

    recordLink (dataType, other, otherIndex, index);
}

} // namespace quor
