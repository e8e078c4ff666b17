/*
 * Owns the components of a script interface and the property tree that describes them, and offers
 * scripts the methods to create, find, save and restore them. While onInit runs, addComponent puts
 * a child tree into contentPropertyData, builds the component on it and lists it with a name
 * index; a rebuild goes the other way, from the tree to new components, and then loads the values
 * back. Trees from outside are checked before components are touched. Listeners are held weakly,
 * and several paths copy or swap a list under its lock so that long work and destructors run
 * outside it. The display readings at the end let any thread ask for screen and mouse data that
 * the message thread collects.
 */
#include "scripting/content/ScriptingApiContent.h"
#include "tools/valuetree/GuardedTreeWrite.h"
#include "scripting/content/ContentDisplayReadings.h"
#include "scripting/content/ChildIdIndex.h"
#include "scripting/content/KeyPressEventObject.h"
#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptComboBox.h"
#include "scripting/content/ScriptImage.h"
#include "scripting/content/ScriptLabel.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/content/ScriptSliderPack.h"
#include "scripting/content/ScriptTable.h"
#include "scripting/content/ScriptedViewport.h"
#include "scripting/content/ScriptFloatingTile.h"
#include "scripting/content/ScriptWebView.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/content/ScriptAudioWaveform.h"
#include "scripting/content/ScriptMultipageDialog.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/MarkdownObject.h"
#include "scripting/graphics/SVGObject.h"
#include "scripting/look_and_feel/ScriptedLookAndFeel.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "core/main_controller/presets/PresetFileReader.h"
#include "scripting/api_objects/EngineConversions.h"
#include "scripting_base/engine/ScriptObject.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/ParserTextCheck.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/display/TextInputData.h"

#include <limits>
#include <utility>

namespace quor::ScriptingApi
{

namespace
{
    constexpr int maxComponentNameLength = 1024;

    juce::var argument (const juce::var::NativeFunctionArgs& args, int index)
    {
        // A missing argument reads as undefined, never past the end of the list.
        return index < args.numArguments ? args.arguments[index] : juce::var::undefined();
    }

    // Null when a script calls the method on some other object, so the result is tested before
    // use.
    Content* asContent (const juce::var::NativeFunctionArgs& args)
    {
        return dynamic_cast<Content*> (args.thisObject.getObject());
    }

    /** A component name from a script: a non-empty text of bounded length. */
    juce::Identifier componentNameFrom (const juce::var& v)
    {
        if (! v.isString())
            throw juce::String ("component name must be a text");

        const auto text = v.toString();

        // The limit counts UTF-8 bytes and not characters: 512 letters of two bytes each fit, 513
        // do not.
        if (text.isEmpty() || text.getNumBytesAsUTF8() > (size_t) maxComponentNameLength)
            throw juce::String ("component name must be a text of 1 to " + juce::String (maxComponentNameLength) + " bytes");

        return juce::Identifier (text);
    }

    /** A script function or inline function, which a callback holder can call later. */
    bool isCallableFunction (const juce::var& v)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (v.getObject()) != nullptr;
    }

    /** A width or height from a script, kept inside 1..8192. */
    int scriptSize (const juce::var& v);

    /** An int from a script number; non-finite numbers or numbers beyond int refused. */
    int intFrom (const juce::var& v)
    {
        // A missing argument counts as 0, so addVisualGuide-style optional numbers need no extra
        // test, and scriptSize turns it into the smallest size.
        if (v.isUndefined() || v.isVoid())
            return 0;

        const auto d = parser_text::toDouble (v);

        // The range is tested before the cast, because converting a double beyond int is undefined
        // in C++. The limit is symmetric, so -2147483648 is refused too. What passes is cut
        // towards zero: 12.9 gives 12.
        if (! std::isfinite (d) || std::abs (d) > 2147483647.0)
            throw juce::String ("value must be a finite number");

        return (int) d;
    }

    int scriptSize (const juce::var& v)
    {
        // intFrom throws on numbers beyond int before the limits apply, so 20000 is reduced to the
        // largest size while 1e12 is an error.
        return juce::jlimit (Content::minScriptSize, Content::maxScriptSize, intFrom (v));
    }

    ContentUnderMouse& underMouse()
    {
        // One object for the process, made at the first call and shared by all contents; C++ makes
        // this first construction safe between threads.
        static ContentUnderMouse u;
        return u;
    }

    ContentScreenBounds& screenBounds()
    {
        // Shared in the same way, so a later content can use a reading that an earlier one asked
        // for.
        static ContentScreenBounds bounds;
        return bounds;
    }

    // Made at first use, which avoids depending on the unspecified order in which static objects
    // of different source files are constructed.
    const juce::Identifier& valueId() { static const juce::Identifier id ("value"); return id; }
    const juce::Identifier& processorIdProperty() { static const juce::Identifier id ("Processor"); return id; }
}

Content::Content (ProcessorWithScriptingContent* owner)
    : ScriptingObject (owner),
      contentPropertyData ("ContentProperties")
{
    registerScriptMethods();

    // The first content of the process reads (or asks the message thread to read) the display
    // now, before a script asks; a later one finds that reading.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        screenBounds().readAhead();
}


Content::~Content()
{
    // The rebuild message holds a reference to this content, so a queued one must be cancelled
    // before the members go. The tree watcher was given a pointer to this content and goes early
    // too.
    asyncRebuild.cancelPendingUpdate();
    updateWatcher.reset();

    {
        const juce::SpinLock::ScopedLockType sl (popupLock);
        popupPanels.clear();
    }

    // This walks the component list to drop script references, so it has to run before
    // clearComponents empties that list.
    cleanJavascriptObjects();
    clearComponents();

    // The tree goes after the lock is let go: its components' trees tell their listeners
    // that their parent went.
    juce::ValueTree old;

    {
        ReadWriteSpinLock::ScopedWriteLock sl (*propertyLock);
        std::swap (old, contentPropertyData);
    }

    old = juce::ValueTree();
    masterReference.clear();
}

// Creation and lookup ===========================================================

template <class T>
T* Content::addComponent (const juce::Identifier& name, int x, int y)
{
    // allowGuiCreation is true between beginInitialization and endInitialization. Layout restoring
    // does not come through here and so is not bound to that window.
    if (! allowGuiCreation)
    {
        raiseScriptError ("Tried to add a component after onInit()");
        return nullptr;
    }

    // Adding a name twice moves the existing component and returns it. If it is of another type,
    // the cast gives null, although the position has already been changed.
    if (auto* existing = getComponentWithName (name))
    {
        existing->setPropertyValue (ScriptComponent::x, x, juce::dontSendNotification);
        existing->setPropertyValue (ScriptComponent::y, y, juce::dontSendNotification);
        return dynamic_cast<T*> (existing);
    }

    if (components.size() >= maxComponents)
    {
        // The exchange lets the message through once; beginInitialization and clearComponents arm
        // it again. A script that adds hundreds beyond the limit therefore logs one line.
        if (! std::exchange (refusedBeyondTheLimit, true))
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText,
                                     "Content: \"" + name.toString() + "\" is not added: the interface holds "
                                         + juce::String (maxComponents) + " components, the most it can hold");

        return nullptr;
    }

    // Type, id and position are set before the tree joins the content, so whoever sees the new
    // child finds it complete.
    juce::ValueTree tree ("Component");
    tree.setProperty (ScriptComponent::getTypeIdentifier(), T::getStaticObjectName().toString(), nullptr);
    tree.setProperty (ScriptComponent::getIdIdentifier(), name.toString(), nullptr);
    tree.setProperty ("x", x, nullptr);
    tree.setProperty ("y", y, nullptr);

    {
        valuetree::GuardedTreeWrite sl (*propertyLock);

        if (contentPropertyData.isValid())
            contentPropertyData.appendChild (tree, nullptr);
    }

    T* c = nullptr;

    {
        // While the constructor runs, getValueTreeForComponent can answer with this tree at once.
        // The third argument is the value left behind at the end of the scope: an invalid tree,
        // not the earlier one.
        const juce::ScopedValueSetter<juce::ValueTree> beingMade (treeOfComponentBeingMade,
                                                                  contentPropertyData.isValid() ? tree : juce::ValueTree(),
                                                                  juce::ValueTree());
        c = new T (getOwnerProcessor(), this, name, x, y);
    }

    // The component must be listed before its value is applied, because applySavedValue sets the
    // last entry of the list.
    appendComponent (c);
    applySavedValue (name);

    // Equality holds only for the addition that fills the list, so this notice comes with the last
    // accepted component; refusals are reported further up.
    if (components.size() == maxComponents)
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText,
                                 "Content: the interface holds " + juce::String (maxComponents)
                                     + " components, the most it can hold: no further component is added");

    return c;
}

