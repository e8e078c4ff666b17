/*
 * Connects one script component with the widget that shows it. Property changes arrive through the
 * component's relay and are delivered to asyncValueTreePropertyChanged(), which hands them to
 * applyProperty(); initAllProperties() sends the starting values down the same path. Fades,
 * repaints, z-levels, focus and key presses have routes of their own, and those that may start on
 * another thread reach the widget through weak references and asynchronous calls. The local
 * look-and-feel needs the script lock, so applying it can fail and be tried again later. The value
 * popup is a child of the content component, owned here and removed by a timer. The destructor
 * undoes the registrations before the widget and its look are deleted.
 */
#include "components/script_display/ScriptCreatedComponentWrapper.h"

#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "components/look_and_feel/ScriptedStyleSheetLookAndFeel.h"

#include "components/panels/ScriptContentComponent.h"
#include "components/script_display/AdditionalMouseCallback.h"
#include "components/script_display/ScriptCreatedComponentWrappers.h"
#include "components/widgets/MacroControlledObject.h"
#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/content/ScriptingApiContent.h"
#include "components/look_and_feel/StyleSheetLookAndFeel.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

namespace
{

// Keeps infinities and NaN out of the layout: such a value gives the fallback.
float finiteOr (const juce::var& v, float fallback)
{
    const auto d = parser_text::toDouble (v);
    return std::isfinite (d) ? (float) d : fallback;
}

} // namespace

// ==== ValuePopup::Properties ===================================================

ScriptCreatedComponentWrapper::ValuePopup::Properties::Properties (const juce::var& data)
{
    // Null when data is not an object; get() then returns void for each id and all the defaults
    // below apply.
    auto* obj = data.getDynamicObject();

    auto get = [obj] (const char* id) -> juce::var
    {
        return obj != nullptr ? obj->getProperty (id) : juce::var();
    };

    // A missing value gives the fallback, and a present one is held to 0 to 1000: 2500 becomes
    // 1000 and -4 becomes 0. The sizes built from it therefore stay finite and non-negative.
    auto number = [&] (const char* id, float fallback)
    {
        const auto v = get (id);
        return v.isVoid() || v.isUndefined() ? fallback : juce::jlimit (0.0f, 1000.0f, finiteOr (v, fallback));
    };

    // The fallbacks passed in below are the members' own initial colours, so a missing colour
    // leaves its member unchanged.
    auto colour = [&] (const char* id, juce::Colour fallback)
    {
        const auto v = get (id);
        return v.isVoid() || v.isUndefined() ? fallback : ScriptCreatedComponentWrappers::colourFromProperty (v);
    };

    fontSize = number ("fontSize", 14.0f);
    borderSize = number ("borderSize", 2.0f);
    borderRadius = number ("borderRadius", 2.0f);
    // The cast drops the fraction: a margin of 3.7 becomes 3.
    margin = (int) number ("margin", 3.0f);
    bgColour = colour ("bgColour", bgColour);
    itemColour = colour ("itemColour", itemColour);
    itemColour2 = colour ("itemColour2", itemColour2);
    textColour = colour ("textColour", textColour);

    const auto fontName = get ("fontName").toString();
    // Comes after fontSize has been read, as the font is made at that size.
    font = ScriptCreatedComponentWrappers::fontFromProperties (fontName.isEmpty() ? juce::String ("Default") : fontName,
                                                               "plain", fontSize);
}

// ==== ValuePopup ===============================================================

namespace
{
/** The style-sheet look-and-feel in effect for the widget (its own, else its nearest parent's,
    else the default one), which then sizes and draws the popup; null for any other look. */
ScriptingObjects::ScriptedLookAndFeel::CSSLaf* styleSheetLookAndFeelOf (juce::Component* w)
{
    return w != nullptr ? dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::CSSLaf*> (&w->getLookAndFeel()) : nullptr;
}
} // namespace

