/*
 * Connects the modulators of one global modulator container to the module parameters a script
 * declares as targets. Each source modulator feeds a routing cable; a connected parameter target
 * hangs its own cable on it, and every new value makes the target recompute its parameter from the
 * base value and its connections. Edits arrive through script methods, popup callbacks or undo
 * actions, which meet in the direct forms that work under the edit lock. Value updates take no
 * such lock: they read a snapshot of the connections that is swapped whole after a change. The
 * connections are saved and restored as a flat tree with one child per connection, for user
 * presets and for the Base64 text.
 */
#include "scripting/api_objects/ScriptModulationMatrix.h"

#include "compression/zstd/ZCompressor.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/presets/UserPresetHandler.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/ModulatorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/content/ScriptComboBox.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/text/BoundedBase64.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
using Cable = nodeflow::routing::GlobalRoutingManager::Cable;
using Matrix = ScriptModulationMatrix;

// These names serve twice: as the keys of the records a script passes and receives, and as the
// property names in the saved tree, because recordsToTree copies them unchanged. Renaming one
// would leave states saved earlier unreadable for that property.
const juce::Identifier sourceKey ("Source"), targetKey ("Target"), intensityKey ("Intensity"), invertedKey ("Inverted"),
    modeKey ("Mode"), valueKey ("Value"), connectionType ("Connection");

juce::var makeObject() { return juce::var (new juce::DynamicObject()); }

// A missing property arrives as a void var and becomes an empty text, which getSourceIndex
// rejects, so callers need no separate test for a missing source.
juce::String idOf (const juce::var& v) { return v.toString(); }
} // namespace

const juce::Identifier& ScriptModulationMatrix::stateId()
{
    static const juce::Identifier id ("ModulationMatrix");
    return id;
}

//==============================================================================
ScriptModulationMatrix::SourceData::SourceData (MainController* mc, ScriptModulationMatrix& m, Modulator* mod)
    : ControlledObject (mc, false),
      matrix (&m),
      modulator (mod),
      manager (nodeflow::routing::GlobalRoutingManager::getOrCreate (mc))
{
    // Without a manager or modulator, or when the slot is no cable, the cable stays null.
    // buildSources then gives the container no target for this source, and a parameter target's
    // connect returns false for it.
    if (manager != nullptr && mod != nullptr)
        cable = dynamic_cast<Cable*> (manager->getOrCreateSlot (juce::Identifier (mod->getId()),
                                                                nodeflow::routing::GlobalRoutingManager::SlotType::Cable).get());
}

juce::String ScriptModulationMatrix::SourceData::getId() const
{
    // The id is read from the modulator at each call instead of being kept. Once the modulator is
    // gone it is empty, which no lookup matches.
    auto* m = modulator.get();
    return m != nullptr ? m->getId() : juce::String();
}

//==============================================================================
ScriptModulationMatrix::ScriptModulationMatrix (ProcessorWithScriptingContent* owner, const juce::String& containerId)
    : ConstScriptingObject (owner, 11),
      ControlledObject (api_owner::getMainController (owner), false),
      connectionCallback (owner, this, 3),
      editCallback (owner, this, 1)
{
    buildSources (containerId);

    // The base constructor is given 11, which equals the number of constants added here; change
    // the two together.
    addConstant ("Gain", 1);
    addConstant ("Pitch", 2);
    addConstant ("Frequency", 0);
    addConstant ("Scale", "Scale");
    addConstant ("Intensity", "Intensity");
    addConstant ("Bipolar", "Bipolar");
    addConstant ("Unipolar", "Unipolar");
    // These event texts must be spelled as in getEventName, since the script compares them with
    // the third argument of its connection callback.
    addConstant ("Add", "Add");
    addConstant ("Delete", "Delete");
    addConstant ("Update", "Update");
    addConstant ("Rebuild", "Rebuild");

    using M = ScriptModulationMatrix;
    api_wrapper::add<&M::addModulatorTarget> (*this, "addModulatorTarget");
    api_wrapper::add<&M::addParameterTarget> (*this, "addParameterTarget");
    api_wrapper::add<&M::setNumModulationSlots> (*this, "setNumModulationSlots");
    api_wrapper::add<&M::connect> (*this, "connect");
    api_wrapper::add<&M::getModValue> (*this, "getModValue");
    api_wrapper::add<&M::getConnectionData> (*this, "getConnectionData");
    api_wrapper::add<&M::fromBase64> (*this, "fromBase64");
    api_wrapper::add<&M::toBase64> (*this, "toBase64");
    api_wrapper::add<&M::setConnectionCallback> (*this, "setConnectionCallback");
    api_wrapper::add<&M::updateConnectionData> (*this, "updateConnectionData");
    api_wrapper::add<&M::setEditCallback> (*this, "setEditCallback");
    api_wrapper::add<&M::getSourceList> (*this, "getSourceList");
    api_wrapper::add<&M::getTargetList> (*this, "getTargetList");
    api_wrapper::add<&M::getIntensitySliderData> (*this, "getIntensitySliderData");
    api_wrapper::add<&M::updateIntensity> (*this, "updateIntensity");
    api_wrapper::add<&M::getValueModeData> (*this, "getValueModeData");
    api_wrapper::add<&M::updateValueMode> (*this, "updateValueMode");
    api_wrapper::add<&M::getTargetId> (*this, "getTargetId");
    api_wrapper::add<&M::getComponentId> (*this, "getComponentId");
    api_wrapper::add<&M::canConnect> (*this, "canConnect");
    api_wrapper::add<&M::clearAllConnections> (*this, "clearAllConnections");
    api_wrapper::add<&M::setUseUndoManager> (*this, "setUseUndoManager");

    connectionBroadcaster.addListener (*this, [] (ScriptModulationMatrix& m, juce::String s, juce::String t, int e)
    {
        m.onConnectionEvent (s, t, e);
    }, false);

    // Registration comes last, so the preset handler first meets a matrix whose sources, methods
    // and listener are in place.
    if (auto* mc = getMainController())
        mc->getUserPresetHandler().registerStateManager (this);
}

ScriptModulationMatrix::~ScriptModulationMatrix()
{
    // The order matters: first no preset can reach the matrix any more, then the weak references
    // held by popups, undo actions and targets turn null, and only then do the targets and sources
    // go.
    if (auto* mc = getMainController())
        mc->getUserPresetHandler().unregisterStateManager (this);

    masterReference.clear();

    // Targets go before sources because a parameter target's destructor still takes its cables off
    // the source cables.
    const juce::ScopedLock sl (editLock);
    targets.clear();
    sources.clear();
}

