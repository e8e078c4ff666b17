#include "ScriptTestSupport.h"
#include "scripting_base/engine/ScriptObject.h"

#include <algorithm>
#include <vector>

namespace script_object_index_tests
{

using quor::ScriptObject;
using quor::script_test::ScriptFixture;

/** The names of the object's properties, in their order. */
juce::StringArray namesOf (juce::DynamicObject& o)
{
    juce::StringArray names;

    for (auto& p : o.getProperties())
        names.add (p.name.toString());

    return names;
}

// A model of what a plain object holds: names in the order they were first set, a name
// set again keeping its place, a removed name leaving the others' order as it was.
struct OrderedModel
{
    std::vector<std::pair<juce::String, int>> entries;

    void set (const juce::String& name, int value)
    {
        auto found = std::find_if (entries.begin(), entries.end(), [&] (auto& e) { return e.first == name; });

        if (found != entries.end())
            found->second = value;
        else
            entries.emplace_back (name, value);
    }

    void remove (const juce::String& name)
    {
        entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (auto& e) { return e.first == name; }), entries.end());
    }
};

/** Fails when the object differs from the model: in its names' order, in any value read
    through each lookup, or in a name it should not hold. */
void expectSameAs (ScriptObject& o, const OrderedModel& model, int numNames)
{
    juce::StringArray expectedNames;

    for (auto& e : model.entries)
        expectedNames.add (e.first);

    ASSERT_EQ (namesOf (o), expectedNames);
    EXPECT_EQ (o.hasIndex(), (int) model.entries.size() > ScriptObject::indexThreshold);

    for (int i = 0; i < numNames; ++i)
    {
        const juce::Identifier name ("n" + juce::String (i));
        auto found = std::find_if (model.entries.begin(), model.entries.end(), [&] (auto& e) { return e.first == name.toString(); });

        if (found == model.entries.end())
        {
            EXPECT_FALSE (o.hasProperty (name)) << name.toString();
            EXPECT_EQ (o.findProperty (name), nullptr) << name.toString();
            EXPECT_TRUE (o.getProperty (name).isVoid()) << name.toString();
        }
        else
        {
            EXPECT_TRUE (o.hasProperty (name)) << name.toString();
            EXPECT_EQ ((int) o.getProperty (name), found->second) << name.toString();
            EXPECT_EQ (o.findPosition (name), (int) (found - model.entries.begin())) << name.toString();
        }
    }
}

// Many sets, re-sets and removals, through the small size, past the index's threshold
// and back, with names whose hashes collide in small tables: the order and every
// lookup stay as a plain ordered list of names gives them.
TEST (ScriptObjectIndex, KeepsOrderAndLookupsThroughManySetsRemovalsAndResets)
{
    constexpr int numNames = 400;
    ScriptObject::Ptr o (new ScriptObject());
    OrderedModel model;
    juce::Random random (1234);

    for (int step = 0; step < 6000; ++step)
    {
        // Mostly growth first, then mostly shrinking, then mixed: the size crosses the
        // threshold in both directions many times.
        const int phase = step / 2000;
        const int roll = random.nextInt (100);
        const bool removes = phase == 0 ? roll < 20 : (phase == 1 ? roll < 70 : roll < 50);
        const auto name = "n" + juce::String (random.nextInt (phase == 2 ? 60 : numNames));

        if (removes)
        {
            o->removeProperty (name);
            model.remove (name);
        }
        else
        {
            o->setProperty (name, step);
            model.set (name, step);
        }

        if (step % 97 == 0)
        {
            SCOPED_TRACE (step);
            expectSameAs (*o, model, numNames);

            if (HasFailure())
                return;
        }
    }

    SCOPED_TRACE ("at the end");
    expectSameAs (*o, model, numNames);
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
