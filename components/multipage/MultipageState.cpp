#include "components/multipage/MultipageState.h"

#include "components/multipage/BuiltInStyleSheets.h"
#include "components/multipage/DescriptionCheck.h"
#include "components/multipage/PropertyIds.h"
#include "components/multipage/ScriptBridge.h"
#include "tools/platform/ContainedPath.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/ParserTextCheck.h"

namespace quor::multipage
{

namespace
{
juce::String toOneLineJSON (const juce::var& v)
{
    return juce::JSON::toString (v, true, 15);
}

} // namespace

// --- UndoableVarAction -------------------------------------------------------------------------

UndoableVarAction::UndoableVarAction (const juce::var& t, const juce::Identifier& k, const juce::var& nv)
    : kind (nv.isVoid() ? Kind::RemoveProperty : Kind::SetProperty),
      target (t),
      key (k),
      oldValue (t.isObject() ? t.getProperty (k, {}) : juce::var()),
      newValue (nv)
{
}

bool UndoableVarAction::perform()
{
    if (auto* o = target.getDynamicObject())
    {
        if (kind == Kind::SetProperty)
            o->setProperty (key, newValue);
        else
            o->removeProperty (key);
    }

    return true;
}

bool UndoableVarAction::undo()
{
    if (auto* o = target.getDynamicObject())
        o->setProperty (key, oldValue);

    return true;
}

// --- Job -------------------------------------------------------------------------------------

State::Job::Job (State& owner, const juce::var& d) : state (owner), description (d) {}

State::Job::~Job() = default;

juce::Result State::Job::runJob()
{
    auto result = juce::Result::ok();

    try
    {
        result = run();
    }
    catch (const juce::Result& thrown)
    {
        state.logMessage (MessageType::Job, "ERROR: " + thrown.getErrorMessage());
        result = thrown;
    }

    state.repaintDialogsAsync();
    return result;
}

void State::Job::setMessage (const juce::String& newMessage)
{
    if (! reportsProgress)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (messageLock);
        message = newMessage;
    }

    state.eventLogger.sendMessage (juce::sendNotificationAsync, MessageType::Job, newMessage);
    state.repaintDialogsAsync();
}

juce::String State::Job::getMessage() const
{
    const juce::SpinLock::ScopedLockType sl (messageLock);
    return message;
}

void State::Job::setCancelFunction (std::function<void()> f)
{
    const std::lock_guard<std::mutex> sl (cancelLock);
    cancelFunction = std::move (f);
}

void State::Job::cancelWork()
{
    // Called under the lock, so the work cannot clear the function and destroy what it
    // interrupts while it runs.
    const std::lock_guard<std::mutex> sl (cancelLock);

    if (cancelFunction)
        cancelFunction();
}

bool State::Job::matches (const juce::var& elementDescription) const
{
    // Two elements without ids are two different elements: only equal non-empty ids share a job.
    const auto own = description.isObject() ? description[property_ids::ID].toString() : juce::String();
    const auto other = elementDescription.isObject() ? elementDescription[property_ids::ID].toString() : juce::String();
    return own.isNotEmpty() && own == other;
}

// --- State -------------------------------------------------------------------------------------

State::State (const juce::var& description, const juce::File& directory)
    : juce::Thread ("Tasks"), projectDirectory (directory)
{
    // The weak-reference master exists before the job thread can ask for it.
    juce::WeakReference<State> (this);
    globalState = juce::var (new juce::DynamicObject());
    eventLogger.setEnableQueue (true);
    reset (description);
}

State::~State()
{
    close();

    // The script objects may refresh components when released: while the State is whole.
    javascriptEngine.reset();
    masterReference.clear();
}

void State::stopJobThread()
{
    signalThreadShouldExit();

    if (auto job = getCurrentJob())
        job->cancelWork();

    // Wakes a waiting job; a thread that is not running keeps no wake-up signal, which would
    // otherwise cut the first wait of the next run short.
    if (isThreadRunning())
        notify();

    // No time-out: a job that waits for a child process, a download or the message-manager lock
    // sees the exit request and returns; killing it would leave its locks and files behind. A
    // page script the job runs is interrupted, again on every round (a nested call of the
    // script may restart the engine's clock between the interruption and its next step).
    while (isThreadRunning())
    {
        scripts.interruptOn (getThreadId(), javascriptEngine.get());
        waitForThreadToExit (100);
    }
}

