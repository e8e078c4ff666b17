/*
 * Applies or reverts one attribute change through a weak reference, with both values supplied by
 * the creator.
 */
#include "core/processors/UndoableControlEvent.h"

namespace quor
{

UndoableControlEvent::UndoableControlEvent (Processor* p, int attributeIndex, float newValueToUse, float oldValueToUse)
    : processor (p), index (attributeIndex), newValue (newValueToUse), oldValue (oldValueToUse)
{
}

bool UndoableControlEvent::perform()
{
    auto* p = processor.get();

    if (p == nullptr)
        return false;

    p->setAttribute (index, newValue, dispatch::DispatchType::async);
    return true;
}

bool UndoableControlEvent::undo()
{
    auto* p = processor.get();

    // On false, JUCE's UndoManager clears its history, since later steps could no longer be relied
    // on.
    if (p == nullptr)
        return false;

    p->setAttribute (index, oldValue, dispatch::DispatchType::async);
    return true;
}

} // namespace quor
