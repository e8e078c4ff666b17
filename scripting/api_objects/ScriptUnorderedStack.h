#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/containers/UnorderedStack.h"
#include "tools/events/QuorEvent.h"

namespace quor::ScriptingObjects
{

class ScriptingMessageHolder;

/** "UnorderedStack" (Engine.createUnorderedStack): a set of at most 127 distinct float
    numbers, or of at most 127 events, kept in fixed storage. Removal moves the last element
    into the freed slot, so the order is not kept.

    Events are compared by one of the compare constants (BitwiseEqual, EventId,
    NoteNumberAndVelocity, NoteNumberAndChannel, EqualData) or by a script function of two
    message holders; inserts always refuse a bitwise duplicate. stack[i] reads float slot i
    (clamped to 0 ... 127) in either mode.

    Deliberate deviation: an insert into a full stack (127 elements) answers false and stores
    nothing; the older behaviour answered true and overwrote slot 127 without counting it.

    Threads: no lock; the stack belongs to the thread of the script that uses it (the audio
    thread in MIDI callbacks). Insert, remove, lookups, clear and index reads with built-in
    comparisons allocate nothing and report their misuse as fixed soft-error records; copyTo
    into an array, setIsEventStack with a function and custom comparisons allocate.
*/
class ScriptUnorderedStack : public ConstScriptingObject,
                             public AssignableObject
{
public:
    static constexpr int numSlots = 128;
    static constexpr int maxElements = numSlots - 1;

    enum CompareMode
    {
        BitwiseEqual = 0,
        EventId,
        NoteNumberAndVelocity,
        NoteNumberAndChannel,
        EqualData,
        numBuiltInModes,
        CustomFunction = numBuiltInModes
    };

    explicit ScriptUnorderedStack (ProcessorWithScriptingContent* owner);
    ~ScriptUnorderedStack() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("UnorderedStack"); return id; }
    juce::String getDebugValue() const override { return "Used: " + juce::String (size()); }

    /** One live entry per counted float ("%PARENT%[i]" reads stack[i] whenever it is shown);
        in event mode too, as the float storage stays behind the index reads. */
    int getNumChildElements() const override { return floats.size(); }
    DebugInformationBase* getChildElement (int index) override;
    bool targetExists() const override { return true; }
    bool isRealtimeSafeTarget() const override { return true; }

    bool isEmpty() const { return size() == 0; }
    int size() const { return isEventStack ? events.size() : floats.size(); }
    juce::var asBuffer (bool getAllElements);
    bool insert (juce::var value);
    bool remove (juce::var value);
    bool removeElement (int index);
    bool contains (juce::var value);
    bool clear();
    void setIsEventStack (bool shouldBeEventStack, juce::var eventCompareFunction);
    bool storeEvent (int index, juce::var holder);
    bool removeIfEqual (juce::var holder);
    bool copyTo (juce::var target);

    // AssignableObject
    juce::var getAssignedValue (int index) const override;
    void assign (int index, juce::var newValue) override;

    int getCompareMode() const noexcept { return compareMode; }

private:
    /** The slot of the first counted event that matches the holder's event, or -1. */
    int findEvent (const juce::var& holder);
    bool eventsMatch (int mode, const QuorEvent& stored, const QuorEvent& given) const noexcept;
    void updateUsedView();

    UnorderedStack<float, numSlots> floats;
    UnorderedStack<QuorEvent, numSlots> events;
    bool isEventStack = false;

    int compareMode = BitwiseEqual;
    int builtInMode = BitwiseEqual;
    WeakCallbackHolder compareFunction;
    juce::ReferenceCountedObjectPtr<ScriptingMessageHolder> compareHolder;

    VariantBuffer::Ptr fullView, usedView;
};

} // namespace quor::ScriptingObjects