// The first updateText() gives the popup its text and size before it is shown; the timer then
// keeps the text up to date.
ScriptCreatedComponentWrapper::ValuePopup::ValuePopup (ScriptCreatedComponentWrapper& owner) : parent (owner)
{
    shadow = std::make_unique<juce::DropShadower> (juce::DropShadow (juce::Colour (0x66000000), 5, {}));
    shadow->setOwner (this);
    setInterceptsMouseClicks (false, false);
    updateText();
    startTimer (updateIntervalMs);
}

// Looks the properties up through the widget's current parents on each call and keeps no pointer.
// Null when the widget has no content component above it or that one holds no properties of this
// type, so callers must check.
ScriptCreatedComponentWrapper::ValuePopup::Properties* ScriptCreatedComponentWrapper::ValuePopup::getProperties() const
{
    if (auto* cc = parent.getComponent() != nullptr ? parent.getComponent()->findParentComponentOfClass<ScriptContentComponent>() : nullptr)
        return dynamic_cast<Properties*> (cc->getValuePopupProperties());

    return nullptr;
}

void ScriptCreatedComponentWrapper::ValuePopup::updateText()
{
    const auto newText = parent.getValuePopupText();

    if (auto* css = styleSheetLookAndFeelOf (parent.getComponent()))
    {
        // A style sheet measures the text itself. This branch does not compare the texts, so a
        // size changed by the sheets takes effect with the same text too.
        const auto size = css->getLabelSize (*parent.getComponent(), newText);

        // An empty size from the sheets falls through to the plain measurement below.
        if (size.getWidth() > 0 && size.getHeight() > 0)
        {
            // The plain drop shadow goes once the sheets size and draw the popup. It is not made
            // again for this popup.
            shadow.reset();
            text = newText;
            setSize (size.getWidth(), size.getHeight());
            repaint();
            return;
        }
    }

    auto* p = getProperties();

    // An unchanged text does no layout and no repaint.
    if (p == nullptr || newText == text)
        return;

    text = newText;
    // Rounded up so the text is not cut: a text 40.2 pixels wide with a margin of 3 gives 41 + 6 +
    // 5 = 52. The height gets the two margins alone.
    const auto w = (int) std::ceil (p->font.getStringWidthFloat (text)) + 2 * p->margin + 5;
    const auto h = (int) p->font.getHeight() + 2 * p->margin;
    setSize (w, h);
    repaint();
}

