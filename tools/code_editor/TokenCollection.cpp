#include "tools/code_editor/TokenCollection.h"

#include "tools/threading/ThreadStopping.h"

#include <algorithm>
#include <vector>

namespace mcl
{

bool TokenCollection::Token::matchesText (const juce::String& input, const juce::String& text)
{
    const auto in = input.toLowerCase();
    const auto t = text.toLowerCase();

    if (in.length() > 2)
        return t.contains (in);

    return t.startsWith (in);
}

bool TokenCollection::Token::matchesInput (const juce::String& input, const juce::String&, int lineNumber) const
{
    if (! matchesText (input, tokenText))
        return false;

    return lineRange.isEmpty() || lineRange.contains (lineNumber);
}

juce::Array<juce::Range<int>> TokenCollection::Token::findParameterRanges (const juce::String& insertText)
{
    juce::Array<juce::Range<int>> ranges;
    int start = 0;
    int p = 0;

    for (auto it = insertText.getCharPointer(); ! it.isEmpty(); ++p)
    {
        const auto c = it.getAndAdvance();

        if (c == '(' || c == '<')
            start = p + 1;
        else if (c == ')' || c == '>')
        {
            if (p > start)
                ranges.add ({ start, p });
        }
        else if (c == ',')
        {
            if (p > start)
                ranges.add ({ start, p });

            start = p + (*it == ' ' ? 2 : 1);
        }
    }

    return ranges;
}

juce::Array<juce::Range<int>> TokenCollection::Token::getParameterRanges (const juce::String& input) const
{
    return findParameterRanges (getInsertText (input));
}

juce::String TokenCollection::Token::getInsertText (const juce::String&) const
{
    return tokenText;
}

void TokenCollection::Provider::requestRebuild()
{
    if (auto* c = assignedCollection.get())
        c->requestRebuild();
}

void TokenCollection::Provider::clearTokenList()
{
    if (auto* c = assignedCollection.get())
        c->clearTokenList();
}

int TokenCollection::Sorter::compareElements (const Token* a, const Token* b) const
{
    for (auto* p : parent.providers)
        if (p->shouldAbortRebuild (&parent))
            throw AbortException();

    if (a->priority != b->priority)
        return a->priority > b->priority ? -1 : 1;

    // juce::String::compare goes by code point and is case-sensitive.
    return a->tokenText.compare (b->tokenText);
}

TokenCollection::TokenCollection (const juce::Identifier& languageId)
    : juce::Thread ("TokenRebuildThread"),
      language (languageId)
{
    lock.setEnabled (true);
}

TokenCollection::~TokenCollection()
{
    quor::stopThreadWithoutKilling (*this);
    masterReference.clear();
    cancelPendingUpdate();

    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        tokens.clear();
    }

    {
        const juce::ScopedLock sl (listenerLock);
        listeners.clear();
    }

    providers.clear();
}

void TokenCollection::addTokenProvider (Provider* p)
{
    if (p == nullptr)
        return;

    bool first = false;

    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        first = providers.isEmpty();
        providers.add (p);
        p->assignedCollection = this;
    }

    // The first provider starts the one rebuild the collection begins with.
    if (first && useBackgroundThread)
    {
        rebuildPending.store (true);
        quor::stopThreadWithoutKilling (*this);
        startThread();
    }
}

int TokenCollection::getNumProviders() const
{
    const quor::ReadWriteSpinLock::ScopedReadLock sl (lock);
    return providers.size();
}

void TokenCollection::addTokenListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void TokenCollection::removeTokenListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l || listeners.getReference (i).get() == nullptr)
            listeners.remove (i);
}

void TokenCollection::requestRebuild()
{
    if (! useBackgroundThread)
        return;

    if (rebuildPending.exchange (true))
        return;

    quor::stopThreadWithoutKilling (*this);
    startThread();
}

juce::int64 TokenCollection::hashOf (const List& list)
{
    juce::int64 h = 0;

    for (auto* t : list)
        h += (juce::int64) t->tokenText.hashCode();

    return h;
}

void TokenCollection::rebuildNow()
{
    if (! dirty.load())
        return;

    List newTokens;

    {
        // Providers cannot change while the read side is held; the current list stays
        // readable (copyTokens) for the whole collection and sort.
        const quor::ReadWriteSpinLock::ScopedReadLock sl (lock);

        // A rebuild asked to end stops between providers (each long provider also asks
        // shouldAbortRebuild between its entries), so the owner's wait for it stays short.
        for (auto* p : providers)
        {
            if (isStopping())
                return;

            p->collectTokens (newTokens);
        }

        // The sort works on raw pointers the collected list keeps alive: a sort that gives up
        // half-way may leave that vector with a pointer twice and another lost, so it is thrown
        // away then, and no token is released twice.
        std::vector<Token*> order (newTokens.begin(), newTokens.end());
        const Sorter sorter (*this);

        try
        {
            std::sort (order.begin(), order.end(), [&sorter] (const Token* a, const Token* b)
            {
                return sorter.compareElements (a, b) < 0;
            });

            List sorted;
            sorted.ensureStorageAllocated ((int) order.size());

            for (auto* t : order)
                sorted.add (t);

            newTokens.swapWith (sorted);
        }
        catch (const Sorter::AbortException&)
        {
            // A restart (or the end) stopped this rebuild: nothing of it is kept. The list in
            // collected order must not replace the current one, as its hash equals the sorted
            // list's and the next rebuild of the same texts would then keep it; the collection
            // stays dirty for the rebuild that follows.
            return;
        }
    }

    const auto newHash = hashOf (newTokens);
    bool changed = false;

    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);

        if (newHash != tokenHash.load())
        {
            tokens.swapWith (newTokens);
            tokenHash.store (newHash);
            changed = true;
        }

        dirty.store (false);
    }

    if (changed)
        triggerAsyncUpdate();
}

bool TokenCollection::isStopping() const
{
    return juce::Thread::getCurrentThread() == this && threadShouldExit();
}

void TokenCollection::clearTokenList()
{
    {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        dirty.store (false);
        tokens.clear();
        tokenHash.store (0);
        cancelPendingUpdate();
    }

    callTokensRebuilt();
}

bool TokenCollection::hasMatches (const juce::String& input, const juce::String& prefix, int lineNumber) const
{
    if (input.isNotEmpty() && juce::CharacterFunctions::isDigit (input[0]))
        return false;

    const quor::ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (! sl.ok())
        return false;

    if (dirty.load() || isThreadRunning())
        return false;

    for (auto* t : tokens)
        if (t->matchesInput (input, prefix, lineNumber))
            return true;

    return false;
}

TokenCollection::List TokenCollection::copyTokens() const
{
    const quor::ReadWriteSpinLock::ScopedReadLock sl (lock);
    return tokens;
}

void TokenCollection::run()
{
    rebuildPending.store (false);
    dirty.store (true);
    callRebuildStateChanged (true);
    rebuildNow();
    callRebuildStateChanged (false);
}

void TokenCollection::handleAsyncUpdate()
{
    callTokensRebuilt();
}

void TokenCollection::callRebuildStateChanged (bool running)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->rebuildStateChanged (running);
}

void TokenCollection::callTokensRebuilt()
{
    juce::Array<juce::WeakReference<Listener>> copy;

    {
        const juce::ScopedLock sl (listenerLock);
        copy = listeners;
    }

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->tokensRebuilt();
}

} // namespace mcl