// The template body is in this source file, so other files can link against these instantiations
// alone. Another type that is to be added from elsewhere needs its own line here.
template ScriptSlider* Content::addComponent<ScriptSlider> (const juce::Identifier&, int, int);
template ScriptButton* Content::addComponent<ScriptButton> (const juce::Identifier&, int, int);
template ScriptLabel* Content::addComponent<ScriptLabel> (const juce::Identifier&, int, int);
template ScriptComboBox* Content::addComponent<ScriptComboBox> (const juce::Identifier&, int, int);
template ScriptPanel* Content::addComponent<ScriptPanel> (const juce::Identifier&, int, int);
template ScriptImage* Content::addComponent<ScriptImage> (const juce::Identifier&, int, int);
template ScriptTable* Content::addComponent<ScriptTable> (const juce::Identifier&, int, int);
template ScriptSliderPack* Content::addComponent<ScriptSliderPack> (const juce::Identifier&, int, int);

// JUCE pools the text of identifiers, so equal names share one character address, and that address
// serves as the key without comparing text. The stored index stays right because the list grows at
// its end and is otherwise emptied as a whole together with the index.
void Content::appendComponent (ScriptComponent* c)
{
    ReadWriteSpinLock::ScopedWriteLock sl (componentListLock);
    components.add (c);

    // The first of a name keeps it (a lookup finds the first, as a walk of the list would).
    componentIndexByName.emplace (c->getName().getCharPointer().getAddress(), components.size() - 1);
}

void Content::clearComponents()
{
    // A new list may reach the limit again and should then be able to report it again.
    refusedBeyondTheLimit = false;
    juce::ReferenceCountedArray<ScriptComponent> old;

    {
        ReadWriteSpinLock::ScopedWriteLock sl (componentListLock);
        // List and name index change under one write lock, so a lookup cannot pair an old index
        // with the emptied list while it holds the read side.
        old.swapWith (components);
        componentIndexByName.clear();
        listGeneration.fetch_add (1);
    }

    // The components die here, outside the spin lock.
    old.clear();
}

// The name chooses the saved value, but the component that gets it is the newest in the list, so
// this must follow directly after appendComponent.
void Content::applySavedValue (const juce::Identifier& name)
{
    auto* holder = getOwnerProcessor();

    if (holder == nullptr)
        return;

    const auto saved = holder->getSavedComponentValue (name);

    // Undefined or void means that nothing was saved, and the component keeps its own starting
    // value. A label keeps a saved text, while for other types cleanControlValue turns plain text
    // into a number.
    if (! saved.isUndefined() && ! saved.isVoid())
        if (auto* newest = components.getLast().get())
            newest->setValue (cleanControlValue (saved, dynamic_cast<ScriptLabel*> (newest) != nullptr));
}

ScriptComponent* Content::getComponentAt (int index) const
{
    return components[index].get();
}

ScriptComponent* Content::getComponentWithName (const juce::Identifier& name) const
{
    // An unknown name has index -1, and JUCE's array access answers an index out of range with
    // null.
    return components[getComponentIndex (name)].get();
}

int Content::getComponentIndex (const juce::Identifier& name) const
{
    if (! name.isValid())
        return -1;

    ReadWriteSpinLock::ScopedReadLock sl (componentListLock);
    const auto found = componentIndexByName.find (name.getCharPointer().getAddress());
    return found != componentIndexByName.end() ? found->second : -1;
}

juce::ValueTree Content::getContentProperties() const
{
    ReadWriteSpinLock::ScopedReadLock sl (*propertyLock);
    // A ValueTree is a handle to shared data: changes made through the returned tree change the
    // layout itself. The lock covers just the copying of the handle.
    return contentPropertyData;
}

juce::ValueTree Content::copyContentProperties() const
{
    ReadWriteSpinLock::ScopedReadLock sl (*propertyLock);
    // A deep copy, made wholly under the read lock, which the caller may change without touching
    // the layout.
    return contentPropertyData.createCopy();
}

// Tries three sources from cheap to costly: the tree held by a listed component, the tree of the
// component under construction, and a walk over the whole layout. The result is an invalid tree
// when the name is found nowhere.
juce::ValueTree Content::getValueTreeForComponent (const juce::var& name) const
{
    juce::ValueTree found;
    const auto nameText = name.toString();

    // A component that exists holds its tree: no walk (interfaces of thousands of
    // components look parents up once per component).
    if (nameText.isNotEmpty())
        if (auto* c = getComponentWithName (juce::Identifier (nameText)))
            if (auto tree = c->getPropertyValueTree(); tree.isValid() && tree.isAChildOf (contentPropertyData))
                return tree;

    // The component being made (by addComponent, or from the layout): its own tree.
    if (treeOfComponentBeingMade.isValid() && treeOfComponentBeingMade[ScriptComponent::getIdIdentifier()].toString() == nameText)
        return treeOfComponentBeingMade;

    const juce::var wanted (nameText);

    // The callback returns false to end the walk at the first match, so with duplicate ids the
    // first in depth-first order is taken.
    forEachValueTreeDepthFirst (contentPropertyData, [&] (juce::ValueTree& t)
    {
        if (const auto* id = t.getPropertyPointer (ScriptComponent::getIdIdentifier()); id != nullptr && *id == wanted)
        {
            found = t;
            return false;
        }

        return true;
    });

    return found;
}

// Visits a tree before its children. For A with children B and D, where B holds C, the order is A,
// B, C, D. The callback returns true to go on; a false result runs up through all levels and ends
// the walk, and an invalid tree also gives false.
bool Content::forEachValueTreeDepthFirst (const juce::ValueTree& tree, const std::function<bool (juce::ValueTree&)>& f)
{
    auto t = tree;

    if (! t.isValid() || ! f (t))
        return false;

    for (auto child : tree)
        if (! forEachValueTreeDepthFirst (child, f))
            return false;

    return true;
}

void Content::beginInitialization()
{
    allowGuiCreation = true;
    refusedBeyondTheLimit = false;
    // No watcher follows the tree while the script builds its interface; endInitialization makes a
    // new one when the layout is complete.
    updateWatcher.reset();
    visualGuides.clearQuick();

    const juce::SpinLock::ScopedLockType sl (keyPressLock);
    keyPressCallbacks.clearQuick();
}

bool Content::hasKeyPressCallbacks() const
{
    const juce::SpinLock::ScopedLockType sl (keyPressLock);
    return ! keyPressCallbacks.isEmpty();
}

// The function is copied under the lock and called after it. setKeyPressCallback takes the same
// lock, and a JUCE SpinLock cannot be taken twice by one thread. The result tells the caller
// whether a function was registered for the key.
bool Content::handleKeyPress (const juce::KeyPress& key)
{
    juce::var f;

    {
        const juce::SpinLock::ScopedLockType sl (keyPressLock);

        for (auto& entry : keyPressCallbacks)
        {
            // juce::KeyPress equality: the code (letters in either case) and the raw
            // modifier flags; a registered key carries no text character.
            if (entry.first == key)
            {
                f = entry.second;
                break;
            }
        }
    }

    if (f.isVoid())
        return false;

    WeakCallbackHolder holder (getOwner(), nullptr, f, 1);
    // The single argument of the call is an event object made from the pressed key, matching the
    // count of 1 given to the holder.
    holder.setHighPriority (true);
    holder.call (KeyPressEventObject::create (key));
    return true;
}

void Content::endInitialization()
{
    allowGuiCreation = false;
    interfaceInitialised = true;
    // Made after creation is closed, so the additions of onInit are not reported to it.
    updateWatcher = std::make_unique<ValueTreeUpdateWatcher> (contentPropertyData, this);
}

