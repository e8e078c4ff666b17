/*
 * Checks that a transaction changes the text as asked, returns the transaction that reverses it,
 * and moves the other carets along. Applying an inverse gives the inverse of that in turn, which
 * is what the undoable action builds on when it alternates between perform and undo. Fixed cases
 * cover insertion, key commands, carets and callbacks. The last test runs random scripts, undoes
 * them step by step, and has a Python program replay them from the recorded steps, so that final
 * texts are compared with a second implementation.
 */
#include "CodeEditorTestSupport.h"
#include "quor_test/ExternalProgram.h"

namespace
{
using namespace mcl;
using mcl::test::EditorFixture;
using Dir = Transaction::Direction;

// A key press travels as ordinary content: a transaction whose content ends in one of these
// characters is a command, not text to insert.
const juce::String backspace = juce::String::charToString (Transaction::backspaceCode);
const juce::String deleteKey = juce::String::charToString (Transaction::deleteKeyCode);

Transaction edit (Selection s, const juce::String& content)
{
    Transaction t;
    t.selection = s;
    t.content = content;
    return t;
}

juce::String textOf (EditorFixture& f) { return f.code.getAllContent(); }

TEST (CodeEditorTransactions, InsertionAndItsInverse)
{
    EditorFixture f ("zero\none\ntwo345\nthree");
    // The a goes in between 4 and 5. To reverse it, the inverse selects just that character,
    // columns 5 to 6, and replaces it with nothing.
    const auto inverse = f.doc->applyTransaction (edit (Selection ({ 2, 5 }), "a"));

    EXPECT_EQ (textOf (f), "zero\none\ntwo34a5\nthree");
    EXPECT_EQ (inverse.selection.oriented(), Selection ({ 2, 5 }, { 2, 6 }));
    EXPECT_EQ (inverse.content, juce::String());
    EXPECT_EQ (inverse.direction, Dir::reverse);
    EXPECT_EQ (inverse.affectedArea.getWidth(), std::numeric_limits<float>::max());

    // Undoing hands back the first edit, with an empty selection, the same content and the
    // direction turned round again.
    const auto again = f.doc->applyTransaction (inverse);
    EXPECT_EQ (textOf (f), "zero\none\ntwo345\nthree");
    EXPECT_EQ (again.selection, Selection ({ 2, 5 }));
    EXPECT_EQ (again.content, "a");
    EXPECT_EQ (again.direction, Dir::forwards);
}

TEST (CodeEditorTransactions, KeyCommands)
{
    struct Case { const char* text; Selection s; juce::String content; const char* expected; };
    // With an empty selection a command reaches one character to the left or right, where a line
    // break counts as one: backspace at { 3, 0 } removes the break behind c. At either end of the
    // text there is nothing to reach.
    const Case cases[] = {
        { "a\nb\nc\nd", Selection ({ 3, 0 }), backspace, "a\nb\ncd" },            // joins line 3 to line 2
        { "ab\ncd", Selection ({ 1, 2 }), deleteKey, "ab\ncd" },                   // delete at the end: no change
        { "ab\ncd", Selection ({ 0, 0 }), backspace, "ab\ncd" },                   // backspace at the start
        { "abcdef", Selection ({ 0, 1 }, { 0, 4 }), backspace, "aef" },           // a selection: just the selection
        { "ab\ncd", Selection ({ 0, 2 }), deleteKey, "abcd" },                     // delete at a line end joins
    };

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        EditorFixture f (c.text);
        const auto inverse = f.doc->applyTransaction (edit (c.s, c.content));
        EXPECT_EQ (textOf (f), c.expected) << i;

        // The inverse restores the text exactly, also where the key command reached past the end.
        f.doc->applyTransaction (inverse);
        EXPECT_EQ (textOf (f), c.text) << i;
    }

    // Only the last character decides: "x" followed by backspace is a backspace.
    EditorFixture f ("ab\ncd");
    // The x is dropped, not inserted and then removed: the command deletes the a to the left of
    // the caret.
    f.doc->applyTransaction (edit (Selection ({ 0, 1 }), "x" + backspace));
    EXPECT_EQ (textOf (f), "b\ncd");
}

