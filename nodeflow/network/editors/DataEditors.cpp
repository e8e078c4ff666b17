/*
 * Builds the editor component for a node's data slot, chosen by the holder's data type and by
 * whether a drag source is wanted. createEditorForHolder makes that choice and returns null for a
 * missing holder or a type without an editor, so callers must test the result. editor_base stays
 * registered with the holder's source watcher for as long as it lives.
 */
#include "nodeflow/network/editors/DataEditors.h"

#include "nodeflow/data/ExternalData.h"

namespace nodeflow::data::ui::pimpl
{

editor_base::editor_base (data::pimpl::dynamic_base* holder, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<data::pimpl::dynamic_base> (holder, updater)
{
    if (holder != nullptr)
        holder->getSourceWatcher().addSourceListener (this);
}

editor_base::~editor_base()
{
    // Undoes the constructor's registration, so the watcher keeps no pointer to a destroyed
    // editor. The test covers an editor built without a holder.
    if (auto* holder = getObject())
        holder->getSourceWatcher().removeSourceListener (this);
}

juce::String editor_base::getDataTypeText (int dataType)
{
    return sigex::ExternalData::getDataTypeName (dataType);
}

juce::String editor_base::getButtonName (data::pimpl::dynamic_base* holder)
{
    const auto* data = holder != nullptr ? holder->getCurrentlyUsedData() : nullptr;
    return getDataTypeText (sigex::ExternalData::getDataTypeOf (data)).toLowerCase();
}

juce::Component* embedded_component<ring_buffer_display>::create (quor::ComplexDataUIBase* data)
{
    auto* ring = dynamic_cast<quor::SimpleRingBuffer*> (data);
    auto* properties = ring != nullptr ? ring->getPropertyObject() : nullptr;

    if (properties == nullptr)
        return nullptr;

    // Owned here until it proves to be a component: if the cast fails, the editor is deleted on
    // return and the caller gets null.
    std::unique_ptr<quor::ComplexDataUIBase::EditorBase> display (properties->createEditor());

    if (auto* component = dynamic_cast<juce::Component*> (display.get()))
    {
        display.release();
        return component;
    }

    return nullptr;
}

juce::Component* createEditorForHolder (data::pimpl::dynamic_base* holder, quor::PooledUIUpdater* updater, bool addDragger)
{
    using Type = sigex::ExternalData::DataType;

    if (holder == nullptr)
        return nullptr;

    switch ((Type) holder->getDataType())
    {
        case Type::Table:
            // The two branches create different classes, so one pointer is cast to give the
            // conditional a common type.
            return addDragger ? (juce::Component*) new table_editor_with_mod (updater, holder) : new table_editor (updater, holder);
        case Type::SliderPack:
            return addDragger ? (juce::Component*) new sliderpack_editor_with_mod (updater, holder) : new sliderpack_editor (updater, holder);
        case Type::AudioFile:
            return addDragger ? (juce::Component*) new audiofile_editor_with_mod (updater, holder) : new audiofile_editor (updater, holder);
        case Type::FilterCoefficients:
            // The filter editor is created in one form, so addDragger has no effect here.
            return new filter_editor (updater, holder);
        case Type::DisplayBuffer:
            return addDragger ? (juce::Component*) new displaybuffer_editor_with_mod (updater, holder) : new displaybuffer_editor (updater, holder);
        case Type::numDataTypes:
        case Type::ConstantLookUp:
        default:
            return nullptr;
    }
}

} // namespace nodeflow::data::ui::pimpl
