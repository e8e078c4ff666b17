/*
 * Holds the state behind one script control: properties in a tree with defaults beside it, a
 * value, and links to other controls, modules, cables and automation slots. The constructor finds
 * the tree, fills the defaults and registers the script functions. Property changes with side
 * effects pass through handlePropertyChange, which stores through setPropertyValue; setValue
 * stores a value, hands it to linked followers and reports it to the listener, while changed asks
 * for the control callback. State shared between threads sits behind small locks, and several
 * replaced objects are moved out so that they are released after unlocking.
 */
#include "scripting/content/ScriptComponent.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/PooledIdentifier.h"
#include "scripting/processors/ScriptComponentEditNotifier.h"
#include "scripting/content/GlobalCableConnection.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/valuetree/GuardedTreeWrite.h"
#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/MainController.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting/content/KeyPressEventObject.h"
#include "scripting_base/engine/ScriptFunctions.h"
#include "scripting/look_and_feel/ScriptedLookAndFeel.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "core/main_controller/MainController.h"
#include "core/processors/Modulation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/UndoableControlEvent.h"

#include <cmath>

namespace quor
{

namespace
{
    // The order is that of the base property indexes: the constructor copies the names into
    // propertyIds, so the constant x must be the place of "x" here. There are 27 names, and the
    // ids that subclasses add follow from index 27.
    const char* const baseIdNames[ScriptComponent::numBaseProperties] = {
        "text", "visible", "enabled", "locked", "x", "y", "width", "height", "min", "max", "defaultValue",
        "tooltip", "bgColour", "itemColour", "itemColour2", "textColour", "macroControl", "saveInPreset",
        "isPluginParameter", "pluginParameterName", "isMetaParameter", "linkedTo", "automationID",
        "useUndoManager", "parentComponent", "processorId", "parameterId"
    };

    bool isPositionId (const juce::Identifier& id)
    {
        return id == pooledIdentifier (baseIdNames[ScriptComponent::x]) || id == pooledIdentifier (baseIdNames[ScriptComponent::y])
            || id == pooledIdentifier (baseIdNames[ScriptComponent::width]) || id == pooledIdentifier (baseIdNames[ScriptComponent::height]);
    }

    const juce::Identifier& radioGroupId()
    {
        static const juce::Identifier id ("radioGroup");
        return id;
    }

    /** Guards every component's link target and linked list. Readers never nest it. */
    ReadWriteSpinLock& linkGraphLock()
    {
        static ReadWriteSpinLock lock;
        return lock;
    }

    // Limits how many components may follow one target. setValue collects the followers in a stack
    // array of this size, so handlePropertyChange refuses a link once the target has 32.
    constexpr int maxLinkedComponents = 32;

    /** Levels between the tree and the root of the content's property tree (0 for the root). */
    int depthOf (juce::ValueTree tree, const juce::ValueTree& root)
    {
        // A component directly under the root gives 1 and its child 2. A tree that is not below
        // the root is counted up to its topmost parent, that one included.
        int depth = 0;

        for (; tree.isValid() && tree != root; tree = tree.getParent())
            ++depth;

        return depth;
    }

    /** Levels below the tree (0 without children); property trees are kept shallow. */
    int heightOf (const juce::ValueTree& tree)
    {
        int height = 0;

        for (const auto& child : tree)
            height = juce::jmax (height, 1 + heightOf (child));

        return height;
    }

    // The cast is not checked at run time, so it may be used only in functions that a
    // ScriptComponent registered for itself.
    ScriptComponent* self (ApiClass* o) { return static_cast<ScriptComponent*> (o); }

    /** Script values that hold a function (script, inline or native). */
    bool isFunctionValue (const juce::var& v)
    {
        return v.isMethod() || dynamic_cast<ScriptRoot::FunctionObject*> (v.getObject()) != nullptr
            || dynamic_cast<ScriptRoot::InlineFunction::Object*> (v.getObject()) != nullptr;
    }

