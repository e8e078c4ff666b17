/*
 * Paints a label and sets up its in-place editor according to two flags, multiline and
 * usePasswordCharacter. paint picks one of three drawings: its own single-line one, the standard
 * label, or a masked one. createEditorComponent applies the same flags to each new editor, so a
 * later change of a flag does not reach an editor that is already open.
 */
#include "MultilineLabel.h"

#include "components/look_and_feel/StyleSheetLookAndFeel.h"

namespace quor
{

MultilineLabel::MultilineLabel (const juce::String& name) : juce::Label (name, {})
{
    getProperties().set ("custom-type", "label");
}

void MultilineLabel::setUsePasswordCharacter (bool shouldUse)
{
    usePasswordCharacter = shouldUse;
    repaint();
}

void MultilineLabel::paint (juce::Graphics& g)
{
    // A single-line label keeps its text on one line, cut with an ellipsis when it is too
    // long (the default drawing fits as many lines as the height holds). A style sheet's
    // look draws labels its own way.
    if (! usePasswordCharacter && ! multiline && getCurrentTextEditor() == nullptr
        && dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&getLookAndFeel()) == nullptr)
    {
        g.fillAll (findColour (juce::Label::backgroundColourId));
        const auto alpha = isEnabled() ? 1.0f : 0.5f;
        g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (getFont());
        const auto area = getBorderSize().subtractedFrom (getLocalBounds());
        g.drawText (getText(), area, getJustificationType(), true);
        g.setColour (findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
        g.drawRect (getLocalBounds());
        return;
    }

    // Takes what the test above let through: multi-line labels, labels being edited and those
    // under a style sheet's look.
    if (! usePasswordCharacter)
    {
        juce::Label::paint (g);
        return;
    }

    // Masked text is drawn here under every look and feel, so the real text never reaches the
    // standard drawing.
    g.fillAll (findColour (juce::Label::backgroundColourId));

    if (getCurrentTextEditor() == nullptr)
    {
        g.setColour (findColour (juce::Label::textColourId));
        g.setFont (getFont());
        const auto area = getBorderSize().subtractedFrom (getLocalBounds());
        // Masks by length: "abc" gives "***", on one line even for a multi-line label.
        g.drawFittedText (juce::String::repeatedString ("*", getText().length()), area, getJustificationType(), 1);
    }

    g.setColour (findColour (juce::Label::outlineColourId));
    g.drawRect (getLocalBounds().toFloat(), 2.0f);
}

juce::TextEditor* MultilineLabel::createEditorComponent()
{
    auto* ed = juce::Label::createEditorComponent();
    ed->setMultiLine (multiline);

    // Compares raw flags, the form in which setEditorJustification stores them.
    if (ed->getJustificationType().getFlags() != editorJustification)
    {
        ed->setJustification (juce::Justification (editorJustification));
        ed->resized();
        ed->repaint();
    }

    if (&ed->getLookAndFeel() != &getLookAndFeel())
        ed->setLookAndFeel (&getLookAndFeel());

    ed->setReturnKeyStartsNewLine (multiline);

    if (usePasswordCharacter && ed->getPasswordCharacter() != (juce::juce_wchar) '*')
        ed->setPasswordCharacter ((juce::juce_wchar) '*');

    return ed;
}

} // namespace quor
