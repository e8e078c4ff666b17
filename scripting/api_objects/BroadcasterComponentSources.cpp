// The broadcaster's interface sources: component values, radio groups, visibility,
// properties, the interface size, mouse events and context menus.
#include "scripting/api_objects/BroadcasterItems.h"

#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/content/ComponentLookup.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingApiContent.h"

#include <optional>

namespace quor::ScriptingObjects
{

namespace
{
// Leaves out components that no longer exist, so the list can be shorter than the array passed in.
juce::Array<juce::var> toVarList (const juce::Array<juce::WeakReference<ScriptComponent>>& components)
{
    juce::Array<juce::var> list;

    for (auto& c : components)
        if (auto* sc = c.get())
            list.add (juce::var (sc));

    return list;
}

/** Each message into the target; the first failure ends the replay. */
juce::Result replayInto (ScriptBroadcaster::TargetBase& target, const juce::Array<juce::Array<juce::var>>& messages)
{
    for (const auto& m : messages)
        if (const auto r = target.callSync (m); r.failed())
            return r;

    return juce::Result::ok();
}
} // namespace

//==============================================================================
ScriptBroadcaster::ComponentValueListener::ComponentValueListener (ScriptBroadcaster& owner, const juce::Array<ScriptComponent*>& found,
                                                                   const Metadata& m)
    : ListenerBase (m)
{
    for (auto* sc : found)
    {
        // The component is listed before it is asked to report, and the broadcaster must be its
        // value listener by then, or the first report would not reach it.
        components.add (sc);
        sc->setValueListener (&owner);
        sc->reportValueToListener();
    }
}

// One initial call per component, with the component and its value at the time of the call. A
// component that is gone gives an empty list, which callItem takes as a sign to skip it.
juce::Array<juce::var> ScriptBroadcaster::ComponentValueListener::getInitialArgs (int callIndex) const
{
    if (auto* sc = components[callIndex].get())
        return { juce::var (sc), sc->getValue() };

    return {};
}

// Collects the messages for all components first and then replays them, so the values are those
// from before the first target call, even if the target changes a component.
juce::Result ScriptBroadcaster::ComponentValueListener::callItem (TargetBase* target)
{
    juce::Array<juce::Array<juce::var>> messages;

    for (int i = 0; i < components.size(); ++i)
        if (auto args = getInitialArgs (i); ! args.isEmpty())
            messages.add (args);

    return replayInto (*target, messages);
}

juce::Array<juce::var> ScriptBroadcaster::ComponentValueListener::createChildArray() const
{
    return toVarList (components);
}

//==============================================================================
ScriptBroadcaster::RadioGroupListener::RadioGroupListener (ScriptBroadcaster& owner, int group, const Metadata& m)
    : ListenerBase (m), groupNumber (group)
{
    // Without an owner or content the group stays empty, which attachToRadioGroup then reports.
    auto* holder = owner.getOwnerProcessor();
    auto* content = holder != nullptr ? holder->getScriptingContent() : nullptr;

    if (content == nullptr)
        return;

    for (int i = 0; i < content->getNumComponents(); ++i)
    {
        auto* c = content->getComponentAt (i);

        if (c == nullptr || api_wrapper::toIntSaturating (c->getPropertyValue ("radioGroup")) != groupNumber)
            continue;

        // The size before the add is the index this button is about to get: if the second match is
        // on, the size is 1 and so is the index. With several buttons on, the last one wins.
        if ((bool) c->getValue())
            currentIndex = buttons.size();

        buttons.add (c);
        c->setValueListener (&owner);
    }
}

// Gives -1 for a value that is not a component and for a component outside the group.
int ScriptBroadcaster::RadioGroupListener::indexOf (const juce::var& button) const
{
    auto* sc = dynamic_cast<ScriptComponent*> (button.getObject());

    for (int i = 0; i < buttons.size(); ++i)
        if (sc != nullptr && buttons.getReference (i).get() == sc)
            return i;

    return -1;
}

void ScriptBroadcaster::RadioGroupListener::setSelectedIndex (int newIndex)
{
    if (newIndex == currentIndex)
        return;

    // Stored before the buttons change, so a nested call with the same index, caused by a button's
    // setValue, returns at the check above.
    currentIndex = newIndex;

    // Every living button is written, which switches the previous one off. An index that matches
    // no button, such as -1, switches all of them off.
    for (int i = 0; i < buttons.size(); ++i)
        if (auto* b = buttons.getReference (i).get())
            b->setValue (i == newIndex);
}

// Reads the selection back from the buttons by the constructor's rule: with buttons 0 and 2 on,
// the result is 2, and with none on it is -1.
void ScriptBroadcaster::RadioGroupListener::updateIndexFromButtons()
{
    currentIndex = -1;

    for (int i = 0; i < buttons.size(); ++i)
        if (auto* b = buttons.getReference (i).get(); b != nullptr && (bool) b->getValue())
            currentIndex = i;
}

juce::Result ScriptBroadcaster::RadioGroupListener::callItem (TargetBase* target)
{
    // A button's value can change without setSelectedIndex, so the stored index is refreshed
    // before it is sent.
    updateIndexFromButtons();

    // With no button on there is no index to report and the target is left alone.
    if (currentIndex == -1)
        return juce::Result::ok();

    return target->callSync ({ currentIndex });
}

juce::Array<juce::var> ScriptBroadcaster::RadioGroupListener::createChildArray() const
{
    return toVarList (buttons);
}

//==============================================================================
ScriptBroadcaster::ComponentVisibilityListener::VisibilityWatcher::VisibilityWatcher (ScriptBroadcaster& owner, ScriptComponent& c)
    : component (&c), broadcaster (&owner), componentTree (c.getPropertyValueTree())
{
    // A component is hidden when a parent is, so the watcher listens at the top of the tree, where
    // changes to all ancestors arrive. The top is looked up once, at construction.
    auto root = componentTree;

    while (root.getParent().isValid())
        root = root.getParent();

    static const juce::Identifier visible ("visible");

    listener.setCallback (root, { visible }, valuetree::AsyncMode::Synchronously, [this] (juce::ValueTree changed, juce::Identifier)
    {
        // Passes changes of the component itself and of its ancestors. If a panel holds a knob,
        // hiding the panel concerns the knob's watcher, while hiding another knob beside it does
        // not.
        if (! (changed == componentTree || componentTree.isAChildOf (changed)))
            return;

        if (auto* b = broadcaster.get())
            b->sendAsyncMessage (juce::var (getMessage()));
    });
}

// The effective visibility: the component and each parent of type "Component" must be visible. A
// component that is on inside a hidden panel gives false.
bool ScriptBroadcaster::ComponentVisibilityListener::VisibilityWatcher::isVisible() const
{
    static const juce::Identifier componentType ("Component"), visible ("visible");
    bool isShown = true;

    // The trees are read under the component's property lock while it lives.
    auto* sc = component.get();
    // Optional, because the lock belongs to the component: when that is gone there is no lock to
    // take, yet the tree can still be read through the watcher's own handle.
    std::optional<ReadWriteSpinLock::ScopedReadLock> sl;

    if (sc != nullptr)
        sl.emplace (sc->getPropertyLock());

    // Ends at the first node of another type, so the content's root does not count. A node without
    // the property counts as visible.
    for (auto t = componentTree; t.isValid() && t.hasType (componentType); t = t.getParent())
        isShown = isShown && (bool) t.getProperty (visible, true);

    return isShown;
}

juce::Array<juce::var> ScriptBroadcaster::ComponentVisibilityListener::VisibilityWatcher::getMessage() const
{
    auto* sc = component.get();
    // The first value is the component's name, not the component; it is void once the component is
    // gone, but the message keeps its two entries.
    return { sc != nullptr ? juce::var (sc->getName().toString()) : juce::var(), isVisible() };
}

ScriptBroadcaster::ComponentVisibilityListener::ComponentVisibilityListener (ScriptBroadcaster& owner,
                                                                             const juce::Array<ScriptComponent*>& found,
                                                                             const Metadata& m)
    : ListenerBase (m)
{
    // One watcher per component, so the call index of getInitialArgs is also the component's
    // position.
    for (auto* sc : found)
        watchers.add (new VisibilityWatcher (owner, *sc));
}

juce::Array<juce::var> ScriptBroadcaster::ComponentVisibilityListener::getInitialArgs (int callIndex) const
{
    if (auto* w = watchers[callIndex])
        return w->getMessage();

    return {};
}

// Unlike the value source, this one sends a message for each watcher, even when its component no
// longer exists.
juce::Result ScriptBroadcaster::ComponentVisibilityListener::callItem (TargetBase* target)
{
    juce::Array<juce::Array<juce::var>> messages;

    for (auto* w : watchers)
        messages.add (w->getMessage());

    return replayInto (*target, messages);
}

juce::Array<juce::var> ScriptBroadcaster::ComponentVisibilityListener::createChildArray() const
{
    juce::Array<juce::var> list;

    for (auto* w : watchers)
        if (auto* sc = w->component.get())
            list.add (juce::var (sc));

    return list;
}

//==============================================================================
ScriptBroadcaster::ComponentPropertyListener::PropertyWatcher::PropertyWatcher (ScriptBroadcaster& owner, ScriptComponent& c,
                                                                                const juce::Array<juce::Identifier>& ids)
    : component (&c), broadcaster (&owner)
{
    // Fires once for every listed property at once (synchronous mode), then per change.
    listener.setCallback (c.getPropertyValueTree(), ids, valuetree::AsyncMode::Synchronously, [this] (juce::Identifier id, juce::var value)
    {
        // Both ends are looked up at each change, as the component or the broadcaster may have
        // gone since the watcher was made.
        auto* sc = component.get();
        auto* b = broadcaster.get();

        if (sc == nullptr || b == nullptr)
            return;

        // The tree can report a property without a value, for instance after it was removed; the
        // component is then asked, so that the message carries what it reports for that property.
        if (value.isVoid() || value.isUndefined())
            value = sc->getPropertyValue (id);

        b->sendMessageInternal (juce::var (juce::Array<juce::var> { juce::var (sc), id.toString(), value }), false);
    });
}

ScriptBroadcaster::ComponentPropertyListener::ComponentPropertyListener (ScriptBroadcaster& owner, const juce::Array<ScriptComponent*>& found,
                                                                         const juce::Array<juce::Identifier>& ids, const Metadata& m)
    : ListenerBase (m), propertyIds (ids)
{
    // Keeps the first id that one of the components does not know. The constructor just records
    // it, and attachToComponentProperties reports it once the source has been added.
    for (auto* sc : found)
        for (const auto& id : ids)
            if (missingPropertyId.isEmpty() && sc->getIndexForId (id) < 0)
                missingPropertyId = id.toString();

    for (auto* sc : found)
        watchers.add (new PropertyWatcher (owner, *sc, ids));
}

// Calls are numbered component by component. With two properties, call 5 belongs to component 5 /
// 2 = 2 and property 5 % 2 = 1. The empty check comes first because the number of properties is
// the divisor.
juce::Array<juce::var> ScriptBroadcaster::ComponentPropertyListener::getInitialArgs (int callIndex) const
{
    if (propertyIds.isEmpty())
        return {};

    auto* w = watchers[callIndex / propertyIds.size()];
    auto* sc = w != nullptr ? w->component.get() : nullptr;

    if (sc == nullptr)
        return {};

    const auto& id = propertyIds.getReference (callIndex % propertyIds.size());
    return { juce::var (sc), id.toString(), sc->getPropertyValue (id) };
}

juce::Result ScriptBroadcaster::ComponentPropertyListener::callItem (TargetBase* target)
{
    juce::Array<juce::Array<juce::var>> messages;

    // Takes the current values of all component and property pairs before the first target call;
    // pairs whose component is gone are skipped.
    for (int i = 0; i < getNumInitialCalls(); ++i)
        if (auto args = getInitialArgs (i); ! args.isEmpty())
            messages.add (args);

    return replayInto (*target, messages);
}

juce::Array<juce::var> ScriptBroadcaster::ComponentPropertyListener::createChildArray() const
{
    juce::StringArray names;

    for (const auto& id : propertyIds)
        names.add (id.toString());

    juce::Array<juce::var> children;

    for (auto* w : watchers)
    {
        auto* o = new juce::DynamicObject();
        // An entry is made even when the component is gone, and then holds a null object.
        o->setProperty ("component", juce::var (w->component.get()));
        o->setProperty ("properties", stringArrayToVar (names));
        children.add (juce::var (o));
    }

    return children;
}

//==============================================================================
ScriptBroadcaster::InterfaceSizeListener::InterfaceSizeListener (ScriptBroadcaster& owner, ScriptingApi::Content* c, const Metadata& m)
    : ListenerBase (m), broadcaster (&owner), content (c)
{
    // Without content nothing is registered and no size is ever stored, so callItem has nothing to
    // send.
    if (c == nullptr)
        return;

    c->interfaceSizeBroadcaster.addListener (*this, [] (InterfaceSizeListener& l, int width, int height)
    {
        const juce::Array<juce::var> size { width, height };

        {
            // The block ends the lock before the message goes out: the spin lock covers the
            // assignment alone, not the work of sending.
            const juce::SpinLock::ScopedLockType sl (l.sizeLock);
            l.lastSize = size;
        }

        if (auto* b = l.broadcaster.get())
            b->sendAsyncMessage (juce::var (size));
    });
}

ScriptBroadcaster::InterfaceSizeListener::~InterfaceSizeListener()
{
    // The content's broadcaster refers to this listener, so the link must be cut here; if the
    // content went first, there is nothing to cut.
    if (auto* c = content.get())
        c->interfaceSizeBroadcaster.removeListener (*this);
}

juce::Array<juce::var> ScriptBroadcaster::InterfaceSizeListener::getInitialArgs (int) const
{
    // Asks the content directly, so a size is available even before the first change was reported.
    if (auto* c = content.get())
        return { c->getContentWidth(), c->getContentHeight() };

    return {};
}

juce::Array<juce::var> ScriptBroadcaster::InterfaceSizeListener::getLastSize() const
{
    const juce::SpinLock::ScopedLockType sl (sizeLock);
    return lastSize;
}

// Sends the size of the last reported change. Until there has been one, the stored list is empty
// and the target is not called.
juce::Result ScriptBroadcaster::InterfaceSizeListener::callItem (TargetBase* target)
{
    const auto size = getLastSize();
    return size.isEmpty() ? juce::Result::ok() : target->callSync (size);
}

//==============================================================================
ScriptBroadcaster::MouseEventListener::MouseEventListener (ScriptBroadcaster& owner, const juce::Array<ScriptComponent*>& found,
                                                           int level, const Metadata& m)
    : ListenerBase (m)
{
    for (auto* sc : found)
    {
        components.add (sc);

        MouseListenerRegistration r;
        // The component reports to the broadcaster itself; this source merely remembers which
        // components were attached.
        r.listener = &owner;
        r.level = level;
        sc->addMouseListener (r);
    }
}

juce::Array<juce::var> ScriptBroadcaster::MouseEventListener::createChildArray() const
{
    return toVarList (components);
}

//==============================================================================
ScriptBroadcaster::ContextMenuListener::ContextMenuListener (ScriptBroadcaster& b, const juce::Array<ScriptComponent*>& found,
                                                             const juce::var& stateFunction, const juce::StringArray& items,
                                                             bool useLeftClick, const Metadata& m)
    : ListenerBase (m),
      itemCount (items.size()),
      itemList (items),
      owner (&b),
      menuStateFunction (b.getOwnerProcessor(), &b, stateFunction, 2)
{
    menuStateFunction.holdStrongReference();
    // The broadcaster holds this source: a strong `this` would keep both alive for ever.
    menuStateFunction.setThisObjectFromPointer (&b);

    // The functions below are stored with the components and can be called after the broadcaster
    // is gone. They then find no menu and answer unticked, disabled, empty text and no items.
    juce::WeakReference<ScriptBroadcaster> weakOwner (&b);

    // The menu asks the broadcaster's first context-menu source, whichever source made it.
    auto firstMenu = [weakOwner]() -> std::shared_ptr<ContextMenuListener>
    {
        auto* o = weakOwner.get();
        return o != nullptr ? o->getFirstSourceOfType<ContextMenuListener>() : nullptr;
    };

    for (auto* sc : found)
    {
        components.add (sc);
        // Takes away what this broadcaster had registered before, so attaching it twice does not
        // leave two registrations on one component.
        sc->removeMouseListener (&b);

        MouseListenerRegistration r;
        r.listener = &b;
        r.level = MouseListenerRegistration::contextMenu;
        // The shared pointer keeps the menu source alive until the answer is given, even if it is
        // removed meanwhile.
        r.tickFunction = [firstMenu] (int i) { auto menu = firstMenu(); return juce::var (menu != nullptr && menu->isTicked (i)); };
        r.enabledFunction = [firstMenu] (int i) { auto menu = firstMenu(); return juce::var (menu != nullptr && menu->isEnabled (i)); };
        r.itemTextFunction = [firstMenu] (int i) { auto menu = firstMenu(); return juce::var (menu != nullptr ? menu->getItemText (i) : juce::String()); };
        r.itemListFunction = [firstMenu] { auto menu = firstMenu(); return menu != nullptr ? menu->itemList : juce::StringArray(); };
        r.popupModifiers = useLeftClick ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys::rightButtonModifier;
        r.delayMs = 60;
        sc->addMouseListener (r);
    }

    // Fills the state arrays before the first menu is opened; the functions above read these
    // arrays and never run the script.
    refreshState();
}

// Components can outlive this source, so the registration is withdrawn from each one still alive.
// This needs the broadcaster as the key; without it there is nothing to look up.
ScriptBroadcaster::ContextMenuListener::~ContextMenuListener()
{
    auto* b = owner.get();

    for (auto& c : components)
        if (auto* sc = c.get(); sc != nullptr && b != nullptr)
            sc->removeMouseListener (b);
}

// Asks the script's state function three times per item, so a menu of 4 items makes 12 calls. The
// answers go into local arrays, because script code must not run while the spin lock is held.
void ScriptBroadcaster::ContextMenuListener::refreshState()
{
    juce::Array<bool> active, enabled;
    juce::StringArray texts;

    for (int i = 0; i < itemCount; ++i)
    {
        auto ask = [this, i] (const char* state) -> juce::var
        {
            // When the function cannot be called or fails, the void result reads as false for the
            // two flags and as empty text.
            if (! menuStateFunction.canCallNow())
                return {};

            // Two arguments, matching the count given to the callback holder in the constructor:
            // the name of the state and the zero-based item index.
            const juce::var args[] = { juce::String (state), i };
            juce::var result;

            if (menuStateFunction.callSync (args, 2, &result).failed())
                return {};

            return result;
        };

        active.add ((bool) ask ("active"));
        enabled.add ((bool) ask ("enabled"));
        texts.add (ask ("text").toString());
    }

    // Swapping keeps the locked part short and shows readers either the old arrays or the new
    // ones. The lock was declared last and is released first, so the old contents are freed
    // outside it.
    const juce::SpinLock::ScopedLockType sl (stateLock);
    activeStates.swapWith (active);
    enabledStates.swapWith (enabled);
    itemTexts.swapWith (texts);
}

bool ScriptBroadcaster::ContextMenuListener::isTicked (int itemIndex) const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    // An index outside the array gives false, as juce::Array returns a default value there.
    return activeStates[itemIndex];
}

