// Page scripts cross-checked with node: each script runs in the dialog's own engine over a real
// page and in node against a small stand-in of "document" and "state" built from the same page;
// both must leave the same state values.
#include <gtest/gtest.h>

#include "components/tests/MultipageTaskFixture.h"
#include "test_support/quor_test/ExternalProgram.h"

using namespace quor;
using namespace quor::multipage;
using namespace quor::multipage::test_support;

namespace
{
// node's side: "state" is the given values; "document.getElementById" knows the page's ids with
// their "Text" as innerText and reads and writes "value" in the state, like the dialog's elements.
const char* nodePageStub = R"JS(
const fs = require('fs');
const input = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));
const state = input.state;
const texts = input.texts;
const document = {
  getElementById(id) {
    if (!Object.prototype.hasOwnProperty.call(texts, id)) return undefined;
    return { id: id, innerText: texts[id],
             get value() { return state[id]; }, set value(v) { state[id] = v; } };
  }
};
const Console = { print() {} };
new Function('state', 'document', 'Console', fs.readFileSync(process.argv[2], 'utf8'))(state, document, Console);
process.stdout.write(JSON.stringify(state));
)JS";

const juce::String nodeFixturePage = R"({"Properties": {"Header": "T"},
    "GlobalState": {"count": 2, "name": "Ada", "flags": [true, false, true], "nested": {"a": 1}},
    "Children": [{"Type": "List", "Children": [
        {"Type": "SimpleText", "ID": "greeting", "Text": "Hello"},
        {"Type": "SimpleText", "ID": "name", "Text": "Your name"},
        {"Type": "SimpleText", "ID": "count", "Text": "Count"}]}]})";

/** The ids and texts of the page's elements, as the stand-in document needs them. */
juce::var pageTexts (const juce::var& description)
{
    auto* texts = new juce::DynamicObject();
    if (auto* children = description["Children"][0]["Children"].getArray())
        for (auto& c : *children)
            texts->setProperty (c["ID"].toString(), c["Text"]);
    return juce::var (texts);
}

/** The state values node's run of the script leaves, as JSON text; empty when node failed. */
juce::String runUnderNode (const juce::var& initialState, const juce::var& texts, const juce::String& script, juce::String& output)
{
    juce::TemporaryFile inputFile (".json"), scriptFile (".js");
    auto* input = new juce::DynamicObject();
    input->setProperty ("state", initialState);
    input->setProperty ("texts", texts);
    inputFile.getFile().replaceWithText (juce::JSON::toString (juce::var (input)));
    scriptFile.getFile().replaceWithText (script);

    const int code = quor::test::runProgram ({ "node", "-e", nodePageStub, inputFile.getFile().getFullPathName(),
                                               scriptFile.getFile().getFullPathName() }, &output);
    return code == 0 ? output : juce::String();
}
} // namespace

TEST (MultipageScriptNode, PageScriptsLeaveTheSameStateAsUnderNode)
{
    // Written in what both engines share: the dialog's engine reads the literal false as 0,
    // indents JSON.stringify and has no "delete".
    const char* scripts[] = {
        "state.count = state.count * 3 + 1;",
        "state.label = document.getElementById('greeting').innerText + ', ' + state.name + '!';",
        "var el = document.getElementById('name'); state.nameLength = el.value.length; state.initial = el.value.charAt(0);"
        " state.missing = typeof document.getElementById('nope');",
        "document.getElementById('count').value = 40; state.next = state.count + 2;",
        "var total = 0; for (var i = 0; i < state.flags.length; i++) { if (state.flags[i]) total += i + 1; }"
        " state.total = total; state.flags.push('x');",
        "state.words = 'a,b,c'.split(','); state.joined = state.words.join('-'); state.found = state.words.indexOf('b');",
        "var o = { x: 1 }; o.y = o.x + 1; state.obj = o; state.text = o.x + ':' + o.y; state.nested.b = state.nested.a * 10;",
        "state.ratio = 7 / 2; state.mod = 17 % 5; state.cmp = (3 > 2) && !(1 == 2); state.sub = 'abcdef'.substring(1, 4);",
        "function twice(v) { return v + v; } state.name = twice(state.name); state.count = state.count > 1 ? 'many' : 'few';",
    };

    for (const auto* script : scripts)
    {
        TaskFixture f (nodeFixturePage);
        const auto initial = juce::JSON::parse (juce::JSON::toString (f.state->globalState));
        ASSERT_TRUE (initial.isObject());

        const auto r = f.state->createJavascriptEngine()->execute (script);
        EXPECT_TRUE (r.wasOk()) << script << ": " << r.getErrorMessage();
        const auto ours = juce::JSON::toString (f.state->globalState, true);

        juce::String output;
        const auto nodeText = runUnderNode (initial, pageTexts (f.description), script, output);
        EXPECT_TRUE (nodeText.isNotEmpty()) << script << ": " << output;
        const auto theirs = juce::JSON::toString (juce::JSON::parse (nodeText), true);

        EXPECT_EQ (ours, theirs) << script;
        EXPECT_NE (ours, juce::JSON::toString (initial, true)) << "the script changed nothing: " << script;
    }
}
