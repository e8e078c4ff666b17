/*
 * Checks how script values turn into ValueTrees and texts and back, mostly by sending parsed JSON
 * through a conversion and its inverse and comparing what comes out. Inputs come from parse, exact
 * doubles are compared by sameDouble, and no state passes between the tests. Some shapes change on
 * the way through a tree, and those results are pinned too, so a change that preserved them would
 * also fail here. Number texts get the closest look: one table goes straight to the converter, a
 * smaller one through four ways of reading a tree.
 */
#include <gtest/gtest.h>
#include "tools/valuetree/ValueConversions.h"

#include <cstring>
#include <functional>

namespace script_value_conversion_tests
{

// Malformed JSON gives a void var and no error, so a typo in a test's text shows up only as a
// failed expectation later on.
juce::var parse (const char* json) { return juce::JSON::parse (json); }

/** Both are doubles with the same bits (-0.0 is not 0.0). */
bool sameDouble (const juce::var& a, const juce::var& b)
{
    const auto x = (double) a, y = (double) b;
    // The type checks are needed because an int var also casts to double: without them an int 5
    // would pass for 5.0.
    return a.isDouble() && b.isDouble() && std::memcmp (&x, &y, sizeof (double)) == 0;
}

TEST (ScriptValueConversions, ObjectRoundTrip)
{
    auto value = parse ("{\"a\": 1, \"b\": \"x\", \"c\": {\"d\": 2}}");
    // Plain values become properties and the nested object becomes a child named after its key, so
    // three JSON entries give two properties and one child. The root has no key, so its type is
    // passed in.
    auto tree = quor::varToValueTree (value, "Data");

    EXPECT_EQ (tree.getType(), juce::Identifier ("Data"));
    EXPECT_EQ (tree.getProperty ("a"), juce::var (1));
    EXPECT_EQ (tree.getProperty ("b"), juce::var ("x"));
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getType(), juce::Identifier ("c"));
    EXPECT_EQ (tree.getChild (0).getProperty ("d"), juce::var (2));

    auto back = quor::valueTreeToNewObject (tree);
    // The JSON texts are compared because JUCE compares object vars by pointer, and two separately
    // built objects would never be equal. The text also fixes the order of the properties.
    EXPECT_EQ (juce::JSON::toString (back, true), juce::JSON::toString (value, true));
}

TEST (ScriptValueConversions, ArraysAndTheirShapes)
{
    auto list = quor::varToValueTree (parse ("[1, 2, 3]"), "List");
    ASSERT_EQ (list.getNumChildren(), 3);

    for (int i = 0; i < 3; ++i)
    {
        // Elements repeat the type of the list itself, and a plain element sits in a property
        // named "value": the 3 becomes a List child with value 3.
        EXPECT_EQ (list.getChild (i).getType(), juce::Identifier ("List"));
        EXPECT_EQ (list.getChild (i).getProperty ("value"), juce::var (i + 1));
    }

    // The target starts as an object, but a tree that reads as an array replaces it: after the
    // call the var holds [1, 2, 3].
    juce::var read (new juce::DynamicObject());
    quor::valueTreeToVar (read, list);
    EXPECT_EQ (juce::JSON::toString (read, true), "[1, 2, 3]");

    // An array nested in an array comes back one level deeper.
    auto nested = quor::varToValueTree (parse ("[[1, 2]]"), "T");
    juce::var nestedBack (new juce::DynamicObject());
    quor::valueTreeToVar (nestedBack, nested);
    EXPECT_EQ (juce::JSON::toString (nestedBack, true), "[[[1, 2]]]");

    // An empty array comes back as an empty object.
    auto empty = quor::valueTreeToNewObject (quor::varToValueTree (parse ("{\"e\": []}"), "T"));
    // getDynamicObject() returns null for an array, so a non-null pointer shows that the value is
    // an object.
    EXPECT_NE (empty["e"].getDynamicObject(), nullptr);

    // One child of a different type is an object property, not an array.
    juce::ValueTree single ("Root");
    // "Other" differs from its parent's type "Root", whereas list elements share it. So "value" is
    // read here as an ordinary property name.
    juce::ValueTree child ("Other");
    child.setProperty ("value", 4, nullptr);
    single.appendChild (child, nullptr);
    auto object = quor::valueTreeToNewObject (single);
    EXPECT_EQ (object["Other"]["value"], juce::var (4));
}