bool ScriptBroadcaster::ContextMenuListener::isEnabled (int itemIndex) const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return enabledStates[itemIndex];
}

juce::String ScriptBroadcaster::ContextMenuListener::getItemText (int itemIndex) const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return itemTexts[itemIndex];
}

//==============================================================================
// Attaching the interface sources

void ScriptBroadcaster::attachToComponentValue (juce::var componentIds, juce::var metadataValue)
{
    // The constructor already connects the components and lets them report their values, before
    // the source is in the list.
    auto* source = new ComponentValueListener (*this, findComponents (componentIds), Metadata (metadataValue, false));
    addSource (source);

    // A wrong argument count is reported, but the source is kept and initialised all the same.
    if (getNumArguments() != 2)
        reportItemError (source, "If you want to attach a broadcaster to value events, it needs two parameters (component, value)");

    initialiseItem (source);
}

void ScriptBroadcaster::attachToRadioGroup (juce::var radioGroupIndex, juce::var metadataValue)
{
    const auto group = api_wrapper::toIntSaturating (radioGroupIndex);

    if (group == 0)
        reportScriptError ("illegal radio group index " + juce::String (group));

    auto* source = new RadioGroupListener (*this, group, Metadata (metadataValue, false));

    if (source->buttons.isEmpty())
        reportScriptError ("No buttons with radio group " + juce::String (group) + " found");

    // With no button on, the broadcaster's first default value serves as the index. It is written
    // straight to the field, so no button is switched.
    if (source->currentIndex == -1 && ! defaultValues.isEmpty() && ! defaultValues[0].isVoid() && ! defaultValues[0].isUndefined())
        source->currentIndex = api_wrapper::toIntSaturating (defaultValues[0]);

    addSource (source);
    initialiseItem (source);
}

