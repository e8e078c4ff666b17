/*
 * Shows a script's content as nested widgets: one wrapper for each script component, with a shade
 * for popups, text inputs and drags laid over them. A rebuild deletes the wrappers, creates new
 * ones from the content, nests them by parent and then refreshes visibility, parent, position and
 * value. Between rebuilds a timer compares each component's value with the one last shown and
 * passes on the differences. Work on widgets belongs to the message thread; calls from a script's
 * thread are posted there with a weak reference, because the component may be gone when they run.
 * The processor and the content can disappear first, so both are looked up and tested before use.
 */
#include "components/panels/ScriptContentComponent.h"
#include "components/script_display/ClippedWidgetPaint.h"

#include "components/script_display/ComponentDragInfo.h"
#include "components/script_display/ScriptCreatedComponentWrappers.h"
#include "components/widgets/MacroControlledObject.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MacroControlBroadcaster.h"
#include "core/main_controller/automation/MacroManager.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "tools/platform/FolderEntries.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

namespace
{

/** Keeps the focus on the content component: the tab key never moves it between widgets. */
struct SimpleTraverser : public juce::ComponentTraverser
{
    // Offers only the parent itself as the place for the focus, and none at all if it is disabled
    // or wants no keyboard focus.
    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        return parent != nullptr && parent->getWantsKeyboardFocus() && parent->isEnabled() ? parent : nullptr;
    }

    juce::Component* getNextComponent (juce::Component*) override { return nullptr; }
    juce::Component* getPreviousComponent (juce::Component*) override { return nullptr; }
    std::vector<juce::Component*> getAllComponents (juce::Component*) override { return {}; }
};

// Decides for the timer whether a value must be delivered again. A false "different" costs a
// repeated update at each tick, a false "equal" leaves a widget showing an old value.
bool valuesEqual (const juce::var& a, const juce::var& b)
{
    // A text equals only the same text: "1" and the number 1 differ, although a juce::var
    // comparison with conversion could call them equal.
    if (a.isString() || b.isString())
        return a.isString() && b.isString() && a.toString() == b.toString();

    // Numbers and bools compare by value, not by type, so 1, 1.0 and true count as the same and
    // cause no delivery.
    if ((a.isDouble() || a.isInt() || a.isInt64() || a.isBool()) && (b.isDouble() || b.isInt() || b.isInt64() || b.isBool()))
    {
        // NaN is unequal to itself, so without the second test a component holding NaN would be
        // updated at each timer tick.
        const auto x = (double) a, y = (double) b;
        return x == y || (std::isnan (x) && std::isnan (y));
    }

    // Two arrays compare element by element, where a double may meet a text; a script's
    // array may hold itself or share its parts without end.
    return a.hasSameTypeAs (b) && ScriptValueGraph::equalsForDisplay (a, b);
}

} // namespace

// ==== ModalOverlay =============================================================

ScriptContentComponent::ModalOverlay::ModalOverlay (ScriptContentComponent& owner) : parent (owner)
{
    // While visible, the shade takes the clicks meant for the widgets beneath it.
    setInterceptsMouseClicks (true, true);
    setVisible (false);
}

// A null target is ignored and does not close an open popup; asking for the popup already shown
// changes nothing.
void ScriptContentComponent::ModalOverlay::show (PopupTarget* target, juce::Component* widget)
{
    if (target == nullptr || currentPopup.get() == target)
        return;

    // The previous popup goes first, so no more than one target is marked as shown and its widget
    // does not stay visible behind the new one.
    close();

    currentPopup = target;
    target->setShownAsPopup (true);
    currentWidget = widget;
    setBounds (parent.getLocalBounds());
    setVisible (true);
    // The order matters: the shade rises over its siblings, then the popup's widget rises in turn.
    // Swapped, the shade could cover the popup it belongs to.
    toFront (false);

    if (widget != nullptr)
    {
        widget->setVisible (true);
        widget->toFront (false);
    }
}

// Can be called with nothing open. The target may already have been deleted, in which case only
// the widget and the shade are hidden.
void ScriptContentComponent::ModalOverlay::close()
{
    if (auto* p = currentPopup.get())
        p->setShownAsPopup (false);

    if (currentWidget != nullptr)
        currentWidget->setVisible (false);

    setVisible (false);
    currentPopup = nullptr;
    currentWidget = nullptr;
}

void ScriptContentComponent::ModalOverlay::paint (juce::Graphics& g)
{
    // Black with alpha 0x99, which is 153 of 255 or 60 percent, so the widgets behind stay faintly
    // visible.
    g.fillAll (juce::Colour (0x99000000));
}

// ==== ContentRebuildNotifier ===================================================

