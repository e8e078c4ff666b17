#pragma once

#include "components/script_debug/ValuePopups.h"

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

} // namespace quor::ScriptingObjects
