#include "scripting/api_objects/ScriptBroadcaster.h"

#include <algorithm>
#include <array>

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/BroadcasterItems.h"
#include "scripting/content/ComponentLookup.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingApiContent.h"

namespace quor::ScriptingObjects
{

namespace
{
bool isUndefinedOrVoid (const juce::var& v)
{
    return v.isVoid() || v.isUndefined();
}

/** juce::var equality, except that a defined value replacing a void or undefined one is
    always a change (JUCE counts false and 0 as equal to void, which would drop the first
    false a fresh broadcaster is sent), that a script's text meeting a double is read by
    parser_text::equals, and that arrays that hold themselves are a change (their comparison
    would never end). */
bool isChange (const juce::var& current, const juce::var& next)
{
    return isUndefinedOrVoid (current) != isUndefinedOrVoid (next) || ! ScriptValueGraph::equalsWhereWalkable (next, current);
}

thread_local int currentForwardDepth = 0;

const juce::StringArray& mouseLevelNames()
{
    static const juce::StringArray names { "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover",
                                           "Clicks, Hover & Dragging", "All Callbacks" };
    return names;
}
} // namespace

//==============================================================================
ScriptBroadcaster::Metadata::Metadata() = default;

ScriptBroadcaster::Metadata::Metadata (const juce::var& d, bool strict)
{
    if (d.isString())
    {
        colour = 0xff808080;
        const auto text = d.toString();

        if (text.isEmpty())
        {
            if (strict)
                r = juce::Result::fail ("metadata string must not be empty");

            return;
        }

        id = juce::Identifier (text);
        hash = text.hashCode64();
        return;
    }

    auto* object = d.getDynamicObject();

    if (strict)
    {
        if (object == nullptr)
            r = juce::Result::fail ("metadata must be a JSON object with `id`, [`commment` and `colour`]");
        else if (d["id"].toString().isEmpty())
            r = juce::Result::fail ("metadata must have at least a id property");
    }

    priority = (int) d.getProperty ("priority", 0);
    comment = d["comment"].toString();

    if (auto* tagList = d["tags"].getArray())
        for (auto& t : *tagList)
            if (t.toString().isNotEmpty())
                tags.add (juce::Identifier (t.toString()));

    const auto idText = d["id"].toString();

    if (idText.isNotEmpty())
        id = juce::Identifier (idText);

    visible = object != nullptr && object->hasProperty ("visible") ? (bool) d["visible"] : true;
    hash = idText.isEmpty() ? 0 : idText.hashCode64();

    if (object != nullptr && object->hasProperty ("colour"))
    {
        const auto c = d["colour"];

        if ((int) c == -1)
            colour = juce::Colour ((juce::uint32) (juce::uint64) hash).withBrightness (0.7f).withSaturation (0.6f).getARGB();
        else
            colour = getColourFromVar (c).getARGB();
    }
    else
    {
        colour = 0xffd3d3d3;
    }
}

juce::var ScriptBroadcaster::Metadata::toJSON() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("id", id.toString());
    o->setProperty ("comment", comment);
    o->setProperty ("colour", (juce::int64) colour);

    juce::Array<juce::var> tagNames;

    for (auto& t : tags)
        tagNames.add (t.toString());

    o->setProperty ("tags", tagNames);
    return juce::var (o);
}

//==============================================================================
juce::Array<juce::var> ScriptBroadcaster::TargetBase::createChildArray() const
{
    if (auto* list = targetObject.getArray())
        return *list;

    return { targetObject };
}

ScriptBroadcaster::ScopedForwardDepth::ScopedForwardDepth (int depth) noexcept : previous (currentForwardDepth)
{
    currentForwardDepth = depth;
}

ScriptBroadcaster::ScopedForwardDepth::~ScopedForwardDepth()
{
    currentForwardDepth = previous;
}

int ScriptBroadcaster::getCurrentForwardDepth() noexcept
{
    return currentForwardDepth;
}

//==============================================================================
ScriptBroadcaster::DelayedFunction::DelayedFunction (ScriptBroadcaster& owner, const juce::var& f,
                                                     const juce::Array<juce::var>& a, int delayMs, const juce::var& thisObject)
    : args (a),
      function (owner.getOwnerProcessor(), &owner, f, 0),
      broadcaster (&owner)
{
    function.holdStrongReference();

    if (thisObject.isObject() && thisObject.getObject() != static_cast<juce::ReferenceCountedObject*> (&owner))
        function.setExplicitThisObject (thisObject);

    function.addDebugSource (&owner, "delayedFunction");
    startTimer (juce::jmax (1, delayMs));
}

