/*
 * Draws the round button, keeps it placed on the component it is attached to, and opens the help
 * text in a call-out box. attachTo() makes the button a child and a listener of that component,
 * whose moves and resizes then lead to updatePosition(). The text is read at the click, so
 * setHelpText() may be called before or after attaching.
 */
#include "MarkdownHelpButton.h"

#include "tools/markdown/SimpleMarkdownDisplay.h"

namespace quor
{

MarkdownHelpButton::MarkdownHelpButton (float size) : juce::Button ("?"), fontSize (size)
{
    setSize (buttonSize, buttonSize);
    setTooltip ("Show Help");
}

MarkdownHelpButton::~MarkdownHelpButton()
{
    if (attachedComponent != nullptr)
        attachedComponent->removeComponentListener (this);

    if (popup != nullptr)
        delete popup.getComponent();
}

void MarkdownHelpButton::setHelpText (const juce::String& markdownText)
{
    helpText = markdownText;
}

void MarkdownHelpButton::attachTo (juce::Component* c, int)
{
    // Leaving the old component first keeps its later moves from placing the button.
    if (attachedComponent != nullptr)
        attachedComponent->removeComponentListener (this);

    attachedComponent = c;

    if (c == nullptr)
        return;

    c->addAndMakeVisible (this);
    c->addComponentListener (this);
    updatePosition();
}

void MarkdownHelpButton::componentBeingDeleted (juce::Component& c)
{
    c.removeComponentListener (this);
    attachedComponent = nullptr;
}

void MarkdownHelpButton::updatePosition()
{
    // In a row 25 px high, y is (25 - 16) / 2 = 4.
    if (auto* c = attachedComponent.getComponent())
        setBounds (2, (c->getHeight() - buttonSize) / 2, buttonSize, buttonSize);
}

void MarkdownHelpButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    const auto alpha = isButtonDown ? 0.9f : isMouseOver ? 0.7f : 0.4f;

    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.drawEllipse (area, 1.0f);
    g.setFont (juce::Font (area.getHeight() * 0.75f, juce::Font::bold));
    g.drawText ("?", area, juce::Justification::centred, false);
}

void MarkdownHelpButton::clicked()
{
    auto display = std::make_unique<SimpleMarkdownDisplay>();
    display->setSize (400, 300);
    display->setText (helpText);

    // Without a parent the box opens on the desktop, hence the screen coordinates; it takes over
    // the display.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (display), getScreenBounds(), nullptr);
    popup = &box;
    juce::ignoreUnused (fontSize);
}

} // namespace quor
