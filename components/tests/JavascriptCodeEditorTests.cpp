// The script code editor's key bindings, driven with key presses on a document and read back
// as text plus caret ("|" marks the caret in the tables), its comment toggles, whole-line copy
// and cut, and the holder's key, gutter and focus hooks.
#include "components/script_debug/JavascriptCodeEditor.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/MessagePump.h"

#include <thread>

#include <gtest/gtest.h>

namespace quor::javascript_code_editor_tests
{
using KP = juce::KeyPress;

const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys ctrl (juce::ModifierKeys::commandModifier);

/** Records what the editor hands its holder. */
struct RecordingHolder : public ApiProviderBase::Holder
{
    ApiProviderBase* getProvider() override { return nullptr; }
    int getEditorFontSize() const override { return fontSize; }

    bool handleEditorKey (const juce::KeyPress& k, JavascriptCodeEditor*) override
    {
        return k.getKeyCode() == swallowedKey;
    }

    void gutterClicked (const juce::Identifier& id, JavascriptCodeEditor*, const juce::MouseEvent& e) override
    {
        gutterClicks.add ({ id.toString(), e.x });
    }

    void editorFocusChanged (juce::Component*, juce::CodeDocument::Position caret) override
    {
        focusCarets.add (caret.getPosition());
    }

    void goToDefinition (const juce::String& token, const juce::String& ns) override
    {
        definitions.add (token + "@" + ns);
    }

    int swallowedKey = -1;
    int fontSize = 15;
    juce::Array<std::pair<juce::String, int>> gutterClicks;
    juce::Array<int> focusCarets;
    juce::StringArray definitions;
};

/** A document whose "|" marks the caret, shown in a tab-indenting editor. */
struct Rig
{
    explicit Rig (const juce::String& marked)
    {
        doc.setNewLineCharacters ("\n");
        doc.replaceAllContent (marked.replace ("|", ""));
        editor = std::make_unique<JavascriptCodeEditor> (doc, &tokeniser, &holder, juce::Identifier ("onInit"));
        editor->setTabSize (4, false);
        editor->setBounds (0, 0, 500, 300);
        editor->moveCaretTo (juce::CodeDocument::Position (doc, juce::jmax (0, marked.indexOf ("|"))), false);
    }

    void key (int code, juce::ModifierKeys mods = {}, juce::juce_wchar c = 0) { editor->keyPressed (KP (code, mods, c)); }

    void type (const juce::String& s)
    {
        for (auto c : s)
            key ((int) c, {}, c);
    }

    void select (int start, int end) { editor->setHighlightedRegion ({ start, end }); }

    juce::String marked() const
    {
        auto text = doc.getAllContent();
        const auto caret = editor->getCaretPos().getPosition();
        return text.substring (0, caret) + "|" + text.substring (caret);
    }

