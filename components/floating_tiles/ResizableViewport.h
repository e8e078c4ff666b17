#pragma once

#include "components/look_and_feel/PathFactory.h"
#include "tools/helpers/ScrollbarFader.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** A scrollable view for a tall component shown in a tile popup: a viewport with a thin
    fading-style scroll bar on the left, an edge at the bottom that resizes the view, and a
    maximise toggle in the bottom-right corner.

    Sizes: for content cw x ch the view starts (cw + 24) x (min(maxHeight * 3 / 4, ch) + 18);
    maximised it is min(cw + 36, 1720, top-level width - 200) x
    min(ch + 36, maxHeight - 80, top-level height - 200), keeping its position.
    The view owns the content. Message thread only.
*/
class ResizableViewport : public juce::Component,
                          public PathFactory,
                          public juce::Button::Listener,
                          public juce::ComponentListener
{
public:
    ResizableViewport (int maxHeight, bool initiallyMaximised);
    ~ResizableViewport() override;

    /** Shows the component (which the view then owns) and sizes the view for it. */
    void setViewedContent (juce::Component* content);

    /** Grows the view as far as the content, the maximum height and the top-level component
        allow; the popup around it follows. */
    void maximise();

    bool isMaximised() const noexcept { return maximiseButton.getToggleState(); }
    int getNormalHeight() const noexcept { return normalHeight; }
    int getMaxHeight() const noexcept { return maxHeight; }

    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::ResizableEdgeComponent& getEdgeResizer() noexcept { return edge; }
    QuorShapeButton& getMaximiseButton() noexcept { return maximiseButton; }
    juce::Component* getViewedContent() const noexcept { return viewport.getViewedComponent(); }

    /** Every name gives the same icon: a vertical double arrow. */
    juce::Path createPath (const juce::String& name) override;

    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;

private:
    ScrollbarFader::Laf laf; // first: the children below use it and are gone before it
    juce::Viewport viewport;
    juce::ResizableEdgeComponent edge;
    QuorShapeButton maximiseButton;
    const int maxHeight;
    int normalHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizableViewport)
};

} // namespace quor
