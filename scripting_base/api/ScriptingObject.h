#pragma once

#include "scripting_base/api/ApiClass.h"
#include "scripting_base/api/ScriptObjectOwner.h"
#include "scripting_base/api/ScriptSoftError.h"

namespace quor
{

class ProcessorWithScriptingContent;

/** Base of every object a script can hold: it knows the script module that created it
    and composes the misuse reports of script methods (a call outside its callback, too
    few arguments, an undefined argument).

    A report does not throw: the checks return their verdict and the calling method
    decides how to go on. Text reports go to the debug log; soft errors of methods that may
    run on the audio thread go out as fixed records (reportSoftError).

    Threads: the owner reference is read without locking; callers on other threads check
    getOwnerProcessor() before using the owner.
*/
class ScriptingObject
{
public:
    explicit ScriptingObject (ScriptObjectOwner* owner);
    virtual ~ScriptingObject();

    /** Null once the owning module is gone. */
    ScriptObjectOwner* getOwner() const { return ownerReference.get(); }

    /** The owning module as the script processors' content holder; null once it is gone.
        A template only so that this base needs no more than a declaration of the holder
        (its callers include the holder's header). */
    template <typename Holder = ProcessorWithScriptingContent>
    Holder* getOwnerProcessor() const { return static_cast<Holder*> (ownerReference.get()); }

    /** The object's error report: writes errorLogPrefix and the message to the debug log
        (juce::Logger) and keeps nothing, so reports are safe from any thread; never throws. */
    void raiseScriptError (const juce::String& message) const;

    /** "Call of <call> outside of <callback> callback". */
    void reportIllegalCall (const juce::String& callName, const juce::String& allowedCallback) const;

    /** The same report for names that are string literals, as a soft error (see below). */
    void reportIllegalCall (const char* callName, const char* allowedCallback) const;

    /** A soft error of a method: the script goes on with the method's fallback, and a fixed
        record (the message id and its values, located at the running call) goes to the owner,
        which brings it to the console: at once off the audio thread, through its lock-free
        queue from the audio thread. Making the record allocates nothing; without an owner
        that takes it, its text goes to the debug log. */
    void reportSoftError (ScriptSoftError::Id id, int value1 = 0, int value2 = 0, const char* text1 = nullptr,
                          const char* text2 = nullptr) const;

    /** reportSoftError with a script-given text for %s (shared, not copied). */
    void reportSoftErrorWithText (ScriptSoftError::Id id, const juce::String& scriptText) const;

    /** Index of the first undefined argument (reported), -1 when there is none. */
    int checkArguments (const juce::var::NativeFunctionArgs& args) const;

    /** True when enough arguments were given; reports and returns false otherwise. */
    bool checkArgumentCount (const juce::String& callName, int numGiven, int numExpected) const;

    static constexpr const char* errorLogPrefix = "Script object error: ";

private:
    juce::WeakReference<ScriptObjectOwner> ownerReference;
};

/** A script object whose methods and constants are fixed at construction: the API
    objects, interface components and almost every other script object. */
class ConstScriptingObject : public ScriptingObject,
                             public ApiClass
{
public:
    ConstScriptingObject (ScriptObjectOwner* owner, int numConstants);
    ~ConstScriptingObject() override;

    /** Whether the native object this stands for has been deleted. */
    virtual bool targetWasDeleted() const { return false; }

    /** Whether the native object this stands for exists. */
    virtual bool targetExists() const { return false; }

    /** Overridden by the broadcaster object. */
    virtual bool isRealtimeSafeTarget() const { return false; }

    /** The custom name when set, else the object name. */
    juce::Identifier getInstanceName() const override;
    void setInstanceName (const juce::String& newName) { instanceName = newName; }

    juce::String instanceName;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ConstScriptingObject)
};

/** A script object whose methods are set at run time as properties. */
class DynamicScriptingObject : public ScriptingObject,
                               public juce::DynamicObject
{
public:
    explicit DynamicScriptingObject (ScriptObjectOwner* owner) : ScriptingObject (owner) {}

    virtual juce::String getObjectTypeName() const = 0;
    virtual bool targetWasDeleted() const = 0;
    virtual bool targetExists() const = 0;

    /** False with a report when the target does not exist or was deleted. */
    bool verifyObject() const;

    const juce::String& getName() const noexcept { return name; }
    juce::String name;
};

/** Objects that scripts index with brackets (x[i], x[i] = v). */
class AssignableObject
{
public:
    virtual ~AssignableObject();

    virtual juce::var getAssignedValue (int index) const = 0;
    virtual void assign (int index, juce::var newValue) = 0;

    /** The integer index that a subscript value stands for. */
    virtual int getCachedIndex (const juce::var& indexExpression) const { return (int) indexExpression; }

    /** A live read of one element for the debugger: what x[index] gives now, or undefined once
        the object is gone (it is held weakly). Threads: the thread that owns the object. */
    struct IndexedValue
    {
        IndexedValue (AssignableObject* objectToRead, int elementIndex) : object (objectToRead), index (elementIndex) {}

        juce::var operator()() const;

        juce::WeakReference<AssignableObject> object;
        int index;
    };

    JUCE_DECLARE_WEAK_REFERENCEABLE (AssignableObject)
};

/** Objects with named members that scripts read and assign (x.name = v). */
class AssignableDotObject
{
public:
    virtual ~AssignableDotObject() = default;

    virtual juce::var getDotProperty (const juce::Identifier& id) const = 0;

    /** False when the object refuses the assignment. */
    virtual bool assignToDotProperty (const juce::Identifier& id, const juce::var& newValue) = 0;
};

} // namespace quor
