/*
 * Feeds MIDI events to script callbacks, either in place on the audio thread or, when deferred,
 * through a queue that is emptied by an async update and turned into jobs for the script thread
 * pool. Both routes meet in runWithEvent, which shows the event to the script's message object
 * while the callbacks run, and in runCallback, which picks time limit and error handling by
 * thread. registerApiObjects raises the onInit flag and finishContentConstruction lowers it, so a
 * compilation has to pass through both. The rest ties the script's content to presets and to
 * saving.
 */
#include "scripting/processors/JavascriptMidiProcessor.h"

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ProcessorTree.h"
#include "scripting/api_objects/DspFactory.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ScriptContentHooks.h"
#include "scripting/processors/ScriptModuleBase.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

JavascriptMidiProcessor::JavascriptMidiProcessor (MainController* mc, const juce::String& id)
    : ScriptBaseMidiProcessor (mc, id),
      JavascriptProcessor (mc),
      audioStops (mc,
                  [this] (int index)
                  {
                      // Looked up at call time, because the snippets are created in the
                      // constructor body, after this member has been initialised.
                      const auto* s = getSnippet (index);
                      return s != nullptr ? s->getCallbackName().toString() : juce::String();
                  },
                  [this] (const juce::String& text)
                  {
                      // The first error stays as the last result; later ones are written out but
                      // don't replace it.
                      if (isLastResultOk())
                          setLastResult (juce::Result::fail (text));

                      writeSoftError (text);
                  })
{
    snippets[onInit] = std::make_unique<SnippetDocument> ("onInit");
    snippets[onNoteOn] = std::make_unique<SnippetDocument> ("onNoteOn");
    snippets[onNoteOff] = std::make_unique<SnippetDocument> ("onNoteOff");
    snippets[onController] = std::make_unique<SnippetDocument> ("onController");
    snippets[onControl] = std::make_unique<SnippetDocument> ("onControl", "number value");
    snippets[onTimer] = std::make_unique<SnippetDocument> ("onTimer");

    for (auto name : { "contentShown", "onInitOpen", "onNoteOnOpen", "onNoteOffOpen", "onControllerOpen",
                       "onTimerOpen", "onControlOpen", "externalPopupShown" })
        editorStateIdentifiers.add (name);

    setEditorState (juce::Identifier ("contentShown"), true);
    setEditorState (juce::Identifier ("onInitOpen"), true);

    createContent();

    apiObjectRegistration = [] (JavascriptMidiProcessor& p, QuorJavascriptEngine& engine) { p.registerInterfaceObjects (engine); };

    // Points the script's message object at the event being handled. A null event clears it, which
    // happens when runWithEvent ends and there was no outer event. Deferred events are shown
    // read-only.
    eventHook = [this] (QuorEvent* e, bool writable)
    {
        auto* message = apiObjects.message.get();

        // There is no message object until the API objects have been registered.
        if (message == nullptr)
            return;

        if (e == nullptr)
            message->clearCurrentEvent();
        else if (writable)
            message->setCurrentEvent (*e);
        else
            message->setCurrentEventReadOnly (*e);
    };
}

JavascriptMidiProcessor::~JavascriptMidiProcessor()
{
    // First: abort a running script and wait for the script lock, so that no task of this
    // processor runs while its members go away.
    cleanupEngine();
    stopTimer();
    // Events still waiting in the queue are discarded, not run.
    executioner.cancelPendingUpdate();
    masterReference.clear();
    apiObjects = {};
}

Processor* JavascriptMidiProcessor::getOwnerSynth() const
{
    // The nearest synth above this processor by its parent links (the member lookup, which
    // returns a synth or null).
    return findParentProcessor (true);
}

void JavascriptMidiProcessor::registerInterfaceObjects (QuorJavascriptEngine& engine)
{
    // The old engine is gone (the compile replaced it first): the old objects can go too.
    apiObjects = registerInterfaceApiObjects (engine, *this, getOwnerSynth());
    engine.registerNativeObject (DspFactory::LibraryLoader::scriptName, juce::var (new DspFactory::LibraryLoader (this)));
}

