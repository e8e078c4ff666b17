/*
 * Turns mouse, touch, popup-menu and file-drop input into property objects and passes them to
 * weakly held listeners. A mouse override calls sendMessage, which asks levelSends whether the
 * callback level admits the action, refills the object kept for that action code and sends a
 * clone. Menu results and file drops build a fresh object and skip levelSends; drops have a level
 * of their own. mouseDown must come first in a gesture, because it resets the hold flag and starts
 * the touch tracking and dragging that mouseDrag and mouseUp continue.
 */
#include "MouseCallbackComponent.h"

#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/floating_tiles/FloatingTile.h"
#include "core/main_controller/MainController.h"
#include "tools/helpers/PopupMenuFromItems.h"
#include "tools/helpers/QuorDeviceSimulator.h"

#include <cmath>

namespace quor
{
namespace
{
// With the default floating-point rounding mode, ties go to the even neighbour: 2.5 gives 2 and
// 3.5 gives 4.
int roundHalfEven (float v)
{
    return (int) std::nearbyint (v);
}

juce::var makeObject()
{
    return juce::var (new juce::DynamicObject());
}
} // namespace

juce::Identifier getMouseEventTypeName (int value)
{
    static const juce::Identifier names[] = { "Moved", "Dragged", "Clicked", "DoubleClicked", "MouseUp", "Entered",
                                              "FileMove", "FileEnter", "FileExit", "FileDrop", "Nothing" };
    // The bound has to equal the number of names above; -1 or 11 gives the empty identifier.
    return juce::isPositiveAndBelow (value, 11) ? names[value] : juce::Identifier();
}

juce::Identifier getMouseCallbackLevelName (int value)
{
    static const juce::Identifier names[] = { "NoCallbacks", "PopupMenuOnly", "ClicksOnly", "ClicksAndEnter", "Drag", "AllCallbacks" };
    return juce::isPositiveAndBelow (value, 6) ? names[value] : juce::Identifier();
}

//==============================================================================
void MouseCallbackComponent::RectangleConstrainer::checkBounds (juce::Rectangle<int>& b, const juce::Rectangle<int>&,
                                                               const juce::Rectangle<int>&, bool, bool, bool, bool)
{
    if (dragArea.getWidth() > 0 && dragArea.getHeight() > 0)
    {
        b.setX (juce::jmax (b.getX(), dragArea.getX()));
        b.setY (juce::jmax (b.getY(), dragArea.getY()));
        // The far edge is applied last and so wins for a component larger than the area. With an
        // area from x 0 to 100 and a width of 120, x 10 first stays 10, then becomes 100 - 120 =
        // -20, which lines up the right edges.
        b.setY (juce::jmin (b.getY(), dragArea.getBottom() - b.getHeight()));
        b.setX (juce::jmin (b.getX(), dragArea.getRight() - b.getWidth()));
    }

    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners.getReference (i).get())
            l->boundsChanged (b);
}

//==============================================================================
MouseCallbackComponent::MouseCallbackComponent()
{
    for (auto& o : eventObjects)
        o = makeObject();
}

MouseCallbackComponent::~MouseCallbackComponent()
{
    // Touch tracking ends first, then the weak references to this component are cleared, so that
    // holders see null before the members are destroyed.
    abortTouch();
    masterReference.clear();
}

juce::StringArray MouseCallbackComponent::getCallbackLevels (bool fileDrop)
{
    if (fileDrop)
        return { "No Callbacks", "Drop Only", "Drop & Hover", "All Callbacks" };

    // The position in the list is the level number that levelSends and fillMouseObject compare
    // against, so inserting or reordering names here means changing their numbers too.
    return { "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover", "Clicks, Hover & Dragging", "All Callbacks" };
}

bool MouseCallbackComponent::levelSends (int level, int actionCode, int enterState) noexcept
{
    // Indexes of getCallbackLevels (false).
    enum { clicksOnly = 2, clicksAndHover = 3, clicksHoverAndDragging = 4, allCallbacks = 5 };

    switch (actionCode)
    {
        // At level 3 an enter or exit passes because 3 >= 3, while a plain move needs 5 and is
        // held back.
        case moveOrHover:       return level >= (enterState == nothing ? allCallbacks : clicksAndHover);
        case dragAction:        return level >= clicksHoverAndDragging;
        case pressAction:
        case doubleClickAction:
        case releaseAction:     return level >= clicksOnly;
        default:                return false;
    }
}

