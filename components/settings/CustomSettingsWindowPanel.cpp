/*
 * Puts CustomSettingsWindow into two hosts. CustomSettingsWindowPanel shows it in a scrolling
 * floating tile and converts its row flags and zoom list to and from a dynamic object, with the
 * property index as the shared key. CombinedSettingsWindow places it above a list of MIDI inputs,
 * which a timer keeps in step with the connected devices, and its close button saves the audio
 * set-up before the window goes. Both reach settings through the form, and the MIDI toggles and
 * the save use the form's static findDriver, which may return null.
 */
#include "components/settings/CustomSettingsWindowPanel.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "components/look_and_feel/PresetBrowserLookAndFeelMethods.h"
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/ModalBaseWindow.h"
#include "core/main_controller/PresetHandler.h"
#include "core/settings/GlobalSettingManager.h"

namespace quor
{

namespace settings_panel_detail
{
/** The order the panel writes its keys in. */
const int exportOrder[] = { CustomSettingsWindow::Driver, CustomSettingsWindow::Device, CustomSettingsWindow::Output,
                            CustomSettingsWindow::BufferSize, CustomSettingsWindow::SampleRate, CustomSettingsWindow::GlobalBPM,
                            CustomSettingsWindow::StreamingMode, CustomSettingsWindow::ScaleFactor,
                            CustomSettingsWindow::VoiceAmountMultiplier, CustomSettingsWindow::ClearMidiCC,
                            CustomSettingsWindow::SampleLocation, CustomSettingsWindow::DebugMode, CustomSettingsWindow::UseOpenGL };
} // namespace settings_panel_detail

CustomSettingsWindowPanel::CustomSettingsWindowPanel (FloatingTile* parent) : FloatingTileContent (parent)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xff000000));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0xffffffff));

    viewport = std::make_unique<juce::Viewport>();
    addAndMakeVisible (*viewport);

    auto* mc = getMainController();
    // The root decides whether the option lists are filled at once (a settings window built
    // inside a tree that is never shown need not query the audio devices).
    window = std::make_unique<CustomSettingsWindow> (mc, parent == nullptr || parent->getSettingsWindowFlag());
    // The false leaves ownership with the window member, so the viewport does not delete it.
    viewport->setViewedComponent (window.get(), false);
    viewport->setScrollBarsShown (true, false);

    if (mc != nullptr && mc->getCurrentScriptLookAndFeel() != nullptr)
    {
        scriptLaf = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (mc);
        viewport->setLookAndFeel (scriptLaf.get());
    }

    window->setFont (FrameworkFonts::getLatoBold (14.0f));
}

CustomSettingsWindowPanel::~CustomSettingsWindowPanel()
{
    // The viewport lets go of the form before the form is deleted, and of the scripted
    // look-and-feel before that is deleted; the order of these lines matters.
    viewport->setViewedComponent (nullptr, false);
    window.reset();
    viewport->setLookAndFeel (nullptr);
    viewport.reset();
    scriptLaf.reset();
}

juce::Identifier CustomSettingsWindowPanel::getDefaultablePropertyId (int index) const
{
    // Lower indices belong to the base class; those from the form's own range are named by the
    // form.
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    return CustomSettingsWindow::getPropertyId (index);
}

juce::var CustomSettingsWindowPanel::getDefaultProperty (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultProperty (index);

    // Tested before the range check below, which would also match this index and answer true. The
    // values equal the list the form starts with.
    if (index == CustomSettingsWindow::ScaleFactorList)
        return juce::Array<juce::var> { 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };

    if (index < CustomSettingsWindow::numProperties)
        return true;

    return {};
}

