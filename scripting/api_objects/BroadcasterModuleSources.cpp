// The broadcaster's engine sources: module attributes, bypass states and intensities,
// processing specs and the non-realtime state.
#include "scripting/api_objects/BroadcasterItems.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Modulation.h"
#include "core/processors/Modulator.h"
#include "core/processors/ProcessorTree.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/content/ComponentLookup.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
const juce::Identifier& bypassedId() { static const juce::Identifier id ("Bypassed"); return id; }
const juce::Identifier& enabledId() { static const juce::Identifier id ("Enabled"); return id; }
const juce::Identifier& intensityId() { static const juce::Identifier id ("Intensity"); return id; }

// Only the two integer kinds of juce::var pass. A string such as "3" does not, so
// attachToModuleParameter treats it as an attribute name and not as an index.
bool isIntegerValue (const juce::var& v)
{
    return v.isInt() || v.isInt64();
}

/** Two attribute readings count as equal unless either is NaN (a NaN always counts as a
    change). */
bool sameReading (float a, float b)
{
    return ! std::isnan (a) && ! std::isnan (b) && a == b;
}
} // namespace

//==============================================================================
using ProcessorListener = ScriptBroadcaster::ModuleParameterListener::ProcessorListener;

// Registers for the listed attributes and, depending on the special name, for bypass or intensity
// changes. The indexes must already lie inside this module's attribute range, because they are
// read and cast to uint16_t here without a check; attachToModuleParameter filters them for each
// module before it creates the listener.
ProcessorListener::ProcessorListener (ScriptBroadcaster& owner, Processor& p, const juce::Array<int>& indexes,
                                      const juce::Identifier& special, bool indexesAsIds)
    : Processor::AttributeListener (p),
      Processor::BypassListener (p.getMainController()->getRootDispatcher()),
      broadcaster (&owner),
      module (&p),
      parameterIndexes (indexes),
      specialParameter (special),
      sendsIndexes (indexesAsIds)
{
    juce::Array<uint16_t> slots;

    for (auto index : parameterIndexes)
    {
        slots.add ((uint16_t) index);
        // The reading taken here is what attributeChanged compares with, so a first notification
        // without a new value sends nothing. lastValues and parameterIds get one entry per index,
        // in the order of parameterIndexes, and the three arrays must stay aligned.
        lastValues.add (p.getAttribute (index));
        parameterIds.add (sendsIndexes ? juce::var (index) : juce::var (p.getAttributeId (index).toString()));
    }

    // All slots are registered in one call. A source that watches just a special parameter has no
    // slots and skips the registration.
    if (! slots.isEmpty() && ! addToProcessor (slots.getRawDataPointer(), slots.size(), dispatch::DispatchType::asyncHiPriority))
        owner.reportScriptError (p.getId() + ": the module can't report changes of these attributes");

    // Both names use the same bypass notification; bypassStateChanged turns the value round for
    // the enabled name.
    if (specialParameter == bypassedId() || specialParameter == enabledId())
        p.addBypassListener (this, dispatch::DispatchType::asyncHiPriority);

    if (auto* m = dynamic_cast<Modulation*> (&p); m != nullptr && specialParameter == intensityId())
        m->getIntensityBroadcaster().addListener (*this, [] (ProcessorListener& l, float value) { l.send (intensityId().toString(), value); });
}

// The module is held weakly and may be gone before this listener. If it still exists, the bypass
// and intensity registrations are removed whether or not the constructor made them.
ProcessorListener::~ProcessorListener()
{
    if (auto* p = module.get())
    {
        p->removeBypassListener (this);

        if (auto* m = dynamic_cast<Modulation*> (p))
            m->getIntensityBroadcaster().removeListener (*this);
    }
}

void ProcessorListener::attributeChanged (Processor* p, int attributeIndex)
{
    const auto position = parameterIndexes.indexOf (attributeIndex);

    if (p == nullptr || position < 0)
        return;

    const auto value = p->getAttribute (attributeIndex);

    if (sameReading (value, lastValues[position]))
        return;

    // Stored before sending, so that the next notification is measured against the value that went
    // out last.
    lastValues.set (position, value);
    send (parameterIds[position], value);
}

void ProcessorListener::bypassStateChanged (Processor*, bool isBypassed)
{
    // The comparison acts as an exclusive or. For a bypassed module the bypassed name gives false
    // != true, so 1.0, and the enabled name gives true != true, so 0.0.
    send (specialParameter.toString(), (specialParameter == enabledId()) != isBypassed ? 1.0f : 0.0f);
}

