/*
 * Checks what three token providers put into a token list: the words of a document, snippets read
 * from JSON files, and the functions, operators and primitives of the Faust libraries. The word
 * rules, snippet and Faust tests call the scan or collectTokens directly on the test's own thread,
 * so they see tokens in the order they were added, before a collection sorts them. Two document
 * tests go through a real TokenCollection instead: its background thread runs the provider and the
 * result arrives through the message thread, so they must pump messages until the list has
 * changed. Small helpers turn token lists and ranges into values that can be compared whole.
 */
#include "test_support/quor_test/MessagePump.h"
#include "test_support/quor_test/ThreadCpuTime.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"
#include "tools/code_editor/CodeSnippetProvider.h"
#include "tools/code_editor/FaustLibraryTokenProvider.h"
#include "tools/code_editor/SimpleDocumentTokenProvider.h"

#include <gtest/gtest.h>

#include <atomic>

namespace mcl
{
namespace
{
using Range = juce::Range<int>;
// Builds an expected result from start and end pairs. Ends are exclusive, so { 9, 10 } covers one
// character, and the order counts because arrays are compared element by element.
juce::Array<Range> Ranges (std::initializer_list<std::pair<int, int>> r)
{
    juce::Array<Range> a;

    for (auto [s, e] : r)
        a.add ({ s, e });

    return a;
}

juce::StringArray tokenTexts (const TokenCollection::List& list)
{
    juce::StringArray s;

    for (auto* t : list)
        s.add (t->tokenText);

    return s;
}

// Runs the static word scan alone, without a provider, collection or thread, so the tokens come
// back unsorted in order of first occurrence.
TokenCollection::List wordsOf (const juce::String& text)
{
    TokenCollection::List tokens;
    SimpleDocumentTokenProvider::addWordTokens (text, tokens);
    return tokens;
}

// Returns the first token whose text is exactly equal, case included, or null. The plain pointer
// takes no reference, so the list must stay alive for as long as the token is used.
TokenCollection::Token* findToken (const TokenCollection::List& list, const juce::String& text)
{
    for (auto* t : list)
        if (t->tokenText == text)
            return t;

    return nullptr;
}
// Owns a folder on disk for the length of a test, also when an ASSERT leaves it early. The
// destructor deletes the folder with its contents, so keep one owner per folder and do not copy
// it.
struct TempFolder
{
    TempFolder() : folder (quor::test::createUniqueTemporaryFolder ("snippets")) {}
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File getFolder() const { return folder; }