void State::reset (const juce::var& description)
{
    stopJobThread();
    logMessage (MessageType::Clear, {});
    close();

    juce::var checkedDescription = description;

    if (auto r = DescriptionCheck::check (description); r.failed())
    {
        logMessage (MessageType::Navigation, r.getErrorMessage());
        checkedDescription = juce::var();
    }

    const auto initial = checkedDescription[property_ids::GlobalState];
    globalState = initial.isObject() ? initial.clone() : juce::var (new juce::DynamicObject());

    assets.clear();
    int numMessages = 0;

    if (auto* list = checkedDescription[property_ids::Assets].getArray())
    {
        for (const auto& entry : *list)
        {
            auto asset = Asset::fromJSON (entry, projectDirectory);

            if (asset->loadError.isNotEmpty() && numMessages++ < maxLoadMessages)
                logMessage (MessageType::FileOperation, asset->loadError);

            assets.add (asset);
        }
    }

    currentPageIndex = 0;

    // An engine made before keeps working on the new values, not on the replaced object.
    if (javascriptEngine != nullptr)
        registerEngineObjects();

    scripts.allowRuns();
}

void State::close()
{
    // A script that runs now (one that closed the dialog through a callback) ends at its next
    // step, and nothing posted for later runs script on this State until it is reset.
    scripts.stop (javascriptEngine.get());
    stopJobThread();

    {
        const juce::ScopedLock sl (jobLock);
        currentJob = nullptr;
        jobs.clear();
        finishedJobs.clear();
    }

    juce::var args[] = { false, globalState };
    callNativeFunction ("onFinish", juce::var::NativeFunctionArgs (juce::var(), args, 2), nullptr);

    for (auto* d : getDialogs())
        d->runFinishCallbackOnMessageThread();

    {
        const juce::ScopedLock sl (callbackLock);
        customCallbacks.clear();
    }

    dialogs.clear();
    temporaryFiles.clear();
}

void State::addJob (Job::Ptr job, bool addFirst)
{
    if (job == nullptr)
        return;

    {
        const juce::ScopedLock sl (jobLock);

        if (finishedJobs.contains (job))
            return;

        if (! jobs.contains (job))
        {
            if (addFirst)
                jobs.insert (0, job);
            else
                jobs.add (job);
        }
    }

    if (! isThreadRunning())
    {
        for (auto* d : getDialogs())
            d->jobsStarted();

        startThread (juce::Thread::Priority::high);
    }
}

void State::run()
{
    // A wake-up left from before this run must not shorten the first job's waits; a stop request
    // is seen through threadShouldExit.
    wait (0);

    for (int i = 0;; ++i)
    {
        Job::Ptr job;

        {
            const juce::ScopedLock sl (jobLock);

            if (i >= jobs.size())
                break;

            job = jobs[i];
            currentJob = job;
        }

        bool alreadyFinished;

        {
            const juce::ScopedLock sl (jobLock);
            alreadyFinished = finishedJobs.contains (job);
        }

        juce::String error;

        if (! alreadyFinished)
        {
            error = job->runJob().getErrorMessage();

            if (threadShouldExit())
            {
                // Stopped: the job is no longer running; the queue stays for a retry.
                const juce::ScopedLock sl (jobLock);
                currentJob = nullptr;
                return;
            }
        }

        {
            const juce::ScopedLock sl (jobLock);

            if (error.isEmpty())
                finishedJobs.addIfNotAlreadyThere (job);

            currentJob = nullptr;
        }

        if (error.isNotEmpty())
        {
            navigateOnFinish = false;
            break;
        }
    }

    {
        const juce::ScopedLock sl (jobLock);
        jobs.clear();
    }

    juce::MessageManager::callAsync ([weak = juce::WeakReference<State> (this)] {
        if (auto* s = weak.get())
            s->onJobsFinished();
    });
}

void State::onJobsFinished()
{
    const bool navigate = navigateOnFinish.load();

    for (auto* d : getDialogs())
        d->jobsFinished (navigate);

    navigateOnFinish = false;
}

