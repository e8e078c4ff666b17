/*
 * Carries one internal drag from the script's paint routine to its drag callback. The script part
 * runs the paint routine and flushes the graphics object; the drag object listens to that object's
 * draw handler, so the first flush starts the drag and later ones replace the image. While the
 * drag runs, updateTarget finds the component under the mouse and checkValid decides whether it
 * takes the drop. Both store their answers in the script part under its spin lock, where the next
 * paint reads them. stop hands the last answers to the drag callback and then clears the target.
 */
#include "components/script_display/ComponentDragInfo.h"

#include "components/script_display/ScriptCreatedComponentWrapper.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>

namespace quor
{

namespace
{
// A var without an object gives a null pointer here, and dynamic_cast of null is null, so
// undefined, numbers and strings all count as "not a function".
bool isScriptFunction (const juce::var& f)
{
    return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr;
}

/** The mean of the two diagonal scales of each transform from the component up. */
double transformScaleOf (juce::Component* c)
{
    double scale = 1.0;

    for (; c != nullptr; c = c->getParentComponent())
    {
        const auto t = c->getTransform();
        // Scales multiply up the parent chain: 1.5 on the widget inside a parent at 2.0 gives 3.0.
        // Only the diagonal counts, so a pure quarter turn contributes 0, which the fallback below
        // turns into 1.0.
        scale *= (std::abs ((double) t.mat00) + std::abs ((double) t.mat11)) * 0.5;
    }

    return std::isfinite (scale) && scale > 0.0 ? scale : 1.0;
}
} // namespace

// ==== ScriptPart ===============================================================

ScriptContentComponent::DragScriptPart::DragScriptPart (ScriptComponent* s, const juce::var& d)
    : source (s),
      description (d),
      paintRoutine (s->getOwner(), nullptr, d["paintRoutine"], 2),
      dragCallback (s->getOwner(), nullptr, d["dragCallback"], 1)
{
}

std::shared_ptr<ScriptContentComponent::DragScriptPart>
ScriptContentComponent::DragScriptPart::create (ScriptComponent* source, const juce::var& description)
{
    // Has to come before construction, because the constructor dereferences the source and builds
    // both callback holders from these two entries.
    if (source == nullptr || ! isScriptFunction (description["paintRoutine"]) || ! isScriptFunction (description["dragCallback"]))
        return {};

    auto part = std::make_shared<DragScriptPart> (source, description);

    if (! part->paintRoutine.canCallNow() || ! part->dragCallback.canCallNow())
        return {};

    part->paintRoutine.holdStrongReference();
    part->dragCallback.holdStrongReference();
    part->paintRoutine.addDebugSource (source, "paintRoutine");
    part->dragCallback.addDebugSource (source, "dragCallback");
    part->dragCallback.setHighPriority (true);
    // The var shares ownership of the graphics object, so the object and its draw handler last as
    // long as this part, whichever thread lets go of it last.
    part->graphics = juce::var (new ScriptingObjects::GraphicsObject (source->getOwner(), source));
    return part;
}

// An empty rectangle means "no usable area" to the callers, which then take the whole widget. A
// missing entry, one that does not parse and a size such as [10, 10, 0, 20] all end up there.
juce::Rectangle<int> ScriptContentComponent::DragScriptPart::getDragArea() const
{
    if (! description.hasProperty ("area"))
        return {};

    auto r = juce::Result::ok();
    const auto area = getIntRectangleFromVar (description["area"], &r);
    return r.wasOk() && area.getWidth() > 0 && area.getHeight() > 0 ? area : juce::Rectangle<int>();
}

juce::Rectangle<int> ScriptContentComponent::DragScriptPart::getImageArea() const
{
    const auto area = getDragArea();

    // The position is dropped on purpose of the image: it has its own origin, so an area of [20,
    // 30, 100, 50] gives (0, 0, 100, 50).
    if (! area.isEmpty())
        return { area.getWidth(), area.getHeight() };

    return { (int) source->getPropertyValueAt (ScriptComponent::width), (int) source->getPropertyValueAt (ScriptComponent::height) };
}

juce::String ScriptContentComponent::DragScriptPart::getTarget() const
{
    // The returned string is copied before the lock is released, so the other thread cannot
    // replace it halfway through the copy.
    const juce::SpinLock::ScopedLockType sl (lock);
    return target;
}

bool ScriptContentComponent::DragScriptPart::isValid() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return valid;
}

void ScriptContentComponent::DragScriptPart::setTarget (const juce::String& newTarget)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    target = newTarget;
}

void ScriptContentComponent::DragScriptPart::setValid (bool shouldBeValid)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    valid = shouldBeValid;
}

