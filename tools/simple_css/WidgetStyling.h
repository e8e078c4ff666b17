#pragma once

#include "tools/simple_css/StyleSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::simple_css
{

class CSSRootComponent;

/** Carries a sheet into widgets that draw themselves: text editors (caret, border from margin
    and padding, justification, font, colours, selection colours), table headers (height) and
    list boxes (row height, scrollbar width). Other components are left alone. The state
    watcher runs it for registered widgets. Message thread only. */
void setupComponent (StyleSheet::Ptr sheet, CSSRootComponent* root, juce::Component* c, int stateFlags);

/** Sets one colour id of the component from a colour property; unset keeps its colour. */
void setColourFromProperty (juce::Component* c, StyleSheet::Ptr sheet, int stateFlags, int colourId, const juce::String& name);

void setupTextEditor (CSSRootComponent* root, StyleSheet::Ptr sheet, juce::TextEditor* editor, int stateFlags);
void setupListBox (CSSRootComponent* root, StyleSheet::Ptr sheet, juce::ListBox* list);

} // namespace quor::simple_css
