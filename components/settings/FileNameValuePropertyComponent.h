#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "components/look_and_feel/AlertWindowLookAndFeel.h"

namespace quor
{

/** A property row that edits a file or folder path held as text in a juce::Value: a text
    field and a "Browse" button. Return or focus loss applies the typed text when it is empty
    or the absolute path of an existing folder (mode 1) or an existing file (any other mode);
    any other text is ignored, so a half-typed path never reaches the setting. Browse opens a
    chooser for a folder (mode 1) or a file (any other mode) and stores the chosen path.
    Message thread only.
*/
class FileNameValuePropertyComponent : public juce::PropertyComponent // a settable tooltip client too
{
public:
    static constexpr int folderMode = 1;

    /** The file text argument is not used: the row always shows the value. */
    FileNameValuePropertyComponent (const juce::String& name, const juce::File& initialFile, int mode, juce::Value value);

    void refresh() override;

    juce::Value& getValue() noexcept { return value; }

    /** The text field and the Browse button. */
    class MyFunkyFilenameComponent : public juce::Component,
                                     public juce::TextEditor::Listener,
                                     public juce::Button::Listener
    {
    public:
        MyFunkyFilenameComponent (FileNameValuePropertyComponent& owner, int mode);
        ~MyFunkyFilenameComponent() override;

        void resized() override;
        void buttonClicked (juce::Button*) override;
        void textEditorReturnKeyPressed (juce::TextEditor&) override { applyTypedText(); }
        void textEditorFocusLost (juce::TextEditor&) override { applyTypedText(); }

        /** Stores the field's text into the owner's value when it is acceptable (see above). */
        void applyTypedText();

        juce::TextEditor editor;
        juce::TextButton browseButton { "Browse" };

    private:
        FileNameValuePropertyComponent& parent;
        const int mode;
        AlertWindowLookAndFeel laf;
        std::unique_ptr<juce::FileChooser> chooser;
    };

    MyFunkyFilenameComponent& getEditor() noexcept { return component; }

private:
    MyFunkyFilenameComponent component;
    juce::Value value;
};

} // namespace quor
