/*
 * Connects a script to the loading and saving of user presets and to the custom automation slots
 * that presets and host parameters share. A load passes through the pre callback, which may get
 * the preset as an editable object that is converted back into a tree, while the callbacks after a
 * load or save are only posted. Preset state and slots live in the main controller's preset
 * handler; this object adds the script functions, the preprocessing flags and the callbacks
 * attached to slots. For automation the order counts: the custom data model must be enabled before
 * the slot list is set, and a callback can be attached only once its slot exists. Methods called
 * by the script report misuse by throwing a juce::String, while failures inside callbacks are
 * reported and the preset operation goes on.
 */
#include "scripting/api_objects/ScriptUserPresetHandler.h"

#include "core/main_controller/CodeHandler.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/CustomAutomationSlots.h"
#include "core/main_controller/presets/DefaultPresetManager.h"
#include "core/main_controller/presets/ModuleStateManager.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/Processor.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "core/main_controller/automation/AutomationValue.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/valuetree/ValueConversions.h"

#include <cmath>

namespace quor
{

namespace
{
// A three-part version number for comparisons. Text that does not split into exactly three parts
// stays at 0.0.0, so "1.2" counts as older than "0.0.1" and equal to an empty text.
struct Version
{
    int major = 0, minor = 0, patch = 0;

    explicit Version (const juce::String& text)
    {
        // The letter is stripped anywhere in the text, so "v1.2.3" and "1.2.3" give the same
        // parts.
        const auto parts = juce::StringArray::fromTokens (text.removeCharacters ("vV"), ".", {});

        if (parts.size() == 3)
        {
            major = parts[0].getIntValue();
            minor = parts[1].getIntValue();
            patch = parts[2].getIntValue();
        }
    }

    // Compares major, then minor, then patch as numbers. 1.9.0 is older than 1.10.0 because 9 <
    // 10; comparing the texts would give the opposite answer.
    bool operator< (const Version& o) const
    {
        return std::tie (major, minor, patch) < std::tie (o.major, o.minor, o.patch);
    }
};

// Returns null for anything but a list, which leaves it to the caller whether that is an error.
// The pointer leads into the list held by the var, so the var has to outlive it.
const juce::Array<juce::var>* checkedList (const juce::var& v, const char* method)
{
    auto* a = v.getArray();

    if (a != nullptr && a->size() > ScriptUserPresetHandler::maxListSize)
        throw juce::String (method) + ": at most " + juce::String (ScriptUserPresetHandler::maxListSize) + " elements";

    return a;
}

// Has to run before script data is turned into a ValueTree: a tree cannot express an object that
// contains itself, and the conversion needs a bounded depth.
void checkDepth (const juce::var& v, const char* method)
{
    if (ScriptValueGraph::inspect (v, ScriptUserPresetHandler::maxCustomDataDepth) != ScriptValueGraph::Shape::acyclic)
        throw juce::String (method) + ": the data refers to itself or nests deeper than "
            + juce::String (ScriptUserPresetHandler::maxCustomDataDepth) + " levels";
}

// Finds the control list in both preset layouts: under InterfaceData when the root is ControlData,
// otherwise directly below the root. A missing level gives an invalid tree, not a crash, because
// looking up a child of an invalid tree is allowed. The result shares its data with the argument,
// so editing it edits the preset.
juce::ValueTree contentOf (const juce::ValueTree& preset)
{
    if (preset.hasType ("ControlData"))
        return preset.getChildWithName ("InterfaceData").getChildWithName ("Content");

    return preset.getChildWithName ("Content");
}

/** The properties the complex-data conversions choose by: only the type. */
juce::var typeProperties (const juce::var& type)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("type", type);
    return juce::var (o);
}

/** The slot takes the value of its connection at the index (clamped to its connections;
    nothing without any) and reports it at once to its value source and listeners. No
    connection is written: reading one connection must not move the others. The value is
    clamped to the slot's range, so the host never sees a position beyond 0..1. */
void rereadConnection (CustomAutomationData& slot, int preferredIndex)
{
    if (slot.getNumConnections() == 0)
        return;

    // With three connections an index of 7 reads connection 2 and an index of -1 reads connection
    // 0. The early return above is needed because the upper limit would be -1 for a slot without
    // connections.
    const auto* connection = slot.getConnection (juce::jlimit (0, slot.getNumConnections() - 1, preferredIndex));
    slot.call (sanitiseAutomationValue (connection->getLastValue()), dispatch::DispatchType::sync,
               [] (const CustomAutomationData::ConnectionBase*) { return false; });
}

/** Every control of every script interface that names a slot looks it up in the list just
    set: one that named it before any list existed waits for it, one that followed a slot of
    the replaced list follows the new slot of that id. */
void resolveAutomationIds (MainController* mc, ProcessorWithScriptingContent* owner)
{
    // Accepts a null processor: the content is then null too and the loop condition ends at once.
    // Components without an automationID are left alone.
    auto resolveIn = [] (ProcessorWithScriptingContent* p)
    {
        auto* content = p != nullptr ? p->getScriptingContent() : nullptr;

        for (int i = 0; content != nullptr && i < content->getNumComponents(); ++i)
            if (auto* c = content->getComponentAt (i); c != nullptr && c->getPropertyValue ("automationID").toString().isNotEmpty())
                c->resolveCustomAutomationSlot();
    };

    // The owner is handled by itself and first, so its controls are resolved even when there is no
    // synth chain to walk. The loop below skips it to avoid doing the work twice.
    resolveIn (owner);

    if (mc == nullptr || mc->getMainSynthChain() == nullptr)
        return;

    ProcessorTypeIterator<ProcessorWithScriptingContent> it (mc->getMainSynthChain());

    while (auto* p = it.getNext())
        if (p != owner)
            resolveIn (p);
}

// An invalid tree becomes an empty object, not undefined, so a script can read and set properties
// on the result without testing it first.
juce::var treeToObject (const juce::ValueTree& tree)
{
    juce::var v (new juce::DynamicObject());

    if (tree.isValid())
        valueTreeToVar (v, tree);

    return v;
}
} // namespace

