#pragma once

#include "tools/code_editor/TextDocument.h"

namespace mcl
{

/** The strip at the left edge of the code editor: the line numbers of the shown rows, the
    current and selected rows, and the fold column with the fold boxes of the document's
    foldable ranges (a click in the column folds or unfolds the range starting on that row).

    The editor owns one (TextEditor::setGutter replaces it, e.g. by a gutter that also holds
    breakpoints: its width, painting and clicks are virtual) and hands it the view transform;
    it covers the editor but answers the mouse only within getGutterWidth.

    Message thread only.
*/
class GutterComponent : public juce::Component,
                        public FoldableLineRange::Listener
{
public:
    explicit GutterComponent (TextDocument& doc);
    ~GutterComponent() override;

    /** (digits + 4) character widths, scaled by the view's zoom; digits is the integer part
        of log10 of the number of lines (0 without lines). */
    virtual float getGutterWidth() const;

    /** Stores the editor's view transform and its scale, and repaints. */
    void setTransform (const juce::AffineTransform& t);
    const juce::AffineTransform& getTransform() const noexcept { return transform; }

    /** A row's area in gutter coordinates: full gutter width, the row's height under the
        view transform (a single-row line loses 2.6 units of height, so rows keep a gap). */
    juce::Rectangle<float> getRowBounds (const TextDocument::LineInfo& row) const;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

    void foldingChanged (FoldableLineRange::WeakPtr) override { repaint(); }
    void rangesRebuilt (FoldableLineRange::WeakPtr) override { repaint(); }

    /** Width of the fold column, in unscaled pixels from the gutter's right edge. */
    static constexpr float foldColumnWidth = 18.0f;

    /** A line whose row gets the current-line fill as selected rows do (-1: none). */
    int highlightedLine = -1;

    /** The row under the mouse, recorded while painting; clicks act on it. */
    TextDocument::LineInfo hoverRow;

    float scaleFactor = 1.0f;

protected:
    /** The rows that meet a clip given in gutter coordinates. */
    juce::Array<TextDocument::LineInfo> getRowsIn (juce::Rectangle<float> clip) const;

    /** Paints the fold marker of one row into its strip (the fold column). */
    void paintFoldMarker (juce::Graphics& g, const TextDocument::LineInfo& row, juce::Rectangle<float> r, int lineType);

    TextDocument& document;
    juce::AffineTransform transform;

    JUCE_DECLARE_NON_COPYABLE (GutterComponent)
};

} // namespace mcl
