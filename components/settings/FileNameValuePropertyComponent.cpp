/*
 * Builds the path row and decides which texts may reach its value. Typed text and a chosen path
 * take separate routes into the same juce::Value: typing is checked on disk first, while a path
 * from the chooser is stored as it comes. The field is a copy that refresh() fills from the value.
 */
#include "FileNameValuePropertyComponent.h"
#include "tools/platform/WindowScreen.h"

namespace quor
{

FileNameValuePropertyComponent::FileNameValuePropertyComponent (const juce::String& name, const juce::File&, int mode, juce::Value v)
    : juce::PropertyComponent (name, 25), component (*this, mode), value (v)
{
    addAndMakeVisible (component);
    refresh();
}

void FileNameValuePropertyComponent::refresh()
{
    // Filling the field sends no notification, so showing the stored path is not taken for an
    // edit.
    component.editor.setText (value.toString(), juce::dontSendNotification);
}

FileNameValuePropertyComponent::MyFunkyFilenameComponent::MyFunkyFilenameComponent (FileNameValuePropertyComponent& o, int m)
    : parent (o), mode (m)
{
    addAndMakeVisible (editor);
    editor.addListener (this);
    editor.setFont (juce::Font (14.0f));
    editor.setTextToShowWhenEmpty ("No folder selected", juce::Colour (0xff808080));

    addAndMakeVisible (browseButton);
    browseButton.addListener (this);
    browseButton.setLookAndFeel (&laf);
}

FileNameValuePropertyComponent::MyFunkyFilenameComponent::~MyFunkyFilenameComponent()
{
    browseButton.setLookAndFeel (nullptr);
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::resized()
{
    auto area = getLocalBounds();
    // At 300 px wide, Browse takes 60, the gap 5 and the field 235; below 60 px Browse takes the
    // whole width.
    browseButton.setBounds (area.removeFromRight (juce::jmin (getWidth(), 60)));
    area.removeFromRight (5);
    editor.setBounds (area);
}

// The check for an absolute path comes first because juce::File expects a full path. Ignored text
// stays in the field until the next refresh().
void FileNameValuePropertyComponent::MyFunkyFilenameComponent::applyTypedText()
{
    const auto text = editor.getText();

    if (text.isEmpty())
    {
        parent.value.setValue (text);
        return;
    }

    // A row of a file (the external editor) takes an existing file, as its Browse button does.
    const bool exists = juce::File::isAbsolutePath (text)
                        && (mode == folderMode ? juce::File (text).isDirectory() : juce::File (text).existsAsFile());

    if (exists)
        parent.value.setValue (text);
}

void FileNameValuePropertyComponent::MyFunkyFilenameComponent::buttonClicked (juce::Button*)
{
    if (! WindowScreen::isAvailableFor ("Select Folder"))
        return;

    // The chooser is a member because it must outlive this call: launchAsync returns at once.
    chooser = std::make_unique<juce::FileChooser> ("Select Folder");
    const auto flags = juce::FileBrowserComponent::openMode
                       | (mode == folderMode ? juce::FileBrowserComponent::canSelectDirectories
                                             : juce::FileBrowserComponent::canSelectFiles);

    juce::Component::SafePointer<MyFunkyFilenameComponent> safe (this);
    chooser->launchAsync (flags, [safe] (const juce::FileChooser& fc)
    {
        // The row may be deleted while the chooser is open, and a cancelled chooser gives no
        // results.
        if (safe == nullptr || fc.getResults().isEmpty())
            return;

        safe->parent.value.setValue (fc.getResult().getFullPathName());
        safe->parent.refresh();
    });
}

} // namespace quor