//==============================================================================
ScriptUserPresetHandler::AttachedCallback::AttachedCallback (ScriptUserPresetHandler& handler, CustomAutomationData::Ptr s,
                                                             const juce::var& function, dispatch::DispatchType t)
    : slot (std::move (s)),
      callback (handler.getOwner(), &handler, 2),
      type (t)
{
    // The argument count of 2 matches the index and value that onValue passes.
    callback.set (handler.getOwner(), &handler, function, 2, "automationCallback");

    slot->valueBroadcaster.addListener (*this, [] (AttachedCallback& c, int index, float value) { c.onValue (index, value); }, false);
}

// Leaves the broadcaster first, so no value is delivered to a half destroyed object, and then
// clears the master reference so that weak references to it read null.
ScriptUserPresetHandler::AttachedCallback::~AttachedCallback()
{
    slot->valueBroadcaster.removeListener (*this);
    masterReference.clear();
}

// Receives a value from the slot's broadcaster and passes it to the script function, either queued
// or directly, depending on the dispatch type chosen when it was attached. A function that no
// longer exists or cannot be called is skipped silently.
void ScriptUserPresetHandler::AttachedCallback::onValue (int index, float value)
{
    auto holder = callback.get();

    if (holder == nullptr || ! holder->isCallable())
        return;

    // The value is widened to double because juce::var has no float type of its own.
    const juce::var args[] = { index, (double) value };

    if (type == dispatch::DispatchType::async || type == dispatch::DispatchType::asyncHiPriority)
    {
        // Both asynchronous types use the same call and differ only in this flag, so it has to be
        // set before the call.
        holder->setHighPriority (type == dispatch::DispatchType::asyncHiPriority);
        holder->call (args, 2);
    }
    else
    {
        // Runs the script function to its end before onValue returns.
        holder->callSync (args, 2);
    }
}

//==============================================================================
ScriptUserPresetHandler::AutomationValueUndoAction::AutomationValueUndoAction (ScriptUserPresetHandler& h, const juce::var& data,
                                                                               dispatch::DispatchType t)
    : newData (data), type (t), handler (&h)
{
    // Records the present values in the same list form as the new data, so undo can go through
    // applyAutomationValues just as perform does. This must happen before perform changes the
    // slots. For data [{id: "Gain", value: 0.8}] and a Gain slot at 0.5, the recorded list is
    // [{id: "Gain", value: 0.5}].
    juce::Array<juce::var> previous;

    if (auto* list = data.getArray())
    {
        for (const auto& element : *list)
        {
            const auto id = element["id"].toString();

            // Ids without a slot are left out of the record; applying the new data skips them as
            // well, so there is nothing to restore.
            if (auto slot = h.slots().getCustomAutomationSlot (h.slots().getCustomAutomationIndex (id)))
            {
                juce::var o (new juce::DynamicObject());
                o.getDynamicObject()->setProperty ("id", id);
                o.getDynamicObject()->setProperty ("value", slot->getLastValue());
                previous.add (o);
            }
        }
    }

    oldValues = previous;
}

// Applies the new values, both for the first run and for a redo. The undo history can outlive the
// script object, so the handler is checked first; false tells the undo manager that the action did
// not run.
bool ScriptUserPresetHandler::AutomationValueUndoAction::perform()
{
    auto* h = static_cast<ScriptUserPresetHandler*> (handler.get());

    if (h == nullptr)
        return false;

    h->applyAutomationValues (newData, type);
    return true;
}

// Puts back the recorded values with the same dispatch type as the original change, so listeners
// are notified in the same way.
bool ScriptUserPresetHandler::AutomationValueUndoAction::undo()
{
    auto* h = static_cast<ScriptUserPresetHandler*> (handler.get());

    if (h == nullptr)
        return false;

    h->applyAutomationValues (oldValues, type);
    return true;
}

