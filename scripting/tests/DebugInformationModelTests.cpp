/*
 * Checks how script values are shown to someone debugging: entries over objects and properties,
 * type names, value texts, array summaries and JSON copies. Most tests build a small value, pass
 * it to one quor function or entry class and compare the exact text. Two themes recur. Entries and
 * lists must cope with objects that are deleted or replaced after they were made, and summaries
 * and copies must end on values that contain themselves or nest very deep. The tests share no
 * state; they have only the Thing type in common.
 */
#include <gtest/gtest.h>
#include "scripting_base/debug/DebugInformation.h"
#include "tools/complex_data/VariantBuffer.h"

namespace debug_information_model_tests
{

// A debuggable object with fixed answers, so that a test can tell the object's own name, value,
// type 7 and two children from an entry's fallbacks. It is reference counted so that a juce::var
// can own it.
struct Thing : public quor::DebugableObject,
               public juce::ReferenceCountedObject
{
    juce::Identifier getObjectName() const override { return "Thing"; }
    juce::String getDebugValue() const override { return "42"; }
    int getTypeNumber() const override { return 7; }
    int getNumChildElements() const override { return 2; }
};

TEST (DebugInformationModel, EntryOverADeletedObjectFallsBack)
{
    auto* thing = new Thing();
    // This is the one counted reference to the object; the entry made next does not keep it alive.
    juce::ReferenceCountedObjectPtr<Thing> keep (thing);
    quor::DebugInformationBase::Ptr entry (new quor::ObjectDebugInformation (thing, -1));

    EXPECT_EQ (entry->getTextForName(), "Thing");
    EXPECT_EQ (entry->getTextForValue(), "42");
    EXPECT_EQ (entry->getType(), 7) << "a negative type asks the object";
    EXPECT_EQ (entry->getNumChildElements(), 2);
    EXPECT_EQ (entry->getCodeToInsert(), "Thing");

    // Dropping the last reference deletes the object while the entry lives on. From here each
    // getter has to give its fallback instead of reading the freed object.
    keep = nullptr;

    EXPECT_EQ (entry->getTextForName(), "undefined");
    EXPECT_EQ (entry->getTextForValue(), "empty");
    EXPECT_EQ (entry->getTextForType(), "undefined");
    EXPECT_EQ (entry->getTextForDataType(), "unknown");
    EXPECT_EQ (entry->getNumChildElements(), 0);
    // Losing the object does not make the entry unwatchable.
    EXPECT_TRUE (entry->isWatchable());
    EXPECT_TRUE (entry->getCodeToInsert().isEmpty());
    EXPECT_EQ (entry->getObject(), nullptr);
    EXPECT_EQ (entry->getActionObject(), nullptr);
}

TEST (DebugInformationModel, StoredTypeWinsOverTheObjects)
{
    // The object can live on the stack because the entry takes no counted reference; releasing one
    // would try to delete it.
    Thing thing;
    quor::ObjectDebugInformation entry (&thing, 2);
    // The stored 2 is given, not the object's 7; only a negative stored type asks the object.
    EXPECT_EQ (entry.getType(), 2);
}

TEST (DebugInformationModel, ArraySummaries)
{
    struct Case { juce::Array<juce::var> values; const char* expected; };

    const juce::Array<juce::var> inner { 1, 2 };

    // Four elements are written out and the rest become one "(...)": five values end in the
    // marker, exactly four do not. Nested arrays are summarised in place, and strings appear
    // without quotes.
    for (const auto& c : { Case { { 1, 2, 3, 4, 5 }, "[1, 2, 3, 4, (...)]" },
                           Case { { 1, 2, 3, 4 }, "[1, 2, 3, 4]" },
                           Case { {}, "[]" },
                           Case { { juce::var (inner), "a" }, "[[1, 2], a]" } })
        EXPECT_EQ (quor::getArraySummary (c.values), c.expected);

    juce::var thing (new Thing());
    // Inside an array an object is shown by its name, not by its value "42".
    EXPECT_EQ (quor::getArraySummary (juce::Array<juce::var> { thing }), "[Thing]");

    // An array pushed into itself, and nesting past four levels, end in "[...]" (a summary
    // that followed them would never end).
    juce::var self (juce::Array<juce::var> { 1 });
    // Copying a var that holds an array shares the array, so this makes a true cycle and not a
    // nested copy.
    self.getArray()->add (self);
    EXPECT_EQ (quor::getArraySummary (self), "[1, [...]]");
    // Cuts the cycle; otherwise the array would hold a reference to itself and never be freed.
    self.getArray()->removeLast();

    juce::var deep (juce::Array<juce::var> { 0 });

    // Wraps the array five more times, giving [5, [4, [3, [2, [1, [0]]]]]]. The summary writes the
    // four outer levels, and the fifth, which starts with 1, becomes "[...]".
    for (int i = 1; i < 6; ++i)
        deep = juce::var (juce::Array<juce::var> { i, deep });

    EXPECT_EQ (quor::getArraySummary (deep), "[5, [4, [3, [2, [...]]]]]");
}

TEST (DebugInformationModel, ParentWildcard)
{
    struct Case { const char* name; const char* expected; };

    // The parent's name replaces everything up to and including the last wildcard, so in the
    // second case the leading "a" and ".x" vanish. A name without a wildcard is returned
    // unchanged.
    for (auto c : { Case { "%PARENT%.x", "obj.x" },
                     Case { "a%PARENT%.x%PARENT%.y", "obj.y" },
                     Case { "plain", "plain" } })
        EXPECT_EQ (quor::replaceParentWildcard (c.name, "obj"), c.expected);

    EXPECT_EQ (quor::getIndexedChildName (4).toString(), "%PARENT%[4]");
    // A negative index is formatted like any other and not rejected.
    EXPECT_EQ (quor::getIndexedChildName (-1).toString(), "%PARENT%[-1]");
}

TEST (DebugInformationModel, VarTypeNames)
{
    juce::var object (new juce::DynamicObject());
    juce::var thing (new Thing());
    juce::var method (juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&) { return juce::var(); }));

    struct Case { juce::var value; const char* expected; };

    // A void var reads as "undefined" just like a real undefined, and both integer widths read as
    // "int". A debuggable object gives its own name, where a plain one is just "Object".
    for (const auto& c : { Case { juce::var::undefined(), "undefined" }, Case { juce::var(), "undefined" },
                           Case { juce::Array<juce::var>(), "Array" }, Case { true, "bool" }, Case { 3, "int" },
                           Case { (juce::int64) 3, "int" }, Case { object, "Object" }, Case { thing, "Thing" },
                           Case { 1.5, "double" }, Case { "s", "String" }, Case { method, "function" } })
        EXPECT_EQ (quor::getVarType (c.value), c.expected);
}

