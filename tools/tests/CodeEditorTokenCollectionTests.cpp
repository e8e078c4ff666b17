#include "test_support/quor_test/MessagePump.h"
#include "tools/code_editor/TokenCollection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace mcl
{
namespace
{
using Range = juce::Range<int>;

/** A provider with a list of texts the test sets between rebuilds. */
struct TextProvider : public TokenCollection::Provider
{
    explicit TextProvider (juce::StringArray t = {}) : texts (std::move (t)) {}

    void collectTokens (TokenCollection::List& tokens) override
    {
        collectThread.store (juce::Thread::getCurrentThreadId());

        const juce::ScopedLock sl (textLock);

        for (const auto& t : texts)
            tokens.add (new TokenCollection::Token (t));
    }

    void setTexts (juce::StringArray t)
    {
        const juce::ScopedLock sl (textLock);
        texts = std::move (t);
    }

    juce::CriticalSection textLock;
    juce::StringArray texts;
    std::atomic<juce::Thread::ThreadID> collectThread { nullptr };
};

struct CountingListener : public TokenCollection::Listener
{
    void tokensRebuilt() override
    {
        rebuiltThread = juce::Thread::getCurrentThreadId();
        ++rebuilt;
    }

    void rebuildStateChanged (bool running) override { ++(running ? starts : ends); }

    int rebuilt = 0;
    juce::Thread::ThreadID rebuiltThread = nullptr;
    std::atomic<int> starts { 0 }, ends { 0 };
};

juce::Array<Range> ranges (std::initializer_list<std::pair<int, int>> r)
{
    juce::Array<Range> a;

    for (auto [s, e] : r)
        a.add ({ s, e });

    return a;
}

juce::StringArray textsOf (const TokenCollection::List& list)
{
    juce::StringArray s;

    for (auto* t : list)
        s.add (t->tokenText);

    return s;
}

/** Runs rebuilds on the calling thread, as a collection without the background thread does. */
void rebuildHere (TokenCollection& c)
{
    c.markDirty();
    c.rebuildNow();
}
} // namespace

TEST (CodeEditorTokenCollection, RebuildsNotifyOnlyWhenTheTextsChange)
{
    TokenCollection::Ptr c (new TokenCollection ("Test"));
    c->setUseBackgroundThread (false);
    CountingListener l;
    c->addTokenListener (&l);
    c->addTokenListener (&l); // no duplicate

    // No providers: an empty list hashes to 0, as the initial list does: nothing to tell.
    rebuildHere (*c);
    EXPECT_FALSE (c->isUpdatePending());
    EXPECT_EQ (c->getTokenHash(), 0);

    auto* p = new TextProvider ({ "beta", "alpha", "Gamma" });
    c->addTokenProvider (p);
    EXPECT_EQ (p->assignedCollection.get(), c.get());

    rebuildHere (*c);
    ASSERT_TRUE (c->isUpdatePending());
    c->handleUpdateNowIfNeeded();
    EXPECT_EQ (l.rebuilt, 1);
    EXPECT_EQ (textsOf (c->copyTokens()), juce::StringArray ({ "Gamma", "alpha", "beta" })); // by code point
    EXPECT_FALSE (c->isDirty());

    // The same texts in another order: equal hash, no notification, the list stays.
    p->setTexts ({ "alpha", "Gamma", "beta" });
    rebuildHere (*c);
    EXPECT_FALSE (c->isUpdatePending());
    EXPECT_EQ (l.rebuilt, 1);

    p->setTexts ({ "alpha", "delta" });
    rebuildHere (*c);
    ASSERT_TRUE (c->isUpdatePending());
    c->handleUpdateNowIfNeeded();
    EXPECT_EQ (l.rebuilt, 2);
    EXPECT_EQ (c->getTokenHash(), TokenCollection::hashOf (c->copyTokens()));
    EXPECT_EQ (c->getTokenHash(), (juce::int64) juce::String ("alpha").hashCode() + (juce::int64) juce::String ("delta").hashCode());

    // Clearing tells the listeners at once; a rebuild that is not due does nothing.
    c->clearTokenList();
    EXPECT_EQ (l.rebuilt, 3);
    EXPECT_TRUE (c->copyTokens().isEmpty());
    c->rebuildNow();
    EXPECT_TRUE (c->copyTokens().isEmpty());

    c->removeTokenListener (&l);
    rebuildHere (*c);
    c->handleUpdateNowIfNeeded();
    EXPECT_EQ (l.rebuilt, 3);
}

TEST (CodeEditorTokenCollection, SortsByPriorityThenText)
{
    struct Prioritised : public TokenCollection::Provider
    {
        void collectTokens (TokenCollection::List& tokens) override
        {
            for (auto [text, priority] : std::initializer_list<std::pair<const char*, int>> { { "b", 0 }, { "word", -100 }, { "a", 0 }, { "Z", 0 }, { "op", 1000 } })
            {
                auto* t = new TokenCollection::Token (text);
                t->priority = priority;
                tokens.add (t);
            }
        }
    };

    TokenCollection::Ptr c (new TokenCollection ("Test"));
    c->setUseBackgroundThread (false);
    c->addTokenProvider (new Prioritised());
    rebuildHere (*c);
    EXPECT_EQ (textsOf (c->copyTokens()), juce::StringArray ({ "op", "Z", "a", "b", "word" }));
}

TEST (CodeEditorTokenCollection, MatchingRules)
{
    TokenCollection::Ptr c (new TokenCollection ("Test"));
    c->setUseBackgroundThread (false);
    auto* p = new TextProvider ({ "getValue", "forget", "getter", "x3" });
    c->addTokenProvider (p);
    rebuildHere (*c);

    struct Case
    {
        const char* input;
        const char* text;
        bool matches;
    };

    const Case cases[] = {
        { "ge", "getValue", true }, { "GE", "getValue", true }, { "ge", "forget", false },
        { "get", "forget", true },  { "GET", "forget", true },  { "VAL", "getValue", true },
        { "va", "getValue", false }, { "", "forget", true },    { "gtv", "getValue", false },
    };

    for (const auto& k : cases)
        EXPECT_EQ (TokenCollection::Token::matchesText (k.input, k.text), k.matches) << k.input << " / " << k.text;

    EXPECT_TRUE (c->hasMatches ("get", {}, 0));
    EXPECT_TRUE (c->hasMatches ("x3", {}, 0));
    EXPECT_FALSE (c->hasMatches ("zzz", {}, 0));
    // Digit-led input never matches, whatever the tokens are.
    p->setTexts ({ "3d", "3dots" });
    rebuildHere (*c);
    EXPECT_FALSE (c->hasMatches ("3d", {}, 0));
    EXPECT_FALSE (c->hasMatches ("3", {}, 0));

    TokenCollection::Token t ("local");
    t.lineRange = { 10, 20 };
    EXPECT_FALSE (t.matchesInput ("lo", {}, 9));
    EXPECT_TRUE (t.matchesInput ("lo", {}, 10));
    EXPECT_TRUE (t.matchesInput ("lo", {}, 19));
    EXPECT_FALSE (t.matchesInput ("lo", {}, 20));
    t.lineRange = {};
    EXPECT_TRUE (t.matchesInput ("lo", {}, 123456));
}

TEST (CodeEditorTokenCollection, ParameterRangesFollowTheBrackets)
{
    EXPECT_EQ (TokenCollection::Token ("f(a, g(b), c)").getParameterRanges ({}), ranges ({ { 2, 3 }, { 7, 8 }, { 7, 9 }, { 11, 12 } }));
    EXPECT_EQ (TokenCollection::Token ("foo(a, b)").getParameterRanges ({}), ranges ({ { 4, 5 }, { 7, 8 } }));
    EXPECT_EQ (TokenCollection::Token ("x<int>").getParameterRanges ({}), ranges ({ { 2, 5 } }));
    EXPECT_EQ (TokenCollection::Token ("f(a,b)").getParameterRanges ({}), ranges ({ { 2, 3 }, { 4, 5 } }));
    EXPECT_TRUE (TokenCollection::Token ("plain").getParameterRanges ({}).isEmpty());
    EXPECT_TRUE (TokenCollection::Token ("f()").getParameterRanges ({}).isEmpty());
    // Positions are characters, not bytes.
    EXPECT_EQ (TokenCollection::Token (juce::String (juce::CharPointer_UTF8 ("\xc3\xa4(x)"))).getParameterRanges ({}), ranges ({ { 2, 3 } }));
}

TEST (CodeEditorTokenCollection, TwoRequestsBeforeTheThreadRunsRestartItOnce)
{
    /** Holds the thread at the start of run until the test lets it go on. */
    struct GatedCollection : public TokenCollection
    {
        using TokenCollection::TokenCollection;

        void run() override
        {
            if (hold.load())
                gate.wait (20000);

            TokenCollection::run();
        }

        std::atomic<bool> hold { false };
        juce::WaitableEvent gate;
    };

    juce::ReferenceCountedObjectPtr<GatedCollection> c (new GatedCollection ("Test"));
    CountingListener l;
    c->addTokenListener (&l);
    c->addTokenProvider (new TextProvider ({ "one", "two" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return l.ends.load() == 1 && l.rebuilt == 1; }, 10000));
    EXPECT_EQ (l.starts.load(), 1);

    c->hold = true;
    c->requestRebuild();
    EXPECT_TRUE (c->isRebuildPending());
    c->requestRebuild(); // dropped: a restart is pending and run has not begun
    c->hold = false;
    c->gate.signal();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return l.ends.load() == 2 && ! c->isThreadRunning(); }, 10000));
    EXPECT_EQ (l.starts.load(), 2);
    EXPECT_FALSE (c->isRebuildPending());

    // Once run has begun, a request restarts again.
    c->requestRebuild();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return l.ends.load() == 3 && ! c->isThreadRunning(); }, 10000));
    EXPECT_EQ (l.starts.load(), 3);
    c->removeTokenListener (&l);
}

