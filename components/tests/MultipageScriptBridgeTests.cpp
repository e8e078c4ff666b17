// The objects page scripts reach: "Console", "document" and the element objects with their
// attributes, children, styles and listeners, run in the State's engine over a real dialog.
#include <gtest/gtest.h>

#include "components/multipage/ScriptElement.h"
#include "components/multipage/factory/Containers.h"
#include "components/tests/MultipageTaskFixture.h"

using namespace quor;
using namespace quor::multipage;
using namespace quor::multipage::test_support;

namespace
{
// What a piece of script gave back. "value" is filled by eval() alone; run() leaves it void and
// reports through "result".
struct Run
{
    juce::var value;
    juce::Result result = juce::Result::ok();
};

/** Runs statements. */
Run run (TaskFixture& f, const juce::String& code)
{
    // The engine is fetched anew for every call, yet a variable declared by one run is visible to
    // the next: the state hands out the same engine until it is reset. Tests rely on this to split
    // a script into several steps.
    Run r;
    r.result = f.state->createJavascriptEngine()->execute (code);
    return r;
}

/** Evaluates one expression. */
Run eval (TaskFixture& f, const juce::String& expression)
{
    Run r;
    // evaluate() writes failures into "result" and returns the value separately, so a test should
    // check the result before it trusts an undefined value.
    r.value = f.state->createJavascriptEngine()->evaluate (expression, &r.result);
    return r;
}

/** Runs everything posted so far: a marker posted now runs after it. */
bool drainPosted()
{
    // The flag is shared with the posted lambda because the wait can give up after 5000 ms. The
    // lambda may then still run after this function has returned, and a local flag would be gone.
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return quor::test::pumpUntil ([done] { return *done; }, 5000);
}

// Fetches the document object that scripts currently see, or null if the property is not a Dom.
// The engine owns it, so the pointer must be fetched again after the state is reset.
Dom* getDocument (TaskFixture& f)
{
    auto* engine = f.state->createJavascriptEngine();
    return dynamic_cast<Dom*> (engine->getRootObjectProperties()["document"].getDynamicObject());
}

// Three pages; the first asks for a name, the first two have an element "shared" with another text.
const juce::String threePages = pages ({ R"({"Type": "TextInput", "ID": "name", "Required": true},
                                            {"Type": "SimpleText", "ID": "shared", "Text": "first"})",
                                         R"({"Type": "SimpleText", "ID": "shared", "Text": "second"})",
                                         R"({"Type": "SimpleText", "ID": "last", "Text": "third"})" });
} // namespace

// Runs calls with a wrong number of arguments and compares the whole message. The element's
// addEventListener has a wording of its own, unlike the document's method of the same name, so the
// two rows must not be made alike.
TEST (MultipageScriptBridge, MethodsWithACountTestRefuseOtherCounts)
{
    TaskFixture f (onePage ({ R"({"Type": "List", "ID": "box", "Children": []})" }));

    const std::pair<const char*, const char*> cases[] = {
        { "Console.print(1, 2);", "Argument amount mismatch: Expected 1" },
        { "Console.setError('box');", "Argument amount mismatch: Expected 2" },
        { "document.getStyleData(1);", "Argument amount mismatch: Expected 0" },
        { "document.getElementById();", "Argument amount mismatch: Expected 1" },
        { "document.getElementByTagName('a', 'b');", "Argument amount mismatch: Expected 1" },
        { "document.createElement();", "Argument amount mismatch: Expected 1" },
        { "document.bindCallback('x');", "Argument amount mismatch: Expected 2" },
        { "document.addEventListener('x');", "Argument amount mismatch: Expected 2" },
        { "document.clearEventListeners();", "Argument amount mismatch: Expected 1" },
        { "document.getElementById('box').addEventListener('click');", "addEventListener needs 2 arguments (event type and function)" },
        { "document.getElementById('box').appendChild();", "Argument amount mismatch: Expected 1" },
        { "document.getElementById('box').updateElement(1);", "Argument amount mismatch: Expected 0" },
        { "document.getElementById('box').setAttribute('id');", "Argument amount mismatch: Expected 2" },
    };

    for (const auto& [code, message] : cases)
    {
        // The fixture is shared by all rows, which works because a refused call leaves nothing
        // behind that a later row depends on.
        const auto r = run (f, code);
        EXPECT_TRUE (r.result.failed()) << code;
        EXPECT_EQ (r.result.getErrorMessage(), juce::String (message)) << code;
    }

    // The right counts pass, and the calls without a count test do nothing wrong.
    const char* fine[] = { "Console.print('hello');", "document.getStyleData();", "document.copyToClipboard();",
                           "document.callAction();", "document.callAction('box');" };

    // The second run in the message takes place only when the check fails, since the streamed text
    // is not evaluated otherwise. 'box' is a list and not an action, so callAction skips it
    // without an error.
    for (auto* code : fine)
        EXPECT_TRUE (run (f, code).result.wasOk()) << code << ": " << run (f, code).result.getErrorMessage();

    EXPECT_GE (f.count ("hello"), 1);
}

