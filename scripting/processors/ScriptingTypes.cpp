/*
 * Connects the scripting classes to the core, which reaches them through registered type ids,
 * factories and function pointers. registerScriptingTypes installs these hooks in static
 * registries and unregisterScriptingTypes takes them out again, so an entry added to one needs its
 * counterpart in the other. Through the services factory a main controller gets its own
 * ControllerScriptServices, which owns the script thread pool and the edit notifier and holds a
 * DSP library loader. Two free functions answer the processor tree's questions about scripted
 * attributes by testing the processor's type at run time.
 */
#include "scripting/processors/ScriptingTypes.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/MidiProcessorChainFactoryType.h"
#include "core/processors/ModulatorFactoryTypes.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "core/processors/ProcessorTree.h"
#include "expansions/ExpansionHandler.h"
#include "node_network/core/NetworkLibraryLoader.h"
#include "scripting/api_objects/DspFactory.h"
#include "scripting/content/InterfaceChecks.h"
#include "scripting/native_midi/NodeflowVoiceKiller.h"
#include "scripting/processors/JavascriptEnvelopeModulator.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/JavascriptPolyphonicEffect.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "scripting/processors/JavascriptTimeVariantModulator.h"
#include "scripting/processors/JavascriptVoiceStartModulator.h"
#include "scripting/native_midi/HardcodedScriptFactoryType.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ScriptModuleBase.h"
#include "scripting/processors/ScriptComponentEditNotifier.h"

namespace quor
{

namespace
{
/** The script side of one main controller. The DSP library loader is made first and
    released first, so the DSP factories live as long as the controller; then the notifier
    is made first and the pool deleted first, as the controller did when it held them
    itself. */
class ControllerScriptServices : public MainController::ScriptServices
{
public:
    // The controller must outlive this object, because the thread pool is given its address.
    explicit ControllerScriptServices (MainController& mc)
    {
        // This loader has no script object as its owner, unlike the loaders made by the creator in
        // registerScriptingTypes, which pass one on.
        libraryLoader = new DspFactory::LibraryLoader (nullptr);
        editNotifier = std::make_unique<ScriptComponentEditNotifier>();
        threadPool = std::make_unique<JavascriptThreadPool> (&mc);
        // The thread starts only after the loader and the notifier exist, so neither member is
        // still empty when the pool begins to run.
        threadPool->startThread (juce::Thread::Priority::high);

        auto& loader = mc.getModuleTreeLoader();

        // A function that is already set is kept. The lambda captures nothing, so it stays valid
        // in the module tree loader after this object is gone.
        if (! loader.compileAllScripts)
            loader.compileAllScripts = [] (Processor& root) { JavascriptProcessor::compileAllScripts (root); };
    }

    // The explicit order matters: members left to themselves are destroyed in reverse order of
    // declaration, which would release the loader last instead of first. Deleting the pool before
    // the notifier keeps the notifier alive while the pool shuts down.
    ~ControllerScriptServices() override
    {
        libraryLoader = nullptr;
        threadPool.reset();
        editNotifier.reset();
    }

