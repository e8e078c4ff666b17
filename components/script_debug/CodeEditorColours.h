#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace quor
{

/** The engine's code editors draw on their own dark scheme, which their token colours are
    made for: background 0xff262626, text and line numbers 0xffcccccc on a 0xff363636 gutter,
    selection 0xff666666, caret 0xffdddddd, scroll-bar thumb 0x3dffffff. Set on the editor
    itself, so no look-and-feel of the program around it (JUCE's white editor background)
    can leave white brackets on white. */
inline void setDarkCodeEditorColours (juce::Component& editor)
{
    const std::pair<int, juce::uint32> colours[] = {
        { juce::CodeEditorComponent::backgroundColourId, 0xff262626 },
        { juce::CodeEditorComponent::defaultTextColourId, 0xffcccccc },
        { juce::CodeEditorComponent::lineNumberTextId, 0xffcccccc },
        { juce::CodeEditorComponent::lineNumberBackgroundId, 0xff363636 },
        { juce::CodeEditorComponent::highlightColourId, 0xff666666 },
        { juce::CaretComponent::caretColourId, 0xffdddddd },
        { juce::ScrollBar::thumbColourId, 0x3dffffff },
    };

    for (const auto& [id, colour] : colours)
        editor.setColour (id, juce::Colour (colour));
}

} // namespace quor