// Follows one id through a repeated lookup, page changes and a state reset. "shared" exists on the
// first two pages with different texts, so the text tells which page an object came from.
TEST (MultipageScriptBridge, GetElementByIdCachesPerPageAndForgetsOnPageChangeAndReset)
{
    TaskFixture f (threePages);

    ASSERT_TRUE (run (f, "var a = document.getElementById('shared'); var b = document.getElementById('shared');").result.wasOk());
    // "===" compares object identity, so this holds only if the second lookup returned the cached
    // object and not a new one for the same element.
    auto same = eval (f, "a === b");
    ASSERT_TRUE (same.result.wasOk()) << same.result.getErrorMessage();
    EXPECT_TRUE ((bool) same.value);
    EXPECT_EQ (eval (f, "a.innerText").value.toString(), "first");
    EXPECT_EQ (eval (f, "typeof document.getElementById('nope')").value.toString(), "undefined");
    ASSERT_NE (getDocument (f), nullptr);
    // Two lookups of "shared" made one entry, and the failed lookup of "nope" made none.
    EXPECT_EQ (getDocument (f)->elementCache.size(), 1);

    // The element object shares the description: a write is seen in the dialog's description.
    run (f, "a.innerText = 'changed';");
    // The indices are page 0 and then its second element. No refresh is needed to see the write,
    // because script object and dialog refer to the same description.
    EXPECT_EQ (f.description["Children"][0]["Children"][1]["Text"].toString(), "changed");

    // After a page change the cached element of the first page is not returned any more.
    f.state->currentPageIndex = 1;
    // Setting the index does not build anything by itself. The refresh shows the second page, and
    // from then on the id has to resolve to that page's element.
    ASSERT_TRUE (f.dialog->refreshCurrentPage());
    run (f, "var c = document.getElementById('shared');");
    EXPECT_EQ (eval (f, "c.innerText").value.toString(), "second");
    EXPECT_FALSE ((bool) eval (f, "c === a").value);
    // The count stays at 1, so the first page's object was removed and not kept beside the new
    // one.
    EXPECT_EQ (getDocument (f)->elementCache.size(), 1);

    // Going back and forth keeps the cache to the page shown.
    for (int i = 0; i < 4; ++i)
    {
        // The pages shown are 0, 1, 0, 1. The first page still says "changed" after being rebuilt,
        // because the script's write went into the description and not just into the component.
        f.state->currentPageIndex = i % 2;
        ASSERT_TRUE (f.dialog->refreshCurrentPage());
        EXPECT_EQ (eval (f, "document.getElementById('shared').innerText").value.toString(), i % 2 == 0 ? "changed" : "second");
    }

    EXPECT_EQ (getDocument (f)->elementCache.size(), 1);

    // A reset brings a new document object: nothing found before is returned again.
    run (f, "var kept = document.getElementById('shared');");
    // This pointer is kept for comparison only. The reset replaces the document object, so it must
    // not be dereferenced afterwards.
    auto* before = getDocument (f);
    f.state->reset (f.description);
    EXPECT_NE (getDocument (f), before);
    EXPECT_TRUE (getDocument (f)->elementCache.isEmpty());
    EXPECT_FALSE ((bool) eval (f, "document.getElementById('shared') === kept").value);
}