juce::StringArray MouseCallbackComponent::getCallbackPropertyNames()
{
    return { "mouseDownX", "mouseDownY", "x", "y", "clicked", "doubleClick", "rightClick", "mouseUp", "drag", "isDragOnly",
             "dragX", "dragY", "insideDrag", "hover", "result", "itemText", "shiftDown", "cmdDown", "altDown", "ctrlDown" };
}

void MouseCallbackComponent::fillMouseObject (juce::var& target, juce::Component* c, const juce::MouseEvent& e, int level,
                                              int actionCode, int enterState)
{
    if (target.getDynamicObject() == nullptr)
        target = makeObject();

    auto* o = target.getDynamicObject();

    if (level >= 2)
    {
        o->setProperty ("clicked", actionCode == pressAction);
        o->setProperty ("doubleClick", actionCode == doubleClickAction);
        o->setProperty ("rightClick", actionCode >= dragAction && actionCode <= releaseAction && e.mods.isRightButtonDown());
        o->setProperty ("mouseUp", actionCode == releaseAction);
        o->setProperty ("mouseDownX", roundHalfEven (e.mouseDownPosition.x));
        o->setProperty ("mouseDownY", roundHalfEven (e.mouseDownPosition.y));
        o->setProperty ("x", roundHalfEven (e.position.x));
        o->setProperty ("y", roundHalfEven (e.position.y));
        o->setProperty ("shiftDown", e.mods.isShiftDown());
        o->setProperty ("cmdDown", e.mods.isCommandDown());
        o->setProperty ("altDown", e.mods.isAltDown());
        o->setProperty ("ctrlDown", e.mods.isCtrlDown());
    }

    if (level >= 3)
        o->setProperty ("hover", enterState != exited);

    if (level >= 4)
    {
        const auto px = (int) e.position.x;
        const auto py = (int) e.position.y;
        const auto inside = c != nullptr && px >= 0 && py >= 0 && px < c->getWidth() && py < c->getHeight();
        // Rounds the difference, not the two ends: a press at x 10.4 and a pointer at 10.6 give
        // mouseDownX 10 and x 11, but dragX 0.
        const auto dx = roundHalfEven (e.position.x - e.mouseDownPosition.x);
        const auto dy = roundHalfEven (e.position.y - e.mouseDownPosition.y);

        o->setProperty ("insideDrag", inside ? 1 : 0);
        o->setProperty ("drag", actionCode == dragAction);
        o->setProperty ("isDragOnly", dx != 0 || dy != 0);
        o->setProperty ("dragX", dx);
        o->setProperty ("dragY", dy);
    }
}

void MouseCallbackComponent::setCallbackLevel (const juce::String& levelName)
{
    // indexOf returns -1 for an unknown name, which the lower limit turns into level 0, so a
    // misspelt name silences the mouse callbacks.
    callbackLevel = juce::jmax (0, getCallbackLevels (false).indexOf (levelName));
}

void MouseCallbackComponent::setAllowedFileDrop (const juce::String& levelName, const juce::String& wildcards)
{
    if (levelName.isEmpty() || wildcards.isEmpty())
    {
        fileDropLevel = 0;
        fileDropWildcards.clear();
        return;
    }

    const auto index = getCallbackLevels (true).indexOf (levelName);

    if (index < 0)
    {
        // An unknown name would accept drags that no drop operation delivers: switch drops off.
        juce::Logger::writeToLog ("Unknown file drop level: " + levelName);
        fileDropLevel = 0;
        return;
    }

    fileDropLevel = index;

    if (index > 0)
    {
        fileDropWildcards = juce::StringArray::fromTokens (wildcards, ";,", "\"'");
        fileDropWildcards.trim();
        fileDropWildcards.removeEmptyStrings();
    }
}

void MouseCallbackComponent::setDragBounds (juce::Rectangle<int> area, RectangleConstrainer::Listener* l)
{
    constrainer.setDragArea (area);
    constrainer.addListener (l);
}

void MouseCallbackComponent::setJSONPopupData (const juce::var& data, juce::Rectangle<int> area)
{
    popupData = data;
    popupArea = area;
}

void MouseCallbackComponent::addMouseCallbackListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void MouseCallbackComponent::removeMouseCallbackListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

