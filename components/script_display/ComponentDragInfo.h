#pragma once

#include "components/panels/ScriptContentComponent.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/graphics/DrawActions.h"

#include <memory>

namespace quor
{

/** What the scripting thread holds of a drag (ComponentDragInfo below): made there, shared
    with the message thread; the target and the validity under `lock`. */
struct ScriptContentComponent::DragScriptPart
{
    /** Null when the description lacks its paint routine or drag callback (no drag then). */
    static std::shared_ptr<DragScriptPart> create (ScriptComponent* source, const juce::var& description);

    DragScriptPart (ScriptComponent* source, const juce::var& description);

    /** Runs the paint routine with the graphics object and the state, then flushes (the
        drag image follows on the message thread). Scripting thread, under the script lock. */
    void callRepaint();

    /** "area" when it has a positive size, else the source's own size. */
    juce::Rectangle<int> getImageArea() const;
    juce::Rectangle<int> getDragArea() const;

    juce::String getTarget() const;
    bool isValid() const;
    void setTarget (const juce::String& newTarget);
    void setValid (bool shouldBeValid);

    ScriptComponent::Ptr source;
    const juce::var description;
    WeakCallbackHolder paintRoutine, dragCallback;
    juce::var graphics;

    mutable juce::SpinLock lock;
    juce::String target;
    bool valid = false;
};

/** One drag of a script component onto another inside one interface (Panel.startInternalDrag).

    The description (a script object): "paintRoutine" (function (g, state)) draws the drag
    image, "dragCallback" (function (valid, targetName)) hears the end once, "isValid"
    (function (targetName), optional) decides whether a target takes the drop (without it
    every target does), "area" ([x, y, w, h], optional) is the part of the source widget
    that is dragged and the image's size, "offset" ([x, y], optional) places the image
    relative to the mouse. The paint routine's state object: "area" [0, 0, w, h], "source"
    (the source's name), "target" (the component under the mouse, "" for none), "valid".

    Threads. The script's side (ScriptPart) is made on the scripting thread, which runs the
    paint routine there (at the start and for Content.refreshDragImage) and reads the target
    through getComponentUnderDrag; the drag itself (this object) is made, run and deleted on
    the message thread. The target and the validity are shared under ScriptPart::lock. The
    message thread calls "isValid" only when it gets the script lock at once (a try-lock):
    otherwise the check waits for the next mouse move, so the message thread never waits for
    the scripting thread. The drag callback is queued for the scripting thread.
*/
class ScriptContentComponent::ComponentDragInfo : public DrawActions::Handler::Listener
{
public:
    using ScriptPart = DragScriptPart;

    ComponentDragInfo (ScriptContentComponent& owner, std::shared_ptr<ScriptPart> scriptPart);
    ~ComponentDragInfo() override;

    void setSourceWidget (juce::Component* widget) { sourceWidget = widget; }
    juce::Component* getSourceWidget() const { return sourceWidget.getComponent(); }
    ScriptPart& getScriptPart() const noexcept { return *script; }

    /** Starts the drag now (the first image is painted); false when no mouse drag is in
        progress to carry it. Message thread. */
    bool startDrag();
    bool hasStarted() const noexcept { return started; }

    /** The hit test: the last wrapper whose widget is visible, showing and holds the mouse
        becomes the target. Without force a known target is given as it is. False when no
        drag runs or nothing is hit. Message thread. */
    bool updateTarget (bool force, juce::var& targetName);

    /** A forced hit test; true when the component under the mouse changed. */
    bool targetChanged();

    /** With force, asks "isValid" (when the script lock can be had at once) and repaints the
        target; returns the validity. */
    bool checkValid (bool force);

    /** A validity check that could not get the script lock waits for the next move. */
    bool isValidityPending() const noexcept { return validityPending; }

    /** The drag image of the last paint, at the widget's transform scale. */
    juce::Image createDragImage (double& scale);

    /** Ends the drag: the area component goes, the drag callback is queued with (valid,
        target), the target repaints. Once. Message thread. */
    void stop();
    bool isFinished() const noexcept { return finished; }

    // DrawActions::Handler::Listener (message thread)
    void newPaintActionsAvailable (juce::uint64) override;

    int getNumValidityChecks() const noexcept { return numValidityChecks; }

private:
    void requestRepaint (ScriptComponent* c);

    ScriptContentComponent& parent;
    std::shared_ptr<ScriptPart> script;
    std::unique_ptr<juce::Component> areaComponent;
    ScriptComponent::Ptr hovered;
    juce::Component::SafePointer<juce::Component> sourceWidget;
    juce::Image dragImage;
    double dragImageScale = 1.0;
    bool started = false, finished = false, validityPending = false;
    int numValidityChecks = 0;
};

} // namespace quor
