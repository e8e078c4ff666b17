#include "components/multipage/factory/BackgroundTask.h"

#include "components/multipage/PropertyIds.h"

namespace quor::multipage::factory
{

namespace
{

Dialog* firstDialog (State& s)
{
    const auto dialogs = s.getDialogs();
    return dialogs.isEmpty() ? nullptr : dynamic_cast<Dialog*> (dialogs.getFirst());
}

const Dialog::PageBase::VisibilityRecord shownRecord { true, false, false };
const Dialog::PageBase::VisibilityRecord hiddenRecord { false, true, false };
} // namespace

//==============================================================================
BackgroundTask::WaitJob::WaitJob (State& s, const juce::var& d) : State::Job (s, d) {}

BackgroundTask* BackgroundTask::WaitJob::getTask() const
{
    if (auto* d = firstDialog (state))
        return dynamic_cast<BackgroundTask*> (d->findPageBaseForInfoObject (description));

    return nullptr;
}

juce::String BackgroundTask::WaitJob::expandProperty (const juce::Identifier& id) const
{
    return Dialog::PageBase::expandVariables (state.globalState, description[id].toString());
}

juce::File BackgroundTask::WaitJob::getFileProperty (const juce::Identifier& id) const
{
    const auto text = expandProperty (id);
    return text.isNotEmpty() && juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}

juce::URL BackgroundTask::WaitJob::getURLProperty() const
{
    const auto text = expandProperty (property_ids::Source);
    return juce::URL::isProbablyAWebsiteURL (text) ? juce::URL (text) : juce::URL();
}

void BackgroundTask::WaitJob::setStateValue (const juce::var& value)
{
    const auto id = description[property_ids::ID].toString();

    if (id.isNotEmpty())
        if (auto* o = state.globalState.getDynamicObject())
            o->setProperty (id, value);
}

void BackgroundTask::WaitJob::markElementsAsync (bool succeeded, const juce::String& message)
{
    auto* info = description.getDynamicObject();

    for (auto* link : state.getDialogs())
    {
        juce::WeakReference<Dialog> dialog (dynamic_cast<Dialog*> (link));
        juce::DynamicObject::Ptr object (info);

        juce::MessageManager::callAsync ([dialog, object, succeeded, message] {
            auto* d = dialog.get();

            if (d == nullptr)
                return;

            auto* task = dynamic_cast<BackgroundTask*> (d->findPageBaseForInfoObject (juce::var (object.get())));

            if (task == nullptr)
                return;

            if (succeeded)
            {
                task->finished = true;
                task->showButtons (false, false);
                return;
            }

            task->finished = false;
            d->setCurrentErrorElement (task);

            // One popup with the latest message: a popup still open from an earlier failure is closed first.
            if (task->getOpenPopup() != nullptr)
                task->toggleHelpPopup ({});

            task->toggleHelpPopup (message);
            task->showButtons (true, false);
        });
    }
}

juce::Result BackgroundTask::WaitJob::abort (const juce::String& message)
{
    failed = true;
    abortedInThisRun = true;
    state.logMessage (MessageType::Job, "ERROR: " + message);
    markElementsAsync (false, message);
    return juce::Result::fail (message);
}

juce::Result BackgroundTask::WaitJob::run()
{
    abortedInThisRun = false;

    if (auto* d = firstDialog (state))
    {
        // The element is read under the message-thread lock: it lives on the message thread.
        juce::String descriptionText, idText;
        bool skip = false, found = false;
        juce::WeakReference<BackgroundTask> task;

        {
            const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

            if (! mml.lockWasGained())
                return juce::Result::fail ("aborted");

            if (auto* t = getTask())
            {
                found = true;
                task = t;
                descriptionText = t->getActionDescription();
                idText = t->getElementId().toString();

                if (t->getTriggerType() != TriggerType::OnCall)
                    skip = ! (bool) t->readValue (true);
            }
        }

        juce::ignoreUnused (d);

        if (found)
        {
            if (skip)
            {
                state.logMessage (MessageType::Action, "skip deactivated background task: " + descriptionText + " (" + idText + " == false)");
                return juce::Result::ok();
            }

            state.logMessage (MessageType::Action, "Background task: " + descriptionText);

            juce::MessageManager::callAsync ([task] {
                if (auto* t = task.get())
                    t->showButtons (false, true);
            });
        }
    }

    auto result = juce::Result::ok();

    if (! jobFunction)
    {
        result = juce::Result::fail ("This task has nothing to do");
    }
    else
    {
        try
        {
            result = jobFunction (*this);
        }
        catch (const juce::Result& thrown)
        {
            result = thrown.failed() ? thrown : juce::Result::fail ("Unknown error");
        }
    }

    if (result.failed())
    {
        // A work function that failed through abort() has logged and shown its failure already.
        if (abortedInThisRun)
            return result;

        return abort (result.getErrorMessage());
    }

    markElementsAsync (true, {});
    progress = 1.0;
    return juce::Result::ok();
}

//==============================================================================
BackgroundTask::BackgroundTask (Dialog& d, int width, const juce::var& object)
    : Action (d, width, object),
      retryButton ("retry", nullptr, d),
      stopButton ("stop", nullptr, d)
{
    if (auto existing = d.getJob (description))
    {
        job = dynamic_cast<WaitJob*> (existing.get());

        if (job != nullptr && d.getState() != nullptr)
            finished = d.getState()->getFinishedJobs().contains (existing);
    }

    if (job == nullptr)
    {
        jassert (d.getState() != nullptr);
        job = new WaitJob (*d.getState(), description);
    }

    shownProgress = job->progress.load();
    progressBar = std::make_unique<juce::ProgressBar> (shownProgress);

    if (const auto emptyText = description[property_ids::EmptyText].toString(); emptyText.isNotEmpty())
        setBarText (emptyText);

    retryButton.onClick = [this] { retry(); };
    stopButton.onClick = [this] { stop(); };

    labelText = description[property_ids::Text].toString();
    label = addTextElement ({ ".label" }, labelText);

    if (labelText.isEmpty())
        setChildVisibility (*label, hiddenRecord);

    addFlexChild (*progressBar);
    addFlexChild (retryButton);
    addFlexChild (stopButton);

    if (job->failed)
    {
        setChildVisibility (retryButton, shownRecord);
        setChildVisibility (stopButton, hiddenRecord);
        d.setCurrentErrorElement (this);
    }
    else
    {
        setChildVisibility (retryButton, hiddenRecord);
        const auto running = d.getState() != nullptr && d.getState()->getCurrentJob().get() == job.get();
        setChildVisibility (stopButton, running ? shownRecord : hiddenRecord);
    }

    setDefaultStyleText ("display: flex; width: 100%; height: auto; gap: 10px;");
    Helpers::writeDefaultStyle (*progressBar, "flex-grow: 1; height: 32px;");
    Helpers::writeClassSelectors (&retryButton, { simple_css::Selector (".retry-button") }, false);
    Helpers::writeClassSelectors (&stopButton, { simple_css::Selector (".stop-button") }, false);

    setSize (width, 0);
    startTimerHz (30);
}

BackgroundTask::~BackgroundTask()
{
    stopTimer();
    masterReference.clear();
}

void BackgroundTask::setBarText (const juce::String& text)
{
    if (progressText == text)
        return;

    progressText = text;
    progressBar->setTextToDisplay (text);
}

void BackgroundTask::timerCallback()
{
    const auto p = job->progress.load();

    if (p != shownProgress)
    {
        shownProgress = p;
        progressBar->repaint();
    }

    if (const auto m = job->getMessage(); m.isNotEmpty() && active)
        setBarText (m);
}

void BackgroundTask::showButtons (bool showRetry, bool showStop)
{
    setChildVisibility (retryButton, showRetry ? shownRecord : hiddenRecord);
    setChildVisibility (stopButton, showStop ? shownRecord : hiddenRecord);
    refreshVisibilityAndLayout();
}

void BackgroundTask::refreshContent()
{
    actionCallback = [] (Action& a, const juce::var&) {
        auto& t = static_cast<BackgroundTask&> (a);
        auto* s = t.ownerDialog.getState();

        if (t.finished || s == nullptr || s->getCurrentJob().get() == t.job.get())
            return juce::Result::ok();

        s->addJob (t.job.get(), false);
        return juce::Result::ok();
    };

    updateShapeButtonColours (stopButton);
    Action::refreshContent();
}

juce::Result BackgroundTask::checkState (const juce::var& globalState)
{
    return Action::checkState (globalState);
}

bool BackgroundTask::hasPendingJob() const
{
    return triggerType == TriggerType::OnSubmit && ! finished && active;
}

void BackgroundTask::setActive (bool shouldBeActive)
{
    active = shouldBeActive;

    if (! active)
        setBarText ("This step is inactive");

    if (label != nullptr)
        label->setEnabled (active);

    progressBar->setEnabled (active);
}

void BackgroundTask::paint (juce::Graphics& g)
{
    FlexboxComponent::paint (g);

    if (const auto m = job->getMessage(); m.isNotEmpty() && active)
        setBarText (m);
}

void BackgroundTask::resized()
{
    updateShapeButtonColours (retryButton);
    updateShapeButtonColours (stopButton);
    FlexboxComponent::resized();
}

void BackgroundTask::retry()
{
    finished = false;
    job->failed = false;

    if (auto* s = ownerDialog.getState())
        s->addJob (job.get(), true);

    ownerDialog.setCurrentErrorElement (nullptr);
    showButtons (false, true);
}

void BackgroundTask::stop()
{
    auto* s = ownerDialog.getState();

    if (s == nullptr)
        return;

    s->stopJobThread();
    job->abort ("This action was cancelled by the user");

    // The thread ended without its own end-of-queue step: give the dialogs their buttons back,
    // without moving on.
    s->navigateOnFinish = false;
    s->onJobsFinished();
}

} // namespace quor::multipage::factory
