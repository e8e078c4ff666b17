#include "CodeEditorTestSupport.h"

#include "components/code_editor/FullEditor.h"
#include "tools/code_editor/EditorSettingsFile.h"

#include "quor_test/CapturedLog.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/FullDisk.h"
#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <sys/stat.h>

namespace mcl::test
{
namespace
{
/** A full editor on a document (800 × 600). */
struct FrameRig
{
    explicit FrameRig (const juce::String& text)
    {
        code.replaceAllContent (text);
        code.clearUndoHistory();
        doc = std::make_unique<TextDocument> (code, &selectionUndo);
        doc->setFont (quor::FrameworkFonts::getSourceCodeProRegular (15.0f));
        frame = std::make_unique<FullEditor> (*doc);
        frame->setBounds (0, 0, 800, 600);
    }

    ~FrameRig() { frame.reset(); }

    /** A real button click (the toggle and the listeners, posted as JUCE does). */
    bool click (juce::Button& b)
    {
        const auto before = b.getToggleState();
        b.triggerClick();
        return quor::test::pumpUntil ([&] { return b.getToggleState() != before; }, 5000);
    }

    juce::CodeDocument code;
    juce::UndoManager selectionUndo;
    std::unique_ptr<TextDocument> doc;
    std::unique_ptr<FullEditor> frame;
};

struct MenuEntry
{
    int id = 0;
    juce::String text;
    bool enabled = false, ticked = false, header = false, separator = false;
};

std::vector<MenuEntry> entriesOf (const juce::PopupMenu& m)
{
    std::vector<MenuEntry> list;

    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
    {
        const auto& item = it.getItem();
        list.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader, item.isSeparator });
    }

    return list;
}

const MenuEntry* entryWithId (const std::vector<MenuEntry>& list, int id)
{
    for (const auto& e : list)
        if (e.id == id && ! e.header && ! e.separator)
            return &e;

    return nullptr;
}

/** jq's reading of a file: the expression's output, or "jq failed". */
juce::String jq (const juce::File& f, const juce::String& expression)
{
    juce::String out;

    if (quor::test::runProgram ({ "jq", "-c", expression, f.getFullPathName() }, &out) != 0)
        return "jq failed";

    return out.trim();
}

const juce::String braces = "namespace A\n{\nvoid f()\n{\n    x();\n}\n}\nvoid g()\n{\n}\n";
} // namespace