    /** The int a script number stands for; non-finite numbers and numbers outside the
        int range are refused with a thrown script error. */
    int scriptInt (const juce::var& v)
    {
        // The range is tested before the cast, because casting a double outside the int range is
        // undefined. Fractions are cut towards zero: 12.9 gives 12 and -12.9 gives -12. The test
        // is symmetric, so -2147483648 is refused as well.
        const auto d = parser_text::toDouble (v);

        if (! std::isfinite (d) || std::abs (d) > 2147483647.0)
            throw juce::String ("value must be a finite number");

        return (int) d;
    }
}

const juce::Identifier& ScriptComponent::getTypeIdentifier()
{
    static const juce::Identifier id ("type");
    return id;
}

const juce::Identifier& ScriptComponent::getIdIdentifier()
{
    static const juce::Identifier id ("id");
    return id;
}

// The steps depend on each other: the tree must be found before the relay is made for it,
// propertyIds filled before anything indexes it, and the defaults set before the atomic mirrors
// read them. The property lock is the content's shared one, since the component's tree comes from
// the content; without a content the component makes its own.
ScriptComponent::ScriptComponent (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                                  const juce::Identifier& componentName, int newX, int newY, int numConstants)
    : ConstScriptingObject (owner, numConstants),
      name (componentName),
      content (c),
      propertyLock (c != nullptr ? c->getSharedPropertyLock() : std::make_shared<ReadWriteSpinLock>())
{
    // The weak-reference master is made now, on the creating thread: later weak references
    // taken on the message and scripting threads only copy it.
    const juce::WeakReference<ScriptComponent> firstReference (this);

    // Scripts may ask for repaints and fades on the audio thread: the broadcasters then only
    // mark their values, and the controller's pooled updater delivers them.
    if (auto* controlled = dynamic_cast<ControlledObject*> (owner))
    {
        if (auto* mc = controlled->getMainController())
        {
            repaintBroadcaster.enableLockFreeUpdate (mc->getGlobalUIUpdater());
            fadeBroadcaster.enableLockFreeUpdate (mc->getGlobalUIUpdater());
        }
    }

    if (name.isValid() && content != nullptr)
        propertyTree = content->getValueTreeForComponent (name.toString());

    // Without a name, a content or a stored entry the component works on a detached tree, so the
    // code below has a valid tree to write to.
    if (! propertyTree.isValid())
        propertyTree = juce::ValueTree ("Component");

    propertyRelay = valuetree::PropertyChangeRelay::forTree (propertyTree);
    propertyRelay->setTreeLock (propertyLock);
    styleSheetRelay = std::make_shared<valuetree::PropertyChangeRelay> (styleSheetProperties);
    styleSheetRelay->setTreeLock (propertyLock);

    for (auto* idName : baseIdNames)
        propertyIds.add (pooledIdentifier (idName));

    hidePropertyId (propertyIds[isPluginParameter]);

    // The defaults answer for what the tree does not store. x and y get none, because they are
    // written to the tree below. width and height get theirs from subclasses such as ScriptButton;
    // until then they read as void, which converts to 0.
    defaultValues.set (propertyIds[text], name.toString());
    defaultValues.set (propertyIds[visible], true);
    defaultValues.set (propertyIds[enabled], true);
    defaultValues.set (propertyIds[locked], false);
    defaultValues.set (propertyIds[min], 0.0);
    defaultValues.set (propertyIds[max], 1.0);
    defaultValues.set (propertyIds[defaultValue], 0);
    defaultValues.set (propertyIds[tooltip], "");
    // Colours are stored unsigned: 64-bit numbers with the upper 32 bits clear.
    defaultValues.set (propertyIds[bgColour], (juce::int64) 0x55FFFFFF);
    defaultValues.set (propertyIds[itemColour], (juce::int64) 0x66333333);
    defaultValues.set (propertyIds[itemColour2], (juce::int64) 0xFB111111);
    defaultValues.set (propertyIds[textColour], (juce::int64) 0xFFFFFFFF);
    defaultValues.set (propertyIds[macroControl], -1);
    defaultValues.set (propertyIds[saveInPreset], true);
    defaultValues.set (propertyIds[isPluginParameter], false);
    defaultValues.set (propertyIds[pluginParameterName], "");
    defaultValues.set (propertyIds[isMetaParameter], false);
    defaultValues.set (propertyIds[linkedTo], "");
    defaultValues.set (propertyIds[automationID], "");
    defaultValues.set (propertyIds[useUndoManager], false);
    defaultValues.set (propertyIds[parentComponent], "");
    // A single space means no module, just as an empty text does: resolveProcessorConnection trims
    // the id before testing it.
    defaultValues.set (propertyIds[processorId], " ");
    defaultValues.set (propertyIds[parameterId], "");

    // The creating call's position stays in the tree; a stored position wins. The tree may
    // be one that the widgets of a component of the same name still read.
    {
        valuetree::GuardedTreeWrite sl (*propertyLock);

        if (! propertyTree.hasProperty (propertyIds[x]))
            propertyTree.setProperty (propertyIds[x], newX, nullptr);

        if (! propertyTree.hasProperty (propertyIds[y]))
            propertyTree.setProperty (propertyIds[y], newY, nullptr);
    }

    registerBaseMethods();

    // A restored tree may already hold isPluginParameter, so its atomic copy is filled here
    // instead of waiting for the first change.
    for (auto id : { isPluginParameter, macroControl })
        updateAtomicMirrors (propertyIds[id]);
}

// The component first leaves its link target, its automation slot and its cable, which could
// otherwise still hand it values or keep it listed. Its own value is released last.
ScriptComponent::~ScriptComponent()
{
    {
        ReadWriteSpinLock::ScopedWriteLock sl (linkGraphLock());

        if (auto* target = linkedComponent.get())
            target->linkedComponents.removeAllInstancesOf (this);
    }

    // Leaves its automation slot and its cable before the component goes.
    attachToAutomationSlot (nullptr);
    // Leaves its cable before the component goes.
    std::unique_ptr<GlobalCableConnection> connection;

    {
        // The pointer is moved out under the lock and destroyed when the destructor's body ends,
        // so the connection's own destructor does not run inside the spin lock.
        const juce::SpinLock::ScopedLockType sl (cableConnectionLock);
        connection = std::move (cableConnection);
    }

    // A nested value the script gave the component goes level by level.
    ScriptValueGraph::release (value);
}

// Setting processorId to "GlobalCable" makes a connection and any other id drops it; setting
// parameterId joins the cable of that name if a connection exists. handlePropertyChange stores the
// new value before calling this, so the properties read here are up to date.
void ScriptComponent::updateGlobalCableConnection (const juce::Identifier& id, const juce::var& newValue)
{
    static const juce::String cableProcessorId ("GlobalCable");

    if (id == propertyIds[processorId])
    {
        const bool wantsCable = newValue.toString() == cableProcessorId;
        std::unique_ptr<GlobalCableConnection> removed;
        // Set only when a connection is created. Setting "GlobalCable" a second time leaves it
        // null, so the present connection is kept and not joined again.
        GlobalCableConnection* made = nullptr;

        {
            const juce::SpinLock::ScopedLockType sl (cableConnectionLock);

            if (! wantsCable)
                removed = std::move (cableConnection);
            else if (cableConnection == nullptr)
                made = (cableConnection = std::make_unique<GlobalCableConnection> (*this)).get();
        }

        // A cable named before the processor id was set is joined now, so that the order of
        // the two properties does not matter.
        if (made != nullptr)
            made->connect (getPropertyValueAt (parameterId).toString());

        return;
    }

    if (id == propertyIds[parameterId])
    {
        GlobalCableConnection* connection = nullptr;

        {
            const juce::SpinLock::ScopedLockType sl (cableConnectionLock);
            connection = cableConnection.get();
        }

        // Only the property setter replaces the connection, and it runs on this thread.
        if (connection != nullptr)
            connection->connect (newValue.toString());
    }
}

bool ScriptComponent::hasGlobalCableConnection() const
{
    const juce::SpinLock::ScopedLockType sl (cableConnectionLock);
    return cableConnection != nullptr;
}

// Returns true as soon as the component has a connection, even when that connection has no cable
// at the moment; false means there is no connection. Values that are not normal numbers, such as
// NaN, infinity or 1e-310, are sent as 0.
bool ScriptComponent::sendValueToGlobalCable (double v)
{
    GlobalCableConnection::Cable::Ptr cable;
    GlobalCableConnection* source = nullptr;

    {
        const juce::SpinLock::ScopedLockType sl (cableConnectionLock);

        if (cableConnection == nullptr)
            return false;

        source = cableConnection.get();
        cable = source->getCable();
    }

    // The source pointer is only compared by the cable, so a connection replaced meanwhile
    // does no harm; the cable stays alive through the reference.
    if (cable != nullptr)
        cable->sendValue (source, std::isnormal (v) ? v : 0.0);

    return true;
}

juce::String ScriptComponent::getGlobalCableId() const
{
    const juce::SpinLock::ScopedLockType sl (cableConnectionLock);

    if (cableConnection != nullptr)
        if (auto cable = cableConnection->getCable())
            return cable->id.toString();

    return {};
}

// Properties ======================================================================

void ScriptComponent::addPropertyId (const juce::Identifier& id, const juce::var& defaultValueForId)
{
    // The index of a property is its place in propertyIds, so subclasses must add their ids in the
    // order of their enum. An id that is already there keeps its place and only gets a new
    // default; a void default leaves the old one alone.
    propertyIds.addIfNotAlreadyThere (id);

    if (! defaultValueForId.isVoid())
    {
        ReadWriteSpinLock::ScopedWriteLock sl (*propertyLock);
        defaultValues.set (id, defaultValueForId);
    }

    updateAtomicMirrors (id);
}

// The caller must hold the property lock. It is not taken here, so that getPosition can read four
// properties under one lock. A stored value wins over the default, and an id with neither gives
// void.
juce::var ScriptComponent::readPropertyValue (const juce::Identifier& id) const
{
    if (const auto* stored = propertyTree.getPropertyPointer (id))
        return *stored;

    return defaultValues[id];
}

juce::var ScriptComponent::getPropertyValue (const juce::Identifier& id) const
{
    ReadWriteSpinLock::ScopedReadLock sl (*propertyLock);
    return readPropertyValue (id);
}

bool ScriptComponent::hasStoredProperty (const juce::Identifier& id) const
{
    ReadWriteSpinLock::ScopedReadLock sl (*propertyLock);
    return propertyTree.hasProperty (id);
}

juce::var ScriptComponent::getDefaultValueFor (const juce::Identifier& id) const
{
    ReadWriteSpinLock::ScopedReadLock sl (*propertyLock);
    return defaultValues[id];
}

// An index outside the list is ignored. The inner block ends the write lock before the mirror
// update, which takes the read side of the same lock through getPropertyValue.
void ScriptComponent::setDefaultValue (int index, const juce::var& newDefault)
{
    if (juce::isPositiveAndBelow (index, propertyIds.size()))
    {
        {
            ReadWriteSpinLock::ScopedWriteLock sl (*propertyLock);
            defaultValues.set (propertyIds[index], newDefault);
        }

        updateAtomicMirrors (propertyIds[index]);
    }
}

// Stores a property without the side effects of handlePropertyChange. An unknown id arrives here
// as index -1 from indexOf and is ignored like any index out of range.
void ScriptComponent::setPropertyValue (int index, const juce::var& newValue, juce::NotificationType notification)
{
    const auto id = juce::isPositiveAndBelow (index, propertyIds.size()) ? propertyIds[index] : juce::Identifier();

    if (id.isNull() || ! propertyTree.isValid())
        return;

    {
        // The write side is held for the store; the listeners that take part are told once it
        // is let go (valuetree::GuardedTreeWrite), one change per write so each sees its value.
        valuetree::GuardedTreeWrite sl (*propertyLock);
        // A value equal to the default is not kept in the tree: enabled has the default true, so
        // storing true removes the entry and storing false writes it. Position and size are
        // exempt, and prepareStyleSheetLookAndFeel switches the removal off.
        const auto defaultForId = defaultValues[id];

        // A default may be a script's text (a component's name is its default text).
        if (removePropertyIfDefault.load() && parser_text::equals (newValue, defaultForId) && ! isPositionId (id))
        {
            propertyTree.removeProperty (id, nullptr);

            if (notification != juce::dontSendNotification)
                sendPropertyChangeMessage (id);
        }
        else
        {
            // JUCE has no silent in-place set: a held value stored again without notification
            // still tells the listeners when it differs (an unchanged value tells nobody).
            propertyTree.setProperty (id, newValue, nullptr);
        }
    }

    updateAtomicMirrors (id);
}

// Writes the value as given, even when it equals the default, and leaves the atomic mirrors alone.
// The index is not checked, so callers pass property constants.
void ScriptComponent::setTreeProperty (int index, const juce::var& newValue)
{
    valuetree::GuardedTreeWrite sl (*propertyLock);
    propertyTree.setProperty (propertyIds[index], newValue, nullptr);
}

void ScriptComponent::sendPropertyChangeMessage (const juce::Identifier& id)
{
    valuetree::GuardedTreeWrite sl (*propertyLock);
    propertyTree.sendPropertyChangeMessage (id);
}

// The value is read back through getPropertyValue, so a property that was just removed yields its
// default, and callers release the write side first. A radio group of 3.7 becomes 3, NaN becomes 0
// and 5e9 is limited to 1000000000.
void ScriptComponent::updateAtomicMirrors (const juce::Identifier& id)
{
    if (id == propertyIds[isPluginParameter])
        pluginParameterFlag.store ((bool) getPropertyValue (id));
    else if (id == radioGroupId())
    {
        const auto d = parser_text::toDouble (getPropertyValue (id));
        radioGroupValue.store (std::isfinite (d) ? (int) juce::jlimit (-1.0e9, 1.0e9, d) : 0);
    }
}

// Runs the side effect of a property and stores it. The branches for processorId, parameterId,
// automationID and visible store the value themselves and return, since their work depends on the
// order; macroControl, linkedTo, an accepted parentComponent and plain properties reach the store
// at the end. ScriptButton and ScriptComboBox do their own work first and then call this.
void ScriptComponent::handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                                            juce::NotificationType notification)
{
    if (newValue.isObject())
        raiseScriptError ("You must specify the unique component name, not the object itself");

    if (id == propertyIds[macroControl])
    {
        const auto options = getPropertyOptions (id);
        const auto position = options.indexOf (newValue.toString());
        // The options start with "No MacroControl", so "Macro 3" at position 3 becomes index 2 and
        // "No MacroControl" becomes -1. A text that is not in the list gives -2.
        connectedMacroIndex.store (position >= 0 ? position - 1 : -2);
    }
    else if (id == propertyIds[linkedTo])
    {
        const auto targetName = newValue.toString();
        ScriptComponent* target = nullptr;
        bool chainTooLong = false;

        {
            // The write side is held from leaving the old target to joining the new one, so
            // setValue on another thread sees either the old link or the new one, and no second
            // relink can slip in between the checks and the store.
            ReadWriteSpinLock::ScopedWriteLock sl (linkGraphLock());

            if (auto* old = linkedComponent.get())
                old->linkedComponents.removeAllInstancesOf (this);

            // Cleared before the checks: the walk below then ends at this component if it gets
            // here, and a refused target leaves the component unlinked.
            linkedComponent = nullptr;

            if (targetName.isNotEmpty() && content != nullptr)
            {
                target = content->getComponentWithName (targetName);

                // A link that leads back here would pass values around for ever.
                for (auto* t = target; t != nullptr; t = t->linkedComponent.get())
                    if (t == this)
                        target = nullptr;

                if (target != nullptr && target->linkedComponents.size() >= maxLinkedComponents)
                    target = nullptr;

                if (target != nullptr && getLinkChainLengthWith (*target) > maxLinkChainLength)
                {
                    chainTooLong = true;
                    target = nullptr;
                }

                if (target != nullptr)
                {
                    linkedComponent = target;
                    target->linkedComponents.addIfNotAlreadyThere (this);
                }
            }
        }

        // Errors are raised only now, when the link lock is free again.
        if (chainTooLong)
            raiseScriptError ("linkedTo: the chain of linked components would be too long (at most "
                              + juce::String (maxLinkChainLength) + " links)");
        else if (target == nullptr && targetName.isNotEmpty())
            raiseScriptError ("Component with name " + targetName + " wasn't found");

        applyLink();

        if (target != nullptr)
            setValue (target->getValue());
    }
    else if (id == propertyIds[parentComponent])
    {
        // A refused parent leaves the function before the store, so the property does not name a
        // parent the tree does not have.
        if (! reparent (newValue.toString()))
            return;
    }
    else if (id == propertyIds[processorId] || id == propertyIds[parameterId])
    {
        // Stored first: a new connection reads "parameterId".
        setPropertyValue (propertyIds.indexOf (id), newValue, notification);
        updateGlobalCableConnection (id, newValue);

        // Both properties are read whichever changed, so their order does not matter; the
        // control then shows the module's value.
        resolveProcessorConnection();

        if (getProcessorConnection().isConnected())
            updateValueFromProcessorConnection();

        return;
    }
    else if (id == propertyIds[automationID])
    {
        setPropertyValue (propertyIds.indexOf (id), newValue, notification);
        resolveCustomAutomationSlot();
        return;
    }
    else if (id == propertyIds[visible])
    {
        // The old state is read before the store, so that setting the same visibility again does
        // not count as a repaint request.
        const bool wasVisible = (bool) getPropertyValue (id);
        setPropertyValue (propertyIds.indexOf (id), newValue, notification);

        if (wasVisible != (bool) newValue)
            numRepaintRequests.fetch_add (1);

        return;
    }

    setPropertyValue (propertyIds.indexOf (id), newValue, notification);
}

