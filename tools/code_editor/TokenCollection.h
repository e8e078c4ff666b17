#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mcl
{

/** Stand-in for the code editor's autocomplete token collection: only the token record and
    the provider interface that token sources implement. The collection itself (rebuild
    thread, sorting, listeners) replaces this header when it lands.
*/
class TokenCollection
{
public:
    /** One autocomplete entry. Reference-counted; providers fill the fields. */
    struct Token : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Token>;

        explicit Token (const juce::String& text) : tokenText (text) {}

        juce::String description;
        juce::String tokenText;
        juce::Colour colour { 0xffffffff };
        int priority = 0;
        juce::Range<int> lineRange; // empty: offered on every line
    };

    using List = juce::ReferenceCountedArray<Token>;

    /** A token source. collectTokens runs on the collection's rebuild thread: it must only
        read state that no other thread changes meanwhile. */
    struct Provider
    {
        virtual ~Provider() = default;

        /** Appends the provider's tokens. */
        virtual void collectTokens (List& tokens) = 0;
    };
};

} // namespace mcl