ScriptBroadcaster::DelayedFunction::~DelayedFunction()
{
    isBeingDestroyed = true;
    stopTimer();
}

void ScriptBroadcaster::DelayedFunction::timerCallback()
{
    if (! isBeingDestroyed)
    {
        if (auto* b = broadcaster.get(); b != nullptr && ! b->bypassed)
        {
            const juce::ScopedLock sl (b->delayLock);
            function.call (args.getRawDataPointer(), args.size());
        }
    }

    stopTimer();
}

//==============================================================================
ScriptBroadcaster::ScriptBroadcaster (ProcessorWithScriptingContent* owner, const juce::var& definition)
    : ConstScriptingObject (owner, 0)
{
    lastValuesLock.setEnabled (true);

    auto addNamedArguments = [this] (const juce::var& names)
    {
        if (auto* list = names.getArray())
        {
            for (auto& n : *list)
            {
                argumentIds.add (juce::Identifier (n.toString().isEmpty() ? juce::String ("arg") : n.toString()));
                defaultValues.add (juce::var());
            }
        }
        else if (auto* object = names.getDynamicObject())
        {
            for (auto& p : object->getProperties())
            {
                argumentIds.add (p.name);
                defaultValues.add (p.value);
            }
        }
    };

    if (auto* object = definition.getDynamicObject(); object != nullptr && object->hasProperty ("id") && object->hasProperty ("args"))
    {
        metadata = Metadata (definition, true);
        addNamedArguments (definition["args"]);
    }
    else if (definition.getDynamicObject() != nullptr || definition.isArray())
    {
        addNamedArguments (definition);
    }
    else
    {
        defaultValues.add (definition);
    }

    lastValues = defaultValues;

    if (auto* manager = getCallableManager())
        manager->addCallable (this);

    using B = ScriptBroadcaster;
    using api_wrapper::add;

    add<&B::addListener> (*this, "addListener");
    add<&B::addDelayedListener> (*this, "addDelayedListener");
    add<&B::addComponentPropertyListener> (*this, "addComponentPropertyListener");
    add<&B::addComponentValueListener> (*this, "addComponentValueListener");
    add<&B::addComponentRefreshListener> (*this, "addComponentRefreshListener");
    add<&B::addModuleParameterSyncer> (*this, "addModuleParameterSyncer");
    add<&B::removeListener> (*this, "removeListener");
    add<&B::removeSource> (*this, "removeSource");
    add<&B::removeAllListeners> (*this, "removeAllListeners");
    add<&B::removeAllSources> (*this, "removeAllSources");
    add<&B::reset> (*this, "reset");
    add<&B::sendMessage> (*this, "sendMessage");
    add<&B::sendMessageWithDelay> (*this, "sendMessageWithDelay");
    add<&B::sendAsyncMessage> (*this, "sendAsyncMessage");
    add<&B::sendSyncMessage> (*this, "sendSyncMessage");
    add<&B::attachToComponentProperties> (*this, "attachToComponentProperties");
    add<&B::attachToComponentMouseEvents> (*this, "attachToComponentMouseEvents");
    add<&B::attachToComponentValue> (*this, "attachToComponentValue");
    add<&B::attachToComponentVisibility> (*this, "attachToComponentVisibility");
    add<&B::attachToRoutingMatrix> (*this, "attachToRoutingMatrix");
    add<&B::attachToInterfaceSize> (*this, "attachToInterfaceSize");
    add<&B::attachToModuleParameter> (*this, "attachToModuleParameter");
    add<&B::attachToNonRealtimeChange> (*this, "attachToNonRealtimeChange");
    add<&B::attachToRadioGroup> (*this, "attachToRadioGroup");
    add<&B::attachToComplexData> (*this, "attachToComplexData");
    add<&B::attachToEqEvents> (*this, "attachToEqEvents");
    add<&B::attachToContextMenu> (*this, "attachToContextMenu");
    add<&B::attachToOtherBroadcaster> (*this, "attachToOtherBroadcaster");
    add<&B::attachToProcessingSpecs> (*this, "attachToProcessingSpecs");
    add<&B::attachToSampleMap> (*this, "attachToSampleMap");
    add<&B::callWithDelay> (*this, "callWithDelay");
    add<&B::setReplaceThisReference> (*this, "setReplaceThisReference");
    add<&B::setEnableQueue> (*this, "setEnableQueue");
    add<&B::setRealtimeMode> (*this, "setRealtimeMode");
    add<&B::resendLastMessage> (*this, "resendLastMessage");
    add<&B::setBypassed> (*this, "setBypassed");
    add<&B::isBypassed> (*this, "isBypassed");
    add<&B::refreshContextMenuState> (*this, "refreshContextMenuState");
    add<&B::setSendMessageForUndefinedArgs> (*this, "setSendMessageForUndefinedArgs");
    add<&B::setForceSynchronousExecution> (*this, "setForceSynchronousExecution");
}

