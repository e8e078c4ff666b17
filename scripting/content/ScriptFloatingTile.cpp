/*
 * Keeps one layout object, contentData, in step with the tile's properties, so that the display
 * can build the panel from that object. Property changes arrive in handlePropertyChange, which
 * writes those that concern the panel into contentData under dataLock and then passes the change
 * to the base class. A script can also replace the whole object through setContentData, which
 * announces the new layout by two ContentType changes. Readers get a copy from getContentData. The
 * panel type names come from a function that all tiles share, set through setPanelTypeSource.
 */
#include "scripting/content/ScriptFloatingTile.h"

#include "core/main_controller/MainController.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

namespace script_floating_tile_detail
{
// The static lives inside the function, so it is built at the first call and is ready even if
// another file's start-up code sets the source early.
ScriptFloatingTile::PanelTypeSource& panelTypeSource()
{
    static ScriptFloatingTile::PanelTypeSource source;
    return source;
}

/** "Data" is read with the engine's bounded JSON reader: deep or huge texts are refused. */
constexpr int maxDataDepth = 64;
} // namespace script_floating_tile_detail

ScriptFloatingTile::ScriptFloatingTile (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                                        const juce::Identifier& componentName, int newX, int newY)
    : NamedScriptComponent (owner, c, componentName, newX, newY)
{
    // The order follows the Properties enum, because getIdFor turns an enum value back into the id
    // added at that place. A new property needs the same position in both lists.
    addPropertyId ("itemColour3", 0);
    addPropertyId ("updateAfterInit", true);
    addPropertyId ("ContentType", "Empty");
    addPropertyId ("Font", "Default");
    addPropertyId ("FontSize", 14.0);
    addPropertyId ("Data", "{\n}");
    addEarlyPropertyId ("ContentType");

    setDefaultValue (width, 200);
    setDefaultValue (height, 100);
    setDefaultValue (saveInPreset, false);

    // A virtual call inside a constructor reaches this class's own version, not one of a class
    // derived from it.
    hideUnusedProperties();

    addFunction1 ("setContentData", [] (ApiClass* o, juce::var data) -> juce::var
    {
        static_cast<ScriptFloatingTile*> (o)->setContentData (data);
        return juce::var::undefined();
    });
}

void ScriptFloatingTile::hideUnusedProperties()
{
    ScriptComponent::hideUnusedProperties();

    for (auto index : { (int) saveInPreset, (int) macroControl, (int) isPluginParameter, (int) min, (int) max,
                        (int) defaultValue, (int) pluginParameterName, (int) text, (int) tooltip, (int) useUndoManager,
                        (int) processorId, (int) parameterId, (int) isMetaParameter, (int) linkedTo, (int) automationID })
        hidePropertyId (getIdFor (index));
}

// Replaces whatever is no plain object, such as the text or array a script passed to
// setContentData, by an empty object. The reference points into contentData, so it must not be
// used after dataLock is released.
juce::DynamicObject& ScriptFloatingTile::getWritableData()
{
    if (contentData.getDynamicObject() == nullptr || contentData.isArray())
        contentData = juce::var (new juce::DynamicObject());

    return *contentData.getDynamicObject();
}