// Builds a component from its stored type name but does not list it; the caller has to do that.
// The result is null for an empty or overlong id and for an unknown type.
ScriptComponent* Content::createComponentFromValueTree (const juce::ValueTree& tree)
{
    const auto type = tree[ScriptComponent::getTypeIdentifier()].toString();
    const auto idText = tree[ScriptComponent::getIdIdentifier()].toString();

    if (idText.isEmpty() || idText.getNumBytesAsUTF8() > (size_t) maxComponentNameLength)
        return nullptr;

    const juce::Identifier id (idText);
    // Clamping keeps the cast inside int, where a larger double would be undefined: a stored 5e12
    // becomes 1000000000.
    const int x = (int) juce::jlimit (-1.0e9, 1.0e9, parser_text::toDouble (tree["x"]));
    const int y = (int) juce::jlimit (-1.0e9, 1.0e9, parser_text::toDouble (tree["y"]));

    // A tree of the content's own layout is the component's tree: its constructor takes it
    // without a walk of the whole layout per component.
    const juce::ScopedValueSetter<juce::ValueTree> beingMade (treeOfComponentBeingMade,
                                                              tree.isAChildOf (contentPropertyData) ? tree : juce::ValueTree(),
                                                              juce::ValueTree());

    // The stored type text selects the class. A new component type needs a line here as well as in
    // registerComponentFactories, or else a script can make it but a rebuild cannot.
    if (type == ScriptSlider::getStaticObjectName().toString())    return new ScriptSlider (getOwnerProcessor(), this, id, x, y);
    if (type == ScriptButton::getStaticObjectName().toString())    return new ScriptButton (getOwnerProcessor(), this, id, x, y);
    if (type == ScriptLabel::getStaticObjectName().toString())     return new ScriptLabel (getOwnerProcessor(), this, id, x, y);
    if (type == ScriptComboBox::getStaticObjectName().toString())  return new ScriptComboBox (getOwnerProcessor(), this, id, x, y);
    if (type == ScriptPanel::getStaticObjectName().toString())     return new ScriptPanel (getOwnerProcessor(), this, id, x, y);
    if (type == ScriptImage::getStaticObjectName().toString())     return new ScriptImage (getOwnerProcessor(), this, id, x, y);
    if (type == ScriptTable::getStaticObjectName().toString())     return new ScriptTable (getOwnerProcessor(), this, id, x, y);
    if (type == ScriptSliderPack::getStaticObjectName().toString()) return new ScriptSliderPack (getOwnerProcessor(), this, id, x, y);
    if (type == ScriptFloatingTile::getStaticObjectName().toString()) return new ScriptFloatingTile (getOwnerProcessor(), this, id, x, y);
    if (type == ScriptMultipageDialog::getStaticObjectName().toString()) return new ScriptMultipageDialog (getOwnerProcessor(), this, id, x, y);
    if (type == ScriptedViewport::getStaticObjectName().toString()) return new ScriptedViewport (getOwnerProcessor(), this, id, x, y);
    if (type == ScriptAudioWaveform::getStaticObjectName().toString()) return new ScriptAudioWaveform (getOwnerProcessor(), this, id, x, y);
    if (type == ScriptWebView::getStaticObjectName().toString()) return new ScriptWebView (getOwnerProcessor(), this, id, x, y);

    return nullptr;
}

// Size ============================================================================

void Content::makeFrontInterface (int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    interfaceSizeBroadcaster.sendMessage (juce::sendNotificationAsync, width, height);

    if (auto* holder = getOwnerProcessor())
        holder->setIsFrontInterface (true);
}

void Content::makeFullScreenInterface()
{
    width = 1024;
    height = 768;

    if (auto* holder = getOwnerProcessor())
        holder->setIsFrontInterface (true);
}

void Content::setWidth (int newWidth)
{
    if (newWidth == width)
        return;

    width = newWidth;

    // Nothing is sent while the other side is still 0. Starting from 0 by 0, setWidth (600) is
    // silent and a following setHeight (400) sends 600 by 400 once.
    if (height != 0)
        interfaceSizeBroadcaster.sendMessage (juce::sendNotificationAsync, width, height);
}

void Content::setHeight (int newHeight)
{
    if (newHeight == height)
        return;

    height = newHeight;

    // The mirror of setWidth, so the two may be called in either order.
    if (width != 0)
        interfaceSizeBroadcaster.sendMessage (juce::sendNotificationAsync, width, height);
}

// Clean-up and rebuild ===========================================================

void Content::cleanJavascriptObjects()
{
    // Stays false until the next endInitialization.
    interfaceInitialised = false;
    suspendTimerCallback.reset();

    for (auto* c : components)
        c->cleanScriptReferences();
}

void Content::addRebuildListener (RebuildListener* l)
{
    const juce::SpinLock::ScopedLockType sl (rebuildListenerLock);
    rebuildListeners.addIfNotAlreadyThere (l);
}

void Content::removeRebuildListener (RebuildListener* l)
{
    const juce::SpinLock::ScopedLockType sl (rebuildListenerLock);
    rebuildListeners.removeAllInstancesOf (l);
}

// Asks the listeners in turn, and the first that returns true ends the search. A listener can
// write its answer into data, as getComponentUnderDrag expects. The lock is held during the calls,
// so onDragAction must not add or remove rebuild listeners.
bool Content::sendDragAction (DragAction action, ScriptComponent* source, juce::var& data)
{
    const juce::SpinLock::ScopedLockType sl (rebuildListenerLock);

    for (auto& l : rebuildListeners)
        if (auto* listener = l.get())
            if (listener->onDragAction (action, source, data))
                return true;

    return false;
}

void Content::addScreenshotListener (ScreenshotListener* l)
{
    const juce::SpinLock::ScopedLockType sl (screenshotListenerLock);
    screenshotListeners.addIfNotAlreadyThere (l);
}

void Content::removeScreenshotListener (ScreenshotListener* l)
{
    const juce::SpinLock::ScopedLockType sl (screenshotListenerLock);
    screenshotListeners.removeAllInstancesOf (l);
}

int Content::getNumScreenshotListeners() const
{
    const juce::SpinLock::ScopedLockType sl (screenshotListenerLock);
    int n = 0;

    // Listeners are weak references, so entries whose object has gone are still in the array and
    // must not be counted.
    for (auto& l : screenshotListeners)
        n += l.get() != nullptr ? 1 : 0;

    return n;
}

void Content::createScreenshot (const juce::var& area, const juce::File& folder, const juce::String& fileName)
{
    // Without a living listener nobody could take the picture, so no folder is created either.
    if (getNumScreenshotListeners() == 0 || folder == juce::File())
        return;

    if (! folder.isDirectory())
        folder.createDirectory();

    if (! folder.isDirectory())
    {
        raiseScriptError ("createScreenshot: " + folder.getFullPathName() + " is no folder");
        return;
    }

    // The extension is replaced and not just added: "shot" and "shot.jpg" both become "shot.png".
    const auto target = folder.getChildFile (fileName).withFileExtension ("png");
    juce::Rectangle<float> r;

    // The area may be a component, which stands for its global bounds, or a rectangle value. A
    // value that is neither throws its message before a listener is told anything.
    if (auto* sc = dynamic_cast<ScriptComponent*> (area.getObject()))
        r = sc->getGlobalBounds().toFloat();
    else
    {
        auto result = juce::Result::ok();
        r = getRectangleFromVar (area, &result);

        if (result.failed())
            throw result.getErrorMessage();
    }

    // Every listener only posts its work: the lock is never held while a widget waits.
    const juce::SpinLock::ScopedLockType sl (screenshotListenerLock);

    // Three separate passes, so that each listener has been asked to prepare before the first
    // wait, and each has been waited for before the first picture is made.
    for (auto& l : screenshotListeners)
        if (auto* listener = l.get())
            listener->prepareScreenshot();

    for (auto& l : screenshotListeners)
        if (auto* listener = l.get())
            listener->waitUntilReadyForScreenshot();

    for (auto& l : screenshotListeners)
        if (auto* listener = l.get())
            listener->makeScreenshot (target, r);
}

void Content::addPanelPopup (ScriptPanel* panel, bool closeOthers)
{
    juce::ReferenceCountedArray<ScriptComponent> toClose;

    {
        const juce::SpinLock::ScopedLockType sl (popupLock);

        // The other panels are gathered with a reference each, which keeps them alive after the
        // list is cleared. The panel being opened is left out, so opening it again does not close
        // it.
        if (closeOthers)
        {
            for (auto* p : popupPanels)
                if (p != panel)
                    toClose.add (p);

            popupPanels.clear();
        }

        popupPanels.addIfNotAlreadyThere (panel);
    }

    // Closing happens after popupLock is released, since removePanelPopup takes that same lock and
    // a SpinLock cannot be taken twice by one thread.
    for (auto* p : toClose)
        if (auto* other = dynamic_cast<ScriptPanel*> (p))
            other->closeAsPopup();
}