void ScriptBroadcaster::attachToComponentVisibility (juce::var componentIds, juce::var metadataValue)
{
    auto* source = new ComponentVisibilityListener (*this, findComponents (componentIds), Metadata (metadataValue, false));
    addSource (source);

    // The first argument is an id here, because the watcher sends the component's name and not the
    // component.
    if (getNumArguments() != 2)
        reportItemError (source, "If you want to attach a broadcaster to visibility events, it needs two parameters (id, isVisible)");

    initialiseItem (source);
}

void ScriptBroadcaster::attachToComponentProperties (juce::var componentIds, juce::var propertyIdList, juce::var metadataValue)
{
    if (getNumArguments() != 3)
        reportScriptError ("If you want to attach a broadcaster to property events, it needs three parameters (component, propertyId, value)");

    auto ids = getIdListFromVar (propertyIdList);

    if (ids.size() > maxListSize)
    {
        reportScriptError ("at most " + juce::String (maxListSize) + " properties can be watched at once; the rest is left out");
        // The second argument is a count, not an end index; it reaches past the end and JUCE cuts
        // it off there.
        ids.removeRange (maxListSize, ids.size());
    }

    // The watchers send the current property values while they are built, which is why no
    // initialiseItem follows as it does for the other sources.
    auto* source = new ComponentPropertyListener (*this, findComponents (componentIds), ids, Metadata (metadataValue, false));
    addSource (source);

    if (source->missingPropertyId.isNotEmpty())
        reportItemError (source, "Illegal property id: " + source->missingPropertyId);
}

