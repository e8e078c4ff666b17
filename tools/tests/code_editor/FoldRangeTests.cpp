/*
 * Checks the tree that decides which editor lines start a fold, lie in one or are hidden. A
 * fixture links ranges into a nested tree over a 12-line document and hands them to setRanges; the
 * tests then toggle folds, edit the text and hand over new ranges. A fold must survive that
 * exchange only when a new range starts at the same place in the text. A counter hears the
 * changes, so calls that do nothing can be told from real ones.
 */
#include "CodeEditorTestSupport.h"

namespace
{
using namespace mcl;
using Tree = FoldableLineRangeTree;

struct FoldCounter : public FoldableLineRange::Listener
{
    void foldingChanged (FoldableLineRange::WeakPtr r) override
    {
        ++foldings;
        lastRange = r.get();
    }

    void rangesRebuilt (FoldableLineRange::WeakPtr) override { ++rebuilds; }

    int foldings = 0, rebuilds = 0;
    FoldableLineRange* lastRange = nullptr;
};

/** Lines 0-11; ranges: outer 1..8 with children 2..4 and 5..7 (whose child is 6..7), and 9..11. */
struct NestedFolds
{
    NestedFolds()
    {
        juce::StringArray text;

        for (int i = 0; i < 12; ++i)
            text.add ("line " + juce::String (i));

        code.replaceAllContent (text.joinIntoString ("\n"));
        // The counter listens before the first ranges go in, so each test that uses this fixture
        // starts with one folding and one rebuild already counted.
        tree.addListener (&counter);
        tree.setRanges (build());
    }

    FoldableLineRange::Ptr make (int s, int e, FoldableLineRange* parent = nullptr)
    {
        FoldableLineRange::Ptr r = new FoldableLineRange (code, { s, e });

        if (parent != nullptr)
        {
            r->parent = parent;
            parent->children.add (r);
        }

        return r;
    }

    // Makes new ranges at each call, so a fold seen after a second setRanges was carried over by
    // the tree.
    FoldableLineRange::List build()
    {
        FoldableLineRange::List roots;
        auto outer = make (1, 8);
        make (2, 4, outer.get());
        auto second = make (5, 7, outer.get());
        make (6, 7, second.get());
        roots.add (outer);
        roots.add (make (9, 11));
        return roots;
    }