void ScriptCreatedComponentWrapper::ValuePopup::paint (juce::Graphics& g)
{
    if (auto* css = styleSheetLookAndFeelOf (parent.getComponent()))
    {
        css->drawLabel (g, *this, *parent.getComponent(), text, false);
        return;
    }

    auto* p = getProperties();

    if (p == nullptr)
        return;

    // A stroke is centred on its outline. Moving the outline in by half the border, 1 pixel for a
    // border of 2, keeps the whole stroke inside the popup.
    const auto half = p->borderSize * 0.5f;
    auto body = getLocalBounds().toFloat().reduced (half);
    // A border thicker than the popup leaves a body of size zero, never a negative one.
    body.setSize (juce::jmax (0.0f, body.getWidth()), juce::jmax (0.0f, body.getHeight()));

    // Runs from itemColour at the top edge to itemColour2 at the bottom; x is 0 at both ends, so
    // the gradient is vertical.
    g.setGradientFill (juce::ColourGradient (p->itemColour, 0.0f, 0.0f, p->itemColour2, 0.0f, (float) getHeight(), false));
    g.fillRoundedRectangle (body, p->borderRadius);
    g.setColour (p->bgColour);
    g.drawRoundedRectangle (body, p->borderRadius, p->borderSize);
    g.setColour (p->textColour);
    g.setFont (p->font);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

// ==== Wrapper ==================================================================

ScriptCreatedComponentWrapper::ScriptCreatedComponentWrapper (ScriptContentComponent& cc, int i)
    : ScriptCreatedComponentWrapper (cc, cc.getContent() != nullptr ? cc.getContent()->getComponentAt (i) : nullptr, i)
{
}

// For a component given directly, without a position in the content's list; index is then -1.
ScriptCreatedComponentWrapper::ScriptCreatedComponentWrapper (ScriptContentComponent& cc, ScriptComponent* sc)
    : ScriptCreatedComponentWrapper (cc, sc, -1)
{
}

ScriptCreatedComponentWrapper::ScriptCreatedComponentWrapper (ScriptContentComponent& cc, ScriptComponent* sc, int i)
    : AsyncValueTreePropertyListener (&cc.getUpdateDispatcher()),
      contentComponent (cc),
      lookAndFeelRetry (*this, &cc.getUpdateDispatcher()),
      scriptComponent (sc),
      index (i)
{
    // Made here, on the message thread: the z-level calls copy it on the script's thread.
    weakSelf = this;

    if (scriptComponent != nullptr)
    {
        // Through the component's relay, not on its tree: the script thread may be walking
        // the tree's listeners while the interface opens or closes.
        scriptComponent->getPropertyChangeRelay()->addListener (&relayedChanges);
        scriptComponent->addZLevelListener (this);

        // No initial value: a wrapper built after a fade must not replay it.
        scriptComponent->fadeBroadcaster.addListener (*this, [] (ScriptCreatedComponentWrapper& w, bool v, int ms)
        {
            w.applyFade (v, ms);
        }, false);

        scriptComponent->repaintBroadcaster.addListener (*this, [] (ScriptCreatedComponentWrapper& w, bool)
        {
            w.applyRepaintRequest();
        }, false);
    }
}

// The order matters here: first everything that can call this wrapper is disconnected, then the
// popup goes, then the widget, and last the look-and-feel the widget was using.
ScriptCreatedComponentWrapper::~ScriptCreatedComponentWrapper()
{
    // First: a change the script thread is relaying now finishes before the wrapper goes.
    if (scriptComponent != nullptr)
        scriptComponent->getPropertyChangeRelay()->removeListener (&relayedChanges);

    // The callbacks were made with a reference to the widget, so they go while it still exists.
    mouseCallbacks.clear();

    if (listensToFocus)
        juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (component != nullptr)
    {
        component->removeKeyListener (this);

        // The widget must let go of the look-and-feel before either of them is deleted.
        if (localLookAndFeel != nullptr)
            component->setLookAndFeel (nullptr);
    }

    if (scriptComponent != nullptr)
    {
        scriptComponent->removeZLevelListener (this);
        scriptComponent->fadeBroadcaster.removeListener (*this);
        scriptComponent->repaintBroadcaster.removeListener (*this);
    }

    // The popup refers back to this wrapper and reads its widget on each timer tick, so it goes
    // before component is reset.
    valuePopup.reset();
    popupHider.stopTimer();
    // Calls still queued on the message thread hold copies of this weak reference. From here on
    // they find null and do nothing.
    weakSelf = nullptr;
    masterReference.clear();
    component.reset();
    // The look listens through the component's relays: it goes while the component lives.
    localLookAndFeel.reset();
    scriptComponent = nullptr;
}

// Null when the script processor is missing or is not a Processor.
Processor* ScriptCreatedComponentWrapper::getProcessor() const
{
    return dynamic_cast<Processor*> (contentComponent.getScriptProcessor());
}

void ScriptCreatedComponentWrapper::asyncValueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // Tree comparison is by identity, not by content, so a change in another tree with equal
    // properties is ignored as well.
    if (scriptComponent == nullptr || tree != scriptComponent->getPropertyValueTree())
        return;

    ++numDeliveries;
    const auto propertyIndex = scriptComponent->getIndexForId (id);
    // Reads the value as it is now, not as it was when the change was sent. Several quick changes
    // may therefore all deliver the newest one.
    applyProperty (propertyIndex, scriptComponent->getPropertyValue (id));
}