juce::Path JavascriptMidiProcessor::getSymbol() const
{
    return ScriptModuleBase::getScriptModuleSymbol();
}

// Gives null for an index outside the callbacks. runCallback uses the result unchecked, so it may
// be called only with values of the callback enum.
JavascriptProcessor::SnippetDocument* JavascriptMidiProcessor::getSnippet (int index)
{
    return juce::isPositiveAndBelow (index, (int) numCallbacks) ? snippets[(size_t) index].get() : nullptr;
}

const JavascriptProcessor::SnippetDocument* JavascriptMidiProcessor::getSnippet (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numCallbacks) ? snippets[(size_t) index].get() : nullptr;
}

void JavascriptMidiProcessor::registerApiObjects (QuorJavascriptEngine& engine)
{
    front.store (false); // only a compilation that makes the content the front interface sets it
    inOnInit.store (true);

    if (apiObjectRegistration)
        apiObjectRegistration (*this, engine);
}

bool JavascriptMidiProcessor::addScriptJob (TaskType type, TaskFunction task)
{
    return ScriptContentHooks::addScriptJob (*this, type, task);
}

bool JavascriptMidiProcessor::shouldRunCallbacksInPlace() const
{
    return getMainControllerOfScript()->areScriptCallbacksInPlace();
}

ProcessorWithScriptingContent::CallingThread JavascriptMidiProcessor::getCallingThread() const
{
    return ScriptContentHooks::getCallingThread (*this);
}

juce::CriticalSection& JavascriptMidiProcessor::getScriptLock() const
{
    return getMainControllerOfScript()->getScriptLock();
}

void JavascriptMidiProcessor::reportCallbackResult (const juce::Result& r)
{
    ProcessorWithScriptingContent::reportCallbackResult (r);
    // A success is stored as well and so replaces an earlier error.
    setLastResult (r);

    if (r.failed())
        getMainControllerOfScript()->getConsoleHandler().writeToConsole (getId() + ": " + r.getErrorMessage(), 1, this);
}

void JavascriptMidiProcessor::writeSoftError (const juce::String& text)
{
    ScriptBaseMidiProcessor::writeSoftError (text);
    getMainControllerOfScript()->getConsoleHandler().writeToConsole (getId() + ": " + text, 1, this);
}

void JavascriptMidiProcessor::setIsFrontInterface (bool shouldBe)
{
    ProcessorWithScriptingContent::setIsFrontInterface (shouldBe);
    front.store (shouldBe);

    if (auto* mc = getMainController())
    {
        // The handler holds a pointer to a member of this processor. It is taken back only if it
        // is still ours: when another processor has become the front interface in the meantime,
        // its registration has to stay.
        auto& presets = mc->getUserPresetHandler();

        if (shouldBe)
            presets.setInterfaceContent (&presetContent);
        else if (presets.getInterfaceContent() == &presetContent)
            presets.setInterfaceContent (nullptr);
    }
}

UserPresetHandler* JavascriptMidiProcessor::getCustomPresetModel() const
{
    auto* mc = getMainController();

    // Only the front interface can have a custom model; other scripts get null even while the
    // handler uses one.
    if (! isFront() || mc == nullptr || ! mc->getUserPresetHandler().isUsingCustomDataModel())
        return nullptr;

    return &mc->getUserPresetHandler();
}

float JavascriptMidiProcessor::getControlDefaultValue (int index) const
{
    auto* c = getScriptingContent();

    if (c == nullptr)
        return 0.0f;

    // Held over both the lookup and the property read, so that the list can't change between them.
    ReadWriteSpinLock::ScopedReadLock sl (c->getComponentListLock());

    if (auto* component = c->getComponentAt (index))
        return (float) parser_text::toDouble (component->getPropertyValue ("defaultValue"));

    return 0.0f;
}

//==============================================================================
// Content hooks

juce::ValueTree JavascriptMidiProcessor::exportContentValues()
{
    return ScriptContentHooks::exportContentValues (*this);
}

void JavascriptMidiProcessor::prepareContentForRebuild()
{
    ScriptContentHooks::prepareContentForRebuild (*this, *this);
}

