#pragma once

#include "components/look_and_feel/PathFactory.h"
#include "scripting/api_objects/ScriptBroadcaster.h"
#include "scripting_base/debug/ComponentForDebugInformation.h"
#include "tools/events/PooledUIUpdater.h"

#include <functional>

namespace quor::ScriptingObjects
{

/** The debugger's popup of a broadcaster: one row per target (an enable switch, what the
    target is, a workspace button), the first source's type, a reset button, a breakpoint
    switch and the current values in an editable field. Typing values sends them as one
    asynchronous message; text that does not evaluate opens "Error at evaluating input".

    Message thread only (the engine's pooled interface timer and interface events). The
    broadcaster is held weakly: once it is gone the ticks, buttons and the field do nothing.
    The script thread changes the broadcaster's targets and sources meanwhile: the display
    builds from copies taken under the broadcaster's item lock, and reads a target it holds
    (weakly) only under that lock.
*/
class ScriptBroadcaster::Display : public juce::Component,
                                   public ComponentForDebugInformation,
                                   public PooledUIUpdater::SimpleTimer,
                                   public juce::Label::Listener,
                                   public PathFactory,
                                   private juce::Button::Listener
{
public:
    /** One target: enable switch, text, workspace button. */
    class Row : public juce::Component,
                private juce::Button::Listener
    {
    public:
        Row (Display& owner, const ItemCopy& target);

        /** "Dangling" once the target is gone. */
        juce::String getText() const;

        juce::Button& getEnableButton() noexcept { return enableButton; }
        juce::Button& getWorkspaceButton() noexcept { return workspaceButton; }
        /** Calls f with the target under the broadcaster's item lock; false when it is gone. */
        bool withTarget (const std::function<void (TargetBase&)>& f) const;

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        void buttonClicked (juce::Button* b) override;

        Display& display;
        juce::WeakReference<TargetBase> target;
        const juce::var targetObject; // copied: the target may go on the script thread
        QuorShapeButton enableButton, workspaceButton;
    };

    Display (ScriptBroadcaster& b, ApiProviderBase::Holder* holder, PooledUIUpdater* updater);
    ~Display() override;

    /** Makes the debugger open this display for broadcasters. */
    static void registerAsBroadcasterPopup();

    juce::Path createPath (const juce::String& name) override;

    void timerCallback() override;
    void labelTextChanged (juce::Label* l) override;

    ScriptBroadcaster* getBroadcaster() const { return dynamic_cast<ScriptBroadcaster*> (getObject()); }
    int getNumRows() const noexcept { return rows.size(); }
    Row* getRow (int index) const { return rows[index]; }
    juce::Label& getValueField() noexcept { return valueField; }
    juce::Button& getResetButton() noexcept { return resetButton; }
    juce::Button& getBreakpointButton() noexcept { return breakpointButton; }

    /** The map's boxes of the children of target i (or source i), made by the factory the
        item registered its boxes with; laid out left to right under the target's row (the
        sources' boxes under the caption row). */
    const juce::OwnedArray<ComponentWithPreferredSize>& getMapItemsOfTarget (int index) const { return *targetMaps[index]; }
    const juce::OwnedArray<ComponentWithPreferredSize>& getMapItemsOfSource (int index) const { return *sourceMaps[index]; }
    int getNumSourceMaps() const noexcept { return sourceMaps.size(); }

    /** 60 + a row per target + the height of every non-empty map line. */
    int getPreferredHeight() const;

    /** The text the field shows for the values: "1, 0.5" for [1, 0.5]. */
    static juce::String valuesToText (const juce::Array<juce::var>& values);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked (juce::Button* b) override;
    void rebuildRows();

    using MapLine = juce::OwnedArray<ComponentWithPreferredSize>;
    void buildMapLine (MapLine& line, const ItemCopy& item);
    static int getLineHeight (const MapLine& line);
    static void layOutLine (MapLine& line, juce::Rectangle<int>& area);

    juce::OwnedArray<Row> rows;
    juce::OwnedArray<MapLine> targetMaps, sourceMaps;
    PooledUIUpdater* mapUpdater = nullptr;
    juce::WeakReference<ScriptBroadcaster> builtFor;
    juce::String sourceCaption; // the first source's id when the rows were built
    juce::Label valueField;
    QuorShapeButton resetButton, breakpointButton;
    juce::Rectangle<int> captionArea;
};

} // namespace quor::ScriptingObjects