void ScriptFloatingTile::handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                                               juce::NotificationType notification)
{
    if (id == getIdFor (ContentType))
    {
        const auto type = newValue.toString();

        {
            // The inner block releases dataLock before the type source is called and an error is
            // reported, so neither runs with the lock held.
            const juce::ScopedLock sl (dataLock);
            getWritableData().setProperty ("Type", type);
        }

        // The display falls back to the first registered panel: say so where the script is.
        if (const auto& source = script_floating_tile_detail::panelTypeSource(); source && type.isNotEmpty() && ! source().contains (type))
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText, type.quoted() + " is no panel type; the tile shows the first one registered");
    }
    else if (id == getIdFor (Data))
    {
        juce::var parsed;

        // A text that is no JSON object leaves the data as it was; the property keeps the text.
        if (parser_text::parseJson (newValue.toString(), script_floating_tile_detail::maxDataDepth, parsed).wasOk()
            && parsed.getDynamicObject() != nullptr && ! parsed.isArray())
        {
            const juce::ScopedLock sl (dataLock);
            auto& data = getWritableData();

            // This merges and doesn't replace: with {"Type": "A", "Font": "B"} stored, the text
            // {"Font": "C"} changes the font and keeps the type. The values need no deep copy, as
            // nothing but the local parsed object shares them.
            for (const auto& p : parsed.getDynamicObject()->getProperties())
                data.setProperty (p.name, p.value);
        }
    }
    else if (id == getIdFor (bgColour) || id == getIdFor (textColour) || id == getIdFor (itemColour)
             || id == getIdFor (itemColour2) || id == getIdFor (itemColour3))
    {
        const juce::ScopedLock sl (dataLock);
        auto& data = getWritableData();
        auto colours = data.getProperty ("ColourData");

        if (colours.getDynamicObject() == nullptr || colours.isArray())
        {
            colours = juce::var (new juce::DynamicObject());
            // The var and the property now refer to the same object, so the colour set below
            // through the var also lands in contentData.
            data.setProperty ("ColourData", colours);
        }

        // The first item colour gets a number in the layout format: "itemColour" is written as
        // "itemColour1", while "itemColour2" and "itemColour3" keep their names.
        const auto key = id == getIdFor (itemColour) ? juce::Identifier ("itemColour1") : id;
        colours.getDynamicObject()->setProperty (key, newValue);
    }
    else if (id == getIdFor (Font) || id == getIdFor (FontSize))
    {
        const juce::ScopedLock sl (dataLock);
        getWritableData().setProperty (id, newValue);
    }

    // Reached for each id, also after a refused Data text, so the base class handles the change in
    // every case.
    ScriptComponent::handlePropertyChange (id, newValue, notification);
}

juce::StringArray ScriptFloatingTile::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == getIdFor (ContentType))
    {
        const auto& source = script_floating_tile_detail::panelTypeSource();
        return source ? source() : juce::StringArray();
    }

    if (id == getIdFor (Font))
    {
        juce::StringArray names { "Default", "Oxygen", "Source Code Pro" };

        // The fonts the project loaded, then every typeface of the system.
        if (auto* controlled = dynamic_cast<ControlledObject*> (getOwnerProcessor()))
            if (auto* mc = controlled->getMainController())
                mc->getFontHandler().collectCustomFontNames (names);

        names.addArray (juce::Font::findAllTypefaceNames());
        return names;
    }

    return ScriptComponent::getPropertyOptions (id);
}

void ScriptFloatingTile::setValue (const juce::var& newValue)
{
    storeValueOnly (newValue);
}

void ScriptFloatingTile::setContentData (const juce::var& data)
{
    // The copy below recurses once per level and copies each place of a shared part: a layout
    // that holds itself, nests deeper than the thread's stack allows or would copy into too
    // many values is refused before it starts.
    if (! ScriptValueGraph::checkCopyable (data, "setContentData"))
        return;

    const bool isObject = data.getDynamicObject() != nullptr && ! data.isArray();

    {
        // A copy: the script may go on changing its own object while the display reads ours.
        const juce::ScopedLock sl (dataLock);
        contentData = ScriptValueGraph::copyDeeply (data);
    }

    // A value that is no object has no type to announce, so no property changes.
    if (! isObject)
        return;

    // Without a "Type" in the object this is an empty text.
    const auto type = data.getDynamicObject()->getProperty ("Type").toString();
    // Both calls also write "Type" into the new contentData, first "" and then the real type, so
    // the object ends with the script's type. The check for unknown types skips the empty text, so
    // this first call reports nothing.
    handlePropertyChange (getIdFor (ContentType), juce::String(), juce::dontSendNotification);
    handlePropertyChange (getIdFor (ContentType), type, juce::sendNotification);
}

juce::var ScriptFloatingTile::getContentData() const
{
    const juce::ScopedLock sl (dataLock);
    // The lock covers the whole copy, because handlePropertyChange changes the object and its
    // "ColourData" in place.
    return ScriptValueGraph::copyDeeply (contentData);
}

// An empty function is allowed: ContentType then offers no options and type names go unchecked.
void ScriptFloatingTile::setPanelTypeSource (PanelTypeSource source)
{
    script_floating_tile_detail::panelTypeSource() = std::move (source);
}

} // namespace quor
