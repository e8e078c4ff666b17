#pragma once

#include "components/code_editor/EditorClock.h"
#include "tools/code_editor/TextDocument.h"

namespace mcl
{

/** The narrow miniature of the whole document beside the text: every character a small block
    in its token colour, the lines the editor shows framed, selections tinted blue. A click
    scrolls the editor smoothly to the clicked line, a drag scrolls it directly. Documents of
    10,000 lines or more are not mapped. A map under 2 pixels high or an empty document makes
    no cells and paints nothing.

    The tokeniser (and its colour scheme) is given by the owner; none: no cells.
    Message thread only.
*/
class CodeMap : public juce::Component,
                public juce::CodeDocument::Listener,
                public juce::Timer,
                public Selection::Listener
{
public:
    static constexpr int maxLines = 10000;
    static constexpr int rebuildDelayMs = 300;
    static constexpr int animationMs = 60;

    struct Cell
    {
        int line = 0;
        bool isUpperCase = false;
        bool reserved = false;
        juce::Colour colour;
        int position = 0;
        juce::Rectangle<float> area;
    };

    CodeMap (TextDocument& doc, juce::CodeTokeniser* tokeniser);
    ~CodeMap() override;

    /** Makes the cells anew (or notes that it must wait: too many lines, not showing). */
    void rebuild();

    /** The displayed range of the editor changed. */
    void updateMapRange (juce::Range<int> displayed);

    bool isActive() const { return document.getNumLines() < maxLines; }
    int getNumLinesToShow() const;
    float getLineForY (float y) const;
    float getYForLine (float line) const;

    /** The character ranges the selections tint (a selection's last character included). */
    juce::Array<juce::Range<int>> getSelectedRanges() const;

    /** The cells a paint would tint as selected. */
    int countTintedCells() const;

    void selectionChanged() override { rebuildTimer.startTimer (rebuildDelayMs); }
    void visibleLinesChanged (juce::Range<int> r) override { updateMapRange (r); }
    void codeDocumentTextInserted (const juce::String&, int) override { rebuildTimer.startTimer (rebuildDelayMs); }
    void codeDocumentTextDeleted (int, int) override { rebuildTimer.startTimer (rebuildDelayMs); }

    void resized() override { rebuild(); }
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void timerCallback() override;

    /** Centres the editor on a line (through the document's displayed range). */
    void centreOn (int line);

    const std::vector<Cell>& getCells() const noexcept { return cells; }
    bool isRebuildPending() const noexcept { return rebuildPending; }
    juce::Range<int> getMapRange() const noexcept { return mapRange; }
    juce::Range<int> getDisplayedRange() const noexcept { return displayedRange; }
    int getHoverLine() const noexcept { return hoverLine; }
    float getTargetLine() const noexcept { return targetLine; }

    /** Rebuilds even while the map is not on screen (for tests and off-screen images). */
    bool rebuildWhenHidden = false;

    /** Replaces the tokeniser that colours the cells (null: no cells) and rebuilds. */
    void setTokeniser (juce::CodeTokeniser* newTokeniser)
    {
        tokeniser = newTokeniser;
        rebuild();
    }

    /** Hovering shows a preview of the lines under the mouse (the "EnableHover" setting). */
    bool hoverPreviewEnabled = true;

    /** The floating panel left of the map that shows, smaller and in the editor's token
        colours, the lines around the line under the mouse. It lives in the map's parent and
        follows the mouse; a click or leaving the map closes it. */
    struct HoverPreview : public juce::Component
    {
        HoverPreview (CodeMap& map, int line);

        /** Shows the lines around line: as many font heights as the preview is high, moved
            down to start at 0 near the top of the document. */
        void setCentreLine (int line);

        void paint (juce::Graphics& g) override;

        CodeMap& parent;
        int firstLine = 0, lastLine = 0;
        int centreLine = 0;
        float zoom = 1.0f;
    };

    /** Where the preview goes for a mouse position on the map: left of the map, at most a
        third of the enclosing full editor wide (and 600 pixels), sliding from the editor's top
        to its bottom as y goes down the map; in the coordinates of the map's parent. Empty
        without a full editor around the map. */
    juce::Rectangle<int> getPreviewBounds (float mouseY) const;

    /** Opens (or moves) the preview for a mouse position; closes it with close = true. */
    void updateHoverPreview (float mouseY);
    void closeHoverPreview();

    juce::CodeTokeniser* getTokeniser() const noexcept { return tokeniser; }

    /** The token colours of the editor beside the map (its own scheme inside a full editor,
        else the tokeniser's default). */
    juce::CodeEditorComponent::ColourScheme getColourScheme() const;

    std::unique_ptr<HoverPreview> hoverPreview;

    struct RebuildTimer : public juce::Timer
    {
        explicit RebuildTimer (CodeMap& m) : map (m) {}
        void timerCallback() override
        {
            stopTimer();
            map.rebuild();
        }
        CodeMap& map;
    };

    RebuildTimer rebuildTimer { *this };

private:
    TextDocument& document;
    juce::CodeTokeniser* tokeniser;
    std::vector<Cell> cells;
    bool rebuildPending = false;
    float currentLine = 0.0f, targetLine = 0.0f;
    int hoverLine = -1;
    bool dragging = false;
    juce::Range<int> displayedRange, mapRange;
};

} // namespace mcl
