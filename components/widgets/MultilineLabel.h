#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The text label of script interfaces: a juce::Label whose in-place editor can be
    multi-line (Return then starts a new line instead of committing) and have its own
    justification, and which can hide its text behind one "*" per character like a password
    field (the editor then shows "*" too). Its style-sheet element type is "label" (the
    component property "custom-type"). Not bound to a processor. Message thread only.
*/
class MultilineLabel : public juce::Label
{
public:
    explicit MultilineLabel (const juce::String& name);

    /** Takes effect the next time an editor is made. */
    void setMultiline (bool shouldBeMultiline) noexcept { multiline = shouldBeMultiline; }
    bool isMultiline() const noexcept { return multiline; }

    void setUsePasswordCharacter (bool shouldUse);
    void setEditorJustification (juce::Justification j) noexcept { editorJustification = j.getFlags(); }

    void paint (juce::Graphics& g) override;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    int editorJustification = juce::Justification::centred;
    bool usePasswordCharacter = false;
    bool multiline = false;
};

} // namespace quor