void Content::removePanelPopup (ScriptPanel* panel)
{
    ScriptComponent::Ptr leaving;

    {
        const juce::SpinLock::ScopedLockType sl (popupLock);

        // Runs from the back, so removing an entry does not shift those still to be visited.
        for (int i = popupPanels.size(); --i >= 0;)
            if (popupPanels.getUnchecked (i).get() == panel)
                leaving = popupPanels.removeAndReturn (i);
    }

    // A panel that only the list held goes here, outside the lock.
}

int Content::getNumPopupPanels() const
{
    const juce::SpinLock::ScopedLockType sl (popupLock);
    return popupPanels.size();
}

bool Content::isPopupPanelListed (const ScriptPanel* panel) const
{
    const juce::SpinLock::ScopedLockType sl (popupLock);

    for (auto* p : popupPanels)
        if (p == panel)
            return true;

    return false;
}

void Content::showModalTextInput (const juce::var& properties, const juce::var& callback)
{
    TextInputDataBase::Ptr input (new TextInputData (getOwnerProcessor(), properties, callback));

    {
        const juce::SpinLock::ScopedLockType sl (textInputLock);
        // After the swap the local pointer holds the earlier input and the member holds the new
        // one.
        std::swap (input, currentTextInput);
    }

    // The previous input is let go here, outside the lock (it closes a shown editor on the
    // message thread by itself).
    input = nullptr;
    // Reads the member again because the local pointer has been cleared. If another thread has put
    // in a newer input by now, that one is sent.
    textInputBroadcaster.sendMessage (juce::sendNotificationAsync, getCurrentTextInput());
}

Content::TextInputDataBase::Ptr Content::getCurrentTextInput() const
{
    const juce::SpinLock::ScopedLockType sl (textInputLock);
    return currentTextInput;
}

void Content::notifyRebuild()
{
    // On the message thread the listeners are told before this returns. From another thread the
    // call is posted, and several posts before delivery become a single one.
    if (juce::MessageManager::existsAndIsCurrentThread())
        notifyRebuildListeners();
    else
        asyncRebuild.triggerAsyncUpdate();
}

void Content::notifyRebuildListeners()
{
    juce::Array<juce::WeakReference<RebuildListener>> listeners;

    {
        // Dead entries go; the live ones are told outside the lock (a rebuild is long).
        const juce::SpinLock::ScopedLockType sl (rebuildListenerLock);
        rebuildListeners.removeIf ([] (const juce::WeakReference<RebuildListener>& l) { return l.get() == nullptr; });
        listeners = rebuildListeners;
    }

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->contentWasRebuilt();
}

void Content::notifySuspendState (bool isSuspended)
{
    juce::Array<juce::WeakReference<RebuildListener>> listeners;

    {
        const juce::SpinLock::ScopedLockType sl (rebuildListenerLock);
        listeners = rebuildListeners;
    }

    // An entry may have died since the copy was made, so each weak reference is tested just before
    // its call.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i].get())
            l->suspendStateChanged (isSuspended);
}

void Content::AsyncRebuild::handleAsyncUpdate()
{
    content.notifyRebuildListeners();
}

void Content::DeliveryTrigger::handleAsyncUpdate()
{
    // Collected under the list's read side, delivered outside it: a callback may rebuild.
    juce::ReferenceCountedArray<ScriptComponent> pending;

    {
        ReadWriteSpinLock::ScopedReadLock sl (content.componentListLock);

        for (auto* c : content.components)
            if (c->isControlCallbackPending() || c->hasDeferredRequest() || c->isValueReportPending())
                pending.add (c);
    }

    for (auto* c : pending)
    {
        // A component with any one of the three pending gets all three calls, in the fixed order
        // of value report, control callback, deferred request. The list holds references, so a
        // callback that clears the content does not destroy components still waiting here.
        c->deliverPendingValueReport();
        c->deliverPendingControlCallback();
        c->deliverDeferredRequest();
    }
}

// Visual guides and script methods ==============================================

void Content::addVisualGuide (const juce::var& data, const juce::var& colourValue)
{
    auto* array = data.getArray();

    // Anything that is not an array clears all guides, so a script can pass 0 to remove them.
    if (array == nullptr)
    {
        visualGuides.clearQuick();
        notifyVisualGuidesChanged();
        return;
    }

    // Checked after the clearing case, so a full list can still be emptied.
    if (visualGuides.size() >= 1024)
        throw juce::String ("too many visual guides");

    VisualGuide g;
    g.colour = getColourFromVar (colourValue);

    // Four numbers describe a rectangle and are marked as type 2; two numbers describe a line
    // across the whole interface.
    if (array->size() == 4)
    {
        auto r = juce::Result::ok();
        g.area = getRectangleFromVar (data, &r);

        if (r.failed())
            throw r.getErrorMessage();

        g.type = 2;
    }
    else if (array->size() == 2)
    {
        auto r = juce::Result::ok();
        const auto p = getPointFromVar (data, &r);

        if (r.failed())
            throw r.getErrorMessage();

        // A zero x makes a horizontal line and a zero y a vertical one of type 1. On a width of
        // 600, [0, 50] gives the area 0, 50, 600, 1, and [120, 0] gives a strip one pixel wide at
        // 120 over the full height. [0, 0] takes the horizontal case.
        if (p.x == 0.0f)
            g.area = { 0.0f, p.y, (float) width, 1.0f };
        else if (p.y == 0.0f)
        {
            g.type = 1;
            g.area = { p.x, 0.0f, 1.0f, (float) height };
        }
    }

    visualGuides.add (g);
    notifyVisualGuidesChanged();
}

void Content::notifyVisualGuidesChanged()
{
    // The lock is held while the listeners are told, so visualGuidesChanged must not add or remove
    // a screenshot listener.
    const juce::SpinLock::ScopedLockType sl (screenshotListenerLock);

    for (auto& l : screenshotListeners)
        if (auto* listener = l.get())
            listener->visualGuidesChanged();
}

juce::var Content::getAllComponentsMatching (const juce::String& regex) const
{
    juce::Array<juce::var> result;

    // ".*" skips the regex engine altogether. Matches come back in list order, which is the order
    // in which the components were made.
    for (auto* c : components)
        if (regex == ".*" || EngineConversions::matchesRegex (c->getName().toString(), regex))
            result.add (juce::var (c));

    return result;
}

// The shared body of the add functions. The position is read only when at least three arguments
// came, so a call with a name and x alone puts the component at 0, 0. A refused addition returns
// an object value holding a null pointer.
template <class T>
juce::var Content::addFromScript (const juce::var::NativeFunctionArgs& args)
{
    auto* c = asContent (args);

    if (c == nullptr)
        return {};

    const auto name = componentNameFrom (argument (args, 0));
    const int x = args.numArguments >= 3 ? intFrom (argument (args, 1)) : 0;
    const int y = args.numArguments >= 3 ? intFrom (argument (args, 2)) : 0;

    if (auto* created = c->addComponent<T> (name, x, y))
        return juce::var (created);

    return juce::var (static_cast<juce::ReferenceCountedObject*> (nullptr));
}

void Content::registerScriptMethods()
{
    // In this order: the method list keeps the order of registration.
    registerComponentFactories();
    registerInterfaceSetupMethods();
    registerComponentLookupMethods();
    registerControlPresetMethods();
    registerContentStateMethods();
    registerKeyMethods();
    registerObjectFactories();
    registerEnvironmentMethods();
    registerPopupAndScreenshotMethods();
    registerDragAndMouseQueries();
}