// Deals with the properties common to all widgets. Visibility, position and parent are left to the
// content component, which gets the wrapper and not the value; the other indices do nothing here.
void ScriptCreatedComponentWrapper::applyProperty (int propertyIndex, const juce::var& newValue)
{
    if (component == nullptr)
        return;

    switch (propertyIndex)
    {
        case ScriptComponent::visible:
        case ScriptComponent::enabled:
            contentComponent.updateComponentVisibility (this);
            break;

        case ScriptComponent::x:
        case ScriptComponent::y:
        case ScriptComponent::width:
        case ScriptComponent::height:
            contentComponent.updateComponentPosition (this);
            break;

        case ScriptComponent::automationID:
            if (auto* mco = dynamic_cast<MacroControlledObject*> (component.get()))
            {
                const auto id = newValue.toString();
                // An empty string is turned into the null Identifier explicitly, because
                // constructing a juce::Identifier from an empty string is not allowed.
                mco->customAutomationId = id.isEmpty() ? juce::Identifier() : juce::Identifier (id);
                mco->refreshFromAttribute (juce::sendNotificationAsync);

                // Read after the refresh, so the number shown belongs to the new automation id. A
                // negative index means no macro is connected, and the number is hidden.
                const auto macro = mco->getConnectedMacroIndex();

                if (macro >= 0)
                    mco->showMacroNumber (macro);
                else
                    mco->hideMacroNumber();
            }
            break;

        case ScriptComponent::parentComponent:
            contentComponent.updateComponentParent (this);
            break;

        default:
            break;
    }
}

void ScriptCreatedComponentWrapper::applyValue (const juce::var&) {}

juce::Point<int> ScriptCreatedComponentWrapper::getValuePopupPosition (juce::Rectangle<int>) const
{
    return {};
}

// Has to run after component has been set, and does nothing without a widget or a script
// component. The mouse and key listeners are added here too, so calling it twice would add the
// mouse callbacks twice.
void ScriptCreatedComponentWrapper::initAllProperties()
{
    if (component == nullptr || scriptComponent == nullptr)
        return;

    component->setComponentID (scriptComponent->getName().toString());

    for (const auto& r : scriptComponent->getMouseListeners())
    {
        auto* cb = mouseCallbacks.add (new AdditionalMouseCallback (*component, scriptComponent.get(), r));
        // The second argument includes events of nested children, so a widget made of several
        // parts reports clicks on all of them.
        component->addMouseListener (cb, true);
    }

    if (scriptComponent->hasKeyPressCallback())
    {
        component->addKeyListener (this);
        component->setWantsKeyboardFocus (true);

        // The flag keeps the desktop registration to one and tells the destructor whether there is
        // one to remove.
        if (! listensToFocus)
        {
            juce::Desktop::getInstance().addFocusChangeListener (this);
            listensToFocus = true;
        }
    }

    // The parent is left out, because applying it would have the content component move the widget
    // to another parent during setup.
    for (int i = 0; i < scriptComponent->getNumIds(); ++i)
        if (i != ScriptComponent::parentComponent)
            applyProperty (i, scriptComponent->getPropertyValueAt (i));

    // After the properties: a script look-and-feel wins over a skin a property set (a filmstrip).
    applyLocalLookAndFeel();

    // Stored only when a local look-and-feel is in place and a flag is set, so other widgets do
    // not carry the property.
    if (localLookAndFeel != nullptr && scriptComponent->getPseudoStateFlags() != 0)
        component->getProperties().set ("manualPseudoState", scriptComponent->getPseudoStateFlags());
}

void ScriptCreatedComponentWrapper::applyInheritedMouseCursor()
{
    juce::MouseCursor cursor;

    // The comparison avoids setting a cursor the widget already has. A false result from the
    // search leaves the present cursor alone.
    if (component != nullptr && getInheritedMouseCursor (scriptComponent.get(), cursor) && component->getMouseCursor() != cursor)
        component->setMouseCursor (cursor);
}

