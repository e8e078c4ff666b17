/*
 * Builds a dialog of several pages as a tree of plain script objects and passes it on for display
 * or export. The script adds pages and elements and gets back integer handles, which are indices
 * into one list, elements. Showing and hiding go through visibilityBroadcaster, while finer
 * changes are posted to the message thread and reach displayLink if there is one. The values
 * entered live apart from the tree in stateValues, keyed by element ID. For an export,
 * createDialogDescription joins the tree with the component's properties, and the Environment, a
 * pointer shared by all dialogs, writes the result.
 */
#include "scripting/content/ScriptMultipageDialog.h"

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/MainController.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "tools/markdown/MarkdownStyleData.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor
{

namespace
{
// Not owned here: the object must outlive its use, or be taken out with a null pointer. Null means
// this build has no dialog support, which the export reports.
std::atomic<ScriptMultipageDialog::Environment*> environment { nullptr };

// The var takes shared ownership of the new object, so nothing here deletes it.
juce::var newPage()
{
    auto* page = new juce::DynamicObject();
    page->setProperty ("Type", "List");
    page->setProperty ("Children", juce::Array<juce::var>());
    return juce::var (page);
}

// The returned var and the parent's property refer to the same object, so what the caller sets on
// it appears in the parent. Anything else stored under the id is replaced by an empty object.
juce::var getOrCreateObject (juce::DynamicObject& parent, const juce::Identifier& id)
{
    auto child = parent.getProperty (id);

    if (! child.isObject() || child.getDynamicObject() == nullptr)
    {
        child = juce::var (new juce::DynamicObject());
        parent.setProperty (id, child);
    }

    return child;
}
} // namespace

// Needed before dialogs are made: the constructor reads the element types and property ids once,
// so a later call leaves existing dialogs with their old lists.
void ScriptMultipageDialog::setEnvironment (Environment* e) { environment.store (e); }
ScriptMultipageDialog::Environment* ScriptMultipageDialog::getEnvironment() { return environment.load(); }

// Clears the weak references to the link, so displayLink.get() gives null from here on and calls
// already posted do nothing.
ScriptMultipageDialog::DisplayLink::~DisplayLink() { masterReference.clear(); }

// ValueCallback ==================================================================

ScriptMultipageDialog::ValueCallback::ValueCallback (ScriptMultipageDialog& owner, const juce::String& i,
                                                     const juce::var& function, int type)
    : id (i), idVar (i), callback (owner.getOwner(), &owner, function, 2), dispatchType (type)
{
    callback.setThisObjectFromPointer (&owner);
    // The script may have passed an inline function that nothing else holds; the binding has to
    // keep it alive until it is called.
    callback.holdStrongReference();
    callback.addDebugSource (&owner, id);
}

juce::var ScriptMultipageDialog::ValueCallback::operator() (const juce::var::NativeFunctionArgs& args)
{
    // The asynchronous call returns before the function has run, the other one after it. The
    // function's own result is dropped in both cases.
    if (dispatchType == (int) dispatch::DispatchType::async)
        callback.call (args);
    else
        callback.callSync (args.arguments, args.numArguments);

    return {};
}

// Construction ===================================================================

ScriptMultipageDialog::ScriptMultipageDialog (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                                              const juce::Identifier& componentName, int newX, int newY)
    : NamedScriptComponent (owner, c, componentName, newX, newY)
{
    addPropertyId ("Font", "Default");
    addPropertyId ("FontSize", 16.0);
    addPropertyId ("EnableConsoleOutput", false);
    addPropertyId ("DialogWidth", 500);
    addPropertyId ("DialogHeight", 400);
    addPropertyId ("UseViewport", true);
    addPropertyId ("StyleSheet", "Dark");
    addPropertyId ("ConfirmClose", false);

    setDefaultValue (width, 600);
    setDefaultValue (height, 500);
    setDefaultValue (saveInPreset, false);
    setDefaultValue (textColour, (juce::int64) 0xFFFFFFFF);
    setDefaultValue (bgColour, (juce::int64) 0x88111111);
    setDefaultValue (itemColour, (juce::int64) 0xFF90FFB1);

    hideUnusedProperties();

    using D = ScriptMultipageDialog;
    addFunction ("resetDialog", [] (ApiClass* o) -> juce::var { static_cast<D*> (o)->resetDialog(); return {}; });
    addFunction ("addPage", [] (ApiClass* o) -> juce::var { return static_cast<D*> (o)->addPage(); });
    addFunction ("addModalPage", [] (ApiClass* o) -> juce::var { return static_cast<D*> (o)->addModalPage(); });
    addFunction3 ("add", [] (ApiClass* o, juce::var p, juce::var t, juce::var props) -> juce::var { return static_cast<D*> (o)->add ((int) p, t.toString(), props); });
    addFunction3 ("bindCallback", [] (ApiClass* o, juce::var i, juce::var f, juce::var n) -> juce::var { return static_cast<D*> (o)->bindCallback (i.toString(), f, n); });
    addFunction1 ("setOnFinishCallback", [] (ApiClass*, juce::var) -> juce::var { return {}; });
    addFunction1 ("setOnPageLoadCallback", [] (ApiClass*, juce::var) -> juce::var { return {}; });
    addFunction1 ("show", [] (ApiClass* o, juce::var clear) -> juce::var { static_cast<D*> (o)->show ((bool) clear); return {}; });
    addFunction3 ("showModalPage", [] (ApiClass* o, juce::var p, juce::var s, juce::var f) -> juce::var { static_cast<D*> (o)->showModalPage ((int) p, s, f); return {}; });
    addFunction2 ("navigate", [] (ApiClass* o, juce::var i, juce::var s) -> juce::var { return static_cast<D*> (o)->navigate ((int) i, (bool) s); });
    addFunction ("cancel", [] (ApiClass* o) -> juce::var { static_cast<D*> (o)->cancel(); return {}; });
    addFunction3 ("setElementProperty", [] (ApiClass* o, juce::var h, juce::var i, juce::var v) -> juce::var { static_cast<D*> (o)->setElementProperty ((int) h, i.toString(), v); return {}; });
    addFunction2 ("setElementValue", [] (ApiClass* o, juce::var h, juce::var v) -> juce::var { static_cast<D*> (o)->setElementValue ((int) h, v); return {}; });
    addFunction2 ("getElementProperty", [] (ApiClass*, juce::var, juce::var) -> juce::var { return {}; });
    addFunction ("getState", [] (ApiClass* o) -> juce::var { return static_cast<D*> (o)->getState(); });
    addFunction1 ("loadFromDataFile", [] (ApiClass* o, juce::var f) -> juce::var { static_cast<D*> (o)->loadFromDataFile (f); return {}; });
    addFunction1 ("exportAsMonolith", [] (ApiClass* o, juce::var t) -> juce::var { return static_cast<D*> (o)->exportAsMonolith (t); });

    // Maps each type name to itself, so a script can write a type as a constant. The same object
    // is the list that add checks against.
    auto* types = new juce::DynamicObject();
    typesObject = juce::var (types);

    if (auto* env = getEnvironment())
    {
        for (auto& t : env->getElementTypes())
            types->setProperty (t, t);

        idsObject = env->createPropertyIds();
    }

    // With no environment, or none that delivers ids, an empty object stands in, so the constants
    // below exist and hasProperty can be called on them.
    if (idsObject.getDynamicObject() == nullptr)
        idsObject = juce::var (new juce::DynamicObject());

    addConstant ("types", typesObject);
    addConstant ("ids", idsObject);

    // A delivered value shows or hides the component without counting as a script change.
    juce::WeakReference<ScriptComponent> safeThis (this);
    // The listener gets 0 for hidden, 1 for shown and 2 for a repaint request. It holds the
    // component weakly, since an asynchronous message can arrive late.
    visibilityBroadcaster.addListener (static_cast<ScriptComponent&> (*this), [safeThis] (ScriptComponent& d, int value)
    {
        if (safeThis.get() == nullptr)
            return;

        const bool shouldBeVisible = value != 0;

        // Writes only on a real change. A 1 or 2 sent to a dialog that is already visible leaves
        // the property alone and so causes no further change messages.
        if ((bool) d.getPropertyValueAt (visible) != shouldBeVisible)
            d.setPropertyValue (visible, shouldBeVisible, juce::sendNotificationAsync);
    }, false);
}

ScriptMultipageDialog::~ScriptMultipageDialog()
{
    // Goes first, so that no listener is called on a component that is being taken apart.
    visibilityBroadcaster.removeAllListeners();
    masterReference.clear();
}

void ScriptMultipageDialog::hideUnusedProperties()
{
    ScriptComponent::hideUnusedProperties();

    for (auto* name : { "saveInPreset", "macroControl", "isPluginParameter", "min", "max", "locked", "itemColour2",
                        "defaultValue", "pluginParameterName", "tooltip", "useUndoManager", "processorId",
                        "parameterId", "isMetaParameter", "linkedTo", "automationID" })
        hidePropertyId (name);
}

juce::StringArray ScriptMultipageDialog::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == getIdFor (StyleSheet))
        return { "None", "Property Editor", "RawHTML", "Dark", "Bright", "ModalPopup" };

    if (id == getIdFor (Font))
    {
        juce::StringArray names { "Oxygen", "Source Code Pro" };
        names.addArray (juce::Font::findAllTypefaceNames());
        // A system that has one of the two built-in fonts installed would otherwise list it twice.
        // The comparison respects upper and lower case.
        names.removeDuplicates (false);
        return names;
    }

    return ScriptComponent::getPropertyOptions (id);
}

