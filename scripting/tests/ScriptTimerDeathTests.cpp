// The script objects that tick on the engine's pooled interface timer, released for the last
// time on another thread than the message thread (a script thread, say) while a tick walks
// the timers: each waits for the walk from its own destructor, before its members go.

#include "ScriptProcessorTestSupport.h"

#include "quor_test/TimerDeathOnAWorker.h"

#include <algorithm>

namespace quor::script_processor_test
{
namespace
{
std::vector<PooledUIUpdater::SimpleTimer*> timersAddedSince (const std::vector<PooledUIUpdater::SimpleTimer*>& before,
                                                            const std::vector<PooledUIUpdater::SimpleTimer*>& now)
{
    std::vector<PooledUIUpdater::SimpleTimer*> added;

    for (auto* t : now)
        if (std::find (before.begin(), before.end(), t) == before.end())
            added.push_back (t);

    return added;
}
} // namespace

TEST (ScriptTimerDeath, EveryScriptTimerReleasedOnAWorkerWaitsForTheTickBeforeItsMembersGo)
{
    struct Case
    {
        const char* name;
        const char* makeHeld; // leaves the object in "held"
    };

    const Case cases[] = {
        { "a transport handler's asynchronous callback",
          "var held = Engine.createTransportHandler(); held.setOnTempoChange(false, function(bpm) {});" },
        { "a cable reference's asynchronous callback",
          "var held = Engine.getGlobalRoutingManager().getCable(\"death\"); held.registerCallback(function(v) {}, false);" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InterfaceScript script ("");
        auto* updater = script.mc.getGlobalUIUpdater();
        ASSERT_NE (updater, nullptr);

        const auto before = updater->getRegisteredTimers();
        ASSERT_TRUE (script.run (c.makeHeld).wasOk());
        const auto added = timersAddedSince (before, updater->getRegisteredTimers());
        ASSERT_EQ (added.size(), 1u);

        // The script lets go; the test's reference is the last one.
        auto held = std::make_shared<juce::var> (script.eval ("held"));
        ASSERT_TRUE (script.run ("held = 0; result__ = 0;").wasOk());
        ASSERT_EQ (held->getObject()->getReferenceCount(), 1);

        EXPECT_EQ (test::destroyOnAWorkerDuringATick (*updater, *added.front(), [held] { *held = juce::var(); }), "");
        EXPECT_EQ (timersAddedSince (before, updater->getRegisteredTimers()).size(), 0u);
    }
}

} // namespace quor::script_processor_test