TEST (CodeEditorTransactions, OtherCaretsFollowTheEdit)
{
    EditorFixture f ("abc def ghi\nnext line");
    f.doc->setSelections ({ Selection ({ 0, 3 }), Selection ({ 0, 8 }), Selection ({ 1, 4 }) }, false);

    f.doc->applyTransaction (edit (f.doc->getSelection (0), "XY"));
    EXPECT_EQ (f.doc->getSelection (0), Selection ({ 0, 5 }));
    EXPECT_EQ (f.doc->getSelection (1), Selection ({ 0, 10 }));

    // Enter at the first caret: the second moves onto the new line at the same distance.
    f.doc->applyTransaction (edit (f.doc->getSelection (0), "\n"));
    EXPECT_EQ (f.doc->getSelection (0), Selection ({ 1, 0 }));
    // It was 5 columns behind the break (10 - 5), which becomes its column on the new line; carets
    // on later lines change only their line.
    EXPECT_EQ (f.doc->getSelection (1), Selection ({ 1, 5 }));
    EXPECT_EQ (f.doc->getSelection (2), Selection ({ 2, 4 }));

    // Two line feeds move a caret on a later line down by two.
    f.doc->applyTransaction (edit (Selection ({ 0, 0 }), "1\n2\n"));
    EXPECT_EQ (f.doc->getSelection (2), Selection ({ 4, 4 }));
    EXPECT_EQ (textOf (f), "1\n2\nabcXY\n def ghi\nnext line");
}

TEST (CodeEditorTransactions, PerformUndoPerformCallsBackThreeTimes)
{
    EditorFixture f ("hello world");
    juce::Array<Transaction> calls;
    // The callback receives the inverse of what was just applied, not the edit itself, so a
    // perform reports a deletion and an undo reports the insertion.
    auto action = edit (Selection ({ 0, 5 }), ",").toUndoableAction (*f.doc, [&] (const Transaction& t) { calls.add (t); });

    ASSERT_TRUE (action->perform());
    EXPECT_EQ (textOf (f), "hello, world");
    ASSERT_TRUE (action->undo());
    EXPECT_EQ (textOf (f), "hello world");
    ASSERT_TRUE (action->perform());
    EXPECT_EQ (textOf (f), "hello, world");

    ASSERT_EQ (calls.size(), 3);
    EXPECT_EQ (calls[0].content, juce::String());                       // the deletion that reverses it
    EXPECT_EQ (calls[0].selection.oriented(), Selection ({ 0, 5 }, { 0, 6 }));
    EXPECT_EQ (calls[0].direction, Dir::reverse);
    EXPECT_EQ (calls[1].content, ",");                                  // the insertion
    EXPECT_EQ (calls[1].direction, Dir::forwards);
    EXPECT_EQ (calls[2].content, juce::String());                       // the deletion again
    EXPECT_EQ (calls[2].direction, Dir::reverse);

    // Through an undo manager, and with an empty edit: the callback still runs.
    juce::UndoManager um;
    int emptyCalls = 0;
    // The undo manager takes ownership of the action, hence the release.
    um.perform (edit ({}, {}).toUndoableAction (*f.doc, [&] (const Transaction&) { ++emptyCalls; }).release());
    EXPECT_EQ (emptyCalls, 1);
}

TEST (CodeEditorTransactions, AnUndoableWithoutCallbackDoesNotThrow)
{
    EditorFixture f ("abc");
    // Calling an empty std::function throws, so the action has to check for a callback in both
    // directions.
    auto action = edit (Selection ({ 0, 3 }), "d").toUndoableAction (*f.doc, {});
    EXPECT_NO_THROW (action->perform());
    EXPECT_NO_THROW (action->undo());
    EXPECT_EQ (textOf (f), "abc");
}

//==============================================================================
juce::var codePoints (const juce::String& s)
{
    // Texts cross to Python as lists of numbers, one per character. This avoids JSON escapes,
    // where a character such as U+1F600 may turn into a pair of surrogates.
    juce::Array<juce::var> points;

    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        points.add ((int) p.getAndAdvance());

    return points;
}

juce::String fromCodePoints (const juce::var& v)
{
    juce::String s;

    // Anything but an array gives an empty string, which then fails the comparison unless the
    // expected text is empty too.
    if (auto* a = v.getArray())
    {
        juce::Array<juce::juce_wchar> chars;

        for (auto& c : *a)
            chars.add ((juce::juce_wchar) (int) c);

        // The UTF-32 pointer carries no length; the string is read up to this zero.
        chars.add (0);
        s = juce::String (juce::CharPointer_UTF32 (chars.getRawDataPointer()));
    }

    return s;
}

juce::String randomText (juce::Random& r, int maxLength)
{
    // The line feed is listed twice, so one draw in five breaks the line and short texts still get
    // several lines. The list also holds characters of two and four UTF-8 bytes.
    static const juce::juce_wchar alphabet[] = { 'a', 'b', 'x', ' ', '\t', '\n', '\n', 0xe4, 0x1f600, '{' };
    juce::String s;
    const auto length = r.nextInt (maxLength + 1);

    for (int i = 0; i < length; ++i)
        s += juce::String::charToString (alphabet[r.nextInt ((int) std::size (alphabet))]);

    return s;
}

juce::Point<int> randomPosition (juce::Random& r, const TextDocument& doc)
{
    const auto lines = doc.getNumLines();

    // An empty document has no lines to draw from, and nextInt needs a positive bound.
    if (lines == 0)
        return {};

    const auto line = r.nextInt (lines);
    // The + 1 makes the position behind the last character possible.
    return { line, r.nextInt (doc.getLineLength (line) + 1) };
}

