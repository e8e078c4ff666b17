#pragma once

#include "components/floating_tiles/PanelWithProcessorConnection.h"
#include "components/look_and_feel/DisplayDrawingMethods.h"
#include "core/main_controller/ControlledObject.h"
#include "modules/synths/WavetableSynth.h"
#include "tools/events/PooledUIUpdater.h"

#include <functional>

namespace quor
{

/** The wavetables of one wavetable sound as a waterfall: one waveform path per table (at most
    64; larger banks are thinned), each a little further right and higher than the one before,
    the table the synth plays now drawn strongest. A pooled timer follows the synth's table
    position and the sound it plays; paths are rebuilt only on a resize or a new sound.

    Message thread only; the sound is held by reference count, the synth (through the display
    data function its panel sets) weakly.
*/
class WaterfallComponent : public juce::Component,
                           public PooledUIUpdater::SimpleTimer,
                           public ControlledObject
{
public:
    enum ColourIds
    {
        bgColour = WavetableWaterfallLookAndFeelMethods::waterfallBackgroundColourId,
        pathColour = WavetableWaterfallLookAndFeelMethods::waterfallPathColourId,
        borderColour = WavetableWaterfallLookAndFeelMethods::waterfallBorderColourId,
        highlightColour = WavetableWaterfallLookAndFeelMethods::waterfallHighlightColourId
    };

    struct DisplayData
    {
        float position = 0.0f;
        WavetableSound::Ptr sound;
    };

    /** The waterfall's drawing; declared in components so that script look-and-feels can
        forward it. */
    using LookAndFeelMethods = WavetableWaterfallLookAndFeelMethods;

    struct DefaultLookAndFeel : public juce::LookAndFeel_V3,
                                public LookAndFeelMethods
    {
    };

    /** "WavetableWaterfall": a waterfall of one sound of a connected wavetable synthesiser;
        the index is the sound. Property 10 "Displacement" is [x, y], default [0.25, 1.0]. */
    class Panel : public PanelWithProcessorConnection
    {
    public:
        enum SpecialPanelIds
        {
            Displacement = PanelWithProcessorConnection::numSpecialPanelIds,
            numPanelIds
        };

        explicit Panel (FloatingTile* parent);

        static juce::Identifier getPanelId() { return "WavetableWaterfall"; }
        juce::Identifier getPanelTypeId() const override { return getPanelId(); }
        juce::Identifier getProcessorTypeId() const override { return WavetableSynth::typeId; }

        juce::var toDynamicObject() const override;
        int fromDynamicObject (const juce::var& object) override;
        juce::var getDefaultProperty (int index) const override;
        int getNumDefaultableProperties() const override { return numPanelIds; }
        juce::Identifier getDefaultablePropertyId (int index) const override;

        bool usesIndex() const override { return true; }
        juce::Component* createContentFor (int index) override;
        void listConnectableProcessors (juce::StringArray& ids) override { fillModuleListWithType<WavetableSynth> (ids); }
        void listIndexes (juce::StringArray& names) override;

        static void registerWithFloatingTiles();

        /** A note number as its name with sharps, note 60 being C1. */
        static juce::String getRootNoteName (int note);

        WaterfallComponent* getWaterfall() const { return dynamic_cast<WaterfallComponent*> (getContent()); }

    private:
        juce::Point<float> displacement { 0.25f, 1.0f };
    };

    WaterfallComponent (MainController* mc, WavetableSound::Ptr sound);
    ~WaterfallComponent() override;

    /** How far each further table moves right and up, in pixels per drawn table. */
    void setDisplacement (juce::Point<float> newDisplacement);
    juce::Point<float> getDisplacement() const noexcept { return displacement; }

    std::function<DisplayData()> displayDataFunction;

    void rebuildPaths();
    const juce::Array<juce::Path>& getPaths() const noexcept { return paths; }
    int getCurrentPathIndex() const noexcept { return currentPathIndex; }
    bool isStereo() const noexcept { return stereo; }
    WavetableSound* getSound() const noexcept { return sound.get(); }

    void timerCallback() override;
    void resized() override { rebuildPaths(); }
    void paint (juce::Graphics& g) override;

private:
    juce::Point<float> displacement { 0.25f, 1.0f };
    WavetableSound::Ptr sound;
    int currentPathIndex = -1;
    bool stereo = false;
    juce::Array<juce::Path> paths;
    DefaultLookAndFeel defaultLookAndFeel;
};

} // namespace quor
