/*
 * Stores a small set of floats or events in fixed storage and refuses duplicates on insert. The
 * flag isEventStack selects which of the two containers the calls work on. Event searches all go
 * through findEvent, which applies either a built-in comparison or a script function, while float
 * searches compare values directly. Each change to the floats must be followed by updateUsedView,
 * because scripts may hold the buffer that shows the used part.
 */
#include "scripting/api_objects/ScriptUnorderedStack.h"

#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ScriptingMessageHolder.h"
#include "scripting_base/debug/EngineDebugEntries.h"
#include "tools/events/QuorEventComparators.h"
#include "tools/text/ParserTextCheck.h"

#include <cstring>

namespace quor::ScriptingObjects
{

namespace
{
ScriptingMessageHolder* asHolder (const juce::var& v)
{
    return dynamic_cast<ScriptingMessageHolder*> (v.getObject());
}

// Compares the raw memory, so two events are equal only when every byte is, whatever compare mode
// is set.
bool sameBytes (const QuorEvent& a, const QuorEvent& b) noexcept
{
    return std::memcmp (&a, &b, sizeof (QuorEvent)) == 0;
}
} // namespace

// The compare function starts empty and is declared with two arguments, the stored event and the
// given one; setIsEventStack puts a real function in its place.
ScriptUnorderedStack::ScriptUnorderedStack (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 5),
      compareFunction (owner, nullptr, juce::var(), 2)
{
    addConstant ("BitwiseEqual", (int) BitwiseEqual);
    addConstant ("EventId", (int) EventId);
    addConstant ("NoteNumberAndVelocity", (int) NoteNumberAndVelocity);
    addConstant ("NoteNumberAndChannel", (int) NoteNumberAndChannel);
    addConstant ("EqualData", (int) EqualData);

    // The views only refer to the fixed storage (which never moves), so re-pointing the used
    // view after a change allocates nothing.
    auto* storage = const_cast<float*> (floats.begin());
    // Both views start at the same address. The full one always spans numSlots, and the used one
    // begins with length 0 and grows and shrinks with the stack.
    fullView = new VariantBuffer (storage, numSlots);
    usedView = new VariantBuffer (storage, 0);

    using S = ScriptUnorderedStack;
    using api_wrapper::add;
    add<&S::isEmpty> (*this, "isEmpty");
    add<&S::size> (*this, "size");
    add<&S::asBuffer> (*this, "asBuffer");
    add<&S::insert> (*this, "insert");
    add<&S::remove> (*this, "remove");
    add<&S::removeElement> (*this, "removeElement");
    add<&S::contains> (*this, "contains");
    add<&S::clear> (*this, "clear");
    add<&S::setIsEventStack> (*this, "setIsEventStack");
    add<&S::storeEvent> (*this, "storeEvent");
    add<&S::removeIfEqual> (*this, "removeIfEqual");
    add<&S::copyTo> (*this, "copyTo");
}

ScriptUnorderedStack::~ScriptUnorderedStack()
{
    floats.clear();
    events.clear();
    compareFunction.clear();
    compareHolder = nullptr;
    fullView = nullptr;
    usedView = nullptr;
}

// Re-points the existing view object instead of making a new one, so a buffer that a script got
// earlier from asBuffer(false) follows too: after a fourth float is inserted its length is 4.
void ScriptUnorderedStack::updateUsedView()
{
    usedView->referToData (const_cast<float*> (floats.begin()), floats.size());
}

juce::var ScriptUnorderedStack::asBuffer (bool getAllElements)
{
    if (isEventStack)
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "Can't use asBuffer on a stack for events");

    return juce::var (getAllElements ? fullView.get() : usedView.get());
}

bool ScriptUnorderedStack::insert (juce::var value)
{
    if (isEventStack)
    {
        auto* holder = asHolder (value);

        if (holder == nullptr || events.size() >= maxElements)
            return false;

        const auto e = holder->getMessageCopy();

        // Duplicates are judged by their bytes here, not by the compare mode, so two events that
        // the mode calls equal can both be stored.
        for (const auto& stored : events)
            if (sameBytes (stored, e))
                return false;

        return events.insert (e);
    }

    // Narrowing to float before comparing matters, and contains and remove do the same: 0.1 is
    // stored as the nearest float and would not equal the double 0.1.
    const auto x = (float) parser_text::toDouble (value);

    if (floats.size() >= maxElements)
        return false;

    for (auto stored : floats)
        if (stored == x)
            return false;

    floats.insert (x);
    updateUsedView();
    return true;
}

