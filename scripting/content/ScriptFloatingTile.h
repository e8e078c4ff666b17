#pragma once

#include "core/main_controller/Dispatchable.h"
#include "scripting/content/ScriptComponent.h"

#include <functional>

namespace quor
{

/** The script floating tile ("ScriptFloatingTile", made by Content.addFloatingTile): one
    engine panel (a preset browser, a keyboard, a settings panel ...) inside a script's
    interface. The panel type and its settings live in contentData, one object in the
    floating-tile layout format, which the display turns into a tile whenever it changes.

    Properties after the base ids: 27 itemColour3, 28 updateAfterInit, 29 ContentType
    (applied before the others), 30 Font, 31 FontSize, 32 Data (JSON text merged into
    contentData). The colours go into contentData's "ColourData" ("itemColour" as
    "itemColour1"). The value is stored and returned unchanged; it reaches no linked
    component and no host.

    Threads: properties and setContentData run on the scripting thread; the display copies
    contentData on the message thread. dataLock guards contentData between the two, and
    the copy is deep, so neither ever reads an object the other is changing.
*/
class ScriptFloatingTile : public NamedScriptComponent<ScriptFloatingTile>,
                           public Dispatchable
{
public:
    enum Properties
    {
        itemColour3 = numBaseProperties, updateAfterInit, ContentType, Font, FontSize, Data, numFloatingTileProperties
    };

    ScriptFloatingTile (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                        const juce::Identifier& name, int x, int y);

    static constexpr const char* typeName = "ScriptFloatingTile";

    void hideUnusedProperties() override;
    void handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                               juce::NotificationType notification) override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;

    /** Stores the value only: no linked component, no listener, no host hears of it. */
    void setValue (const juce::var& newValue) override;

    /** The script's setContentData: replaces contentData with a copy of the object and sets
        "ContentType" to "" silently, then to the object's "Type", so the display rebuilds
        the tile even when the type stays. A value that is no object is stored as it is and
        replaced by an empty object at the next write. */
    void setContentData (const juce::var& data);

    /** A deep copy of contentData for the display (undefined while nothing was written). */
    juce::var getContentData() const;

    /** Where the ids of the panel types registered for the plug-in come from (the display's
        area fills it at start-up; it cannot be included from here). Message or scripting
        thread, before any options are asked for. */
    using PanelTypeSource = std::function<juce::StringArray()>;
    static void setPanelTypeSource (PanelTypeSource source);

private:
    /** contentData as an object (made one if it is not); call with dataLock held. */
    juce::DynamicObject& getWritableData();

    juce::CriticalSection dataLock;
    juce::var contentData;
};

} // namespace quor
