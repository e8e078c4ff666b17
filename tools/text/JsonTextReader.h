#pragma once

#include <juce_core/juce_core.h>

namespace quor::parser_text
{

/** How the JSON reader makes its objects: a caller gives objects of its own kind (the
    script engine's, which index their names once they hold many). The properties are set in
    the order of the text, through the object's setProperty (for a plain juce::DynamicObject,
    whose setProperty compares each new name with every one before it, through an
    ObjectPropertyWriter with the same outcome): a name met again keeps its first place and
    takes the later value, as juce::JSON's reader leaves it. A plain object still finds a name
    afterwards by comparing it with each name it holds (JUCE's getProperty): a caller that
    looks many names up in a large object gives a maker of objects that index their names. */
struct JsonObjectMaker
{
    virtual ~JsonObjectMaker() = default;

    /** A new object; the reader holds it in a var at once. */
    virtual juce::DynamicObject* makeObject() const = 0;
};

/** JSON text read as juce::JSON::parse reads it (a top-level object or array, its strings,
    escapes and numbers, property order, duplicate names and error texts), with the
    objects the maker gives, each object's names set in time in proportion to their number
    (JUCE's reader adds each name after a search of every name before it, so an object of
    many names took time growing with their square). A number's
    value is the one readDouble (ParserTextCheck.h) gives: JUCE's reader read subnormals
    such as 5e-324 as 0.

    Only for text that passed checkJson (ParserTextCheck.h), which bounds its nesting, its
    numbers and its distinct names: the reader recurses once per level, trusts the digits it
    reads and makes an Identifier of every name. The value
    on success, else the reader's reason (result is left untouched then).

    Thread contract: none; it works on its arguments only. */
juce::Result readCheckedJson (const juce::String& text, juce::var& result, const JsonObjectMaker& objects);

} // namespace quor::parser_text
