#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Removal from a script array, and the taking of a sorted copy, that keep the array's room.

    juce::Array gives room back after every removal that leaves it less than half full
    (its minimiseStorageAfterRemoval reallocates the elements into a smaller block and frees
    the old one); only clearQuick keeps the room. A script that reserved room (`a.reserve(16)`)
    and popped from it lost the room at its first pops, and allocated and freed on the thread
    that ran it, the audio thread included. Every removal of the script arrays' methods and of
    the engine's own changes to a script array goes through here instead: the elements after
    the removed ones move down (remove(i) costs what follows i, a removal at the end nothing
    else), the removed ones are destroyed, and the room stays.

    The room of a script array is the most it held (or reserved) while it lives, as clear()
    already kept it; it goes with the array, or when the script gives the variable another
    value. It is bounded as the array's size is (ScriptSizeLimits::arraySize).

    The removals work on the array's own storage, JUCE's ArrayBase, whose removeElements
    closes the gap without shrinking (JUCE 7.0.5's juce_Array.h and juce_ArrayBase.h); the
    member is named through an explicit instantiation in the .cpp, which fails to compile
    if JUCE's layout changes, and the tests pin the behaviour.

    Threads: the array's owner's (script arrays take no lock: juce::Array<juce::var> uses
    DummyCriticalSection). Nothing here allocates or locks; it frees only what the removed
    elements alone held.
*/
struct ScriptArrayStorage
{
    /** Removes up to numToRemove elements from startIndex, clipped to the array as
        juce::Array::removeRange clips them, keeping the room. */
    static void removeRange (juce::Array<juce::var>& array, int startIndex, int numToRemove);

    /** Removes the last element and gives it back (void for an empty array), keeping the room:
        the element is moved out, never copied. */
    static juce::var removeLast (juce::Array<juce::var>& array);

    /** Gives the array the elements of a sorted copy of it, in the array's own storage:
        swapping the arrays gave it the copy's room, sized for its elements, and the room the
        script had reserved went with the copy. The elements are swapped one by one (the
        copy holds the array's old ones after it); a copy of another length (a comparison
        function changed the array while it sorted) is taken whole, as swapWith takes it. */
    static void takeSortedCopy (juce::Array<juce::var>& array, juce::Array<juce::var>& sorted);

    /** How many elements the array has room for without allocating. */
    static int getCapacity (const juce::Array<juce::var>& array) noexcept;
};

} // namespace quor