    // The references from this getter and the next one are valid until the destructor runs, so
    // callers must not keep them longer than the services object.
    JavascriptThreadPool& getThreadPool() override { return *threadPool; }
    ScriptComponentEditNotifier& getEditNotifier() override { return *editNotifier; }
    void cancelAllJobs() override { threadPool->cancelAllJobs(); }
    void releaseGlobals (juce::DynamicObject& globals) override { ScriptValueGraph::releaseProperties (globals); }

private:
    DspFactory::LibraryLoader::Ptr libraryLoader;
    std::unique_ptr<ScriptComponentEditNotifier> editNotifier;
    std::unique_ptr<JavascriptThreadPool> threadPool;
};
/** The processor tree's view of script modules: their attribute count and the plug-in
    parameter names of their controls. */
int countScriptedAttributes (const Processor& p)
{
    // The order of the tests decides the result when a processor fits several types. A script
    // module answers with its routed attributes before networks or controls are considered.
    if (auto* module = dynamic_cast<const ScriptModuleBase*> (&p))
        return module->getRoutedAttributeCount();

    // A script processor without an active or debug network does not end here but falls through to
    // the count of its content components.
    if (auto* script = dynamic_cast<const JavascriptProcessor*> (&p))
        if (auto* network = script->getActiveOrDebugNetwork())
            return network->getNetworkParameterHandler().getNumParameters();

    if (auto* holder = dynamic_cast<const ProcessorWithScriptingContent*> (&p))
        return holder->countContentComponents();

    // -1 marks a processor that is not scripted, which differs from a scripted one with 0
    // controls.
    return -1;
}

juce::String getScriptedPluginParameterName (const Processor& p, int attributeIndex)
{
    // Attribute indices count the module's own attributes first, so these are subtracted to get
    // the routed index. With 4 own attributes, index 6 asks for routed parameter 2.
    if (auto* module = dynamic_cast<const ScriptModuleBase*> (&p))
        return module->getRoutedPluginParameterName (attributeIndex - module->getNumOwnAttributes());

    // Here the index is passed on unchanged, as no own attributes come before the controls.
    if (auto* holder = dynamic_cast<const ProcessorWithScriptingContent*> (&p))
        return holder->getPluginParameterName (attributeIndex);

    return {};
}
} // namespace

// Fills registries that are shared by all main controllers, so nothing here belongs to a single
// one. The makers capture nothing and return a processor created with new without keeping a
// pointer to it, so the caller has to take ownership.
void registerScriptingTypes()
{
    setScriptedAttributeAccess ({ &countScriptedAttributes, &getScriptedPluginParameterName });
    PresetHandler::setInterfaceCheck (&InterfaceChecks::checkInterface);

    // The first argument is the id under which the type is removed again; the second is a separate
    // display text that unregistering does not need. The unnamed int is a value this processor's
    // constructor does not take.
    MidiProcessorChainFactoryType::registerType (JavascriptMidiProcessor::getClassType(), "Script Processor",
                                                 [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                 { return new JavascriptMidiProcessor (mc, id); });

    MidiProcessorChainFactoryType::setBuiltInFactoryMaker (&HardcodedScriptFactoryType::make);

    EffectProcessorChainFactoryType::registerType (JavascriptMasterEffect::typeId, "Script FX",
                                                   [] (MainController* mc, const juce::String& id, int) -> Processor*
                                                   { return new JavascriptMasterEffect (mc, id); });
    // Unlike the master effect above, this one passes the voice count on to its constructor.
    EffectProcessorChainFactoryType::registerType (JavascriptPolyphonicEffect::typeId, "Polyphonic Script FX",
                                                   [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                   { return new JavascriptPolyphonicEffect (mc, id, numVoices); });
    ModulatorSynthChainFactoryType::registerType (JavascriptSynthesiser::typeId, "Nodeflow Synthesiser",
                                                  [] (MainController* mc, const juce::String& id, int numVoices) -> Processor*
                                                  { return new JavascriptSynthesiser (mc, id, numVoices); });

    using Family = ModulatorFamilyFactoryType::Family;
    // The modulation mode arrives as a plain int and is cast back to the enum without a range
    // check, so callers must pass a valid Modulation::Mode value.
    ModulatorFamilyFactoryType::registerType (Family::VoiceStart, JavascriptVoiceStartModulator::typeId, "Script Voice Start Modulator",
                                              [] (MainController* mc, const juce::String& id, int numVoices, int mode) -> Processor*
                                              { return new JavascriptVoiceStartModulator (mc, id, numVoices, (Modulation::Mode) mode); });
    ModulatorFamilyFactoryType::registerType (Family::TimeVariant, JavascriptTimeVariantModulator::typeId, "Script Time Variant Modulator",
                                              [] (MainController* mc, const juce::String& id, int, int mode) -> Processor*
                                              { return new JavascriptTimeVariantModulator (mc, id, (Modulation::Mode) mode); });
    ModulatorFamilyFactoryType::registerType (Family::Envelope, JavascriptEnvelopeModulator::typeId, "Script Envelope Modulator",
                                              [] (MainController* mc, const juce::String& id, int numVoices, int mode) -> Processor*
                                              { return new JavascriptEnvelopeModulator (mc, id, numVoices, (Modulation::Mode) mode); });
    // A second type in the Envelope family; within a family the type id tells the entries apart.
    ModulatorFamilyFactoryType::registerType (Family::Envelope, NodeflowVoiceKiller::typeId, "Nodeflow Voice Killer",
                                              [] (MainController* mc, const juce::String& id, int numVoices, int mode) -> Processor*
                                              { return new NodeflowVoiceKiller (mc, id, numVoices, (Modulation::Mode) mode); });

    // The return type is spelled out because the lambda returns a raw pointer that has to be
    // converted to the Loader type.
    nodeflow::NetworkLibraryLoader::setCreator ([] (ScriptObjectOwner* owner) -> nodeflow::NetworkLibraryLoader::Loader
                                                { return new DspFactory::LibraryLoader (owner); });

    // Runs with the controller that asks for its services and hands over a new object, so
    // controllers do not share a thread pool or a notifier.
    MainController::setScriptServicesFactory ([] (MainController& mc) -> std::unique_ptr<MainController::ScriptServices>
                                              { return std::make_unique<ControllerScriptServices> (mc); });

    // The script objects, the preset browser and the front end reach every controller's
    // expansion handler.
    ExpansionHandler::registerWithMainControllers();
}

// Removes the types by the same family and id they were registered with and resets the hooks to
// null. Processors and services that already exist are not touched here.
void unregisterScriptingTypes()
{
    MidiProcessorChainFactoryType::unregisterType (JavascriptMidiProcessor::getClassType());
    MidiProcessorChainFactoryType::setBuiltInFactoryMaker (nullptr);

    EffectProcessorChainFactoryType::unregisterType (JavascriptMasterEffect::typeId);
    EffectProcessorChainFactoryType::unregisterType (JavascriptPolyphonicEffect::typeId);
    ModulatorSynthChainFactoryType::unregisterType (JavascriptSynthesiser::typeId);

    using Family = ModulatorFamilyFactoryType::Family;
    ModulatorFamilyFactoryType::unregisterType (Family::VoiceStart, JavascriptVoiceStartModulator::typeId);
    ModulatorFamilyFactoryType::unregisterType (Family::TimeVariant, JavascriptTimeVariantModulator::typeId);
    ModulatorFamilyFactoryType::unregisterType (Family::Envelope, JavascriptEnvelopeModulator::typeId);
    ModulatorFamilyFactoryType::unregisterType (Family::Envelope, NodeflowVoiceKiller::typeId);

    nodeflow::NetworkLibraryLoader::setCreator (nullptr);
    MainController::setScriptServicesFactory (nullptr);
    MainController::setExpansionServicesFactory (nullptr);
    PresetHandler::setInterfaceCheck (nullptr);
    // The empty braces replace both function pointers at once, the attribute count and the
    // parameter name.
    setScriptedAttributeAccess ({});
}

} // namespace quor
