#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** A small round "?" button that shows a markdown help text in a call-out box when clicked,
    drawn with the engine's markdown display. Attached to a component, it sits at that
    component's left edge, vertically centred, and follows it when it moves or resizes.

    Stands in for the documentation browser's help button until that exists; the calls the
    settings window makes (setHelpText, attachTo) are the ones that button offers.
    Message thread only.
*/
class MarkdownHelpButton : public juce::Button,
                           private juce::ComponentListener
{
public:
    /** Attachment kinds: 1 places the button inside the attached component at its left edge. */
    static constexpr int attachInsideLeft = 1;

    explicit MarkdownHelpButton (float fontSize = 15.0f);
    ~MarkdownHelpButton() override;

    void setHelpText (const juce::String& markdownText);
    const juce::String& getHelpText() const noexcept { return helpText; }

    /** Adds the button to the component (which then owns nothing: the caller keeps the
        button alive at least as long as the component) and keeps it in place. */
    void attachTo (juce::Component* componentToAttach, int attachmentKind);

    /** The open help popup, or null. */
    juce::Component* getPopup() const noexcept { return popup.getComponent(); }

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    void clicked() override;

    static constexpr int buttonSize = 16;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { updatePosition(); }
    void componentBeingDeleted (juce::Component& c) override;
    void updatePosition();

    juce::String helpText;
    float fontSize;
    juce::Component::SafePointer<juce::Component> attachedComponent;
    juce::Component::SafePointer<juce::Component> popup;
};

} // namespace quor