// Walks from the component up through its parents, at most 256 steps, and the first panel with a
// cursor decides. On false, cursor has not been touched.
bool ScriptCreatedComponentWrapper::getInheritedMouseCursor (ScriptComponent* sc, juce::MouseCursor& cursor)
{
    // Parents never form a cycle here (reparent refuses one), but the walk stays bounded.
    for (int depth = 0; sc != nullptr && depth < 256; ++depth, sc = sc->getParentScriptComponent())
    {
        // A button set to anything but "ParentCursor" has its own choice, which ends the search
        // before any parent is asked.
        if (auto* button = dynamic_cast<ScriptButton*> (sc))
            if (button->getPropertyValueAt (ScriptButton::mouseCursor).toString() != "ParentCursor")
                return false;

        if (auto* panel = dynamic_cast<ScriptPanel*> (sc))
        {
            const auto info = panel->getMouseCursorInfo();

            // A path icon is looked at before the standard type, so it wins when a panel has both.
            if (! info.pathIcon.isEmpty())
            {
                constexpr auto size = (float) cursorImageSize;
                juce::Image image (juce::Image::ARGB, cursorImageSize, cursorImageSize, true);

                {
                    juce::Graphics g (image);
                    auto path = info.pathIcon;
                    // Scaled into the square with its proportions kept (true), so a wide icon is
                    // not stretched to full height.
                    path.applyTransform (path.getTransformToScaleToFit ({ 0.0f, 0.0f, size, size }, true));
                    g.setColour (juce::Colour (info.colour));
                    g.fillPath (path);
                }

                // The hit point is expected inside the unit square; one outside (stored as the
                // script gave it) is held to the image's edge, where the cursor can use it.
                auto hotSpot = [] (float p) // size is a constant: nothing to capture
                {
                    // A hit point of 1.0 rounds to cursorImageSize, one past the last pixel, and
                    // the outer limit brings it back to cursorImageSize - 1. The inner limit turns
                    // 1.5 into 1.0 and -0.2 into 0 before the scaling.
                    return juce::jlimit (0, cursorImageSize - 1, juce::roundToInt (juce::jlimit (0.0f, 1.0f, p) * size));
                };

                cursor = juce::MouseCursor (image, hotSpot (info.hitPointX), hotSpot (info.hitPointY));
                return true;
            }

            // numStandardCursorTypes stands for "no cursor set" and lets the walk go on to the
            // parent.
            if (info.cursorType != numStandardCursorTypes)
            {
                // Any other number outside the enum, such as -1, becomes the normal cursor, so the
                // cast below yields a valid type.
                const auto type = juce::isPositiveAndBelow (info.cursorType, numStandardCursorTypes) ? info.cursorType
                                                                                                      : (int) juce::MouseCursor::NormalCursor;
                cursor = juce::MouseCursor ((juce::MouseCursor::StandardCursorType) type);
                return true;
            }
        }
    }

    return false;
}

// May be called on any thread. On the message thread the change is made before this returns;
// elsewhere it is queued, and the weak reference covers a wrapper deleted in between.
void ScriptCreatedComponentWrapper::zLevelChanged (int newLevel)
{
    auto apply = [self = weakSelf, newLevel]
    {
        auto* wrapper = self.get();
        auto* w = wrapper != nullptr ? wrapper->getComponent() : nullptr;

        if (w == nullptr)
            return;

        // Level 3 keeps the widget on top, and each other level ends that. Level 2 then brings it
        // to the front once, level 0 sends it to the back, and level 1 leaves its place among its
        // siblings.
        w->setAlwaysOnTop (newLevel == 3);

        if (newLevel == 2)
            w->toFront (false);
        else if (newLevel == 0)
            w->toBack();
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        apply();
    else
        juce::MessageManager::callAsync (apply);
}

void ScriptCreatedComponentWrapper::wantsToLoseFocus()
{
    juce::MessageManager::callAsync ([self = weakSelf]
    {
        auto* w = self.get();

        // Checked when the queued call runs, not when it was asked for: the focus may have moved
        // meanwhile, and another widget must not lose it.
        if (w == nullptr || ! w->hasFocus)
            return;

        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            focused->giveAwayKeyboardFocus();
    });
}

void ScriptCreatedComponentWrapper::wantsToGrabFocus()
{
    // The timer is started from the message thread, and the focus is taken 100 ms later. The weak
    // reference is looked up after the delay, as the wrapper can go during it.
    juce::MessageManager::callAsync ([self = weakSelf]
    {
        juce::Timer::callAfterDelay (100, [self]
        {
            if (auto* w = self.get())
                if (auto* c = w->getComponent())
                    c->grabKeyboardFocus();
        });
    });
}

bool ScriptCreatedComponentWrapper::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // The result tells JUCE whether the key was used; false passes it on to the next handler.
    return scriptComponent != nullptr && scriptComponent->handleKeyPress (key);
}

