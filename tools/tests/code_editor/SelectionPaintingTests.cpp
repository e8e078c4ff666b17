#include "CodeEditorTestSupport.h"

#include "quor_test/ThreadCpuTime.h"

// A repaint asks for the selection's cells inside the clip only: their cost follows what is
// visible, not the selection's length, and the cells inside the clip are the ones a repaint of
// the whole selection would give there.

namespace selection_painting_tests_testfile
{
using namespace mcl;
using mcl::test::EditorFixture;

juce::String wrappedText (int length)
{
    juce::MemoryOutputStream out;

    while ((int) out.getDataSize() < length)
        out << "word ";

    return out.toString().substring (0, length) + "\nend line\n";
}

/** Whether two cell lists cover the same area inside the clip. */
bool sameAreaInside (juce::RectangleList<float> a, juce::RectangleList<float> b, juce::Rectangle<float> clip)
{
    a.clipTo (clip);
    b.clipTo (clip);

    for (const auto& r : a)
        if (! b.containsRectangle (r.reduced (0.01f)))
            return false;

    for (const auto& r : b)
        if (! a.containsRectangle (r.reduced (0.01f)))
            return false;

    return true;
}

TEST (CodeEditorSelection, PaintsTheVisibleRowsOfAWrappedLine)
{
    EditorFixture f (wrappedText (3000));
    f.doc->setMaxLineWidth (600);
    ASSERT_GT (f.doc->getNumRowsOfLine (0), 20);

    const auto rowHeight = f.doc->getRowHeight();
    const Selection all ({ 0, 0 }, f.doc->getEnd());
    const Selection inside ({ 0, 37 }, { 0, 2500 });
    const Selection fromMiddle ({ 0, 1234 }, { 1, 3 });

    for (const auto& s : { all, inside, fromMiddle })
    {
        const auto whole = f.doc->getSelectionArea (s, {});

        for (const auto top : { 0.0f, 7.5f * rowHeight, 20.0f * rowHeight })
        {
            const juce::Rectangle<float> clip (0.0f, top, 800.0f, 5.0f * rowHeight);
            const auto visible = f.doc->getSelectionArea (s, clip);
            EXPECT_TRUE (sameAreaInside (whole, visible, clip)) << "selection from column " << s.oriented().caret.y << " at " << top;

            // Only rows that meet the clip are given.
            EXPECT_LE (visible.getNumRectangles(), 8);
        }
    }
}

TEST (CodeEditorSelection, SelectAllOverALongWrappedLineCostsWhatIsVisible)
{
    EditorFixture f (wrappedText (100000));
    f.doc->setMaxLineWidth (800);
    ASSERT_GT (f.doc->getNumRowsOfLine (0), 500);

    const Selection all ({ 0, 0 }, f.doc->getEnd());
    const auto rowHeight = f.doc->getRowHeight();
    const auto total = f.doc->getLineY (1, TextDocument::LinePoint::top);

    // A repaint of a 900 pixel high view at the top, in the middle and at the end of the line;
    // every cell of the line was a rectangle of its own, each compared with all the others
    // (about 10 s per repaint).
    for (const auto top : { 0.0f, total * 0.5f, total - 10.0f * rowHeight })
    {
        const juce::Rectangle<float> clip (0.0f, top, 1000.0f, 900.0f);
        juce::RectangleList<float> area;
        const auto seconds = quor::test::threadSecondsFor ([&] { area = f.doc->getSelectionArea (all, clip); });
        EXPECT_LT (seconds, 0.5 * quor::test::sanitizerTimeFactor) << "at " << top;

        // Every visible row of the selection is covered.
        const auto bounds = area.getBounds();
        EXPECT_LE (bounds.getY(), top + rowHeight);
        EXPECT_GE (bounds.getBottom(), juce::jmin (total, top + 900.0f) - rowHeight);
    }

    // The line backgrounds of a repaint are bounded the same way.
    const auto infos = quor::test::threadSecondsFor ([&] { f.doc->getLineInfosInArea ({ 0.0f, total * 0.5f, 1000.0f, 900.0f }); });
    EXPECT_LT (infos, 0.5);
}

} // namespace selection_painting_tests_testfile
