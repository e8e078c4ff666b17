// The order in which timers and listeners are called, and what a callback may do to the list
// it is called from (remove itself, an earlier or a later one, add one, destroy one), for
// every list that holds them weakly: the pooled updater's timers, a pooled broadcaster's
// listeners and the macro connection listeners. Each registrant lives in a slot of its own, so
// one that is destroyed and made again takes the same address.

#include "AutomationTestSupport.h"

#include "quor_test/ThreadCpuTime.h"
#include "tools/events/PooledUIUpdater.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace quor;

namespace
{
constexpr int numRegistrants = 4; // A, B, C, D

/** One list of registrants, driven the same way whatever holds it. */
struct Caller
{
    virtual ~Caller() = default;
    virtual void add (int i) = 0;
    virtual void remove (int i) = 0;
    virtual void destroy (int i) = 0; // gone without removing itself
    virtual void make (int i) = 0;    // a new registrant in the slot of a destroyed one
    virtual const void* addressOf (int i) const = 0;
    virtual void dispatch() = 0;

    void heardFrom (int i)
    {
        heard += (char) ('A' + i);

        if (onCall)
            onCall (i);
    }

    std::string heard;
    std::function<void (int)> onCall;
};

struct TimerCaller : Caller
{
    struct Timer : PooledUIUpdater::SimpleTimer
    {
        Timer (PooledUIUpdater& u, Caller& c, int i) : SimpleTimer (&u, false), caller (c), index (i) {}
        void timerCallback() override { caller.heardFrom (index); }
        Caller& caller;
        const int index;
    };

    TimerCaller()
    {
        updater.stopTimer(); // ticks only when the test calls it
        for (int i = 0; i < numRegistrants; ++i)
            make (i);
    }

    void add (int i) override { timers[(size_t) i]->start(); }
    void remove (int i) override { timers[(size_t) i]->stop(); }
    void destroy (int i) override { timers[(size_t) i].reset(); }
    void make (int i) override { timers[(size_t) i].emplace (updater, *this, i); }
    const void* addressOf (int i) const override { return &*timers[(size_t) i]; }
    void dispatch() override { updater.timerCallback(); }

    PooledUIUpdater updater;
    std::array<std::optional<Timer>, numRegistrants> timers;
};

struct PooledListenerCaller : Caller
{
    struct Listener : PooledUIUpdater::Listener
    {
        Listener (Caller& c, int i) : caller (c), index (i) {}
        void onPooledChange (PooledUIUpdater::Broadcaster*) override { caller.heardFrom (index); }
        Caller& caller;
        const int index;
    };

    PooledListenerCaller()
    {
        updater.stopTimer();
        broadcaster.setHandler (&updater);

        for (int i = 0; i < numRegistrants; ++i)
            make (i);
    }

    void add (int i) override { broadcaster.addPooledListener (&*listeners[(size_t) i]); }
    void remove (int i) override { broadcaster.removePooledListener (&*listeners[(size_t) i]); }
    void destroy (int i) override { listeners[(size_t) i].reset(); }
    void make (int i) override { listeners[(size_t) i].emplace (*this, i); }
    const void* addressOf (int i) const override { return &*listeners[(size_t) i]; }

    void dispatch() override
    {
        broadcaster.sendPooledChangeMessage();
        updater.timerCallback();
    }

    PooledUIUpdater updater;
    PooledUIUpdater::Broadcaster broadcaster;
    std::array<std::optional<Listener>, numRegistrants> listeners;
};

struct MacroListenerCaller : Caller
{
    struct Listener : MacroControlBroadcaster::MacroConnectionListener
    {
        Listener (Caller& c, int i) : caller (c), index (i) {}
        void onMacroConnectionChange (int, Processor*, int, bool) override { caller.heardFrom (index); }
        Caller& caller;
        const int index;
    };

    MacroListenerCaller()
    {
        for (int i = 0; i < numRegistrants; ++i)
            make (i);
    }

    void add (int i) override { f.root->addMacroConnectionListener (&*listeners[(size_t) i]); }
    void remove (int i) override { f.root->removeMacroConnectionListener (&*listeners[(size_t) i]); }
    void destroy (int i) override { listeners[(size_t) i].reset(); }
    void make (int i) override { listeners[(size_t) i].emplace (*this, i); }
    const void* addressOf (int i) const override { return &*listeners[(size_t) i]; }
    void dispatch() override { f.root->sendConnectionChange (0, f.gain, 0, true, dispatch::DispatchType::sync); }

