#pragma once

#include "core/processors/Processor.h"

namespace quor
{

/** Collects every processor of type T of a subtree (the start first, then each child in
    child order, depth first) as weak references, and hands them out one by one.

    Construct it while holding the main controller's "IteratorLock" and use it after the
    lock is released: getNext skips processors that died or stopped being a T.
*/
template <class T>
class ProcessorTypeIterator
{
public:
    explicit ProcessorTypeIterator (Processor* start) { collect (start); }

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
    void collect (Processor* p)
    {
        if (p == nullptr)
            return;

        if (dynamic_cast<T*> (p) != nullptr)
            found.add (p);

        for (int i = 0; i < p->getNumChildProcessors(); ++i)
            collect (p->getChildProcessor (i));
    }

    juce::Array<juce::WeakReference<Processor>> found;
    int index = 0;
};

} // namespace quor
