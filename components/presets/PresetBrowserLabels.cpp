/*
 * Gives the browser's child components a weak link to their browser and the labels they edit text
 * in. Colours, fonts and drawing are fetched through that link, with a shared default when the
 * browser is gone. The labels replace JUCE's handling of Return, so that confirming an unchanged
 * text is reported too.
 */
#include "components/presets/PresetBrowserLabels.h"

#include "components/presets/PresetBrowser.h"

namespace quor
{

PresetBrowserChildComponentBase::PresetBrowserChildComponentBase (PresetBrowser* b) : browser (b) {}

PresetBrowser* PresetBrowserChildComponentBase::getPresetBrowser() const
{
    // The pointer is held as a plain Component, because the header only declares PresetBrowser;
    // the cast also passes on the null of a deleted browser.
    return dynamic_cast<PresetBrowser*> (browser.getComponent());
}

PresetBrowserLookAndFeelMethods& PresetBrowserChildComponentBase::getPresetBrowserLookAndFeel() const
{
    if (auto* b = getPresetBrowser())
        return b->getPresetBrowserLookAndFeel();

    // Shared by all children without a browser and alive until the program ends, so the returned
    // reference stays valid.
    static DefaultPresetBrowserLookAndFeel fallback;
    return fallback;
}

//==============================================================================
NiceLabel::NiceLabel() : juce::Label ({}, {}) {}

juce::TextEditor* NiceLabel::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();

    if (editor->getLeftIndent() != 4 || editor->getTopIndent() != 7)
    {
        editor->setIndents (4, 7);
        editor->resized();
        editor->repaint();
    }

    // The label that asked for the editor takes ownership of it.
    return editor;
}

void NiceLabel::textWasEdited()
{
    if (refreshWithEachKey)
        textWasChanged();
}

void NiceLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Copied first, because closing the editor destroys the object the parameter refers to.
    const auto newText = editor.getText();
    // Callbacks may delete this label, so the pointer is tested before each further call on it.
    juce::Component::SafePointer<NiceLabel> self (this);

    if (newText == getText())
    {
        // An unchanged text still counts as an answer: the listeners hear of it.
        hideEditor (true);

        if (self != nullptr)
            textWasEdited();

        if (self != nullptr)
            callChangeListeners();

        return;
    }

    setText (newText, juce::dontSendNotification);
    // Passing true discards the editor's content and sends no notification, so the calls below are
    // what tells the listeners.
    hideEditor (true);

    if (self != nullptr)
        textWasEdited();

    if (self != nullptr)
        callChangeListeners();
}

//==============================================================================
BetterLabel::BetterLabel (PresetBrowser* b) : PresetBrowserChildComponentBase (b) {}

void BetterLabel::update()
{
    auto& laf = getPresetBrowserLookAndFeel();
    // The cast selects the 0 to 255 overload: 0x1a is 26 of 255, about a tenth opaque.
    setColour (juce::Label::backgroundColourId, laf.highlightColour.withAlpha ((juce::uint8) 0x1a));
    setFont (laf.font);
}

//==============================================================================
PresetBrowserSearchBar::PresetBrowserSearchBar (PresetBrowser* b) : PresetBrowserChildComponentBase (b), label (b)
{
    addAndMakeVisible (label);
    label.setEditable (true, true, false);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    label.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    label.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    label.getProperties().set ("class", ".search");
}

void PresetBrowserSearchBar::update()
{
    label.update();
}

void PresetBrowserSearchBar::paint (juce::Graphics& g)
{
    getPresetBrowserLookAndFeel().drawPresetBrowserSearchBar (g, label, getLocalBounds());
}

void PresetBrowserSearchBar::resized()
{
    // A bar 200 wide leaves 176 for the label; one narrower than 24 gives width 0 instead of a
    // negative one.
    label.setBounds (24, 0, juce::jmax (0, getWidth() - 24), getHeight());
}

} // namespace quor