void ScriptContentComponent::ContentRebuildNotifier::notify (ScriptingApi::Content* c)
{
    // Stored before the update is triggered. Several notifications from another thread before the
    // message thread gets to run merge into one rebuild, which uses the content stored last.
    content = c;

    if (juce::MessageManager::existsAndIsCurrentThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void ScriptContentComponent::ContentRebuildNotifier::handleAsyncUpdate()
{
    // When called directly, an update posted earlier may still be waiting; without this the same
    // content would be built twice.
    cancelPendingUpdate();

    if (auto* c = content.get())
        parent.rebuildComponentWrappers (c);
}

// ==== ScriptContentComponent ===================================================

ScriptContentComponent::ScriptContentComponent (ProcessorWithScriptingContent* p)
    : processor (p),
      processorRef (dynamic_cast<Processor*> (p)),
      updateDispatcher (this)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setName ("ScriptContentComponent");
    // Holds because paint() fills the whole area; a background with transparency would need this
    // flag off.
    setOpaque (true);
    css.componentListsOnly = true;
    // Set up here on the message thread, so that methods called from other threads only copy the
    // reference into the calls they post.
    selfReference = this;

    if (auto* proc = processorRef.get())
        mainController = proc->getMainController();

    if (processor != nullptr)
        if (auto* c = processor->getScriptingContent())
            c->addRebuildListener (this);

    // With no content yet this returns at once, and the widgets are built when a compile or a
    // rebuild is announced.
    rebuildComponentWrappers (processor != nullptr ? processor->getScriptingContent() : nullptr);

    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    if (auto* proc = processorRef.get())
        proc->addDeleteListener (this);

    if (mainController != nullptr)
        mainController->getScriptCompileBroadcaster().addScriptListener (this, true);

    // Added after the first build so that it lies above those widgets; it stays hidden until a
    // popup is shown.
    addChildComponent (modalOverlay);
    startTimer (valueCheckIntervalMs);
}

// Takes down in a fixed order: first what could call back in (timer, pending rebuild, content
// listeners), then the drag and the input, then the widgets, and the weak reference at the end.
ScriptContentComponent::~ScriptContentComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    rebuildNotifier.cancelPendingUpdate();

    if (auto* c = content.get())
        forgetContent (*c);

    endDrag();

    // Dismissed while the widget it may lie over still exists; the wrappers are deleted further
    // down.
    if (currentTextInput != nullptr)
        currentTextInput->dismiss();

    currentTextInput = nullptr;

    // With the processor alive, its listeners are removed and the widgets deleted under the
    // suspender. Without it there is no dispatcher to suspend and no listener to remove, so only
    // the widgets go.
    if (auto* proc = processorRef.get())
    {
        const dispatch::RootObject::ScopedGlobalSuspender ss (proc->getMainController()->getRootDispatcher(),
                                                              dispatch::HashedCharPtr ("delete scripting UI"));

        if (mainController != nullptr)
            mainController->getScriptCompileBroadcaster().removeScriptListener (this);

        proc->removeDeleteListener (this);
        deleteAllWrappers();
    }
    else
    {
        deleteAllWrappers();
    }

    // From here on, calls still waiting in the message queue find null in their copy of the
    // reference and do nothing.
    masterReference.clear();
    valuePopupProperties = nullptr;
}