TEST (CodeEditorTokenCollection, QueriesNeverWaitForARunningRebuild)
{
    /** Blocks its collection until released, as a slow provider would. */
    struct SleepingProvider : public TokenCollection::Provider
    {
        void collectTokens (TokenCollection::List& tokens) override
        {
            if (sleepNext.exchange (false))
            {
                entered.signal();
                release.wait (20000);
            }

            for (int i = 0; i < round.load(); ++i)
                tokens.add (new TokenCollection::Token ("token" + juce::String (i)));
        }

        std::atomic<bool> sleepNext { false };
        std::atomic<int> round { 1 };
        juce::WaitableEvent entered, release;
    };

    TokenCollection::Ptr c (new TokenCollection ("Test"));
    CountingListener l;
    c->addTokenListener (&l);
    auto* p = new SleepingProvider();
    c->addTokenProvider (p);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return l.rebuilt == 1 && ! c->isThreadRunning(); }, 10000));
    EXPECT_TRUE (c->hasMatches ("tok", {}, 0));

    p->sleepNext = true;
    p->round = 2;
    c->requestRebuild();
    ASSERT_TRUE (p->entered.wait (10000));

    // The provider sleeps inside the rebuild: every query answers at once.
    EXPECT_FALSE (c->hasMatches ("tok", {}, 0));
    EXPECT_EQ (textsOf (c->copyTokens()), juce::StringArray ({ "token0" }));
    EXPECT_TRUE (c->isDirty());

    p->release.signal();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return l.rebuilt == 2; }, 10000));
    EXPECT_TRUE (c->hasMatches ("tok", {}, 0));
    EXPECT_EQ (c->copyTokens().size(), 2);
    c->removeTokenListener (&l);
}

