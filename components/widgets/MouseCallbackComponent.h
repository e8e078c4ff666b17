#pragma once

#include "components/widgets/MacroControlledObject.h"
#include "components/widgets/TouchAndHoldComponent.h"

namespace quor
{

/** The base of the components that show script panels and script images: it turns mouse
    events, popup-menu choices and file drops into juce::var objects (a DynamicObject with
    fixed property names) and hands them to its listeners (the script interface display,
    which runs the script's callbacks). How many events reach the script is set by a
    callback level. It can also be dragged within bounds, open a popup menu built from item
    texts, open a popup floating tile described in JSON, and turn a long touch into a right
    click. As an attribute-bound widget it can be connected to a processor attribute.

    Mouse levels (setCallbackLevel): "No Callbacks", "Context Menu" (popup results only),
    "Clicks Only" (presses, releases, double clicks), "Clicks & Hover" (and enter / exit),
    "Clicks, Hover & Dragging" (and drags), "All Callbacks" (and moves).
    File-drop levels (setAllowedFileDrop): "No Callbacks", "Drop Only", "Drop & Hover",
    "All Callbacks". Only single files whose path matches a wildcard are accepted.

    Event keys by level: from "Clicks Only" "clicked", "doubleClick", "rightClick",
    "mouseUp", "mouseDownX", "mouseDownY", "x", "y", "shiftDown", "cmdDown", "altDown",
    "ctrlDown"; from "Clicks & Hover" "hover"; from "Clicks, Hover & Dragging" "insideDrag",
    "drag", "isDragOnly", "dragX", "dragY". Popup results carry "rightClick", "result" (the
    item id, 0 when dismissed) and "itemText"; drops "x", "y", "hover", "drop", "fileName".

    Listeners always receive an object of their own: the component refills one object per
    action code for the next event, so a listener may keep what it got (a deferred script
    callback reads it later) without seeing it change.

    Thread contract: mouse, drop and popup handling on the message thread. The listener list
    is guarded by listenerLock against additions and removals from other threads while an
    event is delivered; the lock is not held during a listener call.
*/
class MouseCallbackComponent : public juce::Component,
                               public MacroControlledObject,
                               public TouchAndHoldComponent,
                               public juce::FileDragAndDropTarget
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void mouseCallback (const juce::var& mouseInformation) = 0;
        virtual void fileDropCallback (const juce::var& dropInformation) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Keeps a dragged component inside a drag area (a larger one aligns to the area's
        bottom and right edges) and tells its listeners the resulting bounds. */
    class RectangleConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        struct Listener
        {
            virtual ~Listener() = default;
            virtual void boundsChanged (const juce::Rectangle<int>& newBounds) = 0;

            JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
        };

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        void setDragArea (juce::Rectangle<int> area) noexcept { dragArea = area; }
        void addListener (Listener* l) { listeners.add (l); }