ScriptBroadcaster::~ScriptBroadcaster()
{
    stopTimer();

    {
        // Taken out under the lock, they die after it (see removeListener).
        SourceList goneSources;
        TargetList goneTargets;

        {
            const juce::ScopedLock sl (itemLock);
            goneSources.swap (sources);
            goneTargets.swap (targets);

            for (auto& source : goneSources)
                retire (*source);

            for (auto& target : goneTargets)
                retire (*target);
        }
    }

    if (auto* manager = getCallableManager())
        manager->removeCallable (this);

    masterReference.clear();

    std::unique_ptr<DelayedFunction> pending;

    {
        const juce::ScopedLock sl (delayLock);
        pending = std::move (delayedCall);
    }
}

WeakCallbackHolder::CallableObjectManager* ScriptBroadcaster::getCallableManager() const
{
    return dynamic_cast<WeakCallbackHolder::CallableObjectManager*> (getOwner());
}

juce::Identifier ScriptBroadcaster::getCallId() const
{
    return metadata.id.isValid() ? metadata.id : getObjectName();
}

int ScriptBroadcaster::getMouseCallbackLevel (const juce::String& levelName)
{
    return mouseLevelNames().indexOf (levelName, false);
}

juce::Array<juce::var> ScriptBroadcaster::getLastValues() const
{
    ReadWriteSpinLock::ScopedReadLock sl (lastValuesLock);
    return lastValues;
}

//==============================================================================
void ScriptBroadcaster::addTarget (TargetBase* target)
{
    struct ByPriority
    {
        static int compareElements (const TargetBase* a, const TargetBase* b)
        {
            if (a->metadata.priority > b->metadata.priority) return -1;
            if (a->metadata.priority < b->metadata.priority) return 1;
            return 0;
        }
    };

    ByPriority sorter;
    std::shared_ptr<TargetBase> item (target);
    const juce::ScopedLock sl (itemLock);

    // The place JUCE's sorted insertion picks, among targets of the same priority too.
    std::vector<TargetBase*> order;
    order.reserve (targets.size());

    for (auto& t : targets)
        order.push_back (t.get());

    const int index = juce::findInsertIndexInSortedArray (sorter, order.data(), target, 0, (int) order.size());
    targets.insert (targets.begin() + index, std::move (item));
}

void ScriptBroadcaster::appendTargetUnsorted (TargetBase* target)
{
    std::shared_ptr<TargetBase> item (target);
    const juce::ScopedLock sl (itemLock);
    targets.push_back (std::move (item));
}

ScriptBroadcaster::TargetBase* ScriptBroadcaster::getTarget (int index) const
{
    const juce::ScopedLock sl (itemLock);
    return juce::isPositiveAndBelow (index, (int) targets.size()) ? targets[(size_t) index].get() : nullptr;
}

ScriptBroadcaster::ListenerBase* ScriptBroadcaster::getSource (int index) const
{
    const juce::ScopedLock sl (itemLock);
    return juce::isPositiveAndBelow (index, (int) sources.size()) ? sources[(size_t) index].get() : nullptr;
}

ScriptBroadcaster::TargetList ScriptBroadcaster::copyTargetList() const
{
    const juce::ScopedLock sl (itemLock);
    return targets;
}

ScriptBroadcaster::SourceList ScriptBroadcaster::copySourceList() const
{
    const juce::ScopedLock sl (itemLock);
    return sources;
}

