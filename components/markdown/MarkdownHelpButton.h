#pragma once

#include "tools/markdown/MarkdownRenderer.h"

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** A small "?" button that attaches itself to another component (its owner) and follows it:
    it sits in the owner's parent at a fixed place relative to the owner, shows and hides with
    it, and deletes itself when the owner is deleted (so nobody else may own it; keep a
    SafePointer). A click opens a call-out box on the nearest TopLevelWindowWithOptionalOpenGL
    with the help text rendered once into a picture (in a 700-high scrolled view when it is
    taller than 700); a second click, or a click into the help, closes it. Without a help text
    clicks do nothing.
    Message thread only.
*/
class MarkdownHelpButton : public juce::ShapeButton,
                           public juce::Button::Listener,
                           public juce::ComponentListener
{
public:
    /** Where the button sits relative to its owner (16 × 16, in the owner's parent). */
    enum AttachmentType
    {
        CentredOnOwner = 0, ///< centred on the owner
        LeftInside,         ///< centred in the owner's first 20 points, vertically centred
        RightInside,        ///< centred in the owner's last 20 points, vertically centred
        AboveTopRight,      ///< its bottom-right corner at the owner's top-right corner
        LeftOutside,        ///< 20 left of the owner, 2 below its top
        numAttachmentTypes
    };

    /** The settings window's name of LeftInside. */
    static constexpr int attachInsideLeft = LeftInside;

    /** The picture of a rendered help text on a dark box, 20 points of margin around it.
        A press into it dismisses the call-out box around it. */
    class MarkdownHelp : public juce::Component
    {
    public:
        MarkdownHelp (MarkdownRenderer& renderer, int width);

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;

        const juce::Image& getImage() const noexcept { return image; }

    private:
        juce::Image image;
    };

    MarkdownHelpButton();

    /** As the default, the help drawn at that font size (the settings window's 15). */
    explicit MarkdownHelpButton (float fontSize);
    ~MarkdownHelpButton() override;

    /** Makes a button attached AboveTopRight to the component with the text; it belongs to
        the component's parent (and goes with the component). */
    static MarkdownHelpButton* createAndAttachToComponent (juce::Component* c, const juce::String& markdownText);

    /** Follows the owner from now on (the previous one is left); the button joins the owner's
        parent when it has one, else it joins no parent (attach again once it has). */
    void attachTo (juce::Component* newOwner, int newPlacement);

    /** Makes the renderer when there is none, gives it the text, an image provider and the
        style, and parses. */
    void setHelpText (const juce::String& markdownText);
    const juce::String& getHelpText() const noexcept { return helpText; }

    /** A new renderer with an empty text and the button's style. */
    void createRenderer();

    void buttonClicked (juce::Button* b) override;

    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& c) override;
    void componentBeingDeleted (juce::Component& c) override;

    juce::Component* getOwner() const noexcept { return owner.getComponent(); }
    int getPlacement() const noexcept { return placement; }
    MarkdownRenderer* getRenderer() const noexcept { return renderer.get(); }

    /** The open call-out box, or null. */
    juce::CallOutBox* getCurrentPopup() const noexcept { return currentPopup.getComponent(); }

    /** The button's place for an owner's bounds (in the owner's parent) and a placement;
        an unknown placement gives nothing (the button stays). */
    static std::optional<juce::Point<int>> getPositionFor (juce::Rectangle<int> ownerBounds, int placement);

    /** The question-mark icon. */
    static juce::Path createHelpIcon();

    static constexpr int buttonSize = 16;
    static constexpr int maximumHelpHeight = 700;

    MarkdownStyleData styleData;
    int popupWidth = 400;

private:
    void updatePosition();

    juce::Component::SafePointer<juce::CallOutBox> currentPopup;
    std::unique_ptr<MarkdownRenderer> renderer;
    juce::Component::SafePointer<juce::Component> owner;
    int placement = AboveTopRight;
    juce::String helpText;

    JUCE_DECLARE_NON_COPYABLE (MarkdownHelpButton)
};

} // namespace quor