void ScriptMultipageDialog::handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                                                  juce::NotificationType notification)
{
    // Turning "visible" on opens a hidden dialog. The test for 0 keeps the write made by the
    // broadcaster's own listener from sending a second message.
    if (id == getIdFor (visible) && (bool) newValue && sentVisibility() == 0)
        visibilityBroadcaster.sendMessage (juce::sendNotificationAsync, 1);
    else if (sentVisibility() != 0)
    {
        // These properties shape the dialog's content, so a change while it is open sends 1 again.
        // Others, such as the position or "EnableConsoleOutput", don't. Built once, at the first
        // call.
        static const juce::Identifier rebuildIds[] = { "text", "textColour", "itemColour", "bgColour", "Font", "FontSize",
                                                      "DialogWidth", "DialogHeight", "UseViewport", "ConfirmClose", "StyleSheet" };

        for (auto& r : rebuildIds)
            if (id == r)
                visibilityBroadcaster.sendMessage (juce::sendNotificationAsync, 1);
    }

    ScriptComponent::handlePropertyChange (id, newValue, notification);
}

void ScriptMultipageDialog::resetBeforeRecompile()
{
    ScriptComponent::resetBeforeRecompile();
    // The bindings hold functions of the script that is about to be replaced, and the new run adds
    // its pages from the start, so both must go.
    resetDialog();
}

