#include "tools/complex_data/ComplexDataEditors.h"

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

} // namespace quor
