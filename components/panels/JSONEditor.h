#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Shows a panel's layout JSON, read-only, 300 x 400 (editing comes with the code editor). */
class JSONEditor : public juce::Component
{
public:
    explicit JSONEditor (const juce::String& json)
    {
        editor.setMultiLine (true);
        editor.setReadOnly (true);
        editor.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
        editor.setText (json, false);
        addAndMakeVisible (editor);
        setSize (300, 400);
    }

    void resized() override { editor.setBounds (getLocalBounds()); }
    juce::String getText() const { return editor.getText(); }

private:
    juce::TextEditor editor;
};

} // namespace quor