bool ScriptUnorderedStack::eventsMatch (int mode, const QuorEvent& stored, const QuorEvent& given) const noexcept
{
    switch (mode)
    {
        case BitwiseEqual:          return sameBytes (stored, given);
        case EventId:               return event_comparators::sameEventId (stored, given);
        case NoteNumberAndVelocity: return event_comparators::sameNoteNumberAndVelocity (stored, given);
        case NoteNumberAndChannel:  return event_comparators::sameNoteNumberAndChannel (stored, given);
        default:                    return false;
    }
}

// Gives the first matching slot, or -1 when nothing matches, the value is not a message holder, or
// the script function can't be called.
int ScriptUnorderedStack::findEvent (const juce::var& holderValue)
{
    auto* holder = asHolder (holderValue);

    if (holder == nullptr)
        return -1;

    const auto given = holder->getMessageCopy();

    if (compareMode != CustomFunction)
    {
        for (int i = 0; i < events.size(); ++i)
            if (eventsMatch (builtInMode, events[i], given))
                return i;

        return -1;
    }

    // The holder is missing if no callable function was ever set, and the function can stop being
    // callable later; both count as no match.
    if (compareHolder == nullptr || ! compareFunction.canCallNow())
        return -1;

    for (int i = 0; i < events.size(); ++i)
    {
        // One holder is refilled for each stored event, which avoids creating an object per
        // comparison. A script function that keeps its first argument will see it change with the
        // next comparison.
        compareHolder->setMessage (events[i]);
        juce::var args[2] = { juce::var (compareHolder.get()), holderValue };
        juce::var result;

        // A call that fails counts as a mismatch, and the search goes on with the next event.
        if (compareFunction.callSync (args, 2, &result).wasOk() && (bool) result)
            return i;
    }

    return -1;
}

bool ScriptUnorderedStack::contains (juce::var value)
{
    if (isEventStack)
        return findEvent (value) != -1;

    const auto x = (float) parser_text::toDouble (value);

    for (auto stored : floats)
        if (stored == x)
            return true;

    return false;
}

bool ScriptUnorderedStack::remove (juce::var value)
{
    // A search without a match hands -1 on, so the answer is whatever removeElementAt returns for
    // it.
    if (isEventStack)
        return events.removeElementAt (findEvent (value));

    const auto x = (float) parser_text::toDouble (value);

    for (int i = 0; i < floats.size(); ++i)
        if (floats[i] == x)
            return removeElement (i);

    return false;
}

bool ScriptUnorderedStack::removeElement (int index)
{
    if (isEventStack)
        return events.removeElementAt (index);

    const bool removed = floats.removeElementAt (index);

    if (removed)
        updateUsedView();

    return removed;
}

bool ScriptUnorderedStack::clear()
{
    // Read before clearing, because the result tells whether there was anything to remove.
    const bool hadElements = size() > 0;

    if (isEventStack)
    {
        events.clear();
        return hadElements;
    }

    floats.clear();
    updateUsedView();
    return hadElements;
}

// Switching only flips the flag: neither container is emptied or converted. Three floats stored
// before a switch to events are there again after switching back.
void ScriptUnorderedStack::setIsEventStack (bool shouldBeEventStack, juce::var eventCompareFunction)
{
    isEventStack = shouldBeEventStack;

    if (eventCompareFunction.isObject())
    {
        compareFunction = WeakCallbackHolder (getOwner(), this, eventCompareFunction, 2);
        compareMode = CustomFunction;

        // The strong reference keeps an inline function alive once the script's own reference to
        // it is gone, and the holder for stored events is needed only when there is something to
        // call.
        if (compareFunction.isCallable())
        {
            compareFunction.holdStrongReference();
            compareHolder = new ScriptingMessageHolder (getOwnerProcessor());
        }

        return;
    }

    const int mode = (int) eventCompareFunction;
    compareMode = mode;

    if (mode < BitwiseEqual || mode >= numBuiltInModes)
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "eventCompareFunction is not a valid compare constant");
        return;
    }

    // Reached only by a mode that passed the range check, so a rejected one leaves the last
    // accepted built-in comparison in place.
    builtInMode = mode;
}

