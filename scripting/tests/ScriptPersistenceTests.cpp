// Snippets, script persistence ("Script", "UIData", external references), compressed
// scripts, include export, and the bounded reading of saved script state.

#include "ScriptProcessorTestSupport.h"
#include "quor_test/ThreadCpuTime.h"
#include "scripting/processors/ScriptIncludeResolver.h"
#include "scripting/processors/ScriptStateReader.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace
{
using namespace quor;
using namespace quor::script_processor_test;

// The contents are gathered in snippet order, so two lists taken before and after a call show
// whether it changed any snippet. The tests use it around joins and failed splits.
juce::StringArray snippetTexts (const JavascriptProcessor& p)
{
    juce::StringArray texts;

    // getAllContent is read here, not getSnippetText: the latter gives the empty form for an
    // inactive snippet, which would hide a change from one inactive text to another.
    for (int i = 0; i < p.getNumSnippets(); ++i)
        texts.add (p.getSnippet (i)->getAllContent());

    return texts;
}

TEST (ScriptSnippets, EmptyTextsAndTheActiveFlag)
{
    ScriptSnippetDocument init ("onInit");
    ScriptSnippetDocument control ("onControl", "number value");

    // onInit holds top-level code, so its empty form is a single blank, while a callback's empty
    // form carries a function header and braces.
    EXPECT_EQ (init.getEmptyText(), " ");
    // The second constructor argument lists the parameter names with a blank between them: "number
    // value" counts as two, and the empty form writes them as "number, value".
    EXPECT_EQ (control.getNumArgs(), 2);
    EXPECT_EQ (control.getEmptyText(), "function onControl(number, value)\n{\n\t\n}\n ");

    struct Case { ScriptSnippetDocument* doc; const char* text; bool active; };

    // The third case differs from the empty form in blanks and line ends alone: both shrink to
    // "functiononControl(number,value){}", so it is inactive. The fourth has the same header and
    // braces, but "x = 1;" in the body makes it active.
    for (const auto& c : { Case { &init, "   \t\n", false },
                           Case { &init, "var x = 1;", true },
                           Case { &control, "function onControl(number,value){}", false },
                           Case { &control, "function onControl(number, value)\n{\n\tx = 1;\n}\n", true } })
    {
        c.doc->replaceContent (c.text);
        EXPECT_EQ (! c.doc->isSnippetEmpty(), c.active) << c.text;
        EXPECT_EQ (c.doc->getSnippetText(), c.active ? juce::String (c.text) : c.doc->getEmptyText()) << c.text;
    }
}

TEST (ScriptSnippets, TheActiveFlagFollowsTheRuleForTheContentAndThePendingText)
{
    // The rule, stated plainly: inactive when the text is only whitespace, or when it equals
    // the empty form once blanks, tabs and line ends are removed from both.
    const auto ruleSaysActive = [] (const juce::String& text, const juce::String& emptyText)
    {
        // The two halves of the rule treat different characters as blank. Vertical tab and form
        // feed count as whitespace here but are not removed in the comparison below, so "\v\f \t"
        // is inactive while "\f" in front of the empty form is active. An empty text passes
        // containsOnly and is inactive too.
        const auto onlyWhitespace = text.containsOnly (" \t\n\v\f\r");
        return ! (onlyWhitespace || text.removeCharacters (" \t\n\r") == emptyText.removeCharacters (" \t\n\r"));
    };

    ScriptSnippetDocument init ("onInit");
    ScriptSnippetDocument control ("onControl", "number value");
    // The callback's empty form is given to both documents. In onInit the same text is ordinary
    // code and must count as active, because the comparison is with the document's own empty form.
    const auto emptyForm = control.getEmptyText();
    // 20000 lines of 11 characters give 220000 characters, so the check also runs on a text far
    // longer than the hand-written ones.
    const auto longScript = juce::String::repeatedString ("var x = 1;\n", 20000);

    for (auto* doc : { &init, &control })
    {
        // The near misses matter most here. Dropping three characters from the empty form removes
        // "}", the line end and the blank, so adding "x}\n" puts an x into the body and makes it
        // active. With CRLF line ends and extra blank lines around it, the empty form stays
        // inactive.
        for (const auto& text : { juce::String(), juce::String (" "), juce::String ("\v\f \t"), juce::String ("\r\n"),
                                  emptyForm, "\n\n" + emptyForm.replace ("\n", "\r\n") + "\t", "\f" + emptyForm,
                                  emptyForm.replace ("\t", "\v"), emptyForm + "x", "x" + emptyForm,
                                  emptyForm.dropLastCharacters (3) + "x}\n", juce::String ("function onControl(number,value){}"),
                                  juce::String ("var x = 1;"), longScript, longScript + emptyForm, juce::String ("  \t\n;") })
        {
            const auto expected = ruleSaysActive (text, doc->getEmptyText());

            doc->replaceContent (text);
            EXPECT_EQ (! doc->isSnippetEmpty(), expected) << "content: " << text.substring (0, 80).quoted();
            EXPECT_EQ (doc->getSnippetText(), expected ? text : doc->getEmptyText()) << text.substring (0, 80).quoted();

            // An empty text is checked as content only; the pending half runs for the other texts.
            if (text.isNotEmpty())
            {
                // The content is made active first, so an inactive answer can only come from the
                // pending text. With " " pending, a check that still read the content would call
                // the snippet active.
                doc->replaceContent ("var other = 2;");
                doc->setPendingText (text);
                EXPECT_EQ (! doc->isSnippetEmpty(), expected) << "pending: " << text.substring (0, 80).quoted();
                EXPECT_EQ (doc->getSnippetText(), expected ? text : doc->getEmptyText()) << text.substring (0, 80).quoted();
            }
        }
    }
}

// A character 0 inside a text (an overlong UTF-8 form, which juce::String keeps and decodes
// to 0) is a character of the text: the active check reads on past it instead of taking it
// for the end.
TEST (ScriptSnippets, ACharacterZeroInsideAPendingTextDoesNotEndTheActiveCheck)
{
    // The bytes C0 80 are a two-byte UTF-8 form of character 0. Neither byte is 0, so the raw
    // string does not end there, and passing begin and end pointers copies the whole range.
    const auto withZero = [] (const char* before, const char* after)
    {
        const auto raw = std::string (before) + "\xc0\x80" + after;
        juce::String s;
        s.appendCharPointer (juce::CharPointer_UTF8 (raw.data()), juce::CharPointer_UTF8 (raw.data() + raw.size()));
        return s;
    };

    // isEmpty looks at the raw byte and so stops at the real terminator, while getAndAdvance
    // decodes C0 80 to 0. That difference lets the loop step onto a zero inside the text and
    // report it.
    const auto holdsZero = [] (const juce::String& s)
    {
        for (auto p = s.getCharPointer(); ! p.isEmpty();)
            if (p.getAndAdvance() == 0)
                return true;

        return false;
    };

    ScriptSnippetDocument init ("onInit");
    ScriptSnippetDocument control ("onControl", "number value");

    struct Case { const char* what; ScriptSnippetDocument* doc; juce::String text; };
    // A check that ended at the zero would see nothing in the first case and just blanks in the
    // second, and call both inactive. In the third, skipping the zero would leave exactly the
    // empty form, which is inactive as well.
    const Case cases[] = {
        { "a zero first", &init, withZero ("", "var x = 1;") },
        { "a zero after blanks", &init, withZero (" \t\n", "") },
        { "a zero inside the empty form", &control, withZero ("function onControl(number, value)\n{", "\n\t\n}\n") },
    };

    for (const auto& c : cases)
    {
        // Without this check the first case would prove nothing: had the string lost its zero,
        // "var x = 1;" would be active anyway.
        ASSERT_TRUE (holdsZero (c.text)) << c.what << ": the fixture holds no character 0";

        c.doc->replaceContent ("var other = 2;");
        c.doc->setPendingText (c.text);
        EXPECT_FALSE (c.doc->isSnippetEmpty()) << c.what;
        EXPECT_EQ (c.doc->getSnippetText(), c.text) << c.what;
    }
}

TEST (ScriptSnippets, JoinThenSplitIsTheIdentity)
{
    MainController mc;

    // An empty entry stands for a new processor whose script is not set. The other script has a
    // callback header inside a comment, where the splitter must not cut.
    for (const auto& script : { juce::String(), makeScript ("var a = 1;\n// function onNoteOn( in a comment\n", "\tx = 2;") })
    {
        TestScriptProcessor p (&mc);

        if (script.isNotEmpty())
            p.setScript (script);

        const auto before = snippetTexts (p);
        const auto joined = p.mergeCallbacksToScript();

        TestScriptProcessor q (&mc);
        // A failed split would leave q with its own initial texts, so the comparisons below have
        // no meaning unless this one succeeds.
        ASSERT_TRUE (q.parseSnippetsFromString (joined));
        EXPECT_EQ (q.mergeCallbacksToScript(), joined);

        // The joined text cannot show a cut in the wrong place, since wrongly cut pieces still
        // join to the same text. Comparing snippet by snippet catches it, for example onInit
        // ending at the header in its comment.
        for (int i = 0; i < p.getNumSnippets(); ++i)
            EXPECT_EQ (q.getSnippet (i)->getSnippetText(), p.getSnippet (i)->getSnippetText()) << i;

        // Joining only reads: p's snippets hold the same contents as before the merge.
        EXPECT_EQ (snippetTexts (p), before);
    }
}

TEST (ScriptSnippets, AScriptFileKeepsItsBytesThroughSplitJoinSaveAndRestore)
{
    // The shapes of hand-written files: every split one joins to the same text, as the
    // editor's save, the processor's saved state and its restore all hand it on.
    const auto allCallbacks = juce::String ("Content.makeFrontInterface(600, 400);\n")
                              + "function onNoteOn()\n{\n\t\n}\nfunction onNoteOff()\n{\n\t\n}\nfunction onController()\n{\n\t\n}\n"
                                "function onTimer()\n{\n\t\n}\nfunction onControl(number, value)\n{\n\t\n}\n";
    const auto withCode = makeScript ("var a = 1;\n", "\tMessage.ignoreEvent(true);");

    struct Case
    {
        const char* name;
        juce::String text;
        // True when the text holds the header of each callback, which is what a split needs.
        bool splits;
    };

    // Most of these shapes are made from one text by replacing its line ends or indents, so a
    // failure points at that one difference. Dropping two characters from the CRLF text removes
    // the final line end whole, not just its "\n".
    const Case cases[] = {
        { "all callbacks, final newline", allCallbacks, true },
        { "all callbacks, no final newline", allCallbacks.dropLastCharacters (1), true },
        { "all callbacks with code", withCode, true },
        { "CRLF line ends", allCallbacks.replace ("\n", "\r\n"), true },
        { "CRLF, no final newline", allCallbacks.replace ("\n", "\r\n").dropLastCharacters (2), true },
        { "trailing spaces and tabs", allCallbacks.replace ("\n", "  \t\n"), true },
        { "empty callbacks indented with spaces", allCallbacks.replace ("\t", "    "), true },
        { "blank lines at the end", allCallbacks + "\n\n   \n", true },
        { "no callbacks", "const var Knob1 = Content.addKnob(\"Knob1\", 0, 0);\nKnob1.set(\"text\", \"a\");\n", false },
        { "no callbacks, no final newline", "Content.makeFrontInterface(600, 400);", false },
    };

    MainController mc;

    for (const auto& c : cases)
    {
        TestScriptProcessor p (&mc);
        // Taken before the split, so a refused text can be compared with what the processor held
        // until then.
        const auto before = p.mergeCallbacksToScript();
        ASSERT_EQ (p.parseSnippetsFromString (c.text), c.splits) << c.name;

        if (! c.splits)
        {
            EXPECT_EQ (p.mergeCallbacksToScript(), before) << c.name << ": a failed split changes nothing";
            continue;
        }

        // Many of these callbacks are empty apart from blanks and so count as inactive, yet the
        // text must return exactly. Writing the generated empty form for them would turn CRLF into
        // "\n" and four spaces into a tab.
        EXPECT_EQ (p.mergeCallbacksToScript(), c.text) << c.name;

        auto tree = p.saveToValueTree();
        EXPECT_EQ (tree["Script"].toString(), c.text) << c.name << ": the saved state";

        // A second processor does the restoring, so the text can have come from the tree and not
        // from snippets p still holds.
        TestScriptProcessor q (&mc);
        q.loadFromValueTree (tree);
        EXPECT_EQ (q.mergeCallbacksToScript(), c.text) << c.name << ": restored from the saved state";
    }
}

TEST (ScriptSnippets, ACallbackEmptiedToBlanksJoinsAsItsEmptyForm)
{
    MainController mc;
    TestScriptProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (makeScript ("var a = 1;\n")));
    // The new content has no function header any more. Joined as it stands, it would leave the
    // script without that callback's header, and the script would no longer split. The join
    // therefore writes the empty form, unlike for an empty callback that still has its header.
    p.getSnippet (2)->replaceContent ("  \n\t");

    const auto joined = p.mergeCallbacksToScript();
    EXPECT_TRUE (joined.contains (p.getSnippet (2)->getEmptyText())) << joined;

    TestScriptProcessor q (&mc);
    // Splitting the result again proves that all headers are there, not just the one looked for
    // above.
    EXPECT_TRUE (q.parseSnippetsFromString (joined)) << q.getLastParseError();
}

