/*
 * Turns misuse of a script object into a report while the script goes on. Text reports end in the
 * debug log; soft errors are offered to the owner first and reach the log when no owner takes
 * them. The checks only hand back a verdict, so the calling method has to act on it.
 */
#include "scripting_base/api/ScriptingObject.h"

namespace quor
{

ScriptingObject::ScriptingObject (ScriptObjectOwner* owner) : ownerReference (owner)
{
}

ScriptingObject::~ScriptingObject() = default;

void ScriptingObject::raiseScriptError (const juce::String& message) const
{
    // The caller goes on as if nothing was reported; the text goes to the debug log only.
    juce::Logger::writeToLog (errorLogPrefix + message);
}

void ScriptingObject::reportIllegalCall (const juce::String& callName, const juce::String& allowedCallback) const
{
    raiseScriptError ("Call of " + callName + " outside of " + allowedCallback + " callback");
}

// A call with two string literals picks this overload; if either name is a juce::String, the text
// version above is taken.
void ScriptingObject::reportIllegalCall (const char* callName, const char* allowedCallback) const
{
    reportSoftError (ScriptSoftError::Id::illegalCall, 0, 0, callName, allowedCallback);
}

namespace
{
void sendSoftError (ScriptObjectOwner* owner, const ScriptSoftError& e)
{
    // The null test has to come first. The text is composed only when there is no owner or it
    // declines the record.
    if (owner == nullptr || ! owner->reportSoftError (e))
        juce::Logger::writeToLog (ScriptingObject::errorLogPrefix + e.toString());
}
} // namespace

void ScriptingObject::reportSoftError (ScriptSoftError::Id id, int value1, int value2, const char* text1, const char* text2) const
{
    sendSoftError (getOwner(), ScriptSoftError::make (id, value1, value2, text1, text2));
}

void ScriptingObject::reportSoftErrorWithText (ScriptSoftError::Id id, const juce::String& scriptText) const
{
    auto e = ScriptSoftError::make (id);
    e.scriptText = scriptText;
    sendSoftError (getOwner(), e);
}

int ScriptingObject::checkArguments (const juce::var::NativeFunctionArgs& args) const
{
    // Stops at the first hit: for (5, undefined, undefined) it reports argument 1 and returns 1. A
    // void value passes, since only undefined counts.
    for (int i = 0; i < args.numArguments; ++i)
    {
        if (args.arguments[i].isUndefined())
        {
            raiseScriptError ("Argument " + juce::String (i) + " is undefined!");
            return i;
        }
    }

    return -1;
}

bool ScriptingObject::checkArgumentCount (const juce::String& callName, int numGiven, int numExpected) const
{
    // Surplus arguments pass: 3 given for 2 expected is accepted, 1 for 2 is reported.
    if (numGiven >= numExpected)
        return true;

    raiseScriptError ("Call to " + callName + " - Too few arguments: " + juce::String (numGiven)
                      + ", (Expected: " + juce::String (numExpected) + ")");
    return false;
}

//==============================================================================
ConstScriptingObject::ConstScriptingObject (ScriptObjectOwner* owner, int numConstants)
    : ScriptingObject (owner), ApiClass (numConstants)
{
}

ConstScriptingObject::~ConstScriptingObject()
{
    // Turns the weak references to this object null before its members and bases are destroyed.
    masterReference.clear();
}

juce::Identifier ConstScriptingObject::getInstanceName() const
{
    // A juce::Identifier must not be made from an empty text, hence the test.
    return instanceName.isNotEmpty() ? juce::Identifier (instanceName) : getObjectName();
}

//==============================================================================
bool DynamicScriptingObject::verifyObject() const
{
    // Tested first, so a target that fails both tests is reported once, as not existing.
    if (! targetExists())
    {
        raiseScriptError (getObjectTypeName() + " " + name + " does not exist.");
        return false;
    }

    if (targetWasDeleted())
    {
        raiseScriptError (getObjectTypeName() + " " + name + " was deleted");
        return false;
    }

    return true;
}

//==============================================================================
AssignableObject::~AssignableObject()
{
    masterReference.clear();
}

juce::var AssignableObject::IndexedValue::operator()() const
{
    // The index is passed on unchecked; its range is up to getAssignedValue.
    if (auto* o = object.get())
        return o->getAssignedValue (index);

    return juce::var::undefined();
}

} // namespace quor
