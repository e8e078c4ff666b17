#include "CodeEditorTestSupport.h"

#include "components/code_editor/FoldMap.h"

namespace mcl::test
{

TEST (CodeEditorFoldMap, LabelsAndKinds)
{
    struct Case
    {
        const char* line;
        const char* label;
        int kind;
    };

    const Case cases[] = {
        { "template <typename T> class Foo", "Foo", 1 },
        { "template class", "", 4 },
        { "static inline void foo()", "foo()", 4 },
        { "inline static int x", "static int x", 4 },
        { "struct Point {", "Point {", 1 },
        { "namespace audio", "audio", 2 },
        { "enum Mode", "Mode", 3 },
        { "  class Inner {", "  class Inner {", 4 },
        { "  if (x) {", "", 0 },
        { "for (;;)", "", 0 },
        { "/* comment", "", 0 },
        { "function draw(g)", "draw(g)", 4 },
    };

    for (const auto& c : cases)
    {
        juce::String label (c.line);
        const auto kind = FoldMap::Item::classify (label);
        EXPECT_EQ (kind, c.kind) << c.line;

        if (kind != 0)
        {
            EXPECT_EQ (label, juce::String (c.label)) << c.line;
        }
    }
}

TEST (CodeEditorFoldMap, RowsFoldCaretMarksAndKeys)
{
    EditorRig rig ("namespace N\n{\n  class A\n  {\n    if (x) {\n      y;\n    }\n  }\n  void f()\n  {\n  }\n}\n");
    rig.editor->setLanguageManager (std::make_unique<LanguageManager>());

    FoldMap map (*rig.doc);
    map.setBounds (0, 0, 200, 400);
    map.rebuild();
    EXPECT_EQ (map.getFlatItems()[1]->label, "  class A"); // indented: kept, kind 4
    EXPECT_EQ (map.getFlatItems()[1]->kind, 4);

    // The language's label rewrite (here: trimming) runs first.
    map.adjustFoldLabel = [] (juce::String& s) { s = s.trim(); };
    map.rebuild();

    const auto flat = map.getFlatItems();
    ASSERT_EQ (flat.size(), 3); // N, A (its if-block left out), f
    EXPECT_EQ (flat[0]->label, "N");
    EXPECT_EQ (flat[0]->kind, 2);
    EXPECT_EQ (flat[1]->label, "A");
    EXPECT_EQ (flat[1]->kind, 1);
    EXPECT_EQ (flat[1]->getDepth(), 1);
    EXPECT_EQ (flat[2]->label, "f()");
    EXPECT_TRUE (flat[1]->children.isEmpty());
    EXPECT_GT (map.getPreferredWidth(), 45);

    // A click folds a row within the panel: its header only.
    const auto tall = flat[0]->getHeight();
    EXPECT_EQ (tall, 3 * FoldMap::headerHeight);
    flat[0]->mouseDown (rig.mouseEvent ({ 5.0f, 5.0f }));
    EXPECT_EQ (flat[0]->getHeight(), FoldMap::headerHeight);
    flat[0]->mouseDown (rig.mouseEvent ({ 5.0f, 5.0f }));
    EXPECT_EQ (flat[0]->getHeight(), tall);

    // The caret marks every row that holds it; Down selects the row after the innermost one.
    rig.caretAt (3, 2);
    EXPECT_TRUE (flat[0]->containsCaret);
    EXPECT_TRUE (flat[1]->containsCaret);
    EXPECT_FALSE (flat[2]->containsCaret);

    EXPECT_TRUE (map.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (flat[2]->selected);
    EXPECT_EQ (rig.selections(), "8:2-8:2"); // the first non-blank character of f's line
    EXPECT_TRUE (flat[2]->containsCaret);

    EXPECT_TRUE (map.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (flat[1]->selected);
    EXPECT_FALSE (flat[2]->selected);
    EXPECT_FALSE (map.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));

    // With two selections the marks stay as they are.
    rig.select ({ Selection ({ 9, 0 }), Selection ({ 0, 0 }) });
    EXPECT_TRUE (flat[1]->containsCaret);

    // A panel narrower than 10 px gives its viewport no width.
    map.setSize (8, 100);
    EXPECT_EQ (map.getChildComponent (0)->getWidth(), 0);
}

} // namespace mcl::test