void State::repaintDialogsAsync()
{
    juce::MessageManager::callAsync ([weak = juce::WeakReference<State> (this)] {
        if (auto* s = weak.get())
            for (auto* d : s->getDialogs())
                d->repaintDialog();
    });
}

void State::logMessage (MessageType type, const juce::String& text)
{
    eventLogger.sendMessage (isOnMessageThread() ? juce::sendNotificationSync : juce::sendNotificationAsync, type, text);
}

void State::setLogFile (const juce::File& file)
{
    if (logFile != juce::File())
        return;

    logFile = file;
    const auto added = "Added file logger " + file.getFullPathName();
    eventLogger.sendMessage (juce::sendNotificationSync, MessageType::Navigation, added);

    // The header and the line naming the file in one append: a disk that takes only part of
    // them leaves the file as it was.
    appendToLogFile ("Logfile " + juce::Time::getCurrentTime().toISO8601 (true) + "\n\n" + added + "\n");

    eventLogger.addListener (*this, [] (State& s, MessageType, juce::String text) { s.appendToLogFile (text + "\n"); }, false);
}

void State::appendToLogFile (const juce::String& text)
{
    // The dialogs log the failure they show: that line is not for the file that failed (it
    // comes after this call, the log's delivery being under way).
    if (shownLogFileProblem.isNotEmpty() && text == "ERROR: " + shownLogFileProblem + "\n")
        return;

    const auto written = SiblingFileWriter::append (logFile, [&text] (juce::OutputStream& out)
    {
        return out.writeText (text, false, false, nullptr);
    });

    if (written.wasOk())
    {
        shownLogFileProblem = {};
        return;
    }

    const auto problem = "The dialog's log file could not be written: " + SiblingFileWriter::describeFailure (logFile, written.getErrorMessage());

    // Once while the file goes on failing, not once for every line.
    if (problem == shownLogFileProblem)
        return;

    shownLogFileProblem = problem;
    const auto shownBy = getDialogs();

    for (auto* d : shownBy)
        d->showProblem (problem);

    if (shownBy.isEmpty())
        logMessage (MessageType::FileOperation, "ERROR: " + problem);
}

void State::bindCallback (const juce::Identifier& name, const CallbackFunction& f)
{
    const juce::ScopedLock sl (callbackLock);

    if (f)
        customCallbacks[name] = f;
    else
        customCallbacks.erase (name);
}

bool State::hasCallback (const juce::Identifier& name) const
{
    const juce::ScopedLock sl (callbackLock);
    return customCallbacks.find (name) != customCallbacks.end();
}

bool State::callNativeFunction (const juce::Identifier& name, const juce::var::NativeFunctionArgs& args, juce::var* result)
{
    CallbackFunction f;

    {
        const juce::ScopedLock sl (callbackLock);

        if (auto it = customCallbacks.find (name); it != customCallbacks.end())
            f = it->second;
    }

    if (f)
    {
        auto value = f (args);

        if (result != nullptr)
            *result = value;

        return true;
    }

    juce::StringArray texts;

    for (int i = 0; i < args.numArguments; ++i)
        texts.add (toOneLineJSON (args.arguments[i]));

    logMessage (MessageType::Action, "Firing custom callback: " + name.toString() + " - args: " + texts.joinIntoString (", "));
    return false;
}

juce::JavascriptEngine* State::createJavascriptEngine()
{
    if (javascriptEngine == nullptr)
    {
        logMessage (MessageType::Script, "Prepare Javascript execution...");
        javascriptEngine = std::make_unique<juce::JavascriptEngine>();
        registerEngineObjects();
    }

    // Every run holds the message thread (page scripts run on it, a composite task's children
    // under its lock): a script that loops freezes the dialog and keeps it from closing until
    // the engine ends it, with its line and column, after `scripts.timeOut` (JUCE's default is
    // 15 s). Inside a run the runner keeps the outermost run's deadline.
    if (! scripts.isRunning())
        javascriptEngine->maximumExecutionTime = scripts.timeOut;

    return javascriptEngine.get();
}

juce::Result State::runScript (const juce::String& where, const ScriptRunner::Work& work)
{
    return scripts.run (*createJavascriptEngine(), where, work);
}