// Builds the three values of the broadcaster's message: module ID, parameter ID or index, and the
// value as a double. The broadcaster is held weakly, and the notification is dropped once it has
// been deleted.
void ProcessorListener::send (const juce::var& parameterId, float value) const
{
    // Each notification sends its own message: the broadcaster may still copy the last one.
    if (auto* b = broadcaster.get())
        b->sendAsyncMessage (juce::var (juce::Array<juce::var> { getModuleId(), parameterId, (double) value }));
}

juce::String ProcessorListener::getModuleId() const
{
    auto* p = module.get();
    return p != nullptr ? p->getId() : juce::String();
}

// Reads the present state for initial calls and for callItem, with the same 1.0 and 0.0 convention
// as bypassStateChanged. A deleted module gives a void value.
juce::var ProcessorListener::getSpecialValue() const
{
    auto* p = module.get();

    if (p == nullptr)
        return {};

    if (specialParameter == intensityId())
        if (auto* m = dynamic_cast<Modulation*> (p))
            return (double) m->getIntensity();

    return ((specialParameter == enabledId()) != p->isBypassed()) ? 1.0 : 0.0;
}

// One call per watched attribute and one more for a special parameter. This count must match the
// positions that getInitialArgs accepts, since the owning source uses it to find the right
// listener.
int ProcessorListener::getNumInitialCalls() const
{
    return parameterIndexes.size() + (specialParameter.isValid() ? 1 : 0);
}

// The special parameter takes position 0 and moves the attributes up by one. With a special
// parameter and the indexes 4 and 7 there are three calls: 0 is the special value, 1 reads
// attribute 4 and 2 reads attribute 7.
juce::Array<juce::var> ProcessorListener::getInitialArgs (int localIndex) const
{
    auto* p = module.get();

    if (p == nullptr)
        return { getModuleId(), juce::var::undefined(), juce::var::undefined() };

    if (specialParameter.isValid())
    {
        if (localIndex == 0)
            return { getModuleId(), specialParameter.toString(), getSpecialValue() };

        // From here on localIndex is a position in parameterIndexes and parameterIds again.
        --localIndex;
    }

    const auto index = parameterIndexes[localIndex];
    return { getModuleId(), parameterIds[localIndex], (double) p->getAttribute (index) };
}

// Replays the module's current state to one target, the special parameter first and then the
// attributes in their order. The first failing call ends the replay, while a deleted module counts
// as success so that the source goes on with its other modules.
juce::Result ProcessorListener::callItem (TargetBase& target) const
{
    auto* p = module.get();

    if (p == nullptr)
        return juce::Result::ok();

    if (specialParameter.isValid())
        if (const auto r = target.callSync ({ getModuleId(), specialParameter.toString(), getSpecialValue() }); r.failed())
            return r;

    for (auto index : parameterIndexes)
        if (const auto r = target.callSync ({ getModuleId(), p->getAttributeId (index).toString(), (double) p->getAttribute (index) }); r.failed())
            return r;

    return juce::Result::ok();
}

juce::var ProcessorListener::createChild() const
{
    // The juce::var returned below takes a counted reference to the new object, which then lives
    // as long as some var refers to it.
    auto* o = new juce::DynamicObject();
    o->setProperty ("processorId", getModuleId());
    o->setProperty ("parameterIds", parameterIds);
    return juce::var (o);
}

//==============================================================================
int ScriptBroadcaster::ModuleParameterListener::getNumInitialCalls() const
{
    int n = 0;

    for (auto* l : listeners)
        n += l->getNumInitialCalls();

    return n;
}

// Treats the calls of all listeners as one sequence and walks it until callIndex falls inside a
// listener. With two modules of three calls each, index 4 exceeds the first module's range,
// becomes 1 and selects the second call of the second module.
juce::Array<juce::var> ScriptBroadcaster::ModuleParameterListener::getInitialArgs (int callIndex) const
{
    // Returned when callIndex lies beyond the last call: the slots stay undefined, except that the
    // first holds the ID of the last module visited.
    juce::Array<juce::var> result { juce::var::undefined(), juce::var::undefined(), juce::var::undefined() };

    for (auto* l : listeners)
    {
        result.set (0, l->getModuleId());

        if (callIndex < l->getNumInitialCalls())
            return l->getInitialArgs (callIndex);

        callIndex -= l->getNumInitialCalls();
    }

    return result;
}

// Goes through the modules in the order they were attached. A failure stops the whole replay, so
// later modules are not reported to the target.
juce::Result ScriptBroadcaster::ModuleParameterListener::callItem (TargetBase* target)
{
    for (auto* l : listeners)
        if (const auto r = l->callItem (*target); r.failed())
            return r;

    return juce::Result::ok();
}

