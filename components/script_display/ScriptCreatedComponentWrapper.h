#pragma once

#include "core/main_controller/AsyncValueTreePropertyListener.h"
#include "core/main_controller/UpdateDispatcher.h"
#include "scripting/content/ScriptComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

class Processor;
class ScriptContentComponent;

/** Pairs one script component with the one widget that shows it. Per-type wrappers (in
    ScriptCreatedComponentWrappers) create the widget, apply their own properties and show
    values; the base applies what every type shares (visible, enabled, x, y, width, height,
    automationID, parentComponent), delivers property changes, and owns the value popup and
    the additional mouse callbacks of the widget.

    Property changes: the base listens to the component's own property changes (through the
    component's relay, see valuetree::PropertyChangeRelay); every (tree, id)
    change is queued once and reaches applyProperty on the message thread at the next tick of
    the content component's update dispatcher (a burst of changes arrives once, last value).

    Thread contract: construction, property and value delivery, popups and destruction on the
    message thread. Tree changes may come from any thread (the listener base queues them
    under its lock).
*/
class ScriptCreatedComponentWrapper : public AsyncValueTreePropertyListener,
                                      public ScriptComponent::ZLevelListener,
                                      public juce::KeyListener,
                                      public juce::FocusChangeListener
{
public:
    /** The small label that shows a control's value while it is dragged (see the .cpp). */
    class ValuePopup : public juce::Component,
                       private juce::Timer
    {
    public:
        /** The look of every popup of one interface, from the content's value-popup data. */
        struct Properties : public juce::ReferenceCountedObject
        {
            using Ptr = juce::ReferenceCountedObjectPtr<Properties>;

            /** Missing keys (or data that is not an object) keep the defaults. */
            explicit Properties (const juce::var& data);

            juce::Font font;
            float fontSize = 14.0f, borderSize = 2.0f, borderRadius = 2.0f;
            int margin = 3;
            juce::Colour bgColour { 0xFFFFFFFF }, itemColour { 0xAA222222 }, itemColour2 { 0xAA222222 },
                         textColour { 0xFFFFFFFF };
        };

        static constexpr int updateIntervalMs = 30;

        explicit ValuePopup (ScriptCreatedComponentWrapper& owner);

        /** Takes the owner's text and sizes itself (only when the text changed). */
        void updateText();

        juce::String getText() const { return text; }
        bool hasShadow() const noexcept { return shadow != nullptr; }

        void paint (juce::Graphics& g) override;

    private:
        void timerCallback() override { updateText(); }
        Properties* getProperties() const;

        ScriptCreatedComponentWrapper& parent;
        juce::String text;
        std::unique_ptr<juce::DropShadower> shadow;
    };

    /** One script listener's view of the widget's mouse events (AdditionalMouseCallback.h). */
    class AdditionalMouseCallback;

    ScriptCreatedComponentWrapper (ScriptContentComponent& contentComponent, int index);

    /** For a component that is none of the content's (a panel's child panel): index -1,
        the component's own property tree. */
    ScriptCreatedComponentWrapper (ScriptContentComponent& contentComponent, ScriptComponent* component);

    ~ScriptCreatedComponentWrapper() override;

    // Property delivery ==========================================================

    void asyncValueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;

    /** The base handles the shared properties by index; per-type wrappers handle theirs and
        call the base for the rest. Index -1 (an id the component does not list) does nothing. */
    virtual void applyProperty (int propertyIndex, const juce::var& newValue);
    virtual void applyAllProperties() = 0;

    /** Shows a new value of the component (the base does nothing). */
    virtual void applyValue (const juce::var& newValue);

    /** Top-left corner of the value popup for the widget's bounds in content coordinates. */
    virtual juce::Point<int> getValuePopupPosition (juce::Rectangle<int> widgetBounds) const;
    virtual juce::String getValuePopupText() const { return {}; }

    // Value popup ================================================================

    void openValuePopup();
    void updateValuePopupPosition();

    /** Hides and deletes the popup after the delay (the drag end of per-type wrappers). */
    void startValuePopupHider (int milliseconds = 200) { popupHider.startTimer (milliseconds); }
    ValuePopup* getValuePopup() const noexcept { return valuePopup.get(); }

    // Access =====================================================================

    juce::Component* getComponent() const noexcept { return component.get(); }
    ScriptComponent* getScriptComponent() const noexcept { return scriptComponent.get(); }
    ScriptContentComponent& getContentComponent() const noexcept { return contentComponent; }
    int getIndex() const noexcept { return index; }

    /** The script processor as engine processor (null when the content has none). */
    Processor* getProcessor() const;

    int getNumMouseCallbacks() const noexcept { return mouseCallbacks.size(); }
    AdditionalMouseCallback* getMouseCallback (int i) const { return mouseCallbacks[i]; }

    /** The number of property deliveries so far (the coalescing is observable). */
    int getNumPropertyDeliveries() const noexcept { return numDeliveries; }

    // Z-level, focus and keys ====================================================

    /** From the script call's thread; the widget changes on the message thread (the
        widget held weakly): 3 keeps it always on top, 2 brings it to the front, 0 puts it
        behind its siblings, anything else only clears always-on-top. */
    void zLevelChanged (int newLevel) override;

    /** The focused component gives its focus away when it is this widget. */
    void wantsToLoseFocus() override;

    /** The widget grabs the keyboard focus 100 ms later (when it still exists). */
    void wantsToGrabFocus() override;

    /** Keys reach the script component's key-press callback (set up only when the component
        had one when the widget was built). */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originator) override;

    /** Reports a focus change of the widget to the script component once per change. */
    void globalFocusChanged (juce::Component* focusedComponent) override;

    bool hasKeyboardFocusFlag() const noexcept { return hasFocus; }

    /** The cursor the component takes from itself or its parents: a button whose
        "mouseCursor" is not "ParentCursor" ends the search without one; a panel with a
        cursor path gives that path filled in its colour into an 80 x 80 image (hot spot:
        the hit point times 80), a panel with a standard cursor type gives that cursor. */
    static bool getInheritedMouseCursor (ScriptComponent* sc, juce::MouseCursor& cursor);

    /** The size of a cursor image made from a panel's path. */
    static constexpr int cursorImageSize = 80;

    /** The count of JUCE's standard cursor types; a panel's type of this value gives none. */
    static constexpr int numStandardCursorTypes = 20;

