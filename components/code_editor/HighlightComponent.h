#pragma once

#include "tools/code_editor/TextDocument.h"

namespace mcl
{

/** The outline of the editor's selections, kept as one path in document coordinates, and the
    boxes of the document's search results.

    The editor owns it and calls updateOutline after every selection change; its own painter
    calls paintHighlights under the view transform (the component itself paints nothing and
    takes no mouse input). The outline of a selection over several rows never moves up on its
    right side nor down on its left side, so ragged line ends still give one simple shape.

    Message thread only.
*/
class HighlightComponent : public juce::Component,
                           public FoldableLineRange::Listener
{
public:
    explicit HighlightComponent (TextDocument& doc);
    ~HighlightComponent() override;

    /** Rebuilds the outline from every selection (ordered) and repaints where it was and is. */
    void updateOutline();

    /** Stores the editor's view transform and rebuilds the outline. */
    void setTransform (const juce::AffineTransform& t);

    /** The outline of one selection: empty for a caret; else the rows' right ends top down,
        their left ends bottom up, with rounded corners (radius 2). */
    static juce::Path createSelectionOutline (TextDocument& doc, Selection s);

    /** Fills and strokes the outline, then draws every search result as a box over 85 % of
        its row (5 % below the row top, 2 pixels beyond the text on every side). */
    void paintHighlights (juce::Graphics& g);

    void foldingChanged (FoldableLineRange::WeakPtr) override { updateOutline(); }

    const juce::Path& getOutline() const noexcept { return outline; }

private:
    TextDocument& document;
    juce::AffineTransform transform;
    juce::Path outline;

    JUCE_DECLARE_NON_COPYABLE (HighlightComponent)
};

} // namespace mcl