bool isInText (juce::Point<int> p, const TextDocument& doc)
{
    // The origin is valid even in an empty document, where the range test on the line would reject
    // it.
    if (p == juce::Point<int>())
        return true;

    return juce::isPositiveAndBelow (p.x, doc.getNumLines()) && juce::isPositiveAndNotGreaterThan (p.y, doc.getLineLength (p.x));
}

TEST (CodeEditorTransactions, RandomMultiCaretScriptsMatchAPythonReplayAndUndoExactly)
{
    // The fixed seed makes a failing script repeatable by its number. Adding or moving a draw
    // changes the scripts that follow.
    juce::Random random (20240611);
    juce::Array<juce::var> scripts;
    juce::StringArray finalTexts;

    for (int n = 0; n < 1000; ++n)
    {
        const auto original = randomText (random, 40);
        EditorFixture f (original);

        juce::Array<Selection> carets;

        // The bound is drawn anew on each pass: the first always adds a caret, the second does in
        // two of three cases, the third in one of three, and a fourth is impossible.
        for (int i = 0; i < 1 + random.nextInt (3); ++i)
            carets.add (Selection (randomPosition (random, *f.doc)));

        f.doc->setSelections (carets, false);

        juce::Array<juce::var> steps;
        juce::Array<Transaction> inverses;

        for (int step = 0; step < 12; ++step)
        {
            Selection s;
            const auto kind = random.nextInt (6);

            if (kind < 3)
                s = f.doc->getSelection (random.nextInt (f.doc->getNumSelections())); // type at a caret
            else
                s = Selection (randomPosition (random, *f.doc), randomPosition (random, *f.doc)); // any range

            juce::String content;

            switch (random.nextInt (4))
            {
                case 0: content = backspace; break;
                case 1: content = deleteKey; break;
                default: content = randomText (random, 6); break;
            }

            // The step records the selection as it was before the edit, which is what the replay
            // needs. The var added to the list keeps the object alive.
            auto* stepObject = new juce::DynamicObject();
            stepObject->setProperty ("caret", juce::Array<juce::var> { s.caret.x, s.caret.y });
            stepObject->setProperty ("anchor", juce::Array<juce::var> { s.anchor.x, s.anchor.y });
            stepObject->setProperty ("content", codePoints (content));
            steps.add (stepObject);

            inverses.add (f.doc->applyTransaction (edit (s, content)));

            for (const auto& sel : f.doc->getSelections())
            {
                ASSERT_TRUE (isInText (sel.caret, *f.doc)) << "script " << n << " step " << step << " caret " << sel.caret.toString();
                ASSERT_TRUE (isInText (sel.anchor, *f.doc)) << "script " << n << " step " << step;
            }
        }

        finalTexts.add (f.code.getAllContent());

        for (int i = 0; i < f.doc->getNumLines(); ++i)
            ASSERT_EQ (f.doc->getLineStore().getString (i), mcl::test::lineTextOf (f.code, i)) << "script " << n;

        // Last to first, because an inverse holds positions in the text as it stood right after
        // its own step.
        for (int i = inverses.size(); --i >= 0;)
            f.doc->applyTransaction (inverses[i]);

        ASSERT_EQ (f.code.getAllContent(), original) << "script " << n;

        auto* script = new juce::DynamicObject();
        script->setProperty ("text", codePoints (original));
        script->setProperty ("steps", steps);
        scripts.add (script);
    }

    // Without the variable, the root is four levels up from this source file: code_editor,
    // tools/tests, tools, and then the root.
    const auto sourceDir = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File (__FILE__).getParentDirectory().getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName());
    const auto replayScript = juce::File (sourceDir).getChildFile ("tools/tests/code_editor/transaction_replay.py");
    ASSERT_TRUE (replayScript.existsAsFile()) << replayScript.getFullPathName();

    const auto input = juce::File::createTempFile ("transactions.json");
    input.replaceWithText (juce::JSON::toString (scripts, true));

    juce::String output;
    const auto exitCode = quor::test::runProgram ({ "/usr/bin/python3", replayScript.getFullPathName(), input.getFullPathName() }, &output, 120000);
    // Deleted before the assertion, since a failed one leaves the test at once.
    input.deleteFile();
    ASSERT_EQ (exitCode, 0) << output.substring (0, 400);

    const auto replayed = juce::JSON::parse (output);
    ASSERT_TRUE (replayed.isArray()) << output.substring (0, 400);
    // The sizes have to agree before the loop below indexes the replayed texts.
    ASSERT_EQ (replayed.size(), finalTexts.size());

    for (int n = 0; n < finalTexts.size(); ++n)
        ASSERT_EQ (fromCodePoints (replayed[n]), finalTexts[n]) << "script " << n;
}

} // namespace
