#pragma once

#include "nodeflow/data/ForcedUpdate.h"
#include "nodeflow/data/NodeDataBase.h"
#include "tools/complex_data/ComplexDataUIBase.h"
#include "tools/complex_data/FilterDataObject.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/complex_data/SimpleRingBuffer.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"
#include "tools/valuetree/ValueTreeListeners.h"

namespace nodeflow
{
class NodeBase;

namespace data::pimpl
{
/** What a node's data wrapper asks of the object that provides its complex data. */
struct base
{
    virtual ~base() = default;

    /** Binds to the node that owns the holder (nothing here). */
    virtual void initialise (NodeBase*) {}
};

/** The holder of one complex data slot of a node: it decides which object the slot uses
    and hands that object's view to the node's processing object (the data node).

    The slot uses either the object embedded in the holder (made with it, saved as text in
    the node's tree) or an object of the network's host, chosen by the slot's "Index" in
    the node tree: "ComplexData" / <type>s / <type> (in slot order) with "Index" (-1: the
    embedded object) and "EmbeddedData" (the embedded object's text; the integer -1 or the
    text "-1" stand for none). A missing "Index" reads as -1, so a slot never binds the
    host's first object by accident. An index for which the host has no object, a network
    without host and a holder without node all bind the embedded object.

    Both directions are kept in step: a content change of the embedded object is written
    into "EmbeddedData" (with the network's undo manager), a new "EmbeddedData" text is
    restored into the embedded object unless it already holds that text, a new "Index"
    binds another object. When the host can force updates, each change tells the other
    holders of the host to rebind theirs.

    Thread contract: tree changes reach the holder synchronously on the thread that edits
    the network; content events come from the bound object's event channel (at once or
    later on the message thread). The data node receives a new view only under the
    object's write lock, so processing, which reads under the read lock, never sees half a
    binding.
*/
class dynamic_base : public base,
                     public sigex::ExternalDataHolder,
                     public sigex::ExternalDataHolderWithForcedUpdate::ForcedUpdateListener,
                     public quor::ComplexDataUIUpdaterBase::EventListener
{
public:
    using EventType = quor::ComplexDataUIUpdaterBase::EventType;

    dynamic_base (data::base& dataNode, int dataType, int slotIndex);
    ~dynamic_base() override;

    /** Binds the holder to its node, the node's tree element of the slot and the host. */
    void initialise (NodeBase* node) override;

    /** The embedded object. */
    virtual quor::ComplexDataUIBase* getInternalData() const = 0;

    /** "Index" of the slot's tree element; -1 when it is absent or there is no element. */
    int getIndex() const;

    /** Binds the object for the index (unless it is bound already and force is off). */
    void setIndex (int index, bool force);

    /** Hands the currently used object to the data node again. */
    void updateData();

    void onComplexDataEvent (EventType type, juce::var value) override;
    void forceRebuild (int dataType, int index) override;

    quor::ComplexDataUIBase* getCurrentlyUsedData() const noexcept { return currentlyUsedData.get(); }
    int getDataType() const noexcept { return dataType; }
    int getSlotIndex() const noexcept { return slotIndex; }
    juce::ValueTree getDataTree() const { return dataTree; }

    /** The node the holder was bound to; null before binding or once the node is gone. */
    NodeBase* getParentNode() const { return parentNode.get(); }

    /** Editors that show the slot follow its object through this notifier. */
    quor::ComplexDataUIBase::SourceChangeNotifier& getSourceWatcher() noexcept { return sourceWatcher; }

    // sigex::ExternalDataHolder: one object of the holder's own type, the current one.
    int getNumDataObjects (int type) const override { return type == dataType ? 1 : 0; }
    quor::Table* getTable (int) override;
    quor::SliderPackData* getSliderPack (int) override;
    quor::MultiChannelAudioBuffer* getAudioFile (int) override;
    quor::FilterDataObject* getFilterData (int) override;
    quor::SimpleRingBuffer* getDisplayBuffer (int) override;

protected:
    /** The object the index names: the host's, else the embedded one. */
    quor::ComplexDataUIBase* findObject (int index) const;

    /** Makes the object the currently used one and hands it to the data node. */
    void bind (quor::ComplexDataUIBase* object);

    juce::WeakReference<NodeBase> parentNode;
    data::base& dataNode;
    juce::WeakReference<quor::ComplexDataUIBase> currentlyUsedData; // a host's object may go first
    quor::ComplexDataUIBase::SourceChangeNotifier sourceWatcher;
    juce::WeakReference<sigex::ExternalDataHolderWithForcedUpdate> forcedUpdateSource;
    sigex::ExternalDataHolder* host = nullptr;
    const int dataType;
    const int slotIndex;
    juce::ValueTree dataTree;
    quor::valuetree::PropertyListener dataListener;

private:
    void onDataTreeChange (const juce::Identifier& id, const juce::var& value);
    juce::UndoManager* getTreeUndoManager() const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_base)
    JUCE_DECLARE_NON_COPYABLE (dynamic_base)
};

/** A holder that owns its embedded object of type T (shared with whoever takes a
    reference to it), bound and handed to the data node at construction. */
template <typename T>
class dynamicT : public dynamic_base
{
public:
    dynamicT (data::base& dataNode, int slotIndex);
    ~dynamicT() override;