void Content::registerComponentFactories()
{
    // Pairs the name a script calls with the component type. The names need not match: "addKnob"
    // makes a ScriptSlider.
    setMethod ("addButton", &Content::addFromScript<ScriptButton>);
    setMethod ("addKnob", &Content::addFromScript<ScriptSlider>);
    setMethod ("addLabel", &Content::addFromScript<ScriptLabel>);
    setMethod ("addComboBox", &Content::addFromScript<ScriptComboBox>);
    setMethod ("addPanel", &Content::addFromScript<ScriptPanel>);
    setMethod ("addImage", &Content::addFromScript<ScriptImage>);
    setMethod ("addTable", &Content::addFromScript<ScriptTable>);
    setMethod ("addSliderPack", &Content::addFromScript<ScriptSliderPack>);
    setMethod ("addViewport", &Content::addFromScript<ScriptedViewport>);
    setMethod ("addAudioWaveform", &Content::addFromScript<ScriptAudioWaveform>);
    setMethod ("addFloatingTile", &Content::addFromScript<ScriptFloatingTile>);
    setMethod ("addMultipageDialog", &Content::addFromScript<ScriptMultipageDialog>);
    setMethod ("addWebView", &Content::addFromScript<ScriptWebView>);
}

void Content::registerInterfaceSetupMethods()
{
    using Args = const juce::var::NativeFunctionArgs&;

    setMethod ("setContentTooltip", [] (Args a) -> juce::var
    {
        if (auto* c = asContent (a))
        {
            // The check returns a reason for refusal, with an empty text for acceptance. The
            // tooltip is assigned only after it, so a refused value leaves the old one in place.
            const auto refusal = ScriptComponent::checkScriptPropertyValue (argument (a, 0));

            if (refusal.isNotEmpty())
                throw refusal;

            c->tooltip = argument (a, 0).toString();
        }

        return {};
    });
    setMethod ("setToolbarProperties", [] (Args a) -> juce::var
    {
        if (auto* c = asContent (a))
            c->raiseScriptError ("2017...");

        return {};
    });
    setMethod ("setHeight", [] (Args a) -> juce::var { if (auto* c = asContent (a)) c->setHeight (scriptSize (argument (a, 0))); return {}; });
    setMethod ("setWidth", [] (Args a) -> juce::var { if (auto* c = asContent (a)) c->setWidth (scriptSize (argument (a, 0))); return {}; });
    setMethod ("addVisualGuide", [] (Args a) -> juce::var { if (auto* c = asContent (a)) c->addVisualGuide (argument (a, 0), argument (a, 1)); return {}; });
    setMethod ("makeFrontInterface", [] (Args a) -> juce::var
    {
        if (auto* c = asContent (a))
            c->makeFrontInterface (scriptSize (argument (a, 0)), scriptSize (argument (a, 1)));

        return {};
    });
    setMethod ("makeFullScreenInterface", [] (Args a) -> juce::var { if (auto* c = asContent (a)) c->makeFullScreenInterface(); return {}; });
    setMethod ("setName", [] (Args a) -> juce::var
    {
        if (auto* c = asContent (a))
        {
            const auto refusal = ScriptComponent::checkScriptPropertyValue (argument (a, 0));

            if (refusal.isNotEmpty())
                throw refusal;

            c->contentName = argument (a, 0).toString();
        }

        return {};
    });
}

void Content::registerComponentLookupMethods()
{
    using Args = const juce::var::NativeFunctionArgs&;

    setMethod ("getComponent", [] (Args a) -> juce::var
    {
        auto* c = asContent (a);

        // A wrong number of arguments returns undefined without an error, while an unknown name
        // raises one.
        if (c == nullptr || a.numArguments != 1)
            return {};

        const auto nameText = argument (a, 0).toString();

        // An empty text cannot form a valid JUCE identifier, so it is caught here and reported
        // like an unknown name.
        if (nameText.isNotEmpty())
            if (auto* sc = c->getComponentWithName (juce::Identifier (nameText)))
                return juce::var (sc);

        c->raiseScriptError ("Component with name " + nameText + " wasn't found.");
        return {};
    });
    setMethod ("getAllComponents", [] (Args a) -> juce::var
    {
        auto* c = asContent (a);

        if (c == nullptr || a.numArguments != 1)
            return {};

        return c->getAllComponentsMatching (argument (a, 0).toString());
    });
    setMethod ("setPropertiesFromJSON", [] (Args a) -> juce::var
    {
        auto* c = asContent (a);

        if (c == nullptr)
            return {};

        const auto nameText = argument (a, 0).toString();

        if (nameText.isEmpty())
            return {};

        const juce::Identifier name (nameText);

        // Walks the list and not the name index, so several components of one name all receive the
        // properties. The copy holds references, which allows the real list to change while
        // properties are set.
        for (auto* sc : juce::ReferenceCountedArray<ScriptComponent> (c->components))
            if (sc->getName() == name)
                sc->setPropertiesFromObject (argument (a, 1));

        return {};
    });
    setMethod ("setValuePopupData", [] (Args a) -> juce::var { if (auto* c = asContent (a)) c->valuePopupData = argument (a, 0); return {}; });
}

void Content::registerControlPresetMethods()
{
    using Args = const juce::var::NativeFunctionArgs&;

    setMethod ("storeAllControlsAsPreset", [] (Args a) -> juce::var
    {
        if (auto* c = asContent (a))
        {
            // The methods behind this report trouble as a Result, which becomes a script error
            // here.
            const auto r = c->storeAllControlsAsPreset (argument (a, 0).toString());

            if (r.failed())
                c->raiseScriptError (r.getErrorMessage());
        }

        return {};
    });
    setMethod ("restoreAllControlsFromPreset", [] (Args a) -> juce::var
    {
        if (auto* c = asContent (a))
        {
            const auto r = c->restoreAllControlsFromPreset (argument (a, 0).toString());

            if (r.failed())
                c->raiseScriptError (r.getErrorMessage());
        }

        return {};
    });
}

void Content::registerContentStateMethods()
{
    using Args = const juce::var::NativeFunctionArgs&;

    setMethod ("setUseHighResolutionForPanels", [] (Args a) -> juce::var { if (auto* c = asContent (a)) c->useHighResolutionForPanels = (bool) argument (a, 0); return {}; });
    // A colour set on the content has no meaning here (the content is no component).
    setMethod ("setColour", [] (Args) -> juce::var { return {}; });
    setMethod ("clear", [] (Args a) -> juce::var { if (auto* c = asContent (a)) c->clear(); return {}; });
}

void Content::registerKeyMethods()
{
    using Args = const juce::var::NativeFunctionArgs&;

    setMethod ("isCtrlDown", [] (Args) -> juce::var { return juce::ModifierKeys::currentModifiers.isCommandDown(); });
    setMethod ("setKeyPressCallback", [] (Args a) -> juce::var
    {
        auto* c = asContent (a);

        if (c == nullptr)
            return {};

        auto r = juce::Result::ok();
        const auto key = getKeyPressFromVar (argument (a, 0), &r);

        if (r.failed())
            throw r.getErrorMessage();

        const auto f = argument (a, 1);
        // Anything that is neither an object nor a method counts as a request to remove the key's
        // entry.
        const bool isFunction = f.isObject() || f.isMethod();

        const juce::SpinLock::ScopedLockType sl (c->keyPressLock);

        for (int i = 0; i < c->keyPressCallbacks.size(); ++i)
        {
            // A key has at most one entry: registering it again replaces the function. Returning
            // at once matters after a removal, because the following entries have moved down by
            // one.
            if (c->keyPressCallbacks.getReference (i).first == key)
            {
                if (isFunction)
                    c->keyPressCallbacks.getReference (i).second = f;
                else
                    c->keyPressCallbacks.remove (i);

                return {};
            }
        }

        if (isFunction)
            c->keyPressCallbacks.add ({ key, f });

        return {};
    });
}

void Content::registerObjectFactories()
{
    using Args = const juce::var::NativeFunctionArgs&;

    setMethod ("createPath", [] (Args a) -> juce::var
    {
        if (auto* c = asContent (a))
            return juce::var (new ScriptingObjects::PathObject (c->getOwner()));

        return {};
    });
    setMethod ("createSVG", [] (Args a) -> juce::var
    {
        if (auto* c = asContent (a))
            return juce::var (new ScriptingObjects::SVGObject (c->getOwner(), argument (a, 0).toString()));

        return {};
    });
    setMethod ("createMarkdownRenderer", [] (Args a) -> juce::var
    {
        if (auto* c = asContent (a))
            return juce::var (new ScriptingObjects::MarkdownObject (c->getOwner()));

        return {};
    });
    setMethod ("createShader", [] (Args a) -> juce::var
    {
        auto* c = asContent (a);

        if (c == nullptr)
            return {};

        auto* shader = new ScriptingObjects::ScriptShader (c->getOwnerProcessor());
        // The var takes a reference straight away, so the shader is owned should loading its file
        // throw below.
        juce::var result (shader);

        // The content keeps it weakly, for the screenshots of the interface.
        c->addScreenshotListener (shader);

        if (const auto& fileName = argument (a, 0); fileName.isString() && fileName.toString().isNotEmpty())
            shader->setFragmentShader (fileName.toString());

        return result;
    });
    setMethod ("createLocalLookAndFeel", [] (Args a) -> juce::var
    {
        if (auto* c = asContent (a))
            return juce::var (new ScriptingObjects::ScriptedLookAndFeel (c->getOwner(), false));

        return {};
    });
}