// Fills the source list once, from the constructor. If the id names no global modulator container
// the list stays empty, and edits that name a source then return false.
void ScriptModulationMatrix::buildSources (const juce::String& containerId)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    auto* c = dynamic_cast<GlobalModulatorContainer*> (findProcessorWithId (mc->getMainSynthChain(), containerId));

    if (c == nullptr)
    {
        raiseScriptError (containerId + " is not a global modulation container");
        return;
    }

    container = c;
    auto* handler = c->getModulatorChain()->getHandler();

    for (int i = 0; i < handler->getNumProcessors(); ++i)
    {
        auto* mod = dynamic_cast<Modulator*> (handler->getProcessor (i));

        if (mod == nullptr)
            continue;

        auto* s = new SourceData (mc, *this, mod);

        // The modulator's cable is handed to the container as that modulator's target; this is the
        // link through which its values reach the connected targets.
        if (s->cable != nullptr)
            c->setModulationTarget (mod, juce::var (s->cable.get()), true);

        sources.add (s);
    }

    if (sources.isEmpty())
        raiseScriptError (containerId + " has no modulators to use as sources");
}

//==============================================================================
// Lookups

GlobalModulatorContainer* ScriptModulationMatrix::getContainer() const
{
    return dynamic_cast<GlobalModulatorContainer*> (container.get());
}

ProcessorWithScriptingContent* ScriptModulationMatrix::getScriptProcessor() const { return getOwnerProcessor(); }

Processor* ScriptModulationMatrix::getRootProcessor() const
{
    auto* mc = getMainController();
    return mc != nullptr ? mc->getMainSynthChain() : nullptr;
}

// The index is the position in the source list, which does not change after construction. The
// popup uses the same numbers. If two modulators share an id, the first is found; -1 means empty
// or unknown.
int ScriptModulationMatrix::getSourceIndex (const juce::String& sourceId) const
{
    if (sourceId.isEmpty())
        return -1;

    for (int i = 0; i < sources.size(); ++i)
        if (sources[i]->getId() == sourceId)
            return i;

    return -1;
}

Cable* ScriptModulationMatrix::getSourceCable (const juce::String& sourceId) const
{
    const int i = getSourceIndex (sourceId);
    return i >= 0 ? sources[i]->cable.get() : nullptr;
}

Modulator* ScriptModulationMatrix::getSourceModulator (const juce::String& sourceId) const
{
    const int i = getSourceIndex (sourceId);
    return i >= 0 ? dynamic_cast<Modulator*> (sources[i]->modulator.get()) : nullptr;
}

int ScriptModulationMatrix::getNumTargets() const
{
    const juce::ScopedLock sl (editLock);
    return targets.size();
}

ScriptModulationMatrix::TargetDataBase* ScriptModulationMatrix::getTarget (int index) const
{
    // The lock covers the lookup only. A caller that goes on using the returned pointer must hold
    // the edit lock itself, since targets are dropped under it. An index out of range gives null.
    const juce::ScopedLock sl (editLock);
    return targets[index];
}

std::shared_ptr<WeakCallbackHolder> ScriptModulationMatrix::getLiveEditCallback() const
{
    // The shared pointer keeps the holder alive for the length of a call, even if the script sets
    // another function meanwhile.
    return editCallback.getLive (getOwner());
}

//==============================================================================
// Names

juce::String ScriptModulationMatrix::getValueModeName (int mode)
{
    // The names must stand in the order of ValueMode, because getValueModeFromName turns a
    // position back into a mode. A number outside 0 to 4 gives an empty text.
    static const char* names[] = { "Default", "Scale", "Unipolar", "Bipolar", "Undefined" };
    return juce::isPositiveAndBelow (mode, 5) ? juce::String (names[mode]) : juce::String();
}

ScriptModulationMatrix::ValueMode ScriptModulationMatrix::getValueModeFromName (const juce::String& name)
{
    // The loop ends before Undefined, so the text "Undefined", an empty text and a name in other
    // letter case all come back as Undefined, the mark of an invalid name.
    for (int m = Default; m < Undefined; ++m)
        if (name == getValueModeName (m))
            return (ValueMode) m;

    return Undefined;
}

float ScriptModulationMatrix::getIntensityFromJSON (const juce::var& record)
{
    // The intensity may be a plain number or an object in the form of the slider data, so 0.5 and
    // an object whose "Value" is 0.5 both give 0.5.
    auto v = record.getProperty (intensityKey, {});

    if (v.isObject())
        v = v.getProperty (valueKey, {});

    // isnormal refuses NaN, infinity and values too small for a normal float such as 1e-40; they
    // all become 0, so no such number reaches the modulation sum.
    const auto f = (float) parser_text::toDouble (v);
    return std::isnormal (f) ? f : 0.0f;
}

juce::String ScriptModulationMatrix::getEventName (int event)
{
    // In the order of ConnectionEvent, whose number is what travels through the broadcaster; the
    // text is made only when the script is called.
    static const char* names[] = { "Add", "Delete", "Update", "Intensity", "ValueMode", "Rebuild" };
    return juce::isPositiveAndBelow (event, 6) ? juce::String (names[event]) : juce::String();
}

//==============================================================================
// Events and refresh

void ScriptModulationMatrix::sendConnectionEvent (const juce::String& sourceId, const juce::String& targetId, ConnectionEvent e)
{
    // With no function to call, nothing is queued.
    if (connectionCallback.getLive (getOwner()) == nullptr)
        return;

    // The script is called asynchronously, outside the edit that caused the event and its lock.
    // While a state is restored the single events are held back, and the Rebuild sent by
    // ScopedRestoreGuard stands for them all.
    connectionBroadcaster.sendMessage (restoring ? juce::dontSendNotification : juce::sendNotificationAsync, sourceId, targetId, (int) e);
}

void ScriptModulationMatrix::onConnectionEvent (const juce::String& sourceId, const juce::String& targetId, int event)
{
    // The function is looked up again here, because it may have been replaced or have gone between
    // queueing and delivery.
    if (auto h = connectionCallback.getLive (getOwner()))
    {
        const juce::var args[] = { sourceId, targetId, getEventName (event) };
        h->call (args, 3);
    }
}

// Brings the running state in line with the connections: a modulator that feeds no target is
// bypassed, and each target is told whether it has a source. With sources A and B, targets X and Y
// and one connection from A to Y, B is bypassed and only Y is started. Call it after a change to
// the connections or the target list.
void ScriptModulationMatrix::refreshSourceStates()
{
    const juce::ScopedLock sl (editLock);

    // During a restore the connections are only half built, and switching modulators off and on
    // for each record would be wasted work; the guard calls this method once at the end.
    if (restoring)
        return;

    juce::Array<bool> targetConnected;
    targetConnected.insertMultiple (0, false, targets.size());

    for (auto* s : sources)
    {
        auto* mod = s->modulator.get();

        if (mod == nullptr)
            continue;

        const auto id = mod->getId();
        bool connected = false;

        // The search does not stop at the first hit, because the flag of each connected target has
        // to be set as well.
        for (int t = 0; t < targets.size(); ++t)
        {
            if (targets[t]->isConnectedTo (id))
            {
                connected = true;
                targetConnected.set (t, true);
            }
        }

        mod->setBypassed (! connected, dispatch::DispatchType::async);
    }

    for (int t = 0; t < targets.size(); ++t)
        targets[t]->startOrStop (targetConnected[t]);
}

//==============================================================================
// Targets

void ScriptModulationMatrix::checkOnInit() const
{
    if (! api_owner::objectsCanBeCreated (getOwnerProcessor()))
        raiseScriptError ("You must declare all modulation targets at onInit");
}