//==============================================================================
ScriptUserPresetHandler::ScriptUserPresetHandler (ProcessorWithScriptingContent* owner, MainController* mc)
    : ConstScriptingObject (owner, 0),
      ControlledObject (mc),
      preCallback (owner, this, 1),
      postCallback (owner, this, 1),
      postSaveCallback (owner, this, 1),
      customLoadCallback (owner, this, 1),
      customSaveCallback (owner, this, 1)
{
    using H = ScriptUserPresetHandler;
    // The strings are the names that scripts call. Renaming a C++ method must leave its string
    // unchanged, or existing scripts stop finding it.
    api_wrapper::add<&H::isOldVersion> (*this, "isOldVersion");
    api_wrapper::add<&H::isInternalPresetLoad> (*this, "isInternalPresetLoad");
    api_wrapper::add<&H::isCurrentlyLoadingPreset> (*this, "isCurrentlyLoadingPreset");
    api_wrapper::add<&H::setPostCallback> (*this, "setPostCallback");
    api_wrapper::add<&H::setPostSaveCallback> (*this, "setPostSaveCallback");
    api_wrapper::add<&H::setPreCallback> (*this, "setPreCallback");
    api_wrapper::add<&H::setEnableUserPresetPreprocessing> (*this, "setEnableUserPresetPreprocessing");
    api_wrapper::add<&H::setCustomAutomation> (*this, "setCustomAutomation");
    api_wrapper::add<&H::setUseCustomUserPresetModel> (*this, "setUseCustomUserPresetModel");
    api_wrapper::add<&H::attachAutomationCallback> (*this, "attachAutomationCallback");
    api_wrapper::add<&H::clearAttachedCallbacks> (*this, "clearAttachedCallbacks");
    api_wrapper::add<&H::getAutomationIndex> (*this, "getAutomationIndex");
    api_wrapper::add<&H::setAutomationValue> (*this, "setAutomationValue");
    api_wrapper::add<&H::updateAutomationValues> (*this, "updateAutomationValues");
    api_wrapper::add<&H::updateSaveInPresetComponents> (*this, "updateSaveInPresetComponents");
    api_wrapper::add<&H::updateConnectedComponentsFromModuleState> (*this, "updateConnectedComponentsFromModuleState");
    api_wrapper::add<&H::setUseUndoForPresetLoading> (*this, "setUseUndoForPresetLoading");
    api_wrapper::add<&H::createObjectForSaveInPresetComponents> (*this, "createObjectForSaveInPresetComponents");
    api_wrapper::add<&H::createObjectForAutomationValues> (*this, "createObjectForAutomationValues");
    api_wrapper::add<&H::getSecondsSinceLastPresetLoad> (*this, "getSecondsSinceLastPresetLoad");
    api_wrapper::add<&H::resetToDefaultUserPreset> (*this, "resetToDefaultUserPreset");
    api_wrapper::add<&H::runTest> (*this, "runTest");

    // From here on the preset handler calls back into this object, so the destructor has to undo
    // the registration.
    if (mc != nullptr)
        mc->getUserPresetHandler().addPresetListener (this);
}

ScriptUserPresetHandler::~ScriptUserPresetHandler()
{
    // Each attached callback unregisters from its slot when deleted. Doing this first lets it
    // happen while the handler that the callbacks were created with is still complete.
    attachedCallbacks.clear();

    if (auto* mc = getMainController())
        mc->getUserPresetHandler().removePresetListener (this);
}

// The const_cast only lets const methods reach the main controller. The pointer is not tested, so
// a main controller must exist when this or slots() is called.
UserPresetHandler& ScriptUserPresetHandler::presets() const
{
    return const_cast<ScriptUserPresetHandler*> (this)->getMainController()->getUserPresetHandler();
}

CustomAutomationSlots& ScriptUserPresetHandler::slots() const
{
    return presets().getCustomAutomationSlots();
}

//==============================================================================
bool ScriptUserPresetHandler::isOldVersionThan (const juce::String& version, const juce::String& current)
{
    return Version (version) < Version (current);
}

// The comparison is strict: a preset saved by the current version is not old. With a product
// version of 1.10.0, "1.9.3" answers true and "1.10.0" answers false.
bool ScriptUserPresetHandler::isOldVersion (juce::String version) { return isOldVersionThan (version, productVersion); }
bool ScriptUserPresetHandler::isInternalPresetLoad() { return presets().isInternalPresetLoad(); }
bool ScriptUserPresetHandler::isCurrentlyLoadingPreset() { return presets().isCurrentlyLoadingPreset(); }
double ScriptUserPresetHandler::getSecondsSinceLastPresetLoad() { return presets().getSecondsSinceLastLoad(); }
void ScriptUserPresetHandler::setUseUndoForPresetLoading (bool shouldUse) { presets().setUseUndoForPresetLoading (shouldUse); }

// These setters replace the function of a slot made in the constructor. The count of 1 matches the
// single argument that callUnderScriptLock and postFileCallback hand over.
void ScriptUserPresetHandler::setPostCallback (juce::var f) { postCallback.set (getOwner(), this, f, 1, "postCallback"); }
void ScriptUserPresetHandler::setPostSaveCallback (juce::var f) { postSaveCallback.set (getOwner(), this, f, 1, "postSaveCallback"); }
void ScriptUserPresetHandler::setPreCallback (juce::var f) { preCallback.set (getOwner(), this, f, 1, "preCallback"); }