// With three pages the valid indices are 0 to 2. Out of range, fractional, string and absent
// arguments return false without a script error. The return value says that the request was
// accepted, not that the page changed: navigate(2) with the required name empty returns true, yet
// page 0 stays and shows the error. Passing false skips that check, and leaving the second
// argument out behaves like true.
TEST (MultipageScriptBridge, NavigateTakesOnlyWholePageIndicesAndChecksWhenSubmitting)
{
    struct Case
    {
        const char* code;
        bool nameGiven;
        bool expectedResult;
        int expectedPage;
        bool errorShown;
    };

    const Case cases[] = {
        { "document.navigate(3);", false, false, 0, false },
        { "document.navigate(-1);", false, false, 0, false },
        { "document.navigate(1.5);", false, false, 0, false },
        { "document.navigate('1');", false, false, 0, false },
        { "document.navigate();", false, false, 0, false },
        { "document.navigate(2, false);", false, true, 2, false },
        { "document.navigate(2);", false, true, 0, true },
        { "document.navigate(2, true);", true, true, 2, false },
        { "document.navigate(1);", true, true, 1, false },
    };

    for (const auto& c : cases)
    {
        // Every case gets its own fixture, since a page change or an error mark left by one would
        // alter the next.
        TaskFixture f (threePages);

        if (c.nameGiven)
        {
            // The text input shows the state's value when its page is built.
            f.setGlobal ("name", "Ann");
            // The global was set after the first page had been built, so the page is built again
            // to bring the value into the text input.
            ASSERT_TRUE (f.dialog->refreshCurrentPage());
        }

        const auto r = eval (f, c.code);
        ASSERT_TRUE (r.result.wasOk()) << c.code << ": " << r.result.getErrorMessage();
        EXPECT_EQ ((bool) r.value, c.expectedResult) << c.code;
        // The page change is posted to the message loop and not made inside the script call.
        // Reading the index before the queue has run would still show the old page.
        ASSERT_TRUE (drainPosted());
        EXPECT_EQ (f.state->currentPageIndex, c.expectedPage) << c.code;
        EXPECT_EQ (f.dialog->getCurrentErrorElement() != nullptr, c.errorShown) << c.code;

        // The index alone could change without the page being built, so the element that exists on
        // the third page is looked up as well.
        if (c.expectedPage == 2)
        {
            EXPECT_NE (f.find<Dialog::PageBase> ("last"), nullptr) << c.code;
        }
    }
}

TEST (MultipageScriptBridge, BoundFunctionsSwitchToTheNativeCallbackOnceOneIsBound)
{
    TaskFixture f (onePage ({ R"({"Type": "SimpleText", "Text": "x"})" }));

    ASSERT_TRUE (run (f, "var f = document.bindCallback('grow', function(x) { return x + 1; });").result.wasOk());
    EXPECT_EQ ((int) eval (f, "f(1)").value, 2);
    // The script function's path logs the callback's name and its arguments. Here that line is
    // expected once, for the call with 1.
    EXPECT_EQ (f.count ("Firing custom callback: grow - args: 1"), 1);

    // The native callback is bound after the script obtained "f", and the same "f" then gives 3 *
    // 10 = 30 and not 3 + 1 = 4. The target is therefore chosen when the function is called, not
    // when it is created.
    f.state->bindCallback ("grow", [] (const juce::var::NativeFunctionArgs& a) { return juce::var ((int) a.arguments[0] * 10); });
    EXPECT_EQ ((int) eval (f, "f(3)").value, 30);
    // The native callback has replaced the script function completely: the log line of the script
    // path does not appear for this call.
    EXPECT_EQ (f.count ("Firing custom callback: grow - args: 3"), 0);

    // A failing script function yields undefined and does not fail the caller.
    ASSERT_TRUE (run (f, "var g = document.bindCallback('other', function() { return Console.print(1, 2); });").result.wasOk());
    const auto r = eval (f, "typeof g()");
    EXPECT_TRUE (r.result.wasOk()) << r.result.getErrorMessage();
    EXPECT_EQ (r.value.toString(), "undefined");
}