template <class Kind>
void ScriptModulationMatrix::addTarget (const juce::var& description)
{
    // The new target is owned by the unique_ptr until it is in the list, so leaving early cannot
    // leak it. Where init returns after reporting a problem, the target is still added; a
    // parameter target then refuses connections through isUsable or its negative index.
    checkOnInit();
    const juce::ScopedLock sl (editLock);

    if (targets.size() >= maxTargets)
    {
        raiseScriptError ("A modulation matrix takes at most " + juce::String (maxTargets) + " targets");
        return;
    }

    std::unique_ptr<Kind> t (new Kind (*this));
    t->init (description);
    targets.add (t.release());
    // Also needed for a target without connections: it bypasses the sources that nothing uses yet.
    refreshSourceStates();
}

void ScriptModulationMatrix::addModulatorTarget (juce::var description) { addTarget<ModulatorTargetData> (description); }
void ScriptModulationMatrix::addParameterTarget (juce::var description) { addTarget<ParameterTargetData> (description); }

void ScriptModulationMatrix::setNumModulationSlots (juce::var slotCounts)
{
    checkOnInit();

    if (! slotCounts.isArray() || slotCounts.size() != 3)
    {
        raiseScriptError ("You must pass in an array with three numbers into setNumModulationSlots");
        return;
    }

    // The counts are gathered here and stored only when all three have passed. For [2, 0, -1] the
    // third one fails and defaultSlotCounts keeps its earlier values.
    std::array<int, 3> counts {};

    for (int i = 0; i < 3; ++i)
    {
        counts[(size_t) i] = api_wrapper::toIntSaturating (slotCounts[i]);

        if (! juce::isPositiveAndNotGreaterThan (counts[(size_t) i], maxSlotsPerKind))
        {
            raiseScriptError ("setNumModulationSlots: every slot count must lie between 0 and " + juce::String (maxSlotsPerKind));
            return;
        }
    }

    const juce::ScopedLock sl (editLock);
    defaultSlotCounts = counts;
}

//==============================================================================
// Direct forms

bool ScriptModulationMatrix::connectDirect (const juce::String& sourceId, const juce::String& targetId, bool add)
{
    // The lock may be taken again by the same thread, so the calls below can enter methods that
    // lock it themselves.
    const juce::ScopedLock sl (editLock);

    if (getSourceIndex (sourceId) >= 0)
    {
        for (auto* t : targets)
        {
            // Several targets may share an id; the first that accepts is the one connected. A
            // parameter target also answers true when the connection already exists, or when there
            // was none to remove, so true means that the requested state holds, not that something
            // changed.
            if (t->targetId == targetId && t->connect (sourceId, add))
            {
                t->repaintComponent();
                refreshSourceStates();
                return true;
            }
        }
    }

    refreshSourceStates();
    return false;
}

template <class Edit>
bool ScriptModulationMatrix::editFirstTarget (const juce::String& sourceId, const juce::String& targetId, ConnectionEvent event, Edit&& edit)
{
    // Shared path for intensity and mode edits. A target that returns false, for instance because
    // it has no connection from this source, is passed over for the next one with the same id. The
    // event goes out only after a successful edit, and the source states need no refresh because
    // no connection comes or goes.
    const juce::ScopedLock sl (editLock);

    if (getSourceIndex (sourceId) < 0)
        return false;

    for (auto* t : targets)
    {
        if (t->targetId == targetId && edit (*t))
        {
            sendConnectionEvent (sourceId, targetId, event);
            return true;
        }
    }

    return false;
}

bool ScriptModulationMatrix::setIntensityDirect (const juce::String& sourceId, const juce::String& targetId, float value)
{
    return editFirstTarget (sourceId, targetId, ConnectionEvent::Intensity, [&] (TargetDataBase& t) { return t.setIntensity (sourceId, value); });
}

bool ScriptModulationMatrix::setValueModeDirect (const juce::String& sourceId, const juce::String& targetId, const juce::String& modeName)
{
    // "Default" is a valid name here and ties the connection to its target's own mode again. On a
    // parameter target, setting the mode it already has returns false and sends no event.
    const auto mode = getValueModeFromName (modeName);

    if (mode == Undefined)
        raiseScriptError ("invalid value mode " + modeName);

    return editFirstTarget (sourceId, targetId, ConnectionEvent::ValueMode, [&] (TargetDataBase& t) { return t.setValueMode (sourceId, mode); });
}

void ScriptModulationMatrix::updateConnectionDataDirect (const juce::var& records)
{
    // A value that is no array has no list and ends the call without an error;
    // updateConnectionData wraps a single record before it gets here.
    auto* list = records.getArray();

    if (list == nullptr)
        return;

    if (list->size() > maxConnections)
    {
        raiseScriptError ("updateConnectionData: at most " + juce::String (maxConnections) + " records at once");
        return;
    }

    const juce::ScopedLock sl (editLock);

    for (const auto& r : *list)
    {
        const auto targetId = idOf (r.getProperty (targetKey, {}));

        if (targetId.isEmpty())
            raiseScriptError ("missing target ID");

        // Unlike the single edits, a record goes to every target with its id. On a parameter
        // target it changes an existing connection but never makes one, which is why
        // loadFromValueTree connects first.
        for (auto* t : targets)
        {
            if (t->targetId != targetId)
                continue;

            t->updateFromJSON (r);
            sendConnectionEvent (idOf (r.getProperty (sourceKey, {})), targetId, ConnectionEvent::Update);
        }
    }
}

void ScriptModulationMatrix::clearAllDirect()
{
    const juce::ScopedLock sl (editLock);

    for (auto* t : targets)
        t->clearConnections();

    // Inside loadFromValueTree these two calls have no effect of their own yet, because the
    // restoring flag holds them back until all the records are in.
    refreshSourceStates();
    sendConnectionEvent ({}, {}, ConnectionEvent::Rebuild);
}

//==============================================================================
// Script methods

bool ScriptModulationMatrix::performOrRun (MatrixUndoAction* action)
{
    // Takes ownership of the action. Without an undo manager it runs once and is deleted here;
    // otherwise release passes it on to the manager, which then owns it, whatever perform returns.
    std::unique_ptr<MatrixUndoAction> owned (action);

    if (undoManager == nullptr)
        return owned->perform();

    return undoManager->perform (owned.release());
}

bool ScriptModulationMatrix::connect (juce::String sourceId, juce::String targetId, bool add)
{
    if (undoManager == nullptr)
        return connectDirect (sourceId, targetId, add);

    // No old value is needed: undoing an added connection removes it, and the other way round.
    return performOrRun (new MatrixUndoAction (*this, add ? MatrixUndoAction::AddConnection : MatrixUndoAction::RemoveConnection,
                                               {}, {}, sourceId, targetId));
}

double ScriptModulationMatrix::getModValue (juce::var componentOrId)
{
    juce::String id;

    if (componentOrId.isString())
        id = componentOrId.toString();
    else if (auto* sc = dynamic_cast<ScriptComponent*> (componentOrId.getObject()))
        id = sc->getName().toString();

    const juce::ScopedLock sl (editLock);

    for (auto* t : targets)
        if (t->componentId == id)
            return t->getModValue();

    // No target belongs to this component, so the answer is the neutral 1.0 and not 0.
    return 1.0;
}

