/*
 * Gives a script component a complex data object of its own and lets it show the data of another
 * holder instead. A component or module chosen by script comes first, then the module named by the
 * processorId property; without a holder the component's own object is used. Changes of holder or
 * slot end in rebindData(), which moves the event listener and the source notifier to the object
 * found. Saving and loading work on boundData, the object resolved last, which may belong to
 * another holder.
 */
#include "scripting/content/ComplexDataScriptComponent.h"

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/ProcessorWithExternalData.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptComplexData.h"
#include "tools/complex_data/FilterDataObject.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/complex_data/SimpleRingBuffer.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"

namespace quor
{

namespace
{
// The caller takes ownership of the new object. A type outside the list gives null, so ownData has
// to be tested before use.
ComplexDataUIBase* createOwnData (sigex::ExternalData::DataType type)
{
    using T = sigex::ExternalData::DataType;

    switch (type)
    {
        case T::Table:              return new SampleLookupTable();
        case T::SliderPack:         return new SliderPackData();
        case T::AudioFile:          return new MultiChannelAudioBuffer();
        case T::FilterCoefficients: return new FilterDataObject();
        case T::DisplayBuffer:      return new SimpleRingBuffer();
        default:                    return nullptr;
    }
}
} // namespace

ComplexDataScriptComponent::ComplexDataScriptComponent (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                                                        const juce::Identifier& componentName, int newX, int newY, DataType type)
    : ScriptComponent (owner, c, componentName, newX, newY),
      dataType (type),
      ownData (createOwnData (type))
{
    // Without a module or main controller the component still has its data object, but that object
    // gets no updater and no undo manager.
    auto* module = api_owner::asProcessor (owner);
    auto* mc = module != nullptr ? module->getMainController() : nullptr;

    if (ownData != nullptr && mc != nullptr)
    {
        // The updater keeps the first one it is given, under its own lock.
        ownData->setGlobalUIUpdater (mc->getGlobalUIUpdater());

        ownData->setUndoManager (mc->getControlUndoManager());
    }
}

ComplexDataScriptComponent::~ComplexDataScriptComponent()
{
    // The bound object can belong to another holder and outlive this component, so the listener
    // must be removed or a later event would reach a destroyed object.
    if (auto* d = boundData.get())
        d->removeEventListener (this);
}

void ComplexDataScriptComponent::hideUnusedProperties()
{
    // Not the base's list: a data editor is never a host parameter nor a macro target.
    for (auto index : { macroControl, parameterId, linkedTo, isMetaParameter, isPluginParameter, pluginParameterName, automationID })
        hidePropertyId (getIdFor (index));
}

//==============================================================================
// Binding

Processor* ComplexDataScriptComponent::getConnectedModule() const
{
    // A module chosen by script hides the processorId property: while it exists, editing that
    // property does not change the module found.
    if (auto* module = holderModule.get())
        return module;

    const auto id = getPropertyValueAt (processorId).toString().trim();
    auto* self = api_owner::asProcessor (getOwnerProcessor());

    if (id.isEmpty() || self == nullptr || self->getMainController() == nullptr)
        return nullptr;

    return findProcessorWithId (self->getMainController()->getMainSynthChain(), id);
}

sigex::ExternalDataHolder* ComplexDataScriptComponent::findHolder() const
{
    // A chosen component is asked before any module, so the processorId property counts only when
    // neither kind of holder was chosen.
    if (auto* component = dynamic_cast<ComplexDataScriptComponent*> (holderComponent.get()))
        return component;

    return dynamic_cast<sigex::ExternalDataHolder*> (getConnectedModule());
}

// Searches for the holder afresh on each call and stores the result in boundData, but leaves the
// listeners alone. A type other than the component's own gives null and keeps boundData as it was.
ComplexDataUIBase* ComplexDataScriptComponent::resolveBoundData (DataType type)
{
    if (type != dataType)
        return nullptr;

    auto* holder = findHolder();

    if (holder == nullptr || holder == this)
        boundData = ownData.get();
    else
        boundData = holder->getComplexDataOfType ((int) dataType, (int) getPropertyValueAt (getSlotPropertyIndex()));

    return boundData.get();
}

void ComplexDataScriptComponent::rebindData()
{
    // The previous object must be released first, because resolveBoundData() overwrites boundData
    // and the old object would otherwise keep its listener.
    if (auto* previous = boundData.get())
        previous->removeEventListener (this);

    auto* data = resolveBoundData (dataType);

    if (data != nullptr)
        data->addEventListener (this);

    // The notifier is also told when nothing was found, so it does not stay with the previous
    // source.
    sourceNotifier.setNewSource (data);
}

// Both members are written together, and callers pass null for at least one of them, so a chosen
// module and a chosen component do not coexist. Nothing is bound here; callers follow up with
// rebindData().
void ComplexDataScriptComponent::setChosenHolder (Processor* module, ComplexDataScriptComponent* component)
{
    holderModule = module;
    holderComponent = component;
}

// Places the component's own object in a slot of the script's module, then binds to it through
// that module like any other user of the slot. A module that cannot hold dynamic data gives a void
// value and changes nothing.
juce::var ComplexDataScriptComponent::registerAtParent (int slot)
{
    auto* owner = getOwnerProcessor();
    auto* module = api_owner::asProcessor (owner);
    auto* dynamicHolder = dynamic_cast<ProcessorWithDynamicExternalData*> (module);

    if (dynamicHolder == nullptr || ownData == nullptr)
        return {};

    setChosenHolder (module, nullptr);
    dynamicHolder->setDataObject ((int) dataType, slot, ownData.get());
    // The object and the slot number must be in place before rebindData(), which reads the index
    // back from this property and asks the module for the object there.
    setPropertyValue (getSlotPropertyIndex(), slot, juce::sendNotification);
    rebindData();

    // Filter coefficients and display buffers are registered as well, but the script gets a void
    // value for them.
    switch (dataType)
    {
        case DataType::Table:      return juce::var (new ScriptingObjects::ScriptTableData (owner, slot));
        case DataType::SliderPack: return juce::var (new ScriptingObjects::ScriptSliderPackData (owner, slot));
        case DataType::AudioFile:  return juce::var (new ScriptingObjects::ScriptAudioFile (owner, slot));
        default:                   return {};
    }
}

void ComplexDataScriptComponent::referToData (const juce::var& source)
{
    // A source of another data type still binds its holder (the mismatch is not reported).
    if (auto* dataObject = dynamic_cast<ScriptingObjects::ScriptComplexDataReferenceBase*> (source.getObject()))
    {
        // The holder is set before the slot, because handlePropertyChange() rebinds at once and
        // would otherwise look up the new slot in the old holder.
        setChosenHolder (dataObject->getHolderModule(), nullptr);
        handlePropertyChange (getIdFor (getSlotPropertyIndex()), dataObject->getDataIndex(), juce::sendNotification);
        rebindData();
        return;
    }

    if (auto* other = dynamic_cast<ComplexDataScriptComponent*> (source.getObject()))
    {
        // Referring to itself clears the chosen holder, which avoids a component that is its own
        // source.
        setChosenHolder (nullptr, other != this ? other : nullptr);
        rebindData();
        return;
    }

    // Only an integer -1 drops the chosen holder, after which a module named by processorId
    // applies again. Any other value that reaches this point leaves the binding as it is.
    if ((source.isInt() || source.isInt64()) && (juce::int64) source == -1)
    {
        setChosenHolder (nullptr, nullptr);
        rebindData();
    }
}

void ComplexDataScriptComponent::handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                                                       juce::NotificationType notification)
{
    // The base handles the new value first, since rebindData() reads the processor and slot
    // properties back.
    ScriptComponent::handlePropertyChange (id, newValue, notification);

    if (id == getIdFor (processorId) || id == getIdFor (getSlotPropertyIndex()))
        rebindData();
}

