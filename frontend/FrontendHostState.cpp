// The front end's host state: the "ControlData" tree a host saves with its session.
#include "frontend/FrontendProcessor.h"
#include "tools/text/ParserTextCheck.h"

#include "core/processors/ModulatorSynthChain.h"
#include "expansions/ExpansionHandler.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tools/helpers/MidiChannelFilterData.h"
#include "tools/platform/ProductInfo.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/valuetree/BoundedValueTreeReader.h"

#include <memory>
#include <vector>

namespace quor
{

namespace host_state
{
static const juce::Identifier controlData ("ControlData");
static const juce::Identifier currentExpansion ("CurrentExpansion");
static const juce::Identifier midiChannelFilterData ("MidiChannelFilterData");
static const juce::Identifier program ("Program");
static const juce::Identifier hostTempo ("HostTempo");
static const juce::Identifier userPreset ("UserPreset");
static const juce::Identifier version ("Version");
static const juce::Identifier interfaceData ("InterfaceData");
static const juce::Identifier modules ("Modules");
static const juce::Identifier midiAutomation ("MidiAutomation");
static const juce::Identifier customJson ("CustomJSON");
static const juce::Identifier mpeData ("MPEData");
static const juce::Identifier processor ("Processor");
static const juce::Identifier id ("ID");
} // namespace host_state

//==============================================================================
void FrontendProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The stream trims the block to the bytes written when it goes.
    juce::MemoryOutputStream out (destData, false);
    createHostState().writeToStream (out);
}

juce::ValueTree FrontendProcessor::createHostState()
{
    using namespace host_state;
    auto& presets = getUserPresetHandler();
    juce::ValueTree state (controlData);

    // The current expansion; a name restored earlier that matched nothing is kept as well.
    if (auto* expansions = ExpansionHandler::getFrom (this))
        if (const auto name = expansions->getCurrentExpansionNameForState(); name.isNotEmpty())
            state.setProperty (currentExpansion, name, nullptr);

    presets.storeManagedState (state, modules);
    presets.storeManagedState (state, midiAutomation);

    if (presets.isUsingCustomDataModel())
        presets.storeManagedState (state, customJson);
    else
        state.appendChild (saveInterfaceData(), nullptr);

    state.setProperty (midiChannelFilterData, getMasterChannelData(), nullptr);
    state.setProperty (program, currentProgram, nullptr);
    state.setProperty (hostTempo, globalBPM.load(), nullptr);
    state.setProperty (userPreset, presets.getCurrentlyLoadedFile().getFullPathName(), nullptr);
    state.setProperty (version, ProductInfo::version, nullptr);

    presets.storeManagedState (state, mpeData);

    if (getMacroManager().isMacroEnabledOnFrontend())
        getMainSynthChain()->saveMacrosToValueTree (state);

    return state;
}

void FrontendProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    readStateInformation (data, sizeInBytes);
}

juce::Result FrontendProcessor::readStateInformation (const void* data, int sizeInBytes)
{
    // Bytes from the host's session file: read with bounds, and a state that is not ours
    // changes nothing (restoring it would reset every state manager).
    const auto refuse = [this] (const juce::String& why)
    {
        getConsoleHandler().writeToConsole ("The host state was ignored: " + why, 1);
        return juce::Result::fail (why);
    };

    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxStateBytes)
        return refuse ("its size (" + juce::String (sizeInBytes) + " bytes) is out of range.");

    juce::ValueTree state;

    if (const auto r = BoundedValueTreeReader::read (data, (size_t) sizeInBytes, state); r.failed())
        return refuse (r.getErrorMessage());

    if (const auto restored = restoreHostState (state); restored.failed())
        return refuse (restored.getErrorMessage());

    return juce::Result::ok();
}

