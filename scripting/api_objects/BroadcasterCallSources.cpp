// The broadcaster's call sources: script call sites, objects that use the broadcaster as
// their callback, and other broadcasters.
#include "scripting/api_objects/BroadcasterItems.h"

#include "scripting/content/ComponentLookup.h"
#include "scripting_base/debug/DebugableObject.h"

namespace quor::ScriptingObjects
{

//==============================================================================
ScriptBroadcaster::ScriptCallListener::ScriptCallListener() : ListenerBase (Metadata (juce::var::undefined(), false))
{
    metadata.colour = 0xFFC65638;
}

// A call site is identified by file and character position; the function id is not compared.
// Returns true when the site is new and false when it was already listed, which leaves the stored
// item as it is.
bool ScriptBroadcaster::ScriptCallListener::addLocation (Processor* processor, const juce::Identifier& functionId,
                                                         const juce::String& fileName, int charPosition)
{
    for (auto* item : items)
        if (item->charPosition == charPosition && item->fileName == fileName)
            return false;

    auto* item = new ScriptCallItem();
    item->processor = processor;
    item->functionId = functionId;
    item->fileName = fileName;
    item->charPosition = charPosition;
    items.add (item);
    return true;
}

// Each var refers to the listed item itself, not to a copy of it.
juce::Array<juce::var> ScriptBroadcaster::ScriptCallListener::createChildArray() const
{
    juce::Array<juce::var> children;

    for (auto* item : items)
        children.add (juce::var (item));

    return children;
}

//==============================================================================
ScriptBroadcaster::DebugableObjectListener::DebugableObjectListener (ScriptBroadcaster& owner, DebugableObjectBase* holdingObject,
                                                                     const juce::Identifier& id)
    : ListenerBase (Metadata (juce::var::undefined(), false)),
      holder (holdingObject),
      callbackId (id.isValid() ? id : juce::Identifier ("callback")),
      broadcaster (&owner)
{
}

// Brings one target up to date with the broadcaster's last values. When the broadcaster is gone or
// a value is missing, the target is not called and the result is still ok.
juce::Result ScriptBroadcaster::DebugableObjectListener::callItem (TargetBase* target)
{
    auto* b = broadcaster.get();

    if (b == nullptr)
        return juce::Result::ok();

    const auto values = b->getLastValues();

    // Every argument must have a value. With two arguments and the values 5 and undefined, the
    // loop stops at index 1 and the target never sees the half-filled message.
    for (int i = 0; i < b->getNumArguments(); ++i)
        if (! juce::isPositiveAndBelow (i, values.size()) || values[i].isVoid() || values[i].isUndefined())
            return juce::Result::ok();

    return target->callSync (values);
}

juce::Array<juce::var> ScriptBroadcaster::DebugableObjectListener::createChildArray() const
{
    // The holder is known by its debug interface, so a cast has to find out whether it is also a
    // reference-counted object that a var can hold. If not, or if it is gone, the list is empty.
    if (auto* object = dynamic_cast<juce::ReferenceCountedObject*> (holder.get()))
        return { juce::var (object) };

    return {};
}

//==============================================================================
ScriptBroadcaster::OtherBroadcasterListener::OtherBroadcasterListener (const juce::Array<ScriptBroadcaster*>& found, const Metadata& m)
    : ListenerBase (m)
{
    for (auto* b : found)
        others.add (b);
}

// The call index selects the attached broadcaster, in the order in which they were found; one that
// no longer exists gives an empty list.
juce::Array<juce::var> ScriptBroadcaster::OtherBroadcasterListener::getInitialArgs (int callIndex) const
{
    if (auto* other = others[callIndex].get())
        return other->getLastValues();

    return {};
}

juce::Array<juce::var> ScriptBroadcaster::OtherBroadcasterListener::createChildArray() const
{
    juce::Array<juce::var> children;

    // Broadcasters that are gone are skipped, so positions here need not match the call index of
    // getInitialArgs.
    for (auto& o : others)
        if (auto* b = o.get())
            children.add (juce::var (b));

    return children;
}

//==============================================================================
void ScriptBroadcaster::attachToOtherBroadcaster (juce::var otherBroadcasters, juce::var transformFunction,
                                                  juce::var forwardSynchronously, juce::var metadataValue)
{
    juce::Array<ScriptBroadcaster*> found;

    callForEachInVar (otherBroadcasters, [&] (const juce::var& e)
    {
        // Counts the broadcasters found so far, so entries that are not broadcasters do not use up
        // the limit.
        if (found.size() >= maxListSize)
        {
            reportScriptError ("at most " + juce::String (maxListSize) + " broadcasters can be attached at once; the rest is left out");
            return false;
        }

        // A value that is not an object gives null here as well. It is reported and the remaining
        // entries are still examined.
        auto* other = dynamic_cast<ScriptBroadcaster*> (e.getObject());

        if (other == nullptr)
            reportScriptError ("not a broadcaster");
        else
            found.add (other);

        return true;
    });

    const auto forwardingMetadata = Metadata (metadata.toJSON(), false);
    // Anything that is not callable becomes a void value, so the target receives either a callable
    // object or nothing.
    const auto transform = dynamic_cast<WeakCallbackHolder::CallableObject*> (transformFunction.getObject()) != nullptr ? transformFunction
                                                                                                                      : juce::var();

    // The link is stored on the sending side: each found broadcaster gets a target that points at
    // this one.
    for (auto* other : found)
        other->appendTargetUnsorted (new OtherBroadcasterTarget (*other, *this, transform, (bool) forwardSynchronously, forwardingMetadata));

    // The source on this side supplies the others' last values as initial arguments; it is added
    // before it is initialised.
    auto* source = new OtherBroadcasterListener (found, Metadata (metadataValue, false));
    addSource (source);
    initialiseItem (source);
}

} // namespace quor::ScriptingObjects