TEST (ScriptSnippets, AMissingHeaderCommitsNothing)
{
    MainController mc;
    TestScriptProcessor p (&mc);
    // The old and new scripts differ in onInit and in a callback, so even a partly applied split
    // would show up in the comparison.
    p.setScript (makeScript ("var old = 1;\n", "\told();"));
    const auto before = snippetTexts (p);

    // onController's header is missing: the later callbacks were found, but nothing changes.
    auto broken = makeScript ("var fresh = 2;\n", "\tfresh();").replace ("function onController(", "function onControllr(");
    EXPECT_FALSE (p.parseSnippetsFromString (broken));
    // The error names the header that was looked for, which tells the user what is missing from
    // the script.
    EXPECT_TRUE (p.getLastParseError().contains ("function onController("));
    EXPECT_EQ (snippetTexts (p), before);

    // With no callback header at all, the text is refused too, and is not taken as a script that
    // has onInit only.
    EXPECT_FALSE (p.parseSnippetsFromString ("var x = 1;"));
    EXPECT_EQ (snippetTexts (p), before);
}

TEST (ScriptPersistence, ScriptTextInterfaceDataAndValuesRestore)
{
    MainController mc;
    TestScriptProcessor p (&mc);
    p.setScript (makeScript ("Test.hit(\"init\");\n", "\tvar n = 1;"));

    // "UIData" holds "ContentProperties" children, marked by their DeviceType, and the components
    // sit below those.
    juce::ValueTree desktop ("ContentProperties", { { "DeviceType", "Desktop" } });
    desktop.appendChild (juce::ValueTree ("Component", { { "id", "Knob1" } }), nullptr);
    juce::ValueTree ui ("UIData");
    ui.appendChild (desktop, nullptr);

    // A real saved state is the starting point and just the two children under test are exchanged,
    // so the rest of the tree has the form the processor writes.
    auto tree = p.saveToValueTree();
    // The old child has to go before the new one is appended: getChildWithName returns the first
    // match, so a leftover "UIData" would hide the new one.
    tree.removeChild (tree.getChildWithName ("UIData"), nullptr);
    tree.removeChild (tree.getChildWithName ("Content"), nullptr);
    tree.appendChild (ui, nullptr);
    // The saved control values are stored as one child per control, with the control's id as the
    // node type and its value as a property.
    tree.appendChild (juce::ValueTree ("Content", {}, { juce::ValueTree ("Knob1", { { "value", 0.75 } }) }), nullptr);

    TestScriptProcessor q (&mc);
    q.loadFromValueTree (tree); // not active: compiles at once

    EXPECT_EQ (q.mergeCallbacksToScript(), p.mergeCallbacksToScript());
    // isEquivalentTo compares types, properties and children. The == of ValueTree would ask
    // whether both refer to the same shared node.
    EXPECT_TRUE (q.getInterfaceData().isEquivalentTo (ui));
    EXPECT_EQ (q.getCurrentContentProperties().getChild (0)["id"], juce::var ("Knob1"));
    EXPECT_TRUE (q.wasLastCompileOK());
    // The script calls Test.hit once in onInit, so one hit means that loading compiled and ran the
    // script exactly once.
    EXPECT_EQ (q.getHits().size(), 1);
    EXPECT_EQ (q.values["Knob1"], juce::var (0.75)) << "the saved value is restored after the compilation";

    // Saving again gives the same script and interface data.
    auto again = q.saveToValueTree();
    // The values are compared as stored, so a load followed by a save must not reformat the
    // script.
    EXPECT_EQ (again["Script"], tree["Script"]);
    EXPECT_TRUE (again.getChildWithName ("UIData").isEquivalentTo (ui));
}

