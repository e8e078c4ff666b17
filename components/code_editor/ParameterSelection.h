#pragma once

#include "tools/code_editor/TextDocument.h"

namespace mcl
{

/** One range inside an inserted autocomplete text that Tab visits after the insertion (a
    parameter of a call). Its ends follow edits of the document (maintained positions), so the
    document must outlive it. Message thread only.
*/
class ParameterSelection : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterSelection>;
    using List = juce::ReferenceCountedArray<ParameterSelection>;

    /** The range [startOffset, endOffset) of character offsets of the document. */
    ParameterSelection (TextDocument& doc, int startOffset, int endOffset);

    /** From the start's line and column to the end's. */
    Selection getSelection() const;

    /** The outline of the range under the view transform. */
    void rebuildPath (TextDocument& doc, const juce::AffineTransform& t);

    /** Fills the outline; the current one is also stroked. */
    void draw (juce::Graphics& g, bool isCurrent) const;

    juce::Path area;
    juce::CodeDocument::Position start, end;
    juce::String initialText;
};

} // namespace mcl