void ScriptBroadcaster::retire (ItemBase& item)
{
    item.removed.store (true);

    if (auto* target = dynamic_cast<TargetBase*> (&item))
        target->masterReference.clear();
    else if (auto* source = dynamic_cast<ListenerBase*> (&item))
        source->masterReference.clear();
}

int ScriptBroadcaster::getNumTargets() const
{
    const juce::ScopedLock sl (itemLock);
    return (int) targets.size();
}

int ScriptBroadcaster::getNumSources() const
{
    const juce::ScopedLock sl (itemLock);
    return (int) sources.size();
}

void ScriptBroadcaster::copyItems (std::vector<ItemCopy>& sourceCopies, std::vector<ItemCopy>& targetCopies, PooledUIUpdater* updater) const
{
    auto copyOf = [updater] (ItemBase& item)
    {
        ItemCopy c;
        c.itemId = item.getItemId();
        c.boxes.updater = updater;
        item.registerSpecialBodyItems (c.boxes);

        // Only an item that has boxes shows its children.
        if (! c.boxes.creators.empty())
            c.children = item.createChildArray();

        return c;
    };

    const juce::ScopedLock sl (itemLock);
    sourceCopies.clear();
    targetCopies.clear();

    for (auto& s : sources)
        sourceCopies.push_back (copyOf (*s));

    for (auto& t : targets)
    {
        auto c = copyOf (*t);
        c.target = t.get();
        c.targetObject = t->targetObject;
        c.enabled = t->enabled;
        targetCopies.push_back (std::move (c));
    }
}

namespace
{
/** Takes the first item of the metadata out of the list (null when there is none). */
template <class List>
typename List::value_type takeOut (List& list, const ScriptBroadcaster::Metadata& m)
{
    const auto found = std::find_if (list.begin(), list.end(), [&m] (const auto& item) { return item->metadata == m; });

    if (found == list.end())
        return nullptr;

    auto item = std::move (*found);
    list.erase (found);
    return item;
}
} // namespace

bool ScriptBroadcaster::removeListener (juce::var metadataValue)
{
    const Metadata m (metadataValue, true);
    std::shared_ptr<TargetBase> gone;

    // Taken out and retired under the lock, the target dies after it: it may hold the last
    // reference to an object whose destructor waits for a holder of the lock (a pooled
    // timer waits for the updater's tick, in which the debugger's display reads the targets).
    {
        const juce::ScopedLock sl (itemLock);
        gone = takeOut (targets, m);

        if (gone != nullptr)
            retire (*gone);
    }

    return gone != nullptr;
}

bool ScriptBroadcaster::removeSource (juce::var metadataValue)
{
    const Metadata m (metadataValue, true);
    std::shared_ptr<ListenerBase> gone;

    {
        const juce::ScopedLock sl (itemLock);
        gone = takeOut (sources, m);

        if (gone != nullptr)
            retire (*gone);
    }

    return gone != nullptr;
}

void ScriptBroadcaster::removeAllListeners()
{
    TargetList gone;

    {
        const juce::ScopedLock sl (itemLock);
        gone.swap (targets);

        for (auto& t : gone)
            retire (*t);
    }
}

void ScriptBroadcaster::removeAllSources()
{
    SourceList gone;

    {
        const juce::ScopedLock sl (itemLock);
        gone.swap (sources);

        for (auto& source : gone)
            retire (*source);
    }
}

void ScriptBroadcaster::reset()
{
    sendToTargets (defaultValues);
}

void ScriptBroadcaster::sendMessage (juce::var args, bool isSync)
{
    sendMessageInternal (args, isSync);
}

void ScriptBroadcaster::sendMessageWithDelay (juce::var args, int delayMs)
{
    if (forceSynchronousExecution)
    {
        sendMessageInternal (args, true);
        return;
    }

    pendingDelayedMessage = args;
    startTimer (juce::jmax (1, delayMs));
}

void ScriptBroadcaster::timerCallback()
{
    stopTimer();
    sendMessageInternal (pendingDelayedMessage, false);
}

void ScriptBroadcaster::sendAsyncMessage (juce::var args)
{
    sendMessageInternal (args, false);
}

void ScriptBroadcaster::sendSyncMessage (juce::var args)
{
    sendMessageInternal (args, true);
}

