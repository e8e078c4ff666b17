/*
 * Draws the small cable box shared by send and receive nodes and turns a drag from one box onto
 * another into a connection. A mouse press starts the drag in the outermost drag container and
 * lights up the possible partners; a drop hands both editors to connectPair, which lets the send's
 * cable do the connecting. The timer compares the shown state with the nodes and feeds the meter,
 * so connections changed elsewhere appear on a later tick. The meter's visibility doubles as the
 * last known connection state. The cables themselves belong to the graph, hence the graph repaints
 * after most mouse actions.
 */
#include "CableEditors.h"

#include "components/floating_tiles/ZoomableViewport.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "node_network/core/NodeBase.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"
#include "node_network/editors/NodeEditorRegistry.h"

#include <mutex>

namespace nodeflow::cable
{
namespace
{
const juce::Colour okColour { 0xFF90FFB1 };

/** A plug on a cable: a round head with two pins and a curved lead. */
juce::Path createCableIcon()
{
    juce::Path p;
    p.addEllipse (4.0f, 4.0f, 12.0f, 12.0f);
    p.addRectangle (7.0f, 0.0f, 2.0f, 5.0f);
    p.addRectangle (11.0f, 0.0f, 2.0f, 5.0f);
    juce::Path lead;
    lead.startNewSubPath (10.0f, 16.0f);
    lead.cubicTo (10.0f, 22.0f, 18.0f, 18.0f, 18.0f, 24.0f);
    juce::Path stroked;
    // The lead is an open curve without an area, so it is turned into a 2-unit wide outline; a
    // single fillPath in paint then draws head, pins and lead together.
    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroked, lead);
    p.addPath (stroked);
    return p;
}

void repaintGraph (juce::Component& c)
{
    if (auto* g = c.findParentComponentOfClass<DspNetworkGraph>())
        g->repaint();
}

/** The outermost drag container around c (the graph canvas when it is one). */
juce::DragAndDropContainer* findOutermostContainer (juce::Component& c, juce::Component** asComponent)
{
    juce::DragAndDropContainer* found = nullptr;

    // The walk goes on after a match, so a later, outer container replaces an inner one. Without
    // any match *asComponent is left untouched, which is why callers set it to nullptr first.
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* d = dynamic_cast<juce::DragAndDropContainer*> (p))
        {
            found = d;
            *asComponent = p;
        }

    return found;
}

void visitEditors (juce::Component& root, const std::function<void (dynamic_editor&)>& f)
{
    for (auto* child : root.getChildren())
    {
        if (auto* e = dynamic_cast<dynamic_editor*> (child))
            f (*e);
        visitEditors (*child, f);
    }
}
} // namespace