void State::logScriptFailure (const juce::Result& r)
{
    if (r.failed())
        logMessage (MessageType::Script, "ERROR: " + r.getErrorMessage());
}

void State::registerEngineObjects()
{
    // A new document object on every registration: a reset drops the elements found before.
    javascriptEngine->registerNativeObject ("Console", new LogFunction (*this));
    javascriptEngine->registerNativeObject ("document", new Dom (*this));

    if (auto* o = globalState.getDynamicObject())
        javascriptEngine->registerNativeObject ("state", o);
}

simple_css::StyleSheet::Collection State::loadStyleSheet (const juce::String& name, const juce::String& additionalStyle)
{
    if (name.startsWith ("${"))
    {
        if (auto a = findReferencedAsset (name))
        {
            juce::StringArray problems;
            auto c = a->toStyleSheet (additionalStyle, &problems);

            for (const auto& p : problems)
                logMessage (MessageType::Action, p);

            return c;
        }

        return {}; // the dialog shows why (describeAssetProblem)
    }

    const auto index = getBuiltInStyleSheetNames().indexOf (name);

    if (index >= 0)
        return createBuiltInStyleSheet (index, additionalStyle);

    logMessage (MessageType::Action, "Unknown style sheet: " + name);
    return {};
}

Asset::Ptr State::getAssetForReference (const juce::String& reference) const
{
    const auto id = Asset::getIdFromReference (reference);

    if (id.isEmpty())
        return nullptr;

    for (auto* a : assets)
        if (a->id == id)
            return a;

    return nullptr;
}

Asset::Ptr State::findReferencedAsset (const juce::String& reference)
{
    if (! reference.startsWith ("${"))
        return nullptr;

    const auto id = Asset::getIdFromReference (reference);

    if (id.isEmpty())
    {
        logMessage (MessageType::Action, "Asset reference without closing \"}\": " + reference);
        return nullptr;
    }

    for (auto* a : assets)
        if (a->id == id)
            return a;

    return nullptr;
}

juce::Image State::loadImage (const juce::String& reference)
{
    if (auto a = findReferencedAsset (reference))
        return a->toImage();

    return {};
}

juce::Font State::loadFont (const juce::String& reference)
{
    if (auto a = findReferencedAsset (reference))
        return a->toFont();

    return juce::Font (13.0f);
}

juce::String State::loadText (const juce::String& reference, bool reloadFromFile)
{
    if (reference.isEmpty() || reference == "None")
        return {};

    const auto id = Asset::getIdFromReference (reference);

    if (id.isEmpty() && reference.startsWith ("${"))
        logMessage (MessageType::Action, "Asset reference without closing \"}\": " + reference);

    for (auto* a : assets)
    {
        if (a->type != Asset::Type::Text && a->type != Asset::Type::CSS)
            continue;

        if ((id.isNotEmpty() && a->id == id) || a->filename.endsWith (reference))
        {
            if (reloadFromFile && juce::File::isAbsolutePath (a->filename))
                a->loadFromFile();

            return a->toText();
        }
    }

    return reference;
}

juce::String State::getAssetReferenceList (Asset::Type type) const
{
    juce::String list ("None\n");

    for (auto* a : assets)
        if (a->type == type)
            list << Asset::createReference (a->id) << "\n";

    return list;
}

juce::var State::getAssetsAsVar() const
{
    juce::Array<juce::var> list;

    for (auto* a : assets)
        list.add (a->toJSON (projectDirectory));

    return juce::var (list);
}

Asset::Ptr State::getAsset (const juce::var& elementDescription) const
{
    const auto source = elementDescription.isObject() ? elementDescription[property_ids::Source].toString().trim() : juce::String();
    return getAssetForReference (source);
}

void State::addEventListener (const juce::String& eventType, const juce::var& function)
{
    auto& list = eventListeners[listenerGroup];

    for (const auto& l : list)
        if (l.eventType == eventType && parser_text::equals (l.function, function))
            return;

    list.add ({ eventType, function });
}

void State::removeEventListener (const juce::String& eventType, const juce::var& function)
{
    for (auto& [group, list] : eventListeners)
        for (int i = list.size(); --i >= 0;)
            if (list.getReference (i).eventType == eventType && parser_text::equals (list.getReference (i).function, function))
                list.remove (i);
}

