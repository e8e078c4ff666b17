#pragma once

#include "components/look_and_feel/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

/** The small window in which a floating-tile interface shows a component next to the control
    that asked for it. It keeps itself next to its anchor, closes when the anchor goes or on
    Escape (without Shift, Ctrl or Alt), and can be detached and dragged. The root tile owns
    it. Message thread only.

    Geometry: with the content cw x ch and a title t (22 when the content's name is not blank,
    else 0) the popup is (cw + 40) x (ch + 40 + t); the content sits at (20, 20 + t).
*/
class FloatingTilePopup : public juce::Component,
                          public juce::Button::Listener,
                          public juce::ComponentListener
{
public:
    FloatingTilePopup (juce::Component* content, juce::Component* anchor, juce::Point<int> anchorPoint);
    ~FloatingTilePopup() override;

    int getTitleHeight() const;
    bool showsTitle() const { return getTitleHeight() > 0; }

    juce::Rectangle<int> getFullRectangle() const;
    juce::Rectangle<int> getBoxRectangle() const;
    juce::Rectangle<int> getContentRectangle() const;

    /** Keeps the popup next to its anchor in the nearest tile above; closes it when the anchor
        is gone. */
    void placeNextToAnchor();
    void closePopup();

    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Component* getAnchor() const noexcept { return anchor.getComponent(); }
    bool isDetached() const;
    int getArrowX() const noexcept { return arrowX; }
    bool arrowAtBottom() const noexcept { return arrowOnBottom; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* b) override;

    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& c) override;

    juce::Button& getCloseButton() noexcept { return *closeButton; }
    juce::Button& getMoveButton() noexcept { return *moveButton; }

    /** The box around the content (rounded, with the arrow toward the anchor while the popup
        is attached and has one); rebuilt on every layout and when the content grows. */
    void rebuildBoxPath();
    const juce::Path& getBoxPath() const noexcept { return boxPath; }

    /** The popup's icons: every name gives the four-way arrow of the move button. */
    struct Factory : public PathFactory
    {
        juce::Path createPath (const juce::String& name) override;
    };

private:
    struct CloseButton;

    std::unique_ptr<juce::Component> content;
    juce::Component::SafePointer<juce::Component> anchor;
    juce::Point<int> anchorPoint;
    std::unique_ptr<juce::Button> closeButton;
    Factory factory;
    std::unique_ptr<QuorShapeButton> moveButton;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;
    bool dragStarted = false;
    int arrowX = -1;
    bool arrowOnBottom = false;
    juce::Path boxPath;

    JUCE_DECLARE_NON_COPYABLE (FloatingTilePopup)
};

} // namespace quor
