// The front end's start-up: the external files, the module tree and the host parameters.
#include "frontend/FrontendProcessor.h"

#include "frontend/CustomAutomationParameter.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "scripting/api_objects/GlobalServer.h"
#include "scripting/display/ScriptedControlAudioParameter.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"

namespace quor
{

void FrontendProcessor::applyExternalFiles (const juce::ValueTree& externalFiles)
{
    if (auto networks = externalFiles.getChildWithName ("Networks"); networks.isValid())
        getFrontendHandler().setNetworkData (networks);

    if (auto scripts = externalFiles.getChildWithName ("ExternalScripts"); scripts.isValid())
        getScriptCompileBroadcaster().setExternallyDefinedScripts (scripts);

    if (auto fonts = externalFiles.getChildWithName ("CustomFonts"); fonts.isValid())
        getFontHandler().loadCustomFonts (fonts);

    // "MarkdownDocs" and "WebViewResources" are empty in this product and have no reader
    // in the plug-in; the default preset is the only further child that is used.
    if (auto defaultPreset = externalFiles.getChildWithName ("DefaultPreset"); defaultPreset.isValid())
        getUserPresetHandler().setDefaultPreset (defaultPreset.getChild (0).createCopy());
}

void FrontendProcessor::reportLoadError (const juce::String& message)
{
    getConsoleHandler().writeToConsole (message, 1);

    if (loadResult.wasOk())
        loadResult = juce::Result::fail (message);

    postOverlayMessage (CriticalCustomErrorMessage, message);
}

juce::Array<JavascriptMidiProcessor*> FrontendProcessor::collectScriptProcessors()
{
    juce::Array<JavascriptMidiProcessor*> list;
    ProcessorTypeIterator<JavascriptMidiProcessor> it (getMainSynthChain());

    while (auto* p = it.getNext())
        list.add (p);

    return list;
}

void FrontendProcessor::loadModuleTree (const juce::ValueTree& moduleTree)
{
    // An invalid or foreign tree would leave an empty chain that passes audio through
    // unprocessed: that is reported, not hidden.
    if (! moduleTree.hasType ("Processor") || moduleTree["Type"].toString() != "SynthChain")
        reportLoadError ("The module tree of this plug-in can't be read: the product data is damaged.");

    {
        const ScopedSoftBypassDisabler noRamps (*this);

        // A host creates the plug-in on its own thread: the restored controls' callbacks run
        // here, not later on the script thread, where they would undo a state restored first.
        const ScopedInPlaceScriptCallbacks inPlace (*this);

        // Restore, compile (the interface script creates its controls), then the MIDI
        // automation, the macros and the default preset, as every module-tree load does.
        if (moduleTree.isValid())
            getModuleTreeLoader().rebuildFromModuleTree (moduleTree);

        for (auto* sp : collectScriptProcessors())
            if (! sp->isLastResultOk())
                reportLoadError ("The script " + sp->getId() + " can't be compiled: " + sp->getLastErrorMessage().getErrorMessage());

        createHostParameters();
    }

    // The interface script reports the latency of the audio path; without it the path's own
    // latency is reported, so a host still aligns the product's output.
    if (getLatencySamples() == 0 && loadResult.failed())
        setLatencySamples (audioPathLatency);

    // The scripts' HTTP queue works from here on: calls made while loading wait until now.
    if (hasScriptServices())
        getJavascriptThreadPool().getGlobalServer().setInitialised();
}

void FrontendProcessor::createHostParameters()
{
    auto& presets = getUserPresetHandler();

    if (presets.isUsingCustomDataModel())
    {
        auto& slots = presets.getCustomAutomationSlots();

        for (int i = 0; i < slots.getNumCustomAutomationSlots(); ++i)
            if (auto slot = slots.getCustomAutomationSlot (i); slot != nullptr && slot->isHostAutomationAllowed())
                addParameter (new CustomAutomationParameter (slot));

        slots.setSlotsPublished();
    }

    for (auto* sp : collectScriptProcessors())
    {
        if (! sp->isFrontInterface())
            continue;

        for (const auto& error : addParametersForContent (*this, *sp))
            reportLoadError ("A control of " + sp->getId() + " can't be a host parameter: " + error);
    }
}

} // namespace quor
