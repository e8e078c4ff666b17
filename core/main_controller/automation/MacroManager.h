#pragma once

#include "core/main_controller/automation/MacroControlBroadcaster.h"

#include <memory>

namespace quor
{

class MainController;
class MidiControllerAutomationHandler;

/** What the main controller keeps for the macros: the chain that holds them, the exclusive
    macro mode, the front-end macro flag, and the MIDI controller automation handler (which
    owns the MPE data).

    Thread contract: the flags are atomics (any thread reads them); the macro chain is set
    on the message thread while no engine block runs it, and read by the audio thread only
    through the MIDI automation handler inside the engine block.
*/
class MacroManager
{
public:
    explicit MacroManager (MainController& mc);
    ~MacroManager();

    MacroControlBroadcaster* getMacroChain() const noexcept { return macroChain.get(); }
    void setMacroChain (MacroControlBroadcaster* chain) noexcept { macroChain = chain; }

    /** When set, adding a connection to a macro first removes all but its first connection. */
    bool isExclusive() const noexcept { return exclusive.load(); }
    void setExclusiveMode (bool shouldBeExclusive) noexcept { exclusive.store (shouldBeExclusive); }

    /** When set, macros travel with the host state and user presets, and restores keep the
        names the script gave. */
    bool isMacroEnabledOnFrontend() const noexcept { return frontendMacros.load(); }
    void setEnableMacroOnFrontend (bool shouldBeEnabled) noexcept { frontendMacros.store (shouldBeEnabled); }

    /** The script's front-end macros: a non-empty list switches the flag on and names the
        eight macros (empty names past the list's end). */
    void setFrontendMacros (const juce::StringArray& names);

    /** Removes every connection to the processor from the eight macros (asynchronous
        notification) and sends the chain's change message. Nothing happens without a macro
        chain or when the processor is the chain itself. Message thread. */
    void removeMacroControlsFor (Processor* p);

    MidiControllerAutomationHandler& getMidiControlAutomationHandler() noexcept { return *midiHandler; }

    /** The macro that waits to learn the next control a user touches, -1 when none waits. */
    int getMacroLearnIndex() const noexcept { return macroLearnIndex.load(); }
    void setMacroLearnIndex (int macroIndex) noexcept { macroLearnIndex.store (macroIndex); }

private:
    juce::WeakReference<MacroControlBroadcaster> macroChain;
    std::atomic<bool> exclusive { false };
    std::atomic<bool> frontendMacros { false };
    std::atomic<int> macroLearnIndex { -1 };
    std::unique_ptr<MidiControllerAutomationHandler> midiHandler;

    JUCE_DECLARE_NON_COPYABLE (MacroManager)
};

} // namespace quor