// Moves the property tree under the named component, or under the content root for an empty name.
// Returns false, with nothing moved, when the parent is missing, lies inside this component or
// would nest too deep. The depth check adds the parent's depth, 1 for this component and the
// levels below it: a parent at depth 2 and a component with one level of children give 4.
bool ScriptComponent::reparent (const juce::String& parentName)
{
    if (content == nullptr || ! propertyTree.isValid())
        return false;

    auto newParent = content->getContentProperties();

    if (parentName.isNotEmpty())
    {
        newParent = content->getValueTreeForComponent (parentName);

        if (! newParent.isValid())
        {
            raiseScriptError ("parentComponent " + parentName + " can't be found");
            return false;
        }

        if (newParent == propertyTree || newParent.isAChildOf (propertyTree))
        {
            raiseScriptError (parentName + " is a child component of " + name.toString());
            return false;
        }

        // The property tree is walked recursively (restores, rebuilds): its depth stays bounded.
        if (depthOf (newParent, content->getContentProperties()) + 1 + heightOf (propertyTree) > ScriptingApi::Content::maxTreeDepth)
        {
            // A soft error: the console shows it, the script goes on with the component where it was.
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText,
                                     "parentComponent " + parentName + ": the components would nest deeper than "
                                         + juce::String (ScriptingApi::Content::maxTreeDepth) + " levels");
            return false;
        }
    }

    if (! newParent.isValid())
        return false;

    valuetree::GuardedTreeWrite sl (*propertyLock);

    // A tree that is already under the right parent is left alone and keeps its place among its
    // siblings; a moved one goes to the end of the new parent's children.
    if (propertyTree.getParent() != newParent)
    {
        auto oldParent = propertyTree.getParent();
        auto keepAlive = propertyTree;

        if (oldParent.isValid())
            oldParent.removeChild (propertyTree, nullptr);

        newParent.appendChild (propertyTree, nullptr);
    }

    return true;
}

// An entry pairs a property index with the value a linked component gets. A void value means the
// target's value is copied, as for min and max. The others are fixed, so that a follower is not
// saved in presets, is no host parameter and has no macro or module connection of its own.
juce::Array<std::pair<int, juce::var>> ScriptComponent::getLinkedPropertyDefaults() const
{
    juce::Array<std::pair<int, juce::var>> entries;
    entries.add ({ (int) min, juce::var() });
    entries.add ({ (int) max, juce::var() });
    entries.add ({ (int) saveInPreset, false });
    entries.add ({ (int) macroControl, -1 });
    entries.add ({ (int) isPluginParameter, false });
    entries.add ({ (int) pluginParameterName, "" });
    entries.add ({ (int) isMetaParameter, false });
    entries.add ({ (int) processorId, "" });
    entries.add ({ (int) parameterId, "" });
    return entries;
}

// With a target, the entries are set through setPropertiesFromObject, side effects included, and
// then hidden. Without one they are shown again, and the values a former link gave them stay.
void ScriptComponent::applyLink()
{
    const auto entries = getLinkedPropertyDefaults();

    if (auto* target = getLinkedComponent())
    {
        auto* object = new juce::DynamicObject();

        for (auto& e : entries)
            object->setProperty (propertyIds[e.first], e.second.isUndefined() || e.second.isVoid()
                                                          ? target->getPropertyValueAt (e.first) : e.second);

        setPropertiesFromObject (juce::var (object));

        for (auto& e : entries)
            hidePropertyId (propertyIds[e.first]);
    }
    else
    {
        for (auto& e : entries)
            showPropertyId (propertyIds[e.first]);

        // Showing the entries may reveal properties this type does not use, such as min and max of
        // a button; the virtual call hides those again.
        hideUnusedProperties();
    }
}

ScriptComponent* ScriptComponent::getLinkedComponent() const
{
    ReadWriteSpinLock::ScopedReadLock sl (linkGraphLock());
    return linkedComponent.get();
}

// Feeds the present value back through handlePropertyChange, so that side effects also happen for
// values that came with the tree or from a default; for a ScriptButton's filmstripImage this loads
// the image.
void ScriptComponent::initPropertyFromTreeOrDefault (int index, bool skip)
{
    if (! skip && juce::isPositiveAndBelow (index, propertyIds.size()))
        handlePropertyChange (propertyIds[index], getPropertyValueAt (index), juce::dontSendNotification);
}

// Properties are applied in the order of the component's own lists, not of the object, and names
// the component does not know are ignored. Early ids go first because they change other
// properties: a combo box's items sets max, and a max in the object has to win over it.
void ScriptComponent::setPropertiesFromObject (const juce::var& object)
{
    auto* o = object.getDynamicObject();

    if (o == nullptr)
        return;

    for (auto& id : earlyPropertyIds)
        if (o->hasProperty (id))
            handlePropertyChange (id, o->getProperty (id), juce::sendNotification);

    // A copy is walked, so a handler may change propertyIds meanwhile.
    for (auto& id : juce::Array<juce::Identifier> (propertyIds))
        if (! earlyPropertyIds.contains (id) && o->hasProperty (id))
            handlePropertyChange (id, o->getProperty (id), juce::sendNotification);
}

juce::StringArray ScriptComponent::getAllPropertyNames() const
{
    juce::StringArray names;

    for (auto& id : propertyIds)
        if (! hiddenPropertyIds.contains (id))
            names.add (id.toString());

    return names;
}

juce::StringArray ScriptComponent::getPropertyOptions (const juce::Identifier& id) const
{
    juce::StringArray options;

    if (id == propertyIds[macroControl])
    {
        // The order matters: handlePropertyChange turns the position in this list into the macro
        // index.
        options.add ("No MacroControl");

        for (int i = 1; i <= 8; ++i)
            options.add ("Macro " + juce::String (i));
    }
    else if ((id == propertyIds[parentComponent] || id == propertyIds[linkedTo]) && content != nullptr)
    {
        options.add ("");

        for (int i = 0; i < content->getNumComponents(); ++i)
        {
            auto* c = content->getComponentAt (i);

            // The walk stops at the component itself, so only components that come before it in
            // the content are offered.
            if (c == this)
                break;

            if (id == propertyIds[parentComponent] || c->getObjectName() == getObjectName())
                options.add (c->getName().toString());
        }
    }
    else if (id == propertyIds[automationID])
    {
        options.add ("");

        // The ids of the controller's custom automation slots, in slot order.
        if (auto* mc = getMainControllerOfOwner())
        {
            auto& slots = mc->getCustomAutomationSlots();

            for (int i = 0; i < slots.getNumCustomAutomationSlots(); ++i)
                if (auto slot = slots.getCustomAutomationSlot (i))
                    options.add (slot->getId());
        }
    }
    else if (id == propertyIds[processorId])
    {
        options.add ("GlobalCable");
    }

    return options;
}

juce::Rectangle<int> ScriptComponent::getPosition() const
{
    // One read for the four: a position the script is writing meanwhile is never torn
    // within one property.
    ReadWriteSpinLock::ScopedReadLock sl (*propertyLock);
    return { (int) readPropertyValue (propertyIds[x]), (int) readPropertyValue (propertyIds[y]),
             (int) readPropertyValue (propertyIds[width]), (int) readPropertyValue (propertyIds[height]) };
}

