#pragma once

#include "tools/markdown/MarkdownLink.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace mcl
{

/** The vocabulary behind the code editor's autocomplete: one collection per editor language
    (editors whose language reports the same identifier share it), owning its token providers.

    On request it rebuilds its sorted token list on a thread of its own ("TokenRebuildThread"):
    the providers are asked for their tokens, the list is sorted (highest priority first, then
    by text) and, when its texts changed, swapped in; the listeners then hear tokensRebuilt on
    the message thread. Each start of the thread makes exactly one rebuild; a new request stops
    a running one (its sort gives up at the next comparison) and starts afresh.

    Threads:
    - message thread: providers and listeners are added, hasMatches and copyTokens are asked,
      requestRebuild is called and tokensRebuilt arrives;
    - "TokenRebuildThread": calls collectTokens and shouldAbortRebuild of the providers and
      rebuildStateChanged of the listeners.
    What keeps it safe: `lock` guards `providers` and `tokens`. The rebuild thread holds its
    read side while it collects and sorts into a list of its own (so providers cannot change
    under it) and its write side only for the swap, so the message thread's copyTokens never
    waits for a slow provider; hasMatches only tries the read side and answers false while a
    rebuild runs. `dirty` and `rebuildPending` are atomics; the listener list is guarded by
    `listenerLock` (held while the rebuild thread calls rebuildStateChanged, so a listener
    that removes itself before it dies is never called afterwards).
*/
class TokenCollection : public juce::Thread,
                        public juce::AsyncUpdater,
                        public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TokenCollection>;

    /** One autocomplete entry. Made by a provider on the rebuild thread and not changed after
        it was handed to the collection, so any thread may read it. */
    struct Token : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Token>;

        explicit Token (const juce::String& text) : tokenText (text) {}
        ~Token() override = default;

        /** The text test passes and the line lies in lineRange (or lineRange is empty). The
            prefix (the text before a ".") is not used here. */
        virtual bool matchesInput (const juce::String& input, const juce::String& prefix, int lineNumber) const;

        virtual bool isSameToken (const Token& other) const { return tokenText == other.tokenText; }

        /** The ranges of getInsertText (input) selected one after another after insertion: the
            parameters between brackets ("foo(a, b)" gives [4, 5) and [7, 8)). */
        virtual juce::Array<juce::Range<int>> getParameterRanges (const juce::String& input) const;

        virtual quor::MarkdownLink getHelpLink() const { return {}; }

        /** The text inserted when the token is chosen: tokenText here. */
        virtual juce::String getInsertText (const juce::String& input) const;

        /** Lower-cased: longer than two characters, text contains input; else text starts
            with it. */
        static bool matchesText (const juce::String& input, const juce::String& text);

        /** The bracket scan of getParameterRanges over any text. */
        static juce::Array<juce::Range<int>> findParameterRanges (const juce::String& insertText);

        juce::String description;
        juce::String tokenText;
        juce::Colour colour { 0xffffffff };
        int priority = 0;
        juce::Range<int> lineRange; // empty: offered on every line
    };

    using List = juce::ReferenceCountedArray<Token>;

    /** A token source, owned by one collection. collectTokens runs on the rebuild thread: it
        must read only what no other thread changes meanwhile and must not call back into
        the collection. */
    struct Provider
    {
        virtual ~Provider() = default;

        /** Appends the provider's tokens. */
        virtual void collectTokens (List& tokens) = 0;

        /** Asked before every comparison of the sort: true ends the rebuild early. Here: the
            thread was asked to exit. */
        virtual bool shouldAbortRebuild (juce::Thread* t) const { return t != nullptr && t->threadShouldExit(); }

        /** requestRebuild / clearTokenList of the collection, when it is still alive. */
        void requestRebuild();
        void clearTokenList();

        juce::WeakReference<TokenCollection> assignedCollection;
    };

    /** Told when the token list changed and when a rebuild starts and ends. Held weakly;
        remove a listener before it dies. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** The token list was replaced (message thread; clearTokenList: the caller's). */
        virtual void tokensRebuilt() = 0;

        /** A rebuild started (true) or ended (false); called on the rebuild thread. */
        virtual void rebuildStateChanged (bool running) { juce::ignoreUnused (running); }

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Orders tokens for the rebuild: higher priority first, then texts by code point. Asks the
        providers before every comparison and throws AbortException when one says stop. */
    struct Sorter
    {
        struct AbortException : public std::exception
        {
        };

        explicit Sorter (TokenCollection& c) : parent (c) {}

        int compareElements (const Token* a, const Token* b) const;

        TokenCollection& parent;
    };

    explicit TokenCollection (const juce::Identifier& languageId);
    ~TokenCollection() override;

    const juce::Identifier& getLanguage() const noexcept { return language; }

    /** Takes ownership; the first provider starts a rebuild (with the background thread). */
    void addTokenProvider (Provider* p);

    void addTokenListener (Listener* l);
    void removeTokenListener (Listener* l);

    /** Restarts the rebuild thread, unless a restart is already pending. */
    void requestRebuild();

    /** The rebuild itself on the calling thread; nothing unless `dirty` is set. */
    void rebuildNow();

    /** Empties the list and tells the listeners at once (on the calling thread). */
    void clearTokenList();

    /** Never blocks: false for digit-led input, while the lock is busy or a rebuild runs;
        else whether any token matches. */
    bool hasMatches (const juce::String& input, const juce::String& prefix, int lineNumber) const;

    /** A copy of the current sorted list. */
    List copyTokens() const;

    int getNumProviders() const;
    juce::int64 getTokenHash() const noexcept { return tokenHash.load(); }
    bool isRebuildPending() const noexcept { return rebuildPending.load(); }
    bool isDirty() const noexcept { return dirty.load(); }

    /** Sum (64-bit) of the texts' 32-bit hash codes: only the texts count. */
    static juce::int64 hashOf (const List& list);

    /** False: rebuilds run where the caller sets `dirty` and calls rebuildNow. Set it before
        adding providers. */
    void setUseBackgroundThread (bool shouldUse) noexcept { useBackgroundThread = shouldUse; }
    bool usesBackgroundThread() const noexcept { return useBackgroundThread; }

    /** Marks a rebuild as due (for callers without the background thread). */
    void markDirty() noexcept { dirty.store (true); }

    void run() override;
    void handleAsyncUpdate() override;

private:
    void callRebuildStateChanged (bool running);
    void callTokensRebuilt();

    /** True on the rebuild thread once it was asked to exit. */
    bool isStopping() const;

    const juce::Identifier language;
    std::atomic<bool> rebuildPending { false };
    juce::OwnedArray<Provider> providers;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    List tokens;
    std::atomic<juce::int64> tokenHash { 0 };
    std::atomic<bool> dirty { false };
    mutable quor::ReadWriteSpinLock lock;
    bool useBackgroundThread = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TokenCollection)
    JUCE_DECLARE_NON_COPYABLE (TokenCollection)
};

} // namespace mcl