void ScriptBroadcaster::callWithDelay (int delayMs, juce::var argArray, juce::var function)
{
    {
        const juce::ScopedLock sl (delayLock);

        if (delayedCall != nullptr)
            delayedCall->stopTimer();
    }

    std::unique_ptr<DelayedFunction> next;

    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()) != nullptr && argArray.isArray())
        next = std::make_unique<DelayedFunction> (*this, function, *argArray.getArray(), delayMs, juce::var());
    else if (! argArray.isArray())
        reportScriptError ("argArray must be an array");

    std::unique_ptr<DelayedFunction> old;

    {
        const juce::ScopedLock sl (delayLock);
        old = std::move (delayedCall);
        delayedCall = std::move (next);
    }
}

void ScriptBroadcaster::resendLastMessage (juce::var notification)
{
    const bool isSync = forceSynchronousExecution
                        || dispatch::getDispatchTypeFromScriptArgument (notification, false) == dispatch::DispatchType::sync;
    const auto previous = forceSend;
    forceSend = true;
    sendMessageInternal (juce::var (getLastValues()), isSync);
    forceSend = previous;
}

void ScriptBroadcaster::setBypassed (bool shouldBeBypassed, bool sendIfEnabled, juce::var notification)
{
    if (shouldBeBypassed == bypassed)
        return;

    bypassed = shouldBeBypassed;

    if (! bypassed && sendIfEnabled)
        resendLastMessage (notification);
}

//==============================================================================
juce::Result ScriptBroadcaster::getLastResult() const
{
    bool failed = false;
    std::array<char, maxKeptResultBytes> text;

    {
        const juce::SpinLock::ScopedLockType sl (resultLock);
        failed = lastResultFailed;
        text = lastResultText;
    }

    return failed ? juce::Result::fail (juce::String::fromUTF8 (text.data())) : juce::Result::ok();
}

void ScriptBroadcaster::keepResult (const juce::Result& r, bool mayWait)
{
    // Bytes copied into the buffer: nothing is allocated, and no text of an earlier result
    // is freed here. A realtime send may run on the audio thread, which never waits: it
    // keeps nothing while another thread holds the lock.
    auto write = [this, &r]
    {
        lastResultFailed = r.failed();

        if (lastResultFailed)
            r.getErrorMessage().copyToUTF8 (lastResultText.data(), lastResultText.size());
        else
            lastResultText[0] = 0;
    };

    if (! mayWait)
    {
        const juce::SpinLock::ScopedTryLockType sl (resultLock);

        if (sl.isLocked())
            write();

        return;
    }

    const juce::SpinLock::ScopedLockType sl (resultLock);
    write();
}