TEST (CodeEditorTokenCollection, CollectionRunsOnItsThreadAndNotifiesOnTheMessageThread)
{
    TokenCollection::Ptr c (new TokenCollection ("Test"));
    CountingListener l;
    c->addTokenListener (&l);
    auto* p = new TextProvider ({ "a1", "b2" });
    c->addTokenProvider (p);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return l.rebuilt == 1; }, 10000));

    EXPECT_NE (p->collectThread.load(), nullptr);
    EXPECT_NE (p->collectThread.load(), juce::Thread::getCurrentThreadId());
    EXPECT_EQ (l.rebuiltThread, juce::Thread::getCurrentThreadId());
    EXPECT_EQ (c->getThreadName(), "TokenRebuildThread");
    c->removeTokenListener (&l);
}

TEST (CodeEditorTokenCollection, RequestsAndQueriesFromTwoThreadsAtOnce)
{
    // One thread keeps asking for rebuilds with changing texts, the other queries and copies;
    // a restart aborts the running sort. Run it under the thread sanitizer to see the races.
    TokenCollection::Ptr c (new TokenCollection ("Test"));
    auto* p = new TextProvider();
    c->addTokenProvider (p);

    std::atomic<bool> stop { false };
    std::atomic<int> copies { 0 };

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            auto list = c->copyTokens();

            for (int i = 1; i < list.size(); ++i)
                if (list[i - 1] == nullptr || list[i] == nullptr)
                    ADD_FAILURE() << "a null token in a copy";

            juce::ignoreUnused (c->hasMatches ("tok", {}, 0));
            ++copies;
        }
    });

    for (int round = 0; round < 60; ++round)
    {
        juce::StringArray texts;

        for (int i = 0; i < 3000; ++i)
            texts.add ("token" + juce::String ((i * 7919 + round) % 5000));

        p->setTexts (texts);
        c->requestRebuild();
    }

    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! c->isThreadRunning() && ! c->isRebuildPending() && copies.load() > 10; }, 20000));
    stop = true;
    reader.join();

    // The last rebuild runs to its end: the list becomes the last round's, sorted (its result may
    // still be on its way to the message thread when the thread has finished).
    const auto isFinalList = [&]
    {
        auto list = textsOf (c->copyTokens());
        auto sorted = list;
        sorted.sort (false);
        return list.size() == 3000 && list == sorted;
    };

    EXPECT_TRUE (quor::test::pumpUntil (isFinalList, 20000));
}