TEST (ScriptPersistence, TheOlderContentPropertiesFormBecomesUIData)
{
    MainController mc;
    TestScriptProcessor p (&mc);

    auto tree = p.saveToValueTree();
    tree.removeChild (tree.getChildWithName ("UIData"), nullptr);
    // In this form "ContentProperties" lies directly in the processor's state and has no
    // DeviceType. Loading has to wrap it in "UIData" and add "Desktop", as the checks below
    // expect.
    tree.appendChild (juce::ValueTree ("ContentProperties", {}, { juce::ValueTree ("Component", { { "id", "B" } }) }), nullptr);

    p.loadFromValueTree (tree);
    const auto& ui = p.getInterfaceData();
    // An ASSERT, because the following lines read child 0 and would only compare empty values
    // without it.
    ASSERT_EQ (ui.getNumChildren(), 1);
    EXPECT_EQ (ui.getChild (0)["DeviceType"], juce::var ("Desktop"));
    EXPECT_EQ (ui.getChild (0).getChild (0)["id"], juce::var ("B"));
}

TEST (ScriptPersistence, ExternalScriptReferencesAndCompressedScripts)
{
    MainController mc;
    const auto plain = makeScript ("Test.hit(\"plain\");\n");
    const auto packed = makeScript ("Test.hit(\"packed\");\n");

    juce::ValueTree scripts ("ExternalScripts");
    scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "Interface.js" }, { "Content", plain } }), nullptr);
    // The content is stored in its encoded form, so the "packed" hit can occur only if loading
    // decodes it before compiling.
    scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "Packed.cjs" }, { "Content", ScriptStateReader::encodeCompressedScript (packed) } }), nullptr);
    // The scripts must be registered before the processors load, since a reference is looked up by
    // its file name while the state is restored.
    mc.getScriptCompileBroadcaster().setExternallyDefinedScripts (scripts);

    for (const auto& [reference, hit] : { std::pair<juce::String, juce::String> { "Interface.js", "plain" }, { "Packed.cjs", "packed" } })
    {
        TestScriptProcessor p (&mc);
        auto tree = p.saveToValueTree();
        // The marker in front makes the rest of the property a file name instead of script text.
        tree.setProperty ("Script", "{EXTERNAL_SCRIPT}" + reference, nullptr);

        p.loadFromValueTree (tree);
        EXPECT_TRUE (p.isConnectedToExternalFile());
        EXPECT_EQ (p.getConnectedFile(), reference);
        // The hit proves that the referenced text was found and run. The count is asserted because
        // the next line reads the first entry.
        ASSERT_EQ (p.getHits().size(), 1) << p.getLastErrorMessage().getErrorMessage();
        EXPECT_EQ (p.getHits()[0].name, hit);

        EXPECT_EQ (p.saveToValueTree()["Script"], juce::var ("{EXTERNAL_SCRIPT}" + reference)) << "the reference is saved, not the text";
    }
}