void ScriptCreatedComponentWrapper::globalFocusChanged (juce::Component* focusedComponent)
{
    // Focus on a child of the widget counts as not focused, since the pointers must be equal.
    const bool nowFocused = component != nullptr && focusedComponent == component.get();

    // The desktop reports focus changes of the whole program, so the script hears of one only when
    // this widget's own state flips.
    if (nowFocused == hasFocus)
        return;

    hasFocus = nowFocused;

    if (scriptComponent != nullptr)
        scriptComponent->handleFocusChange (nowFocused);
}

void ScriptCreatedComponentWrapper::applyFade (bool shouldBeVisible, int milliseconds)
{
    if (component == nullptr)
        return;

    component->repaint();
    auto& animator = juce::Desktop::getInstance().getAnimator();

    if (shouldBeVisible)
    {
        // A negative time is held to 0.
        animator.fadeIn (component.get(), juce::jmax (0, milliseconds));
        return;
    }

    // fadeOut animates a proxy image of the widget to alpha 0 and hides the widget at once.
    if (component->isShowing() && milliseconds > 0)
        animator.fadeOut (component.get(), milliseconds);

    component->setVisible (false);
}

void ScriptCreatedComponentWrapper::applyRepaintRequest()
{
    if (component == nullptr || scriptComponent == nullptr)
        return;

    // Written before repaint(), so the next paint finds the current flags. Widgets with another
    // kind of look-and-feel just repaint.
    if (dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&component->getLookAndFeel()) != nullptr)
        component->getProperties().set ("manualPseudoState", scriptComponent->getPseudoStateFlags());

    component->repaint();
}

// Returns false only when the script lock was taken and another try has been queued; true also
// covers the case where there is no look to set. component must exist, which initAllProperties()
// and the retry check before they call.
bool ScriptCreatedComponentWrapper::applyLocalLookAndFeel()
{
    auto* holder = contentComponent.getScriptProcessor();

    if (holder == nullptr)
        return true;

    // The script thread replaces the look-and-feel values while it runs: they are read under
    // the script lock. Any script job may hold it (a compile, a callback, a queued job), and
    // none of them promises to rebuild the wrappers, so the try is queued again on the
    // content's dispatcher until it gets the lock.
    const juce::ScopedTryLock sl (holder->getScriptLock());

    if (! sl.isLocked())
    {
        lookAndFeelRetry.triggerAsyncUpdate();
        return false;
    }

    // This try has the lock and does the work, so one still queued would only repeat it.
    lookAndFeelRetry.cancelPendingUpdate();

    // The nearest script look-and-feel set on the component or on one of its parents.
    for (auto* sc = scriptComponent.get(); sc != nullptr; sc = sc->getParentScriptComponent())
    {
        const auto laf = sc->getLocalLookAndFeel();

        if (auto* object = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (laf.getObject()))
        {
            std::unique_ptr<juce::LookAndFeel> next;

            // An object with style-sheet code styles the widget through its sheets.
            if (object->usesStyleSheet())
            {
                // The tree, relays and properties come from this wrapper's own component even when
                // the look-and-feel was found on a parent, so a shared object styles each widget
                // by that widget's own state.
                const auto styleTree = scriptComponent->prepareStyleSheetLookAndFeel();
                next = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::CSSLaf> (
                    object, contentComponent, *component, scriptComponent->getPropertyValueTree(),
                    scriptComponent->getPropertyChangeRelay(), styleTree, scriptComponent->getStyleSheetChangeRelay());
            }
            else
            {
                next = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::LocalLaf> (object);
            }

            // The previous one dies only after the widget has moved to the new one.
            const auto previous = std::exchange (localLookAndFeel, std::move (next));
            // previous still owns the old look at this point and releases it at the end of the
            // scope, after the widget has switched.
            component->setLookAndFeel (localLookAndFeel.get());
            localLookAndFeelChanged();
            return true;
        }
    }

    // Cleared only while the widget still uses the look made here. One set by other code, such as
    // a property's skin, stays.
    if (localLookAndFeel != nullptr && &component->getLookAndFeel() == localLookAndFeel.get())
        component->setLookAndFeel (nullptr);

    // Follows the switch above, so the widget does not point at a deleted look-and-feel.
    localLookAndFeel.reset();
    localLookAndFeelChanged();
    return true;
}

