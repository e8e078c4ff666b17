/*
 * Implements what the audio-carrying script modules share, from compile hooks to saved state. A
 * snippet's position in the snippets array is its callback index, and the engine, the stop records
 * and the control slot all use that number. runAudioCallback asks audioStops before each run and
 * records a failure there; the text comes back through reportAudioCallbackStop, and onCompiled
 * clears the stops. Attribute calls pass through usesNetworkHandler or the rule itself to reach
 * either a network's parameters or the script's controls.
 */
#include "scripting/processors/ScriptModuleBase.h"

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/Processor.h"
#include "core/processors/ProcessorTree.h"
#include "scripting_base/api/ApiClass.h"
#include "scripting/api_objects/DspFactory.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/api_objects/ScriptingApiConsole.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/api_objects/ScriptingApiFileSystem.h"
#include "scripting/api_objects/ScriptingApiSettings.h"
#include "scripting/api_objects/ScriptingApiThreads.h"
#include "scripting/processors/ScriptContentHooks.h"

#include <cmath>

namespace quor
{

ScriptModuleBase::ScriptModuleBase (MainController* mc, int controlSlot, int k, ParameterRule r)
    : JavascriptProcessor (mc), controlCallbackSlot (controlSlot), numOwnAttributes (k), rule (r),
      audioStops (mc,
                  [this] (int index)
                  {
                      // Looked up when the name is asked for, because the module's constructor
                      // adds its snippets only after this base has been built. An index without a
                      // snippet gives an empty name.
                      const auto* s = getSnippet (index);
                      return s != nullptr ? s->getCallbackName().toString() : juce::String();
                  },
                  [this] (const juce::String& text) { reportAudioCallbackStop (text); })
{
}

ScriptModuleBase::~ScriptModuleBase()
{
    // The module's destructor ran cleanupEngine: no script runs any more.
    snippets.clear();
}

//==============================================================================
// Content holder services

bool ScriptModuleBase::addScriptJob (TaskType type, TaskFunction task)
{
    return ScriptContentHooks::addScriptJob (*this, type, task);
}

ProcessorWithScriptingContent::CallingThread ScriptModuleBase::getCallingThread() const
{
    return ScriptContentHooks::getCallingThread (*this);
}

bool ScriptModuleBase::shouldRunCallbacksInPlace() const
{
    return getMainControllerOfScript()->areScriptCallbacksInPlace();
}

juce::CriticalSection& ScriptModuleBase::getScriptLock() const
{
    return getMainControllerOfScript()->getScriptLock();
}

juce::String ScriptModuleBase::getIdForPresets() const
{
    auto* p = const_cast<ScriptModuleBase*> (this)->getScriptProcessor();
    return p != nullptr ? p->getId() : juce::String();
}

void ScriptModuleBase::reportCallbackResult (const juce::Result& r)
{
    ProcessorWithScriptingContent::reportCallbackResult (r);
    // An OK result is stored as well, so a later good callback replaces an earlier error, which
    // the requireOkResult test in runAudioCallback looks at. Only failures reach the console.
    setLastResult (r);

    if (r.failed())
        writeSoftError (r.getErrorMessage());
}

void ScriptModuleBase::writeSoftError (const juce::String& text)
{
    getMainControllerOfScript()->getConsoleHandler().writeToConsole (getIdForPresets() + ": " + text, 1,
                                                                     dynamic_cast<Dispatchable*> (this));
}

//==============================================================================
// Compile hooks

juce::ValueTree ScriptModuleBase::exportContentValues()
{
    return ScriptContentHooks::exportContentValues (*this);
}

juce::Result ScriptModuleBase::restoreContentValues (const juce::ValueTree&)
{
    // The tree is not needed here: prepareContentForRebuild has already given pending restored
    // values to the holder, which applies them now that onInit has created the controls.
    return restoreControlValuesAfterCompile();
}

void ScriptModuleBase::prepareContentForRebuild()
{
    ScriptContentHooks::prepareContentForRebuild (*this, *this);
}

void ScriptModuleBase::finishContentConstruction()
{
    if (auto* c = getScriptingContent())
        c->endInitialization();

    auto* s = getSnippet (controlCallbackSlot);
    // Worked out once per compile and kept in an atomic, so isControlCallbackActive can answer
    // without touching the snippet. A missing or empty onControl counts as inactive.
    onControlActive.store (s != nullptr && ! s->isSnippetEmpty());
}

void ScriptModuleBase::registerContent (QuorJavascriptEngine& engine)
{
    ScriptContentHooks::registerContent (*this, engine);
}

//==============================================================================
// Snippets, objects, compile

void ScriptModuleBase::addSnippet (const juce::Identifier& callbackName, const juce::String& parameterNames)
{
    // The position becomes the callback index, so a constructor must add its snippets in the order
    // of its callback enum: onInit first gives 0, onControl next gives 1.
    snippets.add (new SnippetDocument (callbackName, parameterNames));
}

JavascriptProcessor::SnippetDocument* ScriptModuleBase::getSnippet (int index)
{
    // OwnedArray gives null for an index out of range, so callers test the result instead of the
    // index.
    return snippets[index];
}

const JavascriptProcessor::SnippetDocument* ScriptModuleBase::getSnippet (int index) const
{
    return snippets[index];
}

ScriptingApi::Engine* ScriptModuleBase::registerEngineAndSystemObjects (QuorJavascriptEngine& engine)
{
    auto* p = static_cast<ProcessorWithScriptingContent*> (this);
    auto* engineObject = new ScriptingApi::Engine (p);
    engine.registerApiClass (engineObject);
    engine.registerApiClass (new ScriptingApi::Console (p));
    engine.registerApiClass (new ScriptingApi::Settings (p));
    engine.registerApiClass (new ScriptingApi::FileSystem (p));
    engine.registerApiClass (new ScriptingApi::Threads (p));
    registerLibraries (engine);
    return engineObject;
}

void ScriptModuleBase::onCompiled()
{
    // Comes before the prepare, so that nothing run by it is held back by a stop from the previous
    // compile.
    clearAudioCallbackStop();

    auto* p = getScriptProcessor();

    // A rate of 0 means there are no settings to repeat yet, so the prepare is left out.
    if (p != nullptr && p->getSampleRate() > 0.0)
        p->prepareToPlay (p->getSampleRate(), p->getLargestBlockSize());
}

//==============================================================================
// Attribute routing

bool ScriptModuleBase::usesNetworkHandler (const nodeflow::DspNetwork* n) const
{
    // Rules out null first: callers use their network pointer without another test once this
    // function has returned true.
    if (n == nullptr || rule == ParameterRule::Content)
        return false;

    return rule == ParameterRule::Network || n->shouldForwardControlsToParameters();
}

float ScriptModuleBase::getRoutedAttribute (int index) const
{
    auto* n = getRoutingNetwork();

    if (! usesNetworkHandler (n))
        return getComponentValue (index);

    auto& handler = rule == ParameterRule::Network ? n->getNetworkParameterHandler() : n->getActiveParameterHandler();
    // With three parameters, indexes 0 to 2 reach the handler, while 3 or -1 reads 0.
    return juce::isPositiveAndBelow (index, handler.getNumParameters()) ? handler.getParameter (index) : 0.0f;
}

void ScriptModuleBase::setRoutedAttribute (int index, float value)
{
    auto* n = getRoutingNetwork();

    // The same choice as in getRoutedAttribute; the two must stay alike, or a value would be
    // written to one place and read from another.
    if (! usesNetworkHandler (n))
    {
        setComponentValue (index, value);
        return;
    }

    auto& handler = rule == ParameterRule::Network ? n->getNetworkParameterHandler() : n->getActiveParameterHandler();

    if (juce::isPositiveAndBelow (index, handler.getNumParameters()))
        handler.setParameter (index, value);
}

juce::Identifier ScriptModuleBase::getRoutedAttributeId (int index) const
{
    auto* n = getRoutingNetwork();

    if (! usesNetworkHandler (n))
        return getComponentNameForIndex (index);

    auto& handler = rule == ParameterRule::Network ? n->getNetworkParameterHandler() : n->getActiveParameterHandler();
    return handler.getParameterId (index);
}

int ScriptModuleBase::getRoutedAttributeIndex (const juce::Identifier& id) const
{
    auto* n = rule == ParameterRule::Content ? nullptr : getRoutingNetwork();
    const int index = n != nullptr ? n->getNetworkParameterHandler().getParameterIndexForIdentifier (id)
                                   : getComponentIndexForName (id);
    // The offset is added only to a real match. With four own attributes, parameter 2 becomes
    // attribute 6, but an unknown id stays -1; adding the offset to it would give 3, which is an
    // own attribute.
    return index >= 0 ? index + numOwnAttributes : -1;
}

juce::String ScriptModuleBase::getRoutedPluginParameterName (int index) const
{
    // The index has k taken off already, so one of the family base's own attributes arrives
    // negative: attribute 1 with k = 4 gives -3 and has no control behind it.
    if (index < 0 || usesNetworkHandler (getRoutingNetwork()))
        return {};

    return getPluginParameterName (index);
}

int ScriptModuleBase::getRoutedAttributeCount() const
{
    auto* n = rule == ParameterRule::Content ? nullptr : getRoutingNetwork();
    // The network's own handler is counted even for the forwarding rule, so the number does not
    // change when another handler becomes active.
    const int count = n != nullptr ? n->getNetworkParameterHandler().getNumParameters() : countContentComponents();
    return numOwnAttributes + count;
}

//==============================================================================
// Audio-side callbacks

juce::var ScriptModuleBase::runAudioCallback (int callbackIndex, std::initializer_list<juce::var> arguments, bool requireOkResult)
{
    auto* s = getSnippet (callbackIndex);
    auto* engine = getScriptEngine();

    if (s == nullptr || engine == nullptr || s->isSnippetEmpty() || ! audioStops.mayRun (callbackIndex))
        return {};

    // Both tests are needed: a stop is recorded at once on the audio thread, but the last result
    // turns into an error only later, when the message thread reports it.
    if (requireOkResult && (audioStops.hasAnyStop() || ! isLastResultOk()))
        return {};

    int argumentIndex = 0;

    // Arguments go in by position before the run, so their order must match the snippet's
    // parameter names.
    for (const auto& a : arguments)
        engine->setCallbackParameter (callbackIndex, argumentIndex++, a);

    // Set before each run, so a budget left on the engine by another caller does not apply here.
    engine->setCallbackTimeout (audioCallbackTimeoutSeconds);

    QuorJavascriptEngine::AudioRunReport report;
    auto result = engine->executeCallbackOnAudioThread (callbackIndex, report);

    // Another thread held the engine (a transport function's first call): this block goes
    // as with a stopped callback, and the engine counted the run for that thread to report.
    if (report.skipped)
        return {};

    if (report.kind == QuorJavascriptEngine::AudioRunReport::Kind::none)
    {
        // While a callback is stopped the last result keeps its error.
        if (! isLastResultOk() && ! audioStops.hasAnyStop())
            trySetLastResult (juce::Result::ok());

        return result;
    }

    // A failed run gives void, whatever the engine returned. The record makes later runs fail the
    // mayRun test above until the next compile.
    audioStops.record (callbackIndex, report);
    return {};
}

void ScriptModuleBase::reportAudioCallbackStop (const juce::String& text)
{
    // The first error is kept as the last result; a later stop only adds its text to the console.
    if (isLastResultOk())
        setLastResult (juce::Result::fail (text));

    writeSoftError (text);
}

void ScriptModuleBase::clearAudioCallbackStop() noexcept
{
    audioStops.clear();
}

ScriptModuleBase::ScopedBufferReference::ScopedBufferReference (VariantBuffer& b, float* data, int numSamples) noexcept
    : buffer (b)
{
    // The VariantBuffer must outlive this object, since the destructor writes to it through the
    // reference.
    buffer.referToData (data, numSamples);
}

ScriptModuleBase::ScopedBufferReference::~ScopedBufferReference()
{
    buffer.referToData (nullptr, 0);
}

void ScriptModuleBase::clearNonFiniteSamples (float* data, int numSamples) noexcept
{
    // Only NaN and infinities are replaced; a finite sample passes unchanged, however large it is.
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (data[i]))
            data[i] = 0.0f;
}