void JavascriptMidiProcessor::registerContent (QuorJavascriptEngine& engine)
{
    ScriptContentHooks::registerContent (*this, engine);
}

void JavascriptMidiProcessor::finishContentConstruction()
{
    if (auto* c = getScriptingContent())
        c->endInitialization();

    inOnInit.store (false);

    // Renewed each time the content is finished, so filling or emptying onControl takes effect
    // with the next compilation.
    onControlActive.store (! getSnippet (onControl)->isSnippetEmpty());
}

juce::Result JavascriptMidiProcessor::restoreContentValues (const juce::ValueTree&)
{
    // The holder keeps the values (prepareContentForRebuild chose them).
    return restoreControlValuesAfterCompile();
}

void JavascriptMidiProcessor::restoreInterfaceData (const juce::ValueTree& contentProperties)
{
    // The base gets the tree first, whether or not there is content to take it, since
    // getInterfaceDataToSave starts from the base's data.
    JavascriptProcessor::restoreInterfaceData (contentProperties);

    auto* c = getScriptingContent();

    if (c == nullptr || ! contentProperties.isValid())
        return;

    // A refusal is reported and doesn't stop the loading.
    const auto r = c->setContentPropertyTree (contentProperties, true);

    if (r.failed())
        reportError (getId() + ": \"UIData\" is refused: " + r.getErrorMessage());
}

juce::ValueTree JavascriptMidiProcessor::getInterfaceDataToSave() const
{
    // The content's live properties replace the "Desktop" entry read at the last restore.
    auto data = JavascriptProcessor::getInterfaceDataToSave().createCopy();
    auto* c = getScriptingContent();

    // Without live properties the data goes back as the base has it, its "Desktop" entry included.
    if (c == nullptr || c->getContentProperties().getNumChildren() == 0)
        return data;

    if (! data.isValid())
        data = juce::ValueTree ("UIData");

    auto properties = c->copyContentProperties();
    properties.setProperty ("DeviceType", "Desktop", nullptr);

    // An existing "Desktop" entry is replaced in its place: at index 1 of three it stays at index
    // 1. If there is none, the lookup gives an invalid tree and indexOf gives -1; the removal then
    // does nothing and addChild appends.
    const auto old = data.getChildWithProperty ("DeviceType", "Desktop");
    const auto index = data.indexOf (old);
    data.removeChild (old, nullptr);
    data.addChild (properties, index, nullptr);
    return data;
}

//==============================================================================
// Persistence

juce::ValueTree JavascriptMidiProcessor::saveToValueTree() const
{
    auto v = MidiProcessor::saveToValueTree();

    // The content's control values (the content holder's hook), then the script.
    auto values = const_cast<JavascriptMidiProcessor*> (this)->exportContentValues();

    if (values.isValid())
        v.appendChild (values, nullptr);

    saveScript (v);
    return v;
}

void JavascriptMidiProcessor::loadFromValueTree (const juce::ValueTree& v)
{
    restoreScript (v);
    MidiProcessor::loadFromValueTree (v);
}

//==============================================================================
// Events

void JavascriptMidiProcessor::processQuorEvent (QuorEvent& e)
{
    // Lock-free atomics; the objects are replaced only by a compile, with the audio suspended.
    if (auto* synth = apiObjects.synth.get())
    {
        // Tracked ahead of the deferred branch, so the key and pedal state follows the incoming
        // events even when their callbacks run later.
        synth->trackPressedKeys (e);
        synth->trackSustainPedal (e);
    }

    if (deferred.load())
    {
        // The queue takes a copy and e itself is not altered, so a full queue costs the script an
        // event but not the audio stream. Drops are only counted here; handleAsyncUpdate writes
        // the message.
        if (! executioner.queue.push (e))
            executioner.numDropped.fetch_add (1);

        executioner.triggerAsyncUpdate();
        return;
    }

    // Before the first compilation events pass untouched.
    if (getNumCompilations() == 0 || getScriptEngine() == nullptr)
        return;

    runWithEvent (e, true);
}

