#pragma once

#include "tools/helpers/RestorableObject.h"

namespace quor
{

/** Base of every object that stores one child of a user preset.

    The user-preset handler keeps a list of weak references to its state managers; on save
    it asks each for its child (an invalid tree means "no child"), on load it hands each
    manager the child whose type equals its state id, and calls resetState() on managers
    whose child the preset lacks.

    Thread contract: the handler calls these on the loading thread (loads) or the message
    thread (saves); a manager that audio code reads must publish its restored state safely.
*/
class UserPresetStateManager : public RestorableObject
{
public:
    ~UserPresetStateManager() override { masterReference.clear(); }

    /** The type of this manager's child in a preset ("MidiAutomation", "MPEData", ...). */
    virtual juce::Identifier getStateId() const = 0;

    /** Called when a loaded preset has no child of this manager's type. */
    virtual void resetState() = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (UserPresetStateManager)
};

} // namespace quor