juce::var ScriptModulationMatrix::collectConnectionData (const juce::String& componentId) const
{
    juce::Array<juce::var> result;
    const juce::ScopedLock sl (editLock);

    for (auto* t : targets)
    {
        // An empty component id means no filter; saveToValueTree relies on this to collect the
        // connections of all targets.
        if (componentId.isNotEmpty() && t->componentId != componentId)
            continue;

        const auto records = t->getConnectionData();

        if (auto* list = records.getArray())
            result.addArray (*list);
    }

    return result;
}

juce::var ScriptModulationMatrix::getConnectionData (juce::String componentId) { return collectConnectionData (componentId); }

void ScriptModulationMatrix::fromBase64 (juce::String state)
{
    juce::ValueTree tree;

    // An empty text leaves the tree invalid and without children, so loading it clears the
    // connections. Other text is decoded and checked completely before the first connection is
    // touched, so a bad one changes nothing.
    if (state.isNotEmpty())
    {
        const auto r = readStateText (state, tree);

        if (r.failed())
        {
            raiseScriptError ("fromBase64: " + r.getErrorMessage() + " (the connections stay as they were)");
            return;
        }
    }

    loadFromValueTree (tree);
}

juce::String ScriptModulationMatrix::toBase64()
{
    juce::MemoryBlock mb;
    const auto r = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (saveToValueTree(), mb);

    if (r.failed())
        raiseScriptError ("toBase64: " + r.getErrorMessage());

    // This is JUCE's own Base64 form, which puts the byte count in front of the data, and not the
    // standard encoding.
    return mb.toBase64Encoding();
}

void ScriptModulationMatrix::setConnectionCallback (juce::var function)
{
    connectionCallback.set (getOwner(), this, function, 3, "onModulationConnectionChange", true);
}

void ScriptModulationMatrix::updateConnectionData (juce::var records)
{
    // A single record is wrapped into a list of one; the isArray test keeps a list from being
    // wrapped a second time.
    if (records.isObject() && ! records.isArray())
        records = juce::Array<juce::var> { records };

    if (undoManager == nullptr)
    {
        updateConnectionDataDirect (records);
        return;
    }

    // The whole state is kept as the old value, because the records may touch many connections at
    // once; undo loads it back through fromBase64.
    performOrRun (new MatrixUndoAction (*this, MatrixUndoAction::ApplyRecords, toBase64(), records, {}, {}));
}

void ScriptModulationMatrix::setEditCallback (juce::var function)
{
    // The order is needed because createPopupData runs while a target is set up and gives the
    // popup an edit callback only if a function exists at that moment.
    if (getNumTargets() > 0)
        raiseScriptError ("You must call this function before adding modulation targets");

    editCallback.set (getOwner(), this, function, 1, "onModulationEdit", false);
}

juce::var ScriptModulationMatrix::getSourceList()
{
    juce::Array<juce::var> ids;
    const juce::ScopedLock sl (editLock);

    for (auto* s : sources)
        ids.add (s->getId());

    return ids;
}

juce::var ScriptModulationMatrix::getTargetList()
{
    juce::Array<juce::var> ids;
    const juce::ScopedLock sl (editLock);

    for (auto* t : targets)
        ids.add (t->targetId);

    return ids;
}

template <class Query>
juce::var ScriptModulationMatrix::queryFirstTarget (const juce::String& sourceId, const juce::String& targetId, Query&& query) const
{
    // Read-only partner of editFirstTarget, with one difference: the first target with the id
    // answers, whatever it says. An unknown source or target gives a void var.
    const juce::ScopedLock sl (editLock);

    if (getSourceIndex (sourceId) < 0)
        return {};

    for (auto* t : targets)
        if (t->targetId == targetId)
            return query (*t);

    return {};
}

juce::var ScriptModulationMatrix::getIntensitySliderData (juce::String sourceId, juce::String targetId)
{
    return queryFirstTarget (sourceId, targetId, [&] (const TargetDataBase& t) { return t.getIntensitySliderData (sourceId); });
}

bool ScriptModulationMatrix::setIntensityChecked (const juce::String& sourceId, const juce::String& targetId, double value)
{
    // The test comes after the conversion to float, because a finite double such as 1e300 becomes
    // infinite as a float.
    const auto f = (float) value;

    if (! std::isfinite (f))
    {
        raiseScriptError ("updateIntensity: the intensity must be a finite number");
        return false;
    }

    return setIntensityDirect (sourceId, targetId, f);
}

bool ScriptModulationMatrix::updateIntensity (juce::String sourceId, juce::String targetId, double value)
{
    if (undoManager == nullptr)
        return setIntensityChecked (sourceId, targetId, value);

    // A value that will be refused goes straight to the check for its error message, so no undo
    // action is made for it.
    if (! std::isfinite ((float) value))
        return setIntensityChecked (sourceId, targetId, value);

    // The old intensity has to be read before the action runs. Going from 0.25 to 0.8, the action
    // holds 0.25 as old and 0.8 as new value. An unknown source or target leaves the old value
    // void, and perform then returns false.
    const auto data = getIntensitySliderData (sourceId, targetId);
    const auto oldValue = data.isObject() ? data.getProperty (valueKey, {}) : juce::var();
    return performOrRun (new MatrixUndoAction (*this, MatrixUndoAction::SetIntensity, oldValue, value, sourceId, targetId));
}

juce::var ScriptModulationMatrix::getValueModeData (juce::String sourceId, juce::String targetId)
{
    return queryFirstTarget (sourceId, targetId, [&] (const TargetDataBase& t) { return t.getValueModeData (sourceId); });
}

bool ScriptModulationMatrix::updateValueMode (juce::String sourceId, juce::String targetId, juce::String modeName)
{
    if (undoManager == nullptr)
        return setValueModeDirect (sourceId, targetId, modeName);

    // getValueModeData names the mode set on the connection, not the one in force, so undo can
    // bring back "Default" itself.
    const auto data = getValueModeData (sourceId, targetId);
    return performOrRun (new MatrixUndoAction (*this, MatrixUndoAction::SetValueMode, data.getProperty (valueKey, {}), modeName,
                                               sourceId, targetId));
}

juce::String ScriptModulationMatrix::getTargetId (juce::String componentId)
{
    const juce::ScopedLock sl (editLock);

    for (auto* t : targets)
        if (t->componentId == componentId)
            return t->targetId;

    return {};
}

juce::String ScriptModulationMatrix::getComponentId (juce::String targetId)
{
    const juce::ScopedLock sl (editLock);

    for (auto* t : targets)
        if (t->targetId == targetId)
            return t->componentId;

    return {};
}

bool ScriptModulationMatrix::canConnect (juce::String sourceId, juce::String targetId)
{
    const juce::ScopedLock sl (editLock);

    // After this test the first target with the id decides. A parameter target says no when the
    // source is already connected to it.
    if (getSourceIndex (sourceId) < 0)
        return false;

    for (auto* t : targets)
        if (t->targetId == targetId)
            return t->canConnect (sourceId);

    return false;
}

