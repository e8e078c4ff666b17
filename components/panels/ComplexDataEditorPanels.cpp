/*
 * Supplies the content and the selector entries for panels that show a processor's data editor or
 * a modulator's plotter. For data editors, the processor list, the index list and the bounds check
 * all use getNumDataObjects with the same dataType, so what the selectors offer agrees with what
 * createContentFor accepts. The kind of editor then follows from the class of the data object, not
 * from the type number. Both createContentFor methods hand the new component to the caller, who
 * owns it.
 */
#include "components/panels/ComplexDataEditorPanels.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Modulation.h"
#include "core/processors/ProcessorWithExternalData.h"
#include "core/processors/TimeModulation.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/complex_data/Plotter.h"
#include "tools/complex_data/SimpleRingBuffer.h"
#include "tools/complex_data/SliderPack.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"
#include "tools/complex_data/TableEditor.h"

namespace quor
{

ComplexDataEditorPanel::ComplexDataEditorPanel (FloatingTile* parent, int type)
    : PanelWithProcessorConnection (parent), dataType (type)
{
}

juce::String ComplexDataEditorPanel::getDataTypeName (int type)
{
    // The position is the type number, so the empty name at 5 must stay to keep ConstantLookup at
    // 6. -1 and 7 fail the bounds test.
    static const char* const names[] = { "Table", "SliderPack", "AudioFile", "Filter", "DisplayBuffer", "", "ConstantLookup" };
    return juce::isPositiveAndBelow (type, (int) std::size (names)) ? juce::String (names[type]) : juce::String();
}

juce::Component* ComplexDataEditorPanel::createContentFor (int index)
{
    auto* holder = dynamic_cast<ProcessorWithExternalData*> (getConnectedProcessor());

    // The cast also gives null when no processor is connected, so that case ends here too. The
    // index is checked before the data object is fetched.
    if (holder == nullptr || ! juce::isPositiveAndBelow (index, holder->getNumDataObjects (dataType)))
        return nullptr;

    auto* data = holder->getComplexDataOfType (dataType, index);
    std::unique_ptr<juce::Component> editor;

    // The first matching class decides. A ring buffer's editor is made by its property object, so
    // a ring buffer without one gets no editor, and data that matches no branch leaves the editor
    // null.
    if (auto* table = dynamic_cast<Table*> (data))
        editor = std::make_unique<TableEditor> (getMainController() != nullptr ? getMainController()->getControlUndoManager() : nullptr, table);
    else if (auto* pack = dynamic_cast<SliderPackData*> (data))
        editor = std::make_unique<SliderPack> (pack);
    else if (auto* audio = dynamic_cast<MultiChannelAudioBuffer*> (data))
        editor.reset (dynamic_cast<juce::Component*> (audio->createEditor()));
    else if (auto* ring = dynamic_cast<SimpleRingBuffer*> (data); ring != nullptr && ring->getPropertyObject() != nullptr)
        editor.reset (dynamic_cast<juce::Component*> (ring->getPropertyObject()->createEditor()));

    // Binds the data to those editors that have this interface. With no editor the cast gives null
    // and the step is skipped.
    if (auto* e = dynamic_cast<ComplexDataUIBase::EditorBase*> (editor.get()))
        e->setComplexDataUIBase (data);

    return editor.release();
}

void ComplexDataEditorPanel::listConnectableProcessors (juce::StringArray& ids)
{
    if (auto* root = getRootProcessor())
    {
        ProcessorTypeIterator<Processor> it (root);

        while (auto* p = it.getNext())
            if (auto* holder = dynamic_cast<ProcessorWithExternalData*> (p); holder != nullptr && holder->getNumDataObjects (dataType) > 0)
                ids.add (p->getId());
    }
}

void ComplexDataEditorPanel::listIndexes (juce::StringArray& indexList)
{
    // Labels count from 1 while createContentFor counts from 0: three slider packs give
    // SliderPack1 to SliderPack3 for indexes 0 to 2.
    if (auto* holder = dynamic_cast<ProcessorWithExternalData*> (getConnectedProcessor()))
        for (int i = 1; i <= holder->getNumDataObjects (dataType); ++i)
            indexList.add (getDataTypeName (dataType) + juce::String (i));
}

//==============================================================================
PlotterPanel::PlotterPanel (FloatingTile* parent) : PanelWithProcessorConnection (parent)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0x00000000));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0xFFFFFFFF));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0x88FFFFFF));
    setDefaultColour (ColourHolder::itemColour2, juce::Colour (0x44FFFFFF));
    setDefaultColour (ColourHolder::itemColour3, juce::Colour (0x00FFFFFF));
}

juce::Component* PlotterPanel::createContentFor (int)
{
    auto* mc = getMainController();
    // Made before the connection is looked at, so this method returns a plotter even when no
    // modulator is connected.
    auto plotter = std::make_unique<Plotter> (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr);

    if (auto* mod = dynamic_cast<Modulation*> (getConnectedProcessor()))
    {
        // The modulator gets a plain pointer, while ownership leaves through release() below. The
        // colours and the font are read once here, so this plotter keeps them until they are set
        // on it again.
        mod->setPlotter (plotter.get());
        plotter->setColour (Plotter::plotterBackgroundColour, getColour (ColourHolder::bgColour));
        plotter->setColour (Plotter::upperFillColour, getColour (ColourHolder::itemColour1));
        plotter->setColour (Plotter::lowerFillColour, getColour (ColourHolder::itemColour2));
        plotter->setColour (0x10, getColour (ColourHolder::itemColour3));
        plotter->setColour (Plotter::plotterTextColour, getColour (ColourHolder::textColour));
        plotter->setFont (getFont());
    }

    return plotter.release();
}

void PlotterPanel::listConnectableProcessors (juce::StringArray& ids)
{
    if (auto* root = getRootProcessor())
    {
        ProcessorTypeIterator<Processor> it (root);

        while (auto* p = it.getNext())
            if (dynamic_cast<TimeModulation*> (p) != nullptr)
                ids.add (p->getId());
    }
}

} // namespace quor