juce::StringArray ComplexDataScriptComponent::getPropertyOptions (const juce::Identifier& id) const
{
    if (id != getIdFor (processorId))
        return ScriptComponent::getPropertyOptions (id);

    juce::StringArray options;
    auto* self = api_owner::asProcessor (getOwnerProcessor());

    if (self == nullptr || self->getMainController() == nullptr)
        return options;

    auto* root = self->getMainController()->getMainSynthChain();

    // Offers only modules that hold at least one object of this component's data type. A module
    // that is not found or is no data holder fails the cast and is skipped.
    for (const auto& candidate : getAllProcessorIds (self))
        if (auto* holder = dynamic_cast<sigex::ExternalDataHolder*> (findProcessorWithId (root, candidate)))
            if (holder->getNumDataObjects ((int) dataType) > 0)
                options.add (candidate);

    return options;
}

//==============================================================================
// Holder

Table* ComplexDataScriptComponent::getTable (int)
{
    // The index argument is ignored here and in the two getters below; the slot comes from the
    // component's property. A component of another data type gives null.
    return dynamic_cast<Table*> (resolveBoundData (DataType::Table));
}

SliderPackData* ComplexDataScriptComponent::getSliderPack (int)
{
    return dynamic_cast<SliderPackData*> (resolveBoundData (DataType::SliderPack));
}

MultiChannelAudioBuffer* ComplexDataScriptComponent::getAudioFile (int)
{
    return dynamic_cast<MultiChannelAudioBuffer*> (resolveBoundData (DataType::AudioFile));
}

//==============================================================================
// State

juce::ValueTree ComplexDataScriptComponent::saveToValueTree() const
{
    auto v = ScriptComponent::saveToValueTree();

    // With nothing bound the state has no "data" property.
    if (auto* data = boundData.get())
        v.setProperty ("data", data->toBase64String(), nullptr);

    return v;
}

void ComplexDataScriptComponent::loadFromValueTree (const juce::ValueTree& controlTree)
{
    // boundData is read only after the base has loaded, so the text goes to the object bound by
    // then, even if loading the properties changed the binding.
    ScriptComponent::loadFromValueTree (controlTree);

    // A state without "data" hands the empty text on (a table resets to its default).
    if (auto* data = boundData.get())
        data->fromBase64String (controlTree.getProperty ("data", juce::String()).toString());
}

} // namespace quor