protected:
    /** Last step of every per-type constructor: the widget's id, one mouse callback per
        script mouse listener of the component, then every property but parentComponent in
        index order through applyProperty. */
    void initAllProperties();

    /** Sets the inherited cursor (getInheritedMouseCursor) on the widget when there is one
        (slider, button, combo-box and panel wrappers). */
    void applyInheritedMouseCursor();

    /** Called after the local look-and-feel was set on the widget or taken from it (at
        build time and when a busy script lock made it wait), for wrappers that hand it on
        to parts of their widget. */
    virtual void localLookAndFeelChanged() {}

    /** A weak reference to this wrapper made on the message thread; copying it is safe on
        the script's thread (the z-level and focus requests). */
    juce::WeakReference<ScriptCreatedComponentWrapper> getWeakSelf() const { return weakSelf; }

private:
    ScriptCreatedComponentWrapper (ScriptContentComponent& contentComponent, ScriptComponent* component, int index);

    /** Sets the forwarding look-and-feel of the nearest script look-and-feel object; false
        (and the retry queued) when the script lock was busy. */
    bool applyLocalLookAndFeel();

    /** The component's fade request (fadeComponent): fades the widget in or out. */
    void applyFade (bool shouldBeVisible, int milliseconds);

    /** The component's repaint request (sendRepaintMessage, a pseudo-state change): a
        style-sheet look takes the manual pseudo state; the widget repaints. */
    void applyRepaintRequest();

protected:

    std::unique_ptr<juce::Component> component;
    ScriptContentComponent& contentComponent;

    /** The forwarding look-and-feel of the script look-and-feel object set on the component
        or its nearest parent (setLocalLookAndFeel); null without one. */
    std::unique_ptr<juce::LookAndFeel> localLookAndFeel;

private:
    struct PopupHider : public juce::Timer
    {
        explicit PopupHider (ScriptCreatedComponentWrapper& o) : owner (o) {}
        void timerCallback() override;
        ScriptCreatedComponentWrapper& owner;
    };

    /** Applies the local look-and-feel again when the script lock was busy at the first try
        (any script job may hold it: a callback, a queued job, a compile): re-queued on the
        content's 30 ms update dispatcher until the lock is free, then the widget repaints.
        Without it the widget would keep the fallback look until the next compile. Triggered
        and run on the message thread. */
    struct LookAndFeelRetry : public UpdateDispatcher::Listener
    {
        LookAndFeelRetry (ScriptCreatedComponentWrapper& o, UpdateDispatcher* d) : UpdateDispatcher::Listener (d), owner (o) {}
        void handleAsyncUpdate() override;
        ScriptCreatedComponentWrapper& owner;
    };

    /** Takes the component's relayed changes to the listener base's queue. A member, not the
        base itself, on the relay: the script thread's call reads this object's vtable, which no
        wrapper destructor rewrites (each destructor of a class derived from a listener base
        rewrites the base's vtable pointer as it starts, before the wrapper has left the relay),
        and the queue it fills lives until the base's destructor, after the wrapper's has
        taken this off the relay. */
    struct RelayedChanges final : public juce::ValueTree::Listener
    {
        explicit RelayedChanges (AsyncValueTreePropertyListener& o) : owner (o) {}

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override
        {
            owner.AsyncValueTreePropertyListener::valueTreePropertyChanged (tree, id);
        }

        AsyncValueTreePropertyListener& owner;
    };

    RelayedChanges relayedChanges { *this };
    juce::OwnedArray<AdditionalMouseCallback> mouseCallbacks;
    std::unique_ptr<ValuePopup> valuePopup;
    PopupHider popupHider { *this };
    LookAndFeelRetry lookAndFeelRetry;
    ScriptComponent::Ptr scriptComponent;
    const int index;
    int numDeliveries = 0;
    bool hasFocus = false, listensToFocus = false;
    juce::WeakReference<ScriptCreatedComponentWrapper> weakSelf;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptCreatedComponentWrapper)
    JUCE_DECLARE_NON_COPYABLE (ScriptCreatedComponentWrapper)
};

} // namespace quor