void ScriptMultipageDialog::onRepaintRequest()
{
    // Sends 2 and not 1, so a listener can tell a repaint from a rebuild. A hidden dialog must not
    // send it, because any value but 0 counts as visible.
    if (sentVisibility() != 0)
        visibilityBroadcaster.sendMessage (juce::sendNotificationAsync, 2);
}

void ScriptMultipageDialog::logToConsole (const juce::String& text) const
{
    // If the owner is null or no ControlledObject, the console line is left out; the script error
    // below is raised either way.
    if (auto* controlled = dynamic_cast<ControlledObject*> (getOwnerProcessor()))
        if (auto* mc = controlled->getMainController())
            mc->getConsoleHandler().writeToConsole (getName().toString() + ": " + text, 1);

    raiseScriptError (text);
}

// Script methods =================================================================

void ScriptMultipageDialog::resetDialog()
{
    // Empties the object in place, so a script that kept the result of getState sees it become
    // empty. show (true) differs: it makes a new object and leaves the old one to whoever holds
    // it.
    if (auto* o = stateValues.getDynamicObject())
        o->clear();

    bindings.clear();
    pages.clear();
    modalPages.clear();
    // Handles given out earlier are void from here on. They are refused while the list is too
    // short, but later elements get the same numbers again, so a script must not keep old ones.
    elements.clear();
    modalFinishBinding.reset();
    currentPageIndex.store (0);
    visibilityBroadcaster.sendMessage (juce::dontSendNotification, 0);
}

