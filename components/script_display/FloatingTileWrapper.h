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

    Look: the component's own script look-and-feel (setLocalLookAndFeel on it or a parent),
    else, while the script made a global script look-and-feel, the controller's global one.
    That look is set on the tile and on every component inside it that draws with another
    one (panels that set their own look take it too), and complex-data editors inside draw
    through it as their special look-and-feel. Every rebuild of the panel applies it again.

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

    /** The script look-and-feel the tile and everything inside it draws with, or null when
        neither the component nor the script gives one. */
    juce::LookAndFeel* getTileLookAndFeel() const;

private:
    ScriptFloatingTile* getFloatingTile() const;
    void reloadContent();
    void applyTileLookAndFeel();
    void localLookAndFeelChanged() override { applyTileLookAndFeel(); }

    int numContentBuilds = 0, numShownValues = 0;
    bool initialising = true, gaveSpecialLookAndFeel = false;
};

} // namespace ScriptCreatedComponentWrappers

/** Tells the script floating tiles which panel types the plug-in registers (their
    "ContentType" options) and which fonts the project loaded. The product's start-up calls
    it once; tests that ask for the options call it themselves. */
void registerFloatingTileOptions();

} // namespace quor