TEST (ScriptPersistence, CorruptScriptOrInterfaceDataRestoresAnEmptyProcessorWithALocatedError)
{
    juce::MemoryBlock binary ("\x01\x02", 2);
    // 0xC3 opens a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xBF next; 0x28 is not
    // one. The final 0 ends the text, which CharPointer_UTF8 reads up to its terminator.
    const char invalidUtf8[] = { 'v', 'a', 'r', ' ', (char) 0xc3, (char) 0x28, 0 };

    juce::ValueTree deep ("UIData");
    // A ValueTree is a handle to a shared node, so what is appended through level grows the tree
    // that deep refers to.
    auto level = deep;

    for (int i = 0; i < 70; ++i)
    {
        // The first level and the ones below it have the expected types, so the depth is all that
        // is wrong: 70 nested children against a limit of 64.
        juce::ValueTree child (i == 0 ? "ContentProperties" : "Component");
        level.appendChild (child, nullptr);
        level = child;
    }

    struct Case
    {
        juce::var script;
        // Left invalid in the cases that test the script; the saved "UIData" then stays in place.
        juce::ValueTree uiData;
        const char* expected;
    };

    // The oversized script is one byte above the limit, as each "a" takes one byte in UTF-8. The
    // last two cases give a void script, so the reported error is the one for "UIData".
    const Case cases[] = {
        { juce::var (42), {}, "Interface: \"Script\" is not text" },
        { juce::var (binary), {}, "Interface: \"Script\" is not text" },
        { juce::var (juce::String (juce::CharPointer_UTF8 (invalidUtf8))), {}, "Interface: \"Script\" is not valid UTF-8" },
        { juce::var (juce::String::repeatedString ("a", (int) ScriptStateReader::maxScriptBytes + 1)), {}, "Interface: \"Script\" is larger than 16 MB" },
        { juce::var(), deep, "Interface: \"UIData\" is corrupt: nested deeper than 64 levels" },
        { juce::var(), juce::ValueTree ("UIData", {}, { juce::ValueTree ("Processor") }), "Interface: \"UIData\" is corrupt: unexpected child \"Processor\"" },
    };

    MainController mc;

    for (const auto& c : cases)
    {
        TestScriptProcessor p (&mc);
        // The processor holds a script beforehand, so an empty result shows that the refused state
        // replaced it and that the old script was not simply kept.
        p.setScript (makeScript ("var before = 1;\n"));

        auto tree = p.saveToValueTree();
        tree.setProperty ("Script", c.script, nullptr);

        if (c.uiData.isValid())
        {
            tree.removeChild (tree.getChildWithName ("UIData"), nullptr);
            tree.appendChild (c.uiData, nullptr);
        }

        p.loadFromValueTree (tree);

        EXPECT_TRUE (p.getSnippet (0)->isSnippetEmpty()) << c.expected;
        // The expected text is taken from a newly made processor, so this check follows any change
        // to the initial callbacks.
        EXPECT_EQ (p.mergeCallbacksToScript(), TestScriptProcessor (&mc).mergeCallbacksToScript()) << c.expected;
        EXPECT_EQ (p.getInterfaceData().getNumChildren(), 1);

        bool reported = false;
        // The handler is called for each message, so the flag is combined with its old value;
        // otherwise a later, unrelated message would reset it.
        mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { reported = reported || m.text == c.expected; });
        EXPECT_TRUE (reported) << c.expected;

        // The empty processor still compiles.
        EXPECT_TRUE (compileAndWait (p).r.wasOk());
    }
}

