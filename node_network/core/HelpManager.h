#pragma once

#include "tools/markdown/MarkdownRenderer.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nodeflow
{

class NodeBase;

/** Turns a node's "Comment" (markdown) into the help panel the graph editor shows beside
    the node's box: the rendered text, tinted with the node's colour, or, while the network
    hides comments, only a small comment button (made and placed by the node's component,
    which reads the manager's state; the network stays below the components).

    The node makes the manager when its component first asks for it. "Comment" and
    "NodeColour" are read at once and then followed asynchronously.

    Thread contract: the message thread only (the node's components make and use it; the
    property watcher delivers on the message thread). Listeners are held weakly. */
class HelpManager
{
public:
    static constexpr juce::uint32 defaultColour = 0xff90ffb1;
    static constexpr float maxWidth = 300.0f;

    /** Told when the help area changes size (width includes the 30-pixel margin) and when it
        only needs repainting. */
    struct Listener
    {
        virtual ~Listener() { masterReference.clear(); }
        virtual void helpChanged (float newWidth, float newHeight) = 0;
        virtual void repaintHelp() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    HelpManager (NodeBase& owner, juce::ValueTree nodeTree);
    ~HelpManager();

    void addHelpListener (Listener* l);
    void removeHelpListener (Listener* l);

    /** At (0, 0): collapsed 30 x 30 (empty when there is no text); expanded width + 30 by
        height + 20 while there is rendered text, else empty. */
    juce::Rectangle<float> getHelpSize() const;

    /** Collapsed is the opposite of visible. */
    void setCommentsVisible (bool shouldBeVisible);

    /** Shows the whole help panel (the comment button's click). */
    void expand();

    bool isCollapsed() const noexcept { return collapsed; }
    const juce::String& getText() const noexcept { return text; }
    juce::Colour getColour() const noexcept { return colour; }
    float getWidth() const noexcept { return width; }
    float getHeight() const noexcept { return height; }
    bool hasRenderer() const noexcept { return renderer != nullptr; }

    /** The comment button's tooltip: the text up to the first line break, followed by
        " [...] (click to show full content)" when the text goes on. */
    static juce::String createTooltip (const juce::String& text);

    /** Width of the widest line in the default font at height 14, plus 10, at most 300. */
    static float measureWidth (const juce::String& text);

    /** The comment button's place in a collapsed help area: the area less 3 on each side. */
    static juce::Rectangle<int> getCommentButtonBounds (juce::Rectangle<float> area);

    /** Draws the expanded help into the area: a 10-pixel strip off the top when the node's
        parent is a side-by-side serial chain, else off the left; a rounded fill of the
        colour (black while it is the default) at alpha 0x1a; the text inside, 10 in. */
    void render (juce::Graphics& g, juce::Rectangle<float> area);

    /** Whether the help sits below the box (parent a side-by-side serial chain) rather
        than beside it. */
    bool isHelpBelow() const;

private:
    void propertyChanged (const juce::Identifier& id, const juce::var& value);
    void setColourFromValue (const juce::var& value);
    void setTextFromValue (const juce::var& value);
    void rebuild();

    bool collapsed = false;
    juce::String text;
    juce::Colour colour { defaultColour };
    float width = maxWidth;
    float height = 0.0f;
    NodeBase& node;
    juce::Array<juce::WeakReference<Listener>> listeners;
    std::unique_ptr<quor::MarkdownRenderer> renderer;
    quor::valuetree::PropertyListener propertyWatcher;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HelpManager)
    JUCE_DECLARE_NON_COPYABLE (HelpManager)
};

} // namespace nodeflow
