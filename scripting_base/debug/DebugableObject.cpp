/*
 * Clears the weak-reference master on destruction, so tools holding the object read null
 * afterwards, and supplies an empty, left-aligned, word-wrapped default description.
 */
#include "scripting_base/debug/DebugableObject.h"

namespace quor
{

DebugableObjectBase::~DebugableObjectBase()
{
    masterReference.clear();
}

juce::AttributedString DebugableObjectBase::getDescription() const
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::left);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setReadingDirection (juce::AttributedString::natural);
    return s;
}

} // namespace quor
