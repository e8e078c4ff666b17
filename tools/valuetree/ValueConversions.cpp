/*
 * Turns script values into value trees and back, and trees into compressed text and back.
 * varToValueTree walks a value through arrayToTree and fillTreeFromObject, which call each other;
 * valueTreeToVar goes the other way through readArray and readTree, telling arrays by the tree's
 * shape because nothing in it marks them. The node, content and object-array converters copy
 * property values unchanged instead of reading numbers out of strings. The complex-data pair picks
 * its text form by the component's type.
 */
#include "tools/valuetree/ValueConversions.h"
#include "tools/text/ParserTextCheck.h"

#include "tools/zlib/BoundedZlibExpansion.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"
#include "tools/text/BoundedBase64.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/containers/PropertySetBuilder.h"
#include "tools/valuetree/TreePropertyWriter.h"

#include <cmath>
#include <limits>

#include "juce_lib/ValueTreeProperties.h"

namespace quor
{

namespace value_conversions_detail
{
    // Tree texts hold script values and component states: far below these caps.
    constexpr size_t maxCompressedTreeBytes = 4 * 1024 * 1024;
    constexpr size_t maxTreeBytes = 16 * 1024 * 1024;

    void fillTreeFromObject (juce::ValueTree& tree, const juce::var& object);

    // The node and its element children share one type, which isArrayLike needs to recognise a
    // one-element array: [1, 2] with the type a becomes a node a with two a children, holding
    // value 1 and value 2.
    juce::ValueTree arrayToTree (const juce::var& value, const juce::Identifier& type)
    {
        juce::ValueTree node (type);

        for (const auto& element : *value.getArray())
        {
            juce::ValueTree child (type);

            if (element.isArray())
                child.appendChild (arrayToTree (element, type), nullptr);
            else if (element.getDynamicObject() != nullptr)
                fillTreeFromObject (child, element);
            else
                child.setProperty ("value", element, nullptr);

            node.appendChild (child, nullptr);
        }

        return node;
    }

    void fillTreeFromObject (juce::ValueTree& tree, const juce::var& object)
    {
        // The writer may hold the properties back until this function ends. Appending children
        // meanwhile is allowed, since only the properties are the writer's alone to set.
        TreePropertyWriter properties (tree);

        for (const auto& p : object.getDynamicObject()->getProperties())
        {
            if (p.value.isArray())
                tree.appendChild (arrayToTree (p.value, p.name), nullptr);
            else if (p.value.getDynamicObject() != nullptr)
            {
                juce::ValueTree child (p.name);
                fillTreeFromObject (child, p.value);
                tree.appendChild (child, nullptr);
            }
            else
                properties.set (p.name, p.value);
        }
    }

    bool isArrayLike (const juce::ValueTree& tree)
    {
        if (tree.getNumProperties() != 0 || tree.getNumChildren() == 0)
            return false;

        // With one child there are no siblings to compare, so the child must have its parent's
        // type. {pan: {x: 1}} stored as Data has a single pan child and stays an object; [5]
        // stored as Data has a Data child and reads as an array.
        if (tree.getNumChildren() == 1)
            return tree.getChild (0).getType() == tree.getType();

        const auto childType = tree.getChild (0).getType();

        for (const auto& child : tree)
            if (child.getType() != childType)
                return false;

        return true;
    }

    juce::var readTree (const juce::ValueTree& tree);

    juce::var readArray (const juce::ValueTree& tree)
    {
        juce::Array<juce::var> elements;

        for (const auto& child : tree)
        {
            if (child.getNumProperties() == 1 && child.hasProperty ("value"))
                elements.add (convertNumericString (child.getProperty ("value")));
            else
                elements.add (readTree (child));
        }

        return elements;
    }