juce::var CustomSettingsWindowPanel::toDynamicObject() const
{
    auto o = FloatingTileContent::toDynamicObject();

    // Writes the flag and not isRowShown, so a device row hidden for want of a device manager
    // keeps its setting when exported.
    for (int index : settings_panel_detail::exportOrder)
        setDefaultValue (o, index, window->getProperty (index), {});

    setDefaultValue (o, CustomSettingsWindow::ScaleFactorList, juce::var (window->getScaleFactorList()), {});
    return o;
}

int CustomSettingsWindowPanel::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);

    for (int i = CustomSettingsWindow::Driver; i <= CustomSettingsWindow::DebugMode; ++i)
        window->setProperty (i, (bool) getDefaultValue (object, i));

    // Follows the loop because the height is added up from the flags just set. It is the form's
    // real height, which resized later keeps.
    window->setSize (CustomSettingsWindow::windowWidth, window->getHeightForShownRows());
    window->setColour (CustomSettingsWindow::labelColourId, getColour (ColourHolder::textColour));
    window->setColour (CustomSettingsWindow::backgroundColourId, getColour (ColourHolder::bgColour));
    window->setFont (getFont());

    // Anything but an array leaves the zoom list as it was.
    const auto list = getDefaultValue (object, CustomSettingsWindow::ScaleFactorList);

    if (auto* a = list.getArray())
        window->setScaleFactorList (*a);

    return CustomSettingsWindow::numProperties;
}

void CustomSettingsWindowPanel::resized()
{
    viewport->setBounds (getLocalBounds().reduced (5));
    const int scrollBar = viewport->isVerticalScrollBarShown() ? viewport->getScrollBarThickness() : 0;
    // The viewport gets its bounds first, since they decide whether the scroll bar shows. With 400
    // of parent width and a bar of 16, the form is 379 wide; jmax stops a very narrow parent from
    // giving a negative width.
    window->setSize (juce::jmax (0, getParentContentBounds().getWidth() - scrollBar - 5), window->getHeight());
}

//==============================================================================
std::function<juce::Array<juce::MidiDeviceInfo>()>& CombinedSettingsWindow::midiInputSource()
{
    // One function shared by all windows and returned by reference, so assigning to it replaces
    // the source of MIDI inputs from the next check on.
    static std::function<juce::Array<juce::MidiDeviceInfo>()> f = [] { return juce::MidiInput::getAvailableDevices(); };
    return f;
}

CombinedSettingsWindow::CombinedSettingsWindow (MainController* mc) : mainController (mc)
{
    settings = std::make_unique<CustomSettingsWindow> (mc, true);
    settings->setSize (CustomSettingsWindow::windowWidth, settings->getHeightForShownRows());
    addAndMakeVisible (*settings);

    midiInputList = std::make_unique<ToggleButtonList> (juce::StringArray(), this);
    midiInputList->setLookAndFeel (&laf);
    addAndMakeVisible (*midiInputList);

    closeButton = std::make_unique<juce::ShapeButton> ("Close", juce::Colours::white.withAlpha (0.6f), juce::Colours::white,
                                                       juce::Colours::white);
    closeButton->setShape (PresetBrowserLookAndFeelMethods::createDeleteIcon(), false, true, false);
    closeButton->addListener (this);
    addAndMakeVisible (*closeButton);

    // The first check runs at once instead of after four seconds, so the list is filled before its
    // height goes into the window size.
    periodicCheckCallback (*midiInputList);
    startTimer (4000);
    // The 80 is made up of 40 above the form, 15 between form and list, and 25 below the list,
    // matching the positions in resized.
    setSize (CustomSettingsWindow::windowWidth + 20, settings->getHeight() + 80 + midiInputList->getHeight());
}

CombinedSettingsWindow::~CombinedSettingsWindow()
{
    stopTimer();
    closeButton->removeListener (this);
    midiInputList->setLookAndFeel (nullptr);
}

void CombinedSettingsWindow::timerCallback()
{
    periodicCheckCallback (*midiInputList);
}