TEST (MultipageScriptBridge, FilesAreWrittenAndReadOnlyAtAbsolutePaths)
{
    TempFolder temp;
    TaskFixture f (onePage ({ R"({"Type": "SimpleText", "Text": "x"})" }));
    // The paths in the scripts start with "$folder", so the cases also show that variables are
    // expanded before a path is tested for being absolute.
    f.setGlobal ("folder", temp.getFolder().getFullPathName());
    // Neither "new" nor "deeper" exists yet, so a successful write has to create both folders.
    const auto target = temp.getFolder().getChildFile ("new/deeper/out.txt");

    struct Case
    {
        juce::String code;
        juce::var expected;
    };

    // The order matters, because the read in the fourth row needs the file written in the third. A
    // refused write gives false and a refused or failed read gives an empty string; neither is a
    // script error. The doubled backslash leaves "\n" for the script engine, which turns it into a
    // line break.
    const Case cases[] = {
        { "document.writeFile('relative/out.txt', 'x');", false },
        { "document.writeFile(" + quoted (target.getFullPathName()) + ");", false },
        { "document.writeFile('$folder/new/deeper/out.txt', 'line1\\nline2');", true },
        { "document.readFile('$folder/new/deeper/out.txt');", "line1\nline2" },
        { "document.readFile('relative/out.txt');", "" },
        { "document.readFile('$folder/missing.txt');", "" },
    };

    for (const auto& c : cases)
    {
        const auto r = eval (f, c.code);
        ASSERT_TRUE (r.result.wasOk()) << c.code << ": " << r.result.getErrorMessage();
        EXPECT_EQ (r.value, c.expected) << c.code;
    }

    EXPECT_EQ (target.loadFileAsString(), "line1\nline2");
    // A relative path must not be resolved against the working directory, so nothing may appear
    // there.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative/out.txt").exists());
    // The call with the path but no content names the same file, so a count of 1 shows that it was
    // refused before anything was logged.
    EXPECT_EQ (f.count ("write " + target.getFullPathName() + " from JS"), 1);
    // A read of a missing file at an absolute path is still logged as an attempt, whereas the
    // relative paths below are refused without a log line.
    EXPECT_EQ (f.count ("load " + temp.getFolder().getChildFile ("missing.txt").getFullPathName() + " into JS"), 1);
    EXPECT_FALSE (f.hasLineStartingWith ("write relative"));
    EXPECT_FALSE (f.hasLineStartingWith ("load relative"));
}

TEST (MultipageScriptBridge, AttributesMapToDescriptionPropertiesWithDisabledInverted)
{
    TaskFixture f (onePage ({ R"({"Type": "Button", "ID": "go", "Text": "Go"})" }));
    ASSERT_TRUE (run (f, "var e = document.getElementById('go');").result.wasOk());
    // Copying a var that holds an object copies the reference, so "d" shows the writes that
    // scripts make through "e".
    const auto d = f.description["Children"][0]["Children"][0];

    // "onclick" and "onchange" both map to "Code", so the later one overwrites the earlier. This
    // works here because each value is checked right after it is set.
    const std::pair<const char*, const char*> table[] = {
        { "id", "ID" }, { "class", "Class" }, { "style", "Style" }, { "onclick", "Code" }, { "onchange", "Code" },
        { "src", "Source" }, { "required", "Required" }, { "items", "Items" }, { "placeholder", "EmptyText" }, { "autofocus", "Autofocus" },
    };

    for (const auto& [attribute, property] : table)
    {
        // The value carries the attribute's name, for example 'v-src', so a write that landed in
        // the wrong property would be noticed.
        const auto code = juce::String ("e.setAttribute('") + attribute + "', 'v-" + attribute + "');";
        const auto r = eval (f, code);
        ASSERT_TRUE (r.result.wasOk()) << code << ": " << r.result.getErrorMessage();
        EXPECT_EQ ((int) r.value, 0);
        EXPECT_EQ (d[property].toString(), juce::String ("v-") + attribute) << attribute;
        EXPECT_EQ (eval (f, juce::String ("e.getAttribute('") + attribute + "')").value.toString(), juce::String ("v-") + attribute);
    }

    // "disabled" reads the inverse of "Enabled"; an absent "Enabled" reads as disabled.
    d.getDynamicObject()->setProperty ("Enabled", true);
    EXPECT_FALSE ((bool) eval (f, "e.getAttribute('disabled')").value);
    d.getDynamicObject()->removeProperty ("Enabled");
    EXPECT_TRUE ((bool) eval (f, "e.getAttribute('disabled')").value);
    run (f, "e.setAttribute('disabled', true);");
    EXPECT_EQ (d["Enabled"], juce::var (false));
    EXPECT_TRUE ((bool) eval (f, "e.getAttribute('disabled')").value);
    run (f, "e.setAttribute('disabled', false);");
    EXPECT_EQ (d["Enabled"], juce::var (true));

    // Attribute names are matched exactly, including their case. "ID" and "Text" are property
    // names and not attributes, and "onClick" differs from "onclick" by one letter.
    for (const char* name : { "ID", "Text", "onClick", "bogus" })
    {
        // The description is written out as text beforehand, because a second reference to the
        // same object would change along with it.
        const auto before = juce::JSON::toString (d, true);
        const auto set = run (f, juce::String ("e.setAttribute('") + name + "', 1);");
        const auto get = run (f, juce::String ("e.getAttribute('") + name + "');");
        EXPECT_EQ (set.result.getErrorMessage(), juce::String ("Unknown attribute ") + name);
        EXPECT_EQ (get.result.getErrorMessage(), juce::String ("Unknown attribute ") + name);
        EXPECT_EQ (juce::JSON::toString (d, true), before) << "a refused call changes nothing";
    }
}