// Works in passes: all widgets are created and nested first and refreshed afterwards, because a
// refresh looks up parents by name and needs every widget to exist. A null content leaves the
// present widgets as they are.
void ScriptContentComponent::rebuildComponentWrappers (ScriptingApi::Content* c)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (c == nullptr)
        return;

    // Declared at method level so that it lasts until the rebuild returns, not just for the block
    // that creates it.
    std::unique_ptr<dispatch::RootObject::ScopedGlobalSuspender> suspender;

    if (auto* proc = processorRef.get())
        suspender = std::make_unique<dispatch::RootObject::ScopedGlobalSuspender> (proc->getMainController()->getRootDispatcher(),
                                                                                   dispatch::HashedCharPtr ("rebuild scripting UI"));

    // The old content must not go on notifying a component that shows another one.
    if (auto* old = content.get(); old != nullptr && old != c)
        forgetContent (*old);

    // The widget an input or a drag lies over goes with the rebuild.
    endDrag();
    // Only let go of, not dismissed, so that the input can come back through the listener added at
    // the end.
    currentTextInput = nullptr;

    content = c;
    c->addRebuildListener (this);
    c->addScreenshotListener (this);
    deleteAllWrappers();
    // Lets a problem that is still there after the rebuild be reported once more.
    reportedProblems.clear();
    ++numRebuilds;

    valuePopupProperties = new ScriptCreatedComponentWrapper::ValuePopup::Properties (c->getValuePopupData());

    for (int i = 0; i < c->getNumComponents(); ++i)
    {
        auto* sc = c->getComponentAt (i);

        if (sc == nullptr)
            continue;

        // The wrapper is stored even if it has no widget, and a value is stored with it. The timer
        // pairs the two arrays by index, so both must grow together.
        auto wrapper = ScriptCreatedComponentWrappers::create (*this, i);
        auto* widget = wrapper->getComponent();
        wrappers.add (wrapper.release());
        // The starting point for the timer, which delivers only what differs from this.
        shownValues.add (sc->getValue());

        if (widget == nullptr)
            continue;

        // Painted in the time of its own area, however many siblings it has.
        ClippedWidgetPaint::apply (*widget);

        juce::Component* parentWidget = this;

        if (auto* parentSc = sc->getParentScriptComponent())
        {
            const auto parentIndex = c->getComponentIndex (parentSc->getName());

            // The wrapper just added is the last one, so only those before it qualify as parents.
            // With four wrappers the new one has index 3 and a parent must be 0 to 2; a component
            // naming itself, a later one or an unknown one starts out directly on the content.
            if (juce::isPositiveAndBelow (parentIndex, wrappers.size() - 1))
                if (auto* pw = wrappers[parentIndex]->getComponent())
                    parentWidget = pw;

            if (auto* vp = dynamic_cast<juce::Viewport*> (parentWidget))
            {
                // A viewport shows a single component, so a further child replaces this one as the
                // viewed component. The false keeps ownership with the wrapper; otherwise the
                // widget would be deleted twice.
                vp->setViewedComponent (widget, false);
                continue;
            }
        }

        // Added hidden, then shown only if the component and its script parents are visible, so a
        // hidden widget does not flash up.
        parentWidget->addChildComponent (widget);
        widget->setVisible (sc->isVisibleInTree (false));
    }

    removeStaleMacroConnections();

    for (int i = 0; i < wrappers.size(); ++i)
        refreshComponent (i);

    // Comes after the refresh, since a widget moved to another parent there is added on top of its
    // new siblings and would lose its level.
    applyZLevels();

    // Lets the parent component see mouse events of the widgets and their children.
    // deleteAllWrappers() removes these listeners again.
    if (auto* p = getParentComponent())
        for (auto* w : wrappers)
            if (auto* widget = w->getComponent())
                widget->addMouseListener (p, true);

    // The new widgets were added above the shade, so it has to be raised again.
    modalOverlay.toFront (false);

    // Last: an input the script asked for before the rebuild shows over the new widgets.
    c->textInputBroadcaster.addListener (*this, [] (ScriptContentComponent& cc, ScriptingApi::Content::TextInputDataBase::Ptr input)
    {
        cc.showTextInput (input);
    });

    repaint();
}

// Undoes the three registrations made in rebuildComponentWrappers(); a listener added there must
// be removed here too.
void ScriptContentComponent::forgetContent (ScriptingApi::Content& c)
{
    c.removeRebuildListener (this);
    c.removeScreenshotListener (this);
    c.textInputBroadcaster.removeListener (*this);
}

// Macro connections are found by component index but also carry a name. If index 2 was "Volume"
// and the script now has "Pan" there, the names differ and the connection is dropped, so the macro
// does not move the wrong control.
void ScriptContentComponent::removeStaleMacroConnections()
{
    auto* proc = processorRef.get();
    auto* chain = proc != nullptr ? proc->getMainController()->getMacroManager().getMacroChain() : nullptr;

    if (chain == nullptr)
        return;

    bool removed = false;

    for (int i = 0; i < wrappers.size(); ++i)
    {
        auto* sc = wrappers[i]->getScriptComponent();
        const auto macroIndex = chain->findMacroForAttribute (proc, i);
        auto* macro = chain->getMacroControlData (macroIndex);

        if (sc == nullptr || macro == nullptr)
            continue;

        if (auto* connection = macro->findConnectedParameter (proc, i))
        {
            if (connection->getParameterName() != sc->getName().toString())
            {
                // Read before the removal, after which the connection may no longer exist.
                const auto staleName = connection->getParameterName();
                macro->removeParameter (staleName, proc, dispatch::DispatchType::async);
                removed = true;
            }
        }
    }

    // One message covers all removals, and none is sent if nothing changed.
    if (removed)
        chain->sendMacroChangeMessage();
}