// Returns an empty text for an accepted value and the reason for a refused one, which the callers
// throw as a script error. The length is counted in UTF-8 bytes, so a letter such as é uses two.
// Whole numbers are finite by nature and need no test.
juce::String ScriptComponent::checkScriptPropertyValue (const juce::var& v)
{
    if (v.isDouble() && ! std::isfinite (parser_text::toDouble (v)))
        return "value must be a finite number";

    if (v.isArray() || v.isObject() || isFunctionValue (v) || v.isBinaryData())
        return "value must be a number, a boolean or a text";

    if (v.isString() && v.toString().getNumBytesAsUTF8() > (size_t) maxPropertyTextLength)
        return "text is longer than " + juce::String (maxPropertyTextLength) + " bytes";

    return {};
}

void ScriptComponent::setScriptProperty (const juce::String& propertyName, const juce::var& newValue)
{
    // A JUCE identifier must not be empty, so an empty name is replaced by "_", which is then
    // refused like any other unknown property.
    const juce::Identifier id (propertyName.isEmpty() ? juce::String ("_") : propertyName);

    if (! propertyIds.contains (id))
        throw juce::String ("the property doesn't exist: " + propertyName);

    const auto refusal = checkScriptPropertyValue (newValue);

    if (refusal.isNotEmpty())
        throw juce::String ("Property " + propertyName + ": " + refusal);

    auto v = newValue;

    // Sizes below 0 have no meaning; they are clamped rather than refused.
    if ((id == propertyIds[width] || id == propertyIds[height]) && parser_text::toDouble (v) < 0.0)
        v = 0;

    const bool duringInit = content != nullptr && content->isInterfaceCreationAllowed();
    handlePropertyChange (id, v, duringInit ? juce::dontSendNotification : juce::sendNotification);
}

void ScriptComponent::hideUnusedProperties()
{
    hidePropertyId (propertyIds[isPluginParameter]);
}

// Climbs the parents only while each one is visible. A visible knob in a hidden panel gives false
// with checkParents and true without.
bool ScriptComponent::isVisibleInTree (bool checkParents) const
{
    const bool v = (bool) getPropertyValueAt (visible);

    if (checkParents && v)
        if (auto* parent = getParentScriptComponent())
            return parent->isVisibleInTree (true);

    return v;
}

// Null when the parent tree is not of the type "Component", as for a detached tree. The parent's
// name is read under the lock but looked up after it is released.
ScriptComponent* ScriptComponent::getParentScriptComponent() const
{
    juce::String parentName;

    {
        ReadWriteSpinLock::ScopedReadLock sl (*propertyLock);
        const auto parent = propertyTree.getParent();

        if (content == nullptr || ! parent.hasType ("Component"))
            return nullptr;

        parentName = parent[getIdIdentifier()].toString();
    }

    return content->getComponentWithName (parentName);
}

EditableScriptComponent* ScriptComponent::getEditHandle() const
{
    if (editHandle == nullptr)
        editHandle = new ScriptComponentEditHandle (const_cast<ScriptComponent&> (*this));

    return editHandle.get();
}

void ScriptComponent::selectForEditing()
{
    if (auto* mc = getMainControllerOfOwner())
    {
        auto& notifier = mc->getScriptComponentEditNotifier();
        notifier.clearSelection (false);
        notifier.addToSelection (getEditHandle());
    }
}

// Takes a property index, as getCachedIndex gives for a name, and stores through setPropertyValue,
// so the side effects in handlePropertyChange do not run on this road.
void ScriptComponent::assign (int index, juce::var newValue)
{
    const auto refusal = checkScriptPropertyValue (newValue);

    if (refusal.isNotEmpty())
        throw juce::String (refusal);

    setPropertyValue (index, newValue, juce::dontSendNotification);
}

// -1 stands for an empty, unknown or hidden name. The properties that applyLink hides on a
// follower are therefore not found here, whereas setScriptProperty does not look at the hidden
// list.
int ScriptComponent::getCachedIndex (const juce::var& indexExpression) const
{
    const auto nameText = indexExpression.toString();

    if (nameText.isEmpty())
        return -1;

    const juce::Identifier id (nameText);
    return hiddenPropertyIds.contains (id) ? -1 : propertyIds.indexOf (id);
}

// Counts the links of the longest run of followers below this component: followers B and C, with D
// following C, give 2. The caller must hold the link lock, because the lists are read without
// taking it.
int ScriptComponent::getFollowerChainLength() const
{
    // Chains are never longer than the limit, so this recursion stays shallow.
    int longest = 0;

    for (auto& l : linkedComponents)
        if (auto* c = l.get())
            longest = juce::jmax (longest, 1 + c->getFollowerChainLength());

    return longest;
}

// Adds the links above the target, the new link and the longest run of followers below this
// component: a target with 1 link above it and a component with 2 below give 1 + 1 + 2 = 4.
// Counting stops one past the limit, which is enough to refuse the link. The caller must hold the
// link lock.
int ScriptComponent::getLinkChainLengthWith (const ScriptComponent& target) const
{
    int above = 0;

    for (auto* t = target.linkedComponent.get(); t != nullptr && above <= maxLinkChainLength; t = t->linkedComponent.get())
        ++above;

    return above + 1 + getFollowerChainLength();
}

// The script's set call asks this before anything changes, so a chain that is too long throws
// while the old link is still in place. handlePropertyChange repeats the test under the write
// side, since links may change in between. A missing target or the component itself is left to
// handlePropertyChange.
void ScriptComponent::checkLinkChainFor (const juce::String& targetName) const
{
    if (targetName.isEmpty() || content == nullptr)
        return;

    auto* target = content->getComponentWithName (targetName);

    if (target == nullptr || target == this)
        return;

    ReadWriteSpinLock::ScopedReadLock sl (linkGraphLock());

    if (getLinkChainLengthWith (*target) > maxLinkChainLength)
        throw juce::String ("linkedTo: the chain of linked components would be too long (at most "
                            + juce::String (maxLinkChainLength) + " links)");
}

// Value ===========================================================================

juce::var ScriptComponent::getValue() const
{
    ReadWriteSpinLock::ScopedReadLock sl (valueLock);
    return value;
}

// While this flag is set on a thread, a storeValue on that thread raises numCountedWrites.
// markValueKept notes the count, and wasWrittenSinceKept tells whether it has moved since. One
// flag serves all components.
const ThreadScopedFlag& ScriptComponent::getCountedWriteFlag() noexcept
{
    static const ThreadScopedFlag flag;
    return flag;
}

// While this flag is set on a thread, storeValue treats a write there as the restoring of a kept
// value and refuses it if a counted write has come since markValueKept.
const ThreadScopedFlag& ScriptComponent::getKeptValueRestoreFlag() noexcept
{
    static const ThreadScopedFlag flag;
    return flag;
}

void ScriptComponent::markValueKept()
{
    ReadWriteSpinLock::ScopedWriteLock sl (valueLock);
    countedWritesWhenKept = numCountedWrites;
}

bool ScriptComponent::wasWrittenSinceKept() const
{
    ReadWriteSpinLock::ScopedReadLock sl (valueLock);
    return numCountedWrites != countedWritesWhenKept;
}

// Returns false only when a kept value is being restored too late. If markValueKept noted a count
// of 4 and a counted write made it 5, the restore is dropped and the newer value stays; at 4 it is
// stored. The restore itself is not counted, because its flag is tested first.
bool ScriptComponent::storeValue (const juce::var& newValue)
{
    // The old value goes after the lock, level by level: a nested one only the component held
    // would otherwise be freed at once, recursively and inside the lock.
    juce::var oldValue;

    {
        // Plain values too are written under the spin lock, so a reader on another thread
        // never copies a var that is being replaced.
        ReadWriteSpinLock::ScopedWriteLock sl (valueLock);

        if (getKeptValueRestoreFlag().isSetOnThisThread())
        {
            if (numCountedWrites != countedWritesWhenKept)
                return false;
        }
        else if (getCountedWriteFlag().isSetOnThisThread())
        {
            ++numCountedWrites;
        }

        if (value.isObject() || value.isArray())
            oldValue = std::move (value);

        value = newValue;
    }

    ScriptValueGraph::release (oldValue);
    return true;
}

// Sets the value without passing it to followers or to the value listener.
void ScriptComponent::storeValueOnly (const juce::var& newValue)
{
    storeValue (newValue);
}

// Stores the value, then sets it on the followers and last reports it to this component's
// listener. No control callback runs; changed asks for that. The recursion through followers ends
// because handlePropertyChange refuses rings and chains longer than maxLinkChainLength. A refused
// restore of a kept value stops at the first step, so it does not reach followers from here
// either.
void ScriptComponent::setValue (const juce::var& newValue)
{
    if (! storeValue (newValue))
        return;

    // Collected first and called outside the lock: the read side is never nested.
    ScriptComponent* followers[maxLinkedComponents];
    int numFollowers = 0;

    {
        ReadWriteSpinLock::ScopedReadLock sl (linkGraphLock());

        for (auto& l : linkedComponents)
            if (auto* c = l.get())
                if (numFollowers < maxLinkedComponents)
                    followers[numFollowers++] = c;
    }

    for (int i = 0; i < numFollowers; ++i)
        followers[i]->setValue (newValue);

    reportValueToListener();
}

void ScriptComponent::setValueListener (WeakCallbackHolder::CallableObject* listener)
{
    const juce::SpinLock::ScopedLockType sl (valueListenerLock);
    valueListener = listener;
}

bool ScriptComponent::hasValueListener() const
{
    const juce::SpinLock::ScopedLockType sl (valueListenerLock);
    return valueListener.get() != nullptr;
}

