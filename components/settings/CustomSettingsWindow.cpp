/*
 * Presents the engine's global settings and the audio device set-up as combo boxes and buttons,
 * and writes each user choice straight back. A row index from the Properties enum ties the parts
 * together: it picks the name, the label, the flag and the control. rebuildMenus reads the current
 * state into the boxes without notifying, while comboBoxChanged and buttonClicked carry choices
 * the other way, so a refresh does not come back as a change. For layout, the flags and the device
 * manager decide isRowShown, resized places the controls from it, and paint draws the labels where
 * the controls ended up.
 */
#include "components/settings/CustomSettingsWindow.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "components/look_and_feel/WidgetColourIds.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "core/settings/GlobalSettingManager.h"
#include "core/settings/SettingsData.h"
#include "scripting/api_objects/SettingsDeviceLists.h"
#include "tools/helpers/QuorDeviceSimulator.h"

namespace quor
{

namespace custom_settings_detail
{
// Entries follow the order of the Properties enum and are read as ids[index - Driver]: index 7
// gives "Driver" and index 20 gives "ScaleFactorList". A new enum value needs its entry at the
// same place here.
const char* const ids[] = { "Driver", "Device", "Output", "BufferSize", "SampleRate", "GlobalBPM", "ScaleFactor", "UseOpenGL",
                            "StreamingMode", "VoiceAmountMultiplier", "ClearMidiCC", "SampleLocation", "DebugMode",
                            "ScaleFactorList" };

// Covers the ten combo box rows, 7 to 16; the button rows carry their own text. paint reads it
// with the same offset, so index 13 gives "UI Zoom Factor".
const char* const labels[] = { "Driver", "Audio Device", "Output", "Buffer Size", "Sample Rate", "Global BPM", "UI Zoom Factor",
                               "Use OpenGL", "Streaming Mode", "Max Voices" };

constexpr int firstTempo = 60;
constexpr int lastTempo = 200;

/** A zoom list entry as a number; 0 for anything that is no finite positive number. */
double toZoomFactor (const juce::var& v)
{
    // A number held as a string, or a bool, counts as no number and gives 0. Values of 100 and
    // above end up as 0 as well.
    const auto d = (v.isDouble() || v.isInt() || v.isInt64()) ? (double) v : 0.0;
    return std::isfinite (d) && d > 0.0 && d < 100.0 ? d : 0.0;
}

bool isDeviceRow (int index)
{
    // Relies on the five device rows being neighbours in the enum, 7 to 11.
    return index >= CustomSettingsWindow::Driver && index <= CustomSettingsWindow::SampleRate;
}
} // namespace custom_settings_detail

GlobalSettingManager* CustomSettingsWindow::findSettings (MainController* mc)
{
    if (mc == nullptr)
        return nullptr;

    // The settings object may be the controller itself or, failing that, its audio processor.
    // Callers must expect null when neither one is a GlobalSettingManager.
    if (auto* s = dynamic_cast<GlobalSettingManager*> (mc))
        return s;

    return dynamic_cast<GlobalSettingManager*> (mc->getAudioProcessor());
}

AudioProcessorDriver* CustomSettingsWindow::findDriver (MainController* mc)
{
    // A cast across from the settings object, so the result is null both without settings and when
    // the settings object is not also a device driver.
    return dynamic_cast<AudioProcessorDriver*> (findSettings (mc));
}

juce::Identifier CustomSettingsWindow::getPropertyId (int index)
{
    if (index >= Driver && index < numProperties)
        return custom_settings_detail::ids[index - Driver];

    return {};
}

juce::String CustomSettingsWindow::getScaleFactorText (double factor)
{
    // 1.25 gives "125%" and 1.255 also gives "125%", as the cast drops the fraction. A list entry
    // that toZoomFactor rejects arrives as 0 and reads "0%".
    return juce::String ((int) (factor * 100.0)) + "%";
}

CustomSettingsWindow::CustomSettingsWindow (MainController* mc, bool buildMenus)
    : font (FrameworkFonts::getLatoBold (14.0f)), mainController (mc)
{
    scaleFactorList = { 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };
    setColour (labelColourId, juce::Colours::white);

    // Starting flags for a window used on its own; setProperty replaces them later. Entries below
    // Driver stay false, so getProperty answers false for them.
    for (int i = Driver; i < numProperties; ++i)
        rowShown[(size_t) i] = i != UseOpenGL;

    rowShown[(size_t) ScaleFactorList] = true;

    driverSelector = std::make_unique<juce::ComboBox> ("Driver");
    deviceSelector = std::make_unique<juce::ComboBox> ("Device");
    outputSelector = std::make_unique<juce::ComboBox> ("Output");
    bufferSelector = std::make_unique<juce::ComboBox> ("Buffer Sizes");
    sampleRateSelector = std::make_unique<juce::ComboBox> ("Sample Rate");
    bpmSelector = std::make_unique<juce::ComboBox> ("Global BPM");
    diskModeSelector = std::make_unique<juce::ComboBox> ("Hard Disk");
    scaleFactorSelector = std::make_unique<juce::ComboBox> ("Scale Factor");
    voiceAmountSelector = std::make_unique<juce::ComboBox> ("Voice Amount");
    openGLSelector = std::make_unique<juce::ComboBox> ("Open GL");
    clearMidiLearn = std::make_unique<juce::TextButton> ("Clear MIDI CC");
    relocateButton = std::make_unique<juce::TextButton> ("Change sample folder location");
    debugButton = std::make_unique<juce::TextButton> ("Toggle Debug Mode");

    // Dereferences the result unchecked, as do the destructor, resized and paint, so every index
    // in this range must have a combo box in getComboBoxForProperty.
    for (int i = Driver; i <= VoiceAmountMultiplier; ++i)
    {
        auto* c = getComboBoxForProperty (i);
        addAndMakeVisible (c);
        c->addListener (this);
    }

    for (auto* b : { clearMidiLearn.get(), relocateButton.get(), debugButton.get() })
    {
        addAndMakeVisible (b);
        b->addListener (this);
        b->setLookAndFeel (&buttonLaf);
        b->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        b->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    }

    for (auto* child : getChildren())
    {
        child->setColour (WidgetColourIds::bgColourId, juce::Colours::transparentBlack);
        child->setColour (WidgetColourIds::itemColour1Id, juce::Colour (0x66333333));
        child->setColour (WidgetColourIds::itemColour2Id, juce::Colour (0xfb111111));
        child->setColour (WidgetColourIds::itemColour3Id, juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        child->setColour (WidgetColourIds::textColourId, juce::Colours::white);
    }

    if (QuorDeviceSimulator::isMobileDevice())
    {
        rowShown[(size_t) ScaleFactor] = false;
        rowShown[(size_t) StreamingMode] = false;
        rowShown[(size_t) SampleLocation] = false;
    }

    if (buildMenus)
        rebuildMenus();

    // The scripted look-and-feel exists when the controller has one at this moment; one set later
    // is not picked up by this window.
    if (mc != nullptr && mc->getCurrentScriptLookAndFeel() != nullptr)
        scriptLaf = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (mc);

    // With a scripted look-and-feel, every child gets it, which replaces the buttonLaf set on the
    // buttons above. Without one, the combo boxes get laf and the buttons keep buttonLaf.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::ComboBox*> (child) != nullptr || scriptLaf != nullptr)
            child->setLookAndFeel (scriptLaf != nullptr ? scriptLaf.get() : static_cast<juce::LookAndFeel*> (&laf));

    // Comes last because the size change runs resized, which dereferences every combo box and
    // button.
    setSize (windowWidth, 400);
}

CustomSettingsWindow::~CustomSettingsWindow()
{
    for (int i = Driver; i <= VoiceAmountMultiplier; ++i)
        getComboBoxForProperty (i)->removeListener (this);

    for (auto* b : { clearMidiLearn.get(), relocateButton.get(), debugButton.get() })
        b->removeListener (this);

    // The children let go of the look-and-feels here, while the member objects they point to still
    // exist.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

juce::ComboBox* CustomSettingsWindow::getComboBoxForProperty (int index) const
{
    switch (index)
    {
        case Driver: return driverSelector.get();
        case Device: return deviceSelector.get();
        case Output: return outputSelector.get();
        case BufferSize: return bufferSelector.get();
        case SampleRate: return sampleRateSelector.get();
        case GlobalBPM: return bpmSelector.get();
        case ScaleFactor: return scaleFactorSelector.get();
        case UseOpenGL: return openGLSelector.get();
        case StreamingMode: return diskModeSelector.get();
        case VoiceAmountMultiplier: return voiceAmountSelector.get();
        default: return nullptr;
    }
}

juce::TextButton* CustomSettingsWindow::getButtonForProperty (int index) const
{
    switch (index)
    {
        case ClearMidiCC: return clearMidiLearn.get();
        case SampleLocation: return relocateButton.get();
        case DebugMode: return debugButton.get();
        default: return nullptr;
    }
}

juce::AudioDeviceManager* CustomSettingsWindow::getDeviceManager() const
{
    auto* driver = findDriver (mainController);
    // Null has three causes: no settings object, one that is no driver, or a driver without a
    // manager. Callers treat them alike.
    return driver != nullptr ? driver->getDeviceManager() : nullptr;
}

void CustomSettingsWindow::setProperty (int index, bool shouldBeShown)
{
    // Indices outside 7 to 19 are ignored, including the zoom list's own index 20. The layout is
    // renewed, but the window keeps its height; the caller sets that from getHeightForShownRows
    // once all flags are in place.
    if (index >= Driver && index <= DebugMode)
        rowShown[(size_t) index] = shouldBeShown;

    resized();
}

bool CustomSettingsWindow::isRowShown (int index) const
{
    if (! getProperty (index))
        return false;

    // Other rows pass on their flag alone, so the device manager is looked up just for the device
    // rows.
    return ! custom_settings_detail::isDeviceRow (index) || getDeviceManager() != nullptr;
}

int CustomSettingsWindow::getHeightForShownRows() const
{
    int h = 0;

    for (int i = Driver; i <= DebugMode; ++i)
        if (isRowShown (i))
            h += rowHeight;

    // The extra 40 is the room for the folder text that paint draws under the relocate button.
    // With the desktop starting flags and no device manager, seven rows show: 7 x 40 + 40 = 320.
    // In resized the debug button then starts at 290 and, being 30 high, ends exactly at 320, so
    // the 10 pixel start offset needs no extra height.
    return isRowShown (SampleLocation) ? h + rowHeight : h;
}

void CustomSettingsWindow::setScaleFactorList (const juce::Array<juce::var>& list)
{
    // List and items change together because comboBoxChanged uses the selected item's position as
    // an index into scaleFactorList.
    scaleFactorList = list;
    rebuildScaleFactorList();
}

//==============================================================================
void CustomSettingsWindow::rebuildScaleFactorList()
{
    scaleFactorSelector->clear (juce::dontSendNotification);

    // Rejected entries get an item as well; skipping them would shift later items away from their
    // list positions. Ids start at 1 because a combo box reserves 0 for no selection.
    for (int i = 0; i < scaleFactorList.size(); ++i)
        scaleFactorSelector->addItem (getScaleFactorText (custom_settings_detail::toZoomFactor (scaleFactorList[i])), i + 1);

    // Both sides are narrowed to float, so a factor such as 1.1 that went through a float still
    // matches its double entry. The first match wins, and with no match the box stays without a
    // selection.
    if (auto* s = findSettings (mainController))
        for (int i = 0; i < scaleFactorList.size(); ++i)
            if ((float) custom_settings_detail::toZoomFactor (scaleFactorList[i]) == (float) s->globalScaleFactor)
            {
                scaleFactorSelector->setSelectedItemIndex (i, juce::dontSendNotification);
                break;
            }
}

void CustomSettingsWindow::addItemsForDevice()
{
    // Cleared before the manager is checked, so the boxes end up empty rather than stale when
    // there is none.
    for (auto* c : { driverSelector.get(), deviceSelector.get(), outputSelector.get(), bufferSelector.get(), sampleRateSelector.get() })
        c->clear (juce::dontSendNotification);

    auto* dm = getDeviceManager();

    if (dm == nullptr)
        return;

    int id = 1;

    for (auto* type : dm->getAvailableDeviceTypes())
        driverSelector->addItem (type->getTypeName(), id++);

    // setText selects the item with the same text and, if there is none, still shows the text. The
    // box therefore names the current type even when it is not in the list.
    driverSelector->setText (dm->getCurrentAudioDeviceType(), juce::dontSendNotification);

    if (auto* type = dm->getCurrentDeviceTypeObject())
    {
        id = 1;

        // The argument false asks for output device names rather than input names.
        for (const auto& name : type->getDeviceNames (false))
            deviceSelector->addItem (name, id++);
    }

    auto* device = dm->getCurrentAudioDevice();

    // With no open device, the driver and device lists are already filled, so another one can be
    // chosen; the three lists below depend on an open device and stay empty.
    if (device == nullptr)
        return;

    deviceSelector->setText (device->getName(), juce::dontSendNotification);

    id = 1;

    for (const auto& pair : QuorSettings::Data::getChannelPairNames (device))
        outputSelector->addItem (pair, id++);

    outputSelector->setSelectedItemIndex (ScriptingApi::SettingsDeviceLists::getCurrentOutputPair (device), juce::dontSendNotification);

    id = 1;

    for (int size : ScriptingApi::SettingsDeviceLists::getUsableBufferSizes (device))
        bufferSelector->addItem (juce::String (size), id++);

    bufferSelector->setText (juce::String (device->getCurrentBufferSizeSamples()), juce::dontSendNotification);

    id = 1;

    for (const auto& rate : ScriptingApi::SettingsDeviceLists::getUsableSampleRates (device))
        sampleRateSelector->addItem (rate, id++);

    // Shown as a whole number, 44100.0 as "44100", the form comboBoxChanged parses back with
    // getIntValue.
    sampleRateSelector->setText (juce::String ((int) device->getCurrentSampleRate()), juce::dontSendNotification);
}

void CustomSettingsWindow::rebuildMenus()
{
    rebuildScaleFactorList();
    addItemsForDevice();

    diskModeSelector->clear (juce::dontSendNotification);
    diskModeSelector->addItem ("Fast - SSD", 1);
    diskModeSelector->addItem ("Slow - HDD", 2);

    voiceAmountSelector->clear (juce::dontSendNotification);

    // The multiplier doubles as the item id, so the selected id can be stored as it is: 1, 2, 4
    // and 8 read as 256, 128, 64 and 32 voices.
    for (int multiplier : { 1, 2, 4, 8 })
        voiceAmountSelector->addItem (juce::String (256 / multiplier) + " voices", multiplier);

    openGLSelector->clear (juce::dontSendNotification);
    openGLSelector->addItem ("Yes", 1);
    openGLSelector->addItem ("No", 2);

    bpmSelector->clear (juce::dontSendNotification);
    bpmSelector->addItem ("Off", 1);

    // Each tempo is its own item id, 60 to 200, which keeps clear of id 1 for "Off".
    for (int bpm = custom_settings_detail::firstTempo; bpm <= custom_settings_detail::lastTempo; ++bpm)
        bpmSelector->addItem (juce::String (bpm) + " BPM", bpm);

    auto* s = findSettings (mainController);

    // Without settings the lists are filled but nothing is selected in the boxes below.
    if (s == nullptr)
        return;

    voiceAmountSelector->setSelectedId (s->voiceAmountMultiplier, juce::dontSendNotification);
    openGLSelector->setSelectedItemIndex (s->useOpenGL ? 0 : 1, juce::dontSendNotification);

    const double bpm = s->globalBPM.load();
    // Zero or a negative tempo selects "Off". Others are cut to a whole number and held in the
    // list's range for display: 120.7 selects 120 and 45 selects 60, while the stored tempo stays
    // as it was.
    bpmSelector->setSelectedId (bpm > 0.0 ? juce::jlimit (custom_settings_detail::firstTempo, custom_settings_detail::lastTempo, (int) bpm) : 1,
                                juce::dontSendNotification);
    diskModeSelector->setSelectedItemIndex (s->diskMode, juce::dontSendNotification);
}

//==============================================================================
void CustomSettingsWindow::comboBoxChanged (juce::ComboBox* c)
{
    auto* s = findSettings (mainController);
    auto* driver = findDriver (mainController);

    // A device change that does not open leaves the previous set-up playing (the driver sees
    // to it); the user is told why and the boxes show what plays.
    auto changeDevice = [this, driver] (auto&& change)
    {
        // The device branches below run without checking for a driver; with none, the choice ends
        // here without a message.
        if (driver == nullptr)
            return;

        if (const auto r = change (*driver); r.failed())
        {
            PresetHandler::showMessageWindow (AudioProcessorDriver::deviceErrorTitle, r.getErrorMessage(), 3);
            rebuildMenus();
        }
    };

    auto changeSetup = [&changeDevice] (AudioProcessorDriver::SetupChange f)
    {
        // changeDevice calls this wrapper before it returns, so holding f by reference is enough.
        changeDevice ([&f] (AudioProcessorDriver& d) { return d.changeDeviceSetup (f); });
    };

    if (c == driverSelector.get())
    {
        changeDevice ([c] (AudioProcessorDriver& d) { return d.changeDeviceType (c->getText()); });
        // The device names belong to the driver type, and the output pairs, buffer sizes and
        // sample rates to the device, so a new type or device needs all the lists read again. The
        // three branches after these two rebuild just on failure.
        rebuildMenus();
    }
    else if (c == deviceSelector.get())
    {
        changeSetup ([&] (auto& setup) { setup.outputDeviceName = c->getText(); });
        rebuildMenus();
    }
    else if (c == outputSelector.get())
    {
        const int i = c->getSelectedItemIndex();

        changeSetup ([i] (auto& setup)
        {
            setup.outputChannels.clear();

            // Item i stands for a stereo pair: item 0 sets channels 0 and 1, item 1 sets channels
            // 2 and 3. No selection gives -1, which sets no bit and leaves the mask empty.
            if (juce::isPositiveAndBelow (i, 128))
            {
                setup.outputChannels.setBit (2 * i);
                setup.outputChannels.setBit (2 * i + 1);
            }

            // While this flag is true, the device manager picks the channels itself and the mask
            // set above has no effect.
            setup.useDefaultOutputChannels = false;
        });
    }
    else if (c == bufferSelector.get())
    {
        const int size = c->getText().getIntValue();
        changeSetup ([size] (auto& setup) { setup.bufferSize = size; });
    }
    else if (c == sampleRateSelector.get())
    {
        const int rate = c->getText().getIntValue();
        changeSetup ([rate] (auto& setup) { setup.sampleRate = (double) rate; });
    }
    else if (s == nullptr)
    {
        // Every branch below dereferences s. The device branches stand above this test because
        // they work through the driver.
        return;
    }
    else if (c == voiceAmountSelector.get())
    {
        // Stored first, so the new value is in place when the controller refreshes its limits.
        s->voiceAmountMultiplier = c->getSelectedId();

        if (mainController != nullptr)
            mainController->refreshVoiceLimits();
    }
    else if (c == scaleFactorSelector.get())
    {
        // An index outside the list, such as -1 for no selection, yields an empty var.
        // toZoomFactor turns that into 0, and the test below then leaves the zoom alone.
        const auto factor = custom_settings_detail::toZoomFactor (scaleFactorList[c->getSelectedItemIndex()]);

        if (factor > 0.0)
            s->applyScaleFactor (factor, (int) juce::sendNotificationSync);
    }
    else if (c == bpmSelector.get())
    {
        const int id = c->getSelectedId();
        // The reverse of the selection in rebuildMenus: id 1 stores -1.0 for "Off", id 120 stores
        // 120.0.
        s->globalBPM.store (id == 1 ? -1.0 : (double) id);
    }
    else if (c == diskModeSelector.get())
    {
        // The item position is the stored mode, 0 for "Fast - SSD" and 1 for "Slow - HDD"; the
        // limit turns a missing selection, -1, into 0.
        s->diskMode = juce::jlimit (0, 1, c->getSelectedItemIndex());
    }
    else if (c == openGLSelector.get())
    {
        s->useOpenGL = c->getSelectedItemIndex() == 0;
        PresetHandler::showMessageWindow ("Open GL Setting changed", "Close this window and reopen it in order to apply the changes", 0);
    }
}

void CustomSettingsWindow::relocateSampleFolder()
{
    // Needs a controller; buttonClicked has returned by now if there is none.
    auto& handler = mainController->getFrontendHandler();

    PresetHandler::ChooserRequest request;
    request.title = "Select new Sample folder";
    request.initialFile = handler.getSampleLocation();
    request.pattern = "*";
    request.mode = PresetHandler::ChooserRequest::Mode::chooseFolder;

    const auto folder = PresetHandler::chooseFile (request);

    // An empty path or anything that is not an existing folder ends the call before a thing is
    // written.
    if (folder == juce::File() || ! folder.isDirectory())
        return;

    // The redirect must be written before anything else changes: on failure the samples-found
    // state keeps its value and the user sees the reason.
    if (const auto r = handler.writeSampleFolderRedirect (folder); r.failed())
    {
        PresetHandler::showMessageWindow (FrontendHandler::sampleFolderNotChangedTitle, r.getErrorMessage(), 3);
        return;
    }

    // This product's sample maps name no samples, so a new folder finds them all.
    const auto missing = handler.checkSampleReferences ({});
    // Set in both outcomes, so an earlier "found" is taken back when a sample is missing.
    handler.setSamplesFound (missing.isEmpty());

    if (missing.isNotEmpty())
        mainController->postOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, "The sample " + missing + " was not found.");
    else
        PresetHandler::showMessageWindow ("Sample Folder relocated", "You need to close and reopen the plugin to complete this step", 0);
}

void CustomSettingsWindow::buttonClicked (juce::Button* b)
{
    if (mainController == nullptr)
        return;

    if (b == clearMidiLearn.get())
    {
        // Held until the end of this branch, so code that takes the same audio lock does not run
        // while the assignments are being cleared. The other two branches run without it;
        // relocating opens dialogs, which would hold the lock while the user decides.
        const juce::ScopedLock sl (mainController->getAudioLockSection());
        mainController->getMacroManager().getMidiControlAutomationHandler().clear();
    }
    else if (b == relocateButton.get())
    {
        relocateSampleFolder();
    }
    else if (b == debugButton.get())
    {
        auto& logger = mainController->getDebugLogger();

        // The logger's own state decides the direction, so the button stays right even if logging
        // was started or stopped elsewhere.
        if (logger.isLogging())
            logger.stopLogging();
        else
            logger.startLogging();
    }
}

//==============================================================================
void CustomSettingsWindow::resized()
{
    const int w = getWidth();
    int y = 10;

    for (int i = Driver; i <= VoiceAmountMultiplier; ++i)
    {
        auto* c = getComboBoxForProperty (i);
        c->setVisible (isRowShown (i));

        // isVisible reports the component's own flag, set one line up, so the layout also works
        // while the window is not yet on screen. Hidden rows take no space and the next row moves
        // up.
        if (c->isVisible())
        {
            c->setBounds (w / 2 - 20, y, w / 2, 30);
            y += rowHeight;
        }
    }

    for (int i : { (int) ClearMidiCC, (int) SampleLocation })
    {
        auto* b = getButtonForProperty (i);
        b->setVisible (isRowShown (i));

        if (b->isVisible())
        {
            b->setBounds (10, y, w - 20, 30);
            y += rowHeight;
        }
    }

    debugButton->setVisible (isRowShown (DebugMode));

    // Placed apart from the other buttons because the folder text sits between it and the relocate
    // button. The same 40 is counted in getHeightForShownRows; the two must change together.
    if (debugButton->isVisible())
        debugButton->setBounds (10, isRowShown (SampleLocation) ? y + rowHeight : y, w - 20, 30);
}

void CustomSettingsWindow::paint (juce::Graphics& g)
{
    g.setColour (findColour (labelColourId));
    g.setFont (font);

    const int w = getWidth();

    for (int i = Driver; i <= VoiceAmountMultiplier; ++i)
    {
        auto* c = getComboBoxForProperty (i);

        // Labels end 10 pixels before their box: at width 320 the text stops at 130 and the box
        // starts at 140.
        if (c->isVisible())
            g.drawText (custom_settings_detail::labels[i - Driver], 0, c->getY(), w / 2 - 30, 30, juce::Justification::centredRight, true);
    }

    if (relocateButton->isVisible())
    {
        // The button is 30 high in a 40 row, so adding 10 lands on the start of the text row. The
        // caption is aligned to the top of that 30 pixel strip and the path to its bottom.
        const int y = relocateButton->getBottom() + 10;
        g.drawText ("Sample Location:", 15, y, w - 30, 30, juce::Justification::centredTop, true);
        const auto folder = mainController != nullptr ? mainController->getFrontendHandler().getSampleLocation() : juce::File();
        g.drawText (folder.getFullPathName(), 10, y, w - 20, 30, juce::Justification::centredBottom, true);
    }
}

} // namespace quor