    juce::File folder;
};
} // namespace

TEST (CodeEditorDocumentWords, WordRules)
{
    // "ab" is too short, the second "abc" is a duplicate, an underscore and digits may stand
    // inside a word, and a leading digit is left out, so "9lives" gives "lives".
    EXPECT_EQ (tokenTexts (wordsOf ("ab abc abc x_1 9lives\n")), juce::StringArray ({ "abc", "x_1", "lives" }));

    // The length limit lies between 59 and 60 characters. A word that is too long is dropped
    // whole, not cut to fit.
    const juce::String w59 = juce::String::repeatedString ("w", 59), w60 = juce::String::repeatedString ("w", 60);
    EXPECT_EQ (tokenTexts (wordsOf (w59 + " " + w60 + "\n")), juce::StringArray ({ w59 }));

    // The last word without a line break after it may still be typed: not taken.
    EXPECT_EQ (tokenTexts (wordsOf ("first second")), juce::StringArray ({ "first" }));
    // The semicolon ends the word, so "second" is known to be complete even without a line break.
    EXPECT_EQ (tokenTexts (wordsOf ("first second;")), juce::StringArray ({ "first", "second" }));

    auto tokens = wordsOf ("alpha\r\nbeta\rgamma\n\ndelta alpha\n");
    ASSERT_EQ (tokenTexts (tokens), juce::StringArray ({ "alpha", "beta", "gamma", "delta" }));
    EXPECT_EQ (tokens[0]->description, "local token, first occurrence at `Line 1`");
    EXPECT_EQ (tokens[2]->description, "local token, first occurrence at `Line 3`");
    EXPECT_EQ (tokens[3]->description, "local token, first occurrence at `Line 5`");
    // Higher priorities sort first, so document words come after tokens of priority 0 and above.
    EXPECT_EQ (tokens[0]->priority, -100);
    EXPECT_EQ (tokens[0]->colour, juce::Colour (0xff808080));
    // An empty line range means no limit: the token is offered on every line.
    EXPECT_TRUE (tokens[0]->lineRange.isEmpty());

    // Case counts.
    EXPECT_EQ (tokenTexts (wordsOf ("Word word\n")), juce::StringArray ({ "Word", "word" }));
}

TEST (CodeEditorDocumentWords, HugeInputsStayLinear)
{
    // 100,000 distinct words, then a 1 MB line of one letter and a line of 1 MB of quotes.
    juce::String text;
    {
        juce::MemoryOutputStream out;

        // Ten words to a line, 10,000 lines in all.
        for (int i = 0; i < 100000; ++i)
            out << "w" << juce::String::toHexString (i) << (i % 10 == 9 ? "\n" : " ");

        // Neither long line may add a token: the run of letters is far above the length limit, and
        // quotes are not word characters.
        out << juce::String::repeatedString ("a", 1 << 20) << "\n" << juce::String::repeatedString ("\"", 1 << 20) << "\n";
        text = out.toString();
    }

    decltype (wordsOf (text)) tokens;
    // Comparing each new word with all earlier ones would take about 5 billion comparisons for
    // 100,000 words. The limit is wide, to catch that kind of growth and not a slow machine.
    EXPECT_LT (quor::test::threadSecondsFor ([&] { tokens = wordsOf (text); }), 60.0);
    EXPECT_EQ (tokens.size(), 100000 - 16); // w0 .. wf have two characters
}

TEST (CodeEditorDocumentWords, ProviderReadsACopyTakenOnTheMessageThread)
{
    juce::CodeDocument doc;
    doc.replaceAllContent ("alpha beta\n");

    // Locals are destroyed in reverse order, so the collection goes before the document its
    // provider was built on. Keep this order.
    TokenCollection::Ptr c (new TokenCollection ("Test"));
    auto* p = new SimpleDocumentTokenProvider (doc);
    c->addTokenProvider (p);
    // Adding the provider is enough to start the first rebuild; no request is made here.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return c->copyTokens().size() == 2; }, 10000));

    // An edit restarts the countdown; the rebuild thread never reads the document itself, so
    // edits made while it scans are seen only after the next copy.
    doc.insertText (doc.getNumCharacters(), "gamma\n");
    EXPECT_TRUE (p->isTimerRunning());
    EXPECT_EQ (p->getTimerInterval(), SimpleDocumentTokenProvider::rebuildDelayMs);

    p->timerCallback(); // as the timer does when five seconds have passed
    // The callback stops the timer, so one countdown gives one rebuild until the next edit.
    EXPECT_FALSE (p->isTimerRunning());
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return c->copyTokens().size() == 3; }, 10000));
    EXPECT_EQ (tokenTexts (c->copyTokens()), juce::StringArray ({ "alpha", "beta", "gamma" }));
}

TEST (CodeEditorDocumentWords, EditsDuringRebuildsOfALargeDocument)
{
    // The message thread edits a 100,000-line document while the rebuild thread scans copies.
    juce::CodeDocument doc;
    {
        juce::MemoryOutputStream out;

        for (int i = 0; i < 100000; ++i)
            out << "line" << i << " value;\n";

        doc.replaceAllContent (out.toString());
    }

    TokenCollection::Ptr c (new TokenCollection ("Test"));
    auto* p = new SimpleDocumentTokenProvider (doc);
    c->addTokenProvider (p);

    // No messages are pumped inside the loop, so requests pile up while earlier scans may still
    // run. Every round inserts a line such as "added0", has a rebuild requested, then deletes
    // three characters, which leaves "ed0" and changes the document right under a possible scan.
    for (int i = 0; i < 20; ++i)
    {
        doc.insertText (0, "added" + juce::String (i) + "\n");
        p->timerCallback();
        doc.deleteSection (0, 3);
    }

    // Each scan of the copy takes seconds under the thread sanitizer: the wait grows with it.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! c->isThreadRunning() && ! c->isRebuildPending() && ! c->isDirty(); },
                                        (int) (30000 * quor::test::sanitizerTimeFactor)));
    // "value" stands on all the original lines yet needs just one token; "line99999" is on the
    // last line, so finding it shows that the scan reached the end.
    EXPECT_NE (findToken (c->copyTokens(), "value"), nullptr);
    EXPECT_NE (findToken (c->copyTokens(), "line99999"), nullptr);
}