// The page goes into its own list and into elements, both referring to one object. Pages, modal
// pages and elements share a single run of handles: a first page gets 0, an element added to it 1,
// and the next page 2.
juce::var ScriptMultipageDialog::addToList (juce::Array<juce::var>& list)
{
    auto page = newPage();
    list.add (page);
    elements.add (page);
    return elements.size() - 1;
}

int ScriptMultipageDialog::addPage() { return (int) addToList (pages); }
int ScriptMultipageDialog::addModalPage() { return (int) addToList (modalPages); }

int ScriptMultipageDialog::add (int parent, const juce::String& type, const juce::var& properties)
{
    // An unknown type is reported, but the element is still added. Without an environment the list
    // is empty, so each type is reported.
    if (! typesObject.hasProperty (type))
        logToConsole ("Illegal type " + type);

    if (! juce::isPositiveAndBelow (parent, elements.size()) || properties.getDynamicObject() == nullptr)
    {
        if (! juce::isPositiveAndBelow (parent, elements.size()))
            logToConsole ("add: no element with handle " + juce::String (parent));
        else
            logToConsole ("add: the properties must be an object");

        return -1;
    }

    // Entries of elements are either pages from newPage or copies of objects made below, so a
    // valid handle leads to an object.
    auto* parentObject = elements.getReference (parent).getDynamicObject();

    // Any element can become a parent; its list of children is made when the first child arrives.
    if (! parentObject->getProperty ("Children").isArray())
        parentObject->setProperty ("Children", juce::Array<juce::var>());

    // The element keeps a copy of its own: one that holds itself, or would copy into too
    // many values, is refused before the copy starts.
    if (! ScriptValueGraph::checkCopyable (properties, "add"))
        return -1;

    auto clone = ScriptValueGraph::copyDeeply (properties);
    auto* c = clone.getDynamicObject();

    const auto callbackValue = c->getProperty ("Callback");

    // A function can't be written into a dialog file, so it is kept in bindings and the element
    // gets a text that names it. "Callback" is removed and "Code" takes its place.
    if (auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (callbackValue.getObject()))
    {
        const auto code = bindCallback (callable->getCallId().toString(), callbackValue, (int) 912);
        c->removeProperty ("Callback");
        c->setProperty ("Code", code);
    }

    // Set after the copy, so the type argument wins over a "Type" in the properties.
    c->setProperty ("Type", type);

    // Runs last, so it also checks the "Code" and "Type" set above. Unknown names are reported and
    // kept.
    for (auto& nv : c->getProperties())
        if (! idsObject.hasProperty (nv.name))
            logToConsole ("unknown ID " + nv.name.toString());

    // The tree and the handle list share this one object, so a later setElementProperty by handle
    // changes what the page contains. A var shares its array too, so the child lands in the
    // parent's own list.
    parentObject->getProperty ("Children").getArray()->add (clone);
    elements.add (clone);
    return elements.size() - 1;
}

