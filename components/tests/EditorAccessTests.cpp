// The free functions that let tools find the code editor around a component, read its first
// selection and insert text at every selection.
#include "components/code_editor/EditorAccess.h"
#include "components/look_and_feel/FrameworkFonts.h"

#include <gtest/gtest.h>

namespace quor::editor_access_tests
{
// A complete editor stack over one code document. Members are destroyed in reverse order of
// declaration, so the editor goes before the text document it was built on, and that goes before
// the undo manager and the code document. Keep this order when adding members.
struct Frame
{
    explicit Frame (const juce::String& text)
    {
        code.replaceAllContent (text);
        // Filling the document is itself an undoable edit; with the history cleared, an undo in a
        // test can go back no further than this text.
        code.clearUndoHistory();
        doc = std::make_unique<mcl::TextDocument> (code, &undo);
        doc->setFont (FrameworkFonts::getSourceCodeProRegular (15.0f));
        editor = std::make_unique<mcl::FullEditor> (*doc);
        editor->setBounds (0, 0, 400, 300);
    }

    juce::CodeDocument code;
    juce::UndoManager undo;
    std::unique_ptr<mcl::TextDocument> doc;
    std::unique_ptr<mcl::FullEditor> editor;
};

TEST (EditorAccess, FindsTheEditorItselfItsAncestorThenItsChild)
{
    Frame outer ("a"), inner ("b");
    juce::Component holderOfInner, plainChild, nothing;

    // A component inside the outer editor that also holds another editor as its child: the
    // ancestor wins over the child.
    outer.editor->addAndMakeVisible (holderOfInner);
    holderOfInner.addAndMakeVisible (plainChild);
    holderOfInner.addAndMakeVisible (*inner.editor);

    struct Case
    {
        const char* name;
        juce::Component* from;
        mcl::FullEditor* full;
        mcl::FullEditor* in;
    };

    juce::Component parentOfInner;
    Frame lone ("c");
    // Added first, so the search below must go past a child that is no editor. As a case of its
    // own it also shows that a sibling editor is not found.
    parentOfInner.addAndMakeVisible (nothing);
    parentOfInner.addAndMakeVisible (*lone.editor);

    const Case cases[] = {
        { "the editor itself", outer.editor.get(), outer.editor.get(), outer.editor.get() },
        { "inside the outer editor, with an editor child", &holderOfInner, outer.editor.get(), inner.editor.get() },
        { "the text editor inside a frame", &inner.editor->editor, inner.editor.get(), nullptr },
        { "a parent whose second child is an editor", &parentOfInner, lone.editor.get(), lone.editor.get() },
        { "a plain component", &nothing, nullptr, nullptr },
        { "null", nullptr, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (getFullEditorFor (c.from), c.full) << c.name;
        // This search looks only at the component and downwards: the text editor inside a frame
        // gives null here, while the search above climbs to its frame.
        EXPECT_EQ (findFullEditorIn (c.from), c.in) << c.name;
    }

    // Take the trees apart while all parts still exist, since the locals are destroyed in an order
    // that does not follow the parent and child links.
    holderOfInner.removeAllChildren();
    parentOfInner.removeAllChildren();
    outer.editor->removeChildComponent (&holderOfInner);
}

TEST (EditorAccess, ReadsTheFirstSelectionAndInsertsAtEverySelection)
{
    Frame f ("alpha beta\ngamma");
    juce::Component child;
    f.editor->addAndMakeVisible (child);

    // Row and column pairs: columns 6 to 10 of row 0 are "beta", columns 0 to 5 of row 1 are
    // "gamma". Reading gives only the first, inserting replaces both.
    f.doc->setSelections ({ mcl::Selection (0, 6, 0, 10), mcl::Selection (1, 0, 1, 5) }, false);
    EXPECT_EQ (getSelectedEditorText (&child), "beta");

    EXPECT_TRUE (insertTextInEditor (&child, "X"));
    EXPECT_EQ (f.code.getAllContent(), "alpha X\nX");

    // One undo takes the whole insertion back.
    f.code.undo();
    EXPECT_EQ (f.code.getAllContent(), "alpha beta\ngamma");

    juce::Component outside;
    EXPECT_EQ (getSelectedEditorText (&outside), "");
    // With no editor around the component, the result tells the caller that nothing was inserted.
    EXPECT_FALSE (insertTextInEditor (&outside, "X"));

    f.editor->removeChildComponent (&child);
}

} // namespace quor::editor_access_tests