void ScriptComponent::reportValueToListener()
{
    // A listener that sets this value again on the same thread causes no second report, which
    // could otherwise recurse without end.
    if (! hasValueListener() || reportingValue.isSetOnThisThread())
        return;

    auto* holder = getOwnerProcessor();

    if (holder != nullptr && holder->getCallingThread() == ProcessorWithScriptingContent::CallingThread::Audio)
    {
        // The listener runs script code: the audio thread only leaves the report behind.
        valueReportPending.store (true);

        if (content != nullptr)
            content->triggerPendingDelivery();

        return;
    }

    // Copied under the lock and called outside it, because the call runs script code.
    juce::WeakReference<WeakCallbackHolder::CallableObject> listener;

    {
        const juce::SpinLock::ScopedLockType sl (valueListenerLock);
        listener = valueListener;
    }

    auto* l = listener.get();

    if (l == nullptr)
        return;

    const ThreadScopedFlag::Scope reporting (reportingValue);
    // The value is read here, so the listener gets the latest one, which may be newer than the one
    // whose store led to this report.
    const juce::var args[] = { juce::var (this), getValue() };
    l->call (holder != nullptr ? holder->getCurrentScriptEngine() : nullptr, juce::var::NativeFunctionArgs (juce::var(), args, 2), nullptr);
}

// Several writes on the audio thread leave one report. The flag is cleared before reporting, so a
// write that comes during the report sets it again and is not lost.
void ScriptComponent::deliverPendingValueReport()
{
    if (valueReportPending.exchange (false))
        reportValueToListener();
}

MainController* ScriptComponent::getMainControllerOfOwner() const
{
    auto* self = dynamic_cast<Processor*> (getOwnerProcessor());
    return self != nullptr ? self->getMainController() : nullptr;
}

ScriptComponent::ProcessorConnection ScriptComponent::getProcessorConnection() const
{
    const juce::SpinLock::ScopedLockType sl (connectionLock);
    return processorConnection;
}

// Runs again when processorId or parameterId changes. The new connection is built without the lock
// and then swapped in whole, so a reader gets either the old or the new one. A module id that
// finds nothing leaves the connection without a module, and updateValueFromProcessorConnection
// then tries to resolve it again.
void ScriptComponent::resolveProcessorConnection()
{
    ProcessorConnection made;
    auto* mc = getMainControllerOfOwner();
    const auto moduleId = getPropertyValueAt (processorId).toString();
    const auto parameterName = getPropertyValueAt (parameterId).toString();

    // "GlobalCable" names the cable connection, an empty text or a single space none.
    if (mc != nullptr && moduleId.trim().isNotEmpty() && moduleId != "GlobalCable")
    {
        made.processor = findProcessorWithId (mc->getMainSynthChain(), moduleId);

        if (made.processor != nullptr && parameterName.isNotEmpty())
            made.parameterIndex = getParameterIndexForName (made.processor.get(), juce::Identifier (parameterName));

        // The module is kept with no parameter: the refused connection is not looked up again
        // at each change, and the changes go on to the later steps of the control callback.
        if (made.isConnected() && connectionLeadsBackHere (made))
        {
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText,
                                     name.toString() + ": processorId \"" + moduleId + "\" with parameterId \"" + parameterName
                                         + "\" leads back to this control; the connection is refused");
            made.parameterIndex = -1;
        }
    }

    ProcessorConnection previous;

    {
        const juce::SpinLock::ScopedLockType sl (connectionLock);
        previous = std::exchange (processorConnection, made);
    }

    // The previous reference is released here, outside the lock.
}

// Follows the connection from control to control: the parameter index of a connected script module
// names a control there, whose own connection is the next step. If this control connects to
// control 2 of another module and that one connects back here, the second step finds this
// component and returns true.
bool ScriptComponent::connectionLeadsBackHere (const ProcessorConnection& connection) const
{
    auto current = connection;

    for (int step = 0; step < maxConnectionChain; ++step)
    {
        auto* holder = dynamic_cast<ProcessorWithScriptingContent*> (current.processor.get());
        auto* content = holder != nullptr ? holder->getScriptingContent() : nullptr;

        // A module without script content has no controls to go on from, and a negative index
        // names no control, so the chain ends here.
        if (content == nullptr || current.parameterIndex < 0)
            return false;

        ScriptComponent* next = nullptr;

        {
            const ReadWriteSpinLock::ScopedReadLock sl (content->getComponentListLock());
            next = content->getComponentAt (current.parameterIndex);

            // The attribute sets the control that this one links to (as the holder does).
            if (next != nullptr)
                if (auto* linked = next->getLinkedComponent())
                    next = linked;
        }

        if (next == nullptr)
            return false;

        if (next == this)
            return true;

        current = next->getProcessorConnection();
    }

    // A longer chain is a ring that does not pass this control: the module step's guard ends it.
    return false;
}

namespace
{
    /** The parameter's current value, 0 when it is no finite normal number. */
    double readConnectedParameter (Processor& module, int index)
    {
        double v = 0.0;

        // The negative indexes are no parameters of the module: -2 is the intensity of a
        // modulation, -3 the bypassed state and -4 its opposite, so a bypassed module gives 1 for
        // -3 and 0 for -4. The caller filters out -1. With -2 a module that is no Modulation gives
        // 0.
        switch (index)
        {
            case -2:
                if (auto* m = dynamic_cast<Modulation*> (&module))
                    v = m->getIntensity();
                break;
            case -3: v = module.isBypassed() ? 1.0 : 0.0; break;
            case -4: v = module.isBypassed() ? 0.0 : 1.0; break;
            default: v = module.getAttribute (index); break;
        }

        return std::isnormal (v) ? v : 0.0;
    }
}

// A connection that could not be resolved earlier, for instance because the module did not exist
// yet, is looked up again here. Only the value is set, without a control callback; with no module
// or an index of -1 it stays as it was.
void ScriptComponent::updateValueFromProcessorConnection()
{
    auto connection = getProcessorConnection();

    if (! connection.isConnected())
    {
        resolveProcessorConnection();
        connection = getProcessorConnection();
    }

    if (auto* module = connection.processor.get(); module != nullptr && connection.parameterIndex != -1)
        setValue (readConnectedParameter (*module, connection.parameterIndex));
}

CustomAutomationData::Ptr ScriptComponent::getCustomAutomationSlot() const
{
    const juce::SpinLock::ScopedLockType sl (connectionLock);
    return customAutomationSlot;
}

void ScriptComponent::attachToAutomationSlot (CustomAutomationData::Ptr slot)
{
    CustomAutomationData::Ptr previous;

    {
        const juce::SpinLock::ScopedLockType sl (connectionLock);

        // The early return keeps the component from being registered a second time with the same
        // broadcaster.
        if (customAutomationSlot == slot)
            return;

        previous = customAutomationSlot;
        customAutomationSlot = slot;
    }

    // The listeners change outside the lock. The callback below takes the same lock through
    // getCustomAutomationSlot, and its null test drops a value that arrives after the component
    // has left its slot.
    if (previous != nullptr)
        previous->valueBroadcaster.removeListener (*this);

    // The slot's values (from the host, MIDI, macros or other controls) are shown, never
    // sent on: no control callback runs.
    if (slot != nullptr)
        slot->valueBroadcaster.addListener (*this, [] (ScriptComponent& c, int, float v)
        {
            if (c.getCustomAutomationSlot() != nullptr)
                c.setValue ((double) v);
        }, false);
}

// Reads the slot id from the property, so handlePropertyChange stores that first. A missing
// controller, an empty id and an unknown id all leave the component without a slot, so values of
// an earlier slot are no longer shown.
void ScriptComponent::resolveCustomAutomationSlot()
{
    auto* mc = getMainControllerOfOwner();
    const auto slotId = getPropertyValueAt (automationID).toString();

    if (mc == nullptr || slotId.isEmpty())
    {
        attachToAutomationSlot (nullptr);
        return;
    }

    auto& slots = mc->getCustomAutomationSlots();
    const auto index = slots.getCustomAutomationIndex (slotId);

    if (index < 0)
    {
        attachToAutomationSlot (nullptr);

        // With no slots yet the script defines them later: the dispatch looks again.
        if (slots.getNumCustomAutomationSlots() > 0)
            raiseScriptError ("Automation ID " + slotId + " wasn't found");

        return;
    }

    attachToAutomationSlot (slots.getCustomAutomationSlot (index));
}

void ScriptComponent::sendRepaintMessage()
{
    numRepaintRequests.fetch_add (1);
    repaintBroadcaster.sendMessage (juce::sendNotificationAsync, true);
    onRepaintRequest();
}

void ScriptComponent::setModulationData (ModulationPopupData::Ptr newData)
{
    {
        const juce::SpinLock::ScopedLockType sl (modulationDataLock);
        std::swap (modulationData, newData);
    }

    // newData holds the previous object now: released outside the lock.
}

ModulationPopupData::Ptr ScriptComponent::getModulationData() const
{
    const juce::SpinLock::ScopedLockType sl (modulationDataLock);
    return modulationData;
}

// Asks for one control callback. The exchange lets only the first of several calls schedule it: on
// the scripting thread it is delivered at once, from other threads it is left to the content's
// pending delivery. Before the interface is initialised the call is refused with an error and
// nothing is queued.
void ScriptComponent::changed()
{
    if (content == nullptr || ! content->isInterfaceInitialised())
    {
        raiseScriptError ("Skipping changed() callback during onInit for " + name.toString());
        return;
    }

    auto* holder = getOwnerProcessor();

    if (holder == nullptr)
        return;

    const ThreadScopedFlag::Scope deferHost (holder->getHostParameterFlags().insideChanged);

    if (! controlCallbackPending.exchange (true))
    {
        if (holder->getCallingThread() == ProcessorWithScriptingContent::CallingThread::Scripting)
            deliverPendingControlCallback();
        else
            content->triggerPendingDelivery();
    }
}