juce::Result ScriptBroadcaster::sendMessageInternal (const juce::var& args, bool isSync, bool keepOwnCopy)
{
    const int n = getNumArguments();
    isSync = isSync || forceSynchronousExecution;

    auto* given = args.getArray();
    const bool countMatches = given != nullptr ? given->size() == n : n == 1;

    if (! countMatches)
        reportScriptError ("argument amount mismatch. Expected: " + juce::String (n));

    // A shorter array leaves its missing values undefined: nothing past its end is read.
    auto valueAt = [&] (int i) -> juce::var
    {
        if (given == nullptr)
            return args;

        return juce::isPositiveAndBelow (i, given->size()) ? given->getReference (i) : juce::var::undefined();
    };

    if (isSync && realtimeMode)
    {
        {
            ReadWriteSpinLock::ScopedWriteLock sl (lastValuesLock);

            for (int i = 0; i < lastValues.size(); ++i)
                lastValues.getReference (i) = valueAt (i);
        }

        const auto r = sendToTargets (lastValues);
        keepResult (r, false);
        return r;
    }

    juce::Array<juce::var> newValues;
    newValues.ensureStorageAllocated (n);
    bool changed = false;

    {
        ReadWriteSpinLock::ScopedReadLock sl (lastValuesLock);

        for (int i = 0; i < n; ++i)
        {
            newValues.add (valueAt (i));
            const auto current = juce::isPositiveAndBelow (i, lastValues.size()) ? lastValues.getReference (i) : juce::var();
            changed = changed || isChange (current, newValues.getReference (i));
        }
    }

    if (! changed && ! enableQueue && ! forceSend)
        return juce::Result::ok();

    // A synchronous send delivers the values it stored, whatever another thread stores
    // meanwhile.
    const auto sent = isSync ? newValues : juce::Array<juce::var>();

    {
        ReadWriteSpinLock::ScopedWriteLock sl (lastValuesLock);
        lastValues.swapWith (newValues);
    }

    if (bypassed)
        return juce::Result::ok();

    if (isSync)
    {
        const auto r = sendToTargets (sent);
        keepResult (r, true);
        return r;
    }

    const bool ownCopy = enableQueue || keepOwnCopy;

    if (! ownCopy && asyncPending.exchange (true))
        return juce::Result::ok(); // merged into the message that is queued already

    auto* owner = getOwner();

    if (owner == nullptr)
    {
        asyncPending = false;
        return juce::Result::ok();
    }

    juce::WeakReference<ScriptBroadcaster> weakThis (this);
    const auto copy = ownCopy ? getLastValues() : juce::Array<juce::var>();

    // The job delivers at the forwarding depth of its message, so a cycle of broadcasters
    // that forward through the queue grows its depth like a synchronous one. A merged job
    // takes the deepest of the messages it stands for.
    const int depth = getCurrentForwardDepth();

    if (! ownCopy)
    {
        auto known = pendingForwardDepth.load();

        while (known < depth && ! pendingForwardDepth.compare_exchange_weak (known, depth)) {}
    }

    const bool queued = owner->addScriptJob (ScriptObjectOwner::TaskType::HighPriorityCallback, [weakThis, copy, ownCopy, depth] (JavascriptProcessor*)
    {
        auto* b = weakThis.get();

        if (b == nullptr)
            return juce::Result::fail ("dangling listener");

        const ScopedForwardDepth forwarded (ownCopy ? depth : b->pendingForwardDepth.exchange (0));
        const auto r = b->sendToTargets (ownCopy ? copy : b->getLastValues());

        if (! ownCopy)
            b->asyncPending = false;

        return r;
    });

    if (! queued && ! ownCopy)
        asyncPending = false;

    return juce::Result::ok(); // queued: the job reports what its delivery finds
}

bool ScriptBroadcaster::allValuesDefined (const juce::Array<juce::var>& args, bool emptyCountsAsDefined) const
{
    if (args.isEmpty() && ! emptyCountsAsDefined)
        return false;

    for (int i = 0; i < getNumArguments(); ++i)
        if (! juce::isPositiveAndBelow (i, args.size()) || isUndefinedOrVoid (args.getReference (i)))
            return false;

    return true;
}

juce::Result ScriptBroadcaster::sendToTargets (const juce::Array<juce::var>& args)
{
    {
        ReadWriteSpinLock::ScopedReadLock sl (lastValuesLock);

        if (! allValuesDefined (args, true))
            return juce::Result::ok();
    }

    if (realtimeMode)
    {
        // The audio thread may send here, which neither locks nor allocates: the list itself
        // is walked. Contract of realtime mode: the targets are set up before the realtime
        // sends begin and stay while they go on, so every item met here is in the list (a
        // removed one has left it) and only `enabled` can change meanwhile.
        for (auto& t : targets)
        {
            if (! t->enabled)
                continue;

            auto r = t->callSync (args);

            if (! r.wasOk())
            {
                reportItemError (t.get(), r.getErrorMessage());
                return r;
            }
        }

        return juce::Result::ok();
    }

    // A copy taken under the lock keeps the targets alive while they are called without it:
    // a target runs script code, which may add and remove targets (a removed one is skipped
    // from then on), and the script thread may remove them while another thread sends.
    for (const auto& t : copyTargetList())
    {
        // A target switched off in the debugger hears nothing until it is switched on.
        if (t->removed || ! t->enabled)
            continue;

        juce::Array<juce::var> own;

        {
            ReadWriteSpinLock::ScopedReadLock sl (lastValuesLock);
            own = args;
        }

        auto r = t->callSync (own);

        if (! r.wasOk())
        {
            reportItemError (t.get(), metadata.id.toString() + ": " + r.getErrorMessage());
            return r;
        }
    }

    refreshSourcesAfterSend();
    return juce::Result::ok();
}

