#pragma once

#include "core/main_controller/ControlledObject.h"

namespace quor
{

/** The main controller of an object that is also a ControlledObject (a script's processor, the
    owner of a script object), or nullptr for an object that is not one and for nullptr. */
template <typename Object>
MainController* mainControllerOf (Object* object)
{
    auto* controlled = dynamic_cast<ControlledObject*> (object);
    return controlled != nullptr ? controlled->getMainController() : nullptr;
}

} // namespace quor
