#pragma once

#include "components/look_and_feel/BlackTextButtonLookAndFeel.h"
#include "components/look_and_feel/GlobalQuorLookAndFeel.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>

namespace quor
{

class MainController;
class GlobalSettingManager;
class AudioProcessorDriver;

/** The settings form of the plug-in's interface: a column of labelled combo boxes and
    buttons for the engine's global settings (streaming mode, voice amount, zoom, OpenGL,
    global tempo), the audio device (driver, device, output pair, buffer size, sample rate),
    the sample folder, clearing MIDI assignments and debug logging. Every change goes to the
    controller's settings object at once; the window keeps only which rows show and its
    zoom list.

    Rows are addressed by their panel property index: 7 "Driver" .. 19 "DebugMode"; 20 is the
    zoom list. The five device rows show only when there is a device manager (a stand-alone
    host): in a plug-in they stay hidden whatever their flag says, and nothing touches a
    missing manager.

    Message thread only.
*/
class CustomSettingsWindow : public juce::Component,
                             public juce::ComboBox::Listener,
                             public juce::Button::Listener
{
public:
    enum ColourIds
    {
        backgroundColourId = 0xf1242,
        labelColourId = 0xf1244
    };

    enum Properties
    {
        Driver = 7,
        Device,
        Output,
        BufferSize,
        SampleRate,
        GlobalBPM,
        ScaleFactor,
        UseOpenGL,
        StreamingMode,
        VoiceAmountMultiplier,
        ClearMidiCC,
        SampleLocation,
        DebugMode,
        ScaleFactorList,
        numProperties
    };

    static constexpr int rowHeight = 40;
    static constexpr int windowWidth = 320;

    CustomSettingsWindow (MainController* mc, bool buildMenus);
    ~CustomSettingsWindow() override;

    /** The property id of an index (7 .. 20); empty elsewhere. */
    static juce::Identifier getPropertyId (int index);

    void rebuildMenus();
    void rebuildScaleFactorList();
    void setFont (juce::Font f) { font = f; repaint(); }

    /** The flag of a row (7 .. 19). */
    void setProperty (int index, bool shouldBeShown);
    bool getProperty (int index) const { return juce::isPositiveAndBelow (index, (int) numProperties) && rowShown[(size_t) index]; }

    /** A row's flag and its control can show (device rows need a device manager). */
    bool isRowShown (int index) const;

    /** 40 per shown row, plus 40 for the sample folder's text row. */
    int getHeightForShownRows() const;

    void setScaleFactorList (const juce::Array<juce::var>& list);
    const juce::Array<juce::var>& getScaleFactorList() const noexcept { return scaleFactorList; }

    /** The item text of a zoom factor: factor x 100 truncated, then "%". */
    static juce::String getScaleFactorText (double factor);

    void comboBoxChanged (juce::ComboBox* c) override;
    void buttonClicked (juce::Button* b) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ComboBox* getComboBoxForProperty (int index) const;
    juce::TextButton* getButtonForProperty (int index) const;

    static GlobalSettingManager* findSettings (MainController* mc);
    static AudioProcessorDriver* findDriver (MainController* mc);

private:
    juce::AudioDeviceManager* getDeviceManager() const;
    void addItemsForDevice();
    void relocateSampleFolder();

    GlobalQuorLookAndFeel laf;
    juce::Font font;
    std::array<bool, (size_t) numProperties> rowShown {};
    juce::Array<juce::var> scaleFactorList;
    BlackTextButtonLookAndFeel buttonLaf;
    MainController* mainController;
    std::unique_ptr<juce::LookAndFeel> scriptLaf;

    std::unique_ptr<juce::ComboBox> driverSelector, deviceSelector, outputSelector, bufferSelector, sampleRateSelector,
        bpmSelector, diskModeSelector, scaleFactorSelector, voiceAmountSelector, openGLSelector;
    std::unique_ptr<juce::TextButton> clearMidiLearn, relocateButton, debugButton;
};

} // namespace quor
