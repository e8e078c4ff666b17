#include "components/multipage/ScriptRunner.h"

#include "components/multipage/PropertyIds.h"

namespace quor::multipage
{

namespace
{
double nowMs() { return (double) juce::Time::currentTimeMillis(); }
} // namespace

juce::Result ScriptRunner::run (juce::JavascriptEngine& engine, const juce::String& where, const Work& work)
{
    if (stopped)
        return juce::Result::fail (where + ": " + stoppedText);

    const bool outermost = depth.fetch_add (1) == 0;

    if (outermost)
    {
        deadlineMs = nowMs() + timeOut.inMilliseconds();
        runningThread = juce::Thread::getCurrentThreadId();
    }

    keepDeadline (engine);

    // Leaving the run, also by a thrown native result: the outer run goes on with its own
    // deadline, not the one the nested run's engine call left.
    struct Leave
    {
        ScriptRunner& runner;
        juce::JavascriptEngine& engine;

        ~Leave()
        {
            if (runner.depth.fetch_sub (1) == 1)
                runner.runningThread = nullptr;
            else
                runner.keepDeadline (engine);
        }
    };

    auto result = juce::Result::ok();

    {
        const Leave leave { *this, engine };
        result = work (engine);
    }

    if (result.failed())
        return juce::Result::fail (where + ": " + result.getErrorMessage());

    return result;
}

void ScriptRunner::keepDeadline (juce::JavascriptEngine& engine) const
{
    // JUCE's engine sets its deadline to now + maximumExecutionTime at every call.
    const auto left = juce::jmax (0.0, deadlineMs.load() - nowMs());
    engine.maximumExecutionTime = juce::RelativeTime::milliseconds ((juce::int64) left);

    // A stop that came between the engine's last check and this call holds.
    if (stopped)
        engine.stop();
}

void ScriptRunner::stop (juce::JavascriptEngine* engine)
{
    stopped = true;

    if (engine != nullptr && isRunning())
        engine->stop();
}

void ScriptRunner::interruptOn (juce::Thread::ThreadID thread, juce::JavascriptEngine* engine)
{
    if (engine != nullptr && isRunning() && runningThread.load() == thread)
        engine->stop();
}

juce::String describeScriptElement (const juce::var& d)
{
    const auto type = d[property_ids::Type].toString();
    const auto id = d[property_ids::ID].toString();
    auto text = type.isNotEmpty() ? type : juce::String ("element");

    if (id.isNotEmpty())
        text << " \"" << id << "\"";

    return text;
}

} // namespace quor::multipage
