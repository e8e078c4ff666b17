#include "tools/complex_data/ComplexDataEditors.h"

#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"

namespace quor
{

ComplexDataEditorComponent::~ComplexDataEditorComponent()
{
    setLookAndFeel (nullptr);
}

void ComplexDataEditorComponent::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    data = newData;
    repaint();
}

TableEditor::TableEditor (juce::UndoManager* um, Table* table) : undoManager (um)
{
    setComplexDataUIBase (table);
}

SliderPack::SliderPack (SliderPackData* sliders)
{
    setComplexDataUIBase (sliders);
}

FilterGraph::FilterGraph (int numFilters) : numFilterBands (juce::jmax (0, numFilters)) {}

} // namespace quor