TEST (ScriptValueConversions, NumericStrings)
{
    // The type of out counts as much as its value: an int, an int64 and a double are different
    // results even when they are numerically equal.
    struct Case { juce::var in; juce::var out; };

    // Some rows mark limits. 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour
    // through double would give ...992. -2147483648 is expected as an int64 although an int could
    // hold it, and twenty nines exceed int64 and become the double 1e20. "-0" is the int 0 while
    // "-0.0" keeps its sign as a double. Exponents may have leading zeros, but a value too large
    // for a double, such as 1e400, stays text.
    const Case cases[] = {
        // Whole numbers: an int, an int64 past an int's range.
        { "42", 42 }, { "-3", -3 }, { "+3", 3 }, { "007", 7 }, { "0", 0 }, { "-0", 0 },
        { "3000000000", (juce::int64) 3000000000LL }, { "-2147483648", (juce::int64) -2147483648LL },
        { "9007199254740993", (juce::int64) 9007199254740993LL },
        // A point or an exponent: a double, the one nearest the text.
        { ".5", 0.5 }, { "5.", 5.0 }, { "-.5", -0.5 }, { "1e5", 1e5 }, { "1E5", 1e5 }, { "1.0e7", 1e7 }, { "1e+07", 1e7 },
        { "1.0e16", 1e16 }, { "1e-7", 1e-7 }, { "-2.5e-10", -2.5e-10 }, { "4.940656458412465e-324", 5e-324 },
        { "1.7976931348623157e+308", 1.7976931348623157e308 }, { "0.30000000000000004", 0.1 + 0.2 },
        { "-0.0", -0.0 }, { "1e0000005", 1e5 }, { "99999999999999999999", 1e20 },
        // Texts that are no number, or not only one, stay text.
        { "1e", "1e" }, { "1e+", "1e+" }, { "e5", "e5" }, { ".e5", ".e5" }, { "0x10", "0x10" }, { " 1", " 1" },
        { "1 ", "1 " }, { "1.2.3", "1.2.3" }, { "1,5", "1,5" }, { "abc", "abc" }, { "gain", "gain" }, { "", "" },
        { "-", "-" }, { "+", "+" }, { ".", "." }, { "-.", "-." }, { "1-2", "1-2" }, { "--1", "--1" }, { "+-1", "+-1" },
        { "1e5x", "1e5x" }, { "inf", "inf" }, { "-inf", "-inf" }, { "Infinity", "Infinity" }, { "nan", "nan" },
        { "NaN", "NaN" }, { "1e400", "1e400" }, { "-1e400", "-1e400" }, { "1e1234567", "1e1234567" },
        // Other values pass unchanged.
        { 2.5, 2.5 }, { 7, 7 }, { true, true },
    };

    for (const auto& c : cases)
    {
        const auto result = quor::convertNumericString (c.in);
        // The type is checked separately because var's == converts between types: the text "42"
        // equals the int 42, so a text left unconverted would pass on the value check alone.
        EXPECT_TRUE (result.hasSameTypeAs (c.out)) << c.in.toString() << " gave '" << result.toString() << "'";

        // Doubles are compared bit by bit, so a neighbouring double or a lost minus sign on zero
        // fails.
        if (c.out.isDouble())
            EXPECT_TRUE (sameDouble (result, c.out)) << c.in.toString() << " gave " << juce::String ((double) result, 17);
        else
            EXPECT_EQ (result, c.out) << c.in.toString();
    }
}

