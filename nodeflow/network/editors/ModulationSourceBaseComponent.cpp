/*
 * Runs the drag source's pooled timer, which is not started without an updater.
 */
#include "nodeflow/network/editors/ModulationSourceBaseComponent.h"

namespace nodeflow
{

ModulationSourceBaseComponent::ModulationSourceBaseComponent (quor::PooledUIUpdater* updater)
    : SimpleTimer (updater, false)
{
    if (updater != nullptr)
        start();
}

} // namespace nodeflow