void Content::registerEnvironmentMethods()
{
    using Args = const juce::var::NativeFunctionArgs&;

    setMethod ("isMouseDown", [] (Args) -> juce::var
    {
        // The left button wins when both are held: 1 for left, 2 for right alone, 0 for neither.
        const auto m = juce::ModifierKeys::currentModifiers;
        return m.isLeftButtonDown() ? 1 : (m.isRightButtonDown() ? 2 : 0);
    });

    setMethod ("setSuspendTimerCallback", [] (Args a) -> juce::var
    {
        // A value that cannot be called is ignored and leaves an earlier callback in place.
        if (auto* c = asContent (a); c != nullptr && isCallableFunction (argument (a, 0)))
        {
            // Kept (a function literal has no other owner) until the next compile drops it.
            c->suspendTimerCallback = std::make_unique<WeakCallbackHolder> (c->getOwner(), nullptr, argument (a, 0), 1);
            c->suspendTimerCallback->holdStrongReference();
        }

        return {};
    });

    setMethod ("getScreenBounds", [] (Args a) -> juce::var
    {
        // An argument of true selects the total area, while false or none selects the user area.
        // The result is x, y, width, height.
        const auto area = screenBounds().get ((bool) argument (a, 0));
        return juce::Array<juce::var> { area.getX(), area.getY(), area.getWidth(), area.getHeight() };
    });

    setMethod ("callAfterDelay", [] (Args a) -> juce::var
    {
        auto* c = asContent (a);

        if (c == nullptr || ! isCallableFunction (argument (a, 1)))
            return {};

        // The holder keeps the function until the call; the script thread pool runs it.
        WeakCallbackHolder holder (c->getOwner(), nullptr, argument (a, 1), 0);
        holder.holdStrongReference();

        // The third argument becomes "this" inside the function, and only when exactly three were
        // given and it is an object.
        if (a.numArguments == 3 && argument (a, 2).isObject())
            holder.setExplicitThisObject (argument (a, 2));

        // Negative delays become 0 and long ones are cut to the limit, so the timer gets a value
        // in range.
        const auto delay = juce::jlimit (0, maxCallDelayMs, intFrom (argument (a, 0)));
        // The lambda carries its own copy of the holder, which lets the function wait after this
        // method has returned. JUCE fires the timer on the message thread.
        juce::Timer::callAfterDelay (delay, [holder]() mutable { holder.call (nullptr, 0); });
        return {};
    });
}

void Content::registerPopupAndScreenshotMethods()
{
    using Args = const juce::var::NativeFunctionArgs&;

    setMethod ("showModalTextInput", [] (Args a) -> juce::var
    {
        if (auto* c = asContent (a))
            c->showModalTextInput (argument (a, 0), argument (a, 1));

        return {};
    });
    setMethod ("createScreenshot", [] (Args a) -> juce::var
    {
        auto* c = asContent (a);
        // The folder must be a script file object. Any other value, a plain path text included,
        // makes the call do nothing.
        auto* folder = dynamic_cast<ScriptingObjects::ScriptFile*> (argument (a, 1).getObject());

        if (c != nullptr && folder != nullptr)
            c->createScreenshot (argument (a, 0), folder->getFile(), argument (a, 2).toString());

        return {};
    });
}

void Content::registerDragAndMouseQueries()
{
    using Args = const juce::var::NativeFunctionArgs&;

    setMethod ("getComponentUnderDrag", [] (Args a) -> juce::var
    {
        juce::var name;

        // The listener that knows the answer writes it into name; if none does, the script gets an
        // empty text.
        if (auto* c = asContent (a); c != nullptr && c->sendDragAction (DragAction::componentUnderDrag, nullptr, name))
            return name.toString();

        return juce::String();
    });
    setMethod ("refreshDragImage", [] (Args a) -> juce::var
    {
        juce::var unused;
        auto* c = asContent (a);
        return c != nullptr && c->sendDragAction (DragAction::refreshImage, nullptr, unused);
    });

    setMethod ("getCurrentTooltip", [] (Args) -> juce::var { return underMouse().get().tooltip; });
    setMethod ("getComponentUnderMouse", [] (Args) -> juce::var { return underMouse().get().componentId; });
}

void Content::callSuspendTimerCallback (bool isSuspended)
{
    // Passes the suspend state as the one argument declared when the callback was stored.
    if (suspendTimerCallback != nullptr && suspendTimerCallback->isCallable())
        suspendTimerCallback->call (isSuspended);
}

// Outside trees ===================================================================

juce::Result Content::validateOutsideTree (const juce::ValueTree& tree, const juce::Identifier& rootType,
                                           const juce::Identifier& childType)
{
    // Checks the entire tree before a caller uses any of it, so a tree refused for a late node has
    // changed nothing. Root and descendants have their own expected types.
    if (! tree.isValid())
        return juce::Result::fail ("No valid " + rootType.toString() + " tree");

    if (! tree.hasType (rootType))
        return juce::Result::fail ("Expected a " + rootType.toString() + " tree, got " + tree.getType().toString());

    int numNodes = 0;
    juce::String error;

    // A std::function, because the lambda has to call itself by name for the children.
    std::function<bool (const juce::ValueTree&, int)> check = [&] (const juce::ValueTree& t, int depth)
    {
        // Tested before going down, so the depth limit bounds the recursion itself. The root
        // counts as level 1, and the node count below includes it too.
        if (depth > maxTreeDepth)
        {
            error = rootType.toString() + " is nested deeper than " + juce::String (maxTreeDepth) + " levels";
            return false;
        }

        if (++numNodes > maxTreeNodes)
        {
            error = rootType.toString() + " has more than " + juce::String (maxTreeNodes) + " nodes";
            return false;
        }

        for (int i = 0; i < t.getNumProperties(); ++i)
        {
            const auto& v = t.getProperty (t.getPropertyName (i));

            // Only plain values such as numbers, booleans and texts pass; values that hold
            // objects, arrays, binary data or functions are refused by name.
            if (v.isObject() || v.isArray() || v.isBinaryData() || v.isMethod())
            {
                error = "Property " + t.getPropertyName (i).toString() + " of " + t.getType().toString() + " is not a plain value";
                return false;
            }

            if (v.isString() && v.toString().getNumBytesAsUTF8() > (size_t) (16 * ScriptComponent::maxPropertyTextLength))
            {
                error = "Property " + t.getPropertyName (i).toString() + " of " + t.getType().toString() + " is too long";
                return false;
            }
        }

        for (auto child : t)
        {
            // The child type is required at every level below the root, so a root type nested
            // further down is refused as well.
            if (! child.hasType (childType))
            {
                error = "Unexpected child " + child.getType().toString() + " in " + rootType.toString();
                return false;
            }

            if (! check (child, depth + 1))
                return false;
        }

        return true;
    };

    if (! check (tree, 1))
        return juce::Result::fail (error);

    return juce::Result::ok();
}

// Persistence =====================================================================

const juce::Array<juce::Identifier>& Content::getNumberPropertyIds()
{
    // Identifiers compare with case, so "fontSize" and "FontSize" are two separate properties and
    // both have to be listed.
    static const juce::Array<juce::Identifier> ids {
        "x", "y", "width", "height", "min", "max", "stepSize", "middlePosition", "defaultValue", "numStrips",
        "scaleFactor", "mouseSensitivity", "radioGroup", "fontSize", "FontSize", "sliderAmount", "alpha",
        "offset", "scale", "borderSize", "borderRadius"
    };

    return ids;
}

namespace
{
    double toFiniteFloat (double d)
    {
        // Numbers beyond the float range would become infinite: like NaN they read as 0.
        if (! std::isfinite (d) || std::abs (d) > (double) std::numeric_limits<float>::max())
            return 0.0;

        const auto f = (float) d;
        // Numbers too small for a normal float also become 0. Others come back rounded to float
        // precision: 0.1 returns as about 0.1000000015.
        return std::isnormal (f) ? (double) f : 0.0;
    }
}

