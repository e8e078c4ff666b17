/*
 * Binds one complex-data slot of a node to the object it currently uses and passes a view of that
 * object to the node's processing object. The factory at the end makes a holder whose constructor
 * already binds the embedded object; initialise then attaches it to the node's tree and the
 * network's host. From there tree edits arrive in onDataTreeChange and object events in
 * onComplexDataEvent; a new index ends in bind, a content change in updateData. The subclasses
 * watch further tree properties and look up currentlyUsedData at each callback, since the bound
 * object can change between calls.
 */
#include "node_network/data/DynamicDataHolder.h"

#include "core/main_controller/MainController.h"
#include "core/processors/PooledAudioFileDataProvider.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/valuetree/ValueTreeHelpers.h"

namespace nodeflow
{

namespace
{
namespace ids = PropertyIds;

const juce::Identifier indexId ("Index");
const juce::Identifier embeddedDataId ("EmbeddedData");
const juce::Identifier numParametersId ("NumParameters");

/** The text of an "EmbeddedData" value or of an object: "-1" stands for none. */
juce::String asEmbeddedText (const juce::String& text)
{
    // The integer -1 that initialise stores also becomes "-1" through toString, so both forms of
    // "none" come out as an empty string.
    return text == "-1" ? juce::String() : text;
}

// A holder has no node until initialise runs, so callers have to expect null here.
quor::MainController* controllerOf (NodeBase* n)
{
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    return network != nullptr ? network->getMainController() : nullptr;
}

/** Runs f holding the object's write lock (unless this thread holds it already). */
template <typename Function>
void underWriteLock (quor::ComplexDataUIBase& object, Function&& f)
{
    auto& lock = object.getDataLock();

    // The check lets a thread that already holds the write lock get here without waiting for
    // itself. A disabled lock also leads to the plain call.
    if (lock.isEnabled() && ! lock.writeAccessIsLockedByCurrentThread())
    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        f();
    }
    else
    {
        f();
    }
}
} // namespace

