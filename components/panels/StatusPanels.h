#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/floating_tiles/PanelWithPropertyTable.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/widgets/TooltipBar.h"
#include "core/main_controller/MidiInputFlags.h"

#include <functional>
#include <memory>

namespace quor
{

/** The panel "TooltipPanel": the engine's tooltip bar, filling the panel, in the panel's
    colours (bgColour the bar, itemColour1 the icon, textColour the text) and font. No title
    bar, fixed height 30. Message thread only. */
class TooltipPanel : public juce::Component,
                     public FloatingTileContent
{
public:
    explicit TooltipPanel (FloatingTile* parent);
    ~TooltipPanel() override;

    static juce::Identifier getPanelId() { return "TooltipPanel"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }
    int getFixedHeight() const override { return 30; }

    int fromDynamicObject (const juce::var& object) override;
    void resized() override;

    TooltipBar& getTooltipBar() noexcept { return bar; }

private:
    TooltipBar bar;
};

/** The panel "PerformanceLabel": "CPU: c%, RAM: m.mMB , Voices: v" every 200 ms (the CPU
    load truncated, the memory of the loaded samples in MB with one decimal, the active
    voices of the main synth chain). Message thread only. */
class PerformanceLabelPanel : public juce::Component,
                              public FloatingTileContent,
                              private juce::Timer
{
public:
    explicit PerformanceLabelPanel (FloatingTile* parent);
    ~PerformanceLabelPanel() override;

    static juce::Identifier getPanelId() { return "PerformanceLabel"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    int fromDynamicObject (const juce::var& object) override;
    void resized() override { label.setBounds (getLocalBounds()); }
    void paint (juce::Graphics& g) override;

    /** The label's text as the figures give it. */
    static juce::String createText (float cpuUsage, juce::int64 sampleBytes, int numVoices);

    /** Rebuilds the text now (what the timer does). */
    void updateText();

    juce::Label& getLabel() noexcept { return label; }

private:
    void timerCallback() override { updateText(); }

    juce::Label label;
};

/** The panel "Note": a free multi-line text, saved in the layout as "Text". Its editor sits
    16 pixels below the top (the tile's title). Title bar, fixed height 150. Message thread. */
class Note : public juce::Component,
             public PanelWithPropertyTable<FloatingTileContent>,
             private juce::TextEditor::Listener
{
public:
    enum SpecialPanelIds
    {
        Text = FloatingTileContent::numPropertyIds,
        numSpecialPanelIds
    };

    explicit Note (FloatingTile* parent);
    ~Note() override;

    static juce::Identifier getPanelId() { return "Note"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    int getFixedHeight() const override { return 150; }

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;

    void resized() override;

    juce::TextEditor& getEditor() noexcept { return editor; }

private:
    PopupLookAndFeel laf;
    juce::TextEditor editor;
};

/** The panel "ActivityLed": a light that is on for one 100 ms tick after MIDI input reached
    the engine, with an optional label ("MIDI") at the left and either a circle at the right
    edge or a path of the layout ("Base64MidiPath", JUCE's path stream format as Base64).

    A path is read afresh on each restore (the old one cleared first), and only from valid
    Base64 that holds a whole path with finite bounds; anything else leaves no path.

    Thread contract: message thread. The MIDI-input flag it polls is its own (one reader of
    MainController::getMidiInputFlags), raised by the audio thread and read-and-cleared here
    in one atomic step.
*/
class ActivityLedPanel : public juce::Component,
                         public PanelWithPropertyTable<FloatingTileContent>,
                         private juce::Timer
{
public:
    enum SpecialPanelIds
    {
        ShowMidiLabel = FloatingTileContent::numPropertyIds,
        MidiLabel,
        UseMidiPath,
        Base64MidiPath,
        numSpecialPanelIds
    };

    static constexpr int pollIntervalMs = 100;

    explicit ActivityLedPanel (FloatingTile* parent);
    ~ActivityLedPanel() override;

    static juce::Identifier getPanelId() { return "ActivityLed"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;

    void setOn (bool shouldBeOn);
    bool isOn() const noexcept { return on; }

    /** One poll of the flag (what the timer does every 100 ms). */
    void poll();

    /** Called after every poll with the poll's number (from 1); tests count polls with it. */
    std::function<void (int pollNumber, bool isOn)> onPoll;

    const juce::Path& getLedPath() const noexcept { return ledPath; }

    /** Where the circle goes: the right end, as wide as the panel is high. */
    juce::Rectangle<int> getCircleArea() const { return { getWidth() - getHeight(), 0, getHeight(), getHeight() }; }

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The path of the Base64 text; empty for anything that is not a whole, finite path. */
    static juce::Path decodePath (const juce::String& base64);

private:
    void timerCallback() override { poll(); }

    bool showLabel = true;
    bool usePath = false;
    juce::String labelText = "MIDI";
    juce::String base64Path;
    juce::Path ledPath;
    bool on = false;
    int numPolls = 0;
    std::unique_ptr<MidiInputFlags::Reader> midiInput;
};

} // namespace quor
