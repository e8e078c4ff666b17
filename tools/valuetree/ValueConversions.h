#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** Conversions between script values (numbers, strings, arrays, objects) and value
    trees, and between trees and a compact text (zlib-compressed tree data in JUCE's
    memory-block base-64 form).

    Writing keeps every value as it is; reading turns strings that look like numbers back
    into numbers and recognises arrays by the shape of the tree, so a round trip keeps
    integers, doubles, booleans and other strings, but not numeric strings or empty arrays.

    Threads: free of shared state; callable from any thread.
*/

/** The tree of a value: an object's plain properties become attributes, object
    properties child trees named after the property, arrays nodes of one child per
    element (a primitive element in the attribute "value"). */
juce::ValueTree varToValueTree (const juce::var& value, const juce::Identifier& type);

/** Fills the object held by valueToFill from the tree, or replaces the value by an array
    when the tree is array-like. */
void valueTreeToVar (juce::var& valueToFill, const juce::ValueTree& tree);

juce::var valueTreeToNewObject (const juce::ValueTree& tree);

juce::String valueTreeToBase64 (const juce::ValueTree& tree);

/** An invalid tree (and a log line) when the text is not a valid memory-block
    encoding, its data does not expand (or expands past 16 MB) or the tree's bytes
    are damaged; see BoundedBase64, BoundedZlibExpansion, BoundedValueTreeReader. */
juce::ValueTree valueTreeFromBase64 (const juce::String& text);

juce::String varToBase64 (const juce::var& value, const juce::Identifier& type);
juce::var varFromBase64 (const juce::String& text);

/** A "Node" tree with its attributes, then a "Nodes" child (converted node descriptions)
    and a "Parameters" child, both present even when empty. */
juce::ValueTree nodeDescriptionToValueTree (const juce::var& description);

/** "ContentProperties" for an array of components, "Component" for one (arrays left
    out of its attributes, "childComponents" converted as children); else invalid. */
juce::ValueTree contentDescriptionToValueTree (const juce::var& description);

void copyTreePropertiesToObject (const juce::ValueTree& tree, juce::var object);
void copyObjectPropertiesToTree (juce::ValueTree& tree, const juce::var& object, bool skipArrays);
juce::ValueTree objectArrayToTree (const juce::Identifier& treeType, const juce::var& array, const juce::Identifier& childType);
juce::var treeChildrenToObjectArray (const juce::ValueTree& tree);

/** The preset text of a complex-data component's value, chosen by the "type" of its
    properties: a table's points (a list of [x, y, curve] lists) and a slider pack's values
    (a list of numbers) as 32-bit floats in memory-block base-64, an audio waveform's value
    (its file reference) as its text. Empty for other types and for a table or slider-pack
    value that is no list. */
juce::String complexDataValueToText (const juce::var& value, const juce::var& componentProperties);

/** The reverse of complexDataValueToText: tables and slider packs as lists, audio waveforms
    as their text; void for an empty or refused text and for other types. */
juce::var complexDataTextToValue (const juce::String& text, const juce::var& componentProperties);

/** The value an attribute text stands for when the whole text is one decimal number: an
    optional sign, digits with at most one point, an optional exponent ("42" is the int 42,
    "3000000000" an int64, ".5" 0.5, "1.0e7" and "1e-7" doubles, read bit for bit by
    parser_text::readDouble). A text that is anything else stays text: "1e", "e5", "0x10",
    " 1", "1.2.3", "-", "inf", "nan", a name, one whose digits parser_text::checkNumber
    refuses and one whose value is beyond every double ("1e400"). Other values pass
    unchanged. */
juce::var convertNumericString (const juce::var& value);

} // namespace quor