void ScriptUserPresetHandler::setEnableUserPresetPreprocessing (bool shouldProcess, bool shouldUnpack)
{
    // The second flag matters only together with the first, because the load path converts the
    // preset to an object only when preprocessing is on.
    processBeforeLoading.store (shouldProcess);
    unpackComplexData.store (shouldUnpack);
}

void ScriptUserPresetHandler::resetToDefaultUserPreset()
{
    auto* defaults = presets().getDefaultPresetManager();

    if (defaults == nullptr)
        throw juce::String ("You need to set a default user preset in order to user this method");

    defaults->resetToDefault();
}

//==============================================================================
juce::var ScriptUserPresetHandler::callUnderScriptLock (ScriptingObjects::ScriptCallbackSlot& slot, const juce::var& argument)
{
    // Shared by the pre, custom load and custom save callbacks, whose effect or result is needed
    // before the preset operation can continue. Without a live function or a processor it returns
    // a void value, which callers treat as nothing done.
    auto holder = slot.getLive (getOwner());
    auto* processor = getOwnerProcessor();

    if (holder == nullptr || processor == nullptr)
        return {};

    juce::var result;
    // The script lock is held for the whole call, so the callback does not overlap other code that
    // takes the same lock. It is taken only after the early return, so an unset callback costs no
    // locking.
    const juce::ScopedLock sl (processor->getScriptLock());
    const auto r = holder->callSync (&argument, 1, &result);

    // The error is reported instead of thrown, so a failing script function does not abort the
    // load or save that called it.
    if (r.failed())
        raiseScriptError (r.getErrorMessage());

    return result;
}

// Returns the tree that will be loaded. It is the given preset itself unless preprocessing is on
// and a pre callback is set; then it is a rebuilt copy.
juce::ValueTree ScriptUserPresetHandler::transformPresetBeforeLoad (const juce::ValueTree& preset, const juce::File& file)
{
    if (preCallback.getLive (getOwner()) == nullptr)
        return preset;

    if (! processBeforeLoading.load())
    {
        // Without preprocessing the callback only learns which file is about to load; the preset
        // goes on unchanged.
        callUnderScriptLock (preCallback, juce::var (new ScriptingObjects::ScriptFile (getOwner(), file)));
        return preset;
    }

    // The script edits this object in place. Objects in a juce::var are shared, so the changes are
    // visible here after the call and the callback's return value is not used.
    const auto object = createPreprocessingObject (preset);
    callUnderScriptLock (preCallback, object);

    // Rebuilding throws when the edited data is cyclic, too deep or too long. The script's edits
    // are then dropped and the original preset loads, which is still intact because the rebuild
    // works on a copy.
    try
    {
        return applyPreprocessingObject (preset, object);
    }
    catch (const juce::String& error)
    {
        raiseScriptError ("The preset could not be rebuilt from the pre callback's object: " + error);
        return preset;
    }
}

void ScriptUserPresetHandler::postFileCallback (ScriptingObjects::ScriptCallbackSlot& slot, const juce::File& file)
{
    if (auto holder = slot.getLive (getOwner()))
    {
        // The script gets undefined when there is no file behind the preset, such as for an empty
        // path or one that does not exist on disk. This is checked when the call is made, not when
        // the function runs.
        const bool exists = file != juce::File() && file.existsAsFile();
        holder->call (exists ? juce::var (new ScriptingObjects::ScriptFile (getOwner(), file)) : juce::var::undefined());
    }
}

void ScriptUserPresetHandler::userPresetLoaded (const juce::File& file) { postFileCallback (postCallback, file); }
void ScriptUserPresetHandler::userPresetWritten (const juce::File& file) { postFileCallback (postSaveCallback, file); }

//==============================================================================
void ScriptUserPresetHandler::setUseCustomUserPresetModel (juce::var loadCallback, juce::var saveCallback, bool usePersistentObject)
{
    // Both functions are required. If either is not callable nothing changes, so callbacks and a
    // model set earlier stay in force.
    if (! ScriptingObjects::isCallableFunction (loadCallback) || ! ScriptingObjects::isCallableFunction (saveCallback))
        return;

    customLoadCallback.set (getOwner(), this, loadCallback, 1, "customLoadCallback");
    customSaveCallback.set (getOwner(), this, saveCallback, 1, "customSaveCallback");
    // Enabled last, so that the model does not become active before both of its callbacks are in
    // place.
    presets().enableCustomDataModel (usePersistentObject);
}

void ScriptUserPresetHandler::restoreCustomPresetData (const juce::var& data)
{
    callUnderScriptLock (customLoadCallback, data);
}