void JavascriptMidiProcessor::onCompiled()
{
    // Stops and console limits belong to the script just replaced. Clearing them lets a corrected
    // callback run again and lets a known error text be printed once more.
    audioStops.clear();

    {
        const juce::ScopedLock sl (consoleErrorLock);
        consoleErrors.clear();
        consoleErrorsCapped = false;
    }

    // The slots follow the components that the new script has made.
    updateParameterSlots (countContentComponents());
}

void JavascriptMidiProcessor::runWithEvent (QuorEvent& e, bool writable)
{
    // Kept so that a run started inside another one gives the outer event back when it ends. Where
    // there was no outer event this is null, and the hook clears the message object.
    auto* previous = currentEvent;
    currentEvent = &e;

    if (eventHook)
        eventHook (&e, writable);

    // The writable flag doubles as the thread flag: an event can be changed only while it is
    // handled in place on the audio thread.
    runScriptCallbacks (e, writable);

    if (eventHook)
        eventHook (previous, writable);

    currentEvent = previous;
}

void JavascriptMidiProcessor::runCallback (int index, bool onAudioThread)
{
    // An empty callback also leaves the last result alone, so it can't wipe out another callback's
    // error.
    if (getSnippet (index)->isSnippetEmpty())
        return;

    if (onAudioThread)
    {
        // Decided from the failures recorded below, separately for each callback; onCompiled
        // clears them.
        if (! audioStops.mayRun (index))
            return;

        // Set before each run, because the audio path and the other path share one engine but have
        // different limits.
        getScriptEngine()->setCallbackTimeout (audioCallbackBudgetSeconds);
        // Tells a skipped run from a failed and a clean one. A clean run resets the last result
        // only when no callback is stopped: while onNoteOn is stopped, a working onNoteOff doesn't
        // hide its error.
        QuorJavascriptEngine::AudioRunReport report;
        getScriptEngine()->executeCallbackOnAudioThread (index, report);

        // Another thread held the engine (a transport function's first call): the event
        // passes as it came, and the engine counted the run for that thread to report.
        if (report.skipped)
            return;

        // While a callback is stopped the last result keeps its error.
        if (report.kind != QuorJavascriptEngine::AudioRunReport::Kind::none)
            audioStops.record (index, report);
        else if (! isLastResultOk() && ! audioStops.hasAnyStop())
            trySetLastResult (juce::Result::ok());

        return;
    }

    getScriptEngine()->setCallbackTimeout (callbackTimeoutSeconds);
    auto r = juce::Result::ok();
    getScriptEngine()->executeCallback (index, &r);

    // The last result is written after a success only if it held an error, which saves the call
    // when nothing has changed.
    if (r.failed())
        reportCallbackError (r);
    else if (! isLastResultOk())
        trySetLastResult (r);
}

// Stores each failure as the last result but prints each text once per compilation. With a limit
// of three, the errors A, A, B, C, D print A, B, C and then the closing notice in place of D;
// after that nothing more is printed until onCompiled resets the list.
void JavascriptMidiProcessor::reportCallbackError (const juce::Result& r)
{
    setLastResult (r);
    // Filled under the lock and written after it is released, so the console isn't called with
    // consoleErrorLock held.
    juce::String line;

    {
        const juce::ScopedLock sl (consoleErrorLock);
        const auto text = r.getErrorMessage();

        if (consoleErrors.contains (text) || consoleErrorsCapped)
            return;

        if (consoleErrors.size() < maxConsoleErrors)
        {
            consoleErrors.add (text);
            line = text;
        }
        else
        {
            consoleErrorsCapped = true;
            line = "further callback errors are not shown until the script is compiled again";
        }
    }

    writeSoftError (line);
}

