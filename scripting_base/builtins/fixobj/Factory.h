#pragma once

#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting_base/builtins/fixobj/ObjectReference.h"

namespace quor::fixobj
{

class Array;

/** "FixObjectFactory" (Engine.createFixObjectFactory (prototype)): turns a prototype object
    literal into a fixed memory layout (LayoutBase) and creates fixed objects, arrays and
    stacks of it, whose memory is allocated once, when each is created. It also owns the
    compare function with which its arrays and stacks find and order their elements.

    Script methods: "create" (a new fixed object), "createArray" (n), "createStack" (n),
    "setCompareFunction" (a member name, a comma-separated list of 2 to 4 member names, a
    script function, or anything else for the built-in comparison); constant "prototype".
    A factory whose layout failed is returned as usual but creates nothing (void).

    The built-in comparison: a live script compare function decides when one was set;
    otherwise two objects of this layout with equal bytes are equal, and other objects are
    ordered by their identity.

    Sizes: a container holds at most maxContainerLength slots, maxContainerBytes bytes and
    maxContainerObjects element and member references; a larger request is a located script
    error (a negative length counts as 0).

    Threads: the thread that runs the script holding it (the audio thread included); a
    script compare function is called synchronously there. No locks.
*/
class Factory : public LayoutBase,
                public ConstScriptingObject
{
public:
    using CompareFunction = ObjectReference::CompareFunction;

    static constexpr int maxContainerLength = 1 << 20;
    static constexpr juce::int64 maxContainerBytes = (juce::int64) 1 << 26;
    static constexpr juce::int64 maxContainerObjects = (juce::int64) 1 << 20;

    Factory (ScriptObjectOwner* owner, const juce::var& prototype);
    ~Factory() override;

    juce::Identifier getObjectName() const override;

    /** A new fixed object with its own memory; void when the layout failed. */
    juce::var create();

    /** A new array or stack of that many slots; void when the layout failed. Throws the
        text of a located error for a size beyond the limits. */
    juce::var createArray (int numElements);
    juce::var createStack (int numElements);

    /** See the class notes; misuse goes to the object's error report and keeps the
        compare function as it was. Every array and stack then gets a copy. */
    void setCompareFunction (const juce::var& f);

    /** The built-in comparison (see the class notes). */
    int defaultCompare (const ObjectReference& a, const ObjectReference& b);

    const CompareFunction& getCompareFunction() const noexcept { return compareFunction; }

    int getNumCreatedObjects() const noexcept { return createdObjects.size(); }
    int getNumCreatedContainers() const noexcept { return createdArrays.size(); }

private:
    template <class ContainerType>
    juce::var createContainer (int numElements, const char* what);

    CompareFunction makeDefaultCompare();
    void installMemberCompare (const juce::String& name);
    void installMemberListCompare (const juce::String& list);

    WeakCallbackHolder compareCallback;
    CompareFunction compareFunction;
    juce::ReferenceCountedArray<ObjectReference> createdObjects;
    juce::ReferenceCountedArray<Array> createdArrays;
    bool reportedCompareError = false;

    JUCE_DECLARE_NON_COPYABLE (Factory)
};

} // namespace quor::fixobj
