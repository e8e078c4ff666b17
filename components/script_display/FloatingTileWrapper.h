#pragma once

#include "components/script_display/ScriptCreatedComponentWrapper.h"

namespace quor
{

class FloatingTile;
class ScriptFloatingTile;

namespace ScriptCreatedComponentWrappers
{

/** Shows a script floating tile as a FloatingTile without a parent, built from a copy of
    the component's contentData: the panel of its "Type" restored from it, the empty panel
    while nothing was written. The panel is built again inside the same tile whenever
    "bgColour", "itemColour", "itemColour2", "textColour", "ContentType", "Font", "FontSize"
    or "Data" changes, and for every value the display shows while "updateAfterInit" is set.
    The tile never shows its close button inside a script interface.

    Message thread only.
*/
class FloatingTileWrapper : public ScriptCreatedComponentWrapper
{
public:
    FloatingTileWrapper (ScriptContentComponent& cc, int index);

    void applyProperty (int propertyIndex, const juce::var& newValue) override;
    void applyAllProperties() override {}
    void applyValue (const juce::var& newValue) override;

    FloatingTile* getTile() const;

    /** How often the panel was built (the first build counts). */
    int getNumContentBuilds() const noexcept { return numContentBuilds; }

    /** How many new values the display handed to the wrapper. */
    int getNumShownValues() const noexcept { return numShownValues; }

private:
    ScriptFloatingTile* getFloatingTile() const;
    void reloadContent();

    int numContentBuilds = 0, numShownValues = 0;
    bool initialising = true;
};

} // namespace ScriptCreatedComponentWrappers

/** Tells the script floating tiles which panel types the plug-in registers (their
    "ContentType" options) and which fonts the project loaded. The product's start-up calls
    it once; tests that ask for the options call it themselves. */
void registerFloatingTileOptions();

} // namespace quor
