#include "RecordingContentProcessor.h"
#include "ScriptProcessorTestSupport.h"
#include "ScriptTestSupport.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/api_objects/GlobalServer.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting_base/engine/ScriptObject.h"
#include "tools/tests/NameIndexedObjectModel.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

namespace script_object_index_tests
{

using quor::ScriptObject;
using quor::script_test::ScriptFixture;

using quor::name_index_test::namesOf;

// Every object a script's names live in that keeps a name index (an object a {} literal
// makes, a script's top-level scope with the objects registered in it, the variables all
// scripts share) keeps, through thousands of sets, re-sets and removals crossing the
// threshold both ways, the order and lookups of a plain ordered list of names.
TEST (ScriptObjectIndex, KeepsOrderAndLookupsThroughManySetsRemovalsAndResets)
{
    ScriptFixture f;
    auto* root = dynamic_cast<quor::NameIndexedObject*> (f.engine.getRootObject());
    auto* globals = dynamic_cast<quor::NameIndexedObject*> (root != nullptr ? root->getProperty ("Globals").getDynamicObject() : nullptr);
    ASSERT_NE (root, nullptr);
    ASSERT_NE (globals, nullptr);
    ASSERT_GT (root->getProperties().size(), 0);

    ScriptObject::Ptr scriptObject (new ScriptObject());

    struct Case { const char* what; quor::NameIndexedObject* object; };
    const Case cases[] = {
        { "a script's object", scriptObject.get() },
        { "a script's top-level scope", root },
        { "the variables all scripts share", globals },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        quor::name_index_test::runRandomEdits (*c.object, 1234);
    }
}

// A clone is a script object with its own index; a change made past the object's own
// writes (through its NamedValueSet) is seen by the next lookup, not hidden by the index.
TEST (ScriptObjectIndex, ClonesAndChangesPastTheObjectsWritesStayVisible)
{
    ScriptObject::Ptr o (new ScriptObject());

    for (int i = 0; i < 100; ++i)
        o->setProperty ("p" + juce::String (i), i);

    auto copy = o->clone();
    ASSERT_TRUE (quor::isExactType<ScriptObject> (copy.get()));
    copy->setProperty ("p5", "changed");
    copy->setProperty ("extra", 1);
    EXPECT_EQ ((int) o->getProperty ("p5"), 5);
    EXPECT_FALSE (o->hasProperty ("extra"));
    EXPECT_EQ (copy->getProperty ("p5").toString(), "changed");
    EXPECT_EQ ((int) copy->getProperty ("p99"), 99);

    o->getProperties().set ("outside", 7);
    EXPECT_EQ ((int) o->getProperty ("outside"), 7);
    EXPECT_FALSE (o->hasIndex()) << "a change past the index leaves it unused";

    o->getProperties().remove ("p0");
    EXPECT_EQ ((int) o->getProperty ("p1"), 1);
    EXPECT_FALSE (o->hasProperty ("p0"));

    o->setProperty ("p0", 0);
    EXPECT_TRUE (o->hasIndex()) << "the next own write makes it again";
    EXPECT_EQ (namesOf (*o)[0], "p1");
    EXPECT_EQ (namesOf (*o)[99], "outside");
    EXPECT_EQ (namesOf (*o)[100], "p0");

    for (int i = 0; i < 100; ++i)
        EXPECT_EQ ((int) o->getProperty ("p" + juce::String (i)), i);
}

// Every way a script reads, writes, lists or prints an object's properties gives the
// same on a large object as on a small one: the object a literal makes is a script
// object, and each reader finds the names it holds, in their order.
TEST (ScriptObjectIndex, EveryScriptAccessOfALargeObjectReadsWhatASmallOneReads)
{
    struct Case { const char* what; const char* code; const char* expected; };
    const Case cases[] = {
        { "a subscript read and write", "m['k7'] = m['k7'] + 100; r = m['k7'];", "107" },
        { "a dot read and write on a variable", "m.k7 = m.k7 + 100; r = m.k7;", "107" },
        { "a dot read and write through an expression", "holder().k7 = holder().k7 + 100; r = holder().k7;", "107" },
        { "a dot on a member", "var w = { inner: m }; w.inner.k7 = 1; r = w.inner.k7 + m.k7;", "2" },
        { "a method stored late", "m.f = function() { return this.k7 + 1; }; r = m.f();", "8" },
        { "an inline function stored late", "m.g = addOne; r = m.g(6);", "7" },
        { "a name set last", "m.last = 5; r = m.last + m['last'];", "10" },
        { "a missing name", "r = isDefined(m.nothing) ? 1 : 0;", "0" },
        { "for-in lists the names in order", "var t = ''; for (k in m) { t += k; } r = t.substring(0, 12) + t.substring(t.length - 6, t.length);", "k0k1k2k3k4k5k97k98" },
        { "a new name after many comes last", "m.zz = 1; var t = ''; for (k in m) { t = k; } r = t;", "zz" },
        { "JSON text keeps the order", "r = JSON.stringify(m).replace(' ', '').replace('\\n', '').replace('\\r', '').substring(0, 16);", "{\"k0\":0,\"k1\":1,\"" },
        { "a clone holds the same", "var c = m.clone(); c.k7 = 0; r = c.k8 + m.k7 + c.k7;", "15" },
        { "a nested value replaced in place", "m.k9 = { a: { b: [1, 2] } }; m.k9 = 3; r = m.k9;", "3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (const int size : { 10, 99 })
        {
            SCOPED_TRACE (size);
            ScriptFixture f;
            const auto setUp = "var r = 0;\nvar m = {};\nfor (var i = 0; i < " + juce::String (size) + "; ++i) m['k' + i] = i;\n"
                               "function holder() { return m; }\ninline function addOne(x) { return x + 1; }\n";
            ASSERT_EQ (f.run (setUp), "");
            ASSERT_EQ (f.run (c.code), "");

            auto expected = juce::String (c.expected);

            if (size == 10)
                expected = expected.replace ("k97k98", "k7k8k9");

            EXPECT_EQ (f.eval ("r").toString(), expected);

            auto* m = f.eval ("m").getDynamicObject();
            ASSERT_NE (m, nullptr);
            EXPECT_TRUE (quor::isExactType<ScriptObject> (m));
            EXPECT_EQ (namesOf (*m)[0], "k0");
        }
    }
}

} // namespace script_object_index_tests

namespace script_object_index_tests
{

/** JSON text of an object with the given number of names k0, k1, ... (value: the index),
    the name k3 given again at the end (300), and the extra text inside the braces. */
juce::String jsonObjectText (int numNames, const juce::String& extra = {})
{
    juce::String text ("{");

    for (int i = 0; i < numNames; ++i)
        text << "\"k" << i << "\": " << i << ", ";

    return text + extra + (extra.isEmpty() ? "" : ", ") + "\"k3\": 300}";
}

// An object read from JSON text holds what JUCE's reader gives (the same names in the same
// order, a name met again in its first place with the later value, the same values), and
// is the script object a {} literal makes: past the threshold it finds its names through
// the index. Each way a script reads JSON text, on a small and a large object, nested in
// objects and arrays.
TEST (ScriptObjectIndex, ObjectsReadFromJsonTextAreScriptObjectsAsJucesReaderGivesThem)
{
    struct Caller { const char* what; const char* code; };
    const Caller callers[] = {
        { "a text's parseAsJSON", "var r = t.parseAsJSON();" },
        { "parseAsJSON on a joined text", "var r = ('' + t).parseAsJSON();" },
    };

    for (const int size : { 5, 40, 500 })
    {
        SCOPED_TRACE (size);
        const auto text = "[" + jsonObjectText (size, "\"inner\": " + jsonObjectText (size) + ", \"list\": [" + jsonObjectText (size)
                          + ", 1.5, -7, 'single', \"\\u00e9\\n\", true, null]") + "]";

        juce::var expected;
        ASSERT_TRUE (juce::JSON::parse (text, expected).wasOk());

        for (const auto& c : callers)
        {
            SCOPED_TRACE (c.what);
            ScriptFixture f;
            f.engine.getRootObject()->setProperty ("t", text);
            ASSERT_EQ (f.run (c.code), "");

            const auto read = f.eval ("r");
            EXPECT_EQ (juce::JSON::toString (read, true), juce::JSON::toString (expected, true));

            auto* outer = read[0].getDynamicObject();
            ASSERT_NE (outer, nullptr);

            for (auto* o : { outer, outer->getProperty ("inner").getDynamicObject(), outer->getProperty ("list")[0].getDynamicObject() })
            {
                ASSERT_NE (o, nullptr);
                ASSERT_TRUE (quor::isExactType<ScriptObject> (o));
                EXPECT_EQ (static_cast<ScriptObject*> (o)->hasIndex(), o->getProperties().size() > ScriptObject::indexThreshold);
                EXPECT_EQ (namesOf (*o)[3], "k3");
                EXPECT_EQ ((int) o->getProperty ("k3"), 300);
                EXPECT_EQ ((int) o->getProperty ("k" + juce::String (size - 1)), size - 1);
            }

            EXPECT_EQ (f.run ("var s = r[0]['k" + juce::String (size - 1) + "'] + r[0].inner.k3; r[0].inner.k3 = 1;"), "");
            EXPECT_EQ ((int) f.eval ("s"), size - 1 + 300);
            EXPECT_EQ ((int) f.eval ("r[0].inner.k3"), 1);
        }
    }
}

/** Fails unless every object in the value is the script object a {} literal makes, indexed
    exactly when it holds more names than the threshold. */
void expectScriptObjectsThroughout (const juce::var& v)
{
    if (auto* a = v.getArray())
    {
        for (auto& e : *a)
            expectScriptObjectsThroughout (e);

        return;
    }

    if (auto* o = v.getDynamicObject())
    {
        ASSERT_TRUE (quor::isExactType<ScriptObject> (o)) << typeid (*o).name();
        EXPECT_EQ (static_cast<ScriptObject*> (o)->hasIndex(), o->getProperties().size() > ScriptObject::indexThreshold);

        for (auto& p : o->getProperties())
            expectScriptObjectsThroughout (p.value);
    }
}

// Every reader of JSON text that gives a script its value (a text's parseAsJSON, the
// Engine's file and compressed readers, a file's plain and enciphered objects, a server's
// reply, a control value saved as JSON) gives the objects a {} literal makes, with the names,
// order, duplicate names and values of JUCE's reader, and finds a name of a large one
// through its index.
TEST (ScriptObjectIndex, EveryJsonReaderOfTheScriptApiGivesScriptObjectsAsJucesReaderGivesThem)
{
    using Processor = quor::content_test::RecordingContentProcessor;
    using Read = std::function<juce::var (Processor&, const juce::String& text)>;

    /** Runs the statements (which read the file "in" into r) and gives r. */
    const auto inScript = [] (const char* statements) -> Read
    {
        return [statements] (Processor& p, const juce::String&)
        {
            const auto r = p.execute (statements);
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
            return p.eval ("r");
        };
    };

    struct Reader { const char* what; Read read; };
    const Reader readers[] = {
        { "a text's parseAsJSON", inScript ("var r = dir.getChildFile('in').loadAsString().parseAsJSON();") },
        { "Engine.loadFromJSON", inScript ("var r = Engine.loadFromJSON(dir.getChildFile('in').toString(0));") },
        { "Engine.uncompressJSON", inScript ("var r = Engine.uncompressJSON(Engine.compressJSON(dir.getChildFile('in').loadAsString().parseAsJSON()));") },
        { "a file's loadAsObject", inScript ("var r = dir.getChildFile('in').loadAsObject();") },
        { "a file's loadEncryptedObject",
          inScript ("dir.getChildFile('sealed').writeEncryptedObject(dir.getChildFile('in').loadAsString().parseAsJSON(), 'key');"
                    " var r = dir.getChildFile('sealed').loadEncryptedObject('key');") },
        { "a server's reply", [] (Processor&, const juce::String& text)
          {
              return quor::GlobalServer::parseResponse (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
          } },
        { "a control value saved as JSON", [] (Processor&, const juce::String& text)
          {
              return quor::ScriptingApi::Content::cleanControlValue ("JSON" + text, true);
          } },
    };

    const auto folder = quor::test::createUniqueTemporaryFolder ("json-readers");

    for (const int size : { 5, 500 })
    {
        SCOPED_TRACE (size);
        const auto text = "[" + jsonObjectText (size, "\"inner\": " + jsonObjectText (size) + ", \"list\": [" + jsonObjectText (size)
                          + ", 1.5, -7, \"text\", \"\\u00e9\\n\", true, null]") + "]";
        ASSERT_TRUE (folder.getChildFile ("in").replaceWithText (text));

        juce::var expected;
        ASSERT_TRUE (juce::JSON::parse (text, expected).wasOk());

        for (const auto& reader : readers)
        {
            SCOPED_TRACE (reader.what);
            Processor p;
            ASSERT_TRUE (p.compile ("const var dir = FileSystem.fromAbsolutePath(\"" + folder.getFullPathName() + "\");").wasOk());

            const auto read = reader.read (p, text);
            EXPECT_EQ (juce::JSON::toString (read, true), juce::JSON::toString (expected, true));
            expectScriptObjectsThroughout (read);

            auto* inner = read[0].getProperty ("inner", {}).getDynamicObject();
            ASSERT_NE (inner, nullptr);
            EXPECT_EQ (namesOf (*inner)[3], "k3");
            EXPECT_EQ ((int) *ScriptObject::findProperty (*inner, "k3"), 300);
            EXPECT_EQ ((int) inner->getProperty ("k" + juce::String (size - 1)), size - 1);
        }
    }

    folder.deleteRecursively();
}

/** The positions of the names in the object's properties (-1 for a missing name). */
std::vector<int> positionsOf (juce::DynamicObject& o, const juce::StringArray& names)
{
    std::vector<int> positions;

    for (auto& name : names)
        positions.push_back (o.getProperties().indexOf (juce::Identifier (name)));

    return positions;
}

// A script's top-level scope and the variables all scripts of a controller share are
// indexed once they hold many names, keep the names in the order they were declared, and
// every way a script declares, reads, writes and lists them gives what a small scope gives.
TEST (ScriptObjectIndex, TopLevelVariablesAndSharedGlobalsAreIndexedInTheOrderTheyWereDeclared)
{
    for (const int size : { 10, 300 })
    {
        SCOPED_TRACE (size);
        juce::String code;
        juce::StringArray vars, globalNames;

        for (int i = 0; i < size; ++i)
        {
            code << "var v" << i << " = " << i << ";\nglobal g" << i << " = " << (i * 2) << ";\n";
            vars.add ("v" + juce::String (i));
            globalNames.add ("g" + juce::String (i));
        }

        code << "for (var i = 0; i < " << size << "; ++i) Globals['h' + i] = i * 3;\n";

        quor::script_processor_test::InterfaceScript p (code);
        ASSERT_FALSE (HasFailure());

        auto* root = dynamic_cast<quor::NameIndexedObject*> (p.p.getScriptEngine()->getRootObject());
        auto* globals = dynamic_cast<quor::NameIndexedObject*> (p.mc.getGlobalVariableObject());
        ASSERT_NE (root, nullptr);
        ASSERT_NE (globals, nullptr);
        EXPECT_EQ (root->hasIndex(), root->getProperties().size() > ScriptObject::indexThreshold);
        EXPECT_EQ (globals->hasIndex(), globals->getProperties().size() > ScriptObject::indexThreshold);
        EXPECT_TRUE (size < ScriptObject::indexThreshold || (root->hasIndex() && globals->hasIndex()));

        const auto varPositions = positionsOf (*root, vars);
        EXPECT_TRUE (std::is_sorted (varPositions.begin(), varPositions.end()));
        EXPECT_GE (varPositions.front(), 0);

        std::vector<int> expectedGlobals (globalNames.size());
        std::iota (expectedGlobals.begin(), expectedGlobals.end(), 0);
        EXPECT_EQ (positionsOf (*globals, globalNames), expectedGlobals);
        EXPECT_EQ (globals->getProperties().getName (size).toString(), "h0");

        const auto last = juce::String (size - 1);
        EXPECT_EQ ((int) p.eval ("v" + last + " + g" + last + " + Globals.h" + last + " + Globals['g3']"), (size - 1) * 6 + 6);

        // Writes through each access, a new name of each kind, then the lists.
        ASSERT_TRUE (p.run ("v3 = 100; g4 = 200; Globals.h5 = 300; Globals['g6'] = 400; var late = 7; global lateGlobal = 8;"
                                " Globals.zz = 9; var firstName = ''; var lastName = '';"
                                " for (k in Globals) { if (firstName == '') firstName = k; lastName = k; }").wasOk());
        EXPECT_EQ ((int) p.eval ("v3 + g4 + Globals.h5 + g6 + late + lateGlobal + Globals.zz"), 100 + 200 + 300 + 400 + 7 + 8 + 9);
        EXPECT_EQ (p.eval ("firstName + ',' + lastName").toString(), "g0,zz");
        EXPECT_EQ ((int) *ScriptObject::findProperty (*globals, "g4"), 200);
        EXPECT_EQ ((int) root->getProperty ("v3"), 100);
        EXPECT_GT (root->getProperties().indexOf ("late"), root->getProperties().indexOf ("v" + last));
        EXPECT_EQ (root->hasIndex(), root->getProperties().size() > ScriptObject::indexThreshold);
        EXPECT_EQ (globals->hasIndex(), globals->getProperties().size() > ScriptObject::indexThreshold);

        // The globals print as a plain list of the same names and values in the same order.
        juce::DynamicObject::Ptr list (new juce::DynamicObject());

        for (auto& property : globals->getProperties())
            list->getProperties().set (property.name, property.value);

        p.p.getScriptEngine()->getRootObject()->setProperty ("plainList", juce::var (list.get()));
        EXPECT_EQ (p.eval ("JSON.stringify(Globals)").toString(), p.eval ("JSON.stringify(plainList)").toString());
        EXPECT_EQ (juce::JSON::toString (juce::var (globals)), juce::JSON::toString (juce::var (list.get())));
        EXPECT_EQ (namesOf (*globals), namesOf (*list));
    }
}

// Text that JUCE's reader refuses reads as nothing, as before.
TEST (ScriptObjectIndex, JsonTextThatJucesReaderRefusesReadsAsNothing)
{
    const char* texts[] = { "{\"a\" 1}", "{\"\": 1}", "{\"a\": [1, 2}", "{a: 1}", "{\"a\": tru}", "[1, 2", "{\"a\": \"\\uZZ00\"}", "7", "" };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        juce::var expected;
        const bool juceReads = juce::JSON::parse (text, expected).wasOk();

        ScriptFixture f;
        f.engine.getRootObject()->setProperty ("t", juce::String (text));
        ASSERT_EQ (f.run ("var r = t.parseAsJSON();"), "");
        EXPECT_EQ (juce::JSON::toString (f.eval ("r"), true), juceReads ? juce::JSON::toString (expected, true) : juce::String ("null"));
    }
}

} // namespace script_object_index_tests
