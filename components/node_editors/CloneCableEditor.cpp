/*
 * Shows how a clone cable spreads its value over the clones, as a curve between the mode box and
 * the drag source. Every timer tick repaints, and paint recomputes all values from the node's
 * current settings, so nothing is cached that could go stale. resized has to run before paint, as
 * it sets the display area that paint draws into.
 */
#include "CloneCableEditor.h"

#include "components/node_graph/NodeComponent.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "nodeflow/nodes/control/DupliLogic.h"

#include <mutex>

namespace nodeflow::duplilogic
{

clone_cable_editor::clone_cable_editor (control::clone_cable* object, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<control::clone_cable> (object, updater),
      dragger (updater)
{
    modeBox.setLookAndFeel (&laf);
    addAndMakeVisible (modeBox);
    addAndMakeVisible (dragger);
    setSize (150, 236);
}

clone_cable_editor::~clone_cable_editor()
{
    modeBox.setLookAndFeel (nullptr);
}

juce::Component* clone_cable_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    // The host reports a node object that is a mothernode by that part's address.
    return new clone_cable_editor (object != nullptr ? static_cast<control::clone_cable*> (static_cast<mothernode*> (object)) : nullptr, updater);
}

std::vector<double> clone_cable_editor::getCloneValues() const
{
    std::vector<double> values;
    auto* c = getObject();

    if (c == nullptr)
        return values;

    const int n = c->getNumClones();
    // The random number is derived from the clone index alone, so each clone gets the same one on
    // every repaint and the picture of a random mode holds still.
    for (int i = 0; i < n; ++i)
        values.push_back (getValue (c->getMode(), i, n, c->getValue(), c->getGamma(), drand48Step ((uint64_t) i + 1)));

    return values;
}

void clone_cable_editor::timerCallback()
{
    // In the constructor the editor has no parent yet, so the node can only be found later. The
    // tick retries until the box is initialised.
    if (! modeBox.isInitialised())
        if (auto* box = findParentComponentOfClass<NodeComponent>())
            modeBox.initModes (getModeNames(), box->getNode());

    repaint();
}

void clone_cable_editor::resized()
{
    // At 150 x 236 the fixed rows take 28 + 10 at the top and 10 + 28 + 10 at the bottom, which
    // leaves a 150 x 150 display. Each jmin lets the rows shrink to zero when the height runs out.
    auto b = getLocalBounds();
    modeBox.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 28)));
    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    b.removeFromBottom (juce::jmin (b.getHeight(), 10));
    dragger.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 28)));
    b.removeFromBottom (juce::jmin (b.getHeight(), 10));
    displayArea = b.toFloat();
}

void clone_cable_editor::paint (juce::Graphics& g)
{
    quor::NodeflowComboBoxLookAndFeel::drawNodeflowDarkBackground (g, displayArea, false);

    const auto values = getCloneValues();
    const auto inner = displayArea.reduced (5.0f);

    if (values.empty() || inner.isEmpty())
        return;

    // This grey stays when there is no node box or the node's colour is fully transparent.
    juce::Colour c (0xffdadada);
    if (auto* box = findParentComponentOfClass<NodeComponent>())
        if (auto* n = box->getNode())
            if (auto nc = n->getColour(); nc.getAlpha() != 0)
                c = nc;

    auto pointOf = [&] (size_t i) {
        // The first clone sits on the left edge and the last on the right; five clones lie a
        // quarter of the width apart. A single clone is centred, which avoids dividing by zero.
        const float x = values.size() > 1 ? inner.getX() + inner.getWidth() * (float) i / (float) (values.size() - 1) : inner.getCentreX();
        // Values outside 0 to 1 are drawn at the border. The y axis is flipped: 0.25 lies three
        // quarters of the way down.
        const float v = (float) juce::jlimit (0.0, 1.0, values[i]);
        return juce::Point<float> (x, inner.getY() + (1.0f - v) * inner.getHeight());
    };

    g.setColour (c);

    if (values.size() > 1)
    {
        juce::Path p;
        p.startNewSubPath (pointOf (0));
        for (size_t i = 1; i < values.size(); ++i)
            p.lineTo (pointOf (i));
        g.strokePath (p, juce::PathStrokeType (1.0f));

        for (size_t i = 0; i < values.size(); ++i)
            g.fillRect (juce::Rectangle<float> (4.0f, 4.0f).withCentre (pointOf (i)));
    }
    else
    {
        const auto y = pointOf (0).y;
        g.drawHorizontalLine ((int) y, inner.getX(), inner.getRight());
    }
}

void registerCloneCableEditor()
{
    static std::once_flag once;

    std::call_once (once, [] {
        if (! NodeEditorRegistry::hasExtraEditor ("control.clone_cable"))
            NodeEditorRegistry::registerExtraEditor ("control.clone_cable", &clone_cable_editor::createExtraComponent);
    });
}

} // namespace nodeflow::duplilogic
