/*
 * Passes mouse events of a widget on to a script listener, or opens a context menu and reports the
 * chosen item. The mouse methods reduce each event to a kind and a code; send filters by the
 * registered level and applies the delay, and deliver takes the locks, builds the two arguments
 * and calls the listener. Menu clicks take their own path from mouseDown through showContextMenu,
 * meeting the others again in deliver. Delayed calls hold this object weakly, and the widget,
 * component and listener are checked before use since they may disappear in the meantime.
 */
#include "components/script_display/AdditionalMouseCallback.h"

#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/widgets/ComponentWithAdditionalMouseProperties.h"
#include "components/widgets/MouseCallbackComponent.h"
#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/helpers/PopupMenuFromItems.h"

namespace quor
{

using Callback = ScriptCreatedComponentWrapper::AdditionalMouseCallback;

Callback::AdditionalMouseCallback (juce::Component& w, ScriptComponent* c, const MouseListenerRegistration& r)
    : widget (&w), component (c), registration (r)
{
    // One object per event kind, made once and refilled by deliver.
    for (auto& o : eventObjects)
        o = juce::var (new juce::DynamicObject());
}

Callback::~AdditionalMouseCallback()
{
    // The widget may already be gone, in which case there is nothing to unregister from.
    if (auto* w = widget.getComponent())
        w->removeMouseListener (this);

    // Turns the weak references held by pending delayed calls to null, so those calls do nothing
    // when they fire.
    masterReference.clear();
}

void Callback::mouseMove (const juce::MouseEvent& e)
{
    send (e, MouseCallbackComponent::moveOrHover, MouseCallbackComponent::nothing);
}

void Callback::mouseEnter (const juce::MouseEvent& e)
{
    send (e, MouseCallbackComponent::moveOrHover, MouseCallbackComponent::entered);
}

void Callback::mouseExit (const juce::MouseEvent& e)
{
    send (e, MouseCallbackComponent::moveOrHover, MouseCallbackComponent::exited);
}

void Callback::mouseDown (const juce::MouseEvent& e)
{
    // The flags must match exactly: with the right button registered, a right click with shift
    // held does not open the menu but goes on to send like any other press.
    if (registration.level == MouseListenerRegistration::contextMenu && e.mods.getRawFlags() == registration.popupModifiers)
    {
        if (registration.delayMs <= 0)
        {
            showContextMenu (e);
            return;
        }

        juce::WeakReference<Callback> self (this);
        // The event is passed by reference and ends with this callback, so the delayed call needs
        // its own copy.
        const auto copy = e;

        juce::Timer::callAfterDelay (registration.delayMs, [self, copy]
        {
            if (auto* s = self.get())
                s->showContextMenu (copy);
        });

        return;
    }

    send (e, MouseCallbackComponent::pressAction, MouseCallbackComponent::nothing);
}

void Callback::mouseDrag (const juce::MouseEvent& e)
{
    // Suppresses the jitter of a click. The distance is rounded first, so with a threshold of 5 a
    // drag of 4.6 points is sent and one of 4.4 is not.
    if (juce::roundToInt (e.getDistanceFromDragStart()) >= minDragDistance)
        send (e, MouseCallbackComponent::dragAction, MouseCallbackComponent::nothing);
}

void Callback::mouseUp (const juce::MouseEvent& e)
{
    send (e, MouseCallbackComponent::releaseAction, MouseCallbackComponent::nothing);
}

void Callback::mouseDoubleClick (const juce::MouseEvent& e)
{
    send (e, MouseCallbackComponent::doubleClickAction, MouseCallbackComponent::nothing);
}

void Callback::send (const juce::MouseEvent& e, int kind, int code)
{
    // Filtered before any delay, so an event the level does not want starts no timer.
    if (! MouseCallbackComponent::levelSends (registration.level, kind, code))
        return;

    if (registration.delayMs <= 0)
    {
        // The index -1 stands for "no menu item"; menu choices pass 0 or more.
        deliver (e, kind, code, -1);
        return;
    }

    juce::WeakReference<Callback> self (this);
    const auto copy = e;

    juce::Timer::callAfterDelay (registration.delayMs, [self, copy, kind, code]
    {
        if (auto* s = self.get())
            s->deliver (copy, kind, code, -1);
    });
}

// Returns null when the holder is no processor, has no controller or the controller has no script
// services. deliver then goes on without this lock.
ReadWriteSpinLock* Callback::getRenderLock (ProcessorWithScriptingContent* holder)
{
    auto* p = dynamic_cast<Processor*> (holder);
    auto* mc = p != nullptr ? p->getMainController() : nullptr;
    return mc != nullptr && mc->hasScriptServices() ? &mc->getJavascriptThreadPool().getLookAndFeelRenderLock() : nullptr;
}

void Callback::deliver (const juce::MouseEvent& e, int kind, int code, int itemIndex)
{
    auto* listener = registration.listener.get();

    if (listener == nullptr)
        return;

    auto* sc = component.get();
    auto* holder = sc != nullptr ? sc->getOwnerProcessor() : nullptr;

    // While a script look-and-feel is destroyed on another thread (it holds the pool's
    // render lock for writing) the event is dropped, never waited for.
    std::unique_ptr<ReadWriteSpinLock::ScopedTryReadLock> renderEntry;

    // Taken before the script lock and kept until the listener has returned. Since this is an
    // attempt that does not block, an event that fails here has not waited for the script lock
    // either.
    if (auto* lock = getRenderLock (holder))
    {
        renderEntry = std::make_unique<ReadWriteSpinLock::ScopedTryReadLock> (*lock);

        if (! renderEntry->ok())
        {
            ++numDroppedEvents;
            return;
        }
    }

    // The listener runs script code: under the script lock, like every other script call
    // from the interface.
    std::unique_ptr<juce::ScopedLock> sl;

    // On the heap because the lock is conditional: without a holder there is no script lock to
    // take, yet a lock that is taken must last to the end of the function.
    if (holder != nullptr)
        sl = std::make_unique<juce::ScopedLock> (holder->getScriptLock());

    const juce::var first (sc);
    juce::var second;

    // In this mode the listener's second argument is the item index, not an event object, so the
    // mouse event's contents are not used.
    if (registration.level == MouseListenerRegistration::contextMenu)
    {
        second = itemIndex;
    }
    else
    {
        auto& reused = eventObjects[juce::jlimit (0, 9, kind)];
        MouseCallbackComponent::fillMouseObject (reused, widget.getComponent(), e, registration.level, kind, code);

        // A later consumer (an asynchronous broadcaster) gets its own copy: the reused
        // object is refilled by the next event of this kind. Extra properties go into the
        // copy only, so the next event of another component does not carry them along.
        second = juce::var (reused.getDynamicObject()->clone().get());

        if (auto* extra = ComponentWithAdditionalMouseProperties::find (e.eventComponent))
            extra->attachAdditionalMouseProperties (e, second);
    }

    listener->mouseCallbackReceived (first, second);
}

// Builds the menu texts and collects the ticked indices. n counts selectable items only:
// "**Mode**", "A", "___", "B" gives A the index 0 and B the index 1. The same numbers go to the
// text, enabled and tick functions, so a change to the counting shifts all three.
juce::StringArray Callback::createMenuItems (juce::Array<int>& ticked) const
{
    juce::StringArray texts;

    if (registration.itemListFunction)
        texts = registration.itemListFunction();

    int n = 0;

    for (auto& t : texts)
    {
        // Handled before the header test, so headers can be dynamic too. A header is given the
        // index of the item that follows it, because n has not advanced.
        if (t.contains ("{DYNAMIC}"))
        {
            juce::String replacement;

            if (registration.itemTextFunction)
            {
                replacement = registration.itemTextFunction (n).toString();
            }
            else if (! missingTextReported)
            {
                // Reported once per callback object, since the menu is rebuilt at each opening.
                // The marker itself is replaced by empty text.
                missingTextReported = true;

                if (auto* sc = component.get())
                    if (auto* holder = sc->getOwnerProcessor())
                        holder->writeSoftError (sc->getName().toString() + ": a menu item holds {DYNAMIC} but no item text function is set");
            }

            t = t.replace ("{DYNAMIC}", replacement);
        }

        if (t.startsWith ("**") || t.startsWith ("__"))
            continue;

        // A text that already holds "~~" counts as disabled, so it is not wrapped twice and the
        // enabled function is not asked. Disabled items still take an index.
        if (! t.contains ("~~") && registration.enabledFunction && ! (bool) registration.enabledFunction (n))
        {
            // Only the part after the last "::" is marked, which leaves the submenu path intact:
            // "Filter::Low" becomes "Filter::~~Low~~".
            const auto split = t.lastIndexOf ("::");

            if (split < 0)
                t = "~~" + t + "~~";
            else
                t = t.substring (0, split + 2) + "~~" + t.substring (split + 2) + "~~";
        }

        if (registration.tickFunction && (bool) registration.tickFunction (n))
            ticked.add (n);

        ++n;
    }

    return texts;
}

void Callback::deliverMenuChoice (int menuResult)
{
    // A result of 0 means that nothing was chosen, and result 1 is item 0. The event made up here
    // just fills deliver's parameter; with a context menu registration the listener receives the
    // index.
    if (menuResult > 0)
        deliver (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                   widget.getComponent(), widget.getComponent(), juce::Time(), {}, juce::Time(), 1, false),
                 MouseCallbackComponent::pressAction, MouseCallbackComponent::nothing, menuResult - 1);
}

void Callback::showContextMenu (const juce::MouseEvent& e)
{
    // Without a listener a choice would have no receiver, so no menu is opened.
    if (registration.listener.get() == nullptr)
        return;

    juce::Array<int> ticked;
    const auto items = createMenuItems (ticked);
    auto* w = widget.getComponent();
    // The menu takes the widget's look, or the default one if the widget has been deleted.
    auto& laf = w != nullptr ? w->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    auto menu = createPopupMenuFromItems (items, ticked, &laf);

    const auto result = showPopupMenuAtComponent (menu, e.eventComponent, false);

    // Menu results start at 1 and item indices at 0, so result 3 reaches the listener as 2. A
    // dismissed menu sends nothing.
    if (result > 0)
        deliver (e, MouseCallbackComponent::pressAction, MouseCallbackComponent::nothing, result - 1);
}

} // namespace quor
