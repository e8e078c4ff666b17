#include "CodeEditorTestSupport.h"

#include "components/code_editor/CodeMap.h"

namespace mcl::test
{
namespace
{
juce::String manyLines (int n)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < n; ++i)
        out << "int x" << i << " = A;" << (i + 1 < n ? "\n" : "");

    return out.toString();
}

struct MapRig
{
    explicit MapRig (const juce::String& text, int height = 600) : rig (text)
    {
        map = std::make_unique<CodeMap> (*rig.doc, &tokeniser);
        map->rebuildWhenHidden = true;
        map->setBounds (0, 0, 150, height);
    }

    EditorRig rig;
    juce::CPlusPlusCodeTokeniser tokeniser;
    std::unique_ptr<CodeMap> map;
};
} // namespace

TEST (CodeEditorCodeMap, TenThousandLinesAreNotMapped)
{
    MapRig below (manyLines (9999));
    EXPECT_TRUE (below.map->isActive());
    EXPECT_FALSE (below.map->isRebuildPending());
    EXPECT_FALSE (below.map->getCells().empty());

    MapRig at (manyLines (10000));
    EXPECT_FALSE (at.map->isActive());
    EXPECT_TRUE (at.map->isRebuildPending());
    EXPECT_TRUE (at.map->getCells().empty());

    juce::Image image (juce::Image::ARGB, 150, 600, true);
    {
        juce::Graphics g (image);
        at.map->paint (g);
    }
    EXPECT_EQ (countPixels (image, { 0, 0, 150, 600 }, [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);
}

TEST (CodeEditorCodeMap, CellsTintsAndWhiteSpace)
{
    MapRig m ("int abc = 1;\nX y;\n");
    const auto& cells = m.map->getCells();
    ASSERT_FALSE (cells.empty());

    // Blanks take their column but make no block; upper case is marked.
    int blanks = 0;

    for (const auto& c : cells)
        blanks += c.colour.getAlpha() == 0;

    EXPECT_GE (blanks, 4);
    EXPECT_TRUE (std::any_of (cells.begin(), cells.end(), [] (const CodeMap::Cell& c) { return c.isUpperCase && c.line == 1; }));
    EXPECT_FLOAT_EQ (cells[1].area.getX() - cells[0].area.getX(), cells[0].area.getWidth());

    // A caret tints nothing; three selected characters tint four cells (the last one included).
    m.rig.caretAt (0, 2);
    EXPECT_EQ (m.map->countTintedCells(), 0);
    m.rig.select ({ Selection (0, 4, 0, 7) });
    EXPECT_EQ (m.map->countTintedCells(), 4);
}

TEST (CodeEditorCodeMap, TinyMapsAndEmptyDocumentsMakeNoCells)
{
    for (int height : { 0, 1 })
    {
        MapRig m ("abc\ndef\n", height);
        EXPECT_TRUE (m.map->getCells().empty()) << height;
        juce::Image image (juce::Image::ARGB, 150, 10, true);
        juce::Graphics g (image);
        m.map->paint (g);
    }

    MapRig empty ("");
    EXPECT_TRUE (empty.map->getCells().empty());
}

TEST (CodeEditorCodeMap, MapRangeAndScrolling)
{
    MapRig m (manyLines (2000), 600);
    m.map->updateMapRange ({ 1000, 1040 });
    // 300 lines shown, the displayed ones at their relative height in the document.
    EXPECT_EQ (m.map->getMapRange().getLength(), 300);
    EXPECT_TRUE (m.map->getMapRange().contains (juce::Range<int> (1000, 1040)));
    // The frame of the displayed lines sits at their relative height (halfway down here).
    EXPECT_EQ (m.map->getMapRange(), juce::Range<int> (870, 1170));
    EXPECT_NEAR ((m.map->getYForLine (1000) + m.map->getYForLine (1040)) * 0.5f / 600.0f, 0.5f, 0.01f);

    // Short documents: the whole of it.
    MapRig shortDoc (manyLines (50), 600);
    shortDoc.map->updateMapRange ({ 10, 20 });
    EXPECT_EQ (shortDoc.map->getMapRange(), juce::Range<int> (0, 50));

    // A click animates towards the clicked line; the release jumps there.
    m.map->mouseDown (m.rig.mouseEvent ({ 10.0f, 300.0f }));
    EXPECT_TRUE (m.map->isTimerRunning());
    const auto target = (int) m.map->getTargetLine();
    m.map->timerCallback();
    m.map->mouseUp (m.rig.mouseEvent ({ 10.0f, 300.0f }));
    EXPECT_FALSE (m.map->isTimerRunning());
    const auto shown = m.rig.doc->getVisibleLines();
    EXPECT_NEAR (shown.getStart() + shown.getLength() / 2, target, 1);
}

} // namespace mcl::test