// A sample buffer is an object but reads as "Buffer", with its description as its value.
TEST (DebugInformationModel, SampleBuffersReadAsBuffers)
{
    auto* raw = new quor::VariantBuffer (4);
    // The var now owns the buffer; raw stays usable only as long as the var lives.
    juce::var buffer (raw);
    (*raw)[1] = -0.5f;

    EXPECT_EQ (quor::getVarType (buffer), "Buffer");
    // Max is a magnitude, so the sample -0.5 gives 0.500. With the other three samples at zero,
    // RMS is sqrt(0.25 / 4) = 0.250.
    EXPECT_EQ (quor::getValueText (buffer), "Buffer (size: 4), Max: 0.500, RMS: 0.250");
    // An empty buffer shows its size alone, with no level figures.
    EXPECT_EQ (quor::getValueText (juce::var (new quor::VariantBuffer (0))), "Buffer (size: 0)");
    EXPECT_NE (quor::getVarType (juce::var (new juce::DynamicObject())), "Buffer");
}

TEST (DebugInformationModel, PropertyEntriesOfPlainObjects)
{
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    juce::DynamicObject::Ptr child (new juce::DynamicObject());
    child->setProperty ("a", 1);
    root->setProperty ("data", child.get());
    root->setProperty ("Libraries", 1);
    root->setProperty ("libraries", 1);
    root->setProperty ("list", juce::Array<juce::var> { 1, 2 });

    // The entry is given the parent object and a property name, not the value, which is why it can
    // follow a later change of the property.
    quor::DynamicObjectDebugInformation data (root, "data", quor::DebugInformation::Variables);
    EXPECT_EQ (data.getTextForName(), "data");
    EXPECT_EQ (data.getTextForType(), "Object");
    EXPECT_EQ (data.getType(), quor::DebugInformation::Variables);
    EXPECT_EQ (data.getTextForDataType(), "Object");
    auto* wrapper = data.getActionObject();
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (wrapper->getObjectName(), juce::Identifier ("data"));
    juce::Array<juce::Identifier> constants;
    wrapper->getAllConstants (constants);
    EXPECT_EQ (constants, (juce::Array<juce::Identifier> { "a" }));

    // The nested object expands to its properties, its own nested object included; the count
    // comes from the wrapped object (not from getObject(), which is null here).
    juce::DynamicObject::Ptr grandChild (new juce::DynamicObject());
    grandChild->setProperty ("deep", "x");
    child->setProperty ("inner", grandChild.get());
    child->setMethod ("f", [] (const juce::var::NativeFunctionArgs&) { return juce::var(); });
    child->setProperty ("b", 7);
    // Properties keep the order in which they were added: a, inner, f, b. The method counts as a
    // child here, and the indices below rely on this order.
    ASSERT_EQ (data.getNumChildElements(), 4);
    juce::StringArray childTexts;

    for (int i = 0; i < data.getNumChildElements(); ++i)
        if (auto c = data.getChildElement (i))
            childTexts.add (c->getTextForName() + ":" + juce::String (c->getNumChildElements()));

    // Each text is a child's name and its own number of children; only "inner" holds something,
    // its single property "deep".
    EXPECT_EQ (childTexts.joinIntoString (" "), "a:0 inner:1 f:0 b:0");
    EXPECT_EQ (data.getChildElement (3)->getTextForValue(), "7");
    EXPECT_EQ (data.getChildElement (1)->getChildElement (0)->getTextForName(), "deep");
    // An index past the last child gives null, not an empty entry.
    EXPECT_EQ (data.getChildElement (9), nullptr);

    // The constants' values are counted among the constants: "b" is constant 2, though the
    // method "f" comes before it among the properties.
    constants.clear();
    wrapper->getAllConstants (constants);
    EXPECT_EQ (constants, (juce::Array<juce::Identifier> { "a", "inner", "b" }));
    EXPECT_EQ ((int) wrapper->getConstantValue (2), 7);

    // The wrapper is kept: a pointer found through the entry stays valid and follows the
    // property's current object.
    EXPECT_EQ (data.getActionObject(), wrapper);
    juce::DynamicObject::Ptr replacement (new juce::DynamicObject());
    replacement->setProperty ("z", 1);
    // Only the parent's property changes; the entry and its wrapper are not told, yet both must
    // show the new object's single property "z".
    root->setProperty ("data", replacement.get());
    EXPECT_EQ (data.getActionObject(), wrapper);
    constants.clear();
    wrapper->getAllConstants (constants);
    EXPECT_EQ (constants, (juce::Array<juce::Identifier> { "z" }));
    EXPECT_EQ (data.getNumChildElements(), 1);

    // The match is case sensitive: "Libraries" is hidden from watching, while "libraries" is an
    // ordinary name.
    EXPECT_FALSE (quor::DynamicObjectDebugInformation (root, "Libraries", 1).isWatchable());
    EXPECT_TRUE (quor::DynamicObjectDebugInformation (root, "libraries", 1).isWatchable());
    EXPECT_EQ (quor::DynamicObjectDebugInformation (root, "list", 1).getTextForValue(), "[1, 2]");
    // Without a parent object there is nothing to look the property up in, and the type text says
    // so.
    EXPECT_EQ (quor::DynamicObjectDebugInformation (nullptr, "x", 1).getTextForType(), "dangling");

    // A plain array or object has no popup of its own here.
    quor::DynamicObjectDebugInformation list (root, "list", 1);
    EXPECT_EQ (list.getActionObject(), nullptr);
}

