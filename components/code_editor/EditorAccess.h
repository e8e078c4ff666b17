#pragma once

#include "components/code_editor/FullEditor.h"

namespace quor
{

/** The full code editor a tool works on for a component: the component itself, else its
    nearest ancestor that is one, else its first direct child that is one; null otherwise. */
mcl::FullEditor* getFullEditorFor (juce::Component* c);

/** The component itself when it is a full editor, else its first direct child that is one. */
mcl::FullEditor* findFullEditorIn (juce::Component* c);

/** The text of the first selection of the editor getFullEditorFor finds; empty without one. */
juce::String getSelectedEditorText (juce::Component* c);

/** Inserts the text at every selection of the editor getFullEditorFor finds, as one undoable
    edit; false without an editor. */
bool insertTextInEditor (juce::Component* c, const juce::String& text);

} // namespace quor