void ScriptModulationMatrix::clearAllConnections()
{
    if (undoManager == nullptr)
    {
        clearAllDirect();
        return;
    }

    performOrRun (new MatrixUndoAction (*this, MatrixUndoAction::ClearAll, toBase64(), {}, {}, {}));
}

void ScriptModulationMatrix::setUseUndoManager (bool shouldUseUndoManager)
{
    auto* mc = getMainController();
    // The pointer is also the switch: the editing methods above test it for null to choose between
    // the direct form and an undo action. Without a controller it stays null even when undo is
    // asked for.
    undoManager = shouldUseUndoManager && mc != nullptr ? mc->getControlUndoManager() : nullptr;
}

//==============================================================================
// State

juce::ValueTree ScriptModulationMatrix::recordsToTree (const juce::var& records)
{
    juce::ValueTree tree (stateId());

    if (auto* list = records.getArray())
    {
        for (const auto& r : *list)
        {
            // One child per record with the record's properties copied as they are. A list entry
            // that is no object still gives a child, an empty one.
            juce::ValueTree c (connectionType);

            if (auto* o = r.getDynamicObject())
                for (const auto& p : o->getProperties())
                    c.setProperty (p.name, p.value, nullptr);

            tree.appendChild (c, nullptr);
        }
    }

    return tree;
}

juce::ValueTree ScriptModulationMatrix::saveToValueTree() const
{
    return recordsToTree (collectConnectionData ({}));
}

// Marks a restore for the length of a scope. The earlier flag is remembered, so with nested guards
// only the outermost reports, and a load of 50 connections reaches the script as one Rebuild.
struct ScriptModulationMatrix::ScopedRestoreGuard
{
    explicit ScopedRestoreGuard (ScriptModulationMatrix& m) : matrix (m), previous (m.restoring) { m.restoring = true; }

    ~ScopedRestoreGuard()
    {
        // The flag must be reset before the two calls below: while it is set, the event would not
        // be sent and the refresh would return at once.
        matrix.restoring = previous;

        if (! previous)
        {
            matrix.sendConnectionEvent ({}, {}, ConnectionEvent::Rebuild);
            matrix.refreshSourceStates();
        }
    }

    ScriptModulationMatrix& matrix;
    const bool previous;
};

void ScriptModulationMatrix::loadFromValueTree (const juce::ValueTree& v)
{
    // Tested before anything is cleared, so a state that is too large leaves the connections
    // alone.
    if (v.getNumChildren() > maxConnections)
    {
        raiseScriptError ("A modulation matrix state holds at most " + juce::String (maxConnections)
                          + " connections; the connections stay as they were");
        return;
    }

    juce::Array<juce::var> records;

    for (const auto& child : v)
    {
        auto r = makeObject();

        for (int i = 0; i < child.getNumProperties(); ++i)
            r.getDynamicObject()->setProperty (child.getPropertyName (i), child[child.getPropertyName (i)]);

        records.add (r);
    }

    // The guard is declared after the lock and so is destroyed before it: the closing Rebuild and
    // refresh still run under the edit lock.
    const juce::ScopedLock sl (editLock);
    const ScopedRestoreGuard guard (*this);
    clearAllDirect();

    for (const auto& r : records)
    {
        const auto targetId = idOf (r.getProperty (targetKey, {}));
        const auto sourceId = idOf (r.getProperty (sourceKey, {}));

        // A record whose source does not exist in this container is skipped, and the rest of the
        // state still loads.
        if (getSourceIndex (sourceId) < 0)
            continue;

        for (auto* t : targets)
        {
            if (t->targetId != targetId)
                continue;

            // Connecting comes first because updateFromJSON only finds existing connections; it
            // then sets intensity, inversion and mode. If the connect failed, the update finds
            // nothing and changes nothing.
            t->connect (sourceId, true);
            t->updateFromJSON (r);
        }
    }
}

// Turns state text into a tree, with a limit at each stage: text length before decoding, bytes
// after decoding, bytes after expanding, and number of connections. The result is emptied first
// and set only when every stage has passed. Empty text succeeds with an invalid tree, which means
// no connections.
juce::Result ScriptModulationMatrix::readStateText (const juce::String& text, juce::ValueTree& result)
{
    result = {};

    if (text.isEmpty())
        return juce::Result::ok();

    if (text.getNumBytesAsUTF8() > maxStateTextBytes)
        return juce::Result::fail ("the state text is longer than " + juce::String ((int) maxStateTextBytes) + " bytes");

    juce::MemoryBlock compressed;
    const auto decoded = BoundedBase64::decode (text, compressed, maxCompressedStateBytes);

    if (decoded.failed())
        return decoded;

    if (compressed.isEmpty())
        return juce::Result::fail ("the state text holds no bytes");

    juce::ValueTree tree;
    const auto expanded = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().expand (compressed, tree, maxExpandedStateBytes);

    if (expanded.failed())
        return expanded;

    if (! tree.isValid())
        return juce::Result::fail ("the state holds no tree");

    if (tree.getNumChildren() > maxConnections)
        return juce::Result::fail ("the state names more than " + juce::String (maxConnections) + " connections");

    result = tree;
    return juce::Result::ok();
}

//==============================================================================
ScriptModulationMatrix::MatrixUndoAction::MatrixUndoAction (ScriptModulationMatrix& m, int actionType, const juce::var& oldV,
                                                            const juce::var& newV, const juce::String& source,
                                                            const juce::String& target)
    : matrix (&m), type (actionType), oldValue (oldV), newValue (newV), sourceId (source), targetId (target)
{
}

// Runs the edit the first time and again on redo. It calls the direct forms and not the script
// methods, which would make a new undo action out of it. False, for a matrix that is gone or an
// edit that had no effect, tells the undo manager that there is nothing to record.
bool ScriptModulationMatrix::MatrixUndoAction::perform()
{
    auto* m = matrix.get();

    if (m == nullptr)
        return false;

    switch (type)
    {
        case ClearAll:         m->clearAllDirect(); return true;
        case AddConnection:    return m->connectDirect (sourceId, targetId, true);
        case RemoveConnection: return m->connectDirect (sourceId, targetId, false);
        case SetIntensity:     return m->setIntensityDirect (sourceId, targetId, (float) parser_text::toDouble (newValue));
        case SetValueMode:     return m->setValueModeDirect (sourceId, targetId, newValue.toString());
        case ApplyRecords:     m->updateConnectionDataDirect (newValue); return true;
        default:               return true;
    }
}

bool ScriptModulationMatrix::MatrixUndoAction::undo()
{
    auto* m = matrix.get();

    if (m == nullptr)
        return false;

    switch (type)
    {
        // Both kinds stored the complete state as text before they ran, so undoing them replaces
        // all connections.
        case ClearAll:
        case ApplyRecords:     m->fromBase64 (oldValue.toString()); return true;
        case AddConnection:    return m->connectDirect (sourceId, targetId, false);
        case RemoveConnection: return m->connectDirect (sourceId, targetId, true);
        case SetIntensity:     return m->setIntensityDirect (sourceId, targetId, (float) parser_text::toDouble (oldValue));
        case SetValueMode:     return m->setValueModeDirect (sourceId, targetId, oldValue.toString());
        default:               return true;
    }
}