TEST (ScriptPersistence, CompressedScriptReaderRefusesDamagedContent)
{
    juce::String text;
    const auto good = ScriptStateReader::encodeCompressedScript ("var x = 1;");
    // The round trip of the good text comes first: it shows that the refusals below are due to the
    // damage and not to a decoder that refuses everything.
    ASSERT_TRUE (ScriptStateReader::decodeCompressedScript (good, text).wasOk());
    EXPECT_EQ (text, "var x = 1;");

    // An encoded script is a number, a dot and the data. The damaged ones include half of a good
    // text and good data behind a far too large number, which must lead to an error and not to a
    // huge allocation.
    for (const auto& bad : { juce::String(), juce::String ("12.AAAA"), juce::String ("notanumber.abc"), good.substring (0, good.length() / 2),
                             juce::String ("999999999999.") + good.fromFirstOccurrenceOf (".", false, false) })
        EXPECT_TRUE (ScriptStateReader::decodeCompressedScript (bad, text).failed()) << bad;

    // A zlib bomb beyond 16 MB is cut off, not expanded.
    const auto bomb = ScriptStateReader::encodeCompressedScript (juce::String::repeatedString ("a", 17 * 1024 * 1024));
    // One repeated letter packs into a small fraction of its 17 MB, so the length of the encoded
    // text gives no hint of the size. The limit has to hold while the data is expanded.
    EXPECT_TRUE (ScriptStateReader::decodeCompressedScript (bomb, text).failed());
}