TEST (CodeEditorSnippets, MarkersBecomeRanges)
{
    // The var holds a reference to the object, which frees it at the end. Later setProperty calls
    // change this same object.
    juce::var snippet (new juce::DynamicObject());
    snippet.getDynamicObject()->setProperty ("name", "for");
    snippet.getDynamicObject()->setProperty ("code", "for (int $i$ = 0; $i$ < n; $i$++)");
    snippet.getDynamicObject()->setProperty ("priority", 7);
    snippet.getDynamicObject()->setProperty ("description", "A loop");

    CodeSnippetProvider::CodeSnippetToken t (snippet);
    EXPECT_EQ (t.insertText, "for (int i = 0; i < n; i++)");
    // What the user typed has no effect on the text a snippet inserts.
    EXPECT_EQ (t.getInsertText ("anything"), t.insertText);
    // Ranges count in the text without its markers. The second i stands at 19 in the marked code
    // with three $ signs before it, so its range starts at 19 - 3 = 16.
    EXPECT_EQ (t.getParameterRanges ({}), Ranges ({ { 9, 10 }, { 16, 17 }, { 23, 24 } }));
    EXPECT_EQ (t.priority, 7);
    EXPECT_EQ (t.description, "A loop");
    EXPECT_EQ (t.colour, juce::Colour (0xffffff00));
    EXPECT_TRUE (t.matchesInput ("fo", {}, 0));

    // A $ without a partner is removed as well and leaves an empty range where it stood, here at
    // 1.
    snippet.getDynamicObject()->setProperty ("code", "a$b");
    CodeSnippetProvider::CodeSnippetToken odd (snippet);
    EXPECT_EQ (odd.insertText, "ab");
    EXPECT_EQ (odd.getParameterRanges ({}), Ranges ({ { 1, 1 } }));
}

TEST (CodeEditorSnippets, FilesAreReadInOrderAndBadOnesAreReportedWithoutStoppingTheRest)
{
    const TempFolder folder;
    auto file = [&] (const char* name, const juce::String& text)
    {
        auto f = folder.getFolder().getChildFile (name);
        f.replaceWithText (text);
        return f;
    };

    // "one" names no language and is taken; "other" is for CSS and is skipped without a report.
    // The entries with an empty name or empty code are reported, but still become tokens.
    const auto first = file ("first.json", R"([{"name": "one", "code": "1$x$"}, {"name": "other", "code": "o", "language": "CSS"},
                                              {"name": "", "code": "x"}, {"name": "empty", "code": ""}])");
    // Valid JSON whose top level is not an array gives neither a token nor a report.
    const auto object = file ("object.json", R"({"name": "top", "code": "object"})");
    const auto broken = file ("broken.json", "[{\"name\": ");
    // Nesting this deep must end in a parse error, not in a recursion that uses up the stack.
    const auto deep = file ("deep.json", juce::String::repeatedString ("[", 100000));
    auto badBytes = folder.getFolder().getChildFile ("bytes.json");
    {
        // Written as raw bytes because these are not valid text. Counting from 0, the first bad
        // byte, 0xff, is at 10, the offset the report must name.
        const unsigned char bytes[] = { '[', '{', '"', 'n', 'a', 'm', 'e', '"', ':', '"', 0xff, 0xfe, '"', '}', ']' };
        badBytes.replaceWithData (bytes, sizeof (bytes));
    }
    const auto missing = folder.getFolder().getChildFile ("missing.json");
    const auto last = file ("last.json", R"([{"name": "two", "code": "2", "language": "JavaScript"}])");

    juce::StringArray reports;
    // The folder itself is passed as if it were a file. The good file comes last, so its token
    // shows that reading went on after every failure.
    CodeSnippetProvider p ("JavaScript", { first, object, broken, deep, badBytes, missing, folder.getFolder(), last },
                           [&] (const juce::String& m) { reports.add (m); });

    TokenCollection::List tokens;
    // Called directly, so the reports arrive on this thread and need no lock. In a collection with
    // a background thread, collectTokens runs on that thread.
    p.collectTokens (tokens);

    EXPECT_EQ (tokenTexts (tokens), juce::StringArray ({ "one", "", "empty", "two" }));
    // Two reports come from entries of first.json and one each from broken, deep, bytes, missing
    // and the folder.
    ASSERT_EQ (reports.size(), 7) << reports.joinIntoString ("\n");
    EXPECT_TRUE (reports[0].startsWith ("Missing name for token {")) << reports[0];
    EXPECT_TRUE (reports[0].contains ("\"code\": \"x\"")) << reports[0];
    EXPECT_TRUE (reports[1].startsWith ("Empty content for token {")) << reports[1];
    EXPECT_TRUE (reports[2].startsWith ("Error parsing JSON file broken.json: ")) << reports[2];
    EXPECT_TRUE (reports[3].startsWith ("Error parsing JSON file deep.json: ")) << reports[3];
    EXPECT_TRUE (reports[3].contains ("deeper")) << reports[3];
    EXPECT_TRUE (reports[4].startsWith ("Error parsing JSON file bytes.json: invalid UTF-8 at byte 10")) << reports[4];
    EXPECT_TRUE (reports[5].startsWith ("Error parsing JSON file missing.json: ")) << reports[5];
    EXPECT_TRUE (reports[6].startsWith ("Error parsing JSON file " + folder.getFolder().getFileName() + ": ")) << reports[6];

    // No report function: reports are dropped, the tokens come all the same.
    CodeSnippetProvider quiet ("JavaScript", { broken, last });
    TokenCollection::List more;
    quiet.collectTokens (more);
    EXPECT_EQ (tokenTexts (more), juce::StringArray ({ "two" }));
}