juce::String ScriptMultipageDialog::bindCallback (const juce::String& id, const juce::var& function, const juce::var& notification)
{
    const auto d = dispatch::getDispatchTypeFromScriptArgument (notification, false);
    // Synchronous unless the argument clearly asks for one of the two asynchronous kinds.
    int type = (int) dispatch::DispatchType::sync;

    if (d == dispatch::DispatchType::async || d == dispatch::DispatchType::asyncHiPriority)
        type = (int) d;

    // Adds without looking for the same id, so binding an id twice leaves two entries until
    // resetDialog.
    bindings.add (new ValueCallback (*this, id, function, type));
    // The id "onNext" gives "{BIND::onNext}", the text that stands for the function in an
    // element's "Code".
    return "{BIND::" + id + "}";
}

void ScriptMultipageDialog::show (bool clearState)
{
    // A new object, so the dialog starts empty while values the script took from getState before
    // stay as they were.
    if (clearState)
        stateValues = juce::var (new juce::DynamicObject());

    visibilityBroadcaster.sendMessage (juce::sendNotificationAsync, 1);
}

void ScriptMultipageDialog::cancel()
{
    // Hides the dialog and leaves pages, bindings and values in place, so show can open it again
    // without building it anew.
    visibilityBroadcaster.sendMessage (juce::sendNotificationAsync, 0);
}

void ScriptMultipageDialog::showModalPage (int page, const juce::var& stateObject, const juce::var& finishFunction)
{
    if (! juce::isPositiveAndBelow (page, elements.size()))
        return;

    // Vars that hold objects are equal only if they hold the same object, so a normal page with
    // the same content isn't taken for a modal one.
    if (! modalPages.contains (elements[page]))
    {
        logToConsole (juce::String (page) + " is not a modal page");
        return;
    }

    // There is one place for the finish function: opening another modal page replaces the function
    // of the one before.
    modalFinishBinding = std::make_unique<ValueCallback> (*this, "onModalFinish", finishFunction, (int) dispatch::DispatchType::async);

    juce::WeakReference<ScriptComponent> safeThis (this);
    // Taken now and not in the posted call, because a reset in between could give the handle to
    // another element. The var keeps the page alive until then.
    const auto pageObject = elements[page];

    // The display belongs to the message thread, so the script's thread only posts the request. By
    // the time it runs the component may be gone or have no display, and both are checked there.
    juce::MessageManager::callAsync ([safeThis, pageObject, stateObject, page]
    {
        auto* d = dynamic_cast<ScriptMultipageDialog*> (safeThis.get());

        if (d == nullptr || d->displayLink.get() == nullptr)
            return;

        // The page may stay open for long, so the finish function looks up the component and the
        // binding afresh: either may have gone since, the binding through resetDialog.
        d->displayLink->showModalPage (pageObject, stateObject, [safeThis, page, stateObject]
        {
            if (auto* dd = dynamic_cast<ScriptMultipageDialog*> (safeThis.get()))
                if (dd->modalFinishBinding != nullptr)
                {
                    // The script's function receives the page's handle and the state object that
                    // was given to showModalPage.
                    juce::var args[] = { page, stateObject };
                    (*dd->modalFinishBinding) (juce::var::NativeFunctionArgs ({}, args, 2));
                }
        });
    });
}

bool ScriptMultipageDialog::navigate (int pageIndex, bool submit)
{
    // Stored at once, before the display has followed, so the index is kept even when no display
    // exists yet.
    currentPageIndex.store (pageIndex);
    juce::WeakReference<ScriptComponent> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, pageIndex, submit]
    {
        if (auto* d = dynamic_cast<ScriptMultipageDialog*> (safeThis.get()))
            if (d->displayLink.get() != nullptr)
                d->displayLink->navigate (pageIndex, submit);
    });

    // Means that the request was posted, not that the display has changed its page.
    return true;
}