void ScriptContentComponent::DragScriptPart::callRepaint()
{
    auto* g = dynamic_cast<ScriptingObjects::GraphicsObject*> (graphics.getObject());

    if (g == nullptr || ! paintRoutine.canCallNow())
        return;

    const auto area = getImageArea();
    // Handed to a var in the argument array below, which takes a reference and so owns the object
    // from then on.
    auto* state = new juce::DynamicObject();
    state->setProperty ("area", juce::Array<juce::var> { 0, 0, area.getWidth(), area.getHeight() });
    state->setProperty ("source", source->getName().toString());
    state->setProperty ("target", getTarget());
    state->setProperty ("valid", isValid());

    juce::var args[2] = { graphics, juce::var (state) };
    const auto r = paintRoutine.callSync (args, 2);

    // With or without an error, what was drawn becomes the image.
    g->flush();

    if (r.failed())
        if (auto* holder = source->getOwnerProcessor())
            holder->reportCallbackResult (r);
}

// ==== ComponentDragInfo ========================================================

ScriptContentComponent::ComponentDragInfo::ComponentDragInfo (ScriptContentComponent& owner, std::shared_ptr<ScriptPart> s)
    : parent (owner), script (std::move (s))
{
    // Goes through the member, not the parameter, which has already been moved from.
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* g = dynamic_cast<ScriptingObjects::GraphicsObject*> (script->graphics.getObject()))
        g->getDrawHandler().addDrawActionListener (this);
}

ScriptContentComponent::ComponentDragInfo::~ComponentDragInfo()
{
    // Unregistering is required: the script part is shared and can outlive this object, and its
    // handler would otherwise call a deleted listener.
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* g = dynamic_cast<ScriptingObjects::GraphicsObject*> (script->graphics.getObject()))
        g->getDrawHandler().removeDrawActionListener (this);

    areaComponent.reset();
}

juce::Image ScriptContentComponent::ComponentDragInfo::createDragImage (double& scale)
{
    const auto area = script->getImageArea();
    scale = transformScaleOf (sourceWidget.getComponent());

    // The image holds scaled pixels: 100 x 50 at scale 1.5 becomes 150 x 75. Each side ends up
    // between 1 and 8192; the scale itself stays as it is, so at the upper limit the drawing is
    // cut off, not shrunk.
    const auto w = juce::jlimit (0, 8192, (int) ((double) area.getWidth() * scale));
    const auto h = juce::jlimit (0, 8192, (int) ((double) area.getHeight() * scale));
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);

    if (auto* g = dynamic_cast<ScriptingObjects::GraphicsObject*> (script->graphics.getObject()))
    {
        juce::Graphics gr (image);
        // The recorded actions use the unscaled coordinates the script drew in, so the transform
        // has to be set before they are performed.
        gr.addTransform (juce::AffineTransform::scale ((float) scale));
        DrawActions::Handler::Iterator it (&g->getDrawHandler());

        while (auto action = it.getNextAction())
            action->perform (gr);
    }

    dragImage = image;
    dragImageScale = scale;
    return image;
}

void ScriptContentComponent::ComponentDragInfo::newPaintActionsAvailable (juce::uint64)
{
    if (finished)
        return;

    // A repaint during the drag only swaps the image. If the drag has started but is no longer
    // active, neither branch acts and the new drawing is left unused.
    if (started && parent.isDragAndDropActive())
    {
        double scale = 1.0;
        const auto image = createDragImage (scale);
        parent.setCurrentDragImage (juce::ScaledImage (image, scale));
        return;
    }

    if (! started && ! startDrag())
        parent.endDrag();
}

bool ScriptContentComponent::ComponentDragInfo::startDrag()
{
    auto* widget = sourceWidget.getComponent();

    // A repeated call returns the current state and does not begin a second drag.
    if (started || finished || widget == nullptr)
        return started;

    // JUCE drags only from inside a mouse gesture: without a pressed, moving mouse no drag begins.
    if (juce::Desktop::getInstance().getNumDraggingMouseSources() == 0)
        return false;

    std::unique_ptr<juce::Point<int>> offset;

    // An offset that does not parse does not stop the drag: the pointer stays null and the
    // placement is left to JUCE.
    if (script->description.hasProperty ("offset"))
    {
        auto r = juce::Result::ok();
        const auto p = getPointFromVar (script->description["offset"], &r);

        if (r.wasOk())
            offset = std::make_unique<juce::Point<int>> (juce::roundToInt (p.x), juce::roundToInt (p.y));
    }

    juce::Component* dragSource = widget;
    const auto area = script->getDragArea();

    if (! area.isEmpty())
    {
        // An invisible child that only supplies bounds for the drag source. It is a member because
        // the drag refers to it after this method returns; stop or the destructor removes it.
        areaComponent = std::make_unique<juce::Component>();
        areaComponent->setInterceptsMouseClicks (false, false);
        widget->addChildComponent (*areaComponent);
        areaComponent->setBounds (area);
        dragSource = areaComponent.get();
    }

    double scale = 1.0;
    const auto image = createDragImage (scale);
    parent.startDragging (script->description, dragSource, juce::ScaledImage (image, scale), false, offset.get());
    // startDragging returns no result, so success is read back from the container.
    started = parent.isDragAndDropActive();
    return started;
}