// Checks both sides of every change: "Children" in the description and the components in
// childElements. The two have to agree right after the script, with no refresh called by the test.
TEST (MultipageScriptBridge, ChildrenAreAddedOnlyToContainersAndShownAtOnce)
{
    TaskFixture f (onePage ({ R"({"Type": "List", "ID": "box", "Children": [{"Type": "SimpleText", "ID": "old", "Text": "old"}]})",
                              R"({"Type": "Button", "ID": "go", "Text": "Go"})" }));
    auto* box = f.find<factory::Container> ("box");
    ASSERT_NE (box, nullptr);
    const auto boxDescription = box->getDescription();
    ASSERT_TRUE (run (f, "var box = document.getElementById('box'); var go = document.getElementById('go');").result.wasOk());

    const std::pair<const char*, const char*> refused[] = {
        { "go.appendChild(document.createElement('p'));", "Can't append to non-container type" },
        { "go.replaceChildren([]);", "Can't replace children of non-container type" },
    };

    for (const auto& [code, message] : refused)
        EXPECT_EQ (run (f, code).result.getErrorMessage(), juce::String (message)) << code;

    // Something that is not an element changes nothing, and still returns true.
    EXPECT_TRUE ((bool) eval (f, "box.appendChild(5)").value);
    EXPECT_EQ (boxDescription["Children"].size(), 1);

    // The text is set while the new element belongs to no parent, so it has to travel with its
    // description when the element is appended.
    ASSERT_TRUE (run (f, "var b = document.createElement('button'); b.innerText = 'new';").result.wasOk());
    auto added = eval (f, "box.appendChild(b)");
    ASSERT_TRUE (added.result.wasOk()) << added.result.getErrorMessage();
    EXPECT_TRUE ((bool) added.value);
    ASSERT_EQ (boxDescription["Children"].size(), 2);
    // The tag name "button" has become the element type "Button".
    EXPECT_EQ (boxDescription["Children"][1]["Type"].toString(), "Button");
    EXPECT_EQ (boxDescription["Children"][1]["Text"].toString(), "new");
    EXPECT_EQ (box->childElements.size(), 2);

    // The 7 in the array is skipped, so three entries give two children. The earlier children,
    // "old" and "new", are gone.
    auto replaced = run (f, "var p1 = document.createElement('p'); p1.innerText = 'one'; var p2 = document.createElement('span');"
                            "p2.innerText = 'two'; box.replaceChildren([p1, 7, p2]);");
    ASSERT_TRUE (replaced.result.wasOk()) << replaced.result.getErrorMessage();
    ASSERT_EQ (boxDescription["Children"].size(), 2);
    EXPECT_EQ (boxDescription["Children"][0]["Text"].toString(), "one");
    EXPECT_EQ (boxDescription["Children"][1]["Text"].toString(), "two");
    EXPECT_EQ (box->childElements.size(), 2);
}