juce::Array<juce::var> ScriptBroadcaster::ModuleParameterListener::createChildArray() const
{
    juce::Array<juce::var> children;

    for (auto* l : listeners)
        children.add (l->createChild());

    return children;
}

//==============================================================================
ScriptBroadcaster::ProcessingSpecSource::ProcessingSpecSource (ScriptBroadcaster& owner, MainController& mc, const Metadata& m)
    : ListenerBase (m), broadcaster (&owner), controller (&mc)
{
    // The callback keeps the specs for later replays before it passes them on, so a target served
    // through callItem gets the values of the latest notification.
    mc.processingSpecBroadcaster.addListener (*this, [] (ProcessingSpecSource& s, double sampleRate, int blockSize)
    {
        const juce::Array<juce::var> message { sampleRate, blockSize };

        {
            // The lock covers just the assignment. Sending happens after the scope has ended, so
            // no broadcaster code runs while a spin lock is held.
            const juce::SpinLock::ScopedLockType sl (s.messageLock);
            s.lastMessage = message;
        }

        if (auto* b = s.broadcaster.get())
            b->sendAsyncMessage (juce::var (message));
    });
}

// The callback refers to this object, so it has to be taken out of the controller's list before
// the object goes, provided the controller still exists.
ScriptBroadcaster::ProcessingSpecSource::~ProcessingSpecSource()
{
    if (auto* mc = controller.get())
        mc->processingSpecBroadcaster.removeListener (*this);
}

// Returns a copy made under the lock. callItem can therefore run a target of any length without
// blocking the notification that writes the next message.
juce::Array<juce::var> ScriptBroadcaster::ProcessingSpecSource::getMessage() const
{
    const juce::SpinLock::ScopedLockType sl (messageLock);
    return lastMessage;
}

juce::Result ScriptBroadcaster::ProcessingSpecSource::callItem (TargetBase* target)
{
    return target->callSync (getMessage());
}

//==============================================================================
ScriptBroadcaster::NonRealtimeSource::NonRealtimeSource (ScriptBroadcaster& owner, MainController& mc, const Metadata& m)
    : ListenerBase (m), broadcaster (&owner), controller (&mc)
{
    // The state is sent synchronously, on the thread that reports the change, unlike the
    // processing specs above, which go out as an asynchronous message.
    mc.nonRealtimeBroadcaster.addListener (*this, [] (NonRealtimeSource& s, bool isNonRealtime)
    {
        if (auto* b = s.broadcaster.get())
            b->sendSyncMessage (isNonRealtime);
    });
}

ScriptBroadcaster::NonRealtimeSource::~NonRealtimeSource()
{
    if (auto* mc = controller.get())
        mc->nonRealtimeBroadcaster.removeListener (*this);
}

juce::Identifier ScriptBroadcaster::NonRealtimeSource::getItemId() const
{
    static const juce::Identifier id ("NonRealtimeChangeEvent");
    return id;
}

// Asks the controller each time and stores nothing, so replays and the child list show the state
// at the moment of the call. Without a controller the answer is false.
bool ScriptBroadcaster::NonRealtimeSource::isNonRealtime() const
{
    auto* mc = controller.get();
    return mc != nullptr && mc->isInNonRealtimeState();
}

juce::Result ScriptBroadcaster::NonRealtimeSource::callItem (TargetBase* target)
{
    return target->callSync ({ isNonRealtime() });
}

juce::Array<juce::var> ScriptBroadcaster::NonRealtimeSource::createChildArray() const
{
    return { isNonRealtime() };
}

//==============================================================================
// Attaching the engine sources

