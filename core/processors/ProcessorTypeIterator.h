#pragma once

#include "core/main_controller/ScopedTypeLock.h"
#include "core/processors/Processor.h"

namespace quor
{

/** Collects every processor of type T of a subtree (the start first, then each child in
    child order, depth first) as weak references, and hands them out one by one.

    - Construction takes the start's main controller "IteratorLock" (nothing when the
      calling thread already holds it, or when the processor has no controller), so no
      processor is added or removed while the snapshot is collected. A processor that is not
      a T is not listed, but its children are visited; the child count is read again before
      each step.
    - getNext walks the snapshot without a lock and skips processors that died or stopped
      being a T. There is no reset: an iterator serves one pass.

    Thread contract: the iterator belongs to the thread that made it; it is made on the
    stack (not on the audio thread, which must not take the iterator lock).
*/
template <class T>
class ProcessorTypeIterator
{
public:
    explicit ProcessorTypeIterator (Processor* start)
    {
        jassert (start != nullptr);

        if (start == nullptr)
            return;

        LockHelpers::ScopedTypeLock sl (start->getMainController(), LockHelpers::IteratorLock);
        addProcessor (start);
    }

    /** The next live T, or null at the end (and from then on). */
    T* getNext()
    {
        while (index < found.size())
            if (auto* t = dynamic_cast<T*> (found.getReference (index++).get()))
                return t;

        return nullptr;
    }

    int getNumCollected() const noexcept { return found.size(); }

private:
    void addProcessor (Processor* p)
    {
        if (p == nullptr)
            return; // an empty child slot

        if (dynamic_cast<T*> (p) != nullptr)
            found.add (p);

        for (int i = 0; i < p->getNumChildProcessors(); ++i)
            addProcessor (p->getChildProcessor (i));
    }

    juce::Array<juce::WeakReference<Processor>> found;
    int index = 0;
};

/** The first T of the tree below and including the root (depth first, parents before their
    children), or null. Takes the iterator lock as ProcessorTypeIterator does. */
template <class T>
T* findFirstProcessorOfType (Processor* root)
{
    if (root == nullptr)
        return nullptr;

    return ProcessorTypeIterator<T> (root).getNext();
}

} // namespace quor