    juce::CodeDocument doc;
    JavascriptTokeniser tokeniser;
    RecordingHolder holder;
    std::unique_ptr<JavascriptCodeEditor> editor;
};

struct KeyCase
{
    const char* name;
    const char* before;
    std::function<void (Rig&)> act;
    const char* after;
};

TEST (JavascriptCodeEditor, KeySequencesGiveTextAndCaret)
{
    const KeyCase cases[] = {
        { "( at the end of a balanced line", "f|\nx", [] (Rig& r) { r.type ("("); }, "f(|)\nx" },
        { "( at a line end with an odd count adds one closer", "a)\nf|\nx", [] (Rig& r) { r.type ("("); }, "a)\nf(|)\nx" },
        { "( inside a balanced line", "f|x", [] (Rig& r) { r.type ("("); }, "f(|)x" },
        { "( inside a line with an odd count", "a)\nf|x", [] (Rig& r) { r.type ("("); }, "a)\nf(|x" },
        { "[ at the end of a line", "a = |\n", [] (Rig& r) { r.type ("["); }, "a = [|]\n" },
        { ") before ) types over", "f(|)", [] (Rig& r) { r.type (")"); }, "f()|" },
        { "] before ] types over", "a[1|]", [] (Rig& r) { r.type ("]"); }, "a[1]|" },
        { "\" before its own closing \" types over", "f(\"ab|\")", [] (Rig& r) { r.type ("\""); }, "f(\"ab\"|)" },
        { "a call with a string typed whole", "x = |\ny", [] (Rig& r) { r.type ("f(\"k\", 1);"); }, "x = f(\"k\", 1);|\ny" },
        { "' typed whole", "x = |\ny", [] (Rig& r) { r.type ("'a'"); }, "x = 'a'|\ny" },
        { "backspace in an empty pair", "f(|)", [] (Rig& r) { r.key (KP::backspaceKey); }, "f|" },
        { "backspace in empty quotes", "s = \"|\"", [] (Rig& r) { r.key (KP::backspaceKey); }, "s = |" },
        { "backspace after ( before another character", "f(|x", [] (Rig& r) { r.key (KP::backspaceKey); }, "f|x" },
        { "return after the only unmatched {", "function f() {|", [] (Rig& r) { r.key (KP::returnKey); },
          "function f() {\n\t|\n}" },
        { "return after { with the block closed", "\tif (x) {|\n\t}", [] (Rig& r) { r.key (KP::returnKey); },
          "\tif (x) {\n\t\t|\n\t}" },
        { "return before } takes the block indent", "{\n\tx;|}", [] (Rig& r) { r.key (KP::returnKey); },
          "{\n\tx;\n|}" },
        { "return after an if without braces", "if (x)|", [] (Rig& r) { r.key (KP::returnKey); }, "if (x)\n\t|" },
        { "return drops the blanks after the caret", "  a|   b", [] (Rig& r) { r.key (KP::returnKey); }, "  a\n  |b" },
        { "} on a blank line takes the block indent", "{\n\tx;\n\t\t|", [] (Rig& r) { r.type ("}"); }, "{\n\tx;\n}|" },
        { "shift return in the middle of a line", "f() {\n\tfoo(1|)\n}", [] (Rig& r) { r.key (KP::returnKey, shift); },
          "f() {\n\tfoo(1);\n\t|\n}" },
        { "F4 comments at the first non-blank", "  x = 1;|", [] (Rig& r) { r.key (KP::F4Key); }, "  //x = 1;|" },
        { "F4 twice restores the line", "  x = 1;|\ny", [] (Rig& r) { r.key (KP::F4Key); r.key (KP::F4Key); },
          "  x = 1;|\ny" },
        { "F4 twice from column 0", "|x", [] (Rig& r) { r.key (KP::F4Key); r.key (KP::F4Key); }, "|x" },
    };

    for (const auto& c : cases)
    {
        Rig r (c.before);
        c.act (r);
        EXPECT_EQ (r.marked(), juce::String (c.after)) << c.name;
    }
}

TEST (JavascriptCodeEditor, HolderKeyStopsTheBindingsButNotTheBracketPairing)
{
    // The brackets are paired before the holder sees the key (it may not undo them), but a key
    // it takes is not typed and reaches no other binding.
    Rig r ("  x;|");
    r.holder.swallowedKey = KP::F4Key;
    r.key (KP::F4Key);
    EXPECT_EQ (r.marked(), "  x;|");

    r.holder.swallowedKey = -1;
    r.key (KP::F4Key);
    EXPECT_EQ (r.marked(), "  //x;|");
}

struct CommentCase
{
    const char* name;
    const char* text;
    int firstLine, lastLine;
    const char* after;
};

TEST (JavascriptCodeEditor, SelectedLineCommentsToggleInOneUndoableEdit)
{
    const CommentCase cases[] = {
        { "plain lines are commented", "a\nb\nc", 0, 1, "//a\n//b\nc" },
        { "block and doc comments keep their slashes", "///* a */\n///// doc\n//x", 0, 2, "/* a */\n/// doc\nx" },
        { "exactly one // after the indent goes", "//a\n  //b\n  ////c\nd", 0, 2, "a\n  b\n  //c\nd" },
        { "an indented // is not commented at column 0", "  // x\ny", 0, 1, "//  // x\n//y" },
        { "CRLF line breaks are kept", "a\r\nb\r\nc", 1, 2, "a\r\n//b\r\n//c" },
        { "lines outside the selection stay", "//k\nx\ny\nz", 1, 2, "//k\n//x\n//y\nz" },
    };

    for (const auto& c : cases)
    {
        Rig r ("|");
        r.doc.replaceAllContent (c.text);
        r.doc.clearUndoHistory();
        const auto original = r.doc.getAllContent();
        const juce::CodeDocument::Position start (r.doc, c.firstLine, 1), end (r.doc, c.lastLine, 1);
        r.select (start.getPosition(), end.getPosition());

        r.key ('/', ctrl, '/');
        EXPECT_EQ (r.doc.getAllContent(), juce::String (c.after)) << c.name;

        const juce::CodeDocument::Position lineStart (r.doc, c.firstLine, 0);
        const auto lastText = r.doc.getLine (c.lastLine).trimCharactersAtEnd ("\r\n");
        const auto lineEnd = juce::CodeDocument::Position (r.doc, c.lastLine, 0).movedBy (lastText.length());
        EXPECT_EQ (r.editor->getHighlightedRegion(), juce::Range<int> (lineStart.getPosition(), lineEnd.getPosition()))
            << c.name;

        r.doc.undo();
        EXPECT_EQ (r.doc.getAllContent(), original) << c.name << " (one undo)";
    }

    // Comment and uncomment again restores "/*" and "///" lines, through Shift+7 as well.
    Rig r ("|");
    r.doc.replaceAllContent ("/* a */\n/// doc\n\tx");
    r.select (0, r.doc.getNumCharacters());
    r.key ('7', shift, '&');
    EXPECT_EQ (r.doc.getAllContent(), "///* a */\n///// doc\n//\tx");
    r.key ('7', shift, '&');
    EXPECT_EQ (r.doc.getAllContent(), "/* a */\n/// doc\n\tx");

    // Shift+7 without a selection is a typed character.
    Rig typed ("a|");
    typed.key ('7', shift, '&');
    EXPECT_EQ (typed.marked(), "a&|");
}

TEST (JavascriptCodeEditor, LineEditsOnASelectionEndingAtALineStartLeaveThatLine)
{
    // Lines selected from column 0 with Shift+Down end at column 0 of the next line, which is
    // not selected: every edit of the selected lines leaves it as it was, as the base's Tab does.
    struct LinesCase
    {
        const char* name;
        std::function<void (Rig&)> act;
        const char* after;
    };

    const LinesCase cases[] = {
        { "ctrl /", [] (Rig& r) { r.key ('/', ctrl, '/'); }, "//a\n//b\nc\nd" },
        { "shift 7", [] (Rig& r) { r.key ('7', shift, '&'); }, "//a\n//b\nc\nd" },
        { "tab", [] (Rig& r) { r.key (KP::tabKey); }, "\ta\n\tb\nc\nd" },
    };

    for (const auto& c : cases)
    {
        Rig r ("|a\nb\nc\nd");
        r.key (KP::downKey, shift);
        r.key (KP::downKey, shift);
        ASSERT_EQ (r.editor->getHighlightedRegion(), juce::Range<int> (0, 4)) << c.name;
        c.act (r);
        EXPECT_EQ (r.doc.getAllContent(), juce::String (c.after)) << c.name;
    }

    // A selection ending inside a line, or on one line only, still takes that line.
    Rig inside ("a\nb\nc");
    inside.select (0, 3);
    inside.key ('/', ctrl, '/');
    EXPECT_EQ (inside.doc.getAllContent(), "//a\n//b\nc");

    Rig one ("a\nb\nc");
    one.select (2, 2 + 1);
    one.key ('/', ctrl, '/');
    EXPECT_EQ (one.doc.getAllContent(), "a\n//b\nc");
}

TEST (JavascriptCodeEditor, CtrlCAndCtrlXWithoutSelectionTakeTheWholeLine)
{
    quor::test::ClipboardLock lock;

    Rig copy ("abc\nd|ef\nghi");
    copy.key ('c', ctrl, 0);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "def\n");
    EXPECT_EQ (copy.marked(), "abc\nd|ef\nghi");