juce::Result FrontendProcessor::restoreHostState (const juce::ValueTree& savedState)
{
    using namespace host_state;

    if (! savedState.hasType (controlData))
        return juce::Result::fail ("it is no ControlData tree");

    const ScopedOfflineHostCall hostCall (*this);
    auto& presets = getUserPresetHandler();
    auto state = presets.transformPendingPreset (savedState);

    if (! state.hasType (controlData))
        return juce::Result::fail ("a preset processor refused it");

    // Interface timers run while the state is restored.
    const auto wasSuspended = suspendUpdater.shouldSuspend;

    if (wasSuspended)
    {
        suspendUpdater.shouldSuspend = false;
        updateSuspendedState();
    }

    auto& killState = getKillStateHandler();
    const auto wasRestoring = killState.isRestoringState();
    killState.setStateRestoreFlag (true);

    // Changes a host made before, still queued for the script thread, go first (the engine is
    // silent from here on): run after the restore, they would set the sound back to what the
    // state replaced. Where they cannot run here (on the audio thread, or on the message
    // thread while a script runs elsewhere) the restore's own callbacks are queued behind them
    // instead of running in place: nothing waits for the script lock, and the script thread
    // runs both in order.
    const auto queueRan = runQueuedControlCallbacks();
    std::vector<std::unique_ptr<ProcessorWithScriptingContent::ScopedQueuedCallbacks>> queuedBehind;

    if (! queueRan)
        for (auto* sp : collectScriptProcessors())
            queuedBehind.push_back (std::make_unique<ProcessorWithScriptingContent::ScopedQueuedCallbacks> (*sp));

    {
        // The restored controls' callbacks run before this returns where the queue ran: a
        // host may render at once.
        const ScopedInPlaceScriptCallbacks inPlace (*this);
        const UserPresetHandler::ScopedInternalPresetLoadSetter internalLoad (this);
        auto* chain = getMainSynthChain();

        restoreCurrentExpansion (state[currentExpansion].toString());
        currentProgram = (int) state.getProperty (program, 0);

        if (getMacroManager().isMacroEnabledOnFrontend())
            chain->loadMacrosFromValueTree (state, true);

        presets.restoreManagedState (state, midiAutomation);

        midiChannels = (int) state.getProperty (midiChannelFilterData, -1);

        if (midiChannels != -1)
            applyMasterChannelData (midiChannels);

        const auto tempo = parser_text::toDouble (state.getProperty (hostTempo, -1.0));
        globalBPM.store (std::isfinite (tempo) ? tempo : -1.0);

        presets.restoreManagedState (state, modules);

        restoreCurrentPresetPath (state[userPreset].toString());

        if (presets.isUsingCustomDataModel())
            presets.restoreManagedState (state, customJson);
        else
            restoreInterfaceData (state.getChildWithName (interfaceData));

        presets.restoreManagedState (state, mpeData);
        presets.notifyPresetLoaded();
    }

    if (wasSuspended)
    {
        suspendUpdater.shouldSuspend = true;
        suspendUpdater.startTimer (suspendDelayMs);
    }

    queuedBehind.clear();
    killState.setStateRestoreFlag (wasRestoring);
    return juce::Result::ok();
}

void FrontendProcessor::restoreCurrentExpansion (const juce::String& name)
{
    auto* expansions = ExpansionHandler::getFrom (this);

    if (expansions == nullptr)
        return;

    // None matches: no expansion is current; the name stays in the state for a later save.
    if (! expansions->setCurrentExpansion (name) && name.isNotEmpty())
        getConsoleHandler().writeToConsole ("The saved expansion " + name.quoted() + " is not installed: no expansion is current", 1);
}

void FrontendProcessor::restoreCurrentPresetPath (const juce::String& path)
{
    // The path comes from the host's session: it becomes the current preset, which a later
    // save by name writes beside, only when it leads below the user-preset folder.
    auto& presets = getUserPresetHandler();
    const auto root = FrontendHandler::getUserPresetsFolder();

    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && ResolvedPath::isBelow (juce::File (path), root))
    {
        presets.setCurrentlyLoadedFile (juce::File (path));
        return;
    }

    presets.setCurrentlyLoadedFile ({});

    if (path.isNotEmpty())
        getConsoleHandler().writeToConsole ("The saved user preset " + path.quoted() + " was not restored: it is not in the user preset folder "
                                            + root.getFullPathName(), 1);
}

//==============================================================================
juce::ValueTree FrontendProcessor::saveInterfaceData()
{
    using namespace host_state;
    juce::ValueTree v (interfaceData);

    for (auto* sp : collectScriptProcessors())
    {
        if (! sp->isFrontInterface())
            continue;

        juce::ValueTree p (processor);
        p.setProperty (id, sp->getId(), nullptr);
        sp->saveControlValues (p);
        v.appendChild (p, nullptr);
    }

    return v;
}

void FrontendProcessor::restoreInterfaceData (const juce::ValueTree& data)
{
    using namespace host_state;

    // Interface values absent from the state stay as they are.
    if (! data.isValid())
        return;

    for (auto* sp : collectScriptProcessors())
    {
        if (! sp->isFrontInterface())
            continue;

        const auto p = data.getChildWithProperty (id, sp->getId());

        if (! p.hasType (processor))
            continue;

        if (const auto r = sp->restoreControlValues (p); r.failed())
            getConsoleHandler().writeToConsole ("The interface values of " + sp->getId() + " were not restored: " + r.getErrorMessage(), 1);
    }
}

int FrontendProcessor::getMasterChannelData()
{
    auto& channels = getMainSynthChain()->getActiveChannelData();
    MidiChannelFilterData data;
    data.enableAllChannels = channels.enableAllChannels.load();

    for (int c = 1; c <= 16; ++c)
        data.channels[(size_t) c - 1] = channels.channels[(size_t) c - 1].load();

    return channelFilterToInt (data);
}

void FrontendProcessor::applyMasterChannelData (int packedChannels)
{
    MidiChannelFilterData data;
    channelFilterFromInt (data, packedChannels);

    auto& channels = getMainSynthChain()->getActiveChannelData();
    channels.enableAllChannels.store (data.enableAllChannels);

    for (int c = 1; c <= 16; ++c)
        channels.setChannelEnabled (c, data.channels[(size_t) c - 1]);
}

} // namespace quor