//==============================================================================
// The target base

ScriptModulationMatrix::TargetDataBase::TargetDataBase (ScriptModulationMatrix& m)
    : SimpleTimer (m.getMainController() != nullptr ? m.getMainController()->getGlobalUIUpdater() : nullptr, false),
      matrix (&m)
{
}

ScriptModulationMatrix::TargetDataBase::~TargetDataBase() { masterReference.clear(); }

void ScriptModulationMatrix::TargetDataBase::report (const juce::String& message) const
{
    if (auto* m = matrix.get())
        m->raiseScriptError (message);
}

bool ScriptModulationMatrix::TargetDataBase::isUsable() const
{
    // False when init did not find the module or the component, or when the module is gone.
    // Parameter targets test it before they connect, and the timer before each tick.
    return processor.get() != nullptr && dynamic_cast<ScriptComponent*> (component.getObject()) != nullptr;
}

void ScriptModulationMatrix::TargetDataBase::repaintComponent() const
{
    if (auto* sc = dynamic_cast<ScriptComponent*> (component.getObject()))
        sc->sendRepaintMessage();
}

void ScriptModulationMatrix::TargetDataBase::timerCallback()
{
    auto* m = matrix.get();

    if (m == nullptr || ! isUsable())
        return;

    // A tick never waits for an edit under way on another thread: it skips.
    const juce::ScopedTryLock sl (m->getEditLock());

    if (! sl.isLocked())
        return;

    const auto v = getModValue();

    // updateValue sets the parameter without a notification, so this comparison is how the
    // component learns of modulation; it is repainted only when the value differs from the last
    // tick.
    if (v != lastModValue)
    {
        lastModValue = v;
        repaintComponent();
    }
}

void ScriptModulationMatrix::TargetDataBase::init (const juce::var& description)
{
    auto* m = matrix.get();

    if (m == nullptr)
        return;

    auto require = [&] (const char* key) -> juce::var
    {
        // A missing key is reported and still read as a void var, which becomes an empty text; the
        // code below treats that as not found and does no lookup with it.
        if (! description.hasProperty (key))
            report (juce::String ("JSON must have property ") + key);

        return description.getProperty (key, {});
    };

    targetId = require ("ID").toString();

    const auto moduleId = require ("Target").toString();
    processor = moduleId.isNotEmpty() ? findProcessorWithId (m->getRootProcessor(), moduleId) : nullptr;

    if (processor == nullptr)
        report ("Target does not exist");

    componentId = require ("Component").toString();
    ScriptComponent* sc = nullptr;

    if (auto* owner = m->getScriptProcessor(); owner != nullptr && componentId.isNotEmpty())
        if (auto* content = owner->getScriptingContent())
            sc = content->getComponentWithName (juce::Identifier (componentId));

    if (sc == nullptr)
    {
        report ("Component does not exist");
        return;
    }

    component = juce::var (sc);

    const double start = parser_text::toDouble (sc->getPropertyValue ("min"));
    const double end = parser_text::toDouble (sc->getPropertyValue ("max"));

    // Limits that are not finite, or an end not above the start, leave the range at its initial
    // values; the division for the middle position depends on a length above zero.
    if (std::isfinite (start) && std::isfinite (end) && end > start)
        range = nodeflow::InvertibleParameterRange (start, end);

    if (sc->getIndexForId ("middlePosition") >= 0)
    {
        const double mid = parser_text::toDouble (sc->getPropertyValue ("middlePosition"));
        // Example: with a range from 0 to 100 and a middle of 25 the proportion is 0.25, so the
        // skew is ln 0.5 / ln 0.25 = 0.5. A value of 25 then maps to 0.25 to the power 0.5, which
        // is 0.5, the middle of the control.
        const double proportion = (mid - range.rng.start) / (range.rng.end - range.rng.start);

        // A middle at the start would need ln 0: such a range stays linear.
        if (proportion > 0.0 && proportion < 1.0)
            range.rng.skew = std::log (0.5) / std::log (proportion);
    }

    if (sc->getIndexForId ("stepSize") >= 0)
    {
        const double step = parser_text::toDouble (sc->getPropertyValue ("stepSize"));
        range.rng.interval = std::isfinite (step) && step >= 0.0 ? step : 0.0;
    }

    // Placed after the step size so that it wins: a combo box moves in whole items whatever its
    // property says.
    if (dynamic_cast<ScriptComboBox*> (sc) != nullptr)
        range.rng.interval = 1.0;

    // Called last, once start, end, skew and interval have their final values.
    range.updateIdentity();
}

ModulationPopupData::Ptr ScriptModulationMatrix::TargetDataBase::createPopupData()
{
    ModulationPopupData::Ptr data (new ModulationPopupData());
    data->targetId = targetId;

    auto* m = matrix.get();

    if (m == nullptr)
        return data;

    // The ids are added in the order of the source list, because the popup answers with positions,
    // which queryConnection and toggleConnection use as indices into that list.
    for (auto* s : m->getSources())
        data->sourceIds.add (s->getId());

    if (m->getLiveEditCallback() != nullptr)
    {
        // The popup data may outlive the matrix, so it holds a weak reference and asks for the
        // live function at each call.
        data->editCallback = [weakMatrix = matrix] (const juce::String& text)
        {
            if (auto* mm = weakMatrix.get())
                if (auto h = mm->getLiveEditCallback())
                    h->call (text);
        };
    }

    juce::WeakReference<TargetDataBase> self (this);

    data->queryConnection = [self, weakMatrix = matrix] (int i, bool q)
    {
        auto* mm = weakMatrix.get();

        if (mm == nullptr)
            return false;

        // The lock is taken before the weak reference is resolved: targets are dropped only under
        // it, so the pointer stays valid until the query has been answered.
        const juce::ScopedLock sl (mm->getEditLock());
        auto* t = self.get();
        return t != nullptr && t->isConnectedOrAvailable (i, q);
    };

    data->toggleConnection = [self, weakMatrix = matrix] (int i, bool add)
    {
        auto* mm = weakMatrix.get();

        if (mm == nullptr)
            return;

        // The ids are copied under the lock, which is released before connect runs. connect then
        // works by id like a call from the script, undo included, and takes the lock for itself.
        juce::String sourceId, target;

        {
            const juce::ScopedLock sl (mm->getEditLock());
            auto* t = self.get();

            if (t == nullptr || ! juce::isPositiveAndBelow (i, mm->getSources().size()))
                return;

            sourceId = mm->getSources()[i]->getId();
            target = t->targetId;
        }

        mm->connect (sourceId, target, add);
    };

    return data;
}

//==============================================================================
// Parameter targets

ScriptModulationMatrix::ParameterTargetCable::ParameterTargetCable (ParameterTargetData& ownerTarget, const juce::String& source)
    : sourceId (source), owner (ownerTarget)
{
}