void ScriptContentComponent::ComponentDragInfo::requestRepaint (ScriptComponent* c)
{
    if (c != nullptr)
        c->sendRepaintMessage();
}

bool ScriptContentComponent::ComponentDragInfo::updateTarget (bool force, juce::var& targetName)
{
    if (! started || finished)
        return false;

    // The cheap path: it repeats the stored name without looking at the mouse, so a target can be
    // out of date until a forced call.
    if (! force && script->getTarget().isNotEmpty())
    {
        targetName = script->getTarget();
        return true;
    }

    auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const auto globalScale = juce::Desktop::getInstance().getGlobalScaleFactor();

    if (globalScale != 1.0f)
        mouse /= globalScale;

    const auto point = parent.getLocalPoint (nullptr, mouse).roundToInt();
    script->setTarget ({});

    ScriptCreatedComponentWrapper* hit = nullptr;

    // Runs from the last wrapper down, so where widgets overlap the one with the highest index
    // wins. The dragged widget is not skipped and can be its own target.
    for (int i = parent.getNumWrappers(); --i >= 0;)
    {
        auto* w = parent.getWrapper (i);
        auto* widget = w != nullptr ? w->getComponent() : nullptr;

        if (widget == nullptr || ! widget->isVisible() || ! widget->isShowing())
            continue;

        // Bounds are relative to the widget's parent, so they are converted from there: a widget
        // at (10, 10) in an untransformed panel at (100, 50) is tested at (110, 60).
        if (parent.getLocalArea (widget->getParentComponent(), widget->getBounds()).contains (point))
        {
            hit = w;
            break;
        }
    }

    if (hit == nullptr || hit->getScriptComponent() == nullptr)
    {
        // Leaving all widgets also withdraws the validity, so a drop on empty space reports false
        // with an empty name.
        requestRepaint (hovered.get());
        hovered = nullptr;
        script->setValid (false);
        return false;
    }

    // The old target repaints now, the new one once its validity is known (checkValid).
    if (hit->getScriptComponent() != hovered.get())
    {
        requestRepaint (hovered.get());
        hovered = hit->getScriptComponent();
    }

    script->setTarget (hovered->getName().toString());
    targetName = script->getTarget();
    return true;
}

bool ScriptContentComponent::ComponentDragInfo::targetChanged()
{
    // Kept for comparison only and never dereferenced, since the update may release the last
    // reference to that component.
    auto* before = hovered.get();
    juce::var unused;
    updateTarget (true, unused);
    return before != hovered.get();
}

bool ScriptContentComponent::ComponentDragInfo::checkValid (bool force)
{
    if (! force)
        return script->isValid();

    // Stays true when the description has no "isValid" function, which lets every hit target
    // accept the drop.
    bool result = true;
    const auto isValidFunction = script->description["isValid"];

    if (isScriptFunction (isValidFunction) && hovered != nullptr)
    {
        auto* holder = script->source->getOwnerProcessor();

        if (holder == nullptr)
            return script->isValid();

        // Only when the script lock is free now: the scripting thread may hold it while it
        // waits for nothing of ours, but the message thread never waits for it.
        const juce::ScopedTryLock sl (holder->getScriptLock());

        if (! sl.isLocked())
        {
            // The stored validity is returned unchanged and may still belong to the previous
            // target; the flag tells the caller to ask again.
            validityPending = true;
            return script->isValid();
        }

        validityPending = false;
        ++numValidityChecks;

        WeakCallbackHolder f (holder, nullptr, isValidFunction, 1);
        f.addDebugSource (script->source.get(), "isValid");
        juce::var args[1] = { script->getTarget() };
        juce::var returned;

        // A script error refuses the drop. So does a function that returns nothing, because an
        // undefined var converts to false.
        if (f.callSync (args, 1, &returned).wasOk())
            result = (bool) returned;
        else
            result = false;
    }
    else
    {
        validityPending = false;
    }

    requestRepaint (hovered.get());
    script->setValid (result);
    return result;
}

void ScriptContentComponent::ComponentDragInfo::stop()
{
    if (finished)
        return;

    // Set before anything else so that a second stop returns at once and later paints are ignored;
    // the callback is therefore queued no more than once.
    finished = true;
    areaComponent.reset();

    // Captured before the target is cleared below; a drop accepted by "Slot3" passes (true,
    // "Slot3").
    juce::var args[2] = { script->isValid(), script->getTarget() };

    if (script->dragCallback.isCallable())
        script->dragCallback.call (args, 2);

    script->setTarget ({});

    // The lambda holds its own reference to the component and does not capture this object, which
    // may be deleted before the message arrives.
    if (auto last = hovered)
        juce::MessageManager::callAsync ([last] { last->sendRepaintMessage(); });

    hovered = nullptr;
}

} // namespace quor