TEST (MultipageScriptBridge, InnerHtmlReplacesContainerChildrenOrSetsText)
{
    TaskFixture f (onePage ({ R"({"Type": "List", "ID": "box", "Children": [{"Type": "SimpleText", "Text": "old"}]})",
                              R"({"Type": "SimpleText", "ID": "label", "Text": "plain"})" }));
    auto* box = f.find<factory::Container> ("box");
    ASSERT_NE (box, nullptr);
    const auto boxDescription = box->getDescription();

    auto r = run (f, "document.getElementById('box').innerHTML = '<p>One</p><p>Two</p>';");
    ASSERT_TRUE (r.result.wasOk()) << r.result.getErrorMessage();
    // The expected list includes "NoLabel", which shows that the markup went through the HTML
    // conversion and was not stored as plain text.
    const auto expected = juce::JSON::parse (R"([{"Type": "MarkdownText", "NoLabel": true, "Text": "One"},
                                                 {"Type": "MarkdownText", "NoLabel": true, "Text": "Two"}])");
    EXPECT_EQ (juce::JSON::toString (boxDescription["Children"], true), juce::JSON::toString (expected, true));
    EXPECT_EQ (box->childElements.size(), 2);

    // Markup that does not parse fails and leaves the children as they were.
    r = run (f, "document.getElementById('box').innerHTML = '<p>open';");
    EXPECT_TRUE (r.result.failed());
    EXPECT_EQ (boxDescription["Children"].size(), 2);

    // Without children the markup becomes the text itself.
    r = run (f, "document.getElementById('label').innerHTML = '<b>bold</b>';");
    ASSERT_TRUE (r.result.wasOk()) << r.result.getErrorMessage();
    EXPECT_EQ (f.description["Children"][0]["Children"][1]["Text"].toString(), "<b>bold</b>");
}

TEST (MultipageScriptBridge, ElementsWriteThemselvesAsTheirDescriptionAndWriteValuesToTheState)
{
    TaskFixture f (onePage ({ R"({"Type": "TextInput", "ID": "name", "Text": "Name", "Style": "color: red"})",
                              R"({"Type": "SimpleText", "Text": "no id"})",
                              R"({"Type": "SimpleText", "ID": "count", "Text": "counted"})" }));
    const auto d = f.description["Children"][0]["Children"][0];

    auto r = eval (f, "JSON.stringify(document.getElementById('name'))");
    ASSERT_TRUE (r.result.wasOk()) << r.result.getErrorMessage();
    // The script's JSON and JUCE's own have to match character for character, including the line
    // breaks and the order of the keys.
    EXPECT_EQ (r.value.toString(), juce::JSON::toString (d));
    EXPECT_EQ (juce::JSON::parse (r.value.toString())["Type"].toString(), "TextInput");

    ASSERT_TRUE (run (f, "document.getElementById('count').value = 5;").result.wasOk());
    // Writing "value" on an element with an id stores it in the global state under that id, where
    // scripts and C++ code both find it.
    EXPECT_EQ ((int) eval (f, "state.count").value, 5);
    EXPECT_EQ ((int) f.global ("count"), 5);

    // Type lookup gives plain descriptions, readable by their JSON keys.
    EXPECT_EQ (eval (f, "document.getElementByTagName('TextInput')[0].ID").value.toString(), "name");
    // The element without an id is counted too, because this lookup goes by type.
    EXPECT_EQ ((int) eval (f, "document.getElementByTagName('SimpleText').length").value, 2);

    // An element of a description without an id has no id and no value; a value write stays its own.
    juce::var anonymous (new Element (*f.state, f.description["Children"][0]["Children"][1]));
    EXPECT_TRUE (anonymous["id"].isVoid());
    EXPECT_TRUE (anonymous["value"].isVoid());
    // The state is compared as text before and after, so a stray entry under an empty key would
    // show up as well.
    const auto globalsBefore = juce::JSON::toString (f.state->globalState, true);
    anonymous.getDynamicObject()->setProperty ("value", 9);
    EXPECT_EQ ((int) anonymous["value"], 9);
    EXPECT_EQ (juce::JSON::toString (f.state->globalState, true), globalsBefore);
}