// Called by the source cable with each new value. An unchanged value ends here and saves the
// recalculation; a new one must be stored before updateValue, which reads it back through the
// snapshot.
void ScriptModulationMatrix::ParameterTargetCable::sendValue (double v)
{
    if (v == value.load (std::memory_order_relaxed))
        return;

    value.store (v, std::memory_order_relaxed);
    owner.updateValue();
}

ScriptModulationMatrix::ParameterTargetData::ParameterTargetData (ScriptModulationMatrix& m) : TargetDataBase (m) {}

ScriptModulationMatrix::ParameterTargetData::~ParameterTargetData()
{
    // The order is needed: the timer stops, then the source cables stop calling, then the snapshot
    // is taken away and readers already inside it are waited for. Only after that may the
    // snapshots and cables be deleted.
    detachFromUpdater();

    for (auto* c : cables)
        if (c->sourceCable != nullptr)
            c->sourceCable->removeTarget (c);

    std::unique_ptr<Snapshot> old (snapshot.exchange (nullptr));
    readers.waitForReaders();
    old.reset();
    retiredSnapshots.clear();
    masterReference.clear();
}

void ScriptModulationMatrix::ParameterTargetData::init (const juce::var& description)
{
    TargetDataBase::init (description);

    auto parameter = description.getProperty ("Parameter", {});

    if (! description.hasProperty ("Parameter"))
        report ("JSON must have property Parameter");

    if (auto* p = processor.get(); p != nullptr && parameter.isString() && parameter.toString().isNotEmpty())
        index = p->getAttributeIndex (juce::Identifier (parameter.toString()));

    if (index < 0)
        report ("Parameter does not exist");

    if (! description.hasProperty ("Mode"))
        report ("JSON must have property Mode");

    const auto mode = getValueModeFromName (description.getProperty ("Mode", {}).toString());
    defaultMode.store (mode);

    if (mode == Undefined)
        report ("Mode does not exist");

    // Comes last because handing over the popup data lets the control call back into the target,
    // and its value callback needs the range that the base init has set.
    if (auto* sc = dynamic_cast<ScriptComponent*> (component.getObject()))
        sc->setModulationData (createPopupData());
}

ModulationPopupData::Ptr ScriptModulationMatrix::ParameterTargetData::createPopupData()
{
    auto data = TargetDataBase::createPopupData();
    juce::WeakReference<ParameterTargetData> self (this);

    data->valueCallback = [self] (double v)
    {
        // The control's thread; the target stays alive while its matrix holds it, and the
        // matrix drops targets only under its edit lock.
        if (auto* t = self.get())
        {
            // The control's value becomes the base that modulation works on, normalised by the
            // component's range: 40 in a linear range from 0 to 100 is stored as 0.4.
            t->baseValue.store ((float) t->range.convertTo0to1 (v, false));
            t->updateValue();
        }
    };

    return data;
}

ScriptModulationMatrix::ParameterTargetCable* ScriptModulationMatrix::ParameterTargetData::findCable (const juce::String& sourceId) const
{
    // There is at most one cable per source, because connect makes no second one. This walks the
    // editable list and not the snapshot, so it belongs to code that holds the edit lock.
    for (auto* c : cables)
        if (c->sourceId == sourceId)
            return c;

    return nullptr;
}

int ScriptModulationMatrix::ParameterTargetData::getEffectiveMode (const ParameterTargetCable& c) const noexcept
{
    const int m = c.mode.load (std::memory_order_relaxed);
    // A connection set to Default, or given an unknown mode name by a record, follows the mode
    // declared for its target.
    return m == Default || m == Undefined ? defaultMode.load (std::memory_order_relaxed) : m;
}

// Recomputes the parameter from the normalised base value and the connections in the current
// snapshot. It can run on the audio thread and on the thread of an edit or a control, so it reads
// atomics and takes no lock.
void ScriptModulationMatrix::ParameterTargetData::updateValue() noexcept
{
    auto* p = processor.get();

    if (p == nullptr || index < 0)
        return;

    double b = (double) baseValue.load (std::memory_order_relaxed);

    {
        // While this scope is open, waitForReaders in publish holds other threads back from
        // freeing the snapshot and its cables. It is closed before the parameter is set, to keep
        // the wait short.
        const ReadSectionTracker::ScopedRead read (readers);

        if (auto* s = snapshot.load (std::memory_order_acquire))
        {
            // Connections apply in the order they were made, and the order counts: from a base of
            // 0.5, adding 0.2 and then scaling by 0.5 gives 0.35, while scaling first and adding
            // after gives 0.45.
            for (auto* c : s->cables)
            {
                const double v = c->value.load (std::memory_order_relaxed);
                const double g = c->inverted.load (std::memory_order_relaxed) ? 1.0 - v : v;
                const double e = c->intensity.load (std::memory_order_relaxed);

                // Example with b = 0.8, e = 0.5 and g = 0.2 (a value of 0.8 when inverted): Scale
                // gives 0.8 * (0.1 + 0.5) = 0.48, Unipolar 0.1 + 0.8 = 0.9, Bipolar 2 * 0.5 * -0.3
                // + 0.8 = 0.5. Scale with intensity 0 leaves b unchanged.
                switch (getEffectiveMode (*c))
                {
                    case Scale:    b *= e * g + (1.0 - e); break;
                    case Unipolar: b = juce::jlimit (0.0, 1.0, e * g + b); break;
                    case Bipolar:  b = juce::jlimit (0.0, 1.0, 2.0 * e * (g - 0.5) + b); break;
                    default:       break;
                }
            }
        }
    }

    const double out = range.convertFrom0to1 (b, false);

    if (out == (double) lastValue.load (std::memory_order_relaxed))
        return;

    lastValue.store ((float) out, std::memory_order_relaxed);

    // No notification: this may run on the audio thread; the interface follows on its timer.
    p->setAttribute (index, (float) out, dispatch::DispatchType::dontDispatch);
}

// Makes a change of the cable list visible to updateValue: a new snapshot is built completely,
// swapped in with one exchange, and the old one freed once no reader can still hold it. Call it
// after each change to the list, under the edit lock. Snapshots hold plain pointers, so a removed
// cable has to be passed in to be kept alive where waiting is impossible.
void ScriptModulationMatrix::ParameterTargetData::publish (ParameterTargetCable::Ptr removed)
{
    auto next = std::make_unique<Snapshot>();
    next->cables.reserve ((size_t) cables.size());

    for (auto* c : cables)
        next->cables.push_back (c);

    std::unique_ptr<Snapshot> old (snapshot.exchange (next.release(), std::memory_order_acq_rel));

    // True means that no read is under way on an old snapshot, so those retired by earlier calls
    // can go as well; the one just replaced is deleted on return.
    if (readers.waitForReaders())
    {
        retiredSnapshots.clear();
        retiredCables.clear();
        return;
    }

    // This thread is itself inside a read of this target: keep what that read may use.
    retiredSnapshots.push_back (std::move (old));

    if (removed != nullptr)
        retiredCables.add (removed);
}

void ScriptModulationMatrix::ParameterTargetData::detach (ParameterTargetCable& c)
{
    if (c.sourceCable != nullptr)
        c.sourceCable->removeTarget (&c);
}