// Every reader of a tree into script values converts its texts alike: an attribute, an
// array's element, a tree read into a new object and one read from its base-64 form.
TEST (ScriptValueConversions, EveryTreeReaderConvertsNumberTextsAlike)
{
    // One way of getting a script value out of a tree. Each takes the same input tree and hands
    // back only what the text became, so one loop can check them all.
    struct Reader
    {
        const char* name;
        std::function<juce::var (const juce::ValueTree&)> read; ///< the value the tree's "v" text became
    };

    // Holds the text in "v"; "w" is a second property beside it that no check reads.
    const auto attributeTree = [] (const juce::var& v) { juce::ValueTree t ("Root"); t.setProperty ("v", v, nullptr); t.setProperty ("w", 1, nullptr); return t; };

    const Reader readers[] = {
        { "valueTreeToVar", [] (const juce::ValueTree& t) { juce::var o (new juce::DynamicObject()); quor::valueTreeToVar (o, t); return o["v"]; } },
        { "valueTreeToNewObject", [] (const juce::ValueTree& t) { return quor::valueTreeToNewObject (t)["v"]; } },
        { "varFromBase64", [] (const juce::ValueTree& t) { return quor::varFromBase64 (quor::valueTreeToBase64 (t))["v"]; } },
        { "an array's element", [] (const juce::ValueTree& t)
          {
              // Both children have the list's own type, which makes them array elements. The text
              // goes into "value", where a plain element is kept, and is read back at index 0.
              juce::ValueTree list ("list"), element ("list"), other ("list");
              element.setProperty ("value", t["v"], nullptr);
              other.setProperty ("value", 1, nullptr);
              list.appendChild (element, nullptr);
              list.appendChild (other, nullptr);
              juce::ValueTree root ("Root");
              root.appendChild (list, nullptr);
              return quor::valueTreeToNewObject (root)["list"][0];
          } },
    };

    struct Case { const char* text; juce::var out; };
    const Case cases[] = { { "1.0e7", 1e7 }, { "1.0e16", 1e16 }, { "1e-7", 1e-7 }, { "-2.5e-10", -2.5e-10 }, { "0.5", 0.5 },
                           { "42", 42 }, { "1e", "1e" }, { "e5", "e5" }, { "0x10", "0x10" }, { " 1", " 1" },
                           { "1.2.3", "1.2.3" }, { "inf", "inf" }, { "nan", "nan" }, { "gain", "gain" } };

    for (const auto& r : readers)
    {
        for (const auto& c : cases)
        {
            // c.text is a C string, so the tree stores a string property and the conversion has to
            // happen in the reader.
            const auto result = r.read (attributeTree (c.text));
            EXPECT_TRUE (result.hasSameTypeAs (c.out)) << r.name << ": " << c.text << " gave '" << result.toString() << "'";
            EXPECT_TRUE (c.out.isDouble() ? sameDouble (result, c.out) : result == c.out) << r.name << ": " << c.text;
        }
    }
}

TEST (ScriptValueConversions, TextForm)
{
    auto value = parse ("{\"gain\": 0.5, \"name\": \"lead\", \"steps\": [1, 2]}");
    // The second argument names the root type of the tree in between; reading the text back does
    // not need it.
    auto text = quor::varToBase64 (value, "Preset");

    EXPECT_TRUE (text.containsChar ('.')) << "JUCE's memory-block base-64: byte count, a dot, the text";
    auto back = quor::varFromBase64 (text);
    EXPECT_EQ (back["gain"], juce::var (0.5));
    EXPECT_EQ (back["name"], juce::var ("lead"));
    EXPECT_EQ (juce::JSON::toString (back["steps"], true), "[1, 2]");

    // An invalid tree can be written too, and it reads back as invalid, just like a text that
    // cannot be decoded.
    EXPECT_FALSE (quor::valueTreeFromBase64 (quor::valueTreeToBase64 (juce::ValueTree())).isValid());
    EXPECT_FALSE (quor::valueTreeFromBase64 ("not base 64").isValid());
    // Here a broken text gives an empty object and not a void var. The pointer is used unchecked,
    // so a void result would crash this test instead of failing it.
    EXPECT_EQ (quor::varFromBase64 ("not base 64").getDynamicObject()->getProperties().size(), 0);
}

TEST (ScriptValueConversions, NodeAndContentDescriptions)
{
    auto node = quor::nodeDescriptionToValueTree (parse ("{\"ID\": \"gain\"}"));
    EXPECT_EQ (node.getType(), juce::Identifier ("Node"));
    // Both children are present, in this order, even though the description names neither.
    ASSERT_EQ (node.getNumChildren(), 2);
    EXPECT_EQ (node.getChild (0).getType(), juce::Identifier ("Nodes"));
    EXPECT_EQ (node.getChild (1).getType(), juce::Identifier ("Parameters"));

    auto withChildren = quor::nodeDescriptionToValueTree (parse ("{\"ID\": \"chain\", \"Parameters\": {\"Gain\": 0.5},"
                                                                 " \"Nodes\": {\"a\": {\"ID\": \"x\"}, \"b\": {\"ID\": \"y\"}}}"));
    EXPECT_EQ (withChildren.getChildWithName ("Parameters").getProperty ("Gain"), juce::var (0.5));
    // The entries of "Nodes" become children in their written order, so index 1 is the one under
    // key "b".
    EXPECT_EQ (withChildren.getChildWithName ("Nodes").getChild (1).getProperty ("ID"), juce::var ("y"));
    // A value that is no object gets no default children either.
    EXPECT_EQ (quor::nodeDescriptionToValueTree (5).getNumChildren(), 0);

    auto content = quor::contentDescriptionToValueTree (parse ("[{\"id\": \"Knob1\", \"list\": [1], \"childComponents\": [{\"id\": \"Inner\"}]}]"));
    EXPECT_EQ (content.getType(), juce::Identifier ("ContentProperties"));
    auto knob = content.getChild (0);
    EXPECT_EQ (knob.getType(), juce::Identifier ("Component"));
    EXPECT_FALSE (knob.hasProperty ("list")) << "arrays are left out";
    // The inner component is a direct child of the knob: "childComponents" adds no level of its
    // own.
    EXPECT_EQ (knob.getChild (0).getProperty ("id"), juce::var ("Inner"));
    // Anything but a list gives an invalid tree here, while objectArrayToTree below is only
    // checked for having no children.
    EXPECT_FALSE (quor::contentDescriptionToValueTree (3).isValid());
}