TEST (CodeEditorSnippets, OversizedFilesAreRefusedUnread)
{
    const TempFolder folder;
    auto big = folder.getFolder().getChildFile ("big.json");
    {
        // The inner scope closes the stream, so the whole file is on disk before the provider
        // looks at it.
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.openedOk());
        out << "[";
        const juce::String row = "{\"name\": \"snippet\", \"code\": \"x\"},";

        // Stops at the first row that passes the limit, so the file is too big by one row at most.
        // The "{}]" after the loop takes up the last comma and keeps the JSON valid, leaving size
        // as the one reason to refuse it.
        while (out.getPosition() <= CodeSnippetProvider::maxFileBytes)
            out << row;

        out << "{}]";
    }

    juce::StringArray reports;
    CodeSnippetProvider p ("JavaScript", { big }, [&] (const juce::String& m) { reports.add (m); });
    TokenCollection::List tokens;
    p.collectTokens (tokens);
    EXPECT_TRUE (tokens.isEmpty());
    ASSERT_EQ (reports.size(), 1);
    EXPECT_TRUE (reports[0].contains ("more than " + juce::String (CodeSnippetProvider::maxFileBytes))) << reports[0];
}

TEST (CodeEditorFaustTokens, LibraryOperatorsPrimitivesAndIterations)
{
    FaustLibraryTokenProvider p ("https://docs.example");
    TokenCollection::List tokens;
    p.collectTokens (tokens);

    // The rows generated from faust-common 2.54.9: 813 functions (the published index of
    // another version lists 764).
    constexpr int libraryRows = 813;
    EXPECT_EQ (FaustLibraryTokenProvider::getNumRows(), libraryRows);
    // One token per library row plus 6 operators, 10 primitives and 4 iterations: 833.
    ASSERT_EQ (tokens.size(), libraryRows + 6 + 10 + 4);

    int operators = 0, primitives = 0, iterations = 0;

    for (auto* t : tokens)
    {
        // Each cast that succeeds adds 1. The two UISnippet instantiations are unrelated types, so
        // primitives and iterations are not counted twice.
        operators += dynamic_cast<FaustLibraryTokenProvider::OperatorToken*> (t) != nullptr;
        primitives += dynamic_cast<FaustLibraryTokenProvider::UISnippet<1>*> (t) != nullptr;
        iterations += dynamic_cast<FaustLibraryTokenProvider::UISnippet<0>*> (t) != nullptr;
    }

    EXPECT_EQ (operators, 6);
    EXPECT_EQ (primitives, 10);
    EXPECT_EQ (iterations, 4);

    auto* hslider = findToken (tokens, "hslider");
    ASSERT_NE (hslider, nullptr);
    EXPECT_EQ (hslider->getInsertText ("hsl"), "hslider(\"label\", init, min, max, step)");
    // "hslider(" is 8 characters long, so the first range starts at 8; it includes the quotes
    // around label and ends at 15. The comma and space put init at 17.
    EXPECT_EQ (hslider->getParameterRanges ("hsl"), Ranges ({ { 8, 15 }, { 17, 21 }, { 23, 26 }, { 28, 31 }, { 33, 37 } }));
    EXPECT_EQ (hslider->priority, 50);

    auto* par = findToken (tokens, "par");
    ASSERT_NE (par, nullptr);
    EXPECT_EQ (par->getInsertText ("par"), "par(iterator, numIterations, expression)");
    EXPECT_EQ (par->getParameterRanges ("par").size(), 3);
    EXPECT_EQ (par->priority, 60);

    auto* loop = findToken (tokens, "~");
    ASSERT_NE (loop, nullptr);
    // An operator with two operands is inserted in parentheses with a slot on either side, while
    // "@" below is written as a prefix with one slot.
    EXPECT_EQ (loop->getInsertText ("~"), "(A ~ B)");
    EXPECT_EQ (loop->getParameterRanges ("~"), Ranges ({ { 1, 2 }, { 5, 6 } }));
    auto* delay = findToken (tokens, "@");
    ASSERT_NE (delay, nullptr);
    EXPECT_EQ (delay->getInsertText ("@"), "@(A)");
    EXPECT_EQ (delay->getParameterRanges ("@"), Ranges ({ { 2, 3 } }));
    EXPECT_EQ (delay->priority, 1000);

    auto* count = findToken (tokens, "ba.count");
    ASSERT_NE (count, nullptr);
    // The typed text already contains "ba.", so the inserted text leaves the prefix out. The range
    // follows the shortened text: "count(" is 6 characters, which puts l at 6.
    EXPECT_EQ (count->getInsertText ("ba.cou"), "count(l)");
    EXPECT_EQ (count->getParameterRanges ("ba.cou"), Ranges ({ { 6, 7 } }));
    // The two spaces before the line break are a hard break in Markdown. The link joins the base
    // address given to the provider, the row's library page and its anchor.
    EXPECT_EQ (count->description, "`count(l)`  \nReference: [ba.count](https://docs.example/libs/basics/#bacount)");
    EXPECT_EQ (count->priority, 5);

    auto* clip = findToken (tokens, "aa.clip");
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->getInsertText ("aa.cl"), "clip"); // no usage: the name, after its "."
    // Without a dot in the input the full name goes in, library prefix included.
    EXPECT_EQ (clip->getInsertText ("cl"), "aa.clip");

    auto* lowpass = findToken (tokens, "fi.lowpass");
    auto* maLow = new FaustLibraryTokenProvider::LibraryToken ({ "ma.low", "", "maths", "malow" }, "x");
    // This token is in no list, so the pointer holds the reference that keeps it alive and frees
    // it at the end.
    TokenCollection::Token::Ptr keep (maLow);
    ASSERT_NE (lowpass, nullptr);
    // The second argument is the text before the input. "low" occurs in both names, so "fi." alone
    // decides between the two libraries.
    EXPECT_TRUE (lowpass->matchesInput ("low", "fi.", 0));
    EXPECT_FALSE (maLow->matchesInput ("low", "fi.", 0));
    // "pass" is long enough to match inside a word, so the refusal comes from the capital F.
    EXPECT_FALSE (lowpass->matchesInput ("pass", "Fi.", 0)); // the prefix is case-sensitive
    EXPECT_TRUE (lowpass->matchesInput ("fi.lo", {}, 0));

    // Every row names its library in its prefix and links its lower-cased anchor.
    for (int i = 0; i < FaustLibraryTokenProvider::getNumRows(); ++i)
    {
        const auto& row = FaustLibraryTokenProvider::getRows()[i];
        const juce::String name (row.name);
        // For example, "ba.count" has the anchor "bacount": lower case, with the first dot
        // removed.
        EXPECT_EQ (juce::String (row.anchor), name.toLowerCase().replaceFirstOccurrenceOf (".", "")) << name;
        EXPECT_EQ (name.indexOfChar ('.'), 2) << name;
    }
}

} // namespace mcl
