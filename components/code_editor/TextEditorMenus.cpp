// The text editor's context menu (right button) and bookmark menu (middle button, or Shift +
// right button).
#include "components/code_editor/FullEditor.h"
#include "components/code_editor/TextEditor.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "tools/platform/ClipboardText.h"

namespace mcl
{

// Builds the right-button menu anew on each call, so the enabled and ticked states match the
// editor at that moment. Cut and Copy look at the first selection alone. showContextMenu passes
// the result to showMenu, and the id picked there comes back to performContextMenuItem.
juce::PopupMenu TextEditor::createContextMenu (const juce::MouseEvent& e)
{
    juce::PopupMenu m;
    const auto hasSelection = ! firstSelection().isEmpty();
    auto& textUndo = document.getCodeDocument().getUndoManager();
    // Two histories feed the menu: Undo and Redo use the code document's manager, while Back and
    // Forward use this one, which may be null and then leaves both items disabled.
    auto* selectionUndo = document.getUndoManager();

    m.addItem (menuCut, "Cut", hasSelection);
    m.addItem (menuCopy, "Copy", hasSelection);
    m.addItem (menuPaste, "Paste", quor::outside_data::readClipboardText().isNotEmpty());
    m.addItem (menuSelectAll, "Select All", true);
    m.addSeparator();
    m.addItem (menuUndo, "Undo", textUndo.canUndo());
    m.addItem (menuRedo, "Redo", textUndo.canRedo());
    m.addSectionHeader ("View options");
    m.addItem (menuBack, "Back", selectionUndo != nullptr && selectionUndo->canUndo());
    m.addItem (menuForward, "Forward", selectionUndo != nullptr && selectionUndo->canRedo());
    m.addItem (menuFoldAll, "Fold all", true);
    m.addItem (menuUnfoldAll, "Unfold all", true);
    m.addItem (menuLineBreaks, "Enable line breaks", true, lineWrapEnabled);
    m.addItem (menuAutoshowAutocomplete, "Autoshow Autocomplete", true, autocompleteAutoShow);
    m.addItem (menuStickyLines, "Show sticky lines on top", true, showStickyLines);
    m.addSeparator();

    // Registered functions add their items after the built-in ones, and null entries are skipped.
    // An id that equals a built-in one goes to the handlers in popupMenuResultFunctions first.
    for (auto& f : popupMenuFunctions)
        if (f)
            f (*this, m, e);

    return m;
}

void TextEditor::performContextMenuItem (int result)
{
    // The first handler to return true ends the work, so the switch below sees just the ids that
    // no handler claimed.
    for (auto& f : popupMenuResultFunctions)
    {
        if (f && f (*this, result))
        {
            repaint();
            return;
        }
    }

    auto& textUndo = document.getCodeDocument().getUndoManager();
    auto* selectionUndo = document.getUndoManager();

    switch (result)
    {
        case menuCut: cut(); break;
        case menuCopy: copy(); break;
        case menuPaste: paste(); break;
        case menuSelectAll: selectEnclosing (StopAt::document); break;
        case menuUndo: textUndo.undo(); break;
        case menuRedo: textUndo.redo(); break;
        case menuForward: if (selectionUndo != nullptr) selectionUndo->redo(); break;
        case menuBack: if (selectionUndo != nullptr) selectionUndo->undo(); break;
        case menuFoldAll: document.getFoldableLineRangeTree().setAllFolded (true); break;
        case menuUnfoldAll: document.getFoldableLineRangeTree().setAllFolded (false); break;
        // The three settings items hand the negated flag to saveSetting and do not assign the flag
        // themselves.
        case menuLineBreaks: FullEditor::saveSetting (this, "LineBreaks", ! lineWrapEnabled); break;
        case menuAutoshowAutocomplete: FullEditor::saveSetting (this, "AutoAutocomplete", ! autocompleteAutoShow); break;
        case menuStickyLines: FullEditor::saveSetting (this, "ShowStickyLines", ! showStickyLines); break;
        default: break;
    }

    repaint();
}

juce::PopupMenu TextEditor::createBookmarkMenu()
{
    juce::PopupMenu m;
    const auto bookmarks = document.getBookmarks();

    if (! bookmarks.isEmpty())
    {
        m.addSectionHeader ("Custom Bookmarks");

        for (const auto& b : bookmarks)
            m.addItem (b.line + 1, b.title);
    }

    m.addSeparator();
    m.addItem (addBookmarkItem, "Add custom bookmark");

    const auto& roots = document.getFoldableLineRangeTree().getRoots();

    if (! roots.isEmpty())
    {
        const auto& code = document.getCodeDocument();
        auto firstLineText = [&code] (const FoldableLineRange& r)
        {
            juce::CodeDocument::Position start (code, r.getLineRange().getStart(), 0);
            return code.getLine (start.getLineNumber()).trimCharactersAtEnd ("\r\n");
        };

        m.addSeparator();
        m.addSectionHeader ("Automatic bookmarks");

        // Two levels are listed: the root ranges and, indented by three spaces, their direct
        // children. Deeper ranges get no item.
        for (auto* r : roots)
        {
            m.addItem (r->getLineRange().getStart() + 1, firstLineText (*r));

            for (auto* c : r->children)
                m.addItem (c->getLineRange().getStart() + 1, "   " + firstLineText (*c));
        }
    }

    return m;
}

void TextEditor::performBookmarkMenuItem (int result)
{
    if (result == addBookmarkItem)
    {
        const auto& code = document.getCodeDocument();
        // Each selection shrinks to a caret at the first character of its line that is neither
        // space nor tab. For "    foo" that is column 4, so the placeholder goes in after the
        // indentation.
        auto list = currentSelections();

        for (auto& s : list)
        {
            const auto text = code.getLine (s.caret.x);
            int indent = 0;

            while (indent < text.length() && (text[indent] == ' ' || text[indent] == '\t'))
                ++indent;

            s = Selection ({ s.caret.x, indent });
        }

        installSelections (list, false);
        insert ("//! Enter bookmark title\n");

        // The placeholder ends the line above the first caret: select it so typing replaces it.
        const auto line = firstSelection().caret.x - 1;
        const auto end = code.getLine (line).trimCharactersAtEnd ("\r\n").length();
        auto placed = currentSelections();
        // "Enter bookmark title" has 20 characters, so end - 20 is the column just after "//! ".
        // With four spaces of indentation the line is 28 long and the selection covers columns 8
        // to 28. The other carets stay where the insertion left them.
        placed.set (0, Selection ({ line, end }, { line, juce::jmax (0, end - 20) }));
        installSelections (placed, true);
    }
    else if (result > 0)
    {
        showLineAtTop (result - 1);
    }

    repaint();
}

void TextEditor::showMenu (juce::PopupMenu menu, std::function<void (int)> handler)
{
    // A hook that is set takes the menu and the handler over completely, and no popup opens here.
    if (menuHook)
    {
        menuHook (menu, handler);
        return;
    }

    // Made for the first popup and then kept as a member: showMenuAsync returns while the menu is
    // still open, so a local object would be gone too early.
    if (menuLookAndFeel == nullptr)
        menuLookAndFeel = std::make_unique<quor::PopupLookAndFeel>();

    menu.setLookAndFeel (menuLookAndFeel.get());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(), handler);
}

void TextEditor::showContextMenu (const juce::MouseEvent& e)
{
    // The handler runs after this method has returned, and the editor may have been deleted by
    // then. The safe pointer turns null in that case, and a result of 0 means that nothing was
    // chosen.
    juce::Component::SafePointer<TextEditor> safe (this);
    showMenu (createContextMenu (e), [safe] (int result)
    {
        if (safe != nullptr && result != 0)
            safe->performContextMenuItem (result);
    });
}

void TextEditor::showBookmarkMenu (const juce::MouseEvent&)
{
    juce::Component::SafePointer<TextEditor> safe (this);
    showMenu (createBookmarkMenu(), [safe] (int result)
    {
        if (safe != nullptr && result != 0)
            safe->performBookmarkMenuItem (result);
    });
}

} // namespace mcl