    Rig cut ("abc\nde|f\nghi");
    cut.key ('x', ctrl, 0);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "def\n");
    EXPECT_EQ (cut.marked(), "abc\ngh|i");

    // With a selection the ordinary copy applies.
    Rig selected ("abc\ndef");
    selected.select (1, 2);
    selected.key ('c', ctrl, 0);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "b");
}

TEST (JavascriptCodeEditor, CaretLineEditsTakeTheWholeLineWhereverTheCaretIs)
{
    // F4 and Ctrl+C / Ctrl+X without a selection work on the caret's line as it is, whichever
    // column of it the caret is in: at the first non-blank (where Home puts it), inside the
    // indent, at column 0 or at the end.
    quor::test::ClipboardLock lock;

    const KeyCase f4[] = {
        { "F4 at the end", "\tx = 1;|\ny", [] (Rig& r) { r.key (KP::F4Key); }, "\t//x = 1;|\ny" },
        { "F4 at the first non-blank", "\t|x = 1;\ny", [] (Rig& r) { r.key (KP::F4Key); }, "\t//|x = 1;\ny" },
        { "F4 inside the indent", "  | x = 1;", [] (Rig& r) { r.key (KP::F4Key); }, "  | //x = 1;" },
        { "F4 at column 0", "|  x = 1;", [] (Rig& r) { r.key (KP::F4Key); }, "|  //x = 1;" },
        { "F4 uncomments at the first non-blank", "\t|//x = 1;", [] (Rig& r) { r.key (KP::F4Key); }, "\t|x = 1;" },
        { "F4 uncomments from the end", "  //x = 1;|", [] (Rig& r) { r.key (KP::F4Key); }, "  x = 1;|" },
        { "F4 uncomments inside the indent", " |  //x", [] (Rig& r) { r.key (KP::F4Key); }, " |  x" },
        { "F4 twice at the first non-blank", "\t|x = 1;", [] (Rig& r) { r.key (KP::F4Key); r.key (KP::F4Key); }, "\t|x = 1;" },
        { "F4 on a blank line", "a\n|\nb", [] (Rig& r) { r.key (KP::F4Key); }, "a\n//|\nb" },
        { "F4 after Home", "\tif (x)\n\t\tf();|", [] (Rig& r) { r.key (KP::homeKey); r.key (KP::F4Key); }, "\tif (x)\n\t\t//|f();" },
    };

    for (const auto& c : f4)
    {
        Rig r (c.before);
        c.act (r);
        EXPECT_EQ (r.marked(), juce::String (c.after)) << c.name;
    }

    struct LineCase
    {
        const char* name;
        const char* before;
        const char* line;
        const char* afterCut;
    };

    const LineCase lines[] = {
        { "a plain line", "abc\nd|ef\nghi", "def\n", "abc\ng|hi" },
        { "an indented line, caret after the indent", "{\n\tf|oo();\n\tbar();\n}", "\tfoo();\n", "{\n\tb|ar();\n}" },
        { "an indented line, caret at its first non-blank", "{\n  |foo();\n  bar();\n}", "  foo();\n", "{\n  |bar();\n}" },
        { "an indented line, caret inside the indent", "{\n | foo();\n  bar();\n}", "  foo();\n", "{\n | bar();\n}" },
        { "an indented line, caret at its end", "{\n\tfoo();|\n}", "\tfoo();\n", "{\n}|" },
        { "the last line", "a\n\tb|", "\tb", "a\n|" },
    };

    for (const auto& c : lines)
    {
        SCOPED_TRACE (c.name);
        Rig copy (c.before);
        juce::SystemClipboard::copyTextToClipboard ("");
        copy.key ('c', ctrl, 0);
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), juce::String (c.line));
        EXPECT_EQ (copy.marked(), juce::String (c.before));

        Rig cut (c.before);
        juce::SystemClipboard::copyTextToClipboard ("");
        cut.key ('x', ctrl, 0);
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), juce::String (c.line));
        EXPECT_EQ (cut.marked(), juce::String (c.afterCut));
    }
}

