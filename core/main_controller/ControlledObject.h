#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

class MainController;

/** The base of every object that works on one main controller. A registered object sits in
    the controller's registry and is told when the controller goes away.

    Thread contract: registration and removal run on the thread that builds or destroys the
    tree (the message thread, or the loading thread while the audio is suspended).
*/
class ControlledObject
{
public:
    explicit ControlledObject (MainController* mc, bool registerWithController = false);
    virtual ~ControlledObject();

    MainController* getMainController() const noexcept { return controller; }

    /** Called on registered objects before the controller is destroyed. */
    virtual void mainControllerIsDeleted() {}

    bool isRegistered() const noexcept { return registered; }

private:
    friend class MainController;

    bool registered = false;
    MainController* const controller;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ControlledObject)
    JUCE_DECLARE_NON_COPYABLE (ControlledObject)
};

} // namespace quor