dynamic_editor::dynamic_editor (routing::base* node, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<routing::base> (node, updater),
      icon (createCableIcon())
{
    meter.setColour (quor::VuMeter::backgroundColour, juce::Colour (0xFF383838));
    meter.setColour (quor::VuMeter::ledColour, juce::Colour (0xFFAAAAAA));
    // The meter covers the middle of the box; letting clicks through keeps presses, drags and
    // hovering there with the editor.
    meter.setInterceptsMouseClicks (false, false);
    addChildComponent (meter);

    // The x offset is the distance from the box centre to the icon centre at 100 x 18: on a send
    // the icon spans 84 to 98, so its centre 91 lies 41 right of 50; on a receive the centre 9
    // lies 41 left. A new size or icon area needs new offsets.
    getProperties().set ("circleOffsetX", isOnSend() ? 41.0f : -41.0f);
    getProperties().set ("circleOffsetY", -11.5f);
    setSize (100, 18);
    refresh();
}

dynamic_editor::~dynamic_editor() = default;

juce::Component* dynamic_editor::createSendEditor (void* object, quor::PooledUIUpdater* updater)
{
    // The host reports a node object that is a mothernode by that part's address.
    return new dynamic_editor (object != nullptr ? static_cast<Send*> (static_cast<mothernode*> (object)) : nullptr, updater);
}

juce::Component* dynamic_editor::createReceiveEditor (void* object, quor::PooledUIUpdater* updater)
{
    return new dynamic_editor (object != nullptr ? static_cast<Receive*> (static_cast<mothernode*> (object)) : nullptr, updater);
}

// A send counts as connected when its connection text holds more than whitespace; a receive is
// asked directly. Without a node the answer is false.
bool dynamic_editor::isConnected() const
{
    if (auto* s = getSend())
        return s->cable.connection.getValue().trim().isNotEmpty();

    if (auto* r = getReceive())
        return r->isConnected();

    return false;
}

// Accepts null for other, so a drag source that was deleted in the meantime simply fails the cast.
// Two sends, two receives, the editor itself and editors whose node is gone are refused too.
bool dynamic_editor::isValidPartner (const dynamic_editor& a, const juce::Component* other)
{
    auto* b = dynamic_cast<const dynamic_editor*> (other);

    if (b == nullptr || b == &a || a.getObject() == nullptr || b->getObject() == nullptr)
        return false;

    return a.isOnSend() != b->isOnSend();
}

bool dynamic_editor::connectPair (dynamic_editor& a, dynamic_editor& b)
{
    if (! isValidPartner (a, &b))
        return false;

    auto* s = a.isOnSend() ? a.getSend() : b.getSend();
    auto* r = a.isOnSend() ? b.getReceive() : a.getReceive();

    // isValidPartner only proves that one side is a send; the other side could still be something
    // else than a receive, so both casts are checked before use.
    if (s == nullptr || r == nullptr)
        return false;

    s->cable.connect (*r, true);
    a.refresh();
    b.refresh();
    return true;
}

Error dynamic_editor::getDragCheckResult (const dynamic_editor& partner) const
{
    auto* s = isOnSend() ? getSend() : partner.getSend();
    auto* r = isOnSend() ? partner.getReceive() : getReceive();

    if (s == nullptr || r == nullptr)
        return {};

    // The receive's own specs stand for those the cable would record once it is connected.
    return dynamic::compareSpecs (s->cable.ownSpecs, r->specs);
}

void dynamic_editor::refresh()
{
    meter.setVisible (isConnected());
    repaint();
}

void dynamic_editor::disconnectReceive()
{
    // Disconnecting goes through the cable the receive currently listens to, the same call as
    // connecting but with false. isConnected is tested first because currentCable is dereferenced.
    if (auto* r = getReceive(); r != nullptr && r->isConnected())
        r->currentCable->connect (*r, false);

    refresh();
    repaintGraph (*this);
}

juce::Rectangle<float> dynamic_editor::getIconArea() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float side = juce::jmax (juce::jmin (w, h) - 4.0f, 0.0f);
    const float x = isOnSend() ? w - 2.0f - side : 2.0f;
    return { x, 2.0f, side, juce::jmax (h - 4.0f, 0.0f) };
}

void dynamic_editor::resized()
{
    const int w = getWidth();
    // At width 100 the meter runs from 16 to 84, clear of the 14-pixel icon and its 2-pixel inset
    // on either side. Below width 32 the margin becomes half the width and the meter shrinks to
    // nothing instead of getting a negative size.
    const int margin = juce::jmin (16, w / 2);
    meter.setBounds (margin, 1, juce::jmax (w - 2 * margin, 0), juce::jmax (getHeight() - 2, 0));
    quor::PathFactory::fitPathInto (icon, getIconArea());
}

void dynamic_editor::timerCallback()
{
    if (meter.isVisible() != isConnected())
        refresh();

    dynamic* c = nullptr;
    float gain = 1.0f;

    if (auto* s = getSend())
        c = &s->cable;
    else if (auto* r = getReceive())
    {
        // A receive shows the cable it listens to, scaled by its feedback, whereas a send shows
        // its own cable at gain 1.
        c = r->currentCable;
        gain = r->feedback;
    }

    if (c == nullptr)
        return;

    float l = 0.0f, rv = 0.0f;
    // Only exactly two channels fill the right bar; with any other count the left bar shows
    // channel 0 and the right stays at zero.
    const bool stereo = c->getNumChannels() == 2;

    if (c->isFrameMode())
    {
        l = c->frameData[0];
        rv = stereo ? c->frameData[1] : 0.0f;
    }
    else if (c->hasBlockBuffer())
    {
        // The largest magnitude in the block: samples 0.2, -0.7 and 0.5 give 0.7. An empty block
        // gives 0.
        auto peak = [] (const dynamic::ChannelView& v) {
            float m = 0.0f;
            for (int i = 0; i < v.numSamples; ++i)
                m = juce::jmax (m, std::abs (v.data[i]));
            return m;
        };
        l = peak (c->getChannel (0));
        rv = stereo ? peak (c->getChannel (1)) : 0.0f;
    }

    meter.setPeak (l * gain, rv * gain);
}