TEST (JavascriptCodeEditor, NewLinesTakeTheLineBreakTheTextAlreadyHas)
{
    // A script keeps one kind of line break: Return, the closer line it adds after "{" and
    // Shift+Return write the text's own (a file of line feeds gets no carriage returns, which
    // the document's default would add), and a text without any takes the document's.
    struct LineBreakCase
    {
        const char* name;
        const char* text; // "|" marks the caret
        const char* documentDefault;
        std::function<void (Rig&)> act;
        const char* after;
    };

    const LineBreakCase cases[] = {
        { "return in a file of line feeds", "a\nb|", "\r\n", [] (Rig& r) { r.key (KP::returnKey); }, "a\nb\n|" },
        { "return in a file of CRLF", "a\r\nb|", "\n", [] (Rig& r) { r.key (KP::returnKey); }, "a\r\nb\r\n|" },
        { "return after { with line feeds", "x;\nfunction f() {|", "\r\n", [] (Rig& r) { r.key (KP::returnKey); },
          "x;\nfunction f() {\n\t|\n}" },
        { "return after { with CRLF", "x;\r\nfunction f() {|", "\n", [] (Rig& r) { r.key (KP::returnKey); },
          "x;\r\nfunction f() {\r\n\t|\r\n}" },
        { "shift return with line feeds", "x;\nfoo(1|)", "\r\n", [] (Rig& r) { r.key (KP::returnKey, shift); }, "x;\nfoo(1);\n|" },
        { "shift return with CRLF", "x;\r\nfoo(1|)", "\n", [] (Rig& r) { r.key (KP::returnKey, shift); }, "x;\r\nfoo(1);\r\n|" },
        { "return in a text without a break", "ab|", "\r\n", [] (Rig& r) { r.key (KP::returnKey); }, "ab\r\n|" },
    };

    for (const auto& c : cases)
    {
        Rig r ("|");
        r.doc.setNewLineCharacters (c.documentDefault);
        r.doc.replaceAllContent (juce::String (c.text).replace ("|", ""));
        r.editor->moveCaretTo (juce::CodeDocument::Position (r.doc, juce::String (c.text).indexOf ("|")), false);
        c.act (r);
        EXPECT_EQ (r.marked(), juce::String (c.after)) << c.name;
    }
}

TEST (JavascriptCodeEditor, GutterPressesFocusAndDefinitionsReachTheHolder)
{
    Rig r ("namespace Foo {\n  Synth.addNoteOn|\n}");
    auto press = [&r] (float x)
    {
        const juce::Point<float> p (x, 5.0f);
        r.editor->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                                               juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                               0.0f, 0.0f, 0.0f, 0.0f, r.editor.get(), r.editor.get(), juce::Time::getCurrentTime(),
                                               p, juce::Time::getCurrentTime(), 1, false));
    };


    const auto caret = r.editor->getCaretPos().getPosition();
    r.editor->focusGained (juce::Component::focusChangedDirectly);
    r.editor->focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (r.holder.focusCarets, juce::Array<int> ({ caret, caret }));

    r.key (KP::F12Key);
    EXPECT_EQ (r.holder.definitions, juce::StringArray ({ "Synth.addNoteOn@Foo" }));
    EXPECT_EQ (r.editor->getTokenAtCaret(), "Synth.addNoteOn");


    // The press also moves the caret, as in the base editor.
    press (34.0f);
    press (35.0f);
    ASSERT_EQ (r.holder.gutterClicks.size(), 1);
    EXPECT_EQ (r.holder.gutterClicks[0].first, "onInit");
    EXPECT_EQ (r.holder.gutterClicks[0].second, 34);

    r.editor->variableAliases.add ({ "s", "Synth" });
    r.key (KP::F8Key, ctrl);
    EXPECT_TRUE (r.editor->variableAliases.isEmpty());
}
juce::String rangesOf (const JavascriptCodeEditor& e)
{
    juce::StringArray parts;

    for (auto r : e.getMultiSelection())
        parts.add (juce::String (r.getStart()) + "-" + juce::String (r.getEnd()));

    return parts.joinIntoString (" ");
}

TEST (JavascriptCodeEditor, CtrlDRangesTypeTogetherAndFollowEditsElsewhere)
{
    // Without a selection or stored ranges Ctrl+D does nothing.
    Rig none ("foo| x foo");
    none.key ('d', ctrl, 'd');
    EXPECT_EQ (rangesOf (*none.editor), "");

    Rig r ("foo x foo y foo z");
    r.select (0, 3);
    r.key ('d', ctrl, 'd');
    EXPECT_EQ (rangesOf (*r.editor), "0-3");
    EXPECT_TRUE (r.editor->getHighlightedRegion().isEmpty());
    EXPECT_EQ (r.editor->getCaretPos().getPosition(), 0);
    r.key ('d', ctrl, 'd');
    r.key ('d', ctrl, 'd');
    r.key ('d', ctrl, 'd'); // no fourth "foo": nothing added
    EXPECT_EQ (rangesOf (*r.editor), "0-3 6-9 12-15");

    r.editor->moveCaretTo (juce::CodeDocument::Position (r.doc, 3), false);
    r.type ("d");
    EXPECT_EQ (r.doc.getAllContent(), "food x food y food z");
    EXPECT_EQ (rangesOf (*r.editor), "0-4 7-11 14-18");
    r.key (KP::backspaceKey);
    EXPECT_EQ (r.doc.getAllContent(), "foo x foo y foo z");
    EXPECT_EQ (rangesOf (*r.editor), "0-3 6-9 12-15");

    // An edit elsewhere moves the ranges with their text, so typing still lands on the words.
    r.doc.insertText (0, "ab ");
    r.doc.deleteSection (13, 15); // "y " between the second and third word
    EXPECT_EQ (r.doc.getAllContent(), "ab foo x foo foo z");
    EXPECT_EQ (rangesOf (*r.editor), "3-6 9-12 13-16");
    r.editor->moveCaretTo (juce::CodeDocument::Position (r.doc, 6), false);
    r.type ("s");
    EXPECT_EQ (r.doc.getAllContent(), "ab foos x foos foos z");

    // Escape empties the ranges; typing is single again.
    r.key (KP::escapeKey);
    EXPECT_EQ (rangesOf (*r.editor), "");
    r.type ("!");
    EXPECT_EQ (r.doc.getAllContent(), "ab foos! x foos foos z");

    // A read-only editor takes ranges too (they are only shown), and Escape empties them there.
    Rig readOnly ("foo x foo");
    readOnly.editor->setReadOnly (true);
    readOnly.select (0, 3);
    readOnly.key ('d', ctrl, 'd');
    readOnly.key ('d', ctrl, 'd');
    ASSERT_EQ (rangesOf (*readOnly.editor), "0-3 6-9");
    readOnly.key (KP::escapeKey);
    EXPECT_EQ (rangesOf (*readOnly.editor), "");
}
} // namespace quor::javascript_code_editor_tests

