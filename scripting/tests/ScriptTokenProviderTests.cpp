// The engine's autocomplete tokens for a compiled interface script, over a fixture scripts
// folder and a small documentation tree: include files, debug entries and their children,
// templates, API and object methods with their call code, keywords and the clean-up; the
// tokens' matching and insertion; the compile and abort notices that rebuild or empty the
// collection.
#include "ScriptProcessorTestSupport.h"

#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/PassedOverEntries.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/processors/ScriptTokenProvider.h"

namespace quor::script_token_provider_tests
{
using script_processor_test::compileAndWait;
using script_processor_test::InterfaceProcessor;
using script_processor_test::makeScript;
using TokenProvider = QuorJavascriptEngine::TokenProvider;

/** The interface processor with an API documentation tree of its own. */
struct DocumentedProcessor : public InterfaceProcessor
{
    using InterfaceProcessor::InterfaceProcessor;

    // Tests assign "docs" to choose what the provider sees; left alone, it is an "Api" tree
    // without classes.
    juce::ValueTree getApiDocumentation() override { return docs; }

    juce::ValueTree docs { "Api" };
};

/** What the provider asked of its collection. */
struct RecordingCollection : public TokenProvider::Collection
{
    // Notices are only counted and no tokens are gathered, so the tests call collectTokens()
    // themselves at a known moment.
    void rebuild() override { ++rebuilds; }
    void clearTokens() override { ++clears; }

    // Atomic, so a notice may arrive on another thread than the one that reads the counts.
    std::atomic<int> rebuilds { 0 }, clears { 0 };
};

// The arguments are given with their parentheses and types because they end up in the token's
// text: "(var area)" becomes "g.fillRect(var area)".
juce::ValueTree method (const char* name, const char* arguments, const char* description)
{
    return juce::ValueTree ("method", { { "name", name }, { "arguments", arguments }, { "description", description } });
}

/** A documentation tree of three classes. */
juce::ValueTree makeDocs()
{
    juce::ValueTree docs ("Api");
    // Each class feeds another kind of token: Content the API methods, Graphics the "g." templates
    // and ScriptButton the methods of a button variable.
    juce::ValueTree content ("Content"), graphics ("Graphics"), button ("ScriptButton");
    content.appendChild (method ("addButton", "(var name, var x, var y)", "Adds a button."), nullptr);
    graphics.appendChild (method ("fillRect", "(var area)", "Fills a rectangle."), nullptr);
    button.appendChild (method ("setMouseCallback", "(var mouseCallbackFunction)", "Sets the mouse callback."), nullptr);
    button.appendChild (method ("setValue", "(var newValue)", "Sets the value."), nullptr);
    docs.appendChild (content, nullptr);
    docs.appendChild (graphics, nullptr);
    docs.appendChild (button, nullptr);
    return docs;
}

struct TokenProviderFixture : public ::testing::Test
{
    void SetUp() override
    {
        const auto& root = folder;
        // Two files share the name Tools.js, so a token has to carry the path relative to the
        // folder. The hidden file, the two special folders and the text file are there to be left
        // out.
        root.getChildFile ("Tools.js").replaceWithText ("var top = 1;");
        // create() also makes the missing parent folder, which has to exist before the text is
        // written.
        root.getChildFile ("Sub/Tools.js").create();
        root.getChildFile ("Sub/Tools.js").replaceWithText ("var sub = 1;");
        root.getChildFile (".Hidden.js").replaceWithText ("var hidden = 1;");
        root.getChildFile ("ScriptProcessors/Interface.js").create();
        root.getChildFile ("ConnectedScripts/Other.js").create();
        root.getChildFile ("Included.js").replaceWithText ("var included = 1;");
        root.getChildFile ("notes.txt").replaceWithText ("no script");
        p.setScriptFolder (root);
    }