void ScriptContentComponent::applyZLevels()
{
    // Among siblings: "Back" components behind the others, "Front" and "AlwaysOnTop" ones
    // in front; "Default" keeps the creation order.
    for (auto* w : wrappers)
    {
        auto* widget = w->getComponent();
        auto* sc = w->getScriptComponent();

        if (widget == nullptr || sc == nullptr)
            continue;

        // Level 0 goes behind, 2 and above go in front, 1 is left alone. Several widgets in front
        // keep their creation order, as each call puts its widget over the earlier ones.
        if (sc->getZLevel() == 0)
            widget->toBack();
        else if (sc->getZLevel() >= 2)
            widget->toFront (false);
    }
}

// Empties the wrappers and the shown values together, so that their indices never refer to
// different builds.
void ScriptContentComponent::deleteAllWrappers()
{
    // The overlay points to one of the widgets about to be deleted, so it has to let go first.
    modalOverlay.close();

    // The last first: children of a parent widget go before it.
    for (int i = wrappers.size(); --i >= 0;)
    {
        // Taken off before the wrapper and its widget are destroyed.
        if (auto* widget = wrappers[i]->getComponent())
            if (auto* p = getParentComponent())
                widget->removeMouseListener (p);

        wrappers.remove (i);
    }

    shownValues.clear();

    // New widgets resolve their sheets afresh.
    css.clearCache();
    css.componentSheets.clear();
    css.componentCode.clear();
}

// An index out of range gives null, as does a wrapper without a widget.
juce::Component* ScriptContentComponent::getWidget (int index) const
{
    if (auto* w = wrappers[index])
        return w->getComponent();

    return nullptr;
}

// Null can mean that no component has this name or that the one found has no widget.
juce::Component* ScriptContentComponent::getWidgetFor (const juce::Identifier& componentName) const
{
    for (auto* w : wrappers)
        if (auto* sc = w->getScriptComponent(); sc != nullptr && sc->getName() == componentName)
            return w->getComponent();

    return nullptr;
}

void ScriptContentComponent::refreshAllComponents()
{
    if (content.get() == nullptr)
        return;

    for (int i = 0; i < wrappers.size(); ++i)
        refreshComponent (i);
}

// The parent is settled before the position, because x and y count from the parent's corner.
void ScriptContentComponent::refreshComponent (int index)
{
    auto* w = wrappers[index];

    if (w == nullptr || w->getComponent() == nullptr)
        return;

    updateComponentVisibility (w);
    updateComponentParent (w);
    updateComponentPosition (w);
    updateComponentValue (index);
}

void ScriptContentComponent::updateComponentVisibility (ScriptCreatedComponentWrapper* w)
{
    auto* widget = w != nullptr ? w->getComponent() : nullptr;
    auto* sc = w != nullptr ? w->getScriptComponent() : nullptr;

    if (widget == nullptr || sc == nullptr)
        return;

    const bool visible = sc->isVisibleInTree (false);
    widget->setVisible (visible);

    // A hidden widget keeps its old enabled and click state; both are brought up to date by the
    // next refresh that finds it visible.
    if (! visible)
        return;

    const bool enabled = (bool) sc->getPropertyValueAt (ScriptComponent::enabled);

    // The repaint is only requested here and happens later, when the new state is already set.
    if (enabled != widget->isEnabled())
        widget->repaint();

    widget->setEnabled (enabled);
    // The second flag lets child widgets receive clicks even when this one takes none itself, as
    // with a plain background panel.
    widget->setInterceptsMouseClicks (sc->canBeClicked(), true);
}

// Follows a change of the parentComponent property made after the build. An empty name means the
// content component itself; a name that cannot be used leaves the widget where it is and only
// updates its position.
void ScriptContentComponent::updateComponentParent (ScriptCreatedComponentWrapper* w)
{
    auto* widget = w != nullptr ? w->getComponent() : nullptr;
    auto* sc = w != nullptr ? w->getScriptComponent() : nullptr;

    if (widget == nullptr || sc == nullptr || widget->getParentComponent() == nullptr)
        return;

    const auto target = sc->getPropertyValueAt (ScriptComponent::parentComponent).toString();
    auto* currentParent = widget->getParentComponent();

    if ((target.isEmpty() && currentParent == this) || (target.isNotEmpty() && currentParent->getName() == target))
        return;

    juce::Component* newParent = this;

    if (target.isNotEmpty())
    {
        // Null stands for "not found" during the search, so that a wrong name is not mistaken for
        // the content component.
        newParent = nullptr;

        for (auto* other : wrappers)
            if (auto* ow = other->getComponent(); ow != nullptr && ow->getName() == target)
                newParent = ow;

        if (newParent == nullptr)
        {
            // The key contains the wanted name, so a second wrong name on the same component is
            // reported as well.
            reportToConsoleOnce (sc->getName() + ".parent." + target,
                                 sc->getName().toString() + ": parentComponent \"" + target + "\" has no widget; it stays where it is");
            updateComponentPosition (w);
            return;
        }

        // A widget never goes under itself or under one of its own children.
        if (newParent == widget || widget->isParentOf (newParent))
        {
            reportToConsoleOnce (sc->getName() + ".parent." + target,
                                 sc->getName().toString() + ": parentComponent \"" + target + "\" would contain itself; it stays where it is");
            updateComponentPosition (w);
            return;
        }
    }

    if (newParent == currentParent)
    {
        updateComponentPosition (w);
        return;
    }

    currentParent->removeChildComponent (widget);
    newParent->addChildComponent (widget);
    widget->setBounds (getSafePosition (*sc));
    updateComponentPosition (w);
}

