/*
 * Keeps a node's comment and colour, lays the comment out as markdown and tells listeners how much
 * room it needs. The constructor reads both properties, then the property watcher reports changes:
 * a new text leads to rebuild, a new colour only restyles the existing renderer. rebuild makes or
 * drops the renderer and sets the height, and getHelpSize and render work from that state together
 * with the collapsed flag.
 */
#include "node_network/core/HelpManager.h"

#include "node_network/containers/SerialNode.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/core/NodeBase.h"

namespace nodeflow
{
namespace ids = PropertyIds;

HelpManager::HelpManager (NodeBase& owner, juce::ValueTree nodeTree)
    : node (owner)
{
    // The box size depends on the help from the first layout on, so the current values are
    // taken now; later changes arrive through the watcher.
    setColourFromValue (nodeTree[ids::NodeColour]);
    // Must follow the colour: this call ends in rebuild, which copies the current colour into the
    // text style.
    setTextFromValue (nodeTree[ids::Comment]);

    // The callback uses this object's fields. The watcher is declared after the text, listeners
    // and renderer, so it is destroyed before them.
    propertyWatcher.setCallback (nodeTree, { ids::Comment, ids::NodeColour }, quor::valuetree::AsyncMode::Asynchronously,
                                 [this] (juce::Identifier id, juce::var value) { propertyChanged (id, value); });
}

HelpManager::~HelpManager()
{
    masterReference.clear();
}

void HelpManager::addHelpListener (Listener* l)
{
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void HelpManager::removeHelpListener (Listener* l)
{
    // Counts down so that a removal does not shift entries still to be checked.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

juce::Rectangle<float> HelpManager::getHelpSize() const
{
    if (collapsed)
        return text.isEmpty() ? juce::Rectangle<float>() : juce::Rectangle<float> (0.0f, 0.0f, 30.0f, 30.0f);

    // A width of 200 and a height of 50 give 230 x 70.
    if (height > 0.0f)
        return { 0.0f, 0.0f, width + 30.0f, height + 20.0f };

    return {};
}

void HelpManager::setCommentsVisible (bool shouldBeVisible)
{
    // Nothing changes, so listeners are spared a needless layout.
    if (collapsed == ! shouldBeVisible)
        return;

    collapsed = ! shouldBeVisible;

    // Opening goes through rebuild, which reports the size only because the flag was cleared just
    // before.
    if (! collapsed)
        rebuild();
    else
        for (auto& l : listeners)
            if (auto* p = l.get())
                p->helpChanged (30.0f, 30.0f);
}

void HelpManager::expand()
{
    setCommentsVisible (true);
}

juce::String HelpManager::createTooltip (const juce::String& t)
{
    const auto firstLine = t.upToFirstOccurrenceOf ("\n", false, false);

    // A shorter first line means a break was found: "Gain" and "stage" on two lines give "Gain"
    // plus the suffix, while "Gain" alone comes back unchanged.
    if (firstLine.length() < t.length())
        return firstLine + " [...] (click to show full content)";

    return firstLine;
}

float HelpManager::measureWidth (const juce::String& t)
{
    const juce::Font f (14.0f);
    float widest = 0.0f;

    for (const auto& line : juce::StringArray::fromLines (t))
        widest = juce::jmax (widest, f.getStringWidthFloat (line));

    // A widest line of 120 gives 130, one of 400 is capped at 300, and an empty text gives 10.
    return juce::jmin (maxWidth, widest + 10.0f);
}

juce::Rectangle<int> HelpManager::getCommentButtonBounds (juce::Rectangle<float> area)
{
    const auto r = area.toNearestInt();
    // A 30 x 30 area at (0, 0) gives 24 x 24 at (3, 3). Sides below 7 become 0, so a size is never
    // negative.
    return { r.getX() + 3, r.getY() + 3, r.getWidth() < 7 ? 0 : r.getWidth() - 6, r.getHeight() < 7 ? 0 : r.getHeight() - 6 };
}

bool HelpManager::isHelpBelow() const
{
    // The cast gives null for a node without a parent as well, which counts as not below.
    if (auto* serial = dynamic_cast<SerialNode*> (node.getParentNode()))
        return ! serial->isVertical();

    return false;
}

void HelpManager::render (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (renderer == nullptr || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || collapsed)
        return;

    if (isHelpBelow())
        area.removeFromTop (juce::jmin (10.0f, area.getHeight()));
    else
        area.removeFromLeft (juce::jmin (10.0f, area.getWidth()));

    const auto fill = colour == juce::Colour (defaultColour) ? juce::Colours::black : colour;
    g.setColour (fill.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (area, 2.0f);

    const auto inner = juce::Rectangle<float> (area.getX() + 10.0f, area.getY() + 10.0f,
                                               juce::jmax (0.0f, area.getWidth() - 20.0f),
                                               juce::jmax (0.0f, area.getHeight() - 20.0f));
    renderer->draw (g, inner);
}

void HelpManager::propertyChanged (const juce::Identifier& id, const juce::var& value)
{
    if (id == ids::NodeColour)
    {
        const auto before = colour;
        setColourFromValue (value);

        if (renderer != nullptr && before != colour)
        {
            auto style = renderer->getStyleData();
            style.textColour = colour;
            renderer->setStyleData (style); // lays the text out anew in the colour

            // Only the colour changed, so width and height stand and a repaint is enough.
            for (auto& l : listeners)
                if (auto* p = l.get())
                    p->repaintHelp();
        }
    }
    else if (id == ids::Comment && value.toString() != text)
    {
        setTextFromValue (value);
    }
}

void HelpManager::setColourFromValue (const juce::var& value)
{
    const auto c = NodeBase::parseNodeColour (value);
    // A fully transparent colour would make the text invisible, so it is replaced by the default,
    // which render in turn recognises and fills with black.
    colour = c.getAlpha() == 0 ? juce::Colour (defaultColour) : c;
}

void HelpManager::setTextFromValue (const juce::var& value)
{
    text = value.toString();
    // Comes before rebuild, which computes the height for this width and reports both.
    width = measureWidth (text);
    rebuild();
}

void HelpManager::rebuild()
{
    if (text.isNotEmpty())
    {
        renderer = std::make_unique<quor::MarkdownRenderer> (text);
        auto style = renderer->getStyleData();
        style.textColour = colour;
        style.fontSize = 15.0f;
        renderer->setStyleData (style); // parses the text with the style
        // Measured last, because the height depends on the font size set in the style.
        height = renderer->getHeightForWidth (width);
    }
    else
    {
        renderer.reset();
        height = 0.0f;
    }

    // A collapsed panel keeps its new height to itself; setCommentsVisible runs rebuild again on
    // opening and listeners learn the size then.
    if (! collapsed)
    {
        for (auto& l : listeners)
            if (auto* p = l.get())
                p->helpChanged (width + 30.0f, height);
    }
}

} // namespace nodeflow