juce::var ScriptUserPresetHandler::collectCustomPresetData (const juce::String& presetName)
{
    // The callback receives the preset name and returns the data to store. An unset or failed
    // callback gives a void value, which the object test below turns away too.
    auto result = callUnderScriptLock (customSaveCallback, presetName);

    // Only an object is custom data: a list (which juce::var also calls an object) stores nothing.
    if (result.getDynamicObject() == nullptr)
        return {};

    // Checked here because the data is about to be stored, and a structure that contains itself
    // has no finite stored form.
    if (ScriptValueGraph::inspect (result, maxCustomDataDepth) != ScriptValueGraph::Shape::acyclic)
    {
        raiseScriptError ("The custom preset data refers to itself or nests deeper than " + juce::String (maxCustomDataDepth)
                          + " levels: it is not stored");
        return {};
    }

    return result;
}

//==============================================================================
juce::var ScriptUserPresetHandler::createPreprocessingObject (const juce::ValueTree& preset) const
{
    // Builds the object for the pre callback: version, a Content list with one object per control,
    // and one object for each of the other three sections. applyPreprocessingObject reads the same
    // names, so both methods must be changed together.
    juce::var object (new juce::DynamicObject());
    auto* o = object.getDynamicObject();
    o->setProperty ("version", preset.getProperty ("Version", juce::var::undefined()));

    juce::Array<juce::var> controls;
    const bool unpack = unpackComplexData.load();

    for (const auto& child : contentOf (preset))
    {
        // Only children of type Control are shown to the script; the Content list has no place for
        // others.
        if (! child.hasType ("Control"))
            continue;

        juce::var control (new juce::DynamicObject());

        for (int i = 0; i < child.getNumProperties(); ++i)
        {
            const auto id = child.getPropertyName (i);
            auto value = child[id];

            // Structured values are kept as text with the prefix "JSON". A value of "JSON[1,2]"
            // loses its first four characters and reaches the script as the list [1,2]; a plain
            // number or text passes unchanged.
            if (unpack && id == juce::Identifier ("value") && value.isString() && value.toString().startsWith ("JSON"))
                value = ScriptValueGraph::parseJson (value.toString().substring (4));
            else if (unpack && id == juce::Identifier ("data"))
            {
                // Nothing to unpack reaches the script as undefined.
                value = complexDataTextToValue (value.toString(), typeProperties (child["type"]));

                if (value.isVoid())
                    value = juce::var::undefined();
            }

            control.getDynamicObject()->setProperty (id, value);
        }

        controls.add (control);
    }

    o->setProperty ("Content", controls);

    // A section that the preset lacks still appears, as an empty object.
    for (auto* id : { "Modules", "MidiAutomation", "MPEData" })
        o->setProperty (id, treeToObject (preset.getChildWithName (id)));

    return object;
}

// The reverse of createPreprocessingObject. Throws a juce::String on data that cannot be stored;
// the caller catches it and keeps the original preset.
juce::ValueTree ScriptUserPresetHandler::applyPreprocessingObject (const juce::ValueTree& preset, const juce::var& object) const
{
    checkDepth (object, "preprocessing");

    // A deep copy, so the given preset survives a failure halfway. Whatever is not replaced below
    // comes from it, including the Version property: a script's change to "version" is not read
    // back.
    auto result = preset.createCopy();
    auto content = contentOf (result);
    // The script's list replaces the controls completely, so a control that it removed does not
    // come back. If Content is no longer a list, no controls remain.
    content.removeAllChildren (nullptr);

    const bool unpack = unpackComplexData.load();

    if (auto* list = checkedList (object["Content"], "preprocessing"))
    {
        for (const auto& element : *list)
        {
            juce::ValueTree control ("Control");

            if (auto* d = element.getDynamicObject())
            {
                // The type is set first, so a "data" that comes before it is still packed by its type.
                if (d->hasProperty ("type"))
                    control.setProperty ("type", d->getProperty ("type"), nullptr);

                for (const auto& p : d->getProperties())
                {
                    // Puts back the "JSON" prefix that marks a structured value. This does not
                    // depend on the unpack flag, since a script may assign a list or object to a
                    // value that was plain before.
                    if (p.name == juce::Identifier ("value") && (p.value.isObject() || p.value.isArray()))
                        control.setProperty (p.name, "JSON" + ScriptValueGraph::toJsonText (p.value, "preprocessing"), nullptr);
                    else if (unpack && p.name == juce::Identifier ("data"))
                        control.setProperty (p.name, complexDataValueToText (p.value, typeProperties (control["type"])), nullptr);
                    else if (! p.value.isObject() && ! p.value.isArray() && ! p.value.isMethod())
                        control.setProperty (p.name, p.value, nullptr);
                }
            }

            content.appendChild (control, nullptr);
        }
    }

    for (auto* id : { "Modules", "MidiAutomation", "MPEData" })
    {
        // Replaced by name: the old section is removed, which does nothing if there was none, and
        // the new one is appended behind the remaining children.
        result.removeChild (result.getChildWithName (id), nullptr);
        result.appendChild (varToValueTree (object[id], id), nullptr);
    }

    return result;
}