void ScriptComponent::deliverPendingControlCallback()
{
    // resetBeforeRecompile clears the flag, so a callback requested before a recompile is dropped
    // here.
    if (! controlCallbackPending.load())
        return;

    auto* holder = getOwnerProcessor();

    // The value is read at delivery: several changed() calls give one callback.
    const auto current = getValue();
    // Cleared before the callback runs, so a changed call made inside it asks for a new callback
    // instead of being swallowed.
    controlCallbackPending.store (false);

    if (holder != nullptr)
        holder->controlCallback (this, current);
}

// Accepts an inline function with exactly two parameters, or undefined to go back to having none.
// With any other argument the earlier callback and its flag stay as they are.
void ScriptComponent::setControlCallback (const juce::var& controlFunction)
{
    if (auto* inlineFunction = dynamic_cast<ScriptRoot::InlineFunction::Object*> (controlFunction.getObject()))
    {
        if (inlineFunction->getNumParameters() != 2)
        {
            raiseScriptError ("Control Callback function must have 2 parameters: component and value");
            return;
        }

        customControlCallback = controlFunction;
        hasControlCallbackFlag.store (true);
        return;
    }

    if (controlFunction.isUndefined() || controlFunction.isVoid() || controlFunction == juce::var())
    {
        customControlCallback = juce::var();
        hasControlCallbackFlag.store (false);
        return;
    }

    raiseScriptError ("Control Callback function must be a inline function");
}

juce::var ScriptComponent::getCustomControlCallback() const
{
    return customControlCallback;
}

juce::ValueTree ScriptComponent::saveToValueTree() const
{
    juce::ValueTree v ("Control");
    v.setProperty (getTypeIdentifier(), getObjectName().toString(), nullptr);
    v.setProperty (getIdIdentifier(), name.toString(), nullptr);

    const auto current = getValue();

    // Arrays and objects are saved as text with "JSON" in front, so [1, 2] becomes "JSON[1, 2]";
    // the prefix marks what has to be parsed. Other values are stored as they are.
    if (current.isObject() || current.isArray())
        v.setProperty ("value", "JSON" + juce::JSON::toString (current, true, 15), nullptr);
    else
        v.setProperty ("value", current, nullptr);

    return v;
}

void ScriptComponent::loadFromValueTree (const juce::ValueTree& controlTree)
{
    // Only a label asks for texts to be kept as texts. A state without a value passes undefined to
    // the cleaning step, and the result goes through setValue, so followers and the listener hear
    // of it.
    const bool keepStrings = getObjectName() == juce::Identifier ("ScriptLabel");
    setValue (ScriptingApi::Content::cleanControlValue (controlTree.getProperty ("value", juce::var::undefined()), keepStrings));
}

// Drops a requested callback and the look and feel but keeps the custom control callback;
// cleanScriptReferences drops that too.
void ScriptComponent::resetBeforeRecompile()
{
    controlCallbackPending.store (false);
    localLookAndFeel = juce::var();
}

void ScriptComponent::cleanScriptReferences()
{
    resetBeforeRecompile();
    customControlCallback = juce::var();
    hasControlCallbackFlag.store (false);
}

ValueToTextConverter ScriptComponent::getValueToTextConverter() const
{
    return {};
}

// Script methods ==================================================================

void ScriptComponent::setColourProperty (int colourId, const juce::var& colour)
{
    // Script colour ids 0 to 3 stand for bgColour, itemColour, itemColour2 and textColour, so 3
    // writes textColour; other ids are ignored.
    static const int colourIndexes[] = { bgColour, itemColour, itemColour2, textColour };

    if (! juce::isPositiveAndBelow (colourId, 4))
        return;

    // Stored unsigned, like every other colour path (a signed 32-bit value would be
    // negative for every opaque colour and never equal its default).
    const auto argb = getColourFromVar (colour.isDouble() ? juce::var ((juce::int64) parser_text::toDouble (colour)) : colour).getARGB();
    setTreeProperty (colourIndexes[colourId], (juce::int64) argb);
}

// The four properties are written one by one, each under its own guard. Negative sizes become 0,
// while x and y may be negative.
void ScriptComponent::setPositionProperties (int newX, int newY, int newWidth, int newHeight)
{
    setTreeProperty (x, newX);
    setTreeProperty (y, newY);
    setTreeProperty (width, juce::jmax (0, newWidth));
    setTreeProperty (height, juce::jmax (0, newHeight));
}

void ScriptComponent::setLocalLookAndFeel (const juce::var& lafObject)
{
    auto* laf = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (lafObject.getObject());

    if (laf == nullptr)
    {
        localLookAndFeel = juce::var();
        return;
    }

    if (laf->getStyleSheetCode().isNotEmpty())
        setStyleSheetClass ({});

    // The object draws this component and every component below it.
    localLookAndFeel = lafObject;

    const auto children = getChildComponentsArray();

    if (auto* list = children.getArray())
        for (const auto& child : *list)
            if (auto* c = dynamic_cast<ScriptComponent*> (child.getObject()))
                c->localLookAndFeel = lafObject;
}

// isAChildOf is true at any depth, so grandchildren are included, in the order of the content's
// list. setLocalLookAndFeel relies on this to reach the whole subtree with one loop.
juce::var ScriptComponent::getChildComponentsArray() const
{
    juce::Array<juce::var> children;

    if (content != nullptr)
        for (int i = 0; i < content->getNumComponents(); ++i)
            if (auto* c = content->getComponentAt (i))
                if (c != this && c->propertyTree.isAChildOf (propertyTree))
                    children.add (juce::var (c));

    return children;
}

juce::Rectangle<int> ScriptComponent::getGlobalBounds() const
{
    return { getGlobalPosition (x), getGlobalPosition (y), (int) getPropertyValueAt (width), (int) getPropertyValueAt (height) };
}

void ScriptComponent::addSubComponentListener (SubComponentListener* l)
{
    subComponentListeners.addIfNotAlreadyThere (l);
}

void ScriptComponent::removeSubComponentListener (SubComponentListener* l)
{
    subComponentListeners.removeAllInstancesOf (l);
}

// Only queues the event; the listeners are told later on the message thread. The child is held
// weakly, so one that is deleted before then is skipped. Several triggers may give a single
// update, which then takes the whole pending list.
void ScriptComponent::notifySubComponentChange (ScriptComponent* child, bool wasAdded)
{
    {
        const juce::ScopedLock sl (subComponentNotifier.lock);
        subComponentNotifier.pending.add ({ juce::WeakReference<ScriptComponent> (child), wasAdded });
    }

    subComponentNotifier.triggerAsyncUpdate();
}

void ScriptComponent::SubComponentNotifier::handleAsyncUpdate()
{
    juce::Array<std::pair<juce::WeakReference<ScriptComponent>, bool>> events;

    {
        // Taken out as a whole, so the lock is free while listeners run and a change they cause
        // can be queued.
        const juce::ScopedLock sl (lock);
        events.swapWith (pending);
    }

    // A listener may go while another is told: the list is walked by copy.
    const auto listeners = owner.subComponentListeners;

    for (auto& l : listeners)
    {
        for (auto& e : events)
        {
            // Both are read again for each event, because a listener's code may delete either. A
            // listener that has gone ends its own loop; a child that has gone only skips its
            // event.
            auto* listener = l.get();
            auto* child = e.first.get();

            if (listener == nullptr)
                break;

            if (child == nullptr)
                continue;

            if (e.second)
                listener->subComponentAdded (child);
            else
                listener->subComponentRemoved (child);
        }
    }
}

// Meant for x and y, which add up along the parents: a knob at x = 10 in a panel at x = 100 gives
// 110.
int ScriptComponent::getGlobalPosition (int index) const
{
    auto own = (int) getPropertyValueAt (index);

    if (auto* parent = getParentScriptComponent())
        return own + parent->getGlobalPosition (index);

    return own;
}

void ScriptComponent::setZLevelByName (const juce::String& levelName)
{
    // The level is the position in this list, from 0 for "Back" to 3 for "AlwaysOnTop". Case
    // counts, so "front" is not found.
    static const juce::StringArray names { "Back", "Default", "Front", "AlwaysOnTop" };
    const auto level = names.indexOf (levelName, false);

    if (level < 0)
        raiseScriptError ("Invalid z-Index: " + levelName);

    if (level == currentZLevel.load())
        return;

    currentZLevel = level;
    callZLevelListeners ([level] (ZLevelListener& l) { l.zLevelChanged (level); }, false);
}

void ScriptComponent::addZLevelListener (ZLevelListener* l)
{
    const juce::SpinLock::ScopedLockType sl (zLevelListenerLock);

    // Entries whose listener has died are cleared out on each addition, so the list does not keep
    // growing as listeners come and go.
    for (int i = zLevelListeners.size(); --i >= 0;)
        if (zLevelListeners.getReference (i).get() == nullptr)
            zLevelListeners.remove (i);

    if (l != nullptr && ! zLevelListeners.contains (l))
        zLevelListeners.add (l);
}

void ScriptComponent::removeZLevelListener (ZLevelListener* l)
{
    const juce::SpinLock::ScopedLockType sl (zLevelListenerLock);
    zLevelListeners.removeAllInstancesOf (l);
}

int ScriptComponent::getNumZLevelListeners() const
{
    int n = 0;
    callZLevelListeners ([&n] (ZLevelListener&) { ++n; }, false);
    return n;
}

// f runs with the spin lock held. A JUCE SpinLock cannot be taken twice by one thread, so f must
// not add, remove or count listeners of this component. With firstOnly the walk stops after the
// first live listener.
void ScriptComponent::callZLevelListeners (const std::function<void (ZLevelListener&)>& f, bool firstOnly) const
{
    // Under the lock: a wrapper removes itself (taking the lock) before it dies on the
    // message thread, so none is called half destroyed. The calls only post work.
    const juce::SpinLock::ScopedLockType sl (zLevelListenerLock);

    for (auto& l : zLevelListeners)
    {
        if (auto* p = l.get())
        {
            f (*p);

            if (firstOnly)
                return;
        }
    }
}