TEST (CodeEditorTokenCollection, DestroyedDuringALongRebuildWaitsForItsThreadToEnd)
{
    // A rebuild of many providers that each work a while without asking whether to stop: in
    // all it takes far longer than any stop time-out. The collection is destroyed while the
    // first provider works: the rebuild must end at the next provider (never be killed), and
    // no provider may be freed while the thread is still inside it.
    struct Shared
    {
        std::atomic<int> started { 0 }, finished { 0 }, destroyed { 0 }, sawFreed { 0 };
        juce::WaitableEvent firstStarted;
    };

    struct BusyProvider : public TokenCollection::Provider
    {
        explicit BusyProvider (Shared& s) : shared (s) {}
        ~BusyProvider() override { ++shared.destroyed; }

        void collectTokens (TokenCollection::List& tokens) override
        {
            ++shared.started;
            shared.firstStarted.signal();
            const auto end = juce::Time::getMillisecondCounterHiRes() + 300.0;

            // Short sleeps, as reads of files would be: points where a forced kill takes effect.
            while (juce::Time::getMillisecondCounterHiRes() < end)
            {
                if (shared.destroyed.load() > 0)
                    ++shared.sawFreed;

                juce::Thread::sleep (1);
            }

            tokens.add (new TokenCollection::Token ("busy"));
            ++shared.finished;
        }

        Shared& shared;
    };

    constexpr int numProviders = 20; // 6 s of work
    Shared shared;

    {
        juce::ReferenceCountedObjectPtr<TokenCollection> c (new TokenCollection ("Test"));

        c->setUseBackgroundThread (false); // all providers in before the one rebuild starts

        for (int i = 0; i < numProviders; ++i)
            c->addTokenProvider (new BusyProvider (shared));

        c->setUseBackgroundThread (true);
        c->requestRebuild();
        ASSERT_TRUE (shared.firstStarted.wait (20000));
    }

    EXPECT_EQ (shared.destroyed.load(), numProviders);
    EXPECT_EQ (shared.started.load(), shared.finished.load()) << "a provider's work was cut off";
    EXPECT_LT (shared.started.load(), numProviders) << "the stop was not seen between providers";
    EXPECT_EQ (shared.sawFreed.load(), 0);
}

} // namespace mcl