//==============================================================================
juce::var ScriptUserPresetHandler::createObjectForSaveInPresetComponents()
{
    auto* content = getOwnerProcessor() != nullptr ? getOwnerProcessor()->getScriptingContent() : nullptr;

    if (content == nullptr)
        return juce::var (new juce::DynamicObject());

    auto tree = content->saveToValueTree();

    // The type is an internal detail for the script; updateSaveInPresetComponents adds it again
    // from the component. The loop variable is a copy, but it refers to the same node, so the
    // removal reaches the tree.
    for (auto child : tree)
        child.removeProperty ("type", nullptr);

    return treeToObject (tree);
}

void ScriptUserPresetHandler::updateSaveInPresetComponents (juce::var obj)
{
    checkDepth (obj, "updateSaveInPresetComponents");
    auto* content = getOwnerProcessor() != nullptr ? getOwnerProcessor()->getScriptingContent() : nullptr;

    if (content == nullptr)
        return;

    auto tree = varToValueTree (obj, "Content");

    // Restores the type that createObjectForSaveInPresetComponents took out, so an object from
    // there can be passed straight back. An empty id is looked up as a single space because a
    // juce::Identifier must not be empty. Entries without a matching component get no type.
    for (auto child : tree)
        if (auto* c = content->getComponentWithName (juce::Identifier (child["id"].toString().isEmpty() ? " " : child["id"].toString())))
            child.setProperty ("type", c->getPropertyValue ("type"), nullptr);

    const auto r = content->restoreFromPresetTree (tree);

    if (r.failed())
        throw "updateSaveInPresetComponents: " + r.getErrorMessage();
}

void ScriptUserPresetHandler::updateConnectedComponentsFromModuleState()
{
    auto* content = getOwnerProcessor() != nullptr ? getOwnerProcessor()->getScriptingContent() : nullptr;
    auto* mc = getMainController();

    if (content == nullptr || mc == nullptr)
        return;

    // Copies from module to control: each component that names a processor and a parameter takes
    // the parameter's present value. Components whose processor or parameter cannot be found keep
    // their value.
    for (int i = 0; i < content->getNumComponents(); ++i)
    {
        auto* c = content->getComponentAt (i);
        const auto processorId = c != nullptr ? c->getPropertyValue ("processorId").toString() : juce::String();

        if (processorId.isEmpty())
            continue;

        if (auto* p = findProcessorWithId (mc->getMainSynthChain(), processorId))
        {
            const auto attribute = p->getAttributeIndex (juce::Identifier (c->getPropertyValue ("parameterId").toString().isEmpty()
                                                                               ? " " : c->getPropertyValue ("parameterId").toString()));

            // A negative index means that the processor has no parameter of that name.
            if (attribute >= 0)
                c->setValue (p->getAttribute (attribute));
        }
    }
}

//==============================================================================
void ScriptUserPresetHandler::setCustomAutomation (juce::var automationData)
{
    // Something that is not a list is ignored, while a list that is too long throws.
    auto* list = checkedList (automationData, "setCustomAutomation");

    if (list == nullptr)
        return;

    // All elements are checked before any slot is built, so a bad list leaves the present slots as
    // they are.
    for (const auto& element : *list)
        if (element.getDynamicObject() == nullptr)
            throw juce::String ("setCustomAutomation: every element must be an object");

    if (! presets().isUsingCustomDataModel())
        throw juce::String ("you need to enable setUseCustomDataModel() before calling this method");

    auto* mc = getMainController();
    auto& current = slots();

    // Host parameters made at start-up point at the present slots: they keep them. A list
    // with the same ids in the same order gives each slot its new definition in place (its
    // links to earlier slots name the present ones); anything else is refused.
    if (current.areSlotsPublished())
    {
        // The sizes are compared first, which keeps the index valid for both lists. With slots A,
        // B the list A, B is accepted, while B, A and A, B, C are refused.
        bool sameIds = list->size() == current.getNumCustomAutomationSlots();

        for (int i = 0; sameIds && i < list->size(); ++i)
            sameIds = current.getCustomAutomationSlot (i)->getId() == (*list)[i]["ID"].toString();

        if (! sameIds)
            throw juce::String ("setCustomAutomation: the host parameters of the slots exist already; "
                                "only a list with the same IDs in the same order can update them");

        CustomAutomationData::List definitions, earlier;

        for (int i = 0; i < list->size(); ++i)
        {
            // Definition i sees only the present slots 0 to i - 1, since its own slot is added
            // after it is built. A link can therefore point only to an earlier slot.
            auto* d = definitions.add (new CustomAutomationData (earlier, mc, i, (*list)[i]));
            earlier.add (current.getCustomAutomationSlot (i));

            // A faulty definition is reported but stays in the list; leaving it out would shift
            // the later ones against the slots they update.
            if (d->getLastResult().failed())
                raiseScriptError (d->getId() + " - " + d->getLastResult().getErrorMessage());
        }

        current.updateSlotsInPlace (definitions);
        return;
    }

    CustomAutomationData::List newList;

    for (const auto& element : *list)
    {
        // The arguments are evaluated before the slot is added, so its index is the current size:
        // the first slot gets index 0 and sees an empty list, the second gets 1 and sees the
        // first.
        auto* slot = newList.add (new CustomAutomationData (newList, mc, newList.size(), element));

        if (slot->getLastResult().failed())
            raiseScriptError (slot->getId() + " - " + slot->getLastResult().getErrorMessage());
    }

    // The new list has to be in place before the controls are resolved, because they look up their
    // ids in it.
    current.setCustomAutomationSlots (std::move (newList));
    resolveAutomationIds (mc, getOwnerProcessor());
}