// Takes the lock anew for each index and releases it before the call, so a listener can add or
// remove listeners from its callback; the size is read again every round for that reason. All
// listeners get the same event object, so a property one of them changes is seen by the next.
void MouseCallbackComponent::sendToListeners (const juce::var& event)
{
    for (int i = 0;; ++i)
    {
        juce::WeakReference<Listener> l;

        {
            const juce::ScopedLock sl (listenerLock);

            if (i >= listeners.size())
                break;

            l = listeners.getReference (i);
        }

        if (auto* listener = l.get())
            listener->mouseCallback (event);
    }
}

void MouseCallbackComponent::sendMessage (const juce::MouseEvent& e, int actionCode, int enterState)
{
    // Also guards the array index below: levelSends refuses codes other than the five it lists, so
    // actionCode stays within eventObjects.
    if (! levelSends (callbackLevel, actionCode, enterState))
        return;

    auto& object = eventObjects[actionCode];
    fillMouseObject (object, this, e, callbackLevel, actionCode, enterState);

    // Each delivery gets its own copy: the reused object changes with the next event.
    sendToListeners (juce::var (object.getDynamicObject()->clone().get()));
    repaint();
}

//==============================================================================
void MouseCallbackComponent::mouseMove (const juce::MouseEvent& e)
{
    sendMessage (e, moveOrHover, nothing);
}

void MouseCallbackComponent::mouseEnter (const juce::MouseEvent& e)
{
    sendMessage (e, moveOrHover, entered);
}

void MouseCallbackComponent::mouseExit (const juce::MouseEvent& e)
{
    sendMessage (e, moveOrHover, exited);
}

void MouseCallbackComponent::mouseDrag (const juce::MouseEvent& e)
{
    updateTouch (e.getDistanceFromDragStart());

    // The component moves before the event goes out, while the positions in e still refer to where
    // it was before the move.
    if (draggingEnabled)
        dragger.dragComponent (this, e, &constrainer);

    sendMessage (e, dragAction, nothing);
}

void MouseCallbackComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    sendMessage (e, doubleClickAction, nothing);
}

void MouseCallbackComponent::mouseUp (const juce::MouseEvent& e)
{
    abortTouch();

    // Undoes the always-on-top state from mouseDown before the early return below, so that a press
    // that became a hold does not leave the component in front.
    if (draggingEnabled)
        setAlwaysOnTop (false);

    // onTouchAndHold has already handled this touch, so the release that ends it is not sent. The
    // flag stays set until the next mouseDown.
    if (isTouchEnabled() && holdTriggered)
        return;

    sendMessage (e, releaseAction, nothing);
}

// Decides in order who gets the press: MIDI learn on a right click, then dragging, then the popup
// menu, and last the press callback together with the floating tile. MIDI learn and the menu each
// end the handling. Dragging does not, and it starts before the level test, so it works at level 0
// too.
void MouseCallbackComponent::mouseDown (const juce::MouseEvent& e)
{
    holdTriggered = false;
    startTouch (e.getPosition());

    if (midiLearnEnabled && e.mods.isRightButtonDown())
    {
        openLearnMenu();
        return;
    }

    if (draggingEnabled)
    {
        dragger.startDraggingComponent (this, e);
        setAlwaysOnTop (true);
    }

    if (callbackLevel <= 0)
        return;

    // With popupOnRightClick set, a right press opens the menu; with it cleared, a press without
    // the right button does. The other kind falls through to the normal press.
    if (! popupMenuItems.isEmpty() && e.mods.isRightButtonDown() == popupOnRightClick)
    {
        showPopupMenu (e);
        return;
    }

    sendMessage (e, pressAction, nothing);
    // Reached from level 1 up: at level 1 sendMessage drops the press, but the tile call is still
    // made.
    FloatingTile::toggleWidgetPopup (*this, popupData, popupArea, currentPopup);
}

void MouseCallbackComponent::showPopupMenu (const juce::MouseEvent& e)
{
    juce::LookAndFeel* laf = &getLookAndFeel();

    if (auto* mc = getMainController())
        laf = &GlobalQuorLookAndFeel::getGlobalFor (*mc);

    auto menu = createPopupMenuFromItems (popupMenuItems, { selectedPopupIndex }, laf);
    const auto result = showPopupMenuAtComponent (menu, this, popupMenuAlign);

    auto object = makeObject();
    object.getDynamicObject()->setProperty ("rightClick", e.mods.isRightButtonDown());
    object.getDynamicObject()->setProperty ("result", result);
    // Menu results count from 1 and the item list from 0: result 2 gives popupMenuItems[1], and 0
    // gives an empty text.
    object.getDynamicObject()->setProperty ("itemText", result > 0 ? popupMenuItems[result - 1] : juce::String());
    // Sent without a levelSends test, which is how results arrive at level 1. The object is new
    // for each menu, so no clone is needed.
    sendToListeners (object);
}

