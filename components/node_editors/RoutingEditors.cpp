#include "RoutingEditors.h"

#include "core/main_controller/PresetHandler.h"
#include "nodeflow/network/core/DspNetwork.h"
#include "nodeflow/network/core/NodeBase.h"
#include "nodeflow/network/editors/NodeEditorRegistry.h"

#include <mutex>

namespace nodeflow::routing
{

juce::Path RoutingIcons::createPath (const juce::String& name)
{
    const auto id = sanitiseId (name);
    juce::Path p;
    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    auto addStroked = [&] (const juce::Path& lines) {
        juce::Path s;
        stroke.createStrokedPath (s, lines);
        p.addPath (s);
    };

    ids.add ("goto");
    if (id == "goto")
    {
        juce::Path lines;
        lines.addRoundedRectangle (2.0f, 6.0f, 16.0f, 16.0f, 3.0f);
        lines.startNewSubPath (9.0f, 15.0f);
        lines.lineTo (22.0f, 2.0f);
        lines.startNewSubPath (14.0f, 2.0f);
        lines.lineTo (22.0f, 2.0f);
        lines.lineTo (22.0f, 10.0f);
        addStroked (lines);
        return p;
    }

    ids.add ("new");
    if (id == "new")
    {
        juce::Path lines;
        lines.addEllipse (1.0f, 1.0f, 22.0f, 22.0f);
        lines.startNewSubPath (12.0f, 6.0f);
        lines.lineTo (12.0f, 18.0f);
        lines.startNewSubPath (6.0f, 12.0f);
        lines.lineTo (18.0f, 12.0f);
        addStroked (lines);
        return p;
    }

    ids.add ("debug");
    if (id == "debug")
    {
        juce::Path lines;
        lines.addEllipse (2.0f, 2.0f, 14.0f, 14.0f);
        lines.startNewSubPath (14.0f, 14.0f);
        lines.lineTo (22.0f, 22.0f);
        addStroked (lines);
        return p;
    }

    return p;
}

//==============================================================================

local_cable_base_editor::local_cable_base_editor (local_cable_base* cable, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<local_cable_base> (cable, updater),
      dragger (updater)
{
    idBox.setLookAndFeel (&laf);
    newButton.setTooltip ("Create new local variable slot");
    debugButton.setTooltip ("Show all connected local_cable nodes");
    addAndMakeVisible (dragger);
    addAndMakeVisible (idBox);
    addChildComponent (newButton);
    addChildComponent (debugButton);
    setSize (128, 66);
}

local_cable_base_editor::~local_cable_base_editor()
{
    idBox.setLookAndFeel (nullptr);
}

juce::Component* local_cable_base_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    // The cable host reports its object by the address of its mothernode part.
    return new local_cable_base_editor (object != nullptr ? static_cast<local_cable_base*> (static_cast<mothernode*> (object)) : nullptr,
                                        updater);
}

bool local_cable_base_editor::hasName() const
{
    auto* c = getObject();
    return c != nullptr && c->getName().isNotEmpty();
}

juce::StringArray local_cable_base_editor::collectNames() const
{
    if (auto* c = getObject())
        if (auto* n = c->getNode())
            if (auto* network = n->getRootNetwork())
                return local_cable_base::collectAllIds (network->getValueTree());

    return {};
}

void local_cable_base_editor::timerCallback()
{
    auto* c = getObject();
    auto* n = c != nullptr ? c->getNode() : nullptr;

    if (n == nullptr)
        return;

    if (! idBox.isInitialised())
    {
        idBox.initModes (collectNames(), n);
        tickCounter = 0;
    }
    else if (++tickCounter >= 11)
    {
        tickCounter = 0;
        const auto names = collectNames();

        if (names.size() != idBox.getNumItems())
        {
            const auto text = idBox.getText();
            idBox.clear (juce::dontSendNotification);
            idBox.addItemList (names, 1);
            idBox.setText (text, juce::dontSendNotification);
        }
    }

    if (hasName() == newButton.isVisible())
        resized();
}

void local_cable_base_editor::resized()
{
    auto b = getLocalBounds();
    auto row = b.removeFromTop (juce::jmin (b.getHeight(), 28));
    auto square = row.removeFromLeft (juce::jmin (row.getWidth(), 28)).withHeight (juce::jmin (row.getHeight(), 28));
    const auto buttonArea = square.reduced (4);

    newButton.setBounds (buttonArea);
    debugButton.setBounds (buttonArea);

    const bool named = hasName();
    newButton.setVisible (! named);
    debugButton.setVisible (named);

    idBox.setBounds (row);
    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    dragger.setBounds (b);
}

void local_cable_base_editor::buttonClicked (juce::Button* b)
{
    auto* c = getObject();
    auto* n = c != nullptr ? c->getNode() : nullptr;

    if (n == nullptr)
        return;

    if (b == &newButton)
    {
        const auto name = quor::PresetHandler::getCustomName ("localVariableId", "Please enter the name of the local variable");

        if (name.isNotEmpty())
        {
            n->setNodePropertyValue ("LocalId", name);
            resized();
        }
    }
    else if (b == &debugButton)
    {
        local_cable_base::selectConnectedNodes (n->getRootNetwork(), idBox.getText());
    }
}

void registerRoutingEditors()
{
    static std::once_flag once;

    std::call_once (once, [] {
        for (const auto* path : { "routing.local_cable", "routing.local_cable_unscaled" })
            if (! NodeEditorRegistry::hasExtraEditor (path))
                NodeEditorRegistry::registerExtraEditor (path, &local_cable_base_editor::createExtraComponent);
    });
}

} // namespace nodeflow::routing