int ScriptUserPresetHandler::getAutomationIndex (juce::String automationId)
{
    // -1 stands for an unusable index, also when the custom data model is off.
    return presets().isUsingCustomDataModel() ? slots().getCustomAutomationIndex (automationId) : -1;
}

bool ScriptUserPresetHandler::setAutomationValue (int automationIndex, float newValue)
{
    // Infinity and NaN are refused before anything else, so the error appears even when there is
    // no slot to set.
    if (! std::isfinite (newValue))
        throw juce::String ("setAutomationValue: the value must be a number");

    if (! presets().isUsingCustomDataModel())
        return false;

    auto slot = slots().getCustomAutomationSlot (automationIndex);

    if (slot == nullptr)
        return false;

    slot->call (newValue, dispatch::DispatchType::sync);
    return true;
}

juce::var ScriptUserPresetHandler::createObjectForAutomationValues()
{
    // The list has the form that updateAutomationValues accepts, so a script can keep it and pass
    // it back later to restore the values.
    juce::Array<juce::var> list;
    auto& s = slots();

    for (int i = 0; i < s.getNumCustomAutomationSlots(); ++i)
    {
        auto slot = s.getCustomAutomationSlot (i);
        juce::var o (new juce::DynamicObject());
        o.getDynamicObject()->setProperty ("id", slot->getId());
        o.getDynamicObject()->setProperty ("value", slot->getLastValue());
        list.add (o);
    }

    return list;
}

void ScriptUserPresetHandler::updateAutomationValues (juce::var data, juce::var sendMessage, bool useUndoManager)
{
    const auto type = dispatch::getDispatchTypeFromScriptArgument (sendMessage, true);

    // A number is not a value but a connection index: each slot reads its value again from that
    // connection. The index is truncated, so 1.9 means 1. This path reports synchronously and
    // ignores both the message argument and the undo flag.
    if (data.isInt() || data.isInt64() || data.isDouble())
    {
        auto& s = slots();

        for (int i = 0; i < s.getNumCustomAutomationSlots(); ++i)
            if (auto slot = s.getCustomAutomationSlot (i))
                rereadConnection (*slot, (int) data);

        return;
    }

    // A single object is not a list and would otherwise be ignored without a word, so it gets an
    // explicit error.
    if (data.getDynamicObject() != nullptr)
        throw juce::String ("data must be a list of JSON objects with the structure {\"id\": \"My ID\", \"value\": 0.5}");

    auto* list = checkedList (data, "updateAutomationValues");

    if (list == nullptr)
        return;

    // The whole list is checked first, so an error cannot leave some of the slots changed.
    for (const auto& element : *list)
        if (element.getDynamicObject() == nullptr)
            throw juce::String ("data must be a list of JSON objects with the structure {\"id\": \"My ID\", \"value\": 0.5}");

    if (useUndoManager)
    {
        if (auto* mc = getMainController())
        {
            auto* um = mc->getControlUndoManager();
            // A new transaction makes each call one undo step of its own, not a part of the
            // previous one. The values are applied by the action's perform, which the undo manager
            // calls here, so they must not be applied again.
            um->beginNewTransaction();
            um->perform (new AutomationValueUndoAction (*this, data, type));
        }

        return;
    }

    applyAutomationValues (data, type);
}

// Sets the listed slots in slot order, whatever the order of the list. It serves direct updates,
// undo and redo alike.
void ScriptUserPresetHandler::applyAutomationValues (const juce::var& data, dispatch::DispatchType type)
{
    auto* list = data.getArray();

    if (list == nullptr)
        return;

    auto& s = slots();

    // A copy is put in slot order: the script's own list keeps its order. Equal indices keep
    // their list order (a stable insertion into the ordered copy, no script comparator).
    std::vector<std::pair<int, juce::var>> ordered;
    ordered.reserve ((size_t) list->size());

    for (const auto& element : *list)
    {
        // Unknown ids are sorted as index 0 and skipped later. With slots A, B, C, the list C, A,
        // X, B grows to C; A, C; A, X, C; and finally A, X, B, C. For an id listed twice the later
        // element is applied last and its value stands.
        const int index = juce::jmax (0, s.getCustomAutomationIndex (element["id"].toString()));
        auto pos = std::upper_bound (ordered.begin(), ordered.end(), index, [] (int i, const auto& e) { return i < e.first; });
        ordered.insert (pos, { index, element });
    }

    for (const auto& [index, element] : ordered)
    {
        // Looked up again by id because the sorting index is clamped: a 0 there can mean the first
        // slot or an unknown id.
        auto slot = s.getCustomAutomationSlot (s.getCustomAutomationIndex (element["id"].toString()));

        if (slot == nullptr)
            continue;

        const auto value = (float) parser_text::toDouble (element["value"]);
        // NaN, infinities and denormal numbers such as 1e-40 become 0. Zero is not a normal number
        // either, but the result is the same. setAutomationValue throws for non-finite input
        // instead.
        slot->call (std::isnormal (value) ? value : 0.0f, type);
    }
}

