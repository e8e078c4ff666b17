#pragma once

#include <juce_core/juce_core.h>

namespace quor::parser_text
{

/** How the JSON reader makes its objects: a caller gives objects of its own kind (the
    script engine's, which index their names once they hold many). Each property is set
    through the object's setProperty, in the order of the text: a name met again keeps its
    first place and takes the later value, as juce::JSON's reader leaves it. */
struct JsonObjectMaker
{
    virtual ~JsonObjectMaker() = default;

    /** A new object; the reader holds it in a var at once. */
    virtual juce::DynamicObject* makeObject() const = 0;
};

/** JSON text read as juce::JSON::parse reads it (a top-level object or array, its strings,
    escapes and numbers, property order, duplicate names and error texts), with the
    objects the maker gives: JUCE's reader adds each name after a search of every name
    before it, so an object of many names took time growing with their square. A number's
    value is the one readDouble (ParserTextCheck.h) gives: JUCE's reader read subnormals
    such as 5e-324 as 0.

    Only for text that passed checkJson (ParserTextCheck.h), which bounds its nesting, its
    numbers and its distinct names: the reader recurses once per level, trusts the digits it
    reads and makes an Identifier of every name. The value
    on success, else the reader's reason (result is left untouched then).

    Thread contract: none; it works on its arguments only. */
juce::Result readCheckedJson (const juce::String& text, juce::var& result, const JsonObjectMaker& objects);

} // namespace quor::parser_text