TEST (ScriptIncludes, ExportReplacesIncludeStatementsTable)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("quor_includes");
    const auto global = folder.getChildFile ("global");
    ASSERT_TRUE (global.createDirectory());

    folder.getChildFile ("A.js").replaceWithText ("var a = 1;");
    folder.getChildFile ("Sub").createDirectory();
    // The nested include names "A.js" with no "Sub/" in front, and only the script folder has that
    // file. Nested names are therefore resolved from the script folder, not from the folder of the
    // including file.
    folder.getChildFile ("Sub/B c.js").replaceWithText ("include(\"A.js\");var b = 2;");
    folder.getChildFile ("Self.js").replaceWithText ("include(\"Self.js\");var s;");
    global.getChildFile ("G.js").replaceWithText ("var g;");

    struct Case { const char* code; const char* expected; };

    // Two includes of A.js in the same text both insert it. In the second case, though, A.js has
    // already come in through "Sub/B c.js", so the later include leaves no text. Self.js likewise
    // loses its include of itself, which ends the recursion. Single quotes, a blank before the
    // bracket and "../" are not recognised, and those statements stay as written.
    const Case cases[] = {
        { "include(\"A.js\");x;include(\"A.js\");",
          "\n//{BEGIN}A.js\nvar a = 1;\n//{END}A.js\nx;\n//{BEGIN}A.js\nvar a = 1;\n//{END}A.js\n" },
        { "include(\"Sub/B c.js\");include(\"A.js\");",
          "\n//{BEGIN}Sub/B c.js\n\n//{BEGIN}A.js\nvar a = 1;\n//{END}A.js\nvar b = 2;\n//{END}Sub/B c.js\n" },
        { "include(\"{GLOBAL_SCRIPT_FOLDER}G.js\");",
          "\n//{BEGIN}{GLOBAL_SCRIPT_FOLDER}G.js\nvar g;\n//{END}{GLOBAL_SCRIPT_FOLDER}G.js\n" },
        { "include('A.js'); include (\"A.js\"); include(\"../A.js\");", "include('A.js'); include (\"A.js\"); include(\"../A.js\");" },
        { "include(\"Self.js\");", "\n//{BEGIN}Self.js\nvar s;\n//{END}Self.js\n" },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own resolver and list, because files included by one case would
        // otherwise affect the next.
        ScriptIncludeResolver resolver ({ folder, global });
        juce::StringArray included;
        EXPECT_EQ (resolver.resolveIncludes (c.code, included), juce::String (c.expected)) << c.code;
    }

    folder.deleteRecursively();
}

// An include names a file below its folder (the script folder, or the global one with the
// wildcard): a link there that leads out of the folder is refused with a located reason and
// includes nothing, one that stays inside is read.
TEST (ScriptIncludes, LinksThatLeadOutOfTheFolderAreRefused)
{
    const auto root = quor::test::createUniqueTemporaryFolder ("quor_include_links");
    const auto folder = root.getChildFile ("scripts"), global = root.getChildFile ("global"), outside = root.getChildFile ("outside");

    for (const auto& f : { folder, global, outside })
        ASSERT_TRUE (f.createDirectory());

    outside.getChildFile ("Secret.js").replaceWithText ("var secret;");
    folder.getChildFile ("Inner.js").replaceWithText ("var inner;");
    // createSymbolicLink is called on the target and takes the link as its argument:
    // scripts/Out.js points to outside/Secret.js.
    ASSERT_TRUE (outside.getChildFile ("Secret.js").createSymbolicLink (folder.getChildFile ("Out.js"), true));
    // Here the link is a folder in the middle of the path and Secret.js itself is a regular file,
    // so looking at the last part of the path alone would miss it.
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("OutFolder"), true));
    ASSERT_TRUE (outside.getChildFile ("Secret.js").createSymbolicLink (global.getChildFile ("GOut.js"), true));
    ASSERT_TRUE (folder.getChildFile ("Inner.js").createSymbolicLink (folder.getChildFile ("In.js"), true));

    struct Case { const char* code; bool refused; const char* included; };
    const Case cases[] = {
        { "include(\"Out.js\");", true, "" },
        { "include(\"OutFolder/Secret.js\");", true, "" },
        { "include(\"{GLOBAL_SCRIPT_FOLDER}GOut.js\");", true, "" },
        { "include(\"In.js\");", false, "var inner;" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        ScriptIncludeResolver resolver ({ folder, global });
        juce::StringArray included;
        const auto text = resolver.resolveIncludes (c.code, included);

        // The match is case-sensitive: "Secret.js" in a statement that was left standing does not
        // count, but the file's content "var secret;" would.
        EXPECT_FALSE (text.contains ("secret")) << text;
        EXPECT_EQ (text.contains (c.included), true) << text;

        if (c.refused)
        {
            ASSERT_EQ (resolver.getErrors().size(), 1);
            EXPECT_TRUE (resolver.getErrors()[0].contains ("through a link")) << resolver.getErrors()[0];
        }
        else
        {
            EXPECT_TRUE (resolver.getErrors().isEmpty()) << resolver.getErrors().joinIntoString ("\n");
        }
    }

    root.deleteRecursively();
}