TEST (ScriptValueConversions, ObjectArraysAndTrees)
{
    auto tree = quor::objectArrayToTree ("Items", parse ("[{\"a\": 1}, {\"a\": 2, \"b\": [1]}]"), "Item");
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (1).getProperty ("a"), juce::var (2));
    // An array inside an item is kept as a property, unlike in the content description, which
    // drops it.
    EXPECT_TRUE (tree.getChild (1).hasProperty ("b"));
    EXPECT_EQ (quor::objectArrayToTree ("Items", 4, "Item").getNumChildren(), 0);

    auto objects = quor::treeChildrenToObjectArray (tree);
    ASSERT_EQ (objects.size(), 2);
    EXPECT_EQ (objects[0]["a"], juce::var (1));
}

} // namespace script_value_conversion_tests

namespace script_value_conversion_tests
{

TEST (ScriptValueConversions, ComplexDataValuesInPresets)
{
    // Builds the smallest description of a component, just its type, which decides the format of
    // the data. The var takes ownership of the new object by reference count.
    auto properties = [] (const char* type) { auto* o = new juce::DynamicObject(); o->setProperty ("type", type); return juce::var (o); };

    const auto pack = properties ("ScriptSliderPack");
    const auto text = quor::complexDataValueToText (parse ("[0.5, 1, 0.25]"), pack);

    // Three 32-bit floats: 12 bytes in JUCE's memory-block base-64.
    EXPECT_TRUE (text.startsWith ("12.")) << text;
    // The whole number 1 comes back as 1.0 because everything passes through floats. These values
    // are exact in binary, so 32 bits do not alter them.
    EXPECT_EQ (juce::JSON::toString (quor::complexDataTextToValue (text, pack), true), "[0.5, 1.0, 0.25]");

    // A byte count that is no multiple of four ignores the remainder.
    juce::MemoryBlock odd;
    const float one = 1.0f;
    odd.append (&one, sizeof (float));
    odd.append ("x", 1);
    // Four bytes of float and one extra make 5, and 5 / 4 gives one whole value.
    EXPECT_EQ (quor::complexDataTextToValue (odd.toBase64Encoding(), pack).size(), 1);

    const auto waveform = properties ("ScriptAudioWaveform");
    EXPECT_EQ (quor::complexDataTextToValue ("{PROJECT_FOLDER}loop.wav", waveform), juce::var ("{PROJECT_FOLDER}loop.wav"));

    // Tables: [x, y, curve] lists as float triples; a waveform's text survives both ways.
    const auto table = properties ("ScriptTable");
    const auto tableText = quor::complexDataValueToText (parse ("[[0, 0.25, 0.5], [1, 0.75, 0.5]]"), table);
    // Two points of three floats at 4 bytes each make 24 bytes.
    EXPECT_TRUE (tableText.startsWith ("24.")) << tableText;
    EXPECT_EQ (juce::JSON::toString (quor::complexDataTextToValue (tableText, table), true), "[[0.0, 0.25, 0.5], [1.0, 0.75, 0.5]]");
    // The byte count alone is not enough: if the rest cannot be decoded, the result is void and
    // not a table of zeros.
    EXPECT_TRUE (quor::complexDataTextToValue ("24.not base 64", table).isVoid());
    EXPECT_EQ (quor::complexDataValueToText ("{PROJECT_FOLDER}loop.wav", waveform), "{PROJECT_FOLDER}loop.wav");

    // Failures have two forms: writing gives an empty text, reading gives a void var. A type
    // without complex data, such as ScriptButton, gives the same even for well-formed input.
    EXPECT_TRUE (quor::complexDataValueToText (5, pack).isEmpty()) << "no array";
    EXPECT_TRUE (quor::complexDataValueToText ("[0.5]", table).isEmpty()) << "a text where the list belongs";
    EXPECT_TRUE (quor::complexDataValueToText (parse ("[1]"), properties ("ScriptButton")).isEmpty());
    EXPECT_TRUE (quor::complexDataTextToValue ("", pack).isVoid());
    EXPECT_TRUE (quor::complexDataTextToValue ("abc", properties ("ScriptButton")).isVoid());
}

} // namespace script_value_conversion_tests