void ScriptMultipageDialog::setElementProperty (int handle, const juce::String& id, const juce::var& value)
{
    if (! juce::isPositiveAndBelow (handle, elements.size()) || id.isEmpty())
        return;

    const auto element = elements[handle];
    // Changes the element inside the page tree, so later exports contain it. Unlike add, this
    // makes no copy: an object or array passed as the value stays shared with the script.
    element.getDynamicObject()->setProperty (id, value);

    juce::WeakReference<ScriptComponent> safeThis (this);
    const juce::Identifier propertyId (id);

    // The lambda holds the element itself and not its handle, so a reset before it runs can't lead
    // it to a different element.
    juce::MessageManager::callAsync ([safeThis, element, propertyId]
    {
        if (auto* d = dynamic_cast<ScriptMultipageDialog*> (safeThis.get()))
            if (d->displayLink.get() != nullptr)
                d->displayLink->elementPropertyChanged (element, propertyId);
    });
}

void ScriptMultipageDialog::setElementValue (int handle, const juce::var& value)
{
    if (! juce::isPositiveAndBelow (handle, elements.size()))
        return;

    const auto element = elements[handle];
    const auto elementId = element["ID"].toString();

    // Values are stored by ID, so an element without one has no place for its value and the call
    // does nothing. Elements with the same ID share one value.
    if (elementId.isEmpty())
        return;

    getStateValues().getDynamicObject()->setProperty (elementId, value);

    juce::WeakReference<ScriptComponent> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, element]
    {
        if (auto* d = dynamic_cast<ScriptMultipageDialog*> (safeThis.get()))
            if (d->displayLink.get() != nullptr)
                d->displayLink->elementValueChanged (element);
    });
}

juce::var ScriptMultipageDialog::getStateValues()
{
    // Made on first use, so callers can use the object without a null test.
    if (stateValues.getDynamicObject() == nullptr)
        stateValues = juce::var (new juce::DynamicObject());

    return stateValues;
}

// Hands out the live object and no copy: what the script changes in it changes the dialog's
// values.
juce::var ScriptMultipageDialog::getState() { return getStateValues(); }

void ScriptMultipageDialog::loadFromDataFile (const juce::var& file)
{
    // Keeps just the path; the file is read each time a description is made. An argument that is
    // no file object leaves the earlier path in force.
    if (auto* f = dynamic_cast<ScriptingObjects::ScriptFile*> (file.getObject()))
        dataFilePath = f->getFile().getFullPathName();
}

juce::var ScriptMultipageDialog::exportAsMonolith (const juce::var& target)
{
    auto* env = getEnvironment();
    juce::String error;
    // On failure this is void and error holds the reason.
    const auto description = createDialogDescription (error);

    if (env == nullptr || description.isVoid())
    {
        logToConsole ("exportAsMonolith: " + (env == nullptr ? juce::String ("no dialog support in this build") : error));
        return "";
    }

    if (auto* f = dynamic_cast<ScriptingObjects::ScriptFile*> (target.getObject()))
    {
        // The stream goes to a temporary file that replaces the target only when complete:
        // an existing file is never appended to, and a failure keeps it as it was.
        // A failed write names the target and the system's reason, never the hidden sibling.
        const auto& file = f->getFile();
        juce::TemporaryFile temp (file);
        auto result = juce::Result::ok();

        {
            // The inner block closes the stream before the temporary file is moved, since some
            // systems refuse to move a file that is still open.
            juce::FileOutputStream out (temp.getFile(), 16384);

            if (out.openedOk())
                result = env->writeMonolith (description, getStateValues(), out);

            // The last bytes wait in the stream's buffer, and a disk that takes only part of
            // them keeps no status: the finish compares the file's size with what went in.
            if (const auto why = SiblingFileWriter::finishStream (out); why.isNotEmpty())
                result = juce::Result::fail (SiblingFileWriter::describeFailure (file, why));
        }

        // An earlier failure skips this step, so the target is touched only after a complete
        // write.
        if (result.wasOk())
            result = SiblingFileWriter::putTemporaryInPlace (temp);

        if (result.failed())
            logToConsole ("exportAsMonolith: " + result.getErrorMessage());

        // A file export returns an empty text on success as well as on failure; a failure shows in
        // the console and as a script error.
        return "";
    }

    juce::MemoryOutputStream mos;
    const auto result = env->writeMonolith (description, getStateValues(), mos);

    if (result.failed())
    {
        logToConsole ("exportAsMonolith: " + result.getErrorMessage());
        return "";
    }

    // This is JUCE's own form, with the size in front and its own set of characters, so it has to
    // be read back with MemoryBlock::fromBase64Encoding and not with a common base64 decoder.
    return mos.getMemoryBlock().toBase64Encoding();
}