// A link in a script's way that leads nowhere (to itself, round a ring, to nothing) is refused as
// what it is by every reader of a script named below its folder: an include from the script
// folder or the global one, and an external file a processor connects. They said the link led
// outside the folder, and sent the user looking for a place that is not there.
TEST (ScriptIncludes, LinksThatLeadNowhereAreRefusedAsALoopOrALinkToNothing)
{
    MainController mc;
    const auto root = quor::test::createUniqueTemporaryFolder ("quor_include_loops");
    const auto folder = root.getChildFile ("scripts"), global = root.getChildFile ("global");
    ASSERT_TRUE (folder.createDirectory() && global.createDirectory());
    const auto shapes = quor::test::LinksLeadingNowhere::make (folder, "x.js");
    // The returned list is not needed again: the same names are used for both folders in the loop
    // below.
    quor::test::LinksLeadingNowhere::make (global, "x.js");

    using Read = std::function<juce::String (const juce::String& name)>;
    // Each reader is reduced to a function from a name to its error text, so one loop can check
    // every reader against every link shape.
    const struct { const char* reader; Read read; } readers[] = {
        { "an include", [&] (const juce::String& name)
          {
              ScriptIncludeResolver resolver ({ folder, global });
              juce::StringArray included;
              resolver.resolveIncludes ("include(\"" + name + "\");", included);
              return resolver.getErrors().joinIntoString ("\n");
          } },
        { "an include from the global folder", [&] (const juce::String& name)
          {
              ScriptIncludeResolver resolver ({ folder, global });
              juce::StringArray included;
              resolver.resolveIncludes ("include(\"{GLOBAL_SCRIPT_FOLDER}" + name + "\");", included);
              return resolver.getErrors().joinIntoString ("\n");
          } },
        { "a connected file", [&] (const juce::String& name)
          {
              TestScriptProcessor p (&mc);
              // The folder is set before the file is connected, since the name is given relative
              // to it.
              p.setScriptFolder (folder);
              p.setConnectedFile (name, false);
              juce::StringArray console;
              mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
              return console.joinIntoString ("\n");
          } },
    };

    for (const auto& reader : readers)
    {
        for (const auto& shape : shapes)
        {
            SCOPED_TRACE (juce::String (reader.reader) + " through " + shape.what);
            const auto error = reader.read (shape.name);
            // The message must give the kind of refusal followed by the name as the script wrote
            // it, so the user can find the link.
            EXPECT_TRUE (error.contains (shape.refusal + ": " + shape.name)) << error;
        }
    }

    root.deleteRecursively();
}

TEST (ScriptIncludes, NestingIsCappedAndReported)
{
    // Each file includes the next one: 40 levels, beyond the cap of 32.
    std::map<juce::String, juce::String> files;

    for (int i = 0; i < 40; ++i)
        files["/virtual/F" + juce::String (i) + ".js"] = "include(\"F" + juce::String (i + 1) + ".js\");";

    // The second argument replaces reading from disk with a lookup in the map, so "/virtual" need
    // not exist.
    ScriptIncludeResolver resolver ({ juce::File ("/virtual"), juce::File ("/virtual") },
                                    [&files] (const juce::File& f) { return files[f.getFullPathName()]; });
    juce::StringArray included;
    resolver.resolveIncludes ("include(\"F0.js\");", included);

    // F0 to F31 are the 32 files taken in. F32 would be the 33rd level: it is refused, and as it
    // is not read, the chain ends there with a single error.
    EXPECT_EQ (included.size(), ScriptIncludeResolver::maxDepth);
    ASSERT_EQ (resolver.getErrors().size(), 1);
    EXPECT_TRUE (resolver.getErrors()[0].startsWith ("F32.js: include nested deeper than 32 levels"));
}

} // namespace