bool ScriptUnorderedStack::storeEvent (int index, juce::var holderValue)
{
    if (! isEventStack)
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "storeEvent does not work with float number stack");
        return false;
    }

    auto* holder = asHolder (holderValue);

    if (holder == nullptr)
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "holder must be a MessageHolder");
        return false;
    }

    // The unsigned comparison turns -1 into a huge number, so negative indices, indices past the
    // end and any index into an empty stack leave the holder untouched.
    if ((unsigned) index >= (unsigned) events.size())
        return false;

    holder->setMessage (events[index]);
    return true;
}

bool ScriptUnorderedStack::removeIfEqual (juce::var holderValue)
{
    if (! isEventStack)
    {
        reportSoftError (ScriptSoftError::Id::text, 0, 0, "removeIfEqual does not work with float number stack");
        return false;
    }

    const int slot = findEvent (holderValue);

    if (slot == -1)
        return false;

    // The event is copied out before its slot is removed, then written to the caller's holder.
    // This matters when the mode compares only part of an event: a match by EventId hands back the
    // stored event in full. The holder can't be null here, since findEvent gives a slot only for a
    // real holder.
    const auto removed = events[slot];
    events.removeElementAt (slot);
    asHolder (holderValue)->setMessage (removed);
    return true;
}

bool ScriptUnorderedStack::copyTo (juce::var target)
{
    if (auto* array = target.getArray())
    {
        array->clearQuick();

        if (isEventStack)
        {
            for (const auto& e : events)
            {
                // Each event gets a new holder, so the array's elements stay independent of each
                // other and of the stack.
                auto* copy = new ScriptingMessageHolder (getOwnerProcessor());
                copy->setMessage (e);
                array->add (juce::var (copy));
            }
        }
        else
        {
            for (auto x : floats)
                array->add (x);
        }

        return true;
    }

    if (auto* buffer = VariantBuffer::fromVar (target))
    {
        if (isEventStack)
        {
            reportSoftError (ScriptSoftError::Id::text, 0, 0, "Can't copy event stack to buffer");
            return false;
        }

        // The buffer must be longer than the stack: four floats are copied into a buffer of five,
        // but not into one of four. A refusal leaves the buffer as it was, and after a copy the
        // samples behind the floats are zero.
        if (floats.size() >= buffer->size)
            return false;

        juce::FloatVectorOperations::clear (buffer->getWritePointer(), buffer->size);

        if (floats.size() > 0)
            juce::FloatVectorOperations::copy (buffer->getWritePointer(), floats.begin(), floats.size());

        return true;
    }

    // A stack of the other kind does not qualify and ends at the error below.
    if (auto* other = dynamic_cast<ScriptUnorderedStack*> (target.getObject()); other != nullptr && other->isEventStack == isEventStack)
    {
        // Has to come before the clearing below, which would otherwise empty the source as well.
        if (other == this)
            return true;

        if (isEventStack)
        {
            other->events.clear();

            for (const auto& e : events)
                other->events.insert (e);
        }
        else
        {
            other->floats.clear();

            for (auto x : floats)
                other->floats.insert (x);

            // The target's own view must follow its new size, just as after an insert.
            other->updateUsedView();
        }

        return true;
    }

    reportSoftError (ScriptSoftError::Id::text, 0, 0, "No valid container");
    return false;
}

juce::var ScriptUnorderedStack::getAssignedValue (int index) const
{
    // Clamping means an index of -3 reads slot 0, and one past the end reads the last slot.
    return floats[juce::jlimit (0, numSlots - 1, index)];
}

DebugInformationBase* ScriptUnorderedStack::getChildElement (int index)
{
    // Entries are offered for the floats in use only, not for the whole fixed storage.
    if (! juce::isPositiveAndBelow (index, floats.size()))
        return nullptr;

    return new LambdaValueInformation (IndexedValue (this, index), getIndexedChildName (index), {},
                                       DebugInformation::Variables, {});
}

// Writing by index would bypass insert's duplicate check, so it is reported and changes nothing.
void ScriptUnorderedStack::assign (int, juce::var)
{
    reportSoftError (ScriptSoftError::Id::text, 0, 0, "Can't assign via index");
}

} // namespace quor::ScriptingObjects
