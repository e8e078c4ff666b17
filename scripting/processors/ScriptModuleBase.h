#pragma once

#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting/processors/AudioCallbackStops.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/events/PooledUIUpdater.h"

#include <atomic>

namespace quor
{

class Processor;
class ModulatorSynth;
namespace ScriptingApi { class Engine; }

/** What the six script modules that carry audio share (the script synthesiser, the master
    and polyphonic script effects, the envelope, time-variant and voice-start script
    modulators): the script processor with its networks, the interface content, and:

    - the services the content holder asks for (engine, script lock, thread kinds, the
      pool) and its compile hooks (control values kept over a recompile, creation opened
      and closed around onInit);
    - attribute routing: attribute index i (after the family base's own k attributes)
      goes to the script's controls or to a network's parameters by the module's rule:
      ForwardedHandler (effects, synthesiser): value and id follow the active (or debugged)
      network's parameter handler while it forwards its controls, else the controls; index
      of id and count follow the network whenever one exists. Network (envelope,
      time-variant): everything follows the network once one exists. Content (voice-start):
      always the controls. A network parameter past the root's reads 0 and ignores writes.
      Ids, indexes and counts all use attribute indexes (offset k).
    - audio-side callbacks: a snippet runs only when it has code, its budget is 50 ms of the
      audio thread's processor time (a busy machine does not stop a fast script), and a
      callback that timed out stops every audio-side callback of the module until the next
      compile (a script loop must never hold the audio thread for the engine's default
      seconds); an error stops the callback that failed and the callbacks that need an OK
      result, until the next compile. Either way the audio thread only fills a fixed record
      (AudioCallbackStops) and queues it on the global pooled updater: the message thread
      forms the located text, sets the last result and writes the text to the console, once
      per callback and compile. Nothing on that path allocates or locks but the error's own
      exception, raised once where the interpreter found it;
    - buffers for scripts (ScopedBufferReference): they refer to the block's memory for
      one call and to nothing afterwards, so a buffer a script kept never reaches freed or
      reused audio memory;
    - state: the family base's tree, then the control values, the script and the networks;
      restored as networks, script, control values.

    Threads: the audio-side calls run on the audio thread and neither lock nor allocate on
    their normal path nor on a time-out; the content hooks run in the compile job
    (scripting thread, audio suspended); state on the message or loading thread.
*/
/** The callbacks of a script module that has no audio callback of its own (the envelope,
    the polyphonic effect, the synthesiser): the script's onInit and onControl. */
struct InitAndControlCallbacks
{
    enum Callback
    {
        onInit = 0,
        onControl,
        numCallbacks
    };
};

class ScriptModuleBase : public JavascriptProcessor,
                         public ProcessorWithScriptingContent
{
public:
    enum class ParameterRule
    {
        ForwardedHandler,
        Network,
        Content
    };

    static constexpr double audioCallbackTimeoutSeconds = QuorJavascriptEngine::audioThreadBudgetSeconds;

    /** controlSlot: the snippet index of "onControl"; numOwnAttributes: k. */
    ScriptModuleBase (MainController* mc, int controlSlot, int numOwnAttributes, ParameterRule rule);
    ~ScriptModuleBase() override;

    //==============================================================================
    // Content holder services

    ScriptFunctionCaller* getCurrentScriptEngine() override { return getScriptEngine(); }
    bool addScriptJob (TaskType type, TaskFunction task) override;
    CallingThread getCallingThread() const override;
    bool shouldRunCallbacksInPlace() const override;
    juce::CriticalSection& getScriptLock() const override;
    int getControlCallbackSlot() const override { return controlCallbackSlot; }
    bool isControlCallbackActive() const override { return onControlActive.load(); }
    void reportCallbackResult (const juce::Result& r) override;
    void writeSoftError (const juce::String& text) override;
    juce::String getIdForPresets() const override;

    // Compile hooks
    juce::ValueTree exportContentValues() override;
    juce::Result restoreContentValues (const juce::ValueTree& values) override;
    void prepareContentForRebuild() override;
    void finishContentConstruction() override;
    void registerContent (QuorJavascriptEngine& engine) override;

    //==============================================================================
    // Snippets (made by the module's constructor in callback order) and compilation

    SnippetDocument* getSnippet (int index) override;
    const SnippetDocument* getSnippet (int index) const override;
    int getNumSnippets() const override { return snippets.size(); }

    /** Clears the time-out stop and prepares the module again with its stored settings, so
        networks and the script's own prepare callback see them. */
    void onCompiled() override;

    /** Creates Engine and registers it, Console, Settings, FileSystem, Threads and
        "Libraries" (the set of the synthesiser and the effects); gives the Engine. */
    ScriptingApi::Engine* registerEngineAndSystemObjects (QuorJavascriptEngine& engine);

    //==============================================================================
    // Attribute routing (index: the attribute index minus k)

    float getRoutedAttribute (int index) const;
    void setRoutedAttribute (int index, float value);
    juce::Identifier getRoutedAttributeId (int index) const;

    /** The attribute index (with k) of the id, -1 when none has it. */
    int getRoutedAttributeIndex (const juce::Identifier& id) const;

    /** k plus the routed count. */
    int getRoutedAttributeCount() const;

    /** The "pluginParameterName" of the control behind the routed attribute; empty when
        the attribute is a network parameter or its control names none. */
    juce::String getRoutedPluginParameterName (int index) const;

    int getNumOwnAttributes() const noexcept { return numOwnAttributes; }

    //==============================================================================
    // Audio-side callbacks

    /** Runs the callback on the audio thread (see the class comment) with the arguments;
        with requireOkResult it also needs the last result to be OK. Gives the callback's
        return value, void when it did not run or failed. */
    juce::var runAudioCallback (int callbackIndex, std::initializer_list<juce::var> arguments, bool requireOkResult);

    /** True after an audio-side callback timed out, until the next compile. */
    bool areAudioCallbacksStopped() const noexcept { return audioStops.isTimedOut(); }

    /** Whether the audio-side callback may still run in this compile. */
    bool mayRunAudioCallback (int callbackIndex) const noexcept { return audioStops.mayRun (callbackIndex); }

    /** Message thread: the located text of the first recorded stop (empty when none), as
        "processBlock() - Line 1, column 8: Execution timed out". */
    juce::String getAudioCallbackStopText() const { return audioStops.getFirstText(); }

    /** A Buffer object that refers to audio memory for one scope and to nothing after. */
    struct ScopedBufferReference
    {
        ScopedBufferReference (VariantBuffer& b, float* data, int numSamples) noexcept;
        ~ScopedBufferReference();
        VariantBuffer& buffer;
    };

    /** Replaces NaN and infinities by 0 (what a script wrote reaches no later stage). */
    static void clearNonFiniteSamples (float* data, int numSamples) noexcept;

    //==============================================================================
    // Networks

    /** Audio thread: calls f with the active network (null without one) under a single try
        of the holder's read side, so the network cannot be swapped or released meanwhile.
        False, and f is not called, while a writer on another thread holds the lock. */
    template <typename Function>
    bool withActiveNetwork (Function&& f) noexcept
    {
        const ReadWriteSpinLock::ScopedTryReadLock sl (getNetworkLock());

        if (! sl.ok())
            return false;

        f (getActiveNetwork());
        return true;
    }

    /** A setting of the active network read on any thread, the audio thread included: f
        (network or null) under a single try of the read side; fallback while a writer on
        another thread holds the lock. */
    template <typename Function>
    bool readActiveNetwork (Function&& f, bool fallback) const noexcept
    {
        bool result = fallback;
        const_cast<ScriptModuleBase*> (this)->withActiveNetwork ([&] (nodeflow::DspNetwork* n) { result = f (n); });
        return result;
    }

    /** The first ModulatorSynth above the processor; null outside a synth. */
    static ModulatorSynth* findParentSynth (const Processor& p);

    /** Prepares the network for the rate and block size with the channel count (prepared
        again with its settings when the count changes). Not on the audio thread. Errors of
        a node's preparation stay registered in the network (it then passes audio through). */
    static void prepareNetwork (nodeflow::DspNetwork& network, double sampleRate, int blockSize, int numChannels);

    /** setNumChannels for a network, with node errors left registered (not thrown). */
    static void setNetworkChannels (nodeflow::DspNetwork& network, int numChannels);

    //==============================================================================
    // Registration and state

    /** "Libraries": a DSP library loader of the core factory for this module. */
    void registerLibraries (QuorJavascriptEngine& engine);

    /** The editor states the modules append after their family's: "contentShown", each
        snippet's name + "Open" and, when asked, "externalPopupShown". */
    juce::Array<juce::Identifier> getScriptEditorStates (bool withExternalPopup) const;

    /** Control values, script and networks into the family base's tree. */
    void saveModuleState (juce::ValueTree& processorTree) const;

    /** Networks, then the script (a compile unless a tree is being loaded), then the
        control values. */
    void restoreModuleState (const juce::ValueTree& processorTree);

    /** The shared symbol of the script modules: a page with two lines of code. */
    static juce::Path getScriptModuleSymbol();

protected:
    /** Appends the snippet of the next callback index. Constructors only. */
    void addSnippet (const juce::Identifier& callbackName, const juce::String& parameterNames = {});

    /** Starts a compile's audio-side callbacks afresh: nothing stopped, nothing recorded. */
    void clearAudioCallbackStop() noexcept;

private:
    nodeflow::DspNetwork* getRoutingNetwork() const { return getActiveOrDebugNetwork(); }
    bool usesNetworkHandler (const nodeflow::DspNetwork* n) const;

    juce::OwnedArray<SnippetDocument> snippets;
    const int controlCallbackSlot;
    const int numOwnAttributes;
    const ParameterRule rule;
    /** Message thread: sets the last result (when it was OK) and writes the text. */
    void reportAudioCallbackStop (const juce::String& text);

    std::atomic<bool> onControlActive { false };
    AudioCallbackStops audioStops;
};

} // namespace quor
