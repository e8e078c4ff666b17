#pragma once

#include "tools/events/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow
{

/** The drag source of a node's modulation output, shown in the node's box: dragging it
    onto a parameter connects the output there.

    This is its least form: a component on the pooled updater's timer that draws nothing
    and starts no drag yet (the drawing and the drag belong to the graph editor). Its size
    is set by the editor that holds it.

    Thread contract: the message thread only. */
class ModulationSourceBaseComponent : public juce::Component,
                                      public quor::PooledUIUpdater::SimpleTimer
{
public:
    /** Starts the timer with the updater when there is one. */
    explicit ModulationSourceBaseComponent (quor::PooledUIUpdater* updater);

    void timerCallback() override {}
};

/** The editor creator of nodes whose extra component is the bare drag source (the
    event-data reader): a ModulationSourceBaseComponent for the updater. */
struct ModulationSourceEditor
{
    static juce::Component* createExtraComponent (void*, quor::PooledUIUpdater* updater)
    {
        return new ModulationSourceBaseComponent (updater);
    }
};

} // namespace nodeflow
