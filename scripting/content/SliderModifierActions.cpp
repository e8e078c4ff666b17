/*
 * Resolves a slider click to an action. getClickFlags packs modifiers and a double click into one
 * bit mask, which findAction tests against three flag groups per action, read from a script object
 * or, where that lacks the action's name, from defaults.
 */
#include "scripting/content/SliderModifierActions.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

namespace
{
    int flagsOf (const juce::var& v)
    {
        if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
            return 0;

        const auto d = parser_text::toDouble (v);
        // Clamped before the cast, as casting an out-of-range double to int is undefined: -3 gives
        // 0.
        return std::isfinite (d) ? (int) juce::jlimit (0.0, 2147483647.0, d) : 0;
    }

    int defaultFlags (SliderModifierActions::Action action)
    {
        using Action = SliderModifierActions::Action;

        switch (action)
        {
            case Action::TextInput:      return 1;
            case Action::FineTune:       return 2 | 4;
            case Action::ResetToDefault: return SliderModifierActions::doubleClickFlag | 4;
            case Action::ContextMenu:    return 32;
            case Action::None:           break;
        }

        return 0;
    }
}

int SliderModifierActions::getClickFlags (juce::ModifierKeys modifiers, bool isDoubleClick)
{
    auto flags = modifiers.getRawFlags();

    if (isDoubleClick)
        flags |= doubleClickFlag;

    // Lets a group ask for a click without these keys; mouse buttons don't clear it.
    if ((flags & (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier)) == 0)
        flags |= noKeyModifierFlag;

    return flags;
}

juce::String SliderModifierActions::getActionName (Action action)
{
    switch (action)
    {
        case Action::TextInput:      return "TextInput";
        case Action::FineTune:       return "FineTune";
        case Action::ResetToDefault: return "ResetToDefault";
        case Action::ContextMenu:    return "ContextMenu";
        case Action::None:           break;
    }

    return {};
}

std::array<int, 3> SliderModifierActions::getGroups (const juce::var& modifiersObject, Action action)
{
    const juce::Identifier id (getActionName (action));
    auto* object = modifiersObject.getDynamicObject();

    if (object == nullptr || ! object->hasProperty (id))
        return { defaultFlags (action), 0, 0 };

    // A present entry replaces the default even when it reads as 0, which turns the action off.
    const auto entry = object->getProperty (id);

    // Reading past a juce::Array's end yields a void var, so [32] becomes { 32, 0, 0 }.
    if (auto* groups = entry.getArray())
        return { flagsOf ((*groups)[0]), flagsOf ((*groups)[1]), flagsOf ((*groups)[2]) };

    return { flagsOf (entry), 0, 0 };
}

SliderModifierActions::Action SliderModifierActions::findAction (const juce::var& modifiersObject, int clickFlags)
{
    // List order is priority: by default, flags 5 match TextInput (1) before FineTune (2 | 4) is
    // tried.
    for (auto action : { Action::TextInput, Action::FineTune, Action::ResetToDefault, Action::ContextMenu })
    {
        const auto groups = getGroups (modifiersObject, action);

        // The first group must share a flag (0 never matches); later groups only when set.
        bool matches = (groups[0] & clickFlags) != 0;

        // Flags within a group are alternatives, but set groups must all match: { 32, 4, 0 }
        // accepts 36, not 32.
        for (size_t i = 1; i < groups.size() && matches; ++i)
            matches = groups[i] == 0 || (groups[i] & clickFlags) != 0;

        if (matches)
            return action;
    }

    return Action::None;
}

} // namespace quor