// Turns the script's position values, which may be any number or text, into bounds a widget can
// take. Sizes are limited to 0 up to maxWidgetExtent, x and y to the same extent in both
// directions.
juce::Rectangle<int> ScriptContentComponent::getSafePosition (ScriptComponent& sc)
{
    auto read = [&sc] (int index, bool& clamped) -> int
    {
        const auto d = parser_text::toDouble (sc.getPropertyValueAt (index));
        const auto isSize = index == ScriptComponent::width || index == ScriptComponent::height;
        const auto lo = isSize ? 0.0 : (double) -maxWidgetExtent;

        // Has to come before the limiting: NaN passes through comparisons unchanged, and
        // converting it to int is undefined.
        if (! std::isfinite (d))
        {
            clamped = true;
            return 0;
        }

        // The test for clamping looks at the value before its fraction is cut off. A width of -5
        // becomes 0 and is reported; an x of 10.7 becomes 10 without a report.
        const auto limited = juce::jlimit (lo, (double) maxWidgetExtent, d);
        clamped = clamped || limited != d;
        return (int) limited;
    };

    bool clamped = false;
    const juce::Rectangle<int> r (read (ScriptComponent::x, clamped), read (ScriptComponent::y, clamped),
                                  read (ScriptComponent::width, clamped), read (ScriptComponent::height, clamped));

    if (clamped)
        reportToConsoleOnce (sc.getName() + ".position", sc.getName().toString() + ": position or size out of range, shown as " + r.toString());

    return r;
}

void ScriptContentComponent::updateComponentPosition (ScriptCreatedComponentWrapper* w)
{
    auto* widget = w != nullptr ? w->getComponent() : nullptr;
    auto* sc = w != nullptr ? w->getScriptComponent() : nullptr;

    if (widget == nullptr || sc == nullptr)
        return;

    const auto current = widget->getBoundsInParent();
    const auto target = getSafePosition (*sc);

    // Spares the layout and repaint work for the usual case that nothing moved, as refreshes run
    // over all widgets.
    if (current == target)
        return;

    if (dynamic_cast<juce::Viewport*> (widget->getParentComponent()) != nullptr && current.getWidth() == target.getWidth()
        && current.getHeight() == target.getHeight())
        return;

    widget->setBounds (target);
}

// Updates the widget without notification, so that showing a value does not look like a change
// made by the user.
void ScriptContentComponent::updateComponentValue (int index)
{
    auto* w = wrappers[index];
    auto* widget = w != nullptr ? w->getComponent() : nullptr;

    if (widget == nullptr)
        return;

    if (auto* mco = dynamic_cast<MacroControlledObject*> (widget))
        mco->refreshFromAttribute (juce::dontSendNotification);

    // A slider with two thumbs needs a pair of values, which are taken from its script component.
    if (auto* slider = dynamic_cast<juce::Slider*> (widget); slider != nullptr && slider->getSliderStyle() == juce::Slider::TwoValueHorizontal)
        if (auto* ss = dynamic_cast<ScriptSlider*> (w->getScriptComponent()))
            slider->setMinAndMaxValues (ss->getRangeMinValue(), ss->getRangeMaxValue(), juce::dontSendNotification);
}

// Compares addresses of the wrappers' own widgets, so a child inside such a widget is not found.
ScriptComponent* ScriptContentComponent::getScriptComponentFor (juce::Component* widget) const
{
    for (auto* w : wrappers)
        if (w->getComponent() == widget)
            return w->getScriptComponent();

    return nullptr;
}