void ScriptBroadcaster::attachToModuleParameter (juce::var moduleIds, juce::var parameterIdList, juce::var metadataValue)
{
    // Resolves the modules first, then the parameters against the first module, and finally
    // creates one listener per module.
    if (getNumArguments() != 3)
        reportScriptError ("If you want to attach a broadcaster to module parameters, it needs three parameters (processorId, parameterId, value)");

    juce::Array<Processor*> modules;
    int numGiven = 0;

    auto addModule = [&] (const juce::var& idValue, bool checkType)
    {
        // Entries are counted before they are checked, so invalid IDs use up the limit too. The
        // first entry past the limit raises the count to maxListSize + 1 and ends the loop, which
        // is how the check after the loop notices that something was left out.
        if (++numGiven > maxListSize)
            return false;

        if (idValue.isObject() || idValue.isArray())
        {
            reportScriptError ("The module list parameter must be a list of ID strings, not object references...");
            return true;
        }

        auto* module = findModule (idValue.toString());

        if (module == nullptr)
        {
            reportScriptError ("Can't find module with ID " + idValue.toString());
            return true;
        }

        if (checkType && ! modules.isEmpty() && module->getType() != modules.getFirst()->getType())
            reportScriptError ("the modules must have the same type");

        modules.add (module);
        return true;
    };

    if (auto* list = moduleIds.getArray())
    {
        for (const auto& e : *list)
            if (! addModule (e, true))
                break;
    }
    else
    {
        addModule (moduleIds, false);
    }

    if (numGiven > maxListSize)
        reportScriptError ("at most " + juce::String (maxListSize) + " modules can be watched at once; the rest is left out");

    // Names and index ranges are resolved with this module alone, and the resulting indexes are
    // applied to the others. With no module found it is null, and no listener is created further
    // down.
    auto* first = modules.isEmpty() ? nullptr : modules.getFirst();
    juce::Array<int> indexes;
    juce::Identifier special;
    bool sendsIndexes = false;

    callForEachInVar (parameterIdList, [&] (const juce::var& p)
    {
        if (indexes.size() >= maxListSize)
            return false;

        if (isIntegerValue (p))
        {
            // A single integer in the list switches the whole source to sending indexes, including
            // for attributes given by name.
            sendsIndexes = true;
            const auto index = api_wrapper::toIntSaturating (p);

            if (first != nullptr && ! juce::isPositiveAndBelow (index, first->getNumAttributes()))
                reportScriptError ("illegal parameter index: " + p.toString());
            else
                indexes.addIfNotAlreadyThere (index);

            return true;
        }

        const auto name = p.toString();

        // These names describe module states and not attributes, so they go into the one special
        // slot, where a later one replaces an earlier one. The intensity name counts as special
        // just for a modulator; for other modules it is looked up like an ordinary attribute.
        if (name == bypassedId().toString() || name == enabledId().toString()
            || (name == intensityId().toString() && dynamic_cast<Modulator*> (first) != nullptr))
        {
            special = juce::Identifier (name);
            return true;
        }

        const auto index = first != nullptr && name.isNotEmpty() ? first->getAttributeIndex (juce::Identifier (name)) : -1;

        // An unknown name is reported and left out: no listener registers or reads index -1.
        if (index < 0)
            reportScriptError ("unknown parameter ID: " + name);
        else
            indexes.addIfNotAlreadyThere (index);

        return true;
    });

    auto* source = new ModuleParameterListener (Metadata (metadataValue, false));

    for (auto* module : modules)
    {
        // Each module gets its own filtered list, because the indexes were checked against the
        // first module and another one may have fewer attributes. Index 9 is kept for a module
        // with 12 attributes and left out for one with 8.
        juce::Array<int> valid;

        for (auto index : indexes)
            if (juce::isPositiveAndBelow (index, module->getNumAttributes()))
                valid.add (index);

        source->listeners.add (new ModuleParameterListener::ProcessorListener (*this, *module, valid, special, sendsIndexes));
    }

    addSource (source);
    initialiseItem (source);
    enableQueue = true;
}

void ScriptBroadcaster::attachToProcessingSpecs (juce::var metadataValue)
{
    if (getNumArguments() != 2)
        reportScriptError ("If you want to attach a broadcaster to processing specs, it needs two parameters (sampleRate, blockSize)");

    // Checked before the source is created, since its constructor registers with the controller
    // through a reference.
    auto* mc = getMainController();

    if (mc == nullptr)
    {
        reportScriptError ("attachToProcessingSpecs: the script is not part of an engine");
        return;
    }

    auto* source = new ProcessingSpecSource (*this, *mc, Metadata (metadataValue, false));
    addSource (source);
    initialiseItem (source);
    enableQueue = false;
}

void ScriptBroadcaster::attachToNonRealtimeChange (juce::var metadataValue)
{
    if (getNumArguments() != 1)
        reportScriptError ("If you want to attach a broadcaster to non realtime change events, it needs a single parameter (bool isNonRealtime)");

    auto* mc = getMainController();

    if (mc == nullptr)
    {
        reportScriptError ("attachToNonRealtimeChange: the script is not part of an engine");
        return;
    }

    auto* source = new NonRealtimeSource (*this, *mc, Metadata (metadataValue, false));
    addSource (source);
    // Set before the item is initialised, so the first calls already follow the realtime rules of
    // ScriptTarget::callSync. From now on addListener also reports ordinary script functions.
    realtimeMode = true;
    initialiseItem (source);
}

} // namespace quor::ScriptingObjects