void ScriptBroadcaster::attachToInterfaceSize (juce::var metadataValue)
{
    auto* holder = getOwnerProcessor();
    // A missing owner is passed on as null content, which the constructor accepts.
    auto* source = new InterfaceSizeListener (*this, holder != nullptr ? holder->getScriptingContent() : nullptr,
                                              Metadata (metadataValue, false));
    addSource (source);

    if (getNumArguments() != 2)
        reportItemError (source, "If you want to attach a broadcaster to the interface size, it needs two parameters (width, height)");

    initialiseItem (source);
}

void ScriptBroadcaster::attachToComponentMouseEvents (juce::var componentIds, juce::var callbackLevel, juce::var metadataValue)
{
    if (getNumArguments() != 2)
        reportScriptError ("If you want to attach a broadcaster to mouse events, it needs two parameters (component, event)");

    const auto levelName = callbackLevel.toString();
    const auto level = getMouseCallbackLevel (levelName);

    // A negative level means the name is unknown; the message quotes the name as the script wrote
    // it.
    if (level < 0)
        reportScriptError ("illegal callback level: " + levelName);

    // Consecutive events of one kind may carry equal values: each must still be sent.
    forceSend = true;

    auto* source = new MouseEventListener (*this, findComponents (componentIds), level, Metadata (metadataValue, false));
    addSource (source);
    initialiseItem (source);
}

