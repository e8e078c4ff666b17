#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quor
{

/** What a modulation target hands the interface control that shows it, so that the
    interface can list the sources, show which are connected and let the user connect,
    disconnect and edit them. The control keeps it by counted reference; the functions
    hold the target and its matrix weakly and do nothing once either is gone.

    The functions are set once by the target before the control receives the object and
    are read-only afterwards. queryConnection, toggleConnection and editCallback run on
    the message thread (the interface); valueCallback on the thread that changes the
    control's value. Each function takes its own target's locks. */
struct ModulationPopupData : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<ModulationPopupData>;

    ~ModulationPopupData() override = default;

    juce::String targetId;
    juce::StringArray sourceIds;

    /** (source position, connected query): connected when true, else whether room is left. */
    std::function<bool (int, bool)> queryConnection;

    /** (source position, add): connects or disconnects that source, undoable. */
    std::function<void (int, bool)> toggleConnection;

    /** The control's new value; empty for targets whose control sets the module directly. */
    std::function<void (double)> valueCallback;

    /** Hands the text to the script's edit callback; empty without one. */
    std::function<void (const juce::String&)> editCallback;
};

} // namespace quor
