/*
 * Edits one breakpoint through two kinds of connection. The toggles share the breakpoint's values,
 * so a click takes effect at once, while the two texts are copied into the editors and go back
 * only on Return. A change of the condition toggle comes back through valueChanged, which sets the
 * look of the condition editor. The code viewer is separate and only borrows the editors' colours
 * and font.
 */
#include "components/code_editor/BreakpointPopup.h"

namespace mcl
{

namespace
{
// Has to run before setText, because a JUCE text editor applies its text colour and font to text
// inserted afterwards.
void colourEditor (juce::TextEditor& e, juce::Colour highlight)
{
    e.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    e.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    e.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    e.setColour (juce::TextEditor::highlightColourId, highlight);
    e.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xcc90ffb1));
    e.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    e.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
}
} // namespace

// The breakpoint must not be null, as its values are used straight away. The counted reference
// keeps it alive as long as the popup.
BreakpointPopup::BreakpointPopup (GutterBreakpoint::Ptr b) : breakpoint (std::move (b))
{
    laf.setDefaultSansSerifTypeface (juce::Font (14.0f).getTypefacePtr());
    setLookAndFeel (&laf);
    breakpoint->useCondition.addListener (this);

    prepare (conditionEditor, breakpoint->condition);
    // After referTo both sides share one value, so a change made elsewhere also shows in the
    // button.
    useConditionButton.getToggleStateValue().referTo (breakpoint->useCondition);
    addAndMakeVisible (useConditionButton);

    prepare (messageEditor, breakpoint->logMessage);
    breakButton.getToggleStateValue().referTo (breakpoint->breakWhenHit);
    blinkButton.getToggleStateValue().referTo (breakpoint->blinkWhenHit);
    addAndMakeVisible (breakButton);
    addAndMakeVisible (blinkButton);

    setSize (300, 178);
}

BreakpointPopup::~BreakpointPopup()
{
    breakpoint->useCondition.removeListener (this);
    // The look and feel is a member and is destroyed before the Component base, which must not
    // keep pointing to it.
    setLookAndFeel (nullptr);
}

void BreakpointPopup::prepare (juce::TextEditor& e, const juce::Value& v)
{
    e.addListener (this);
    colourEditor (e, juce::Colour (0x6690ffb1));
    // Copies the value once; later changes to the breakpoint's text do not reach an open editor.
    e.setText (v.toString(), juce::dontSendNotification);
    e.setSelectAllWhenFocused (true);
    addAndMakeVisible (e);
}

void BreakpointPopup::valueChanged (juce::Value&)
{
    const auto on = useConditionButton.getToggleState();
    conditionEditor.setColour (juce::TextEditor::textColourId, on ? juce::Colours::white : juce::Colour (0xff808080));
    // The same text is put back, so an entry not yet confirmed survives the toggle.
    conditionEditor.setText (conditionEditor.getText(), juce::dontSendNotification); // re-applies the colour
    conditionEditor.setEnabled (on);
}

void BreakpointPopup::textEditorReturnKeyPressed (juce::TextEditor& e)
{
    // Only the editor in which Return was pressed is written; text changed in the other one is
    // dropped when the call-out closes.
    if (&e == &conditionEditor)
        breakpoint->condition = e.getText();
    else if (&e == &messageEditor)
        breakpoint->logMessage = e.getText();

    // Shown without a call-out around it, the popup writes the text and stays open.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void BreakpointPopup::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText ("Edit condition for breakpoint", juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 20)),
                juce::Justification::centred, true);
}

void BreakpointPopup::resized()
{
    auto b = getLocalBounds().reduced (5);
    // At the width of 300 the margins leave 290, so each toggle of the last row gets 145.
    const auto halfWidth = b.getWidth() / 2;
    b.removeFromTop (20);
    conditionEditor.setBounds (b.removeFromTop (28));
    b.removeFromTop (8);
    useConditionButton.setBounds (b.removeFromTop (20));
    b.removeFromTop (18);
    messageEditor.setBounds (b.removeFromTop (28));
    b.removeFromTop (8);
    auto row = b.removeFromTop (20);
    breakButton.setBounds (row.removeFromLeft (halfWidth));
    blinkButton.setBounds (row);
}

std::unique_ptr<juce::TextEditor> BreakpointPopup::createInjectedCodeViewer (const GutterBreakpoint& b)
{
    auto viewer = std::make_unique<juce::TextEditor>();
    const auto text = b.getInjectedCode ({});
    colourEditor (*viewer, juce::Colour (0xff90ffb1).withAlpha (0.4f));
    // Measured after the font is set. Rounding up keeps a fraction of a pixel from being cut: a
    // width of 100.3 gives 121 with the padding.
    viewer->setSize ((int) std::ceil (viewer->getFont().getStringWidthFloat (text)) + 20, 24);
    viewer->setText (text, juce::dontSendNotification);
    viewer->setReadOnly (true);
    return viewer;
}

} // namespace mcl