    juce::var readTree (const juce::ValueTree& tree)
    {
        if (isArrayLike (tree))
            return readArray (tree);

        juce::var object (new juce::DynamicObject());
        valueTreeToVar (object, tree);
        return object;
    }
}

juce::var convertNumericString (const juce::var& value)
{
    if (! value.isString())
        return value;

    const auto text = value.toString();
    auto p = text.getCharPointer();

    // Only a text that is one decimal number from its first character to its last: an optional
    // sign, digits with at most one point, an optional exponent. parser_text::readDouble reads
    // that grammar and stops where it ends; it also skips leading blanks and takes "nan" and
    // "inf", which stay text here, as does a text whose digits checkNumber refuses.
    if (*p == '-' || *p == '+')
        ++p;

    if (! (p.isDigit() || *p == '.') || ! parser_text::checkNumber ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }).wasOk())
        return value;

    auto end = text.getCharPointer();
    const auto number = parser_text::readDouble (end);

    if (! end.isEmpty() || ! std::isfinite (number))
        return value;

    // Plain digits are an int, or an int64 where an int cannot hold them (JUCE's integer
    // reader takes a '-' but not a '+').
    if (! text.containsAnyOf (".eE") && std::abs (number) < 9.2e18)
    {
        // The digits are read again rather than cast from number, since a double cannot hold every
        // integer above 2^53: "9007199254740993" keeps its last digit this way. From 9.2e18 on,
        // just under the int64 limit of about 9.22e18, the double is returned instead.
        auto digits = text.getCharPointer();

        if (*digits == '+')
            ++digits;

        const auto v = digits.getIntValue64();

        if (v > std::numeric_limits<int>::max() || v < -(juce::int64) std::numeric_limits<int>::max())
            return v;

        return (int) v;
    }

    return number;
}

juce::ValueTree varToValueTree (const juce::var& value, const juce::Identifier& type)
{
    using namespace value_conversions_detail;

    if (value.isArray())
        return arrayToTree (value, type);

    juce::ValueTree tree (type);

    // A value that is neither an array nor an object leaves no trace: the result is an empty tree
    // of the given type.
    if (value.getDynamicObject() != nullptr)
        fillTreeFromObject (tree, value);

    return tree;
}

void valueTreeToVar (juce::var& valueToFill, const juce::ValueTree& tree)
{
    using namespace value_conversions_detail;

    if (isArrayLike (tree))
    {
        valueToFill = readArray (tree);
        return;
    }

    auto* object = valueToFill.getDynamicObject();

    if (object == nullptr)
        return;

    // The tree's values read in one walk and the object's names set through a writer: by
    // name, each would be compared with every name before it, in the tree and in the object.
    ObjectPropertyWriter properties (*object);

    for (const auto& p : value_tree_properties::of (tree))
        properties.set (p.name, convertNumericString (p.value));

    for (const auto& child : tree)
        properties.set (child.getType(), readTree (child));
}

juce::var valueTreeToNewObject (const juce::ValueTree& tree)
{
    // An array-like tree gives an array even here: valueTreeToVar then replaces the object made on
    // this line.
    juce::var object (new juce::DynamicObject());
    valueTreeToVar (object, tree);
    return object;
}

juce::String valueTreeToBase64 (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream compressed;

    {
        // The block ends the compressor before the buffer is read: its destructor writes out the
        // data it still holds, without which the text would be cut short.
        juce::GZIPCompressorOutputStream zipper (compressed, 9);
        tree.writeToStream (zipper);
    }

    return compressed.getMemoryBlock().toBase64Encoding();
}

juce::ValueTree valueTreeFromBase64 (const juce::String& text)
{
    using namespace value_conversions_detail;
    juce::MemoryBlock compressed, treeBytes;
    juce::ValueTree tree;

    auto result = BoundedBase64::decode (text, compressed, maxCompressedTreeBytes);

    // Each stage runs only if the one before it succeeded, so result keeps the first error. The
    // output is capped as well as the input because a few compressed bytes can expand to a great
    // many.
    if (result.wasOk())
        result = BoundedZlibExpansion::expand (compressed.getData(), compressed.getSize(), treeBytes, maxTreeBytes);

    if (result.wasOk())
        result = BoundedValueTreeReader::read (treeBytes, tree);

    if (result.failed())
    {
        juce::Logger::writeToLog ("Value tree text refused: " + result.getErrorMessage());
        return {};
    }

    return tree;
}

juce::String varToBase64 (const juce::var& value, const juce::Identifier& type)
{
    return valueTreeToBase64 (varToValueTree (value, type));
}

juce::var varFromBase64 (const juce::String& text)
{
    // A refused text gives an invalid tree, which has no children and so no array shape: the
    // caller gets an object, not a void value.
    return valueTreeToNewObject (valueTreeFromBase64 (text));
}