void ScriptBroadcaster::attachToContextMenu (juce::var componentIds, juce::var stateFunction, juce::var items,
                                             juce::var metadataValue, juce::var useLeftClick)
{
    if (getNumArguments() != 2)
        reportScriptError ("If you want to attach a broadcaster to context menu events, it needs to parameters (component, menuItemIndex)");

    juce::StringArray itemTexts;

    // A single string makes a menu of one item. A value that is neither a string nor an array
    // leaves the list empty, and the state function is then never asked.
    if (items.isString())
        itemTexts.add (items.toString());
    else if (auto* list = items.getArray())
        for (const auto& e : *list)
            itemTexts.add (e.toString());

    if (itemTexts.size() > maxListSize)
    {
        reportScriptError ("a context menu holds at most " + juce::String (maxListSize) + " items; the rest is left out");
        itemTexts.removeRange (maxListSize, itemTexts.size());
    }

    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (stateFunction.getObject()) == nullptr)
        reportScriptError ("attachToContextMenu: the state function is not a function; the items are unticked, disabled and without text");

    enableQueue = true;

    // The constructor runs the state function for every item, so script code is executed before
    // the source is added.
    auto* source = new ContextMenuListener (*this, findComponents (componentIds), stateFunction, itemTexts, (bool) useLeftClick,
                                            Metadata (metadataValue, false));
    addSource (source);
    initialiseItem (source);
}

void ScriptBroadcaster::refreshContextMenuState()
{
    // Works on a copy of the list, since the state functions are script code and may attach or
    // remove sources during the loop. The removed flag skips those taken out in the meantime.
    for (const auto& source : copySourceList())
        if (auto* menu = dynamic_cast<ContextMenuListener*> (source.get()); menu != nullptr && ! source->removed)
            menu->refreshState();
}

} // namespace quor::ScriptingObjects
