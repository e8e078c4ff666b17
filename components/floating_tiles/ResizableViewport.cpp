/*
 * Sizes a scrollable view around one content component and switches it between a normal and a
 * maximised size. setViewedContent, the toggle button and a resize of the content can all lead to
 * maximise(), which reads the content's size afresh. The view's listener must come off a content
 * before the viewport lets go of it. The scroll bar and the edge borrow the look-and-feel member,
 * so the destructor detaches them first.
 */
#include "components/floating_tiles/ResizableViewport.h"

#include "components/floating_tiles/FloatingTilePopup.h"

namespace quor
{

ResizableViewport::ResizableViewport (int maximumHeight, bool initiallyMaximised)
    : edge (this, nullptr, juce::ResizableEdgeComponent::bottomEdge),
      maximiseButton ("maximise", nullptr, *this),
      maxHeight (maximumHeight)
{
    laf.bg = juce::Colours::transparentBlack;

    maximiseButton.addSelfAsListener();
    maximiseButton.addListener (this);
    maximiseButton.setToggleStateAndUpdateIcon (initiallyMaximised, true);

    edge.setLookAndFeel (&laf);

    addAndMakeVisible (maximiseButton);
    addAndMakeVisible (viewport);
    addAndMakeVisible (edge);
}

ResizableViewport::~ResizableViewport()
{
    if (auto* c = viewport.getViewedComponent())
        c->removeComponentListener (this);

    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);
    edge.setLookAndFeel (nullptr);
    maximiseButton.removeListener (this);
}

juce::Path ResizableViewport::createPath (const juce::String&)
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (1.0f, 1.0f);
    p.lineTo (0.25f, 1.0f);
    p.lineTo (0.25f, 2.0f);
    p.lineTo (1.0f, 2.0f);
    p.lineTo (0.0f, 3.0f);
    p.lineTo (-1.0f, 2.0f);
    p.lineTo (-0.25f, 2.0f);
    p.lineTo (-0.25f, 1.0f);
    p.lineTo (-1.0f, 1.0f);
    p.closeSubPath();
    return p;
}

void ResizableViewport::setViewedContent (juce::Component* content)
{
    if (auto* old = viewport.getViewedComponent())
        old->removeComponentListener (this);

    if (content == nullptr)
    {
        viewport.setViewedComponent (nullptr, true);
        return;
    }

    setName (content->getName());
    viewport.setViewedComponent (content, true);
    // With a maxHeight of 800 and a content of 300 x 1000 this gives min (600, 1000) = 600, and
    // the view becomes 324 x 618; 18 of that height are the bottom strip laid out in resized().
    normalHeight = juce::jmin (maxHeight * 3 / 4, content->getHeight());
    content->addComponentListener (this);
    viewport.getVerticalScrollBar().setLookAndFeel (&laf);
    viewport.setScrollBarThickness (12);
    setSize (content->getWidth() + 24, normalHeight + 18);

    if (isMaximised())
        maximise();
}

void ResizableViewport::maximise()
{
    auto* content = viewport.getViewedComponent();

    if (content == nullptr)
        return;

    auto* top = getTopLevelComponent();
    // For a content of 500 x 2000, a maxHeight of 800 and a top level of 1000 x 700, w = min (536,
    // 1720, 800) = 536 and h = min (2036, 720, 500) = 500.
    const int w = juce::jmin (content->getWidth() + 36, 1720, juce::jmax (0, top->getWidth() - 200));
    const int h = juce::jmin (content->getHeight() + 36, maxHeight - 80, juce::jmax (0, top->getHeight() - 200));

    setName (content->getName());
    setSize (juce::jmax (0, w), juce::jmax (0, h));

    if (auto* popup = findParentComponentOfClass<FloatingTilePopup>())
    {
        popup->rebuildBoxPath();
        popup->repaint();
        popup->resized();
    }

    edge.setVisible (false);
}

void ResizableViewport::resized()
{
    // At 324 x 618 with a bar of 12, s = 12, m = 18 and b = 18, so the viewport gets 312 x 600.
    // The limits keep sizes from going negative in a tiny view.
    const int s = juce::jmin (getWidth(), viewport.getScrollBarThickness());
    const int m = juce::jmin (getHeight(), 18);
    const int b = juce::jmin (getWidth() - s, m);

    maximiseButton.setBounds (getWidth() - b + 1, getHeight() - m + 1, juce::jmax (0, b - 2), juce::jmax (0, m - 2));
    edge.setBounds (s + 5, getHeight() - m + 5, juce::jmax (0, getWidth() - s - b - 10), juce::jmax (0, m - 10));
    viewport.setBounds (s, 0, getWidth() - s, getHeight() - m);
}

void ResizableViewport::buttonClicked (juce::Button* b)
{
    if (b != &maximiseButton)
        return;

    if (maximiseButton.getToggleState())
    {
        // Keeps the height from before growing, also one dragged at the edge, for the way back.
        normalHeight = getHeight();
        maximise();
    }
    else
    {
        setSize (getWidth(), normalHeight);
        edge.setVisible (true);
    }
}

void ResizableViewport::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (wasResized && &c == viewport.getViewedComponent() && isMaximised())
        maximise();
}

} // namespace quor
