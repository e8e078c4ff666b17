#pragma once

#include "nodeflow/data/ExternalData.h"
#include "scripting/content/ScriptComponent.h"
#include "tools/complex_data/ComplexDataUIBase.h"

namespace quor
{

class Processor;

/** Base of the components that edit a complex data object instead of one value (the
    table; the slider pack and audio waveform follow it). It owns a data object of its
    type and decides which object it shows ("bound data"):

    - a holder chosen by registerAtParent or referToData (a module, or another complex
      data component), asked for its object at the slot property;
    - else the module named by "processorId", when it holds complex data, at the slot;
    - else its own object.

    A holder without that slot leaves the component without data: there is no fall back to
    the own object then. Holders and the bound object are held weakly; a dead one is never
    used (the next resolution falls back). After every change of the holder, of
    "processorId" or of the slot property through handlePropertyChange, the binding is
    computed again and, when the object changed, the source listeners (the widgets) hear
    (previous, new) once. A value written straight into the property tree does not rebind.

    As a data holder the component offers its bound object, for its own type only, at any
    index. Its saved "Control" tree carries the bound object's text form as "data".

    Threads: the scripting and message threads (as ScriptComponent). The data objects guard
    their content with their own locks.
*/
class ComplexDataScriptComponent : public ScriptComponent,
                                   public sigex::ExternalDataHolder,
                                   public ComplexDataUIUpdaterBase::EventListener
{
public:
    using DataType = sigex::ExternalData::DataType;

    ~ComplexDataScriptComponent() override;

    DataType getDataType() const noexcept { return dataType; }

    /** The object every read and write of the component goes to (may be null). */
    ComplexDataUIBase* getBoundData() const { return boundData.get(); }
    ComplexDataUIBase* getOwnData() const { return ownData.get(); }

    /** The position of the property that selects the holder's slot. */
    virtual int getSlotPropertyIndex() const = 0;

    /** Offers the own object to the owning module at the slot (it must hold dynamic data),
        binds the component to it through the module and returns a script data object for
        that slot; a void var (nothing changed) for any other module. */
    juce::var registerAtParent (int slot);

    /** A script data object (its holder and slot), another complex data component (what it
        shows), or -1 (back to "processorId" or the own object). Anything else: nothing. */
    void referToData (const juce::var& source);

    /** Recomputes the bound object and tells the listeners (see the class comment). */
    void rebindData();

    void addSourceListener (ComplexDataUIBase::SourceListener* l) { sourceNotifier.addSourceListener (l); }
    void removeSourceListener (ComplexDataUIBase::SourceListener* l) { sourceNotifier.removeSourceListener (l); }

    // ScriptComponent
    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& controlTree) override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                               juce::NotificationType notification) override;
    void hideUnusedProperties() override;

    // sigex::ExternalDataHolder: the bound object, for the own type at any index
    int getNumDataObjects (int type) const override { return type == (int) dataType ? 1 : 0; }
    Table* getTable (int index) override;
    SliderPackData* getSliderPack (int index) override;
    MultiChannelAudioBuffer* getAudioFile (int index) override;
    FilterDataObject* getFilterData (int) override { return nullptr; }
    SimpleRingBuffer* getDisplayBuffer (int) override { return nullptr; }

    // ComplexDataUIUpdaterBase::EventListener: the table ignores the events.
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType, juce::var) override {}

    /** The module the component is connected to: the chosen holder module, else the module
        processorId names (none without one). */
    Processor* getConnectedModule() const;

protected:
    ComplexDataScriptComponent (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                                const juce::Identifier& name, int x, int y, DataType type);

    /** The bound object for the type (none for another type), stored as the bound data. */
    ComplexDataUIBase* resolveBoundData (DataType type);

    /** The data holder the binding asks: the chosen holder, else the processorId module. */
    sigex::ExternalDataHolder* findHolder() const;

private:
    void setChosenHolder (Processor* module, ComplexDataScriptComponent* component);

    const DataType dataType;
    ComplexDataUIBase::Ptr ownData;
    juce::WeakReference<ComplexDataUIBase> boundData;

    // At most one of the two is set; both empty: no holder chosen.
    juce::WeakReference<Processor> holderModule;
    juce::WeakReference<ScriptComponent> holderComponent;

    ComplexDataUIBase::SourceChangeNotifier sourceNotifier;
};

} // namespace quor