    juce::CodeDocument code;
    Tree tree;
    FoldCounter counter;
};

TEST (CodeEditorFolds, LineTypesOnANestedTree)
{
    NestedFolds f;
    ASSERT_EQ (f.tree.getAllRanges().size(), 5);

    const int open[] = { 0, 1, 1, 3, 5, 1, 1, 5, 5, 1, 3, 5 };

    for (int line = 0; line < 12; ++line)
        EXPECT_EQ (f.tree.getLineType (line), open[line]) << "open, line " << line;

    EXPECT_EQ (f.tree.getLineType (12), Tree::none);
    EXPECT_EQ (f.tree.getLineType (-1), Tree::none);

    f.tree.toggleFoldAt (5);
    // 6 starts a range inside the folded one: it reports a folded start, not a hidden line.
    const int folded[] = { 0, 1, 1, 3, 5, 2, 2, 4, 5, 1, 3, 5 };

    for (int line = 0; line < 12; ++line)
        EXPECT_EQ (f.tree.getLineType (line), folded[line]) << "folded, line " << line;
}

TEST (CodeEditorFolds, AFoldHidesTheLinesAfterItsStart)
{
    NestedFolds f;
    f.tree.toggleFoldAt (2);

    EXPECT_EQ (f.counter.foldings, 2); // one from setRanges, one from the toggle
    ASSERT_NE (f.counter.lastRange, nullptr);
    EXPECT_EQ (f.counter.lastRange->start.getLineNumber(), 2);

    for (int line = -1; line < 14; ++line)
        EXPECT_EQ (f.tree.isLineHidden (line), line == 3 || line == 4) << line;

    EXPECT_EQ (f.tree.getFoldSpanAt (3), juce::Range<int> (1, 9)); // the outer range is open
    f.tree.unfold (3);
    EXPECT_FALSE (f.tree.isLineHidden (3));
}

TEST (CodeEditorFolds, QueriesAnswerTheDeepestAndOutermostRanges)
{
    NestedFolds f;
    EXPECT_EQ (f.tree.getStartOfInnermostRangeAt (7), 6);
    EXPECT_EQ (f.tree.getStartOfInnermostRangeAt (3), 2);
    EXPECT_EQ (f.tree.getStartOfInnermostRangeAt (0), 0);
    EXPECT_EQ (f.tree.getOutermostRangeAt (6)->start.getLineNumber(), 1);
    EXPECT_EQ (f.tree.getOutermostRangeAt (0).get(), nullptr);
    // Ranges are made with an inclusive last line but read back half-open: 9..11 becomes 9 to 12.
    EXPECT_EQ (f.tree.getRangeStartingAt (9)->getLineRange(), juce::Range<int> (9, 12));
    EXPECT_EQ (f.tree.getFoldSpanAt (0), juce::Range<int>());
}

TEST (CodeEditorFolds, AToggleOnNoRangeSendsNothing)
{
    NestedFolds f;
    const auto before = f.counter.foldings;
    f.tree.toggleFoldAt (0);
    f.tree.toggleFoldAt (3);
    f.tree.toggleFoldAt (-5);
    EXPECT_EQ (f.counter.foldings, before);
    EXPECT_TRUE (f.tree.foldedLines.isZero());
}

TEST (CodeEditorFolds, FoldsSurviveARebuildOnlyAtTheSameCharacterIndex)
{
    NestedFolds f;
    f.tree.toggleFoldAt (2);
    f.tree.toggleFoldAt (9);

    // Insert text at the start of line 9: the range rebuilt at line 9 starts at another index.
    f.code.insertText (juce::CodeDocument::Position (f.code, 9, 0), "moved ");
    f.tree.setRanges (f.build());

    EXPECT_EQ (f.counter.rebuilds, 2);
    EXPECT_TRUE (f.tree.getRangeStartingAt (2)->folded);
    EXPECT_FALSE (f.tree.getRangeStartingAt (9)->folded);
    EXPECT_TRUE (f.tree.isLineHidden (3));
    EXPECT_FALSE (f.tree.isLineHidden (10));
}

TEST (CodeEditorFolds, OneLineRangesAreDroppedAndBrokenParentLinksRepaired)
{
    NestedFolds f;
    FoldableLineRange::List roots;
    FoldableLineRange::Ptr outer = new FoldableLineRange (f.code, { 1, 8 });
    FoldableLineRange::Ptr child = new FoldableLineRange (f.code, { 2, 4 }); // parent link forgotten
    outer->children.add (child);
    roots.add (outer);
    roots.add (new FoldableLineRange (f.code, { 10, 10 }));

    // The one-line range is pruned from a copy, so roots still holds it when it goes to setRanges,
    // which has to drop it itself.
    auto copy = roots;
    EXPECT_EQ (Tree::pruneAndCheck (copy, nullptr), "Illegal parent in list");
    EXPECT_EQ (copy.size(), 1);

    f.tree.setRanges (roots);
    ASSERT_EQ (f.tree.getAllRanges().size(), 2);
    EXPECT_EQ (child->getParent().get(), outer.get());

    // With the link repaired, folding the parent reports its child's start as folded.
    f.tree.toggleFoldAt (1);
    EXPECT_EQ (f.tree.getLineType (2), Tree::rangeStartFolded);
    // The child's own flag stays clear: its folded type comes from the parent alone.
    EXPECT_FALSE (child->folded);
}

TEST (CodeEditorFolds, RangesFollowEditsAndClampToTheText)
{
    // Ranges are rebuilt after every edit of more than one line; until then an open range
    // keeps its lines, and a folded range's start follows the text, so the rebuilt range that
    // starts at the same character takes over the fold.
    NestedFolds f;
    auto range = f.tree.getRangeStartingAt (9);
    auto open = f.tree.getRangeStartingAt (1);
    const auto openLines = open->getLineRange();
    f.tree.toggleFoldAt (9);
    ASSERT_TRUE (range->folded);
    const auto foldedAt = range->start.getPosition();
    f.code.insertText (juce::CodeDocument::Position (f.code, 0, 0), "new\n");
    EXPECT_EQ (range->start.getLineNumber(), 10);
    EXPECT_EQ (range->start.getPosition(), foldedAt + 4);
    EXPECT_EQ (open->getLineRange(), openLines);

    FoldableLineRange::List rebuilt;
    rebuilt.add (new FoldableLineRange (f.code, { 10, 12 }));
    f.tree.setRanges (rebuilt);
    EXPECT_TRUE (f.tree.getRangeStartingAt (10)->folded);
    EXPECT_TRUE (f.tree.isLineHidden (11));

    FoldableLineRange clamped (f.code, { -3, 500 });
    EXPECT_EQ (clamped.start.getLineNumber(), 0);
    EXPECT_EQ (clamped.end.getLineNumber(), f.code.getNumLines() - 1);

    FoldableLineRange backwards (f.code, { 5, 6 });
    // An end before the start gives an empty range at the start, 5 to 5, not a negative one.
    backwards.setEndPosition (juce::CodeDocument::Position (f.code, 2, 0).getPosition());
    EXPECT_EQ (backwards.getLineRange(), juce::Range<int> (5, 5));
}

} // namespace
