#pragma once

#include "core/processors/Processor.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** One change of a processor attribute, as the control undo manager stores it: perform sets
    the new value, undo the old, each with Processor::setAttribute at the asynchronous level.
    Both return false and do nothing once the processor is gone. Made by widgets for a user's
    gesture and by script panels for a value change with undo. Runs on the thread that
    performs or undoes it (the undo manager's caller). */
class UndoableControlEvent : public juce::UndoableAction
{
public:
    UndoableControlEvent (Processor* p, int attributeIndex, float newValue, float oldValue);

    bool perform() override;
    bool undo() override;

private:
    juce::WeakReference<Processor> processor;
    const int index;
    const float newValue;
    const float oldValue;
};

} // namespace quor