void ScriptBroadcaster::refreshSourcesAfterSend()
{
    // From a copy: a state function may change the broadcaster's lists.
    for (const auto& source : copySourceList())
    {
        if (source->removed)
            continue;

        if (auto* radio = dynamic_cast<RadioGroupListener*> (source.get()))
        {
            const auto values = getLastValues();
            radio->setSelectedIndex (values.isEmpty() ? 0 : api_wrapper::toIntSaturating (values.getReference (0)));
        }
        else if (auto* menu = dynamic_cast<ContextMenuListener*> (source.get()))
        {
            menu->refreshState();
        }
    }
}

void ScriptBroadcaster::reportItemError (ItemBase* item, const juce::String& text)
{
    if (item == nullptr)
        return;

    errorBroadcaster.sendMessage (juce::sendNotificationAsync, item, text);

    // Nothing in the interface shows the error channel: the console does.
    reportSoftErrorWithText (ScriptSoftError::Id::scriptText, item->getItemId().toString() + ": " + text);
}

void ScriptBroadcaster::reportScriptError (const juce::String& text) const
{
    reportSoftErrorWithText (ScriptSoftError::Id::scriptText, text);
}

void ScriptBroadcaster::reportForwardCycle()
{
    if (std::exchange (forwardCycleReported, true))
        return;

    reportScriptError ((metadata.id.isValid() ? metadata.id.toString() + ": " : juce::String())
                       + "a message passed " + juce::String (maxForwardDepth)
                       + " forwarding broadcasters (a cycle?) and was not forwarded further");
}

void ScriptBroadcaster::addSource (ListenerBase* source)
{
    std::shared_ptr<ListenerBase> item (source);
    const juce::ScopedLock sl (itemLock);
    sources.push_back (std::move (item));
}

MainController* ScriptBroadcaster::getMainController() const
{
    auto* p = dynamic_cast<Processor*> (getOwner());
    return p != nullptr ? p->getMainController() : nullptr;
}

Processor* ScriptBroadcaster::findModule (const juce::String& id) const
{
    auto* mc = getMainController();
    return mc != nullptr ? findProcessorWithId (mc->getMainSynthChain(), id) : nullptr;
}

bool ScriptBroadcaster::addLocationForFunctionCall (const juce::Identifier& functionId, const juce::String& fileName, int charPosition)
{
    static const juce::Identifier sendMessageId ("sendMessage");

    if (functionId != sendMessageId && ! argumentIds.contains (functionId))
        return false;

    auto* self = dynamic_cast<Processor*> (getOwner());

    if (auto existing = getFirstSourceOfType<ScriptCallListener>())
        return existing->addLocation (self, functionId, fileName, charPosition);

    auto* source = new ScriptCallListener();
    source->addLocation (self, functionId, fileName, charPosition);
    addSource (source);
    initialiseItem (source);
    return true;
}

void ScriptBroadcaster::registerCaller (DebugableObjectBase* caller, const juce::Identifier& callbackId)
{
    auto* source = new DebugableObjectListener (*this, caller, callbackId);
    addSource (source);
    initialiseItem (source);
}

void ScriptBroadcaster::initialiseItem (ItemBase* item)
{
    if (! item->metadata.r.wasOk())
        reportItemError (item, item->metadata.r.getErrorMessage());

    if (auto* source = dynamic_cast<ListenerBase*> (item))
    {
        for (int i = 0; i < source->getNumInitialCalls(); ++i)
        {
            {
                ReadWriteSpinLock::ScopedWriteLock sl (lastValuesLock);
                lastValues = source->getInitialArgs (i);
            }

            for (const auto& t : copyTargetList())
                if (! t->removed)
                    t->callSync (getLastValues());
        }
    }
}

void ScriptBroadcaster::initialiseTarget (TargetBase* target)
{
    initialiseItem (target);

    if (const auto current = copySourceList(); ! current.empty())
    {
        for (const auto& s : current)
        {
            if (s->removed)
                continue;

            auto r = s->callItem (target);

            if (! r.wasOk())
                reportItemError (target, r.getErrorMessage());
        }

        return;
    }

    const auto values = getLastValues();

    if (allValuesDefined (values, true) || sendMessageForUndefinedArgs)
    {
        auto r = target->callSync (values);

        if (! r.wasOk())
            reportItemError (target, r.getErrorMessage());
    }
}