TEST (DebugInformationModel, KindTexts)
{
    // A text's place in this array is the number of its kind. Numbers 6 and 9 have no name and
    // must give an empty text.
    const char* expected[] = { "Register", "Variables", "Constant", "InlineFunction", "Globals", "Callback", "",
                               "ExternalFunction", "Namespace", "" };

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (quor::DebugInformation::getTypeName (i), expected[i]) << i;
}

TEST (DebugInformationModel, DebugObjectListKeepsLiveObjectsOnce)
{
    quor::DebugObjectList list;
    juce::var a (new Thing()), b (new Thing());

    list.add (a);
    list.add (a);
    list.add (b);
    list.add (juce::var (new juce::DynamicObject()));   // not debuggable: ignored
    EXPECT_EQ (list.getAsArray().size(), 2);

    // Releases the last reference to the second object. The list must not keep it alive, and must
    // leave it out from now on.
    b = juce::var();
    auto live = list.getAsArray();
    ASSERT_EQ (live.size(), 1);
    EXPECT_EQ (live[0], a);
}

TEST (DebugInformationModel, DisplayableJSONTurnsObjectsIntoText)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("thing", juce::var (new Thing()));
    o->setProperty ("n", 1);

    auto copy = quor::convertToDisplayableJSON (juce::var (o.get()));
    // The copy must be a new object, because turning "thing" into text in place would change the
    // script's own value.
    ASSERT_NE (copy.getDynamicObject(), o.get());
    // An object becomes its name and value joined by a colon, while plain numbers keep their type.
    EXPECT_EQ (copy["thing"], juce::var ("Thing: 42"));
    EXPECT_EQ (copy["n"], juce::var (1));
}