void ScriptContentComponent::timerCallback()
{
    // Value delivery: a value the script (or a restore) set reaches its wrapper here; the
    // components' values are read under their own spin locks, nothing else is touched.
    if (processorRef.get() == nullptr)
    {
        // The processor went away without telling its listeners (it was never in a tree).
        setEnabled (false);

        // processorDeleted() empties the wrappers, so the cleanup runs once and later ticks end
        // here.
        if (! wrappers.isEmpty())
            processorDeleted (nullptr);

        return;
    }

    if (content.get() == nullptr)
        return;

    for (int i = 0; i < wrappers.size() && i < shownValues.size(); ++i)
    {
        auto* sc = wrappers[i]->getScriptComponent();

        if (sc == nullptr)
            continue;

        // Read once, so the value compared, stored and applied is the same even if the script sets
        // another one meanwhile; that one is picked up at the next tick.
        const auto v = sc->getValue();

        if (! valuesEqual (v, shownValues.getReference (i)))
        {
            // If 0.5 was shown and the component now holds 0.7, then 0.7 is stored and applied,
            // and the next tick finds them equal. Without storing it the wrapper would be updated
            // at each tick.
            shownValues.set (i, v);
            wrappers[i]->applyValue (v);
        }
    }
}

// Positions and parents are checked at each refresh, so a lasting problem would otherwise fill the
// console. The list of keys is cleared by a rebuild.
void ScriptContentComponent::reportToConsoleOnce (const juce::String& key, const juce::String& text)
{
    if (reportedProblems.contains (key))
        return;

    reportedProblems.add (key);
    reportToConsole (text);
}

// Without a processor there is no console to write to, so the text goes to the application's log.
void ScriptContentComponent::reportToConsole (const juce::String& text) const
{
    if (auto* holder = getScriptProcessor())
        holder->writeSoftError (text);
    else
        juce::Logger::writeToLog (text);
}

void ScriptContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void ScriptContentComponent::resized()
{
    modalOverlay.setBounds (getLocalBounds());

    auto* holder = getScriptProcessor();

    // After a compile the processor may already have a new content while these wrappers belong to
    // the previous one; they are then left alone until the rebuild replaces them.
    if (holder == nullptr || content.get() == nullptr || holder->getScriptingContent() != content.get())
        return;

    for (auto* w : wrappers)
        updateComponentPosition (w);
}

std::unique_ptr<juce::ComponentTraverser> ScriptContentComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<SimpleTraverser>();
}

// Returning false, also when there is no content, lets the key travel on to the parent components.
bool ScriptContentComponent::keyPressed (const juce::KeyPress& key)
{
    auto* c = content.get();
    return c != nullptr && c->handleKeyPress (key);
}

void ScriptContentComponent::onScriptCompiled (Dispatchable* scriptProcessor)
{
    auto* holder = getScriptProcessor();

    // Compiles of other processors must not rebuild this interface.
    if (holder == nullptr || dynamic_cast<ProcessorWithScriptingContent*> (scriptProcessor) != holder)
        return;

    rebuildNotifier.notify (holder->getScriptingContent());
}

void ScriptContentComponent::contentWasRebuilt()
{
    if (auto* holder = getScriptProcessor())
    {
        rebuildNotifier.notify (holder->getScriptingContent());

        // Without key callbacks the component asks for no focus, so keys stay with whoever had
        // them.
        if (auto* c = holder->getScriptingContent())
            setWantsKeyboardFocus (c->hasKeyPressCallbacks());
    }
}

