/*
 * Draws the drag handle and turns a mouse drag on it into a JUCE drag and drop whose description
 * names the source node. resized() rebuilds and places the two icon paths that drawDragArea()
 * later fills, so a size has to be set before painting; the constructor does that itself.
 * getSourceNode() is the lookup behind both the description and the range icon, and it caches its
 * answer weakly. mouseDrag() hands the description to the static startDrag(), and the dragging
 * flag then blocks a second start until mouseUp() clears it.
 */
#include "node_network/editors/ModulationSourceBaseComponent.h"

#include "node_network/containers/NodeContainer.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/nodes/ModulationSourceNode.h"

namespace nodeflow
{
namespace
{
// Scales the path in place, keeping its proportions. Empty or non-finite areas and empty paths are
// skipped because the scale factor is a quotient of the two sizes.
void fitInto (juce::Path& p, juce::Rectangle<float> area)
{
    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f && std::isfinite (area.getWidth()) && std::isfinite (area.getHeight())
        && ! p.getBounds().isEmpty())
        p.applyTransform (p.getTransformToScaleToFit (area, true));
}

juce::Colour brighter (juce::Colour c)
{
    return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * 1.4f));
}
} // namespace

ModulationSourceBaseComponent::ModulationSourceBaseComponent (quor::PooledUIUpdater* updater)
    : SimpleTimer (updater, false),
      dragPath (createDragIcon()),
      rangePath (createRangeIcon())
{
    if (updater != nullptr)
        start();

    setMouseCursor (createMouseCursor());
    setRepaintsOnMouseActivity (true);
    // Changing the size from zero calls resized(), which brings the icons from their 100-unit
    // drawing space to their place in the component.
    setSize (256, 28);
}

juce::Path ModulationSourceBaseComponent::createDragIcon()
{
    // A ring with a dot and four ticks: the end of a cable to be placed.
    juce::Path p;
    p.addEllipse (10.0f, 10.0f, 80.0f, 80.0f);
    p.addEllipse (22.0f, 22.0f, 56.0f, 56.0f);
    p.addEllipse (38.0f, 38.0f, 24.0f, 24.0f);
    p.addRectangle (46.0f, 0.0f, 8.0f, 14.0f);
    p.addRectangle (46.0f, 86.0f, 8.0f, 14.0f);
    p.addRectangle (0.0f, 46.0f, 14.0f, 8.0f);
    p.addRectangle (86.0f, 46.0f, 14.0f, 8.0f);
    // With even-odd filling the nested circles alternate: the band between the outer two is
    // filled, the next one stays open and the centre dot is filled again. Non-zero winding would
    // give a solid disc.
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path ModulationSourceBaseComponent::createRangeIcon()
{
    // A double arrow over a bar: the value is passed on in its own range.
    juce::Path p;
    p.addTriangle (0.0f, 30.0f, 25.0f, 10.0f, 25.0f, 50.0f);
    p.addTriangle (100.0f, 30.0f, 75.0f, 10.0f, 75.0f, 50.0f);
    p.addRectangle (25.0f, 25.0f, 50.0f, 10.0f);
    p.addRectangle (0.0f, 70.0f, 100.0f, 10.0f);
    return p;
}

NodeBase* ModulationSourceBaseComponent::getSourceNode() const
{
    // A cached node is returned for as long as it lives, without looking at the parents again.
    if (auto* n = sourceNode.get())
        return n;

    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        auto* box = dynamic_cast<NodeBoxInterface*> (p);

        if (box == nullptr)
            continue;

        auto* n = box->getNodeShownInBox();

        if (auto* container = dynamic_cast<NodeContainer*> (n))
        {
            // Null children are passed over, and a child has to match both the path text and the
            // node type.
            for (auto* child : container->getChildNodeList())
                if (child != nullptr && child->getValueTree()[PropertyIds::FactoryPath].toString().contains ("locked_mod"))
                    if (auto* mod = dynamic_cast<ModulationSourceNode*> (child))
                        sourceNode = mod;
        }
        else if (dynamic_cast<ModulationSourceNode*> (n) != nullptr)
        {
            sourceNode = n;
        }

        // The nearest box settles the search even when its node does not qualify; boxes further
        // out are not asked, so the result may be null here.
        return sourceNode.get();
    }

    return nullptr;
}

juce::var ModulationSourceBaseComponent::createDragDescription() const
{
    auto* n = getSourceNode();

    // The void result is what makes startDrag() refuse the drag.
    if (n == nullptr)
        return {};

    auto* o = new juce::DynamicObject();
    o->setProperty (PropertyIds::ID, n->getValueTree()[PropertyIds::ID]);
    o->setProperty ("Automated", true);
    // The var takes a reference to the counted object, so nothing has to delete it.
    return juce::var (o);
}