TEST (DebugInformationModel, DisplayableJSONOfSelfHoldingAndVeryDeepValuesEnds)
{
    // An object that holds itself, an array that holds itself, and a chain of 1000 objects:
    // a copy that followed them would never end or run out of stack.
    juce::DynamicObject::Ptr self (new juce::DynamicObject());
    self->setProperty ("n", 1);
    self->setProperty ("self", juce::var (self.get()));

    juce::var list (juce::Array<juce::var> { 1, 2 });
    list.getArray()->add (list);

    juce::var deep (new juce::DynamicObject());
    auto* innermost = deep.getDynamicObject();

    for (int i = 0; i < 1000; ++i)
    {
        juce::var next (new juce::DynamicObject());
        // The property holds the reference that keeps the new object alive after next goes out of
        // scope, so the raw pointer stays valid for the next round.
        innermost->setProperty ("child", next);
        innermost = next.getDynamicObject();
    }

    const auto selfCopy = quor::convertToDisplayableJSON (juce::var (self.get()));
    EXPECT_EQ (selfCopy["n"], juce::var (1));
    EXPECT_EQ (selfCopy["self"], juce::var ("(reference to a containing value)"));
    // Writing the copy out as JSON can end only because the copy holds a text where the original
    // held itself.
    EXPECT_FALSE (juce::JSON::toString (selfCopy).isEmpty());

    const auto listCopy = quor::convertToDisplayableJSON (list);
    ASSERT_EQ (listCopy.size(), 3);
    EXPECT_EQ (listCopy[2], juce::var ("(reference to a containing value)"));

    // The same object twice side by side is no cycle: both copies are whole.
    juce::DynamicObject::Ptr shared (new juce::DynamicObject());
    shared->setProperty ("x", 5);
    juce::var pair (juce::Array<juce::var> { juce::var (shared.get()), juce::var (shared.get()) });
    const auto pairCopy = quor::convertToDisplayableJSON (pair);
    EXPECT_EQ (pairCopy[0]["x"], juce::var (5));
    EXPECT_EQ (pairCopy[1]["x"], juce::var (5));

    auto level = quor::convertToDisplayableJSON (deep);
    int depth = 0;

    while (level.getDynamicObject() != nullptr)
    {
        const juce::var child = level["child"]; // held apart: assigning drops the object it lives in
        level = child;
        ++depth;
    }

    // The outermost object counts as level 1, so 64 objects are copied and the place of the 65th
    // holds a text, which ends the loop above.
    EXPECT_EQ (depth, 64);
    EXPECT_TRUE (level.toString().startsWith ("(nested deeper than 64")) << level.toString();

    // Both self-holding values are left as they were (their own cycles are the script's).
    self->removeProperty ("self");
    // Removing the element that refers back to the list lets its reference count reach zero, so
    // the test leaves no cycle behind.
    list.getArray()->removeLast();
}

TEST (DebugInformationModel, FunctionDescriptionLayout)
{
    auto s = quor::createFunctionDescription ("Adds.", { "a", "b" });
    EXPECT_EQ (s.getText(), "Description: Adds.\nParameters: a, b");
    // Asserted and not just expected, since the attribute indices read below must exist. The
    // parameter names and the description differ in colour, which the plain text comparison cannot
    // see.
    ASSERT_EQ (s.getNumAttributes(), 6);
    EXPECT_EQ (s.getAttribute (3).colour, juce::Colour (0xff00008b));
    EXPECT_EQ (s.getAttribute (1).colour, juce::Colour (0xff333333));
}

} // namespace debug_information_model_tests