juce::Array<ScriptComponent*> ScriptBroadcaster::findComponents (const juce::var& componentIds) const
{
    auto found = getComponentListFromVar (getOwnerProcessor(), componentIds);
    const auto numGiven = componentIds.isArray() ? componentIds.size() : 1;

    if (found.size() < numGiven)
        reportScriptError (juce::String (numGiven - found.size()) + " of the given components were not found (ids or "
                           "components are expected) and are left out");

    if (found.size() > maxListSize)
    {
        reportScriptError ("at most " + juce::String (maxListSize) + " components can be attached at once; the rest is left out");
        found.removeRange (maxListSize, found.size());
    }

    return found;
}

//==============================================================================
juce::Result ScriptBroadcaster::call (ScriptFunctionCaller*, const juce::var::NativeFunctionArgs& args, juce::var*)
{
    if (auto radio = getFirstSourceOfType<RadioGroupListener>())
    {
        if (args.numArguments >= 2 && (bool) args.arguments[1])
            if (const auto index = radio->indexOf (args.arguments[0]); index >= 0)
                return sendMessageInternal (juce::var (juce::Array<juce::var> { index }), false);

        return juce::Result::ok();
    }

    if (args.numArguments != getNumArguments())
        return juce::Result::fail (metadata.id.toString() + " - argument amount mismatch for connected callback. Expected: "
                                   + juce::String (getNumArguments()));

    juce::Array<juce::var> values (args.arguments, args.numArguments);
    return sendMessageInternal (juce::var (values), getNumSources() == 0);
}

juce::var ScriptBroadcaster::getDotProperty (const juce::Identifier& id) const
{
    const auto index = argumentIds.indexOf (id);

    if (index < 0)
    {
        reportScriptError ("This broadcaster doesn't have a " + id.toString() + " property");
        return {};
    }

    ReadWriteSpinLock::ScopedReadLock sl (lastValuesLock);
    return lastValues[index];
}

bool ScriptBroadcaster::assignToDotProperty (const juce::Identifier& id, const juce::var& newValue)
{
    const auto index = argumentIds.indexOf (id);

    if (index < 0)
    {
        reportScriptError ("This broadcaster doesn't have a " + id.toString() + " property");
        return false;
    }

    if (! isChange (getLastValues()[index], newValue) && ! enableQueue)
        return true;

    {
        ReadWriteSpinLock::ScopedWriteLock sl (lastValuesLock);
        lastValues.set (index, newValue);
    }

    keepResult (sendToTargets (getLastValues()), true);
    return true;
}

void ScriptBroadcaster::mouseCallbackReceived (const juce::var& component, const juce::var& event)
{
    // Each mouse event keeps its own values (the widget hands over a copy of the event
    // object), so a press and a release before the script thread runs are two calls.
    const juce::Array<juce::var> values { component, event };
    sendMessageInternal (juce::var (values), forceSynchronousExecution, true);
}

namespace
{
ScriptBroadcaster::DisplayFactory& displayFactory() noexcept
{
    static ScriptBroadcaster::DisplayFactory f = nullptr;
    return f;
}
} // namespace

void ScriptBroadcaster::setDisplayFactory (DisplayFactory f) noexcept
{
    displayFactory() = f;
}

namespace
{
std::array<std::atomic<ScriptBroadcaster::MapItemCreator>, (size_t) ScriptBroadcaster::MapItemKind::numKinds> mapItemCreators {};
} // namespace

void ScriptBroadcaster::setMapItemCreator (MapItemKind kind, MapItemCreator f) noexcept
{
    if (kind < MapItemKind::numKinds)
        mapItemCreators[(size_t) kind].store (f);
}

ScriptBroadcaster::MapItemCreator ScriptBroadcaster::getMapItemCreator (MapItemKind kind) noexcept
{
    return kind < MapItemKind::numKinds ? mapItemCreators[(size_t) kind].load() : nullptr;
}

void ScriptBroadcaster::registerMapItem (ComponentWithPreferredSize::BodyFactory& factory, MapItemKind kind)
{
    factory.registerFunction ([kind, updater = factory.updater] (juce::Component* parent, const juce::var& child) -> ComponentWithPreferredSize*
    {
        const auto f = getMapItemCreator (kind);
        return f != nullptr ? f (parent, child, updater) : nullptr;
    });
}

juce::Component* ScriptBroadcaster::createPopupComponent (const juce::MouseEvent&, juce::Component* parent)
{
    return displayFactory() != nullptr ? displayFactory() (*this, parent) : nullptr;
}

} // namespace quor::ScriptingObjects