void CombinedSettingsWindow::rebuildMidiInputList (const juce::Array<juce::MidiDeviceInfo>& inputs)
{
    // Kept because a toggle reports just its row number; toggleButtonWasClicked finds the device
    // through this copy, so it must match the names on show.
    currentInputs = inputs;
    juce::StringArray names;

    for (const auto& d : inputs)
        names.add (d.name);

    midiInputList->setNames (names);

    if (auto* driver = CustomSettingsWindow::findDriver (mainController))
        if (auto* dm = driver->getDeviceManager())
            for (int i = 0; i < inputs.size(); ++i)
                midiInputList->setValue (i, dm->isMidiInputDeviceEnabled (inputs[i].identifier), juce::dontSendNotification);

    lastMidiInputCount = inputs.size();
    resized();
}

void CombinedSettingsWindow::periodicCheckCallback (ToggleButtonList&)
{
    const auto inputs = midiInputSource()();

    // Compares the count alone; while it stays equal, the list and its toggles are left untouched.
    if (inputs.size() != lastMidiInputCount)
        rebuildMidiInputList (inputs);
}

void CombinedSettingsWindow::toggleButtonWasClicked (int index, bool newState)
{
    // A row without a matching entry in currentInputs is ignored.
    if (! juce::isPositiveAndBelow (index, currentInputs.size()))
        return;

    if (auto* driver = CustomSettingsWindow::findDriver (mainController))
        if (auto* dm = driver->getDeviceManager())
            dm->setMidiInputDeviceEnabled (currentInputs[index].identifier, newState);
}

void CombinedSettingsWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xeb111111));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    g.drawRect (getLocalBounds(), 1);

    const int w = getWidth();
    // The first band is 25 high and holds the 20 high close button placed at y 2. The second is
    // measured from the form's bottom edge and moves with its height.
    const juce::Rectangle<int> first (1, 1, w - 2, 25), second (1, settings->getBottom() - 22, w - 2, 25);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.fillRect (first);
    g.fillRect (second);

    g.setColour (juce::Colours::white);
    g.setFont (FrameworkFonts::getLatoBold (14.0f));
    g.drawText ("Audio Settings", first, juce::Justification::centred);
    g.drawText ("MIDI Inputs", second, juce::Justification::centred);
}

void CombinedSettingsWindow::resized()
{
    const int w = getWidth();
    closeButton->setBounds (w - 24, 2, 20, 20);
    // The form is placed before the list, whose position is taken from the form's bottom edge. At
    // the initial width of 340, the 320 wide form starts at x 10.
    settings->setTopLeftPosition ((w - settings->getWidth()) / 2, 40);
    midiInputList->setBounds ((w - settings->getWidth()) / 2, settings->getBottom() + 15, settings->getWidth(), midiInputList->getHeight());
}

void CombinedSettingsWindow::buttonClicked (juce::Button*)
{
    // The button argument is unused because closeButton is the one button this object listens to.
    // A driver also implies a controller, since findDriver gives null for a null one, so
    // mainController can be dereferenced inside.
    if (auto* driver = CustomSettingsWindow::findDriver (mainController))
    {
        // Said before the window goes: closing it, the user takes the set-up for saved.
        if (const auto saved = driver->saveDeviceSettingsAsXml(); saved.failed())
            PresetHandler::showMessageWindow (saveFailedTitle, saved.getErrorMessage() + "\n" + notSavedText, 3);

        if (auto* dm = driver->getDeviceManager())
            if (auto xml = dm->createStateXml())
                if (auto* p = mainController->getAudioProcessor())
                    driver->initialiseAudioDriver (xml.get(), *p, [] (const juce::String& m) { juce::Logger::writeToLog (m); });
    }

    // Closing comes last and no member is used after it, so it does not matter if the call
    // destroys this window. Outside a ModalBaseWindow nothing is closed.
    if (auto* window = findParentComponentOfClass<ModalBaseWindow>())
        window->clearModalComponent();
}

} // namespace quor