    quor::ComplexDataUIBase* getInternalData() const override { return internalData.get(); }
    T* getEmbedded() const noexcept { return internalData.get(); }

protected:
    juce::ReferenceCountedObjectPtr<T> internalData;
};

extern template class dynamicT<quor::SampleLookupTable>;
extern template class dynamicT<quor::SliderPackData>;
extern template class dynamicT<quor::MultiChannelAudioBuffer>;
extern template class dynamicT<quor::FilterDataObject>;
extern template class dynamicT<quor::SimpleRingBuffer>;
} // namespace data::pimpl

namespace data::dynamic
{
using table = pimpl::dynamicT<quor::SampleLookupTable>;
using filter = pimpl::dynamicT<quor::FilterDataObject>;

/** A slider-pack slot: the embedded pack starts with 16 sliders and follows
    "NumParameters" (counts below 1, or past the pack's limit, are ignored). */
class sliderpack : public pimpl::dynamicT<quor::SliderPackData>
{
public:
    sliderpack (data::base& dataNode, int slotIndex);
    void initialise (NodeBase* node) override;

private:
    quor::valuetree::PropertyListener sliderAmountListener;
};

/** An audio-file slot: follows "MinValue" and "MaxValue" (the sample range of the bound
    buffer, applied only when it is a real range inside the buffer) and writes the range
    back when the bound buffer changes. */
class audiofile : public pimpl::dynamicT<quor::MultiChannelAudioBuffer>,
                  public quor::ComplexDataUIBase::SourceListener
{
public:
    audiofile (data::base& dataNode, int slotIndex);
    ~audiofile() override;

    void initialise (NodeBase* node) override;
    void sourceHasChanged (quor::ComplexDataUIBase* oldData, quor::ComplexDataUIBase* newData) override;
    void onComplexDataEvent (EventType type, juce::var value) override;

private:
    void onRangeChange();

    bool initialised = false;
    quor::valuetree::PropertyListener rangeListener;
};

/** A display-buffer slot: the ring buffer's display properties stored in the slot's tree
    element reach the ring buffer used at that moment (void values are not passed). */
class displaybuffer : public pimpl::dynamicT<quor::SimpleRingBuffer>
{
public:
    displaybuffer (data::base& dataNode, int slotIndex);
    void initialise (NodeBase* node) override;

private:
    quor::valuetree::PropertyListener propertyListener;
};
} // namespace data::dynamic

namespace data
{
/** A new holder of the type's kind for the slot (null for an unknown type). */
std::unique_ptr<pimpl::dynamic_base> createDataHolder (data::base& dataNode, int dataType, int slotIndex);
} // namespace data

} // namespace nodeflow