namespace quor::javascript_code_editor_tests
{
struct ReadOnlyCase
{
    const char* name;
    const char* before; // "|" marks the caret
    int selectionStart, selectionEnd; // -1: no selection
    std::function<void (Rig&)> act;
};

TEST (JavascriptCodeEditor, AReadOnlyEditorChangesNoTextByAnyOfItsEdits)
{
    // Every way the editor writes to its document (its own bindings, the base's keys it passes
    // on, paste, a completion, a drop, the ranges typed together) edits a writable editor and
    // leaves a read-only one as it was: a read-only script (an untrusted folder's) is never
    // changed, so it is neither shown as edited nor saved changed.
    quor::test::ClipboardLock lock;

    const auto ctrlD = [] (Rig& r) { r.key ('d', ctrl, 'd'); r.key ('d', ctrl, 'd'); };
    const ReadOnlyCase cases[] = {
        { "a character typed", "a|b", -1, -1, [] (Rig& r) { r.type ("x"); } },
        { ") typed over )", "f(|)", -1, -1, [] (Rig& r) { r.type (")"); } },
        { "\" typed over \"", "s = \"a|\"", -1, -1, [] (Rig& r) { r.type ("\""); } },
        { "( at a line end", "f|\nx", -1, -1, [] (Rig& r) { r.type ("("); } },
        { "backspace in an empty pair", "f(|)", -1, -1, [] (Rig& r) { r.key (KP::backspaceKey); } },
        { "backspace in empty quotes", "s = \"|\"", -1, -1, [] (Rig& r) { r.key (KP::backspaceKey); } },
        { "delete", "a|b", -1, -1, [] (Rig& r) { r.key (KP::deleteKey); } },
        { "return after {", "function f() {|", -1, -1, [] (Rig& r) { r.key (KP::returnKey); } },
        { "shift return", "foo(1|)", -1, -1, [] (Rig& r) { r.key (KP::returnKey, shift); } },
        { "} on a blank line", "{\n\tx;\n\t\t|", -1, -1, [] (Rig& r) { r.type ("}"); } },
        { "F4", "  x = 1;|", -1, -1, [] (Rig& r) { r.key (KP::F4Key); } },
        { "F4 on a commented line", "  //x = 1;|", -1, -1, [] (Rig& r) { r.key (KP::F4Key); } },
        { "ctrl / on a selection", "a\nb|", 0, 3, [] (Rig& r) { r.key ('/', ctrl, '/'); } },
        { "shift 7 on a selection", "//a\n//b|", 0, 7, [] (Rig& r) { r.key ('7', shift, '&'); } },
        { "tab on a selection", "a\nb|", 0, 3, [] (Rig& r) { r.key (KP::tabKey); } },
        { "shift tab on a selection", "\ta\n\tb|", 0, 5, [] (Rig& r) { r.key (KP::tabKey, shift); } },
        { "ctrl x without a selection", "abc\nd|ef", -1, -1, [] (Rig& r) { r.key ('x', ctrl, 0); } },
        { "ctrl x on a selection", "abc|", 0, 2, [] (Rig& r) { r.key ('x', ctrl, 0); } },
        { "paste", "var |b;", -1, -1, [] (Rig& r) { CopyPasteTarget& t = *r.editor; t.pasteAction(); } },
        { "paste over a selection", "var a = old;|", 8, 11, [] (Rig& r) { CopyPasteTarget& t = *r.editor; t.pasteAction(); } },
        { "a completion put in place", "Synth.add|", -1, -1, [] (Rig& r) { r.editor->closeAutocomplete ("Synth.addNoteOn"); } },
        { "a drop", "x = |;", -1, -1, [] (Rig& r)
          {
              r.editor->itemDropped ({ juce::Array<juce::var> ("dropped", "none"), nullptr, {} });
          } },
        { "typing into ranges taken together", "foo x foo|", 0, 3, [ctrlD] (Rig& r)
          {
              ctrlD (r);
              r.editor->moveCaretTo (juce::CodeDocument::Position (r.doc, 3), false);
              r.type ("d");
          } },
        { "backspace in ranges taken together", "foo x foo|", 0, 3, [ctrlD] (Rig& r)
          {
              ctrlD (r);
              r.editor->moveCaretTo (juce::CodeDocument::Position (r.doc, 3), false);
              r.key (KP::backspaceKey);
          } },
        { "backspace at the start of ranges taken together", "a foo x foo|", 2, 5, [ctrlD] (Rig& r)
          {
              ctrlD (r);
              r.key (KP::backspaceKey);
          } },
        { "return in ranges taken together", "foo x foo|", 0, 3, [ctrlD] (Rig& r)
          {
              ctrlD (r);
              r.key (KP::returnKey);
          } },
        { "tab in ranges taken together", "foo x foo|", 0, 3, [ctrlD] (Rig& r)
          {
              ctrlD (r);
              r.key (KP::tabKey);
          } },
        { "ctrl v in ranges taken together", "foo x foo|", 0, 3, [ctrlD] (Rig& r)
          {
              ctrlD (r);
              r.key ('v', ctrl, 'v');
          } },
        { "delete in ranges taken together", "foo x foo|", 0, 3, [ctrlD] (Rig& r)
          {
              ctrlD (r);
              r.key (KP::deleteKey);
          } },
        { "ctrl backspace in ranges taken together", "foo x foo|", 0, 3, [ctrlD] (Rig& r)
          {
              ctrlD (r);
              r.editor->moveCaretTo (juce::CodeDocument::Position (r.doc, 3), false);
              r.key (KP::backspaceKey, ctrl);
          } },
        { "ctrl x on a highlight in ranges taken together", "foo x foo|", 0, 3, [ctrlD] (Rig& r)
          {
              ctrlD (r);
              r.key (KP::rightKey, shift);
              r.key ('x', ctrl, 'x');
          } },
        { "the menu's delete on a highlight in ranges taken together", "foo x foo|", 0, 3, [ctrlD] (Rig& r)
          {
              ctrlD (r);
              r.key (KP::rightKey, shift);
              r.editor->performPopupMenuAction (juce::StandardApplicationCommandIDs::del);
          } },
        { "( in ranges taken together", "foo x foo|", 0, 3, [ctrlD] (Rig& r)
          {
              ctrlD (r);
              r.editor->moveCaretTo (juce::CodeDocument::Position (r.doc, 3), false);
              r.type ("(");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (const bool readOnly : { false, true })
        {
            Rig r (c.before);
            r.doc.clearUndoHistory();
            r.doc.setSavePoint();
            r.editor->setReadOnly (readOnly);

            if (c.selectionStart >= 0)
                r.select (c.selectionStart, c.selectionEnd);

            juce::SystemClipboard::copyTextToClipboard ("pasted");
            c.act (r);

            const auto before = juce::String (c.before).replace ("|", "");

            if (readOnly)
            {
                EXPECT_EQ (r.doc.getAllContent(), before) << "read-only";
                EXPECT_FALSE (r.doc.hasChangedSinceSavePoint()) << "read-only";
            }
            else
            {
                // A closer typed over keeps the text as it was, but is an edit all the same.
                EXPECT_TRUE (r.doc.hasChangedSinceSavePoint()) << "writable";
            }
        }
    }
}
} // namespace quor::javascript_code_editor_tests

namespace quor::javascript_code_editor_tests
{
/** Stands for the application's copy-and-paste handler: remembers the current target and
    deselects the previous one. */
struct EditorCopyPasteHandler : public CopyPasteTarget::Handler
{
    void setCopyPasteTarget (CopyPasteTarget* newTarget) override
    {
        if (current != nullptr && current != newTarget)
            current->deselect();

        current = newTarget;
    }

    juce::WeakReference<CopyPasteTarget> current;
};

struct EditorCopyPasteCase
{
    const char* name;
    const char* before; // "|" marks the caret
    int selectionStart, selectionEnd; // -1: no selection
    const char* clipboard;
    const char* after;
};

TEST (JavascriptCodeEditor, PasteReplacesTheSelectionInOneUndoableEdit)
{
    quor::test::ClipboardLock lock;

    const EditorCopyPasteCase cases[] = {
        { "selection replaced", "var a = old;|", 8, 11, "fresh", "var a = fresh|;" },
        { "caret only", "var |b;", -1, -1, "x = 1", "var x = 1|b;" },
        { "empty clipboard deletes the selection", "abcdef|", 1, 3, "", "a|def" },
        { "several lines", "f();|", 0, 3, "g (a,\n   b)", "g (a,\n   b)|;" },
        { "whole text", "one two|", 0, 7, "three", "three|" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig r (c.before);

        if (c.selectionStart >= 0)
            r.select (c.selectionStart, c.selectionEnd);

        juce::SystemClipboard::copyTextToClipboard (c.clipboard);
        CopyPasteTarget& target = *r.editor;
        EXPECT_TRUE (target.pasteAction().wasOk());
        EXPECT_EQ (r.marked(), c.after);

        // One undo brings back the text before the paste.
        r.doc.undo();
        EXPECT_EQ (r.doc.getAllContent(), juce::String (c.before).replace ("|", ""));
    }
}

TEST (JavascriptCodeEditor, CopyAndPasteFollowTheFocusedEditor)
{
    quor::test::ClipboardLock lock;
    EditorCopyPasteHandler handler;
    CopyPasteTarget::setHandlerLookup ([&handler] (juce::Component&) -> CopyPasteTarget::Handler* { return &handler; });

    Rig first ("first = 1;|"), second ("second = 2;|");
    EXPECT_EQ (first.editor->getObjectTypeName(), "Script Editor");

    first.editor->focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (handler.current.get(), first.editor.get());
    EXPECT_TRUE (first.editor->isSelected());

    second.editor->focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (handler.current.get(), second.editor.get());
    EXPECT_FALSE (first.editor->isSelected());
    EXPECT_TRUE (second.editor->isSelected());

    // The handler's copy takes the highlighted text of the current editor only; nothing
    // highlighted leaves the clipboard as it was.
    juce::SystemClipboard::copyTextToClipboard ("kept");
    handler.current->copyAction();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "kept");

    second.select (0, 6);
    handler.current->copyAction();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "second");

    // Pasting through the handler changes the current editor only.
    first.select (0, 5);
    second.select (9, 10);
    EXPECT_TRUE (handler.current->pasteAction().wasOk());
    EXPECT_EQ (second.doc.getAllContent(), "second = second;");
    EXPECT_EQ (first.doc.getAllContent(), "first = 1;");

    // A deleted editor leaves no dangling target behind.
    second.editor = nullptr;
    EXPECT_EQ (handler.current.get(), nullptr);

    CopyPasteTarget::setHandlerLookup ({});
}

TEST (JavascriptCodeEditor, ChangeMessagesSetTheHolderFontAndSurviveADeletedEditor)
{
    SafeChangeBroadcaster fonts ("code font");
    Rig r ("x|");
    const auto face = r.editor->getFont().getTypefaceName();
    EXPECT_FLOAT_EQ (r.editor->getFont().getHeight(), 15.0f);

    fonts.addChangeListener (r.editor.get());
    fonts.addChangeListener (r.editor.get());
    EXPECT_EQ (fonts.getNumListeners(), 1);

    // On the message thread the change lands at once.
    r.holder.fontSize = 21;
    fonts.sendSynchronousChangeMessage();
    EXPECT_FLOAT_EQ (r.editor->getFont().getHeight(), 21.0f);
    EXPECT_EQ (r.editor->getFont().getTypefaceName(), face);

    // From another thread it arrives later, on the message thread.
    r.holder.fontSize = 18;
    std::thread sender ([&fonts] { fonts.sendChangeMessage(); });
    sender.join();
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return r.editor->getFont().getHeight() == 18.0f; }));

    // An editor deleted while a message is on its way is skipped, and the delivery drops it.
    fonts.sendChangeMessage();
    r.editor = nullptr;
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return fonts.getNumListeners() == 0; }));
}
} // namespace quor::javascript_code_editor_tests