juce::ValueTree nodeDescriptionToValueTree (const juce::var& description)
{
    juce::ValueTree node ("Node");
    auto* o = description.getDynamicObject();

    // A description that is no object gives a bare Node, without the Nodes and Parameters
    // children.
    if (o == nullptr)
        return node;

    {
        // The writer refers to node and may store the properties only when it is destroyed. The
        // block makes that happen before node is returned, since the return may move the tree out
        // of the variable first.
        TreePropertyWriter properties (node);

        for (const auto& p : o->getProperties())
            properties.set (p.name, p.value);
    }

    juce::ValueTree parameters ("Parameters");

    if (auto* p = o->getProperty ("Parameters").getDynamicObject())
    {
        TreePropertyWriter properties (parameters);

        for (const auto& parameter : p->getProperties())
            properties.set (parameter.name, parameter.value);
    }

    juce::ValueTree nodes ("Nodes");

    if (auto* n = o->getProperty ("Nodes").getDynamicObject())
        for (const auto& child : n->getProperties())
            nodes.appendChild (nodeDescriptionToValueTree (child.value), nullptr);

    node.appendChild (nodes, nullptr);
    node.appendChild (parameters, nullptr);
    return node;
}

juce::ValueTree contentDescriptionToValueTree (const juce::var& description)
{
    if (auto* a = description.getArray())
    {
        juce::ValueTree list ("ContentProperties");

        // An element that is neither an array nor an object converts to an invalid tree, which
        // appendChild passes over, so the list can be shorter than the array.
        for (const auto& element : *a)
            list.appendChild (contentDescriptionToValueTree (element), nullptr);

        return list;
    }

    if (auto* o = description.getDynamicObject())
    {
        juce::ValueTree component ("Component");
        // Arrays are skipped so that childComponents does not become an attribute too: {id:
        // "Panel", childComponents: [{id: "Knob"}]} gives a Component with id Panel and one
        // Component child with id Knob.
        copyObjectPropertiesToTree (component, description, true);

        if (auto* children = o->getProperty ("childComponents").getArray())
            for (const auto& child : *children)
                component.appendChild (contentDescriptionToValueTree (child), nullptr);

        return component;
    }

    return {};
}

// The var is passed by value but shares its DynamicObject, so the caller's object is the one
// filled. A string "42" stays a string here, unlike in valueTreeToVar.
void copyTreePropertiesToObject (const juce::ValueTree& tree, juce::var object)
{
    if (auto* o = object.getDynamicObject())
    {
        ObjectPropertyWriter properties (*o);

        for (const auto& p : value_tree_properties::of (tree))
            properties.set (p.name, juce::var (p.value));
    }
}

void copyObjectPropertiesToTree (juce::ValueTree& tree, const juce::var& object, bool skipArrays)
{
    if (auto* o = object.getDynamicObject())
    {
        TreePropertyWriter properties (tree);

        for (const auto& p : o->getProperties())
            if (! (skipArrays && p.value.isArray()))
                properties.set (p.name, p.value);
    }
}

juce::ValueTree objectArrayToTree (const juce::Identifier& treeType, const juce::var& array, const juce::Identifier& childType)
{
    juce::ValueTree tree (treeType);

    if (auto* a = array.getArray())
    {
        for (const auto& element : *a)
        {
            // An element that is no object still adds an empty child, so positions in the tree
            // match positions in the array.
            juce::ValueTree child (childType);
            copyObjectPropertiesToTree (child, element, false);
            tree.appendChild (child, nullptr);
        }
    }

    return tree;
}

// The reverse of objectArrayToTree, except that the children's type is not kept; anything nested
// below a child is not read.
juce::var treeChildrenToObjectArray (const juce::ValueTree& tree)
{
    juce::Array<juce::var> objects;

    for (const auto& child : tree)
    {
        juce::var object (new juce::DynamicObject());
        copyTreePropertiesToObject (child, object);
        objects.add (object);
    }

    return objects;
}

juce::String complexDataValueToText (const juce::var& value, const juce::var& componentProperties)
{
    // Properties that hold no type, or are no object at all, give an empty text, which matches
    // none of the types below.
    const auto type = componentProperties.getProperty ("type", {}).toString();

    // An audio waveform's value is its file reference: kept as a text, so it survives a
    // round trip through complexDataTextToValue.
    if (type == "ScriptAudioWaveform")
        return value.isArray() || value.isString() ? value.toString() : juce::String();

    if (! value.isArray())
        return {};

    if (type == "ScriptSliderPack")
        return SliderPackData::arrayToBase64 (value);

    if (type == "ScriptTable")
        return Table::convertVarArrayToText (value);

    return {};
}

juce::var complexDataTextToValue (const juce::String& text, const juce::var& componentProperties)
{
    if (text.isEmpty())
        return {};

    const auto type = componentProperties.getProperty ("type", {}).toString();

    if (type == "ScriptSliderPack")
        return SliderPackData::base64ToArray (text);

    if (type == "ScriptTable")
        return Table::convertTextToVarArray (text);

    if (type == "ScriptAudioWaveform")
        return text;

    return {};
}

} // namespace quor