namespace
{
TEST (ScriptIncludes, AVeryLongStatementIsScannedInLinearTime)
{
    // A backtracking regex recursed once per character here and overflowed the stack.
    const auto name = juce::String::repeatedString ("a", 2000000);
    // Neither statement is complete: the first has no closing bracket after its name, and the
    // second never closes its quote. A scanner that searched the rest of the text again from each
    // character would take quadratic time on these names.
    const auto code = "include(\"" + name + ".js\"" + "include(\"" + name;

    // Any file reads as "x", so if one of the broken statements were taken for an include, the
    // result would differ from the code passed in.
    quor::ScriptIncludeResolver resolver ({ juce::File ("/virtual"), juce::File ("/virtual") },
                                          [] (const juce::File&) { return juce::String ("x"); });
    juce::StringArray included;
    // Linear scanning takes milliseconds; quadratic scanning of two million characters would
    // take hours. Counted in processor time, which a loaded machine does not stretch.
    juce::String resolved;
    EXPECT_LT (quor::test::threadSecondsFor ([&] { resolved = resolver.resolveIncludes (code, included); }), 120.0);
    EXPECT_EQ (resolved, code);
}
} // namespace

namespace
{
TEST (ScriptPersistence, ScriptFilesAreReadWithABound)
{
    juce::String text;

    // A device that never ends is cut off at 16 MB instead of hanging the reader.
    const juce::File zero ("/dev/zero");

    // Platforms without this device skip the check.
    if (zero.exists())
    {
        const auto r = quor::ScriptStateReader::readScriptFile (zero, text);
        EXPECT_TRUE (r.failed());
        // The part read before the limit is not handed out, so a caller cannot mistake a cut-off
        // script for a whole one.
        EXPECT_TRUE (text.isEmpty());
    }

    // A missing file is not an error here: the result is ok and the text empty, just as for an
    // empty file.
    EXPECT_TRUE (quor::ScriptStateReader::readScriptFile (juce::File ("/no/such/file.js"), text).wasOk());
    EXPECT_TRUE (text.isEmpty());
}
TEST (ScriptPersistence, ScriptFileAndEngineReadersRefuseWhatIsNoRegularFile)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("script_outside_files");
    const auto paths = quor::test::HostilePaths::make (folder, "x.json", quor::ScriptingObjects::ScriptFile::maxReadBytes);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });
    const auto sound = folder.getChildFile ("sound.json");
    ASSERT_TRUE (sound.replaceWithText (R"({"a": [1, 2]})"));
    const auto xml = folder.getChildFile ("sound.xml");
    ASSERT_TRUE (xml.replaceWithText (R"(<a b="1"/>)"));

    juce::ReferenceCountedObjectPtr<quor::ScriptingApi::Engine> engine (new quor::ScriptingApi::Engine (nullptr));
    // Runs all four readers on one file and notes for each whether it returned anything. A string
    // counts when it is not empty, the other results when they are not void.
    auto readsOf = [&] (const juce::File& f)
    {
        juce::ReferenceCountedObjectPtr<quor::ScriptingObjects::ScriptFile> file (new quor::ScriptingObjects::ScriptFile (nullptr, f));
        return std::vector<std::pair<const char*, bool>> {
            { "File.loadAsString", file->loadAsString().isNotEmpty() },
            { "File.loadAsObject", ! file->loadAsObject().isVoid() },
            { "File.loadFromXmlFile", ! file->loadFromXmlFile().isVoid() },
            { "Engine.loadFromJSON", ! engine->loadFromJSON (f.getFullPathName()).isVoid() },
        };
    };

    auto hostile = paths.all();
    hostile.add ({ "a link loop", paths.linkLoop });

    for (const auto& [what, file] : hostile)
    {
        // Empty results alone could also come from a reader that read the file and threw the
        // content away. The count of bytes read shows whether that happened; it covers the whole
        // process, so the limit below leaves 64 KB for other reads.
        const auto before = quor::test::bytesReadByProcess();

        for (const auto& [reader, read] : readsOf (file))
            EXPECT_FALSE (read) << reader << ": " << what;

        EXPECT_LT (quor::test::bytesReadByProcess() - before, 64 * 1024) << what << ": refused before a read";
    }

    // The sound files show that the refusals above depend on the kind of file: the same readers do
    // return content here, except where the format does not fit, as with the XML reader on JSON.
    for (const auto& [reader, read] : readsOf (sound))
        EXPECT_EQ (read, juce::String (reader) != "File.loadFromXmlFile") << reader << " on sound JSON";

    for (const auto& [reader, read] : readsOf (xml))
        EXPECT_EQ (read, juce::String (reader) == "File.loadAsString" || juce::String (reader) == "File.loadFromXmlFile") << reader << " on sound XML";

    folder.deleteRecursively();

    fifoGuard.dismiss();
    // This needs its own check: once the guard has released a blocked reader, that reader can
    // return empty, and the loop above would count it as a proper refusal.
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}
} // namespace