void MouseCallbackComponent::onTouchAndHold (juce::Point<int> pressPosition)
{
    holdTriggered = true;

    if (midiLearnEnabled)
    {
        openLearnMenu();
        return;
    }

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto pos = pressPosition.toFloat();
    // Builds a right-button press for the long touch. The current and the press position are
    // equal, so drag distances come out as 0.
    const juce::MouseEvent e (source, pos, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                              0.0f, this, this, now, pos, now, 1, false);

    if (callbackLevel <= 0)
        return;

    if (! popupMenuItems.isEmpty() && popupOnRightClick)
        showPopupMenu (e);
    else
        sendMessage (e, pressAction, nothing);
}

//==============================================================================
bool MouseCallbackComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (fileDropLevel == 0 || fileDropWildcards.isEmpty() || files.size() != 1)
        return false;

    const auto name = juce::File::createFileWithoutCheckingPath (files[0]).getFileName();

    // Compares the file name without its folder and ignores case, so "Kick.WAV" matches "*.wav".
    for (const auto& w : fileDropWildcards)
        if (name.matchesWildcard (w, true))
            return true;

    return false;
}

void MouseCallbackComponent::sendFileDrop (const juce::StringArray& files, int x, int y, bool hover, bool drop)
{
    auto object = makeObject();
    auto* o = object.getDynamicObject();
    o->setProperty ("x", x);
    o->setProperty ("y", y);
    o->setProperty ("hover", hover);
    o->setProperty ("drop", drop);
    o->setProperty ("fileName", files[0]);

    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners.getReference (i).get())
            l->fileDropCallback (object);
}

void MouseCallbackComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (fileDropLevel > 0)
        sendFileDrop (files, x, y, true, true);
}

void MouseCallbackComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    if (fileDropLevel > 1)
        sendFileDrop (files, x, y, true, false);
}

void MouseCallbackComponent::fileDragExit (const juce::StringArray& files)
{
    if (fileDropLevel > 1)
        sendFileDrop (files, 0, 0, false, false);
}

void MouseCallbackComponent::fileDragMove (const juce::StringArray& files, int x, int y)
{
    if (fileDropLevel > 2)
        sendFileDrop (files, x, y, true, false);
}

//==============================================================================
void ImageComponentWithMouseCallback::setImage (const juce::Image& newImage)
{
    if (newImage == image)
        return;

    image = newImage;
    repaint();
}

void ImageComponentWithMouseCallback::setAlpha (float newAlpha)
{
    if (newAlpha == alpha)
        return;

    alpha = newAlpha;
    repaint();
}

void ImageComponentWithMouseCallback::setOffset (int newOffset)
{
    if (newOffset == offset)
        return;

    offset = newOffset;
    repaint();
}

void ImageComponentWithMouseCallback::setScale (double newScale)
{
    newScale = juce::jmax (0.1, newScale);

    if (newScale == scale)
        return;

    scale = newScale;
    repaint();
}

juce::Rectangle<int> ImageComponentWithMouseCallback::getSourceArea() const
{
    if (getWidth() <= 0)
        return {};

    // Keeps the component's aspect ratio: an image 100 wide in a component of 50 x 20 gives 100 *
    // 20 / 50 = 40 rows, and offset 80 selects rows 80 to 119. Working in double keeps the product
    // from overflowing an int.
    return { 0, offset, image.getWidth(), (int) ((double) image.getWidth() * getHeight() / getWidth()) };
}

void ImageComponentWithMouseCallback::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;

    const auto src = getSourceArea();

    // Also empty when the height is cut to 0: an image 10 wide in a component of 200 x 10 gives
    // 0.5 rows.
    if (src.isEmpty())
        return;

    g.setOpacity (juce::jlimit (0.0f, 1.0f, alpha));
    g.drawImage (image, 0, 0, getWidth(), getHeight(), src.getX(), src.getY(), src.getWidth(), src.getHeight());
}

} // namespace quor