// Rewrites the listed properties in place through the whole tree and adds none that are missing.
// Since it changes its argument, setContentPropertyTree hands it a copy.
void Content::sanitizeNumberProperties (juce::ValueTree& tree)
{
    const auto& ids = getNumberPropertyIds();

    for (auto& id : ids)
        if (tree.hasProperty (id))
            tree.setProperty (id, toFiniteFloat (parser_text::toDouble (tree[id])), nullptr);

    for (auto child : tree)
        sanitizeNumberProperties (child);
}

void Content::restoreComponentTree (const juce::ValueTree& tree)
{
    // A component whose stored "parentComponent" names another tree than the one it sits in
    // moves its tree there, out of a child list being walked: such moves wait until the walk
    // is over, so every tree is restored once, where it was found.
    ParentMoves moves;
    restoreComponentTree (tree, moves);

    // By now every component of the walk is listed, so a parent that came later in the layout can
    // be found. An error in one move is raised and the remaining moves still run.
    for (auto& [component, parentName] : moves)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("parentComponent", parentName);

        try
        {
            component->setPropertiesFromObject (juce::var (object));
        }
        catch (const juce::String& message)
        {
            raiseScriptError (message);
        }
    }
}

// Builds a component for a "Component" node and then goes on to its children; another node, such
// as the root, is just passed through. Every early return skips the children too, so a component
// that cannot be built leaves out its whole branch.
void Content::restoreComponentTree (const juce::ValueTree& tree, ParentMoves& moves)
{
    if (tree.hasType ("Component"))
    {
        if (components.size() >= maxComponents)
        {
            if (! std::exchange (refusedBeyondTheLimit, true))
                reportSoftErrorWithText (ScriptSoftError::Id::scriptText,
                                         "Content: the layout's components from \"" + tree[ScriptComponent::getIdIdentifier()].toString()
                                             + "\" on are not built: the interface holds " + juce::String (maxComponents)
                                             + " components, the most it can hold");

            return;
        }

        ScriptComponent::Ptr c (createComponentFromValueTree (tree));

        if (c == nullptr)
            return;

        // The parent is the node this tree sits in. For a component at the top level that is the
        // root, which normally has no id, giving an empty name.
        const auto parentName = tree.getParent()[ScriptComponent::getIdIdentifier()].toString();
        auto* object = new juce::DynamicObject();
        object->setProperty ("parentComponent", parentName);

        for (int i = 0; i < tree.getNumProperties(); ++i)
            object->setProperty (tree.getPropertyName (i), tree.getProperty (tree.getPropertyName (i)));

        // The object started with the actual parent and then took over the stored properties, so
        // this differs only if the tree stores another parent. A tree inside "A" that stores "B"
        // is first built under "A", and the move to "B" is queued. Without a stored parent the
        // names are equal and nothing is queued.
        const auto storedParent = object->getProperty ("parentComponent").toString();
        object->setProperty ("parentComponent", parentName);
        // Listed before its properties are set, so lookups by name already find it during that
        // step.
        appendComponent (c.get());

        try
        {
            c->setPropertiesFromObject (juce::var (object));
        }
        catch (const juce::String& message)
        {
            raiseScriptError (message);
            // The component stays in the list with the properties set so far, but its children are
            // not built.
            return;
        }

        if (storedParent != parentName)
            moves.add ({ c, storedParent });
    }

    // A copy of the list: restoring a component may still change its tree's parent.
    juce::Array<juce::ValueTree> children;

    for (const auto& child : tree)
        children.add (child);

    for (const auto& child : children)
        restoreComponentTree (child, moves);
}

void Content::rebuildComponents()
{
    // Setting properties or telling listeners may lead back here; a nested call returns without
    // doing anything.
    if (isRebuilding)
        return;

    const juce::ScopedValueSetter<bool> svs (isRebuilding, true);
    notifySuspendState (true);

    // The values are taken before the list is emptied, since they live in the components. Those
    // without "saveInPreset" are not in this tree and start from what the layout gives them.
    const auto values = saveToValueTree();
    cleanJavascriptObjects();
    clearComponents();
    restoreComponentTree (contentPropertyData);
    // Runs when all components exist again, and before the listeners hear of the rebuild, so
    // displays are built on the restored values.
    loadFromValueTree (values);
    notifyRebuild();
    notifySuspendState (false);
}

juce::Result Content::setContentPropertyTree (const juce::ValueTree& newTree, bool rebuild)
{
    // A refused tree returns here, with the current layout and components still untouched.
    auto r = validateOutsideTree (newTree, "ContentProperties", "Component");

    if (r.failed())
        return r;

    // Cleaning changes numbers, so it works on a copy; the caller's tree stays as it was and is
    // not shared with the content.
    auto copy = newTree.createCopy();
    sanitizeNumberProperties (copy);

    // The old tree stays alive past the lock (the watcher below keeps it, and so does
    // `previous`): were it freed inside, its components' trees would tell their listeners
    // with the write side held.
    auto previous = copy;

    {
        ReadWriteSpinLock::ScopedWriteLock sl (*propertyLock);
        std::swap (previous, contentPropertyData);
    }

    // The old watcher follows the replaced tree, so a new one is made for the new tree.
    updateWatcher = std::make_unique<ValueTreeUpdateWatcher> (contentPropertyData, this);
    previous = juce::ValueTree();
    cleanJavascriptObjects();
    clearComponents();

    // The list is already empty at this point, so the values saved by rebuildComponents are empty
    // as well, and components with "saveInPreset" go to their defaults.
    if (rebuild)
        rebuildComponents();

    return juce::Result::ok();
}

void Content::markControlValuesKept()
{
    for (auto* c : components)
        c->markValueKept();
}

// Collects one child per component that has "saveInPreset" set, in list order. loadFromValueTree
// finds them again by id, so the order does not matter for loading.
juce::ValueTree Content::saveToValueTree() const
{
    juce::ValueTree v ("Content");

    for (auto* c : components)
        if ((bool) c->getPropertyValueAt (ScriptComponent::saveInPreset))
            v.appendChild (c->saveToValueTree(), nullptr);

    return v;
}

void Content::loadFromValueTree (const juce::ValueTree& controlValues)
{
    // Built once for the whole loop, so the children are not searched anew for every component.
    const ChildIdIndex valuesById (controlValues, ScriptComponent::getIdIdentifier());

    // Loading a value may run code that changes the list; the copy keeps the loop and its
    // components valid.
    for (auto* c : juce::ReferenceCountedArray<ScriptComponent> (components))
    {
        if (! (bool) c->getPropertyValueAt (ScriptComponent::saveInPreset))
            continue;

        const auto child = valuesById.find (c->getName().toString());

        if (child.isValid())
        {
            // A child without a type is passed over: its component is neither loaded nor set to
            // its default.
            if (child[ScriptComponent::getTypeIdentifier()].toString().isNotEmpty())
                c->loadFromValueTree (child);
        }
        else
            c->restoreDefaultValue();
    }
}

// Turns a stored value into what a control can take. "JSON[1,2]" becomes an array of two, and
// broken JSON gives an empty value. Other text is kept when keepStrings is set, as for labels, and
// is otherwise read as a number like the rest.
juce::var Content::cleanControlValue (const juce::var& value, bool keepStrings)
{
    if (value.isString())
    {
        const auto text = value.toString();

        if (text.startsWith ("JSON"))
        {
            const auto json = text.fromFirstOccurrenceOf ("JSON", false, false);

            juce::var parsed;
            return parser_text::parseJson (json, maxTreeDepth, parsed, &ScriptObject::jsonObjects()).wasOk() ? parsed : juce::var();
        }

        if (keepStrings)
            return text;
    }

    return toFiniteFloat (parser_text::toDouble (value));
}

void Content::deliverValue (int index, ScriptComponent& c, const juce::var& v)
{
    auto* holder = getOwnerProcessor();

    // A component that reports a later write keeps it, and the preset value is not sent to the
    // processor.
    if (holder == nullptr || c.keepsLaterWrite())
        return;

    // Texts and structured values cannot pass through a float, so labels, objects and arrays go to
    // controlCallback as they are. Other values take the indexed path, where index is the position
    // in the component list.
    if (dynamic_cast<ScriptLabel*> (&c) != nullptr || v.isObject() || v.isArray())
        holder->controlCallback (&c, v);
    else
        holder->setComponentValue (index, (float) parser_text::toDouble (v));
}

