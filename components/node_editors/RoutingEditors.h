#pragma once

#include "components/look_and_feel/NodeflowComboBoxLookAndFeel.h"
#include "components/look_and_feel/PathFactory.h"
#include "nodeflow/network/editors/DataEditors.h"
#include "nodeflow/network/editors/ModulationSourceBaseComponent.h"
#include "nodeflow/network/properties/NodeProperty.h"
#include "nodeflow/network/routing/LocalCable.h"

namespace nodeflow::routing
{

/** The icons of the routing editors: "goto" (an arrow into a frame), "new" (a plus in a
    ring) and "debug" (a magnifier); an empty path for any other id. Drawn from own lines
    and circles. It lives beside the editors (the routing manager's header belongs to a
    lower area than the icon sets). */
class RoutingIcons : public quor::PathFactory
{
public:
    juce::String getId() const override { return "Routing Icons"; }
    juce::Path createPath (const juce::String& id) override;
};

/** The editor of a "local_cable" / "local_cable_unscaled" node, 128 x 66:
    - a top row (28 high, less when the editor is lower) with a square at the left holding
      "new" (shown while the cable has no name) or "debug" (shown while it has one), and the
      name box bound to "LocalId" filling the rest of the row;
    - below a gap of up to 10 the drag source of the cable's output.
    The first timer tick fills the box with the network's names and binds it; every 11th
    tick after that the names are collected again and the box refilled when their number
    changed. "new" asks for a name and writes it into "LocalId" (one undo step); "debug"
    selects every node of the shown name.
    Thread contract: the message thread; the cable object is held weakly. */
class local_cable_base_editor : public NodeflowExtraComponent<local_cable_base>,
                                public juce::Button::Listener
{
public:
    local_cable_base_editor (local_cable_base* cable, quor::PooledUIUpdater* updater);
    ~local_cable_base_editor() override;

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    /** The names the box would list now (the network's "LocalId" values, sorted). */
    juce::StringArray collectNames() const;

    void timerCallback() override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;

    RoutingIcons icons;
    quor::NodeflowComboBoxLookAndFeel laf;
    ModulationSourceBaseComponent dragger;
    ComboBoxWithModeProperty idBox { "", "LocalId" };
    quor::QuorShapeButton newButton { "new", this, icons };
    quor::QuorShapeButton debugButton { "debug", this, icons };

    /** Ticks since the box was filled (the names are collected again at 11). */
    int tickCounter = 0;

private:
    bool hasName() const;
};

/** Registers the local cable editor for "routing.local_cable" and
    "routing.local_cable_unscaled" where the path has no editor yet. */
void registerRoutingEditors();

} // namespace nodeflow::routing