void State::clearEventListeners (const juce::String& group)
{
    listenerGroup = group;
    eventListeners[group].clear();
}

juce::Array<DialogLink*> State::getDialogs() const
{
    juce::Array<DialogLink*> result;

    for (const auto& d : dialogs)
        if (auto* p = d.get())
            result.add (p);

    return result;
}

void State::registerDialog (DialogLink& d)
{
    dialogs.addIfNotAlreadyThere (juce::WeakReference<DialogLink> (&d));
}

void State::unregisterDialog (DialogLink& d)
{
    dialogs.removeAllInstancesOf (juce::WeakReference<DialogLink> (&d));

    for (int i = dialogs.size(); --i >= 0;)
        if (dialogs.getReference (i).get() == nullptr)
            dialogs.remove (i);
}

void State::addOwnFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return;

    const juce::ScopedLock sl (ownFolderLock);
    ownFolders.addIfNotAlreadyThere (folder);
}

juce::Array<juce::File> State::getOwnFolders() const
{
    juce::Array<juce::File> folders { juce::File::getSpecialLocation (juce::File::tempDirectory) };

    if (projectDirectory != juce::File())
        folders.add (projectDirectory);

    const juce::ScopedLock sl (ownFolderLock);
    folders.addArray (ownFolders);
    return folders;
}

juce::String State::checkDeleteTarget (const juce::String& path) const
{
    return checkDeleteTarget (path, getOwnFolders());
}

juce::String State::checkDeleteTarget (const juce::String& path, const juce::Array<juce::File>& ownFolders)
{
    const auto refused = "Refusing to delete " + path;

    // Normalised by text first: "$HOME/sub/.." and "$HOME/." are the home folder itself.
    const auto target = ContainedPath::normaliseAbsolute (path);
    const auto home = ContainedPath::normaliseAbsolute (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName());

    if (target == juce::File() || target.getParentDirectory() == target || target == home || ContainedPath::isBelowByText (home, target))
        return refused;

    // Links followed too: a link to the home folder or to its parent is refused the same way.
    const auto resolved = ResolvedPath::resolve (target);
    const auto resolvedHome = ResolvedPath::resolve (home);

    if (resolved == juce::File() || resolved.getParentDirectory() == resolved || resolved == resolvedHome
        || ContainedPath::isBelowByText (resolvedHome, resolved))
        return refused;

    if (State::isInsideOwnFolders (target, ownFolders, false))
        return {};

    return refused + ": it is outside the dialog's folders";
}

juce::String State::checkWriteTarget (const juce::String& path) const
{
    return checkWriteTarget (path, getOwnFolders());
}

juce::String State::checkWriteTarget (const juce::String& path, const juce::Array<juce::File>& folders)
{
    const auto refused = "Refusing to write " + path;
    const auto target = ContainedPath::normaliseAbsolute (path);

    if (target == juce::File() || target.getParentDirectory() == target)
        return refused;

    if (isInsideOwnFolders (target, folders, true))
        return {};

    return refused + ": it is outside the dialog's folders";
}

bool State::isInsideOwnFolders (const juce::File& target, const juce::Array<juce::File>& folders, bool entryItselfCounts)
{
    const auto home = ContainedPath::normaliseAbsolute (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName());

    for (const auto& folder : folders)
    {
        const auto own = ContainedPath::normaliseAbsolute (folder.getFullPathName());

        if (own == juce::File() || own == home || own.getParentDirectory() == own)
            continue;

        if (ContainedPath::isBelowByText (target, own) && ResolvedPath::isBelow (target, own))
            return true;

        if (entryItselfCounts && target == own)
            return true;
    }

    return false;
}

juce::Array<State::Job::Ptr> State::getJobs() const
{
    const juce::ScopedLock sl (jobLock);
    return jobs;
}

juce::Array<State::Job::Ptr> State::getFinishedJobs() const
{
    const juce::ScopedLock sl (jobLock);
    return finishedJobs;
}

State::Job::Ptr State::getCurrentJob() const
{
    const juce::ScopedLock sl (jobLock);
    return currentJob;
}

} // namespace quor::multipage