void ScriptUserPresetHandler::attachAutomationCallback (juce::String automationId, juce::var updateCallback, juce::var isSynchronous)
{
    const auto type = dispatch::getDispatchTypeFromScriptArgument (isSynchronous, false);
    auto slot = slots().getCustomAutomationSlot (slots().getCustomAutomationIndex (automationId));

    // Thrown before anything is removed, so a mistyped id leaves the attached callbacks alone.
    if (slot == nullptr)
        throw automationId + " not found";

    // One callback per id: an earlier one is removed first, so passing something that is not a
    // function simply detaches it. Comparing ids also finds a callback that still holds a slot of
    // a replaced list. The loop runs backwards because removal shifts the later elements.
    for (int i = attachedCallbacks.size(); --i >= 0;)
        if (attachedCallbacks[i]->getSlot()->getId() == automationId)
            attachedCallbacks.remove (i);

    if (ScriptingObjects::isCallableFunction (updateCallback))
        attachedCallbacks.add (new AttachedCallback (*this, slot, updateCallback, type));
}

void ScriptUserPresetHandler::clearAttachedCallbacks()
{
    // Deleting the callbacks is enough, since each one leaves its slot's broadcaster in its
    // destructor.
    attachedCallbacks.clear();
}

//==============================================================================
void ScriptUserPresetHandler::runTest()
{
    // Collects a diagnostic report in one text and writes it to the console in a single call at
    // the end. It looks for settings that let a preset restore a value twice or not at all.
    auto* mc = getMainController();
    auto* content = getOwnerProcessor() != nullptr ? getOwnerProcessor()->getScriptingContent() : nullptr;

    if (mc == nullptr)
        return;

    auto& modules = mc->getModuleStateManager();
    const auto moduleStates = modules.getModuleStates();
    // Without content the count is 0, so the loops below do not touch the null pointer.
    int numSaveInPreset = 0, numComponents = content != nullptr ? content->getNumComponents() : 0;

    for (int i = 0; i < numComponents; ++i)
        if (auto* c = content->getComponentAt (i); c != nullptr && (bool) c->getPropertyValue ("saveInPreset"))
            ++numSaveInPreset;

    auto boolText = [] (bool b) { return juce::String (b ? "true" : "false"); };

    juce::String report = "\n";
    report << "| ====================== USER PRESET TEST ================== |\n";
    report << "| Stats: isCustomModel: " << boolText (presets().isUsingCustomDataModel()) << "\n";
    report << "|        isCustomAutomation: " << boolText (slots().getNumCustomAutomationSlots() > 0) << "\n";
    report << "|        numSaveInPreset: " << numSaveInPreset << "\n";
    report << "|        totalComponents: " << numComponents << "\n";
    report << "|        automationSlots: " << slots().getNumCustomAutomationSlots() << "\n";
    report << "|        moduleStates: " << modules.getNumModules() << "\n";
    report << "| ========================================================== |\n";
    report << "Testing persistency of connected components...\n";

    for (int i = 0; i < numComponents; ++i)
    {
        auto* c = content->getComponentAt (i);

        // The checks concern only components connected to a processor.
        if (c == nullptr || c->getPropertyValue ("processorId").toString().isEmpty())
            continue;

        if (! (bool) c->getPropertyValue ("saveInPreset"))
            report << "WARNING: " << c->getName().toString() << " is connected to a processor but does not have saveInPreset enabled\n";

        // Such a parameter would be restored twice, by the component and by the module state.
        for (const auto& s : moduleStates)
            if (s.processor->getId() == c->getPropertyValue ("processorId").toString())
                report << "WARNING: " << c->getName().toString() << " is connected to a processor that is restored with a module state.\n";
    }

    report << "...OK\n";

    if (presets().isUsingCustomDataModel())
    {
        report << "Test custom data consistency...\n";
        // Saves, loads and saves again through the script's own callbacks, so running the test
        // executes their side effects. If loading restores all that saving wrote, both results
        // agree.
        const auto first = collectCustomPresetData ("test_save");
        restoreCustomPresetData (first);
        const auto second = collectCustomPresetData ("test_save");

        // Compared as text because two separately built objects differ as references even when
        // their contents are equal.
        if (ScriptValueGraph::toJsonText (first, "runTest") != ScriptValueGraph::toJsonText (second, "runTest"))
            report << "WARNING: Data inconsistency detected\n";

        report << "...OK\n";
    }

    if (! moduleStates.isEmpty())
    {
        report << "| ============== Module State Information ================== |\n";

        for (const auto& s : moduleStates)
        {
            report << "Module State for " << s.processor->getId() << "\n";
            report << s.state.toXmlString() << "\n";
        }

        report << "| ========================================================== |\n";
    }

    mc->getConsoleHandler().writeToConsole (report, 0, api_owner::asProcessor (getOwnerProcessor()));
}

} // namespace quor