void JavascriptMidiProcessor::runScriptCallbacks (QuorEvent& e, bool onAudioThread)
{
    using T = QuorEvent::Type;

    // This type runs no script callback; the message object is told and the event is done.
    if (e.getType() == T::AllNotesOff)
    {
        if (auto* message = apiObjects.message.get())
            message->onAllNotesOff();

        return;
    }

    switch (e.getType())
    {
        case T::NoteOn: runCallback (onNoteOn, onAudioThread); break;
        case T::NoteOff: runCallback (onNoteOff, onAudioThread); break;

        // These four types share one callback, so the script has to tell them apart itself.
        case T::Controller:
        case T::PitchBend:
        case T::Aftertouch:
        case T::ProgramChange:
            runCallback (onController, onAudioThread);
            break;

        case T::TimerEvent:
            // A timer event carries its timer's index in the channel field. With a timer index of
            // 2, only events on channel 2 run onTimer here; others are left for their own
            // processor.
            if (! e.isIgnored() && e.getChannel() == getTimerIndex())
            {
                runTimerCallback (onAudioThread);
                // Marked as handled, so that the ignore check above turns it away if it is met
                // again.
                e.ignoreEvent (true);
            }
            break;

        default:
            break;
    }
}

void JavascriptMidiProcessor::runTimerCallback (bool onAudioThread)
{
    // The engine is checked here because timerCallback gets here without passing the check in
    // processQuorEvent.
    if (isBypassed() || getSnippet (onTimer)->isSnippetEmpty() || getScriptEngine() == nullptr)
        return;

    // After a failing callback onTimer stays silent until another callback or a compilation succeeds.
    if (isLastResultOk())
        runCallback (onTimer, onAudioThread);
}

void JavascriptMidiProcessor::timerCallback()
{
    // This timer doesn't fire on the audio thread, so the script lock keeps it apart from other
    // users of the engine. Passing false then selects the longer time limit and full error texts.
    LockHelpers::ScopedTypeLock sl (*getMainControllerOfScript(), LockHelpers::ScriptLock);
    runTimerCallback (false);
}

void JavascriptMidiProcessor::startDeferredTimer (int milliseconds)
{
    // startTimer would raise a value below 1 to 1 ms, so 0 and negative values need this test in
    // order to stop the timer.
    if (milliseconds >= 1)
        startTimer (milliseconds);
    else
        stopTimer();
}

// Switching the mode off stops the deferred timer but doesn't empty the queue: events already in
// it are still handled by the pending update.
void JavascriptMidiProcessor::deferCallbacks (bool shouldDefer)
{
    deferred.store (shouldDefer);

    if (! shouldDefer)
        stopTimer();
}

void JavascriptMidiProcessor::DeferredExecutioner::handleAsyncUpdate()
{
    auto* mc = processor.getMainControllerOfScript();

    // exchange reads and clears the count in one step, so an event dropped in between is counted
    // for the next message instead of being lost.
    if (const auto dropped = numDropped.exchange (0); dropped > 0)
        mc->getConsoleHandler().writeToConsole (processor.getId() + ": " + juce::String (dropped)
                                                    + " deferred MIDI events were dropped (the queue was full)",
                                                1, &processor);

    QuorEvent e;

    // Several triggers can collapse into one update, so the whole queue has to be emptied each
    // time.
    while (queue.pop (e))
    {
        // Sorted out here and not on entry, so such events take up room in the queue but start no
        // job.
        if (e.isIgnored() || e.isArtificial())
            continue;

        // The job captures its own copy of e, because the next pop overwrites the local one,
        // possibly before the job has run.
        mc->getJavascriptThreadPool().addJob (JavascriptThreadPool::Task::HighPriorityCallback, &processor,
                                              [e] (JavascriptProcessor* p)
                                              {
                                                  // The cast back holds because the processor given to
                                                  // addJob above is of this type.
                                                  return static_cast<JavascriptMidiProcessor*> (p)->runDeferredCallbacks (e);
                                              });
    }
}

juce::Result JavascriptMidiProcessor::runDeferredCallbacks (const QuorEvent& e)
{
    // The deferred branch of processQuorEvent returns before its own test of these two, so they
    // are tested here, when the job runs.
    if (getScriptEngine() == nullptr || getNumCompilations() == 0)
        return juce::Result::ok();

    // Read-only: the script's changes never reach the audio stream.
    auto copy = e;
    runWithEvent (copy, false);
    return getLastErrorMessage();
}

} // namespace quor
