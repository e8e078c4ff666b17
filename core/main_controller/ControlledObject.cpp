/*
 * Ties registration to the object's lifetime: the constructor enters it and the destructor removes
 * it, both skipped when registration was not requested or the controller is null.
 */
#include "ControlledObject.h"

#include "core/main_controller/MainController.h"

namespace quor
{

ControlledObject::ControlledObject (MainController* mc, bool registerWithController)
    : registered (registerWithController && mc != nullptr), controller (mc)
{
    if (registered)
        controller->addControlledObject (this);
}

ControlledObject::~ControlledObject()
{
    if (registered)
        controller->removeControlledObject (this);

    masterReference.clear();
}

} // namespace quor