juce::Result Content::restoreFromPresetTree (const juce::ValueTree& controlValues)
{
    auto r = validateOutsideTree (controlValues, "Content", "Control");

    if (r.failed())
        return r;

    // All components get their values first and the processor is told in a second pass. A callback
    // for the first component can thus already read the restored values of the others.
    loadFromValueTree (controlValues);

    juce::StringArray macroNames;

    // The option names are taken from the first component and used for all. With no components the
    // list is empty and no macro is set.
    if (auto* first = getComponentAt (0))
        macroNames = first->getPropertyOptions ("macroControl");

    const juce::ReferenceCountedArray<ScriptComponent> list (components);
    const ChildIdIndex valuesById (controlValues, ScriptComponent::getIdIdentifier());

    for (int i = 0; i < list.size(); ++i)
    {
        auto* c = list.getUnchecked (i).get();

        if (! (bool) c->getPropertyValueAt (ScriptComponent::saveInPreset))
            continue;

        const auto child = valuesById.find (c->getName().toString());
        juce::var v;

        if (child.isValid())
            v = cleanControlValue (child.getProperty (valueId(), juce::var::undefined()), dynamic_cast<ScriptLabel*> (c) != nullptr);
        else
        {
            c->restoreDefaultValue();
            // Reads back the default just restored, so the processor hears the value that the
            // component now holds.
            v = c->getValue();
        }

        deliverValue (i, *c, v);

        const auto macroIndex = macroNames.indexOf (c->getPropertyValueAt (ScriptComponent::macroControl).toString());

        // Option 0 and an unknown name (-1) mean no macro. Macro numbers start at 0, so option 3
        // sets macro 2.
        if (macroIndex >= 1)
            if (auto* holder = getOwnerProcessor())
            {
                const auto lo = (float) parser_text::toDouble (c->getPropertyValueAt (ScriptComponent::min));
                const auto hi = (float) parser_text::toDouble (c->getPropertyValueAt (ScriptComponent::max));
                const auto range = hi - lo;
                // Maps the value onto 0 to 1 within min and max, then onto 0 to 127. With min 0,
                // max 10 and value 2.5 this gives 0.25 and a macro value of 31.75. An empty or
                // infinite range gives 0, which also avoids a division by zero.
                const auto normalised = range != 0.0f && std::isfinite (range) ? ((float) parser_text::toDouble (c->getValue()) - lo) / range : 0.0f;
                holder->setMacroValue (macroIndex - 1, 127.0f * juce::jlimit (0.0f, 1.0f, std::isfinite (normalised) ? normalised : 0.0f));
            }
    }

    return juce::Result::ok();
}

juce::Result Content::storeAllControlsAsPreset (const juce::String& fileName, const juce::ValueTree& extraTree)
{
    auto* holder = getOwnerProcessor();

    if (holder == nullptr)
        return juce::Result::fail ("No processor");

    if (fileName.isEmpty())
        return juce::Result::fail ("No preset file name");

    // A relative name is placed inside the preset folder; the next check refuses it if there is no
    // such folder.
    const auto file = juce::File::isAbsolutePath (fileName) ? juce::File (fileName) : holder->getPresetFolder().getChildFile (fileName);

    if (! juce::File::isAbsolutePath (fileName) && holder->getPresetFolder() == juce::File())
        return juce::Result::fail ("No preset folder for " + fileName);

    auto data = saveToValueTree();
    // The id marks whose values these are, since one preset file can hold a child for each of
    // several processors.
    data.setProperty (processorIdProperty(), holder->getIdForPresets(), nullptr);

    juce::ValueTree preset ("Preset");

    // An existing file is read first so that the entries of other processors survive. If it cannot
    // be read, the call fails and does not write over it.
    if (file.existsAsFile())
    {
        // The file is outside input: JUCE's own parser hangs on some of it ("<?x?>").
        if (PresetFileReader::readTreeFile (file, preset).failed() || ! preset.isValid())
            return juce::Result::fail (file.getFullPathName() + " is not a valid .xml file");

        auto existing = preset.getChildWithProperty (processorIdProperty(), holder->getIdForPresets());

        // The entry of this processor is replaced as a whole, so controls that no longer exist do
        // not linger in it.
        if (existing.isValid())
            existing.copyPropertiesAndChildrenFrom (data, nullptr);
        else
            preset.appendChild (data, nullptr);
    }
    else
        preset.appendChild (data, nullptr);

    // Copied because a ValueTree can have only one parent, and the caller's tree may already
    // belong to another.
    if (extraTree.isValid())
        preset.appendChild (extraTree.createCopy(), nullptr);

    auto xml = preset.createXml();

    // Through a sibling whose write is checked: JUCE's replaceWithText would put a preset cut
    // by a full disk in place of the file and count it as written. No folder is made for it.
    if (xml == nullptr)
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, "the controls make no XML"));

    if (const auto r = SiblingFileWriter::replaceText (file, xml->toString(), "\n"); r.failed())
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, r.getErrorMessage()));

    return juce::Result::ok();
}

juce::Result Content::restoreAllControlsFromPreset (const juce::String& fileName)
{
    auto* holder = getOwnerProcessor();

    if (holder == nullptr)
        return juce::Result::fail ("No processor");

    // Looks in the preset tree that the processor holds, not on disk. An unknown file name gives
    // an invalid entry, whose own lookup is invalid too, so the single test below covers both
    // cases.
    const auto entry = holder->getPresetTree().getChildWithProperty ("FileName", fileName);
    const auto values = entry.getChildWithProperty (processorIdProperty(), holder->getIdForPresets());

    // An unknown name restores nothing (resetting every control would lose the user's state).
    if (! values.isValid())
        return juce::Result::fail ("Preset ID not found");

    return restoreFromPresetTree (values);
}

} // namespace quor::ScriptingApi

int quor::getNumContentDisplayReadings() noexcept
{
    return quor::ScriptingApi::screenBounds().getNumReadings();
}

// Display readings ================================================================

void quor::ContentScreenBounds::readAhead()
{
    // Called for its side effect: on the message thread it reads at once, elsewhere it posts a
    // request. As long as no reading has arrived, a further content asks again.
    if (numReadings.load() == 0)
        get (false);
}

// JUCE's display data belongs to the message thread. A call there refreshes first and is up to
// date; from another thread it returns the last reading and asks for a new one, which serves later
// calls. Before the first reading the rectangle is empty.
juce::Rectangle<int> quor::ContentScreenBounds::get (bool total)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        refresh();
    else
        request.request();

    const juce::SpinLock::ScopedLockType sl (lock);
    return total ? totalArea : userArea;
}

void quor::ContentScreenBounds::refresh()
{
    juce::Rectangle<int> t, u;

    // The display is read into locals before the lock is taken, so a waiting script thread is held
    // up just for the copying. Without a primary display both areas become empty, and this still
    // counts as a reading.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        t = display->totalArea;
        u = display->userArea;
    }

    const juce::SpinLock::ScopedLockType sl (lock);
    totalArea = t;
    userArea = u;
    ++numReadings;
}

// Works like the screen bounds: fresh on the message thread, otherwise the last reading plus a
// request. A script thread can therefore get the component that was under the mouse a moment ago,
// or empty texts at first.
quor::ContentUnderMouse::Reading quor::ContentUnderMouse::get()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        refresh();
    else
        request.request();

    const juce::SpinLock::ScopedLockType sl (lock);
    return last;
}

void quor::ContentUnderMouse::refresh()
{
    // Starts empty, so when no component is under the mouse the earlier id and tooltip are
    // cleared.
    Reading r;
    const auto source = juce::Desktop::getInstance().getMainMouseSource();

    if (auto* c = source.getComponentUnderMouse())
    {
        r.componentId = c->getComponentID();

        // A touch source leaves the tooltip empty but still reports the component's id.
        if (! source.isTouch())
            if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
                r.tooltip = client->getTooltip();
    }

    const juce::SpinLock::ScopedLockType sl (lock);
    // Id and tooltip are replaced together under the lock, so a reader does not get the id of one
    // component with the tooltip of another.
    last = r;
}