void ScriptCreatedComponentWrapper::openValuePopup()
{
    if (component == nullptr)
        return;

    auto* cc = component->findParentComponentOfClass<ScriptContentComponent>();

    if (cc == nullptr)
        return;

    // A hide still pending from an earlier popup would otherwise delete the new one when its time
    // came.
    popupHider.stopTimer();
    valuePopup.reset();
    valuePopup = std::make_unique<ValuePopup> (*this);
    cc->addAndMakeVisible (*valuePopup);
    valuePopup->setAlwaysOnTop (true);
    // Placed last, because the constructor has sized the popup and it now has the content
    // component as its parent.
    updateValuePopupPosition();
}

void ScriptCreatedComponentWrapper::updateValuePopupPosition()
{
    if (valuePopup == nullptr || component == nullptr)
        return;

    if (auto* cc = component->findParentComponentOfClass<ScriptContentComponent>())
    {
        // The widget's bounds are relative to its parent and the popup is a child of the content
        // component, so they are converted first. For a widget at 10, 5 in a panel at 100, 50
        // directly on the content, the result starts at 110, 55.
        const auto bounds = cc->getLocalArea (component->getParentComponent(), component->getBounds());
        valuePopup->setTopLeftPosition (getValuePopupPosition (bounds));
    }
}

void ScriptCreatedComponentWrapper::LookAndFeelRetry::handleAsyncUpdate()
{
    // The widget or its script component may have gone while the retry was queued. Another failed
    // try queues the next one itself and repaints nothing.
    if (owner.component == nullptr || owner.scriptComponent == nullptr)
        return;

    // The widget painted in the fallback look meanwhile: it draws again in the applied one.
    if (owner.applyLocalLookAndFeel())
        owner.component->repaint();
}

void ScriptCreatedComponentWrapper::PopupHider::timerCallback()
{
    // JUCE timers repeat, and this one is meant to fire once for each time it is started.
    stopTimer();

    if (owner.component == nullptr || owner.valuePopup == nullptr)
        return;

    auto& popup = *owner.valuePopup;

    // The proxy option (true) fades a snapshot over 200 ms, so the popup itself can be deleted
    // below without waiting for the animation.
    if (popup.isShowing())
        juce::Desktop::getInstance().getAnimator().animateComponent (&popup, popup.getBounds(), 0.0f, 200, true, 1.0, 1.0);

    popup.setVisible (false);

    if (auto* p = popup.getParentComponent())
        p->removeChildComponent (&popup);

    // popup is a reference to this object, so it must not be used after this line.
    owner.valuePopup.reset();
}

} // namespace quor