// Description ====================================================================

juce::var ScriptMultipageDialog::createDialogDescription (juce::String& error) const
{
    juce::var root;
    // The path is tested first because a juce::File must be made from an absolute path; anything
    // else counts as no data file.
    const juce::File dataFile (dataFilePath.isNotEmpty() && juce::File::isAbsolutePath (dataFilePath) ? juce::File (dataFilePath) : juce::File());

    // With no data file the pages built by the script are used; otherwise the children come from
    // the file and the script's pages are left out.
    if (dataFile == juce::File() || dataFile.isDirectory())
    {
        auto* o = new juce::DynamicObject();
        root = juce::var (o);
        o->setProperty ("StyleData", MarkdownStyleData().toDynamicObject (false));
        o->setProperty ("Properties", juce::var (new juce::DynamicObject()));
        o->setProperty ("LayoutData", juce::var (new juce::DynamicObject()));
        // The list is copied, but its entries are still the live page objects, so the description
        // must be written out before the script changes them.
        o->setProperty ("Children", pages);
    }
    else
    {
        auto* env = getEnvironment();

        if (env == nullptr)
            error = "no dialog support in this build";
        else
            root = env->readDataFile (dataFile, error);

        if (root.getDynamicObject() == nullptr)
        {
            if (error.isEmpty())
                error = "not a dialog data file";

            error = dataFile.getFullPathName() + ": " + error;
            // The void result is what exportAsMonolith tests for; error then holds the path and
            // the reason.
            return {};
        }
    }

    auto& o = *root.getDynamicObject();
    // From here on both sources are treated alike. A data file may lack any of the three sections,
    // so each is made if missing, and the component's values overwrite those of the file.
    auto properties = getOrCreateObject (o, "Properties");
    auto* p = properties.getDynamicObject();
    p->setProperty ("Header", getPropertyValueAt (text));
    p->setProperty ("Company", companyName);
    p->setProperty ("ProjectName", projectName);
    p->setProperty ("Version", versionText);
    p->setProperty ("UseGlobalAppData", false);

    auto layout = getOrCreateObject (o, "LayoutData");
    auto* l = layout.getDynamicObject();

    // The property ids serve as the keys, so renaming one of these properties would also change
    // the exported format.
    for (auto index : { (int) DialogWidth, (int) DialogHeight, (int) ConfirmClose, (int) UseViewport, (int) StyleSheet })
        l->setProperty (getIdFor (index), getPropertyValueAt (index));

    auto style = getOrCreateObject (o, "StyleData");
    auto* s = style.getDynamicObject();
    s->setProperty ("textColour", getPropertyValueAt (textColour));
    // The component's item colour becomes the colour of the headlines. Style entries not set here
    // keep the value of the file or of the default style.
    s->setProperty ("headlineColour", getPropertyValueAt (itemColour));
    s->setProperty ("Font", getPropertyValueAt (Font));
    s->setProperty ("FontSize", getPropertyValueAt (FontSize));

    return root;
}

} // namespace quor
