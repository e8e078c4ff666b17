#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mcl
{

/** Stand-in for the code editor's autocomplete token collection: only the token record, the
    provider interface that token sources implement and the listener interface (with its
    registration) that editors implement. The collection itself (rebuild thread, sorting,
    matching) replaces this header when it lands.
*/
class TokenCollection : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TokenCollection>;

    /** Told when the token list changed and when a rebuild starts and ends. Held weakly. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** The token list was replaced (message thread). */
        virtual void tokensRebuilt() = 0;

        /** A rebuild started (true) or ended (false); called on the rebuild thread. */
        virtual void rebuildStateChanged (bool running) { juce::ignoreUnused (running); }

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Adds a weak reference unless one to the same listener is there (message thread). */
    void addTokenListener (Listener* l)
    {
        for (auto& existing : listeners)
            if (existing.get() == l)
                return;

        listeners.add (l);
    }

    void removeTokenListener (Listener* l)
    {
        for (int i = listeners.size(); --i >= 0;)
            if (listeners[i].get() == l || listeners[i].get() == nullptr)
                listeners.remove (i);
    }

    juce::Array<juce::WeakReference<Listener>> listeners;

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
