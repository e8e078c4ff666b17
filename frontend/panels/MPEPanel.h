#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/look_and_feel/PathFactory.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "core/main_controller/automation/MPEData.h"
#include "tools/complex_data/Plotter.h"
#include "tools/complex_data/TableEditor.h"

#include <functional>

namespace quor
{

class MPEModulator;
class QuComboBox;
class QuSlider;

/** "MPEPanel": switches the engine's MPE mode and manages the MPE modulations. One row per
    connected MPE modulator (gesture, voice mode, curve, intensity, smoothing, default, a
    meter and a delete button), a last row that adds a modulator not yet connected, and for
    the selected modulator a curve editor and a plotter of its output.

    The rows are rebuilt from a copy of the MPE data's connected list (taken under its lock)
    at each refresh; rows and the panel hold modulators weakly, so a modulator that goes
    while shown (even mid-drag) only takes its row away at the next refresh. Connections,
    disconnections and the mode switch run through the kill-state handler while the audio
    is silent; their results come back through the MPE-data listener and the 50 ms notifier.

    Message thread only.
*/
class MPEPanel : public juce::Component,
                 public FloatingTileContent,
                 public MPEData::Listener,
                 public juce::Button::Listener
{
public:
    /** The flat look of the panel: four colours and one font. */
    struct LookAndFeel : public PopupLookAndFeel
    {
        LookAndFeel();

        void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool isMouseOverButton,
                                   bool isButtonDown) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isMouseOverButton, bool isButtonDown) override;
        void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                           int buttonH, juce::ComboBox& box) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override { return font; }
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
        void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& s) override;

        /** The bar of a linear slider (x, width) for its value, as the drawing uses it. */
        static juce::Rectangle<float> getValueBar (const juce::Slider& s);

        juce::Font font;
        juce::Colour backColour { 0x00000000 };
        juce::Colour labelColour { 0xffffffff };
        juce::Colour fillColour { 0x80ffffff };
        juce::Colour lineColour { 0x1affffff };
    };

    /** "MPE Icons": delete, bypass, stroke, press, glide, lift, slide. */
    struct Factory : public PathFactory
    {
        juce::String getId() const override { return "MPE Icons"; }
        juce::Path createPath (const juce::String& name) override;
    };

    /** Takes the MPE mode and refreshes the panel when something changed (every 50 ms). */
    class Notifier : public juce::Timer
    {
    public:
        explicit Notifier (MPEPanel& p) : panel (p) { startTimer (50); }
        void timerCallback() override;
        void refreshNow();

        std::atomic<bool> enabled { false }, dirty { true };

    private:
        MPEPanel& panel;
    };

    class Model : public juce::ListBoxModel
    {
    public:
        class Row;
        class LastRow;

        Model (MPEPanel& p, MPEData&) : panel (p) {}

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void deleteKeyPressed (int lastRowSelected) override;

        /** The connected modulators as copied at the last refresh. */
        juce::Array<juce::WeakReference<Processor>> connected;
        juce::StringArray unconnected;

    private:
        MPEPanel& panel;
    };

    explicit MPEPanel (FloatingTile* parent);
    ~MPEPanel() override;

    static juce::Identifier getPanelId() { return "MPEPanel"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    /** Makes every tile created from now on build this panel for "MPEPanel". */
    static void registerWithFloatingTiles();

    int fromDynamicObject (const juce::var& object) override;

    void setCurrentModulator (MPEModulator* m);
    MPEModulator* getCurrentModulator() const;

    /** Copies the connected list and rebuilds the rows. */
    void refreshList();

    /** What the header row shows instead of the column titles, or empty when they show. */
    juce::String getHeaderMessage() const;

    // The row menu's actions.
    void resetModulator (MPEModulator& m);
    void copyCurve (MPEModulator& m);
    void pasteCurve (MPEModulator& m);
    void copyValues (MPEModulator& m);
    /** Loads the clipboard's tree into the modulator; refuses text that is no "Processor"
        element with an "ID" with the message window "No Valid Data". */
    void pasteValues (MPEModulator& m);

    /** Connects (or disconnects) the modulator while the audio is silent. */
    void connect (MPEModulator& m);
    void disconnect (MPEModulator& m);

    /** Opens menus (replaceable, so tests see them as they open). */
    std::function<int (juce::PopupMenu&, juce::Component*)> menuRunner;
    int runMenu (juce::PopupMenu& m, juce::Component* target);

    LookAndFeel& getMpeLookAndFeel() noexcept { return laf; }
    juce::TextButton& getEnableButton() noexcept { return enableButton; }
    juce::ListBox& getList() noexcept { return list; }
    TableEditor& getCurveEditor() noexcept { return curveEditor; }
    Plotter* getPlotter() const noexcept { return plotter.get(); }
    Model& getModel() noexcept { return model; }
    MPEData& getData() noexcept { return data; }

    /** The areas of the last layout. */
    struct Layout
    {
        juce::Rectangle<int> top, header, listArea, labels, editor;
    };
    Layout getLayout() const;

    void updateColours();
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* b) override;

    void mpeEnabledChanged (bool isEnabled) override;
    void modulatorConnectionChanged (MPEData::Modulator*, bool) override { notifier.dirty = true; }
    void mpeDataRestored() override { notifier.dirty = true; }
    void unconnectedModulatorRemoved() override { notifier.dirty = true; }

private:
    MPEData& data;
    LookAndFeel laf;
    juce::WeakReference<Processor> currentModulator;
    Notifier notifier { *this };
    Model model;
    juce::ListBox list;
    juce::TextButton enableButton { "Enable MPE Mode" };
    TableEditor curveEditor;
    std::unique_ptr<Plotter> plotter;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MPEPanel)
};

} // namespace quor
