#pragma once

#include "components/script_debug/ValuePopups.h"
#include "scripting/api_objects/BroadcasterItems.h"

namespace quor::ScriptingObjects
{

/** A box with a script component's text, its type name and its value as a bar, flashing when
    the value changes (fading by 0.05 per tick). 170 x 52. Message thread only. */
class ComponentValueDisplay : public MapItemWithScriptComponentConnection
{
public:
    ComponentValueDisplay (ScriptComponent* c, PooledUIUpdater* updater);

    /** For a value holding a script component a new display (owned by the caller), else null. */
    static ComponentWithPreferredSize* create (const juce::var& value, PooledUIUpdater* updater);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    float lastValue = 0.0f;
    int changed = 0, repaintFlag = 0;
    float flashLevel = 0.0f;
};

/** A box with one live row per chosen property of a script component, under the component's
    name: rows stacked and stretched, margins 24 on top and 5 elsewhere, so it is as high as
    its rows + 29 and as wide as the widest row + 10. Message thread only. */
class ComponentPropertyMapItem : public MapItemWithScriptComponentConnection
{
public:
    ComponentPropertyMapItem (ScriptComponent* c, const juce::StringArray& propertyIds, PooledUIUpdater* updater);

    /** The map item of a component-property target's child, an object with "component" (a
        script component) and "properties" (the property names); null for anything else. */
    static ComponentWithPreferredSize* create (const juce::var& child, PooledUIUpdater* updater);

    int getPreferredHeight() const override { return childItems.isEmpty() ? preferredHeight : getPreferredHeightOfChildren(); }
    int getPreferredWidth() const override { return childItems.isEmpty() ? preferredWidth : getPreferredWidthOfChildren(); }

    void timerCallback() override {}
    void paint (juce::Graphics& g) override;
    void resized() override { resizeChildren(); }

    std::vector<std::unique_ptr<LiveUpdateVarBody>> rows;
};

/** A refresh target's child: the refresh type text and a small square that lights up fully
    each time its component was refreshed since the last tick and then fades by 0.05 per
    tick. As wide as the text in "Consolas" 14 plus 50, 32 high. Message thread only. */
class RefreshBlinkComponent : public MapItemWithScriptComponentConnection
{
public:
    using RefCountedTime = ScriptBroadcaster::ComponentRefreshItem::RefCountedTime;

    RefreshBlinkComponent (ScriptComponent* c, RefCountedTime* time, const juce::String& refreshType, PooledUIUpdater* updater);

    /** For a child [component, refresh time, refresh type] a new box, else null. */
    static ComponentWithPreferredSize* create (const juce::var& child, PooledUIUpdater* updater);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    juce::ReferenceCountedObjectPtr<RefCountedTime> refreshTime;
    juce::uint32 lastSeen = 0;
    juce::String refreshType;
    float alpha = 0.0f;
};

/** A radio group's button: its "text" and a round indicator filled while the button is on
    (read on each tick). 100 x 28. Message thread only. */
class RadioButtonItem : public MapItemWithScriptComponentConnection
{
public:
    RadioButtonItem (ScriptComponent* button, PooledUIUpdater* updater);

    /** For a value holding a script component a new box, else null. */
    static ComponentWithPreferredSize* create (const juce::var& child, PooledUIUpdater* updater);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    bool on = false;
};

/** Installs the boxes above as the broadcaster's map item makers (ScriptBroadcaster::
    setMapItemCreator), with the value display, the property item (also its "visible" form for
    visibility sources) and the array display. Call once at start-up; calling again is harmless. */
void registerBroadcasterMapItems();

} // namespace quor::ScriptingObjects