TEST (CodeEditorFullEditor, TheMapsExcludeEachOtherAndTheShortcutLaysTheFoldMapOverTheEditor)
{
    FrameRig rig (braces + juce::String::repeatedString ("filler\n", 200));
    auto& f = *rig.frame;
    f.setLanguageManager (std::make_unique<LanguageManager>());

    EXPECT_FALSE (f.codeMap.isVisible());
    EXPECT_FALSE (f.foldMap.isVisible());
    EXPECT_EQ (f.editor.getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    EXPECT_EQ (f.mapButton.getBounds(), juce::Rectangle<int> (754, 4, 24, 24));
    EXPECT_EQ (f.foldMapButton.getBounds(), juce::Rectangle<int> (722, 4, 24, 24));
    EXPECT_FALSE (f.createPath ("goggles").isEmpty());
    EXPECT_FALSE (f.createPath ("toc").isEmpty());
    EXPECT_TRUE (f.createPath ("other").isEmpty());

    // The code map: beside the editor, which loses its vertical scrollbar.
    ASSERT_TRUE (rig.click (f.mapButton));
    EXPECT_TRUE (f.codeMap.isVisible());
    EXPECT_EQ (f.codeMap.getBounds(), juce::Rectangle<int> (650, 32, 150, 568));
    EXPECT_EQ (f.editor.getWidth(), 650);
    EXPECT_FALSE (f.editor.getVerticalScrollbar().isVisible());

    // The fold map switches the code map off and takes its place.
    ASSERT_TRUE (rig.click (f.foldMapButton));
    EXPECT_FALSE (f.mapButton.getToggleState());
    EXPECT_FALSE (f.codeMap.isVisible());
    ASSERT_TRUE (f.foldMap.isVisible());
    const auto foldWidth = f.foldMap.getPreferredWidth();
    EXPECT_GT (foldWidth, 0);
    EXPECT_EQ (f.foldMap.getBounds(), juce::Rectangle<int> (800 - foldWidth, 32, foldWidth, 568));
    EXPECT_EQ (f.editor.getWidth(), 800 - foldWidth);
    EXPECT_TRUE (f.editor.getVerticalScrollbar().isVisible());
    EXPECT_FALSE (f.foldMap.getItems().isEmpty());

    // And the reverse.
    ASSERT_TRUE (rig.click (f.mapButton));
    EXPECT_FALSE (f.foldMapButton.getToggleState());
    EXPECT_FALSE (f.foldMap.isVisible());
    EXPECT_TRUE (f.codeMap.isVisible());

    // The shortcut shows the fold map over the editor and leaves the code map on; it is handled
    // before the call returns.
    EXPECT_FALSE (f.keyPressed (juce::KeyPress ('k', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_TRUE (f.keyPressed (juce::KeyPress ('m', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (f.foldMapButton.getToggleState());
    EXPECT_TRUE (f.mapButton.getToggleState());
    EXPECT_TRUE (f.codeMap.isVisible());
    EXPECT_TRUE (f.foldMap.isVisible());
    EXPECT_EQ (f.editor.getWidth(), 650);
    EXPECT_EQ (f.foldMap.getRight(), 650);
}

TEST (CodeEditorFullEditor, SettingsFilesMissingGarbageOrValidAreReadByJqAfterAStore)
{
    if (! quor::test::isProgramAvailable ({ "jq", "--version" }))
        GTEST_SKIP() << "needs jq (scripts/setup.sh)";

    const auto folder = quor::test::createUniqueTemporaryFolder ("editor-settings");

    struct Case
    {
        const char* name;
        const char* content; // null: no file
        const char* keys;    // jq's `keys` after storing "LineBreaks"
    };

    const Case cases[] = {
        { "missing", nullptr, R"(["LineBreaks"])" },
        { "garbage", "\xff\xfe garbage {", R"(["LineBreaks"])" },
        { "array", "[1, 2, 3]", R"(["LineBreaks"])" },
        { "empty", "", R"(["LineBreaks"])" },
        { "deep", "{\"a\": [[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]}", R"(["LineBreaks"])" },
        { "valid", "{\"MapWidth\": 200, \"EnableMap\": false}", R"(["EnableMap","LineBreaks","MapWidth"])" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (juce::String (c.name) + ".json");

        if (c.content != nullptr)
            file.replaceWithData (c.content, strlen (c.content));

        FrameRig rig ("a\nb\n");
        rig.frame->setSettingsFile (file);
        FullEditor::saveSetting (&rig.frame->editor, "LineBreaks", true);

        EXPECT_TRUE (rig.frame->editor.isLineWrapEnabled());
        EXPECT_EQ (jq (file, "keys"), c.keys);
        EXPECT_EQ (jq (file, ".LineBreaks"), "true");

        const auto text = file.loadFileAsString();
        EXPECT_FALSE (text.containsChar ('\r'));
        EXPECT_TRUE (text.startsWith ("{"));
        EXPECT_TRUE (text.containsChar ('\n')); // not on one line
    }

    // The stored options are applied when the frame takes the file.
    const auto stored = folder.getChildFile ("stored.json");
    stored.replaceWithText (R"({"MapWidth": 200, "EnableMap": true, "AutoAutocomplete": false, "ShowStickyLines": true, "EnableHover": false})");
    FrameRig rig ("a\n");
    rig.frame->setSettingsFile (stored);
    EXPECT_EQ (rig.frame->mapWidth, 200);
    EXPECT_TRUE (rig.frame->mapButton.getToggleState());
    EXPECT_EQ (rig.frame->codeMap.getBounds(), juce::Rectangle<int> (600, 32, 200, 568));
    EXPECT_FALSE (rig.frame->editor.autocompleteAutoShow);
    EXPECT_TRUE (rig.frame->editor.showStickyLines);
    EXPECT_FALSE (rig.frame->codeMap.hoverPreviewEnabled);

    // The code map button stores its state.
    ASSERT_TRUE (rig.click (rig.frame->mapButton));
    EXPECT_EQ (jq (stored, ".EnableMap"), "false");
    EXPECT_EQ (jq (stored, ".MapWidth"), "200");

    // The bounded reader: a file over the limit is not read, with its reason.
    const auto huge = folder.getChildFile ("huge.json");
    {
        juce::FileOutputStream out (huge);
        out << "{\"MapWidth\": 1, \"pad\": \"";
        const juce::String block (juce::String::repeatedString ("x", 1 << 16));

        for (int i = 0; i < 17; ++i)
            out << block;

        out << "\"}";
    }

    juce::String problem;
    const auto read = EditorSettingsFile::read (huge, &problem);
    EXPECT_EQ (read.getDynamicObject()->getProperties().size(), 0);
    EXPECT_TRUE (problem.contains ("more than")) << problem;

    // One that is no regular file is named with the shared reader's reason.
    const auto fifo = folder.getChildFile ("fifo.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (EditorSettingsFile::read (fifo, &problem).getDynamicObject()->getProperties().size(), 0);
    EXPECT_EQ (problem, "the settings file could not be read: it is not a regular file");
    folder.deleteRecursively();
}

// Every way an option is stored (the code map button and the three menu entries) says in the
// log which settings file could not be written and why (a folder in its place, a disk that
// fills up), keeps what was there, and still applies the option while the editor is open. The
// store's answer was dropped: the option was gone at the next start without a word.
TEST (CodeEditorFullEditor, EveryOptionThatCannotBeStoredIsSaidInTheLogAndStillApplied)
{
    struct Store
    {
        const char* name;
        std::function<void (FrameRig&)> run;
        std::function<bool (FullEditor&)> state;
    };

    const Store stores[] = {
        { "code map button", [] (FrameRig& r) { EXPECT_TRUE (r.click (r.frame->mapButton)); }, [] (FullEditor& f) { return f.mapButton.getToggleState(); } },
        { "line breaks", [] (FrameRig& r) { r.frame->editor.performContextMenuItem (TextEditor::menuLineBreaks); },
          [] (FullEditor& f) { return f.editor.isLineWrapEnabled(); } },
        { "autocomplete", [] (FrameRig& r) { r.frame->editor.performContextMenuItem (TextEditor::menuAutoshowAutocomplete); },
          [] (FullEditor& f) { return f.editor.autocompleteAutoShow; } },
        { "sticky lines", [] (FrameRig& r) { r.frame->editor.performContextMenuItem (TextEditor::menuStickyLines); },
          [] (FullEditor& f) { return f.editor.showStickyLines; } },
    };

    const auto folder = quor::test::createUniqueTemporaryFolder ("editor-settings-unwritable");
    const auto file = folder.getChildFile ("settings.json");
    const juce::String old = "{\"pad\": \"" + juce::String::repeatedString ("x", 200) + "\"}";

    for (const auto& store : stores)
    {
        SCOPED_TRACE (store.name);

        // A folder in the file's place: refused before a byte is written, the folder kept.
        {
            FrameRig rig ("a\nb\n");
            rig.frame->setSettingsFile (file);
            ASSERT_TRUE (file.getChildFile ("inside").create().wasOk());
            const auto before = store.state (*rig.frame);
            quor::test::CapturedLog log;
            store.run (rig);
            EXPECT_NE (store.state (*rig.frame), before) << "applied for this session";
            EXPECT_TRUE (log.contains ("Can't write " + file.getFullPathName() + ": it is a folder")) << log.getLines().joinIntoString ("\n");
            EXPECT_TRUE (file.getChildFile ("inside").existsAsFile());
            ASSERT_TRUE (file.deleteRecursively());
        }

        // A disk that fills up half way: the old file stays whole and the reason is given.
        {
            ASSERT_TRUE (file.replaceWithText (old));
            FrameRig rig ("a\nb\n");
            rig.frame->setSettingsFile (file);
            const auto before = store.state (*rig.frame);
            quor::test::CapturedLog log;
            {
                const quor::test::FullDisk full;
                store.run (rig);
            }
            EXPECT_NE (store.state (*rig.frame), before) << "applied for this session";
            EXPECT_EQ (log.getLines().size(), 1) << log.getLines().joinIntoString ("\n");
            EXPECT_TRUE (log.getLines()[0].startsWith ("Can't write " + file.getFullPathName() + ": ")) << log.getLines()[0];
            EXPECT_EQ (file.loadFileAsString(), old);
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing is left beside it";
            ASSERT_TRUE (file.deleteFile());
        }
    }

    folder.deleteRecursively();
}

juce::MouseEvent clickOn (juce::Component& c, juce::ModifierKeys mods)
{
    const juce::Point<float> p (300.0f, 100.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

TEST (CodeEditorFullEditor, ContextMenuEntriesActionsAndTheOwnersHandlers)
{
    quor::test::ClipboardLock clipboard;
    juce::SystemClipboard::copyTextToClipboard ("pasted");

    FrameRig rig (braces);
    auto& e = rig.frame->editor;
    e.setLanguageManager (std::make_unique<LanguageManager>());
    rig.doc->setSelections ({ Selection ({ 4, 4 }) }, false);

    // Which menu a click opens: right button the context menu, middle or Shift + right the bookmarks.
    juce::StringArray opened;
    e.menuHook = [&] (juce::PopupMenu& m, std::function<void (int)>)
    {
        const auto list = entriesOf (m);
        opened.add (list.empty() ? juce::String() : list.front().text);
    };
    e.mouseDown (clickOn (e, juce::ModifierKeys::rightButtonModifier));
    e.mouseDown (clickOn (e, juce::ModifierKeys::middleButtonModifier));
    e.mouseDown (clickOn (e, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (opened, juce::StringArray ({ "Cut", "Add custom bookmark", "Add custom bookmark" }));

    // The entries: enabled and ticked by the editor's state, the owner's entries after them.
    e.popupMenuFunctions.push_back ([] (TextEditor&, juce::PopupMenu& m, const juce::MouseEvent&) { m.addItem (100, "Owner entry"); });
    auto list = entriesOf (e.createContextMenu (clickOn (e, juce::ModifierKeys::rightButtonModifier)));

    struct Expected
    {
        int id;
        const char* text;
        bool enabled, ticked;
    };

    const Expected expected[] = {
        { 1, "Cut", false, false },   { 2, "Copy", false, false },      { 3, "Paste", true, false },
        { 4, "Select All", true, false }, { 5, "Undo", false, false },  { 6, "Redo", false, false },
        { 8, "Back", false, false },  { 7, "Forward", false, false },   { 9, "Fold all", true, false },
        { 10, "Unfold all", true, false }, { 12, "Enable line breaks", true, false },
        { 13, "Autoshow Autocomplete", true, true }, { 14, "Show sticky lines on top", true, false },
        { 100, "Owner entry", true, false },
    };

    juce::StringArray order;

    for (const auto& entry : list)
        if (! entry.separator)
            order.add (entry.header ? "[" + entry.text + "]" : entry.text);

    EXPECT_EQ (order.joinIntoString ("|"), "Cut|Copy|Paste|Select All|Undo|Redo|[View options]|Back|Forward|Fold all|Unfold all|"
                                           "Enable line breaks|Autoshow Autocomplete|Show sticky lines on top|Owner entry");

    for (const auto& x : expected)
    {
        SCOPED_TRACE (x.text);
        const auto* entry = entryWithId (list, x.id);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->text, x.text);
        EXPECT_EQ (entry->enabled, x.enabled);
        EXPECT_EQ (entry->ticked, x.ticked);
    }

    // A selection, an edit and a selection history enable Cut, Copy, Undo and Back.
    rig.doc->setSelections ({ Selection ({ 4, 8 }, { 4, 4 }) }, true);
    e.insert ("y");
    list = entriesOf (e.createContextMenu (clickOn (e, juce::ModifierKeys::rightButtonModifier)));
    EXPECT_FALSE (entryWithId (list, 1)->enabled); // the edit left an empty selection
    EXPECT_TRUE (entryWithId (list, 5)->enabled);
    EXPECT_TRUE (entryWithId (list, 8)->enabled);
    EXPECT_EQ (rig.code.getLine (4).trimEnd(), "    y");

    // Undo, Select All, Fold all / Unfold all.
    e.performContextMenuItem (TextEditor::menuUndo);
    EXPECT_EQ (rig.code.getLine (4).trimEnd(), "    x();");
    e.performContextMenuItem (TextEditor::menuSelectAll);
    EXPECT_EQ (rig.doc->getSelectionContent (rig.doc->getSelection (0)), rig.code.getAllContent());

    e.performContextMenuItem (TextEditor::menuFoldAll);
    auto& tree = rig.doc->getFoldableLineRangeTree();
    ASSERT_FALSE (tree.getAllRanges().isEmpty());

    for (auto* r : tree.getAllRanges())
        EXPECT_TRUE (r->isFolded());

    EXPECT_TRUE (tree.isLineHidden (4));
    e.performContextMenuItem (TextEditor::menuUnfoldAll);

    for (auto* r : tree.getAllRanges())
        EXPECT_FALSE (r->isFolded());

    EXPECT_FALSE (tree.isLineHidden (4));

    // View options inside the frame are applied (and ticked next time).
    e.performContextMenuItem (TextEditor::menuLineBreaks);
    e.performContextMenuItem (TextEditor::menuStickyLines);
    e.performContextMenuItem (TextEditor::menuAutoshowAutocomplete);
    EXPECT_TRUE (e.isLineWrapEnabled());
    EXPECT_TRUE (e.showStickyLines);
    EXPECT_FALSE (e.autocompleteAutoShow);
    list = entriesOf (e.createContextMenu (clickOn (e, juce::ModifierKeys::rightButtonModifier)));
    EXPECT_TRUE (entryWithId (list, 12)->ticked);
    EXPECT_FALSE (entryWithId (list, 13)->ticked);

    // An owner's result function beats the built-in action of the same id.
    juce::Array<int> ownerSaw;
    e.popupMenuResultFunctions.push_back ([&] (TextEditor&, int r) { ownerSaw.add (r); return r == TextEditor::menuPaste; });
    rig.doc->setSelections ({ Selection ({ 0, 0 }) }, false);
    const auto before = rig.code.getAllContent();
    e.performContextMenuItem (TextEditor::menuPaste);
    EXPECT_EQ (rig.code.getAllContent(), before);
    e.performContextMenuItem (TextEditor::menuSelectAll);
    EXPECT_EQ (ownerSaw, juce::Array<int> ({ TextEditor::menuPaste, TextEditor::menuSelectAll }));
    EXPECT_EQ (rig.doc->getSelectionContent (rig.doc->getSelection (0)), before);

    // An editor outside a full editor keeps its view options.
    EditorRig loose ("a\n");
    loose.editor->performContextMenuItem (TextEditor::menuLineBreaks);
    loose.editor->performContextMenuItem (TextEditor::menuStickyLines);
    EXPECT_FALSE (loose.editor->isLineWrapEnabled());
    EXPECT_FALSE (loose.editor->showStickyLines);
}

TEST (CodeEditorFullEditor, BookmarkMenuAddsATitlePlaceholderAtTheIndentAndScrollsWithoutMovingTheCaret)
{
    juce::String text;

    for (int i = 0; i < 200; ++i)
        text << (i == 1 ? "\tcall();" : i == 150 ? "//! Far away" : "line " + juce::String (i)) << "\n";

    text << "namespace A\n{\nvoid f()\n{\n}\n}\n";
    FrameRig rig (text);
    auto& e = rig.frame->editor;
    e.setLanguageManager (std::make_unique<LanguageManager>());

    // Custom bookmarks, then the entry to add one, then the top-level ranges with their children.
    auto list = entriesOf (e.createBookmarkMenu());
    juce::StringArray shown;

    for (const auto& entry : list)
        if (! entry.separator)
            shown.add (entry.header ? "[" + entry.text + "]" : juce::String (entry.id) + " " + entry.text);

    EXPECT_EQ (shown, juce::StringArray ({ "[Custom Bookmarks]", "151 Far away", "-1 Add custom bookmark", "[Automatic bookmarks]",
                                           "201 namespace A", "203    void f()" }));

    // Adding one: at the tab indent, the placeholder selected, so typing replaces it.
    rig.doc->setSelections ({ Selection ({ 1, 4 }) }, false);
    e.performBookmarkMenuItem (TextEditor::addBookmarkItem);
    EXPECT_EQ (rig.code.getLine (1), "\t//! Enter bookmark title\n");
    EXPECT_EQ (rig.doc->getSelectionContent (rig.doc->getSelection (0)), "Enter bookmark title");
    e.insert ("Intro");
    EXPECT_EQ (rig.code.getLine (1), "\t//! Intro\n");
    list = entriesOf (e.createBookmarkMenu());
    ASSERT_NE (entryWithId (list, 2), nullptr);
    EXPECT_EQ (entryWithId (list, 2)->text, "Intro");

    // A bookmark entry shows its line at the top; the caret stays.
    const auto caret = rig.doc->getSelection (0);
    e.performBookmarkMenuItem (152);
    EXPECT_FLOAT_EQ (e.getYTranslation(), -rig.doc->getLineY (151, TextDocument::LinePoint::top) * e.getZoom());
    EXPECT_EQ (rig.doc->getSelection (0).caret, caret.caret);
    EXPECT_EQ (rig.doc->getNumSelections(), 1);
}

} // namespace mcl::test