//==============================================================================
// Networks

void ScriptModuleBase::prepareNetwork (nodeflow::DspNetwork& network, double sampleRate, int blockSize, int numChannels)
{
    try
    {
        network.prepareToPlay (sampleRate, (double) blockSize);

        // Compared after the prepare, so that the specs are the current ones; a network that
        // already has the wanted count is not prepared a second time. If prepareToPlay throws,
        // this step is skipped.
        if (network.getCurrentSpecs().numChannels != numChannels)
            network.setNumChannels (numChannels);
    }
    catch (const nodeflow::Error&)
    {
        // The network registered the error for the failing node and passes audio through.
    }
}

void ScriptModuleBase::setNetworkChannels (nodeflow::DspNetwork& network, int numChannels)
{
    try
    {
        network.setNumChannels (numChannels);
    }
    catch (const nodeflow::Error&)
    {
    }
}

ModulatorSynth* ScriptModuleBase::findParentSynth (const Processor& p)
{
    // The quor:: is needed because this member hides the free function of the same name. A parent
    // that is no ModulatorSynth gives null, just as no parent does.
    return dynamic_cast<ModulatorSynth*> (quor::findParentSynth (const_cast<Processor*> (&p)));
}

//==============================================================================
// Registration and state

void ScriptModuleBase::registerLibraries (QuorJavascriptEngine& engine)
{
    auto* owner = static_cast<ProcessorWithScriptingContent*> (this);
    engine.registerNativeObject (DspFactory::LibraryLoader::scriptName, juce::var (new DspFactory::LibraryLoader (owner)));
}

