#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

/** A span of lines the editor can fold to its first line (a brace block, a block comment).
    Ranges nest; start and end are positions at column 0 of their lines. They are made anew
    after every edit that changes more than one line, so only a folded range's start is kept
    current by the code document while it is edited; the code document must outlive the range.
    Message thread only.
*/
class FoldableLineRange : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FoldableLineRange>;
    using WeakPtr = juce::WeakReference<FoldableLineRange>;
    using List = juce::ReferenceCountedArray<FoldableLineRange>;

    /** Observer of a fold-range tree, held weakly by the tree. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** Called after the hidden lines were recomputed; the range that was toggled, or null. */
        virtual void foldingChanged (WeakPtr rangeThatChanged) = 0;

        /** Called after a new list of ranges was installed (the pointer is null). */
        virtual void rangesRebuilt (WeakPtr) {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Positions clamp: a line past the end means the end of the last line, a negative one line 0. */
    FoldableLineRange (const juce::CodeDocument& doc, juce::Range<int> lineRange);
    ~FoldableLineRange() override;

    /** From the start line to the end line + 1; empty at the start when the end lies before it. */
    juce::Range<int> getLineRange() const noexcept;

    /** True when this range or any range around it is folded. */
    bool isFolded() const noexcept;

    /** -1 when line is outside; else the start line of the innermost range holding it. */
    int getStartLineOfDeepestRangeContaining (int line) const;

    /** Sets the fold; a folded range's start follows edits (the tree finds its successor by it). */
    void setFolded (bool shouldBeFolded) { folded = shouldBeFolded; start.setPositionMaintained (shouldBeFolded); }
    WeakPtr getParent() const noexcept { return parent; }
    void setEndPosition (int characterIndex);

    List children;
    WeakPtr parent;
    bool isMarked = false;
    juce::CodeDocument::Position start, end;
    bool folded = false;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (FoldableLineRange)
};

/** The fold ranges of one document: the tree, the flat list, the hidden and marked lines.
    A new list of ranges keeps the fold state of ranges that start at the same character
    index as a folded range of the old list. Listeners are held weakly.
    Message thread only.
*/
class FoldableLineRangeTree
{
public:
    using Listener = FoldableLineRange::Listener;
    using List = FoldableLineRange::List;
    using WeakPtr = FoldableLineRange::WeakPtr;

    enum LineType
    {
        none = 0,
        rangeStartOpen = 1,
        rangeStartFolded = 2,
        insideRange = 3,
        hiddenByFold = 4,
        rangeEnd = 5
    };

    /** Installs new root ranges: drops ranges of one line or less, repairs parent links that
        do not follow the nesting (logging it), keeps surviving folds and notifies. */
    void setRanges (List newRoots);

    /** Flips the fold of the first range starting at line; nothing (no message) when none does. */
    void toggleFoldAt (int line);
    void unfold (int line);

    /** Folds (or unfolds) every range and recomputes the hidden lines once. */
    void setAllFolded (bool shouldBeFolded);

    void refreshFoldedLines (WeakPtr rangeThatChanged);
    void notifyFoldingChanged (WeakPtr r);

    bool isLineHidden (int line) const noexcept;
    int getLineType (int line) const;
    WeakPtr getOutermostRangeAt (int line) const;
    WeakPtr getRangeStartingAt (int line) const;
    int getStartOfInnermostRangeAt (int line) const;
    juce::Range<int> getFoldSpanAt (int line) const;

    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** Removes ranges of one line or less from the list and checks that the remaining ones
        (recursively) name parent as their parent: "Illegal parent in list" when one does not. */
    static juce::String pruneAndCheck (List& ranges, WeakPtr parent);

    const List& getAllRanges() const noexcept { return all; }
    const List& getRoots() const noexcept { return roots; }

    juce::BigInteger foldedLines, markedLines;

private:
    juce::Array<juce::WeakReference<Listener>> listeners;
    List all, roots;
};

} // namespace mcl