    void compile (const juce::String& onInit)
    {
        // A failed ASSERT leaves only this method; the calling test goes on with whatever was
        // compiled before.
        ASSERT_TRUE (p.parseSnippetsFromString (makeScript (onInit))) << p.getLastParseError();
        const auto r = compileAndWait (p);
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    // Callers keep the returned list for as long as they use a token from it, since find() hands
    // out plain pointers.
    mcl::TokenCollection::List collect()
    {
        mcl::TokenCollection::List tokens;
        provider.collectTokens (tokens);
        return tokens;
    }

    static ScriptToken* find (const mcl::TokenCollection::List& tokens, const juce::String& text)
    {
        // The first token with the text decides: the result is null if there is none, and also if
        // that token is not a ScriptToken.
        for (auto* t : tokens)
            if (t->tokenText == text)
                return dynamic_cast<ScriptToken*> (t);

        return nullptr;
    }

    template <typename Kind>
    static int count (const mcl::TokenCollection::List& tokens)
    {
        int n = 0;

        // The cast also accepts classes derived from Kind, so those are counted too.
        for (auto* t : tokens)
            n += dynamic_cast<Kind*> (t) != nullptr ? 1 : 0;

        return n;
    }

    // The body runs before the members are destroyed, so the folder goes while the processor and
    // the provider still exist.
    ~TokenProviderFixture() override { folder.deleteRecursively(); }

    // The order of the members matters: the processor needs the controller, and the provider holds
    // pointers to the processor and the collection. Destruction runs backwards, so the provider
    // goes before both.
    const juce::File folder = test::createUniqueTemporaryFolder ("token-provider");
    MainController mc;
    script_processor_test::AudioHarness audio { mc };
    DocumentedProcessor p { &mc };
    RecordingCollection collection;
    TokenProvider provider { &p, &collection };
};

TEST_F (TokenProviderFixture, IncludeFilesAreTheScriptsBelowTheFolderThatAreNotIncludedYet)
{
    // The script includes the file by its full path, whereas tokens use relative ones; the
    // provider has to recognise both as the same file.
    compile ("include(\"" + folder.getChildFile ("Included.js").getFullPathName() + "\");\nconst var x = 1;\n");
    const auto tokens = collect();

    juce::StringArray includes;

    for (auto* t : tokens)
        if (dynamic_cast<IncludeFileToken*> (t) != nullptr)
            includes.add (t->tokenText);

    // Sorting makes the check independent of the order in which the folder is walked. It respects
    // case, and "S" comes before "T", so the one in Sub is first.
    includes.sort (false);

    // Of the fixture's seven files two remain: Included.js is already in the script, and the
    // others are hidden, in a special folder or not a script.
    EXPECT_EQ (includes, juce::StringArray ({ "include(\"Sub/Tools.js\");", "include(\"Tools.js\");" }));

    auto* sub = find (tokens, "include(\"Sub/Tools.js\");");
    ASSERT_NE (sub, nullptr);
    EXPECT_EQ (sub->priority, 100);
    EXPECT_EQ (sub->colour, juce::Colour (0xffff00ff));
    EXPECT_EQ (sub->description, "`" + folder.getChildFile ("Sub/Tools.js").getFullPathName() + "`");
}

// The scripts folder's entries the walk passes over (a FIFO, a link to itself, a link to
// nothing, a link to a script outside, a name that is not UTF-8) are no include files; the
// console names each with the walk's line once, not again at every rebuild while they stay.
TEST_F (TokenProviderFixture, IncludeFilesTheWalkPassedOverAreSaidOnceInTheConsole)
{
    const auto outside = test::createUniqueTemporaryFolder ("token-provider-outside");
    const auto entries = test::PassedOverEntries::make (folder, ".js", outside);
    compile ("const var x = 1;\n");

    const auto drain = [this]
    {
        juce::StringArray lines;
        mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
        return lines;
    };

    // Empties the console of what the compile wrote, so "first" holds only what the first
    // collection says.
    drain();
    // Opening a FIFO for reading can block until someone opens it for writing. If the walk did
    // that, the guard would release it after a time, and the test would fail instead of hanging.
    test::HangGuard guard ([fifo = folder.getChildFile ("fifo.js")] { test::HostilePaths::releaseFifoReaders (fifo); });
    const auto tokens = collect();
    const auto first = drain();
    // Nothing in the folder changes between the two collections, so the second has no new entry to
    // report.
    collect();
    const auto second = drain();
    guard.dismiss();

    EXPECT_FALSE (guard.hasFired()) << "the walk waited for a writer of the FIFO";
    EXPECT_NE (find (tokens, "include(\"Tools.js\");"), nullptr);
    // This script includes nothing, so Included.js is on offer here, unlike in the test before.
    EXPECT_EQ (count<IncludeFileToken> (tokens), 3) << "Tools.js, Sub/Tools.js and Included.js only";
    EXPECT_EQ (entries.missingFrom (first), "") << "the console:\n" << first.joinIntoString ("\n");
    EXPECT_FALSE (second.joinIntoString ("\n").contains ("Skipped")) << "said again:\n" << second.joinIntoString ("\n");

    // The special entries are taken away first, so the fixture's recursive delete finds only
    // ordinary files and folders.
    entries.remove();
    outside.deleteRecursively();
}

TEST_F (TokenProviderFixture, KeywordsComeLastAndNeverMatchAfterADot)
{
    compile ("const var x = 1;\n");
    const auto tokens = collect();

    EXPECT_EQ (count<TokenProvider::KeywordToken> (tokens), TokenProvider::getKeywords().size());
    EXPECT_EQ (tokens.getLast()->tokenText, "isDefined");

    auto* keyword = find (tokens, "namespace");
    ASSERT_NE (keyword, nullptr);
    EXPECT_EQ (keyword->description, "QuorScript keyword");
    EXPECT_EQ (keyword->priority, 50);
    EXPECT_TRUE (keyword->matches ("nam", {}, 3));
    // "namespace" contains both "spa" and "sp", but not at its start, so only the length of the
    // typed text makes the difference between this check and the next.
    EXPECT_TRUE (keyword->matches ("spa", {}, 3)) << "three letters or more match inside the text";
    EXPECT_FALSE (keyword->matches ("sp", {}, 3)) << "fewer only at its start";
    EXPECT_FALSE (keyword->matches ("nam", "Engine.", 3)) << "never after a dot";
}

TEST_F (TokenProviderFixture, DebugEntriesGiveTokensWithTheirTypeAndColoursChildrenTheirOwnColour)
{
    compile ("const var myValue = 5;\nconst var list = [1, 2];\nvar plain = 'text';\n");
    const auto tokens = collect();

    auto* value = dynamic_cast<TokenProvider::DebugInformationToken*> (find (tokens, "myValue"));
    ASSERT_NE (value, nullptr);
    // The highest priority checked in these tests: 110 for the script's own variables, against 100
    // for include files and templates, 60 for the children of "Colours" and 50 for keywords.
    EXPECT_EQ (value->priority, 110);
    EXPECT_TRUE (value->description.startsWith ("**Type:** `" + value->entry->getTextForType() + "`  \n")) << value->description;
    EXPECT_EQ (value->getLink().getKind() != MarkdownLink::Invalid, true);

    // The children of "Colours": priority 60, each in the colour its value denotes.
    auto* red = find (tokens, "Colours.red");
    ASSERT_NE (red, nullptr);
    EXPECT_EQ (red->priority, 60);
    EXPECT_EQ (red->colour, juce::Colour (0xffff0000));

    // Entries that no one can type are left out: indexed children of arrays.
    for (auto* t : tokens)
    {
        // "list" has two elements in the script above, so there are indexed children that could
        // turn up here.
        EXPECT_FALSE (t->tokenText.containsChar ('[')) << t->tokenText;
        EXPECT_FALSE (t->tokenText.contains ("%PARENT%")) << t->tokenText;
        EXPECT_FALSE (t->tokenText.endsWith (".args") || t->tokenText.endsWith (".locals")) << t->tokenText;
    }
}

TEST_F (TokenProviderFixture, WithoutADocumentationTreeNoTemplateApiOrObjectMethodTokensAreMade)
{
    // The processor's tree keeps its empty default. The script still has an API call and a button,
    // so the missing tokens are due to the missing documentation and not to a lack of objects.
    compile ("const var laf = Content.createLocalLookAndFeel();\nconst var b = Content.addButton(\"B\", 0, 0);\n");
    const auto tokens = collect();

    EXPECT_EQ (count<TemplateToken> (tokens), 0);
    EXPECT_EQ (count<TokenProvider::ApiToken> (tokens), 0);
    EXPECT_EQ (count<TokenProvider::ObjectMethodToken> (tokens), 0);
    EXPECT_GT (count<IncludeFileToken> (tokens), 0);
    EXPECT_GT (count<TokenProvider::DebugInformationToken> (tokens), 0);
    EXPECT_GT (count<TokenProvider::KeywordToken> (tokens), 0);

    // The draw functions do not depend on the documentation; the token starts with the name of the
    // script's variable, "laf".
    auto* paint = dynamic_cast<LookAndFeelToken*> (find (tokens, "laf.registerFunction(\"drawToggleButton\", function(g, obj)\n{\n\t \n});"));
    ASSERT_NE (paint, nullptr) << "the look-and-feel's draw functions";
    EXPECT_EQ (paint->prefix, "laf");
    EXPECT_EQ (paint->description, "Override the paint routine for `drawToggleButton`.  \n> Press F1 for additional information.");
    // The match starts at the tab, so adding 1 gives the position of the blank after it.
    const auto bodyBlank = paint->tokenText.indexOf ("\t \n") + 1;
    // With "laf.dr" typed, only the text after the dot is inserted, so positions move back by the
    // four characters of "laf.": the blank at 61 in the whole token gives the range 57 to 58.
    EXPECT_EQ (paint->getSelectionRanges ("laf.dr"), (juce::Array<juce::Range<int>> { juce::Range<int> (bodyBlank - 4, bodyBlank - 3) }))
        << "the blank of the empty body, in the code after the last dot";
}

TEST_F (TokenProviderFixture, TheDocumentationGivesTemplatesApiAndObjectMethodsWithCallCode)
{
    p.docs = makeDocs();
    compile ("const var b = Content.addButton(\"B\", 0, 0);\n");
    const auto tokens = collect();

    // The script has no variable "g"; the prefix belongs to the template made from the Graphics
    // class.
    auto* fill = find (tokens, "g.fillRect(var area)");
    ASSERT_NE (fill, nullptr);
    EXPECT_EQ (fill->priority, 100);
    EXPECT_EQ (fill->description, "Fills a rectangle.");

    auto* add = find (tokens, "Content.addButton(var name, var x, var y)");
    ASSERT_NE (dynamic_cast<TokenProvider::ApiToken*> (add), nullptr);
    EXPECT_TRUE (add->description.startsWith ("Adds a button.  \n[Doc Reference](" + juce::String (script_tokens::documentationSite)));
    // The empty input stands for nothing typed yet, so the ranges refer to the whole token.
    EXPECT_EQ (add->getSelectionRanges ({}).size(), 3) << "the three parameters";

    // The callback parameter is replaced by a function with an empty body ready to fill in,
    // whereas setValue below keeps its parameter as documented.
    auto* callback = find (tokens, "b.setMouseCallback(function(event)\n{\n\t \n});");
    ASSERT_NE (dynamic_cast<TokenProvider::ObjectMethodToken*> (callback), nullptr);
    const auto blank = callback->tokenText.indexOf ("\t \n") + 1;
    // Nothing is typed, so nothing is shifted: the blank is at 38 in the whole token, and the
    // range is 38 to 39.
    EXPECT_EQ (callback->getSelectionRanges ({}), (juce::Array<juce::Range<int>> { juce::Range<int> (blank, blank + 1) }));

    // Typing a name with a dot and a few letters inserts what follows the token's last dot.
    auto* setValue = find (tokens, "b.setValue(var newValue)");
    ASSERT_NE (setValue, nullptr);
    EXPECT_TRUE (setValue->matches ("setV", "b.", 1));
    // The typed text has a dot, so the "b." already in the editor is not inserted again; without a
    // dot, as in the next line, the whole token is inserted.
    EXPECT_EQ (setValue->getCodeToInsert ("b.setV"), "setValue(var newValue)");
    EXPECT_EQ (setValue->getCodeToInsert ("set"), "b.setValue(var newValue)");
}

TEST_F (TokenProviderFixture, CompilesOfItsProcessorRebuildAndAbortsEmptyTheCollection)
{
    compile ("const var x = 1;\n");
    // The count is kept as a base, because the exact number of notices for one compile is left
    // open.
    const int afterFirst = collection.rebuilds.load();
    EXPECT_GE (afterFirst, 1) << "the provider listens to the compile notices";

    // It shares the controller with the fixture's processor, so the provider has to tell the two
    // apart by the processor that was compiled.
    InterfaceProcessor other (&mc);
    ASSERT_TRUE (other.parseSnippetsFromString (makeScript ("const var y = 2;\n")));
    ASSERT_TRUE (compileAndWait (other).r.wasOk());
    EXPECT_EQ (collection.rebuilds.load(), afterFirst) << "another processor's compile is ignored";

    collect();
    p.abortRunningScript();
    // The notice may arrive after the abort has returned, so the test waits for it up to a limit
    // of 5000 milliseconds.
    EXPECT_TRUE (test::pumpUntil ([&] { return collection.clears.load() >= 1; }, 5000));
}

TEST_F (TokenProviderFixture, AGoneProcessorOrAnExitRequestEndsTheRun)
{
    compile ("const var x = 1;\n");

    struct Exiting : public juce::Thread
    {
        Exiting() : juce::Thread ("exiting") {}
        // The thread is never started; only its exit flag is needed.
        void run() override {}
    } thread;

    thread.signalThreadShouldExit();
    // The processor is still there, so the exit flag alone gives true. The next line shows that a
    // null thread is accepted and does not end the run.
    EXPECT_TRUE (provider.shouldAbortRebuild (&thread));
    EXPECT_FALSE (provider.shouldAbortRebuild (nullptr));

    // A null processor stands for one that is gone: collecting must leave the list empty, and the
    // run ends even without a thread to ask.
    auto lonely = std::make_unique<TokenProvider> (nullptr, &collection);
    mcl::TokenCollection::List tokens;
    lonely->collectTokens (tokens);
    EXPECT_TRUE (tokens.isEmpty());
    EXPECT_TRUE (lonely->shouldAbortRebuild (nullptr));

    // The collection's rebuild thread asks through the provider base: the same checks answer.
    mcl::TokenCollection::Provider& asProvider = *lonely;
    // Called through the base class, this reaches the provider's checks only if its method really
    // overrides the base's one; a method that merely hid it would pass the check above and fail
    // here.
    EXPECT_TRUE (asProvider.shouldAbortRebuild (nullptr)) << "a gone processor ends the collection's run";
}

} // namespace quor::script_token_provider_tests
