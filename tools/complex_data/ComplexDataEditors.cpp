/*
 * Hosts the editor of a complex data object and, for multichannel audio buffers, adds a row of
 * buttons that choose the XYZ provider. Setting a buffer rebuilds the buttons and then the editor;
 * a click switches the provider and rebuilds the editor alone. The buffer pointer is tested before
 * each use.
 */
#include "tools/complex_data/ComplexDataEditors.h"

#include "tools/complex_data/MultiChannelAudioBufferDisplay.h"

namespace quor
{

ComplexDataEditorComponent::~ComplexDataEditorComponent()
{
    setLookAndFeel (nullptr);
}

void ComplexDataEditorComponent::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    data = newData;
    repaint();
}

//==============================================================================
XYZMultiChannelAudioBufferEditor::~XYZMultiChannelAudioBufferEditor()
{
    currentEditor.reset();
    buttons.clear();
    setLookAndFeel (nullptr);
}

void XYZMultiChannelAudioBufferEditor::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // Null and data of another type both fail the cast and are ignored, so the previous buffer and
    // its editor stay.
    if (auto* b = dynamic_cast<MultiChannelAudioBuffer*> (newData))
    {
        buffer = b;
        rebuildButtons();
        rebuildEditor();
    }
}

void XYZMultiChannelAudioBufferEditor::buttonClicked (juce::Button* b)
{
    if (auto* data = buffer.get())
    {
        data->setXYZProvider (juce::Identifier (b->getButtonText())); // "Single Sample" drops the provider
        // The buttons are not rebuilt here, since that would delete the one whose callback is
        // running; the radio group already shows the new choice.
        rebuildEditor();
    }
}

void XYZMultiChannelAudioBufferEditor::rebuildButtons()
{
    buttons.clear();
    auto* data = buffer.get();

    if (data == nullptr)
        return;

    juce::StringArray names { getSingleSampleText() };

    for (const auto& id : data->getAvailableXYZProviders())
        names.add (id.toString());

    const auto active = data->getCurrentXYZId().toString();

    for (const auto& name : names)
    {
        auto* b = buttons.add (new juce::TextButton (name));
        b->setClickingTogglesState (true);
        b->setRadioGroupId (radioGroupId);
        b->addListener (this);

        if (currentLookAndFeel != nullptr)
            b->setLookAndFeel (currentLookAndFeel);

        // An empty id means that no provider is active, which selects the single-sample button.
        const bool selected = active.isEmpty() ? name == getSingleSampleText() : name == active;
        // A notification here would reach buttonClicked and set the provider while the row is
        // still being built.
        b->setToggleState (selected, juce::dontSendNotification);
        addAndMakeVisible (b);
    }

    resized();
}

void XYZMultiChannelAudioBufferEditor::rebuildEditor()
{
    auto* data = buffer.get();

    if (data == nullptr)
        return;

    std::unique_ptr<ComplexDataUIBase::EditorBase> editor (data->createEditor());
    // Ownership moves in two steps: the new editor passes to currentEditor only if it is a
    // component, and release then stops a second deletion. Otherwise the local pointer deletes it
    // and currentEditor stays null.
    currentEditor.reset (dynamic_cast<juce::Component*> (editor.get()));

    if (currentEditor != nullptr)
    {
        editor.release();
        addAndMakeVisible (*currentEditor);
    }

    resized();
}

void XYZMultiChannelAudioBufferEditor::resized()
{
    const int h = juce::jmin (getHeight(), 24);
    const int n = buttons.size();

    if (n > 0)
    {
        const int w = getWidth() / n;

        // The last button takes the remainder of the division: three buttons on 100 pixels are 33,
        // 33 and 34 wide.
        for (int i = 0; i < n; ++i)
            buttons[i]->setBounds (i * w, 0, i == n - 1 ? getWidth() - i * w : w, h);
    }

    if (currentEditor != nullptr)
        currentEditor->setBounds (0, h, getWidth(), getHeight() - h);
}

} // namespace quor