// Suspending removes the widgets and raises the flag that paintOverChildren() reads. Resuming only
// clears the flag; new widgets come with the next rebuild.
void ScriptContentComponent::suspendStateChanged (bool isSuspended)
{
    juce::Component::SafePointer<ScriptContentComponent> safeThis (this);

    auto apply = [safeThis, isSuspended]
    {
        auto* self = safeThis.getComponent();

        if (self == nullptr)
            return;

        if (isSuspended)
            self->deleteAllWrappers();

        self->rebuilding = isSuspended;

        // The flag is read when painting, not when this is scheduled. With a suspension from 0 to
        // 40 ms, the repaints at 100 and 140 ms both find it cleared and draw no notice.
        juce::Timer::callAfterDelay (100, [safeThis]
        {
            if (auto* s = safeThis.getComponent())
                s->repaint();
        });
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        apply();
    else
        juce::MessageManager::callAsync (apply);
}

void ScriptContentComponent::paintOverChildren (juce::Graphics& g)
{
    if (! rebuilding)
        return;

    g.fillAll (juce::Colour (0xcc000000));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText ("Rebuilding...", getLocalBounds(), juce::Justification::centred, false);
}

// Also called by the timer with null, so the argument is not used. Afterwards the component stays
// as an empty area, and its destructor finds no processor to unregister from.
void ScriptContentComponent::processorDeleted (Processor*)
{
    if (auto* c = content.get())
        forgetContent (*c);

    endDrag();

    deleteAllWrappers();
    content = nullptr;
    processor = nullptr;
    processorRef = nullptr;
    repaint();
}

// On the message thread the work is finished on return; from another thread it is only posted, so
// the caller must wait for onDone. That is called with false if the component has gone by then.
void ScriptContentComponent::makeScreenshot (const juce::File& target, juce::Rectangle<float> area, std::function<void (bool)> onDone)
{
    juce::Component::SafePointer<ScriptContentComponent> safeThis (this);

    auto work = [safeThis, target, area, onDone]
    {
        auto* self = safeThis.getComponent();

        if (self == nullptr)
        {
            if (onDone)
                onDone (false);
            return;
        }

        // Multiplies the scale factors from this component up to the window, so the image has the
        // resolution seen on screen. With factors 2.0 and 1.5 the scale is 3.0, and an area 100
        // wide gives an image 300 wide.
        float scale = 1.0f;

        for (juce::Component* c = self; c != nullptr; c = c->getParentComponent())
        {
            const auto t = c->getTransform();
            scale *= (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
        }

        self->repaint();

        // Shaders draw their cached pixels into the snapshot (it is no OpenGL rendering).
        ScriptingObjects::ScriptShader::setRenderingScreenshot (true);
        // The area is rounded outwards: a range from 10.4 to 20.2 becomes 10 to 21, so partly
        // covered pixels at the edge are kept.
        const auto image = self->createComponentSnapshot (area.getSmallestIntegerContainer(), true, scale);
        // The setting is shared by all shaders, so it is switched off as soon as the snapshot is
        // done.
        ScriptingObjects::ScriptShader::setRenderingScreenshot (false);

        // A file or an empty folder is replaced; a folder with content is never deleted.
        const bool isFolderWithContent = FolderEntries::hasVisibleEntry (target);
        bool ok = false;

        // deleteFile() removes a folder only if it is empty. One holding entries that the check
        // above does not count therefore fails here and is reported below.
        if (! isFolderWithContent && (! target.isDirectory() || target.deleteFile()))
        {
            // Written beside the target and moved over it only when whole: a full disk keeps
            // the screenshot that was there and is said on the console.
            juce::PNGImageFormat png;
            const auto written = SiblingFileWriter::write (target, [&] (juce::OutputStream& out) { return png.writeImageToStream (image, out); });
            ok = written.wasOk();

            if (! ok)
                self->reportToConsole ("createScreenshot: " + SiblingFileWriter::describeFailure (target, written.getErrorMessage()));
        }
        else
        {
            self->reportToConsole ("createScreenshot: " + target.getFullPathName() + " is a folder with content; nothing written");
        }

        if (onDone)
            onDone (ok);
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        work();
    else
        juce::MessageManager::callAsync (work);
}

// Posted in any case, so it may be called from any thread, and the repaint request comes after the
// caller's current work. The weak reference is null if the component has been deleted by then.
void ScriptContentComponent::visualGuidesChanged()
{
    juce::MessageManager::callAsync ([self = selfReference]
    {
        if (auto* cc = self.get())
            cc->repaint();
    });
}

void ScriptContentComponent::prepareScreenshot()
{
    // Never takes the message-manager lock: the message thread may be waiting for the
    // script lock that the calling (scripting) thread holds.
    juce::MessageManager::callAsync ([self = selfReference]
    {
        if (auto* cc = self.get())
            cc->repaint();
    });
}

void ScriptContentComponent::repaintRequested()
{
    juce::MessageManager::callAsync ([self = selfReference]
    {
        if (auto* cc = self.get())
            cc->repaint();
    });
}

// ==== Text input ===============================================================

void ScriptContentComponent::showTextInput (ScriptingApi::Content::TextInputDataBase::Ptr input)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (input == nullptr)
        return;

    // Only one input is open at a time. The same input may arrive again and must not be dismissed
    // by its own second showing.
    if (currentTextInput != nullptr && currentTextInput != input)
        currentTextInput->dismiss();

    currentTextInput = input;

    if (input->isDone())
        return;

    juce::Component* parentWidget = this;

    // An unknown parent name, or one without a widget, puts the input on the content component.
    if (input->getParentId().isNotEmpty())
        if (auto* w = getWidgetFor (juce::Identifier (input->getParentId())))
            parentWidget = w;

    input->show (parentWidget);
}

// ==== Drags ====================================================================

std::shared_ptr<ScriptContentComponent::DragScriptPart> ScriptContentComponent::getCurrentDragScript() const
{
    // Returns a copy made under the lock, so the caller's part stays alive even if the message
    // thread ends the drag meanwhile.
    const juce::SpinLock::ScopedLockType sl (dragLock);
    return currentDragScript;
}

// Starts a drag or answers questions about the running one. The result is false if a start meets a
// running drag, if no drag runs for the other actions, or if the action is not handled here. data
// is written only for componentUnderDrag.
bool ScriptContentComponent::onDragAction (ScriptingApi::Content::DragAction action, ScriptComponent* source, juce::var& data)
{
    using DragAction = ScriptingApi::Content::DragAction;

    if (action == DragAction::start)
    {
        if (getCurrentDragScript() != nullptr)
            return false;

        // A description without its two functions starts nothing and calls nothing.
        auto part = DragScriptPart::create (source, data);

        if (part == nullptr)
            return true;

        {
            const juce::SpinLock::ScopedLockType sl (dragLock);

            // Checked again because the part was created without holding the lock, and another
            // start may have taken the place since the first check.
            if (currentDragScript != nullptr)
                return false;

            currentDragScript = part;
        }

        // The first image is painted here, on the script's thread; the drag itself starts on
        // the message thread.
        part->callRepaint();

        juce::MessageManager::callAsync ([self = selfReference, part]
        {
            if (auto* cc = self.get())
                cc->beginDrag (part);
        });

        return true;
    }

    auto part = getCurrentDragScript();

    if (part == nullptr)
        return false;

    if (action == DragAction::refreshImage)
        part->callRepaint();
    else if (action == DragAction::componentUnderDrag)
        data = part->getTarget();
    else
        return false;

    return true;
}

void ScriptContentComponent::beginDrag (std::shared_ptr<DragScriptPart> part)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (part == nullptr || part != getCurrentDragScript() || currentDragInfo != nullptr)
        return;

    // Looked up by name only now, since a rebuild may have replaced or removed the widget after
    // the script's call.
    auto* widget = getWidgetFor (part->source->getName());

    if (widget == nullptr)
    {
        // Frees the place again; otherwise all later starts would be refused because a drag seems
        // to be running.
        const juce::SpinLock::ScopedLockType sl (dragLock);
        currentDragScript = nullptr;
        return;
    }

    // Stored before the drag starts, so that isInterestedInDragSource() finds it if asked during
    // the start.
    currentDragInfo = std::make_unique<ComponentDragInfo> (*this, part);
    currentDragInfo->setSourceWidget (widget);

    if (! currentDragInfo->startDrag())
        endDrag();
}

// Can be called with no drag running, so the rebuild, the destructor and both drag callbacks use
// it without asking first.
void ScriptContentComponent::endDrag()
{
    // Moved out before stopping: if stop() leads back here through dragOperationEnded(), the
    // nested call finds no drag info and does not stop it twice.
    if (auto info = std::move (currentDragInfo))
        info->stop();

    // Taken only after stop() has returned, so that a script thread does not spin on the lock
    // during that work.
    const juce::SpinLock::ScopedLockType sl (dragLock);
    currentDragScript = nullptr;
}

bool ScriptContentComponent::isInterestedInDragSource (const SourceDetails&)
{
    auto* info = currentDragInfo.get();

    if (info == nullptr || info->isFinished())
        return false;

    // JUCE can ask this many times during one drag. The argument tells checkValid() whether the
    // target is new or its validity is still open.
    if (info->targetChanged() || info->isValidityPending())
        return info->checkValid (true);

    return info->checkValid (false);
}

void ScriptContentComponent::itemDropped (const SourceDetails&)
{
    endDrag();
}

void ScriptContentComponent::dragOperationEnded (const SourceDetails& details)
{
    // This can follow itemDropped() for the same drag; the second endDrag() then finds nothing
    // left to stop.
    juce::DragAndDropContainer::dragOperationEnded (details);
    endDrag();
}

// ==== Popups ===================================================================

bool ScriptContentComponent::closePopupOfPanel (juce::Component& panelComponent)
{
    // Finds the wrapper by its widget's address. The result is true only if that panel was shown
    // as a popup and has been told to close.
    for (auto* w : wrappers)
    {
        if (w->getComponent() != &panelComponent)
            continue;

        auto* panel = dynamic_cast<ScriptPanel*> (w->getScriptComponent());

        if (panel == nullptr || ! panel->isShownAsPopup())
            return false;

        // A popup shown through the overlay is closed through it, so that the shade and the widget
        // are hidden with it. Any other popup is closed by the panel itself, leaving the overlay's
        // current popup alone.
        if (modalOverlay.getCurrentPopup() == dynamic_cast<ModalOverlay::PopupTarget*> (w))
            modalOverlay.close();
        else
            panel->closeAsPopup();

        return true;
    }

    return false;
}

} // namespace quor