    test::AutomationFixture f;
    std::array<std::optional<Listener>, numRegistrants> listeners;
};

/** What registrant `by` does while it is called in the first dispatch. */
enum class Action { none, removeOther, addOther, destroyOther, removeAndAddOther,
                    replaceOther,              // removes it, destroys it, adds a new one at its address
                    replaceOtherWithoutRemoving }; // the same, but the old one never removes itself

struct OrderCase
{
    const char* name;
    const char* registrations; // letters in the order they are added; "-X" removes X
    int by;                    // the registrant that acts (-1: none)
    Action action;
    int other;
    const char* first;  // heard in the first dispatch
    const char* second; // and in the next one
    bool onEveryCall = false; // acts each time it is called, not only the first time
};

// A dispatch that calls this many registrants is taken to run for ever.
constexpr size_t maxCallsPerDispatch = 64;

const OrderCase orderCases[] = {
    { "in the order they were added", "ABC", -1, Action::none, 0, "ABC", "ABC" },
    { "added twice keeps its first place", "ABAC", -1, Action::none, 0, "ABC", "ABC" },
    { "removed and added again goes last", "ABC-AA", -1, Action::none, 0, "BCA", "BCA" },
    { "removing itself", "ABC", 1, Action::removeOther, 1, "ABC", "AC" },
    { "removing an earlier one skips no other", "ABC", 1, Action::removeOther, 0, "ABC", "BC" },
    { "removing a later one", "ABC", 0, Action::removeOther, 2, "AB", "AB" },
    { "adding one, called in the same dispatch", "ABC", 1, Action::addOther, 3, "ABCD", "ABCD" },
    { "destroying a later one", "ABC", 0, Action::destroyOther, 1, "AC", "AC" },
    { "removing and adding a later one moves it last", "ABC", 0, Action::removeAndAddOther, 1, "ACB", "ACB" },
    { "removing and adding itself on every call ends the dispatch", "ABC", 1, Action::removeAndAddOther, 1, "ABC", "ACB", true },
    { "the last one removing and adding itself ends the dispatch", "ABC", 2, Action::removeAndAddOther, 2, "ABC", "ABC", true },
    // A new registrant was never called, whatever the address it took.
    { "replacing an earlier one: the new one is called last", "ABC", 1, Action::replaceOther, 0, "ABCA", "BCA" },
    { "replacing a later one: the new one is called last", "ABC", 0, Action::replaceOther, 1, "ACB", "ACB" },
    { "replacing an earlier one that never removes itself", "ABC", 1, Action::replaceOtherWithoutRemoving, 0, "ABCA", "BCA" },
};

template <typename CallerType>
void runOrderCases (const char* callerName)
{
    for (const auto& c : orderCases)
    {
        SCOPED_TRACE (std::string (callerName) + ": " + c.name);
        CallerType caller;

        for (const char* r = c.registrations; *r != 0; ++r)
        {
            if (*r == '-')
                caller.remove (*++r - 'A');
            else
                caller.add (*r - 'A');
        }

        bool acted = false;
        caller.onCall = [&] (int i)
        {
            if (i != c.by || (acted && ! c.onEveryCall) || caller.heard.size() > maxCallsPerDispatch)
                return;

            acted = true;

            switch (c.action)
            {
                case Action::removeOther:       caller.remove (c.other); break;
                case Action::addOther:          caller.add (c.other); break;
                case Action::destroyOther:      caller.destroy (c.other); break;
                case Action::removeAndAddOther: caller.remove (c.other); caller.add (c.other); break;
                case Action::replaceOther:
                case Action::replaceOtherWithoutRemoving:
                {
                    const auto* const oldAddress = caller.addressOf (c.other);

                    if (c.action == Action::replaceOther)
                        caller.remove (c.other);

                    caller.destroy (c.other);
                    caller.make (c.other);
                    ASSERT_EQ (caller.addressOf (c.other), oldAddress) << "the new registrant must reuse the slot";
                    caller.add (c.other);
                    break;
                }
                case Action::none:              break;
            }
        };

        caller.dispatch();
        EXPECT_EQ (caller.heard, c.first);

        caller.heard.clear();
        caller.dispatch();
        EXPECT_EQ (caller.heard, c.second);
    }
}
} // namespace

TEST (RegistrationOrder, EveryWeakListKeepsItsOrderWhileItsCallbacksChangeIt)
{
    runOrderCases<TimerCaller> ("pooled updater timers");
    runOrderCases<PooledListenerCaller> ("pooled broadcaster listeners");
    runOrderCases<MacroListenerCaller> ("macro connection listeners");
}

TEST (RegistrationOrder, EachRegistrationAndRemovalTakesTheSameTimeHoweverManyThereAre)
{
    struct Registrant : PooledUIUpdater::SimpleTimer,
                        PooledUIUpdater::Listener,
                        MacroControlBroadcaster::MacroConnectionListener
    {
        explicit Registrant (PooledUIUpdater& u) : SimpleTimer (&u, false) {}
        void timerCallback() override {}
        void onPooledChange (PooledUIUpdater::Broadcaster*) override {}
        void onMacroConnectionChange (int, Processor*, int, bool) override {}
    };

    test::AutomationFixture f;

    // The thread time of n registrants joining every list and leaving it again in the
    // order a torn-down interface leaves (the first first).
    const auto cycle = [&f] (int n)
    {
        PooledUIUpdater updater;
        updater.stopTimer();
        PooledUIUpdater::Broadcaster broadcaster;
        std::vector<std::unique_ptr<Registrant>> all;

        for (int i = 0; i < n; ++i)
            all.push_back (std::make_unique<Registrant> (updater));

        const auto seconds = test::threadSecondsFor ([&]
        {
            for (auto& r : all)
            {
                r->start();
                broadcaster.addPooledListener (r.get());
                f.root->addMacroConnectionListener (r.get());
            }

            for (auto& r : all)
            {
                r->stop();
                broadcaster.removePooledListener (r.get());
                f.root->removeMacroConnectionListener (r.get());
            }
        });

        EXPECT_EQ (updater.getNumRegisteredTimers(), 0);
        EXPECT_EQ (broadcaster.getNumPooledListeners(), 0);
        return seconds;
    };

    // Five times as many take five times as long when each call is constant; a walk of the
    // list per call makes it 25 times. The two sizes take turns and each keeps its best of
    // five, so a busy spell of the machine meets both alike; the line lies between the two
    // growths, twice under the walk's.
    const auto growth = test::growthOfLeast ([&] { return cycle (4000); }, [&] { return cycle (20000); }, 5);
    EXPECT_LT (growth, 12.5) << "20,000 registrants against 4,000";
}