TEST (MultipageScriptBridge, StyleDeclarationsRoundTripWithQuotedSemicolons)
{
    TaskFixture f (onePage ({ R"({"Type": "SimpleText", "ID": "t", "Text": "x", "Style": "color: red; content: \"a;b\""})" }));
    const auto d = f.description["Children"][0]["Children"][0];

    {
        // The scope decides when the element is released, and the style is written back at that
        // moment. "style" is declared later and so is destroyed first.
        juce::var element (new Element (*f.state, d));
        auto style = element["style"];
        ASSERT_NE (style.getDynamicObject(), nullptr);
        // The semicolon in "a;b" is inside quotes and does not end the declaration. Splitting at
        // every semicolon would break the value apart.
        EXPECT_EQ (style.getDynamicObject()->getProperties().size(), 2);
        EXPECT_EQ (style["content"].toString(), "\"a;b\"");

        // A write through the script engine's property path marks the style object.
        style.getDynamicObject()->setProperty ("color", "blue");
        EXPECT_EQ (d["Style"].toString(), "color: red; content: \"a;b\"") << "written only on release";
    }

    // Writing back keeps the order of the declarations but not the spacing: the blanks after the
    // colons go and every declaration ends with a semicolon.
    EXPECT_EQ (d["Style"].toString(), "color:blue;content:\"a;b\";");

    // A style object kept after its element went writes nothing.
    juce::var kept;
    {
        juce::var element (new Element (*f.state, d));
        // Holding the style object does not keep its element alive. At the end of this scope the
        // element goes, and the style has nothing left to write to.
        kept = element["style"];
    }
    kept.getDynamicObject()->setProperty ("color", "green");
    // The last reference is released here, before the check, so that a write made on release would
    // be seen.
    kept = juce::var();
    EXPECT_EQ (d["Style"].toString(), "color:blue;content:\"a;b\";");
}

TEST (MultipageScriptBridge, ListenersAndErrorsReachTheComponents)
{
    TaskFixture f (onePage ({ R"({"Type": "Button", "ID": "go", "Text": "Go"})" }));
    auto* go = f.find<Dialog::PageBase> ("go");
    ASSERT_NE (go, nullptr);

    auto r = run (f, "state.trail = ''; var go = document.getElementById('go');"
                     "var a = function() { state.trail += 'a'; }; var b = function() { state.trail += 'b'; };"
                     "go.addEventListener('click', a); go.addEventListener('click', b); go.addEventListener('click', a);");
    ASSERT_TRUE (r.result.wasOk()) << r.result.getErrorMessage();
    // An element keeps duplicates: "a" was added twice and counts twice. Listeners on the document
    // behave differently and are stored once.
    EXPECT_EQ (go->eventHandlers.size(), 3);
    go->fireValueEvent ("click");
    // The handlers run in the order they were added: a, b, a.
    EXPECT_EQ (f.global ("trail").toString(), "aba");

    run (f, "go.removeEventListener('click', a);");
    // One removal takes out both entries of "a", which leaves "b" alone.
    EXPECT_EQ (go->eventHandlers.size(), 1);
    go->fireValueEvent ("click");
    // The trail is not reset in between, so the second click adds one "b" to "aba".
    EXPECT_EQ (f.global ("trail").toString(), "abab");

    // "this" in a handler is the element object of the firing component.
    run (f, "go.addEventListener('change', function() { state.seen = this.id; });");
    go->fireValueEvent ("change");
    EXPECT_EQ (f.global ("seen").toString(), "go");

    // setError shows the message at the element and marks it; an unknown id changes nothing.
    ASSERT_TRUE (run (f, "Console.setError('nobody', 'Bad');").result.wasOk());
    // This has to be checked before the valid call, as afterwards an error element exists in any
    // case.
    EXPECT_EQ (f.dialog->getCurrentErrorElement(), nullptr);
    ASSERT_TRUE (run (f, "Console.setError('go', 'Bad');").result.wasOk());
    EXPECT_EQ (f.dialog->getCurrentErrorElement(), go);
    EXPECT_NE (go->getOpenPopup(), nullptr);

    // callAction refuses actions that are not called by hand; other elements are skipped.
    EXPECT_TRUE (run (f, "document.callAction('go');").result.wasOk());
}

TEST (MultipageScriptBridge, GlobalListenersAreStoredOncePerGroup)
{
    TaskFixture f (onePage ({ R"({"Type": "SimpleText", "Text": "x"})" }));
    // The name given to clearEventListeners also selects the group for the listeners added after
    // it, which is why both calls end up under "g".
    auto r = run (f, "var h = function() {}; document.clearEventListeners('g'); document.addEventListener('ready', h);"
                     "document.addEventListener('ready', h);");
    ASSERT_TRUE (r.result.wasOk()) << r.result.getErrorMessage();
    // The same function for the same event is kept once, although it was added twice.
    EXPECT_EQ (f.state->eventListeners["g"].size(), 1);
    run (f, "document.removeEventListener('ready', h);");
    EXPECT_TRUE (f.state->eventListeners["g"].isEmpty());
}

// The cases share one fixture and build on each other, so "callsAfter" is a running total: 1, 2,
// and then 2 for the rest. An action with another trigger is refused with an error, while an
// element that is no action and an unknown id are passed over silently.
TEST (MultipageScriptBridge, CallActionRunsOnlyManualActions)
{
    TaskFixture f (onePage ({ R"({"Type": "JavascriptFunction", "ID": "manual", "EventTrigger": "OnCall", "Code": "state.calls = state.calls + 1"})",
                              R"({"Type": "JavascriptFunction", "ID": "onload", "EventTrigger": "OnPageLoad", "Code": "state.loads = 1"})",
                              R"({"Type": "SimpleText", "ID": "text", "Text": "x"})" }));
    // The action adds 1 to the value it finds, so the counter needs a number to start from.
    f.setGlobal ("calls", 0);

    struct Case
    {
        const char* code;
        const char* error;
        int callsAfter;
    };

    const Case cases[] = {
        { "document.callAction('manual');", "", 1 },
        { "document.callAction('manual');", "", 2 },
        { "document.callAction('onload');", "Only manual actions can be called", 2 },
        { "document.callAction('text');", "", 2 },
        { "document.callAction('nobody');", "", 2 },
    };

    for (const auto& c : cases)
    {
        const auto r = run (f, c.code);
        // An empty expected text stands for success, since a Result that is ok has an empty error
        // message.
        EXPECT_EQ (r.result.getErrorMessage(), juce::String (c.error)) << c.code;
        EXPECT_EQ ((int) f.global ("calls"), c.callsAfter) << c.code;
    }
}

TEST (MultipageScriptBridge, MethodsAreRegisteredInOrderWithTheirHelpTexts)
{
    TaskFixture f (onePage ({ R"({"Type": "SimpleText", "Text": "x"})" }));
    auto* document = getDocument (f);
    ASSERT_NE (document, nullptr);

    juce::StringArray names;
    // The properties are listed in the order they were added, so this compares the order of
    // registration as well as the names.
    for (const auto& p : document->getProperties())
        names.add (p.name.toString());

    EXPECT_EQ (names.joinIntoString (","), "getElementById,getElementByTagName,getStyleData,setStyleData,getClipboardContent,copyToClipboard,"
                                           "writeFile,readFile,navigate,createElement,callAction,bindCallback,addEventListener,"
                                           "removeEventListener,clearEventListeners");
    EXPECT_EQ (document->helpTexts["navigate"], "Navigates to the page with the given index");
    // There are 15 names in the list above, so each method has a help text. A new method has to be
    // added in both places.
    EXPECT_EQ (document->helpTexts.size(), 15u);

    auto* console = dynamic_cast<LogFunction*> (f.state->createJavascriptEngine()->getRootObjectProperties()["Console"].getDynamicObject());
    ASSERT_NE (console, nullptr);
    EXPECT_EQ (console->getProperties().getName (0).toString(), "print");
    EXPECT_EQ (console->getProperties().getName (1).toString(), "setError");
    EXPECT_EQ (console->helpTexts["print"], "Prints a value to the console.");
}

// The code assigns to a style property of "this" and never writes the description itself. The
// change arrives there when the element object made for the event is released.
TEST (MultipageScriptBridge, ElementCodeChangesStyleAndTextThroughThisWhenTheEventEnds)
{
    TaskFixture f (onePage ({ R"({"Type": "Button", "ID": "go", "Text": "Go", "Style": "color: red", "Code": "this.style.color = 'blue'"})" }));
    auto* go = f.find<Dialog::PageBase> ("go");
    ASSERT_NE (go, nullptr);
    go->fireValueEvent ("click");

    // The element bound as "this" is released at the end of the event: its style object writes back.
    EXPECT_EQ (go->getDescription()["Style"].toString(), "color:blue;");
    EXPECT_EQ (f.dialog->getCurrentErrorElement(), nullptr);
}