juce::Array<juce::Identifier> ScriptModuleBase::getScriptEditorStates (bool withExternalPopup) const
{
    juce::Array<juce::Identifier> states { "contentShown" };

    // One state per snippet in callback order, such as "onInitOpen" for onInit.
    for (int i = 0; i < getNumSnippets(); ++i)
        states.add (getSnippet (i)->getCallbackName().toString() + "Open");

    if (withExternalPopup)
        states.add ("externalPopupShown");

    return states;
}

void ScriptModuleBase::saveModuleState (juce::ValueTree& processorTree) const
{
    saveControlValues (processorTree);
    saveScript (processorTree);
    saveNetworks (processorTree);
}

void ScriptModuleBase::restoreModuleState (const juce::ValueTree& processorTree)
{
    // Networks come first so that they exist when the script compiles. Control values come last
    // because the controls they belong to are created by the script's onInit.
    restoreNetworks (processorTree);
    restoreScript (processorTree);

    const auto r = restoreControlValues (processorTree);

    // A failed restore of the control values is only written to the console; the networks and the
    // script stay restored.
    if (r.failed())
        writeSoftError (r.getErrorMessage());
}

juce::Path ScriptModuleBase::getScriptModuleSymbol()
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 10.0f, 12.0f, 1.5f);
    p.addRectangle (2.0f, 3.0f, 6.0f, 1.0f);
    p.addRectangle (2.0f, 6.0f, 4.0f, 1.0f);
    // Switches to the even-odd rule, which turns the two bars inside the page into holes; with
    // non-zero winding they could merge into the filled page.
    p.setUsingNonZeroWinding (false);
    return p;
}

} // namespace quor