    private:
        juce::Rectangle<int> dragArea;
        juce::Array<juce::WeakReference<Listener>> listeners;
    };

    enum ActionCode
    {
        moveOrHover = 0,
        dragAction,
        pressAction,
        doubleClickAction,
        releaseAction,
        numActionCodes = 10
    };

    enum EnterState
    {
        nothing = 0,
        entered,
        exited
    };

    MouseCallbackComponent();
    ~MouseCallbackComponent() override;

    /** The mouse level names, or (fileDrop true) the file-drop level names. */
    static juce::StringArray getCallbackLevels (bool fileDrop = false);

    /** Every key a script may read from a mouse or popup event. */
    static juce::StringArray getCallbackPropertyNames();

    /** Writes the event's properties up to the level into target (a new DynamicObject when
        it holds none); positions are rounded to the nearest integer, halves to even. */
    static void fillMouseObject (juce::var& target, juce::Component* c, const juce::MouseEvent& e, int level,
                                 int actionCode, int enterState);

    /** Whether an event of that action and enter state reaches the script at a mouse level
        (an index of getCallbackLevels()): presses, releases and double-clicks from "Clicks
        Only", entering and leaving from "Clicks & Hover", drags from "Clicks, Hover &
        Dragging", plain moves only at "All Callbacks". The script-added mouse listeners
        use the same rule. */
    static bool levelSends (int level, int actionCode, int enterState) noexcept;

    void setCallbackLevel (const juce::String& levelName);
    int getCallbackLevel() const noexcept { return callbackLevel; }

    /** A level name that is not in the list gives level 0 (logged); both texts empty switch
        file drops off. Wildcards are split at ';' and ',', trimmed, empty ones dropped. */
    void setAllowedFileDrop (const juce::String& levelName, const juce::String& wildcards);
    int getFileDropLevel() const noexcept { return fileDropLevel; }
    const juce::StringArray& getFileDropWildcards() const noexcept { return fileDropWildcards; }

    void setPopupMenuItems (const juce::StringArray& items) { popupMenuItems = items; }
    void setUseRightClickForPopup (bool shouldUseRightClick) noexcept { popupOnRightClick = shouldUseRightClick; }
    void setPopupMenuAlignment (bool shouldAlignToComponent) noexcept { popupMenuAlign = shouldAlignToComponent; }
    void setActivePopupItem (int zeroBasedIndex) noexcept { selectedPopupIndex = zeroBasedIndex; }
    void setDraggingEnabled (bool shouldBeEnabled) noexcept { draggingEnabled = shouldBeEnabled; }
    void setDragBounds (juce::Rectangle<int> area, RectangleConstrainer::Listener* l);
    void setJSONPopupData (const juce::var& data, juce::Rectangle<int> area);
    void setMidiLearnEnabled (bool shouldBeEnabled) noexcept { midiLearnEnabled = shouldBeEnabled; }
    void setRange (const juce::NormalisableRange<double>& newRange) { range = newRange; }

    void addMouseCallbackListener (Listener* l);
    void removeMouseCallbackListener (Listener* l);

    // MacroControlledObject
    void refreshFromAttribute (juce::NotificationType) override { repaint(); }
    juce::NormalisableRange<double> getAttributeRange() const override { return range; }
    ValueToTextConverter getTextConverter() const override { return {}; }
    void onTouchAndHold (juce::Point<int> pressPosition) override;

    // juce::Component
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Shows the popup menu of the items for the event and delivers the result. */
    void showPopupMenu (const juce::MouseEvent& e);

private:
    /** Fills and sends the event object when levelSends lets the event through. */
    void sendMessage (const juce::MouseEvent& e, int actionCode, int enterState);
    void sendToListeners (const juce::var& event);
    void sendFileDrop (const juce::StringArray& files, int x, int y, bool hover, bool drop);

    juce::var eventObjects[numActionCodes];
    int fileDropLevel = 0;
    juce::StringArray fileDropWildcards;
    juce::var popupData;
    juce::Rectangle<int> popupArea;
    juce::Component::SafePointer<juce::Component> currentPopup;
    bool holdTriggered = false;
    juce::NormalisableRange<double> range { 0.0, 1.0 };
    bool midiLearnEnabled = false;
    int callbackLevel = 0;
    juce::StringArray popupMenuItems;
    bool popupOnRightClick = true;
    bool popupMenuAlign = false;
    bool draggingEnabled = false;
    int selectedPopupIndex = 0;
    RectangleConstrainer constrainer;
    juce::ComponentDragger dragger;
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MouseCallbackComponent)
};

/** Shows a script image: one frame of a vertical film strip at the component's aspect
    ratio, starting `offset` rows down, at an alpha. A style-sheet look-and-feel with an
    "img" sheet for the component draws the image instead. */
class ImageComponentWithMouseCallback : public MouseCallbackComponent
{
public:
    void setImage (const juce::Image& newImage);
    void setAlpha (float newAlpha);
    void setOffset (int newOffset);
    void setScale (double newScale);

    /** The source rectangle paint draws into the whole component. */
    juce::Rectangle<int> getSourceArea() const;

    void paint (juce::Graphics& g) override;

private:
    juce::Image image;
    float alpha = 1.0f;
    int offset = 0;
    double scale = 1.0;
};

/** The script's names of mouse-event types (0 "Moved" .. 10 "Nothing") and of mouse
    callback levels (0 "NoCallbacks" .. 5 "AllCallbacks"); other values give the empty
    identifier. */
juce::Identifier getMouseEventTypeName (int value);
juce::Identifier getMouseCallbackLevelName (int value);

} // namespace quor