namespace data::pimpl
{
//==============================================================================
dynamic_base::dynamic_base (data::base& node, int type, int slot)
    : dataNode (node), dataType (type), slotIndex (slot)
{
}

dynamic_base::~dynamic_base()
{
    // The host may outlive the holder, so the holder leaves its watcher list here. The source is a
    // weak reference and reads as null once the host is gone.
    if (auto* source = forcedUpdateSource.get())
        source->removeForcedUpdateWatcher (this);

    masterReference.clear();
}

juce::UndoManager* dynamic_base::getTreeUndoManager() const
{
    auto* n = parentNode.get();
    return n != nullptr ? n->getUndoManager() : nullptr;
}

void dynamic_base::initialise (NodeBase* n)
{
    parentNode = n;

    if (n == nullptr)
        return;

    if (auto* network = n->getRootNetwork())
        host = network->getExternalDataHolder();

    // A host without this ability leaves forcedUpdateSource null, and both the destructor and the
    // broadcast in onDataTreeChange then skip it.
    if (auto* forced = dynamic_cast<sigex::ExternalDataHolderWithForcedUpdate*> (host))
    {
        forcedUpdateSource = forced;
        forced->addForcedUpdateWatcher (this);
    }

    auto* um = getTreeUndoManager();
    const auto typeName = sigex::ExternalData::getDataTypeName (dataType);
    auto complexData = n->getValueTree().getOrCreateChildWithName (ids::ComplexData, um);
    auto list = complexData.getOrCreateChildWithName (sigex::ExternalData::getDataTypeName (dataType, true), um);

    // Fills the list up to this slot, so that holders can be initialised in any order: slot 2 on
    // an empty list adds elements 0, 1 and 2 and takes the last.
    while (list.getNumChildren() <= slotIndex)
    {
        juce::ValueTree element (typeName);
        // Set without undo before the element joins the list, so that adding the finished element
        // is a single undoable step.
        element.setProperty (indexId, -1, nullptr);
        element.setProperty (embeddedDataId, -1, nullptr);
        list.appendChild (element, um);
    }

    dataTree = list.getChild (slotIndex);

    dataListener.setCallback (dataTree, { indexId, embeddedDataId }, quor::valuetree::AsyncMode::Synchronously,
                              [this] (juce::Identifier id, juce::var v) { onDataTreeChange (id, v); });

    auto* embedded = getInternalData();

    // updateData gives an updater to the bound object alone. The embedded one may not be the
    // object bound below, so it gets its updater here.
    if (embedded->getUpdater().getGlobalUIUpdater() == nullptr)
        if (auto* mc = controllerOf (n))
            embedded->setGlobalUIUpdater (mc->getGlobalUIUpdater());

    bind (findObject (getIndex()));
}

int dynamic_base::getIndex() const
{
    // Absent reads as -1: the embedded object, never the host's first one by accident.
    return dataTree.isValid() ? (int) dataTree.getProperty (indexId, -1) : -1;
}

quor::ComplexDataUIBase* dynamic_base::findObject (int index) const
{
    // The host is asked again on each call, so forceRebuild notices when the same index now leads
    // to another object.
    if (index != -1 && parentNode != nullptr && host != nullptr)
        if (auto* object = host->getComplexDataOfType (dataType, index))
            return object;

    return getInternalData();
}

void dynamic_base::bind (quor::ComplexDataUIBase* object)
{
    // Without this, a change in the object the slot has left would still run onComplexDataEvent.
    if (auto* previous = currentlyUsedData.get(); previous != nullptr && previous != object)
        previous->removeEventListener (this);

    if (object != nullptr)
        object->addEventListener (this);

    // Has to be set before updateData, which takes the object from here.
    currentlyUsedData = object;
    updateData();
}

void dynamic_base::setIndex (int index, bool force)
{
    auto* object = findObject (index);

    // Objects are compared, not indices: if the host has nothing at index 3, the embedded object
    // is found, and nothing happens when that is bound already. If the bound object was deleted,
    // the weak reference is null and the slot binds again.
    if (object == currentlyUsedData.get() && ! force)
        return;

    bind (object);
}

void dynamic_base::updateData()
{
    auto* object = currentlyUsedData.get();

    if (object == nullptr)
        return;

    auto* n = parentNode.get();
    auto* mc = controllerOf (n);

    // An updater that is already there stays. The undo manager below is replaced on each call, by
    // null when no controller can be reached.
    if (object->getUpdater().getGlobalUIUpdater() == nullptr && mc != nullptr)
        object->setGlobalUIUpdater (mc->getGlobalUIUpdater());

    object->setUndoManager (mc != nullptr ? mc->getControlUndoManager() : nullptr);

    const sigex::ExternalData view (object);

    // The new view and the ring buffer's property object change in one locked section, so a reader
    // under the read lock sees both or neither.
    underWriteLock (*object, [&]
    {
        dataNode.setExternalData (view, slotIndex);

        // A display buffer gets the property object its writer's class asks for.
        if (auto* ring = dynamic_cast<quor::SimpleRingBuffer*> (object))
            ring->setupPropertyObject();
    });

    // Stands outside the locked section, so source listeners, which may edit the tree as audiofile
    // does, do not lengthen it.
    sourceWatcher.setNewSource (object);
}

void dynamic_base::onComplexDataEvent (EventType type, juce::var)
{
    if (type != EventType::ContentChange && type != EventType::ContentRedirected)
        return;

    // The content of a host's object is not saved in the node. The write comes back through
    // onDataTreeChange, where the equal text prevents a reload and ends the round trip.
    if (currentlyUsedData.get() == getInternalData() && parentNode != nullptr && dataTree.isValid())
        quor::valuetree::Helpers::setProperty (dataTree, embeddedDataId, getInternalData()->toBase64String(), getTreeUndoManager());

    updateData();
}

void dynamic_base::forceRebuild (int type, int)
{
    // The index of the change is ignored, so a holder on index 2 also looks up its object when
    // index 5 has changed. With force off it rebinds only if the lookup gives another object; a
    // slot on its embedded object does not depend on the host.
    if (type == dataType && getIndex() != -1)
        setIndex (getIndex(), false);
}

void dynamic_base::onDataTreeChange (const juce::Identifier& id, const juce::var& value)
{
    if (id == indexId)
    {
        setIndex ((int) value, false);
    }
    else if (id == embeddedDataId && getIndex() == -1)
    {
        const auto text = asEmbeddedText (value.toString());
        auto* embedded = getInternalData();

        // No text keeps the object; the same text again (a write-back of the object's own
        // change) does not reload; a text the object refuses leaves it as it was.
        if (text.isNotEmpty() && text != asEmbeddedText (embedded->toBase64String()))
            embedded->fromBase64String (text);
    }

    // Comes after both branches, so that this holder's own binding is up to date before the others
    // look up theirs.
    if (auto* source = forcedUpdateSource.get())
        source->broadcastForcedUpdate (this, dataType, getIndex());
}

// The argument is ignored, as a slot has one current object. The cast gives null for another
// class, so a slider-pack slot has no table to offer.
quor::Table* dynamic_base::getTable (int) { return dynamic_cast<quor::Table*> (currentlyUsedData.get()); }
quor::SliderPackData* dynamic_base::getSliderPack (int) { return dynamic_cast<quor::SliderPackData*> (currentlyUsedData.get()); }
quor::MultiChannelAudioBuffer* dynamic_base::getAudioFile (int) { return dynamic_cast<quor::MultiChannelAudioBuffer*> (currentlyUsedData.get()); }
quor::FilterDataObject* dynamic_base::getFilterData (int) { return dynamic_cast<quor::FilterDataObject*> (currentlyUsedData.get()); }
quor::SimpleRingBuffer* dynamic_base::getDisplayBuffer (int) { return dynamic_cast<quor::SimpleRingBuffer*> (currentlyUsedData.get()); }

//==============================================================================
/** The data type code of an object class. */
template <typename T>
constexpr int dataTypeOf()
{
    using DataType = sigex::ExternalData::DataType;

    // Testing for the base class gives a subclass the code of its base. A class that matches no
    // branch becomes a display buffer, so a new kind of object needs a branch of its own.
    if constexpr (std::is_base_of_v<quor::Table, T>)                   return (int) DataType::Table;
    else if constexpr (std::is_base_of_v<quor::SliderPackData, T>)     return (int) DataType::SliderPack;
    else if constexpr (std::is_base_of_v<quor::MultiChannelAudioBuffer, T>) return (int) DataType::AudioFile;
    else if constexpr (std::is_base_of_v<quor::FilterDataObject, T>)   return (int) DataType::FilterCoefficients;
    else                                                               return (int) DataType::DisplayBuffer;
}

template <typename T>
dynamicT<T>::dynamicT (data::base& node, int slot)
    : dynamic_base (node, dataTypeOf<T>(), slot),
      internalData (new T())
{
    // Sized before bind, so that the first view given to the data node already describes the final
    // buffer.
    if constexpr (std::is_same_v<T, quor::SimpleRingBuffer>)
        internalData->setRingBufferSize (1, 512); // as processors size theirs

    // The data node holds valid data before the holder is initialised.
    bind (internalData.get());
}

// internalData is released before the base destructor runs, and getInternalData is pure virtual by
// then, so ~dynamic_base must not ask for the embedded object.
template <typename T>
dynamicT<T>::~dynamicT() = default;

// These match the extern template declarations in the header; a new object class needs a line in
// both places, or its holder will not link.
template class dynamicT<quor::SampleLookupTable>;
template class dynamicT<quor::SliderPackData>;
template class dynamicT<quor::MultiChannelAudioBuffer>;
template class dynamicT<quor::FilterDataObject>;
template class dynamicT<quor::SimpleRingBuffer>;
} // namespace data::pimpl