bool ScriptModulationMatrix::ParameterTargetData::canConnect (const juce::String& sourceId) const
{
    return isUsable() && index >= 0 && findCable (sourceId) == nullptr;
}

bool ScriptModulationMatrix::ParameterTargetData::connect (const juce::String& sourceId, bool add)
{
    auto* m = matrix.get();

    if (m == nullptr || ! isUsable() || index < 0)
        return false;

    if (add)
    {
        // Connecting twice is no error: the existing cable stays with its settings, and no event
        // is sent.
        if (findCable (sourceId) != nullptr)
            return true;

        auto* sourceCable = m->getSourceCable (sourceId);

        if (sourceCable == nullptr)
            return false;

        ParameterTargetCable::Ptr c (new ParameterTargetCable (*this, sourceId));
        c->sourceCable = sourceCable;

        // The cable hands over its value at once; the update it starts does not count the
        // new cable yet (it is not in the snapshot).
        sourceCable->addTarget (c.get());
        cables.add (c);
        publish();
        m->sendConnectionEvent (sourceId, targetId, ConnectionEvent::Add);
        // Needed after publish, as the first calculation that includes the new connection.
        updateValue();
        return true;
    }

    if (ParameterTargetCable::Ptr c = findCable (sourceId))
    {
        // The source is cut off first, so it stops sending to this cable before the cable leaves
        // the list. The local pointer keeps the cable alive until publish has replaced the
        // snapshot that names it.
        detach (*c);
        cables.removeObject (c.get());
        publish (c);
        repaintComponent();
        m->sendConnectionEvent (sourceId, targetId, ConnectionEvent::Delete);
    }

    // With the connection gone, this puts the parameter back to what the base value and the
    // remaining connections give.
    updateValue();
    return true;
}

bool ScriptModulationMatrix::ParameterTargetData::setIntensity (const juce::String& sourceId, float value)
{
    auto* c = findCable (sourceId);

    if (c == nullptr)
        return false;

    c->intensity.store ((double) value);
    updateValue();
    return true;
}

juce::var ScriptModulationMatrix::ParameterTargetData::getIntensitySliderData (const juce::String& sourceId) const
{
    auto* c = findCable (sourceId);
    const int effective = c != nullptr ? getEffectiveMode (*c) : defaultMode.load();
    // An existing Unipolar or Bipolar connection may have a negative intensity, so its slider
    // starts at -1; Scale runs from 0 to 1. Without a connection the target's default mode
    // decides, and only Bipolar starts at -1.
    const bool startsAtMinusOne = c != nullptr ? (effective == Unipolar || effective == Bipolar) : effective == Bipolar;

    auto o = makeObject();
    auto* d = o.getDynamicObject();
    d->setProperty ("MinValue", startsAtMinusOne ? -1.0 : 0.0);
    d->setProperty ("MaxValue", 1.0);
    d->setProperty ("StepSize", 0.0);
    d->setProperty ("SkewFactor", 1.0);
    d->setProperty ("Value", c != nullptr ? c->intensity.load() : 0.0);
    d->setProperty ("defaultValue", 0);
    return o;
}

juce::var ScriptModulationMatrix::ParameterTargetData::getValueModeData (const juce::String& sourceId) const
{
    auto o = makeObject();
    o.getDynamicObject()->setProperty ("items", juce::Array<juce::var> { "Default", "Scale", "Unipolar", "Bipolar" });

    // Names the mode as set, so "Default" shows as such. Without a connection the "Value" property
    // is left out.
    if (auto* c = findCable (sourceId))
        o.getDynamicObject()->setProperty ("Value", getValueModeName (c->mode.load()));

    return o;
}

bool ScriptModulationMatrix::ParameterTargetData::setValueMode (const juce::String& sourceId, ValueMode mode)
{
    auto* c = findCable (sourceId);

    if (c == nullptr || c->mode.load() == (int) mode)
        return false;

    c->mode.store ((int) mode);
    updateValue();
    return true;
}

void ScriptModulationMatrix::ParameterTargetData::clearConnections()
{
    if (cables.isEmpty())
        return;

    for (auto* c : cables)
        detach (*c);

    // The swap empties the list and keeps the cables alive in the local array until publish has
    // replaced the snapshot that still points to them.
    juce::ReferenceCountedArray<ParameterTargetCable> removed;
    removed.swapWith (cables);
    publish();

    // publish kept the old snapshot when this thread reads it; keep its cables alive too.
    if (! retiredSnapshots.empty())
        retiredCables.addArray (removed);

    repaintComponent();
}

bool ScriptModulationMatrix::ParameterTargetData::isConnectedOrAvailable (int sourceIndex, bool connectedQuery) const
{
    // A query for availability, not for a connection, is always answered with yes: a parameter
    // target limits no source.
    if (! connectedQuery)
        return true;

    auto* m = matrix.get();

    if (m == nullptr || ! juce::isPositiveAndBelow (sourceIndex, m->getSources().size()))
        return false;

    return findCable (m->getSources()[sourceIndex]->getId()) != nullptr;
}

bool ScriptModulationMatrix::ParameterTargetData::isConnectedTo (const juce::String& sourceId)
{
    return findCable (sourceId) != nullptr;
}

bool ScriptModulationMatrix::ParameterTargetData::updateFromJSON (const juce::var& record)
{
    auto* c = findCable (idOf (record.getProperty (sourceKey, {})));

    if (c == nullptr)
        return false;

    // A record replaces the settings and is not merged into them: without "Inverted" the
    // connection becomes not inverted, and without "Mode" it goes back to Default.
    c->intensity.store ((double) getIntensityFromJSON (record));
    c->inverted.store ((bool) record.getProperty (invertedKey, false));
    c->mode.store ((int) getValueModeFromName (record.getProperty (modeKey, "Default").toString()));
    updateValue();
    return true;
}

juce::var ScriptModulationMatrix::ParameterTargetData::getConnectionData() const
{
    juce::Array<juce::var> records;

    for (auto* c : cables)
    {
        auto r = makeObject();
        auto* d = r.getDynamicObject();
        d->setProperty (sourceKey, c->sourceId);
        d->setProperty (targetKey, targetId);
        d->setProperty (intensityKey, c->intensity.load());
        d->setProperty (invertedKey, c->inverted.load());
        // Records carry the mode in force: a connection on Default whose target declares Scale is
        // written as "Scale", and after loading it keeps that mode as its own.
        d->setProperty (modeKey, getValueModeName (getEffectiveMode (*c)));
        records.add (r);
    }

    return records;
}

float ScriptModulationMatrix::ParameterTargetData::getModValue() const
{
    auto* p = processor.get();

    if (p == nullptr || index < 0)
        return 0.0f;

    // Read back from the module and not from the last calculated result, so a parameter changed
    // elsewhere is shown too. The result is normalised by the component's range.
    return (float) range.convertTo0to1 ((double) p->getAttribute (index), false);
}

//==============================================================================
juce::var createModulationMatrix (ProcessorWithScriptingContent* owner, const juce::String& containerId)
{
    return juce::var (new ScriptModulationMatrix (owner, containerId));
}

} // namespace quor::ScriptingObjects