juce::Array<juce::KeyPress> ScriptComponent::getConsumedKeyPresses() const
{
    const juce::SpinLock::ScopedLockType sl (keyLock);
    return consumedKeyPresses;
}

// A value that is no function removes the callback. The new holder is set up completely before it
// is swapped in, so getKeyPressHolder cannot hand out a half-prepared one.
void ScriptComponent::setKeyPressCallback (const juce::var& f)
{
    std::shared_ptr<WeakCallbackHolder> h;

    if (isFunctionValue (f))
    {
        h = std::make_shared<WeakCallbackHolder> (getOwnerProcessor(), this, f, 1);
        h->holdStrongReference();
        h->setThisObjectFromPointer (this);
        h->setHighPriority (true);
    }

    {
        const juce::SpinLock::ScopedLockType sl (keyLock);
        std::swap (h, keyPressCallback);
    }

    // The old holder goes here, outside the lock.
}

// The shared pointer keeps the holder alive for the caller even if the script replaces the
// callback meanwhile.
std::shared_ptr<WeakCallbackHolder> ScriptComponent::getKeyPressHolder() const
{
    const juce::SpinLock::ScopedLockType sl (keyLock);
    return keyPressCallback;
}

bool ScriptComponent::hasKeyPressCallback() const
{
    const auto h = getKeyPressHolder();
    return h != nullptr && h->canCallNow();
}

// Returns true when the key is used up here. In mode 0 only registered keys reach the callback,
// and they are used up. Mode 1 calls it for any key and uses the key up; mode 2 calls it too but
// lets an unregistered key go on by returning false.
bool ScriptComponent::handleKeyPress (const juce::KeyPress& key)
{
    const auto h = getKeyPressHolder();

    if (h == nullptr || ! h->canCallNow())
        return false;

    const auto mode = keyCatchMode.load();
    const auto registered = getConsumedKeyPresses().contains (key);

    if (mode == 0 && ! registered)
        return false;

    h->call (KeyPressEventObject::create (key));
    return registered || mode == 1;
}

// Sends the same callback a different object: isFocusChange is true and hasFocus stands in place
// of the key fields, so a script can tell the two apart by isFocusChange.
void ScriptComponent::handleFocusChange (bool hasFocus)
{
    const auto h = getKeyPressHolder();

    if (h == nullptr || ! h->canCallNow())
        return;

    auto* event = new juce::DynamicObject();
    event->setProperty ("isFocusChange", true);
    event->setProperty ("hasFocus", hasFocus);
    const juce::var arg (event);

    auto* holder = getOwnerProcessor();

    if (holder == nullptr)
        return;

    // Synchronous only while no script runs: the scripting thread may be inside this
    // engine, and two threads never run one engine. Busy: the call is queued instead.
    const juce::ScopedTryLock sl (holder->getScriptLock());

    if (! sl.isLocked())
    {
        h->call (arg);
        return;
    }

    // A script error of the focus callback is dropped.
    h->callSync (&arg, 1);
}

void ScriptComponent::setConsumedKeyPresses (const juce::var& keys)
{
    // Set even when no key below can be read: what counts for the script's setKeyPressCallback is
    // that this method was called first.
    keysRegistered = true;
    juce::Array<juce::KeyPress> keyList;
    auto mode = keyCatchMode.load();

    if (auto* array = keys.getArray())
    {
        // An array selects mode 0, registered keys only. Entries that cannot be read as a key are
        // left out without an error.
        mode = 0;

        for (auto& k : *array)
        {
            auto r = juce::Result::ok();
            const auto press = getKeyPressFromVar (k, &r);

            if (r.wasOk())
                keyList.add (press);
        }
    }
    else
    {
        // The text "all" gives mode 1 and "all_nonexclusive" mode 2, both with an empty key list.
        // Anything else is tried as a single key; if it cannot be read, the mode stays as it was
        // and the list becomes empty.
        const auto text = keys.toString();

        if (text == "all")
            mode = 1;
        else if (text == "all_nonexclusive")
            mode = 2;
        else
        {
            auto r = juce::Result::ok();
            const auto press = getKeyPressFromVar (keys, &r);

            if (r.wasOk())
            {
                mode = 0;
                keyList.add (press);
            }
        }
    }

    {
        const juce::SpinLock::ScopedLockType sl (keyLock);
        consumedKeyPresses.swapWith (keyList);
    }

    keyCatchMode = mode;
}

// A state has the bit of its place in the list, so ":hover:active" gives 8 + 16 = 24. The states
// given replace the earlier ones, and a text without known names clears them all. The loop's 9
// must match the length of the list.
void ScriptComponent::setStyleSheetPseudoState (const juce::String& states)
{
    static const char* names[] = { ":first-child", ":last-child", ":root", ":hover", ":active",
                                   ":focus", ":disabled", ":hidden", ":checked" };
    int flags = 0;

    for (int i = 0; i < 9; ++i)
        if (states.contains (names[i]))
            flags |= 1 << i;

    pseudoStateFlags = flags;
    numRepaintRequests.fetch_add (1);
    repaintBroadcaster.sendMessage (juce::sendNotificationAsync, true);
}

void ScriptComponent::ensureStyleSheetProperties()
{
    if (! styleSheetProperties.isValid())
        styleSheetProperties = juce::ValueTree ("ComponentStyleSheetProperties");
}

// Prepares the component for a style sheet: the four colours are written into the tree even at
// their default values, and the class is set to that of the type unless there is one already.
juce::ValueTree ScriptComponent::prepareStyleSheetLookAndFeel()
{
    ensureStyleSheetProperties();

    {
        valuetree::GuardedTreeWrite sl (*propertyLock);

        for (auto* name : { "bgColour", "itemColour", "itemColour2", "textColour" })
        {
            const juce::Identifier id (name);

            if (! propertyTree.hasProperty (id))
                propertyTree.setProperty (id, defaultValues[id], nullptr);
        }
    }

    // From now on setPropertyValue no longer removes values equal to their defaults, so the
    // colours written above stay in the tree.
    removePropertyIfDefault.store (false);

    {
        valuetree::GuardedTreeWrite sl (*propertyLock);

        if (! styleSheetProperties.hasProperty ("class"))
            styleSheetProperties.setProperty ("class", "." + getObjectName().toString().toLowerCase(), nullptr);
    }

    return styleSheetProperties;
}

// Replaces the whole class text. The type's own class comes first: "big" on a ScriptButton gives
// ".scriptbutton big".
void ScriptComponent::setStyleSheetClass (const juce::String& classes)
{
    ensureStyleSheetProperties();
    valuetree::GuardedTreeWrite sl (*propertyLock);
    styleSheetProperties.setProperty ("class", "." + getObjectName().toString().toLowerCase() + " " + classes, nullptr);
}

void ScriptComponent::setStyleSheetProperty (const juce::String& variableId, const juce::var& v, const juce::String& type)
{
    if (variableId.isEmpty())
        throw juce::String ("style sheet variable id is empty");

    ensureStyleSheetProperties();
    // Converted before the guard is taken, so the write side is held only for the store.
    const auto converted = convertStyleSheetPropertyValue (v, type);
    valuetree::GuardedTreeWrite sl (*propertyLock);
    styleSheetProperties.setProperty (variableId, converted, nullptr);
}

// Does nothing when the visibility is already as wanted, whatever the duration. Otherwise the
// property changes at once, and the message carries the duration to the listeners of the fade.
void ScriptComponent::fadeComponent (bool shouldBeVisible, int milliseconds)
{
    if (shouldBeVisible != (bool) getPropertyValueAt (visible))
    {
        handlePropertyChange (propertyIds[visible], shouldBeVisible, juce::sendNotification);
        numFadeRequests.fetch_add (1);
        fadeBroadcaster.sendMessage (juce::sendNotificationAsync, shouldBeVisible, milliseconds);
    }
}

// Each method takes the next free slot of its argument count's table, so the groups run in
// this order and keep their methods' order: the slots are the ones scripts always had.
void ScriptComponent::registerBaseMethods()
{
    registerPropertyAndValueMethods();
    registerLayoutMethods();
    registerFocusAndKeyMethods();
    registerStyleMethods();
}