namespace data::dynamic
{
//==============================================================================
sliderpack::sliderpack (data::base& node, int slot) : dynamicT (node, slot)
{
    // The base has bound the pack by now, but there is no node yet, so an event caused by this
    // writes nothing into a tree.
    internalData->setNumSliders (16);
}

void sliderpack::initialise (NodeBase* n)
{
    dynamic_base::initialise (n);

    if (! dataTree.isValid())
        return;

    // A count of 16.7 gives 16 sliders, while 0 or a value that is not a number fails the
    // comparisons and changes nothing. The pack bound at that moment is resized, which can be the
    // host's.
    sliderAmountListener.setCallback (dataTree, { numParametersId }, quor::valuetree::AsyncMode::Synchronously,
                                      [this] (juce::Identifier, juce::var v)
    {
        // The count of a network file is text; parser_text reads it, as JUCE's reader would
        // sum an exponent's digits in an int.
        const auto count = quor::parser_text::toDouble (v);

        // A count past what a pack can hold is refused before it is turned into an int.
        if (auto* pack = dynamic_cast<quor::SliderPackData*> (currentlyUsedData.get()))
            if (count >= 1.0 && count <= (double) quor::SliderPackData::maxSliders)
                pack->setNumSliders ((int) count);
    });
}

//==============================================================================
audiofile::audiofile (data::base& node, int slot) : dynamicT (node, slot)
{
}

audiofile::~audiofile()
{
    sourceWatcher.removeSourceListener (this);
}

void audiofile::initialise (NodeBase* n)
{
    // Files load through the controller's pool; the sample-map and SFZ loaders come with
    // the sampler.
    if (auto* mc = controllerOf (n))
        internalData->setProvider (new quor::PooledAudioFileDataProvider (mc));

    // Registered while initialised is still false: the notification from the binding below is
    // ignored and cannot replace the stored MinValue and MaxValue with the buffer's own range.
    sourceWatcher.addSourceListener (this);
    dynamic_base::initialise (n);
    initialised = true;

    if (! dataTree.isValid())
        return;

    rangeListener.setCallback (dataTree, { ids::MinValue, ids::MaxValue }, quor::valuetree::AsyncMode::Synchronously,
                               [this] (juce::Identifier, juce::var) { onRangeChange(); });
}

void audiofile::onRangeChange()
{
    // Missing properties read as 0. A stored 2000 to 1000 becomes 2000 to 2000, and equal ends
    // count as no range, so the buffer keeps the one it has.
    const int min = (int) dataTree.getProperty (ids::MinValue, 0);
    const int max = juce::jmax (min, (int) dataTree.getProperty (ids::MaxValue, 0));

    if (min == max)
        return;

    if (auto* buffer = dynamic_cast<quor::MultiChannelAudioBuffer*> (currentlyUsedData.get()))
        buffer->setRange ({ min, max });
}

void audiofile::sourceHasChanged (quor::ComplexDataUIBase*, quor::ComplexDataUIBase* newData)
{
    if (! initialised || ! dataTree.isValid())
        return;

    if (auto* buffer = dynamic_cast<quor::MultiChannelAudioBuffer*> (newData))
    {
        // After setup the buffer leads: its range replaces the stored one whenever another buffer
        // is bound or its content changes.
        const auto range = buffer->getCurrentRange();
        auto* um = buffer->getUndoManager (true);
        dataTree.setProperty (ids::MinValue, range.getStart(), um);
        dataTree.setProperty (ids::MaxValue, range.getEnd(), um);
    }
}

void audiofile::onComplexDataEvent (EventType type, juce::var value)
{
    // The base saves the embedded content and renews the view before the range is stored.
    dynamic_base::onComplexDataEvent (type, value);

    if (type != EventType::DisplayIndex)
        sourceHasChanged (nullptr, currentlyUsedData.get());
}

//==============================================================================
displaybuffer::displaybuffer (data::base& node, int slot) : dynamicT (node, slot)
{
}

void displaybuffer::initialise (NodeBase* n)
{
    dynamic_base::initialise (n);

    // Has to follow the base call, whose binding runs setupPropertyObject; the ids to watch are
    // read from the ring buffer prepared there.
    auto* ring = dynamic_cast<quor::SimpleRingBuffer*> (currentlyUsedData.get());

    if (! dataTree.isValid() || ring == nullptr || ring->getPropertyObject() == nullptr)
        return;

    // The watched ids stay those of the buffer bound now, but the values go to whichever buffer is
    // bound when a property changes.
    propertyListener.setCallback (dataTree, ring->getPropertyIds(), quor::valuetree::AsyncMode::Synchronously,
                                  [this] (juce::Identifier id, juce::var v)
    {
        if (v.isVoid())
            return;

        if (auto* current = dynamic_cast<quor::SimpleRingBuffer*> (currentlyUsedData.get()))
            current->setProperty (id, v);
    });
}
} // namespace data::dynamic

namespace data
{
std::unique_ptr<pimpl::dynamic_base> createDataHolder (data::base& node, int dataType, int slotIndex)
{
    using DataType = sigex::ExternalData::DataType;

    switch ((DataType) dataType)
    {
        case DataType::Table:              return std::make_unique<dynamic::table> (node, slotIndex);
        case DataType::SliderPack:         return std::make_unique<dynamic::sliderpack> (node, slotIndex);
        case DataType::AudioFile:          return std::make_unique<dynamic::audiofile> (node, slotIndex);
        case DataType::FilterCoefficients: return std::make_unique<dynamic::filter> (node, slotIndex);
        case DataType::DisplayBuffer:      return std::make_unique<dynamic::displaybuffer> (node, slotIndex);
        // Values outside the enum also end here, so a caller has to check for null before it calls
        // initialise.
        default:                           return nullptr;
    }
}
} // namespace data

} // namespace nodeflow
