#pragma once

#include "scripting/api_objects/InterfaceApiRegistration.h"
#include "scripting/api_objects/ScriptApiHost.h"
#include "scripting/processors/AudioCallbackStops.h"
#include "scripting/processors/FrontInterfaceContent.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ScriptBaseMidiProcessor.h"
#include "tools/events/LockfreeAsyncUpdater.h"
#include "tools/events/LockfreeQueue.h"

#include <array>

namespace quor
{

/** The MIDI processor whose behaviour is a script (type "ScriptProcessor"). Every event of
    its chain reaches the callbacks "onNoteOn", "onNoteOff", "onController" (also pitch bend,
    aftertouch and program change) and "onTimer" (timer events of its slot) on the audio
    thread; "onControl" answers its interface controls; "onInit" builds the interface.

    Deferred mode: the audio thread only copies each event into a 512-event lock-free queue;
    the message thread drains it every 30 ms into high-priority tasks of the script thread
    pool, where the callbacks run read-only. A full queue drops events, counts them and the
    next drain reports the number on the console (no silently lost note-offs).

    Callback errors land in the last result and on the console; while the result holds an
    error, onTimer does not run. On the audio thread the callbacks get the script effects'
    budget (audioCallbackBudgetSeconds of the thread's processor time) and end with a fixed
    report: a callback that fails is stopped until the next compile, one that passes its
    budget stops every callback until then (AudioCallbackStops), and the message thread
    writes each such stop once. Elsewhere (deferred mode, the message-thread timer) each
    distinct error text is written once per compile, at most maxConsoleErrors of them. The
    audio thread never blocks on the result: it stores it only when the result lock is free.

    Interface: the content holder's content is the engine's "Content" global. A compile
    keeps the control values, drops the content's script objects, opens creation, replaces
    the engine, runs onInit, closes creation and restores the values. The controls are the
    attributes (by index) and the "UIData" saved with the processor.

    API: by default apiObjectRegistration registers the interface API objects (Engine,
    Synth, Message ...) with the owner synth (the nearest synth above it) and keeps them;
    eventHook points Message at the current event. Every event of the chain reaches the
    Synth object's key and pedal tracking; all-notes-off reaches Message's callback. Script
    objects can be created from the engine's registration until onInit ends.
*/
class JavascriptMidiProcessor : public ScriptBaseMidiProcessor,
                                public JavascriptProcessor,
                                public ScriptApiHost,
                                private juce::Timer
{
public:
    enum Callback
    {
        onInit = 0,
        onNoteOn,
        onNoteOff,
        onController,
        onTimer,
        onControl,
        numCallbacks
    };

    static constexpr int deferredQueueCapacity = 512;
    static constexpr double callbackTimeoutSeconds = 5.0;
    static constexpr double audioCallbackBudgetSeconds = QuorJavascriptEngine::audioThreadBudgetSeconds;
    static constexpr int maxConsoleErrors = 32;

    JavascriptMidiProcessor (MainController* mc, const juce::String& id);
    ~JavascriptMidiProcessor() override;

    static juce::Identifier getClassType() { return "ScriptProcessor"; }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override { return "Script Processor"; }
    juce::String getDescription() const override { return "MIDI Processor that allows scripting."; }
    juce::Path getSymbol() const override;

    //==============================================================================
    // Processor

    void processQuorEvent (QuorEvent& e) override;
    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    //==============================================================================
    // JavascriptProcessor

    SnippetDocument* getSnippet (int index) override;
    const SnippetDocument* getSnippet (int index) const override;
    int getNumSnippets() const override { return numCallbacks; }
    void registerApiObjects (QuorJavascriptEngine& engine) override;

    //==============================================================================
    // ProcessorWithScriptingContent

    ScriptFunctionCaller* getCurrentScriptEngine() override { return getScriptEngine(); }
    bool addScriptJob (TaskType type, TaskFunction task) override;
    CallingThread getCallingThread() const override;

    /** While the controller asks for it (MainController::ScopedInPlaceScriptCallbacks). */
    bool shouldRunCallbacksInPlace() const override;
    juce::CriticalSection& getScriptLock() const override;
    int getControlCallbackSlot() const override { return onControl; }
    bool isControlCallbackActive() const override { return onControlActive.load(); }
    void reportCallbackResult (const juce::Result& r) override;

    /** Soft errors of the API objects go to the controller's console (and the debug log). */
    void writeSoftError (const juce::String& text) override;
    juce::String getIdForPresets() const override { return getId(); }
    juce::ValueTree getPresetTree() const override { return {}; }
    juce::File getPresetFolder() const override { return getScriptFolder(); }
    void setIsFrontInterface (bool shouldBe) override;
    UserPresetHandler* getCustomPresetModel() const override;

    // Content hooks of the compile cycle and persistence
    juce::ValueTree exportContentValues() override;
    juce::Result restoreContentValues (const juce::ValueTree& values) override;
    void prepareContentForRebuild() override;
    void finishContentConstruction() override;
    void registerContent (QuorJavascriptEngine& engine) override;

    /** The attributes of an interface processor are its controls: after a compilation its
        dispatch source gets one attribute slot per control. */
    void onCompiled() override;
    void restoreInterfaceData (const juce::ValueTree& contentProperties) override;
    juce::ValueTree getInterfaceDataToSave() const override;

    // ScriptApiHost
    bool objectsCanBeCreated() const override { return inOnInit.load(); }
    const QuorEvent* getCurrentMidiEvent() const override { return currentEvent; }
    void setCompileProgress (double progress) override { compileProgress.store (progress); }
    double getCompileProgress() const noexcept { return compileProgress.load(); }

    /** The nearest ModulatorSynth above this processor; null outside a synth. */
    Processor* getOwnerSynth() const;

    /** Registers the interface API objects into the engine and keeps them, then
        "Libraries" (a DSP library loader of the core factory); the default
        apiObjectRegistration. */
    void registerInterfaceObjects (QuorJavascriptEngine& engine);

    /** The objects of the last registration. Replaced only while the audio is suspended. */
    const InterfaceApiObjects& getApiObjects() const noexcept { return apiObjects; }

    // ScriptBaseMidiProcessor: the controls of the content, by index
    float getControlValue (int index) const override { return getComponentValue (index); }
    void setControlValue (int index, float value) override { setComponentValue (index, value); }
    float getControlDefaultValue (int index) const override;

    //==============================================================================
    // Own operations

    void deferCallbacks (bool shouldDefer);
    bool isDeferred() const noexcept { return deferred.load(); }

    /** The message-thread timer of deferred mode, which runs onTimer (any thread but the
        audio thread). A period below 1 ms stops it. */
    void startDeferredTimer (int milliseconds);
    void stopDeferredTimer() { stopTimer(); }
    bool isDeferredTimerRunning() const { return isTimerRunning(); }

    /** The period in milliseconds; 0 when stopped. */
    int getDeferredTimerInterval() const { return isTimerRunning() ? getTimerInterval() : 0; }

    void addToFront (bool shouldBeFront) { setIsFrontInterface (shouldBeFront); }
    bool isFront() const noexcept { return front.load(); }

    /** Runs onTimer when the processor is not bypassed, the snippet is active and the last
        result is ok; onAudioThread: as the other audio-side callbacks (see the class comment). */
    void runTimerCallback (bool onAudioThread);

    /** True after an audio-side callback passed its budget, until the next compile. */
    bool areAudioCallbacksStopped() const noexcept { return audioStops.isTimedOut(); }

    /** Whether the audio-side callback may still run in this compile. */
    bool mayRunAudioCallback (int index) const noexcept { return audioStops.mayRun (index); }

    /** Events dropped by the deferred queue since the last drain. */
    int getNumDroppedDeferredEvents() const noexcept { return executioner.numDropped.load(); }

    /** Drains the deferred queue now (the message thread's 30 ms pass; public for tests). */
    void drainDeferredEvents() { executioner.handleAsyncUpdate(); }

    using ApiRegistration = std::function<void (JavascriptMidiProcessor&, QuorJavascriptEngine&)>;

    /** Registers the API objects into each new engine; empty: only the content hook runs. */
    ApiRegistration apiObjectRegistration;

    /** Tells the API's Message object the event (null after it) and whether it may change it. */
    std::function<void (QuorEvent* event, bool writable)> eventHook;

private:
    struct DeferredExecutioner : public LockfreeAsyncUpdater
    {
        explicit DeferredExecutioner (JavascriptMidiProcessor& p) : processor (p) {}
        void handleAsyncUpdate() override;

        JavascriptMidiProcessor& processor;
        LockfreeQueue<QuorEvent> queue { deferredQueueCapacity };
        std::atomic<int> numDropped { 0 };
    };

    void timerCallback() override;
    void runWithEvent (QuorEvent& e, bool writable);
    void runScriptCallbacks (QuorEvent& e, bool onAudioThread);
    void runCallback (int index, bool onAudioThread);

    /** Off the audio thread: the last result, and the text on the console once per compile. */
    void reportCallbackError (const juce::Result& r);
    juce::Result runDeferredCallbacks (const QuorEvent& e);
    void storeCallbackResult (const juce::Result& r);

    DeferredExecutioner executioner { *this };
    std::array<std::unique_ptr<SnippetDocument>, numCallbacks> snippets;
    std::atomic<bool> front { false };

    // Handed to the user-preset handler while this is the front interface (weakly held there).
    FrontInterfaceContent presetContent { *this };
    std::atomic<bool> deferred { false };

    // Written by the compile job, read on every thread by the control dispatch.
    std::atomic<bool> onControlActive { false };

    // From the engine's registration until onInit ended (compile job), read by the API objects.
    std::atomic<bool> inOnInit { false };
    std::atomic<double> compileProgress { 0.0 };
    InterfaceApiObjects apiObjects;

    AudioCallbackStops audioStops;

    // The error texts written off the audio thread since the last compile.
    juce::CriticalSection consoleErrorLock;
    juce::StringArray consoleErrors;
    bool consoleErrorsCapped = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptMidiProcessor)
};

} // namespace quor