// set, get, getId and the value: plain, normalised and undoable.
void ScriptComponent::registerPropertyAndValueMethods()
{
    addFunction2 (pooledIdentifier ("set"), [] (ApiClass* o, juce::var p, juce::var v) -> juce::var
    {
        if (p.toString() == "linkedTo")
            self (o)->checkLinkChainFor (v.toString());

        self (o)->setScriptProperty (p.toString(), v);
        return {};
    });
    addFunction1 (pooledIdentifier ("get"), [] (ApiClass* o, juce::var p) -> juce::var
    {
        auto* c = self (o);
        const auto id = juce::Identifier (p.toString().isEmpty() ? juce::String ("_") : p.toString());

        // An id is known if it is stored or has a default. The test has its own lock scope,
        // because getPropertyValue below takes the read side again.
        bool known = false;

        {
            ReadWriteSpinLock::ScopedReadLock sl (*c->propertyLock);
            known = c->propertyTree.hasProperty (id) || c->defaultValues.contains (id);
        }

        if (! known)
        {
            c->raiseScriptError ("Property " + p.toString() + " not found.");
            return {};
        }

        return c->getPropertyValue (id);
    });
    addFunction (pooledIdentifier ("getId"), [] (ApiClass* o) -> juce::var { return self (o)->name.toString(); });
    addFunction (pooledIdentifier ("getValue"), [] (ApiClass* o) -> juce::var { return self (o)->getValue(); });
    addFunction1 (pooledIdentifier ("setValue"), [] (ApiClass* o, juce::var v) -> juce::var
    {
        if (v.isDouble() && ! std::isfinite (parser_text::toDouble (v)))
            throw juce::String ("value must be a finite number");

        self (o)->setValue (v);
        return {};
    });
    addFunction1 (pooledIdentifier ("setValueNormalized"), [] (ApiClass* o, juce::var v) -> juce::var
    {
        const auto d = parser_text::toDouble (v);

        if (! std::isfinite (d))
            throw juce::String ("value must be a finite number");

        self (o)->setValueNormalized (d);
        return {};
    });
    addFunction1 (pooledIdentifier ("setValueWithUndo"), [] (ApiClass* o, juce::var v) -> juce::var
    {
        // An undoable change of the owner's attribute at the component's index: performing
        // it (and undoing it) takes the owner's control road, so the value is set and the
        // control callback runs.
        auto* c = self (o);
        auto* holder = c->getOwnerProcessor();
        auto* ct = c->content;

        if (holder == nullptr || ct == nullptr)
            return {};

        // The component's place in the content doubles as the owner's attribute index. Both values
        // are turned into floats for the undo event; PanelComplexDataUndoEvent serves arrays and
        // objects.
        const auto index = ct->getComponentIndex (c->name);
        const auto oldValue = (float) parser_text::toDouble (c->getValue());
        const auto newValue = (float) parser_text::toDouble (v);

        if (auto* owner = dynamic_cast<Processor*> (holder); owner != nullptr && owner->getMainController() != nullptr && index >= 0)
        {
            // A new transaction per call makes each call an undo step of its own. The undo manager
            // takes ownership of the event.
            auto* undo = owner->getMainController()->getControlUndoManager();
            undo->beginNewTransaction();
            undo->perform (new UndoableControlEvent (owner, index, newValue, oldValue));
        }
        else
            holder->setComponentValue (index, newValue);

        return {};
    });
    addFunction (pooledIdentifier ("getValueNormalized"), [] (ApiClass* o) -> juce::var { return self (o)->getValueNormalized(); });
}

// Colour, position, tooltip, visibility, macro control, size and bounds, children, the
// change notification, the global position, the control callback and the property list.
void ScriptComponent::registerLayoutMethods()
{
    addFunction2 (pooledIdentifier ("setColour"), [] (ApiClass* o, juce::var id, juce::var colour) -> juce::var { self (o)->setColourProperty (scriptInt (id), colour); return {}; });
    addFunction4 (pooledIdentifier ("setPosition"), [] (ApiClass* o, juce::var a, juce::var b, juce::var w, juce::var h) -> juce::var
    {
        self (o)->setPositionProperties (scriptInt (a), scriptInt (b), scriptInt (w), scriptInt (h));
        return {};
    });
    addFunction1 (pooledIdentifier ("setTooltip"), [] (ApiClass* o, juce::var t) -> juce::var
    {
        const auto refusal = checkScriptPropertyValue (t);

        if (refusal.isNotEmpty())
            throw juce::String (refusal);

        self (o)->setPropertyValue (tooltip, t.toString(), juce::dontSendNotification);
        return {};
    });
    addFunction1 (pooledIdentifier ("showControl"), [] (ApiClass* o, juce::var v) -> juce::var
    {
        self (o)->handlePropertyChange (self (o)->propertyIds[visible], (bool) v, juce::sendNotification);
        return {};
    });
    addFunction1 (pooledIdentifier ("addToMacroControl"), [] (ApiClass* o, juce::var i) -> juce::var { self (o)->setConnectedMacroIndex (scriptInt (i)); return {}; });
    addFunction (pooledIdentifier ("getWidth"), [] (ApiClass* o) -> juce::var { return (int) self (o)->getPropertyValueAt (width); });
    addFunction (pooledIdentifier ("getHeight"), [] (ApiClass* o) -> juce::var { return (int) self (o)->getPropertyValueAt (height); });
    addFunction1 (pooledIdentifier ("getLocalBounds"), [] (ApiClass* o, juce::var r) -> juce::var
    {
        const auto reduce = (float) parser_text::toDouble (r);

        if (! std::isfinite (reduce))
            throw juce::String ("value must be a finite number");

        // The origin is the inset, and both sides lose it: 100 by 40 reduced by 5 gives [5, 5, 90,
        // 30]. Reduced by 30 the height stops at 0, giving [30, 30, 40, 0].
        const auto w = (float) (int) self (o)->getPropertyValueAt (width);
        const auto h = (float) (int) self (o)->getPropertyValueAt (height);
        return juce::Array<juce::var> { reduce, reduce, juce::jmax (0.0f, w - 2.0f * reduce), juce::jmax (0.0f, h - 2.0f * reduce) };
    });
    addFunction (pooledIdentifier ("getChildComponents"), [] (ApiClass* o) -> juce::var { return self (o)->getChildComponentsArray(); });
    addFunction (pooledIdentifier ("changed"), [] (ApiClass* o) -> juce::var { self (o)->changed(); return {}; });
    addFunction (pooledIdentifier ("getGlobalPositionX"), [] (ApiClass* o) -> juce::var { return self (o)->getGlobalPosition (x); });
    addFunction (pooledIdentifier ("getGlobalPositionY"), [] (ApiClass* o) -> juce::var { return self (o)->getGlobalPosition (y); });
    addFunction1 (pooledIdentifier ("setControlCallback"), [] (ApiClass* o, juce::var f) -> juce::var { self (o)->setControlCallback (f); return {}; });
    addFunction (pooledIdentifier ("getAllProperties"), [] (ApiClass* o) -> juce::var
    {
        juce::Array<juce::var> names;

        for (auto& n : self (o)->getAllPropertyNames())
            names.add (n);

        return names;
    });
}

// The z-level, key presses, focus, the local look and feel and repaints.
void ScriptComponent::registerFocusAndKeyMethods()
{
    addFunction1 (pooledIdentifier ("setZLevel"), [] (ApiClass* o, juce::var l) -> juce::var { self (o)->setZLevelByName (l.toString()); return {}; });
    addFunction1 (pooledIdentifier ("setKeyPressCallback"), [] (ApiClass* o, juce::var f) -> juce::var
    {
        auto* c = self (o);

        // Keys have to be registered before a callback is set; removing a callback needs no
        // registration.
        if (! c->keysRegistered && isFunctionValue (f))
            c->raiseScriptError ("You need to call setConsumedKeyPresses() before calling this method.");

        c->setKeyPressCallback (f);
        return {};
    });
    addFunction1 (pooledIdentifier ("setConsumedKeyPresses"), [] (ApiClass* o, juce::var k) -> juce::var { self (o)->setConsumedKeyPresses (k); return {}; });
    addFunction (pooledIdentifier ("loseFocus"), [] (ApiClass* o) -> juce::var
    {
        self (o)->callZLevelListeners ([] (ZLevelListener& l) { l.wantsToLoseFocus(); }, false);
        return {};
    });
    // Only the first live listener is asked, since focus can be in one place, whereas loseFocus
    // asks all of them.
    addFunction (pooledIdentifier ("grabFocus"), [] (ApiClass* o) -> juce::var
    {
        self (o)->callZLevelListeners ([] (ZLevelListener& l) { l.wantsToGrabFocus(); }, true);
        return {};
    });
    addFunction1 (pooledIdentifier ("setLocalLookAndFeel"), [] (ApiClass* o, juce::var lafObject) -> juce::var
    {
        self (o)->setLocalLookAndFeel (lafObject);
        return {};
    });
    addFunction (pooledIdentifier ("sendRepaintMessage"), [] (ApiClass* o) -> juce::var
    {
        self (o)->sendRepaintMessage();
        return {};
    });
}

// Fading, the processor connection and the style sheet.
void ScriptComponent::registerStyleMethods()
{
    addFunction2 (pooledIdentifier ("fadeComponent"), [] (ApiClass* o, juce::var v, juce::var ms) -> juce::var { self (o)->fadeComponent ((bool) v, scriptInt (ms)); return {}; });
    addFunction (pooledIdentifier ("updateValueFromProcessorConnection"), [] (ApiClass* o) -> juce::var
    {
        self (o)->updateValueFromProcessorConnection();
        return {};
    });
    addFunction3 (pooledIdentifier ("setStyleSheetProperty"), [] (ApiClass* o, juce::var id, juce::var v, juce::var type) -> juce::var
    {
        self (o)->setStyleSheetProperty (id.toString(), v, type.toString());
        return {};
    });
    addFunction1 (pooledIdentifier ("setStyleSheetClass"), [] (ApiClass* o, juce::var c) -> juce::var { self (o)->setStyleSheetClass (c.toString()); return {}; });
    addFunction1 (pooledIdentifier ("setStyleSheetPseudoState"), [] (ApiClass* o, juce::var s) -> juce::var { self (o)->setStyleSheetPseudoState (s.toString()); return {}; });
}

void ScriptComponent::addMouseListener (const MouseListenerRegistration& r)
{
    const juce::SpinLock::ScopedLockType sl (mouseListenerLock);
    mouseListeners.add (r);
}

// Passing null removes the entries whose listener has gone, as their reference then reads null
// too. Walking backwards keeps the remaining indexes right.
void ScriptComponent::removeMouseListener (const MouseListenerRegistration::Listener* l)
{
    const juce::SpinLock::ScopedLockType sl (mouseListenerLock);

    for (int i = mouseListeners.size(); --i >= 0;)
        if (mouseListeners.getReference (i).listener.get() == l)
            mouseListeners.remove (i);
}

// Returned by copy, so the caller can walk the list without the lock while registrations change.
juce::Array<MouseListenerRegistration> ScriptComponent::getMouseListeners() const
{
    const juce::SpinLock::ScopedLockType sl (mouseListenerLock);
    return mouseListeners;
}

} // namespace quor
