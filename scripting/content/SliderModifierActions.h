#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Which mouse action of a script slider a click selects, from the slider's modifiers
    object (built by setModifiers with the constants of createModifiers).

    An action's entry is a number (one flag group: any of its flags) or an array of up to
    three groups (each non-zero group must share a flag with the click); an action without
    an entry takes its default. Actions are tried in the order TextInput, FineTune,
    ResetToDefault, ContextMenu; the first match wins.

    Pure functions, no state: any thread.
*/
struct SliderModifierActions
{
    enum class Action { None = 0, TextInput, FineTune, ResetToDefault, ContextMenu };

    /** Flags the constants name beside the raw mouse flags (shift 1, cmd/ctrl 2, alt 4,
        right button 32). */
    static constexpr int doubleClickFlag = 512;
    static constexpr int noKeyModifierFlag = 1024;

    /** The raw flags, plus 512 for a double click, plus 1024 when none of shift, command
        and alt is held. */
    static int getClickFlags (juce::ModifierKeys modifiers, bool isDoubleClick);

    /** The flag groups of one action: its entry, or the default when there is none. */
    static std::array<int, 3> getGroups (const juce::var& modifiersObject, Action action);

    /** The first action whose groups match the click; None when no action does. */
    static Action findAction (const juce::var& modifiersObject, int clickFlags);

    /** "TextInput", "FineTune", "ResetToDefault", "ContextMenu"; empty for None. */
    static juce::String getActionName (Action action);
};

} // namespace quor
