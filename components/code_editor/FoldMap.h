#pragma once

#include "tools/code_editor/TextDocument.h"

#include <functional>

namespace mcl
{

/** The outline panel beside the editor: the document's foldable ranges as a tree of rows, each
    a coloured arrow or dot and the range's first line as a label (classes, namespaces, enums,
    functions; loops, conditions and comments are left out with everything inside them),
    indented by depth. A row is tinted while its range is on screen and marked while the caret
    is inside it. A click folds or unfolds a row within the panel; a double click, or Up and
    Down, shows the range in the editor with the caret on its first line.

    Message thread only; the panel listens to the document's folds and selections for its life.
*/
class FoldMap : public juce::Component,
                public FoldableLineRange::Listener,
                public Selection::Listener
{
public:
    static constexpr int headerHeight = 24;

    struct Item : public juce::Component
    {
        Item (FoldMap& owner, FoldableLineRange::WeakPtr range, int depth);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        void paint (juce::Graphics& g) override;
        void resized() override;

        void setSelected (bool shouldBeSelected, bool focusEditor);
        int getDepth() const noexcept { return depth; }
        juce::Range<int> getSpan() const;
        juce::Font getLabelFont() const;
        int getItemHeight() const;
        void updateHeights();

        /** Rewrites a label and gives its kind (0: not listed). */
        static int classify (juce::String& label);

        FoldMap& owner;
        bool folded = false, containsCaret = false, fullyShown = false, partlyShown = false;
        juce::String label;
        int kind = 4;
        FoldableLineRange::WeakPtr range;
        juce::OwnedArray<Item> children;
        bool selected = false;
        int preferredWidth = 0;
        const int depth;
    };

    explicit FoldMap (TextDocument& doc);
    ~FoldMap() override;

    void rebuild();
    void layoutItems();
    int getPreferredWidth() const;
    juce::String getRangeLabel (FoldableLineRange::WeakPtr r) const;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void foldingChanged (FoldableLineRange::WeakPtr) override { rebuild(); }
    void rangesRebuilt (FoldableLineRange::WeakPtr) override { rebuild(); }
    void selectionChanged() override;
    void visibleLinesChanged (juce::Range<int> r) override;

    /** Every item, each before its children. */
    juce::Array<Item*> getFlatItems() const;
    const juce::OwnedArray<Item>& getItems() const noexcept { return items; }

    /** The language's fold-label rewrite (the owner sets it; empty: none). */
    std::function<void (juce::String&)> adjustFoldLabel;

    /** Gives the editor the keyboard focus (the owner sets it). */
    std::function<void()> focusEditor;

    TextDocument& document;

private:
    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<Item> items;
    juce::Range<int> displayedRange;
};

} // namespace mcl