void dynamic_editor::paint (juce::Graphics& g)
{
    // Half a pixel of inset keeps the 1-pixel outline inside the bounds. At height 18 the shape is
    // 17 high with a corner radius of 8.5, which makes the ends fully round.
    const auto b = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRoundedRectangle (b, b.getHeight() * 0.5f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.fillPath (icon);

    if (! meter.isVisible())
    {
        g.setFont (juce::Font (12.0f));
        g.drawText (getIdleText(), getLocalBounds(), juce::Justification::centred, true);
    }

    if (dragOver)
    {
        g.setColour (dragFailed ? juce::Colour (0xFFFF0000) : okColour);
        g.drawRect (getLocalBounds(), 1);
    }
}

// Runs after the children are painted, so both tints also lie over the meter.
void dynamic_editor::paintOverChildren (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();

    if (highlighted)
    {
        g.setColour (juce::Colour (0x1A90FFB1));
        g.fillRoundedRectangle (b, b.getHeight() * 0.5f);
    }

    if (! isOnSend() && isConnected() && isMouseOver())
    {
        g.setColour (juce::Colours::red.withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (b, b.getHeight() * 0.5f);
    }
}

void dynamic_editor::setPartnersHighlighted (bool on)
{
    juce::Component* root = nullptr;
    findOutermostContainer (*this, &root);

    if (root == nullptr)
        return;

    // Switching on touches valid partners only, but switching off clears every editor under the
    // root. An editor that stopped being a partner during the drag therefore does not stay lit.
    visitEditors (*root, [this, on] (dynamic_editor& e) {
        if (on && ! isValidPartner (*this, &e))
            return;
        e.highlighted = on;
        e.repaint();
    });
}

void dynamic_editor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (! isOnSend() && isConnected())
            disconnectReceive();
        return;
    }

    juce::Component* root = nullptr;
    if (auto* container = findOutermostContainer (*this, &root))
    {
        // The editor passes itself as the drag source, and the targets recognise it by that
        // component, not by the "cable" text. The last argument keeps the drag within this window.
        container->startDragging ("cable", this, juce::ScaledImage (ModulationSourceBaseComponent::renderDragIcon (false), 1.0), false);
        setPartnersHighlighted (true);
    }

    repaintGraph (*this);
}

void dynamic_editor::mouseDrag (const juce::MouseEvent& e)
{
    quor::ZoomableViewport::forwardToHolder (e, false);
    repaintGraph (*this);
}

void dynamic_editor::mouseUp (const juce::MouseEvent& e)
{
    // Clears the highlights of drags that end away from a partner, where no itemDropped call does
    // it.
    setPartnersHighlighted (false);
    quor::ZoomableViewport::forwardToHolder (e, true);
    repaintGraph (*this);
}

void dynamic_editor::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isOnSend() && isConnected())
        disconnectReceive();
}

bool dynamic_editor::isInterestedInDragSource (const SourceDetails& details)
{
    return isValidPartner (*this, details.sourceComponent.get());
}

void dynamic_editor::itemDragEnter (const SourceDetails& details)
{
    dragOver = true;

    // The specs are compared once on entry, and the result only picks the frame colour:
    // itemDropped connects without consulting it.
    if (auto* other = dynamic_cast<dynamic_editor*> (details.sourceComponent.get()))
        dragFailed = getDragCheckResult (*other).code != Error::OK;

    repaint();
}

void dynamic_editor::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void dynamic_editor::itemDropped (const SourceDetails& details)
{
    if (auto* other = dynamic_cast<dynamic_editor*> (details.sourceComponent.get()))
    {
        connectPair (*this, *other);
        other->setPartnersHighlighted (false);
    }

    // JUCE sends no itemDragExit after a drop, so the frame has to be switched off here.
    dragOver = false;
    repaintGraph (*this);
    repaint();
}

void registerCableEditors()
{
    static std::once_flag once;

    // Runs once per process and leaves a path alone that already has an editor, so an earlier
    // registration wins.
    std::call_once (once, [] {
        if (! NodeEditorRegistry::hasExtraEditor ("routing.send"))
            NodeEditorRegistry::registerExtraEditor ("routing.send", &dynamic_editor::createSendEditor);
        if (! NodeEditorRegistry::hasExtraEditor ("routing.receive"))
            NodeEditorRegistry::registerExtraEditor ("routing.receive", &dynamic_editor::createReceiveEditor);
    });
}

} // namespace nodeflow::cable