juce::Colour ModulationSourceBaseComponent::getCurrentColour() const
{
    auto c = juce::Colour (baseColour);

    if (isMouseOverOrDragging (true))
        c = brighter (c);

    // A button held somewhere is not enough: one of the mouse sources must be dragging with this
    // component or one of its children under it.
    if (isMouseButtonDownAnywhere() && isMouseOverOrDragging (true))
        for (auto& s : juce::Desktop::getInstance().getMouseSources())
            if (auto* under = s.getComponentUnderMouse(); under != nullptr && (under == this || isParentOf (under)) && s.isDragging())
                return brighter (c);

    return c;
}

void ModulationSourceBaseComponent::drawDragArea (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c, juce::String text)
{
    // Trims one pixel per side so the outline is not clipped; below two pixels it trims half the
    // size instead, which keeps the area from going negative.
    area = area.reduced (juce::jmin (1.0f, area.getWidth() * 0.5f), juce::jmin (1.0f, area.getHeight() * 0.5f));
    g.setColour (c);
    g.drawRoundedRectangle (area, area.getHeight() * 0.5f, 1.0f);
    // Both icons sit where resized() put them in component coordinates; the area passed in moves
    // just the outline and the text.
    g.fillPath (dragPath);

    if (auto* mod = dynamic_cast<ModulationSourceNode*> (getSourceNode()))
        if (! mod->isUsingNormalisedRange())
            g.fillPath (rangePath);

    if (text.isEmpty())
        text = "Drag to modulation target";

    const juce::Font f (14.0f, juce::Font::bold);
    g.setFont (f);

    // The text is dropped when it would need 80% of the width or more, leaving room for the icons
    // at the ends.
    if (area.getWidth() * 0.8f > (float) f.getStringWidth (text))
        g.drawText (text, area, juce::Justification::centred, true);
}

juce::Image ModulationSourceBaseComponent::renderDragIcon (bool drawIcon)
{
    auto scale = 1.0;

    if (auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale = d->scale;

    // A display scale of 2 gives 56 pixels; the lower limit of 1 keeps the image valid.
    const auto side = juce::jmax (1, juce::roundToInt (28.0 * scale));
    juce::Image img (juce::Image::ARGB, side, side, true);

    if (drawIcon)
    {
        juce::Graphics g (img);
        auto p = createDragIcon();
        fitInto (p, juce::Rectangle<float> (0.0f, 0.0f, (float) side, (float) side));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
        g.fillPath (p);
    }

    return img;
}

juce::MouseCursor ModulationSourceBaseComponent::createMouseCursor()
{
    return juce::MouseCursor (juce::ScaledImage (renderDragIcon (true), 1.0), juce::Point<int> (14, 14));
}

void ModulationSourceBaseComponent::paint (juce::Graphics& g)
{
    drawDragArea (g, getLocalBounds().toFloat(), getCurrentColour());
}

void ModulationSourceBaseComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto m = juce::jmin (w, h);
    // Rebuilt from the raw shape on each resize, since fitInto() changes the path itself and
    // repeated scaling would build on earlier results.
    dragPath = createDragIcon();
    // At 256 x 28, m is 28 and the icon gets a 20 x 20 square at (4, 4).
    fitInto (dragPath, juce::Rectangle<float> (4.0f, 4.0f, (float) juce::jmax (m - 8, 0), (float) juce::jmax (h - 8, 0)));

    // The range icon gets what the drag icon's square leaves over, at most a square of the height.
    // At 256 x 28, e is 28 and the icon starts at x = 232.
    const auto e = juce::jmin (w - m, h);
    rangePath = createRangeIcon();
    fitInto (rangePath, juce::Rectangle<float> ((float) (w - e + 4), 4.0f, (float) juce::jmax (e - 8, 0), (float) juce::jmax (h - 8, 0)));

    // Where the graph editor places the start of a cable, relative to the centre.
    getProperties().set ("circleOffsetX", (double) ((float) juce::jmax (m - 8, 0) * 0.5f + 4.0f - (float) (w / 2)));
    getProperties().set ("circleOffsetY", (double) ((float) h * -0.5f - 3.0f));
}

bool ModulationSourceBaseComponent::startDrag (juce::Component& source, const juce::var& description, bool& dragging)
{
    if (description.isVoid())
        return false;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (&source);

    if (container == nullptr)
        return false;

    dragging = true;
    // An explicit transparent image is passed because JUCE replaces a null one with a snapshot of
    // the source component.
    container->startDragging (description, &source, juce::ScaledImage (renderDragIcon (false), 1.0), false);
    return true;
}

void ModulationSourceBaseComponent::mouseDrag (const juce::MouseEvent&)
{
    // Drag events keep arriving during a drag, so the flag lets one start through. A refused start
    // leaves it false, and the next event tries again.
    if (! dragging && startDrag (*this, createDragDescription(), dragging))
        repaint();
}

void ModulationSourceBaseComponent::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repaint();
}

} // namespace nodeflow