namespace quor::javascript_code_editor_tests
{
struct RangeKeyCase
{
    const char* name;
    std::function<void (Rig&)> act;
    const char* after; // "|" marks the caret; without one only the text is compared
    const char* ranges; // the ranges after the keys; nullptr: not compared
    bool oneEdit = false; // one Ctrl+Z gives back the text and the ranges before the keys, Ctrl+Y those after
};

TEST (JavascriptCodeEditor, KeysAfterCtrlDTwiceEditEveryRange)
{
    // As a user gets there: the word selected, Ctrl+D twice (the word, then its next
    // occurrence), then keys. The first Ctrl+D leaves the caret at the first range's start; the
    // third "foo" is not taken and keeps its text. What is typed into the ranges belongs to
    // them, at their start too, so Backspace takes it back from every range.
    quor::test::ClipboardLock lock;
    const auto toEnd = [] (Rig& r) { for (int i = 0; i < 3; ++i) r.key (KP::rightKey); };

    const RangeKeyCase cases[] = {
        { "a letter at the ranges' start", [] (Rig& r) { r.type ("x"); }, "x|foo a xfoo b foo", "0-4 7-11", true },
        { "two letters at the start, then backspace", [] (Rig& r) { r.type ("xy"); r.key (KP::backspaceKey); },
          "x|foo a xfoo b foo", "0-4 7-11" },
        { "backspace at the ranges' start", [] (Rig& r) { r.key (KP::backspaceKey); }, "|foo afoo b foo", "0-3 5-8", true },
        { "a letter at the ranges' end", [toEnd] (Rig& r) { toEnd (r); r.type ("s"); }, "foos| a foos b foo", "0-4 7-11", true },
        { "a word in the middle", [] (Rig& r) { r.key (KP::rightKey); r.type ("bar"); }, "fbar|oo a fbaroo b foo", "0-6 9-15" },
        { "backspace at the ranges' end", [toEnd] (Rig& r) { toEnd (r); r.key (KP::backspaceKey); }, "fo| a fo b foo", "0-2 5-7", true },
        { "backspace twice", [toEnd] (Rig& r) { toEnd (r); r.key (KP::backspaceKey); r.key (KP::backspaceKey); }, "f| a f b foo", "0-1 4-5" },
        { "a letter, then backspace", [toEnd] (Rig& r) { toEnd (r); r.type ("s"); r.key (KP::backspaceKey); }, "foo| a foo b foo", "0-3 6-9" },
        { "return at the ranges' end", [toEnd] (Rig& r) { toEnd (r); r.key (KP::returnKey); }, "foo\n|a foo\nb foo", "0-4 6-10", true },
        { "tab at the ranges' start", [] (Rig& r) { r.key (KP::tabKey); }, "\t|foo a \tfoo b foo", "0-4 7-11", true },
        { "a drop at the ranges' end", [toEnd] (Rig& r)
          {
              toEnd (r);
              const juce::DragAndDropTarget::SourceDetails drop (juce::Array<juce::var> ("bar", "none"), nullptr, {});
              r.editor->itemDragEnter (drop);
              r.editor->itemDropped (drop);
          },
          "foobar| a foobar b foo", "0-6 9-15" },
        // One undo step takes the letter out of every range (where the caret goes is JUCE's).
        { "a letter, then ctrl z", [toEnd] (Rig& r) { toEnd (r); r.type ("s"); r.key ('z', ctrl, 'z'); }, "foo a foo b foo", "0-3 6-9" },
        // The bracket keys pair, type over and take back the pair in every range.
        { "( at the ranges' end", [toEnd] (Rig& r) { toEnd (r); r.type ("("); }, "foo(|) a foo() b foo", "0-5 8-13" },
        { "( and ) at the ranges' end", [toEnd] (Rig& r) { toEnd (r); r.type ("()"); }, "foo()| a foo() b foo", "0-5 8-13" },
        { "( and backspace at the ranges' end", [toEnd] (Rig& r) { toEnd (r); r.type ("("); r.key (KP::backspaceKey); },
          "foo| a foo b foo", "0-3 6-9" },
        // A highlight in the first range stands for the same characters of every range.
        { "a letter over a highlight in the first range", [] (Rig& r) { r.key (KP::rightKey, shift); r.type ("Q"); },
          "Q|oo a Qoo b foo", "0-3 6-9", true },
        // Every way of pasting pastes into every range, what lands at a range's start too.
        { "ctrl v at the ranges' end", [toEnd] (Rig& r) { toEnd (r); r.key ('v', ctrl, 'v'); }, "fooQ| a fooQ b foo", "0-4 7-11", true },
        { "ctrl v at the ranges' start", [] (Rig& r) { r.key ('v', ctrl, 'v'); }, "Q|foo a Qfoo b foo", "0-4 7-11", true },
        { "ctrl v of two lines in the middle", [] (Rig& r)
          {
              juce::SystemClipboard::copyTextToClipboard ("a\nb");
              r.key (KP::rightKey);
              r.key ('v', ctrl, 'v');
          },
          "fa\nb|oo a fa\nboo b foo", "0-6 9-15", true },
        { "ctrl v over a highlight in the first range", [] (Rig& r) { r.key (KP::rightKey, shift); r.key ('v', ctrl, 'v'); },
          "Q|oo a Qoo b foo", "0-3 6-9", true },
        { "shift insert at the ranges' end", [toEnd] (Rig& r) { toEnd (r); r.key (KP::insertKey, shift); }, "fooQ| a fooQ b foo", "0-4 7-11", true },
        { "the application's paste command", [toEnd] (Rig& r)
          {
              toEnd (r);
              CopyPasteTarget& target = *r.editor;
              EXPECT_TRUE (target.pasteAction().wasOk());
          },
          "fooQ| a fooQ b foo", "0-4 7-11", true },
        { "the menu's paste", [toEnd] (Rig& r) { toEnd (r); r.editor->performPopupMenuAction (juce::StandardApplicationCommandIDs::paste); },
          "fooQ| a fooQ b foo", "0-4 7-11", true },
        // Delete takes the character after the caret's offset in every range, after a range's
        // end the one after it; with a highlight the highlighted characters.
        { "delete at the ranges' start", [] (Rig& r) { r.key (KP::deleteKey); }, "|oo a oo b foo", "0-2 5-7", true },
        { "delete in the middle", [] (Rig& r) { r.key (KP::rightKey); r.key (KP::deleteKey); }, "f|o a fo b foo", "0-2 5-7", true },
        { "delete at the ranges' end", [toEnd] (Rig& r) { toEnd (r); r.key (KP::deleteKey); }, "foo|a foob foo", "0-3 5-8", true },
        { "delete on a highlight in the first range", [] (Rig& r) { r.key (KP::rightKey, shift); r.key (KP::deleteKey); },
          "|oo a oo b foo", "0-2 5-7", true },
        { "the menu's delete on a highlight in the first range", [] (Rig& r)
          {
              r.key (KP::rightKey, shift);
              r.editor->performPopupMenuAction (juce::StandardApplicationCommandIDs::del);
          },
          "|oo a oo b foo", "0-2 5-7", true },
        { "shift backspace at the ranges' end", [toEnd] (Rig& r) { toEnd (r); r.key (KP::backspaceKey, shift); }, "fo| a fo b foo", "0-2 5-7", true },
        { "ctrl backspace at the ranges' end", [toEnd] (Rig& r) { toEnd (r); r.key (KP::backspaceKey, ctrl); }, "| a  b foo", "0-0 3-3", true },
        { "ctrl delete at the ranges' start", [] (Rig& r) { r.key (KP::deleteKey, ctrl); }, "|a b foo", "0-0 2-2", true },
        // Cut takes a highlight of the first range out of every range; pasted back, every range
        // has its text again.
        { "ctrl x on a highlight in the first range", [] (Rig& r)
          {
              r.key (KP::rightKey, shift);
              r.key (KP::rightKey, shift);
              r.key ('x', ctrl, 'x');
              EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "fo");
          },
          "|o a o b foo", "0-1 4-5", true },
        { "shift delete on a highlight in the first range", [] (Rig& r)
          {
              r.key (KP::rightKey, shift);
              r.key (KP::deleteKey, shift);
              EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "f");
          },
          "|oo a oo b foo", "0-2 5-7", true },
        { "the menu's cut on a highlight in the first range", [] (Rig& r)
          {
              r.key (KP::rightKey, shift);
              r.editor->performPopupMenuAction (juce::StandardApplicationCommandIDs::cut);
              EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "f");
          },
          "|oo a oo b foo", "0-2 5-7", true },
        { "ctrl x, then ctrl v", [] (Rig& r)
          {
              r.key (KP::rightKey, shift);
              r.key (KP::rightKey, shift);
              r.key ('x', ctrl, 'x');
              r.key ('v', ctrl, 'v');
          },
          "fo|o a foo b foo", "0-3 6-9" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig r ("foo a foo b foo");
        r.doc.clearUndoHistory();
        r.select (0, 3);
        r.key ('d', ctrl, 'd');
        r.key ('d', ctrl, 'd');
        ASSERT_EQ (rangesOf (*r.editor), "0-3 6-9");
        juce::SystemClipboard::copyTextToClipboard ("Q");
        c.act (r);
        const juce::String after (c.after);
        EXPECT_EQ (after.containsChar ('|') ? r.marked() : r.doc.getAllContent(), after);

        if (c.ranges != nullptr)
        {
            EXPECT_EQ (rangesOf (*r.editor), juce::String (c.ranges));
        }

        if (c.oneEdit)
        {
            r.key ('z', ctrl, 'z');
            EXPECT_EQ (r.doc.getAllContent(), "foo a foo b foo") << "after one ctrl z";
            EXPECT_EQ (rangesOf (*r.editor), "0-3 6-9") << "after one ctrl z";

            // Redone, the edit is back with its ranges.
            r.key ('y', ctrl, 'y');
            EXPECT_EQ (r.doc.getAllContent(), after.removeCharacters ("|")) << "after ctrl y";
            EXPECT_EQ (rangesOf (*r.editor), juce::String (c.ranges)) << "after ctrl y";
        }
    }

    // Occurrences that touch: each typed letter goes to its own range.
    SCOPED_TRACE ("touching occurrences");
    Rig r ("foofoo x");
    r.select (0, 3);
    r.key ('d', ctrl, 'd');
    r.key ('d', ctrl, 'd');
    ASSERT_EQ (rangesOf (*r.editor), "0-3 3-6");
    r.type ("x");
    EXPECT_EQ (r.marked(), "x|fooxfoo x");
    EXPECT_EQ (rangesOf (*r.editor), "0-4 4-8");
    r.key (KP::backspaceKey);
    EXPECT_EQ (r.marked(), "|foofoo x");
    EXPECT_EQ (rangesOf (*r.editor), "0-3 3-6");
}
} // namespace quor::javascript_code_editor_tests
