#include "components/multipage/factory/SimpleTasks.h"

#include "components/multipage/AssetProblems.h"
#include "components/multipage/factory/BoundedChildProcess.h"
#include "components/multipage/PropertyIds.h"
#include "tools/platform/ContainedPath.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor::multipage::factory
{

namespace
{

/** Waits on the job thread's wake-up event (a stop request wakes it); a plain sleep elsewhere. */
void waitOnJobThread (int milliseconds)
{
    if (auto* t = juce::Thread::getCurrentThread())
        t->wait (milliseconds);
    else
        juce::Thread::sleep (milliseconds);
}

bool shouldExit() { return juce::Thread::currentThreadShouldExit(); }

/** The last component of a path written with either separator. */
juce::String lastPathComponent (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}
} // namespace

//==============================================================================
const juce::String DummyWait::lostConnectionText = "**Lost connection**.  \nPlease ensure that your internet connection is stable and click the retry button to resume the download process.";

DummyWait::DummyWait (Dialog& d, int width, const juce::var& object) : BackgroundTask (d, width, object)
{
    getJob().jobFunction = &DummyWait::work;
}

juce::Result DummyWait::work (WaitJob& job)
{
    auto n = (int) job.description[property_ids::NumTodo];
    auto w = (int) job.description[property_ids::WaitTime];
    const auto f = (int) job.description[property_ids::FailIndex];

    if (n == 0)
        n = 100;

    if (w < 4)
        w = 30;

    for (int i = 0; i < n; ++i)
    {
        if (shouldExit())
            return juce::Result::fail ("aborted");

        job.getProgress() = (double) i / (double) juce::jmax (n - 1, 1);
        waitOnJobThread (w);

        if (f != 0 && i == f)
            return job.abort (lostConnectionText);
    }

    return juce::Result::ok();
}

//==============================================================================
LambdaTask::LambdaTask (Dialog& d, int width, const juce::var& object) : BackgroundTask (d, width, object)
{
    getJob().jobFunction = &LambdaTask::work;
}

juce::Result LambdaTask::work (WaitJob& job)
{
    const auto f = job.description[property_ids::Function];
    auto& state = job.state;
    juce::var::NativeFunction callable;

    if (f.isMethod())
    {
        callable = f.getNativeFunction();
    }
    else
    {
        const auto name = f.toString();
        callable = [&state, name] (const juce::var::NativeFunctionArgs& args) {
            juce::var result;
            state.callNativeFunction (name, args, &result);
            return result;
        };
    }

    if (! callable)
    {
        job.setMessage ("Empty lambda, simulating...");

        for (int i = 0; i < 30; ++i)
        {
            job.getProgress() = (double) i / 30.0;
            waitOnJobThread (50);
        }

        job.getProgress() = 1.0;
        job.setMessage ("Done");
        return juce::Result::ok();
    }

    const auto id = job.description[property_ids::ID].toString();
    state.logMessage (MessageType::Action, "Call lambda " + id);

    const juce::var::NativeFunctionArgs args (state.globalState, nullptr, 0);
    const auto value = callable (args);

    if (! value.isUndefined() && id.isNotEmpty())
        if (auto* o = state.globalState.getDynamicObject())
            o->setProperty (id, value);

    return juce::Result::ok();
}

//==============================================================================
CoallascatedTask::CoallascatedTask (Dialog& d, int width, const juce::var& object) : BackgroundTask (d, width, object)
{
    if (auto* o = description.getDynamicObject(); o != nullptr && ! description[property_ids::Children].isArray())
        o->setProperty (property_ids::Children, juce::var (juce::Array<juce::var>()));

    Factory registry;

    if (auto* children = description[property_ids::Children].getArray())
    {
        for (const auto& c : *children)
        {
            auto info = registry.create (c);

            if (info == nullptr)
                continue;

            auto element = info->create (d, width);

            if (auto* action = dynamic_cast<Action*> (element.get()))
            {
                childActions.add (action);
                addFlexChild (*action);
                setChildVisibility (*action, { false, true, false });
                ownedChildren.add (element.release());
            }
        }
    }

    getJob().jobFunction = &CoallascatedTask::work;
}

CoallascatedTask::~CoallascatedTask()
{
    childActions.clear();
    ownedChildren.clear();
}

juce::Result CoallascatedTask::work (WaitJob& job)
{
    struct Child
    {
        juce::WeakReference<Action> action;
        juce::var description;
        WaitJob::JobFunction jobFunction;
        bool isBackground = false;
    };

    juce::Array<Child> children;

    {
        // The children are message-thread elements: their settings are copied under its lock.
        const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

        if (! mml.lockWasGained())
            return juce::Result::fail ("aborted");

        auto* task = dynamic_cast<CoallascatedTask*> (job.getTask());

        if (task == nullptr)
            return juce::Result::fail ("The task is not shown");

        for (auto* a : task->childActions)
        {
            Child c;
            c.action = a;
            c.description = a->getDescription();

            if (auto* b = dynamic_cast<BackgroundTask*> (a))
            {
                c.isBackground = true;
                c.jobFunction = b->getJob().jobFunction;
            }

            children.add (c);
        }
    }

    auto& state = job.state;
    const auto n = children.size();

    for (int i = 0; i < n; ++i)
    {
        if (shouldExit())
            return juce::Result::fail ("aborted");

        const auto& c = children.getReference (i);
        job.getProgress() = (double) i / (double) n;
        job.setMessage (c.description[property_ids::Text].toString());

        const auto id = c.description[property_ids::ID].toString();
        bool runs = true;

        if (id.isNotEmpty())
        {
            if (auto* o = state.globalState.getDynamicObject(); o != nullptr && o->hasProperty (id))
                runs = (bool) o->getProperty (id) != (bool) c.description[property_ids::SkipIfTrue];
        }

        if (! runs)
        {
            state.logMessage (MessageType::Action, "Skip child action " + id);
            continue;
        }

        state.logMessage (MessageType::Action, "Perform child action " + id);

        if (c.isBackground)
        {
            if (! c.jobFunction)
                continue;

            // The child works in a job of its own description, silenced: its progress and
            // messages go nowhere, and its state values land under its own "ID".
            WaitJob::Ptr childJob (new WaitJob (state, c.description));
            childJob->reportsProgress = false;
            auto r = juce::Result::ok();

            try
            {
                r = c.jobFunction (*childJob);
            }
            catch (const juce::Result& thrown)
            {
                r = thrown;
            }

            if (r.failed())
                return r;
        }
        else
        {
            const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

            if (! mml.lockWasGained())
                return juce::Result::fail ("aborted");

            // An immediate child's result is not used: its failure is in the log already (the
            // child's "ERROR: " line), and the next child runs.
            if (auto* a = c.action.get())
                a->perform();
        }
    }

    // A stop that came during the last child (a closed dialog) never reports done.
    if (shouldExit())
        return juce::Result::fail ("aborted");

    job.setMessage ("Done");
    return juce::Result::ok();
}

//==============================================================================
CommandLineTask::CommandLineTask (Dialog& d, int width, const juce::var& object) : BackgroundTask (d, width, object)
{
    if (auto* o = description.getDynamicObject(); o != nullptr && ! o->hasProperty (property_ids::Code))
        o->setProperty (property_ids::Code, "");

    getJob().jobFunction = &CommandLineTask::work;
}

juce::Result CommandLineTask::work (WaitJob& job)
{
    const auto code = job.description[property_ids::Code].toString();

    if (code.trim().isEmpty())
        return juce::Result::fail ("Command is empty");

    const auto words = BoundedChildProcess::splitCommandLine (code);

    if (words.isEmpty())
        return juce::Result::fail ("Command is empty");

    // Every command line the dialog runs is logged before it starts.
    job.state.logMessage (MessageType::Action, "Run command line: " + code);

    const auto outcome = BoundedChildProcess::run (words, BoundedChildProcess::defaultMaxOutputBytes, &shouldExit);

    if (! outcome.started)
        return juce::Result::fail ("command wasn't found");

    if (outcome.endedProcesses > 0)
        job.state.logMessage (MessageType::Action, outcome.stopped
                                                       ? "Stopped the command line: ended " + juce::String (outcome.endedProcesses) + " processes"
                                                       : "The command line exited: ended " + juce::String (outcome.endedProcesses) + " processes it left running");

    if (outcome.stopped)
        return juce::Result::fail ("aborted");

    auto output = outcome.output;

    if (outcome.truncated)
        output << "\n(output cut after " << juce::String ((int) (BoundedChildProcess::defaultMaxOutputBytes >> 10)) << " kB)";

    job.state.logMessage (MessageType::Action, output);

    if (outcome.exitCode != 0)
        return juce::Result::fail (output.isNotEmpty() ? output : "Exit code " + juce::String (outcome.exitCode));

    return juce::Result::ok();
}

//==============================================================================
CopyAsset::CopyAsset (Dialog& d, int width, const juce::var& object) : BackgroundTask (d, width, object)
{
    getJob().jobFunction = &CopyAsset::work;
}

juce::Result CopyAsset::work (WaitJob& job)
{
    auto asset = job.state.getAsset (job.description);

    if (asset == nullptr)
        return juce::Result::fail ("Can't find asset");

    // A file that was not loaded, or bytes that are not what the asset claims to be (audio that
    // no reader takes among them), are refused before a file is written.
    if (auto problem = describeAssetProblem (*asset, asset->type); problem.isNotEmpty())
        return juce::Result::fail (problem);

    // A full path keeps only its last part; anything else is a name below the target, which the
    // path check below holds there ("~/x" included: JUCE would read it as a home folder).
    const auto fileName = asset->filename.startsWithChar ('/') ? lastPathComponent (asset->filename) : asset->filename;
    const auto d = job.getFileProperty (property_ids::Target);

    if (d == juce::File())
        throw juce::Result::fail ("No target directory specified");

    if (const auto refusal = job.state.checkWriteTarget (d.getFullPathName()); refusal.isNotEmpty())
        throw juce::Result::fail (refusal);

    if (! d.createDirectory())
        throw juce::Result::fail ("Can't create directory " + d.getFullPathName());

    // The asset's name comes from the dialog's file: it must stay inside the target.
    juce::String problem;
    const auto t = ContainedPath::getWriteTarget (d, fileName, problem);

    if (t == juce::File())
        throw juce::Result::fail (problem);

    job.state.addOwnFolder (d);
    job.state.logMessage (MessageType::FileOperation, "Trying to write asset " + asset->id + " to " + t.getFullPathName());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto& progress = job.getProgress();

    if (! asset->writeToFile (t, [&progress] (double p) { progress = p; }))
        throw juce::Result::fail ("Write error: " + t.getFullPathName());

    // A quick write still shows a progress run of about one second.
    if (juce::Time::getMillisecondCounterHiRes() - start < 500.0)
    {
        job.getProgress() = 0.0;

        for (int i = 0; i < 100; ++i)
        {
            waitOnJobThread (10);
            job.getProgress() = (double) i / 100.0;
        }

        job.getProgress() = 1.0;
    }

    job.state.logMessage (MessageType::FileOperation, "... Done");
    return juce::Result::ok();
}

//==============================================================================
CopySiblingFile::CopySiblingFile (Dialog& d, int width, const juce::var& object) : BackgroundTask (d, width, object)
{
    getJob().jobFunction = &CopySiblingFile::work;
}

juce::Result CopySiblingFile::work (WaitJob& job)
{
    const auto s = job.getFileProperty (property_ids::Source);
    const auto d = job.getFileProperty (property_ids::Target);

    if (d != juce::File())
        if (const auto refusal = job.state.checkWriteTarget (d.getFullPathName()); refusal.isNotEmpty())
            return juce::Result::fail (refusal);

    if (d == juce::File())
        return juce::Result::fail ("Target is not a directory");

    if (! d.isDirectory())
        return juce::Result::fail ("Target is not a directory: " + d.getFullPathName());

    if (s == juce::File() || ! s.exists())
        return juce::Result::fail ("Can't find source file " + (s == juce::File() ? juce::String() : s.getFullPathName()));

    job.state.addOwnFolder (d);

    if (s.existsAsFile())
    {
        // The copy is saved through a link at its name: one that leads out of the dialog's
        // folders is refused as the folder would be.
        const auto copyTarget = d.getChildFile (s.getFileName());

        if (const auto refusal = job.state.checkWriteTarget (copyTarget.getFullPathName()); refusal.isNotEmpty())
            return juce::Result::fail (refusal);

        // Through a sibling whose write is checked: JUCE's copyFileTo removes the target first and
        // does not look at what its writes did, so a disk that filled up half way left a cut copy.
        if (const auto r = SiblingFileWriter::copy (s, copyTarget); r.failed())
            return juce::Result::fail ("Can't copy file to target: " + SiblingFileWriter::describeFailure (copyTarget, r.getErrorMessage()));

        return juce::Result::ok();
    }

    const auto copied = copyFolder (s, d.getChildFile (lastPathComponent (s.getFullPathName())), shouldExit,
                                    [&job] (const juce::String& m) { job.state.logMessage (MessageType::FileOperation, m); });

    if (copied.failed())
        return copied;

    for (int i = 0; i < 30; ++i)
    {
        if (shouldExit())
            return juce::Result::fail ("aborted");

        job.getProgress() = (double) i / 30.0;
        waitOnJobThread (30);
    }

    return juce::Result::ok();
}

juce::Result CopySiblingFile::copyFolder (const juce::File& source, const juce::File& target, const std::function<bool()>& shouldStop,
                                          const std::function<void (const juce::String&)>& log)
{
    return SiblingFileWriter::copyFolder (source, target, shouldStop, log);
}

} // namespace quor::multipage::factory
