// A device change that does not open (a device in use, a rate, size or output pair the device
// refuses, a driver without a working device), made from each of the three places a user or a
// script changes the audio device: the settings form, the settings window's rows and the
// script's Settings object. The device that played before plays again and the reason is said.
#include "PickyDevices.h"
#include "PresetBrowserTestSupport.h"
#include "components/settings/CustomSettingsWindow.h"
#include "core/settings/GlobalSettingManager.h"
#include "core/settings/SettingsData.h"
#include "scripting/api_objects/ScriptingApiSettings.h"
#include "scripting/tests/ApiTestTree.h"

namespace quor
{
namespace device_setup_failure_tests
{
using test::PlayingHost;

// The caller decides where makeChange reads the reason: the form and the window row report through
// message windows, the script through the console. The test's trace prints the value as a number,
// so the order here is what decodes a failure: "caller 1, change 3" is settingsWindowRow with
// refusedOutputPair.
enum class Caller
{
    settingsForm,
    settingsWindowRow,
    script
};

// Each value needs a branch in all three inner switches of makeChange and a row in the test's
// table of reasons.
enum class Change
{
    busyDevice,
    refusedRate,
    refusedSize,
    refusedOutputPair,
    brokenDriver
};

/** Makes the change from the caller; returns what the caller told the user (the message
    windows' texts, or the console's lines for a script). */
juce::String makeChange (PlayingHost& host, Caller caller, Change change, test::AnsweredDialogs& dialogs)
{
    switch (caller)
    {
        case Caller::settingsForm:
        {
            CustomSettingsWindow form (&host, true);
            // Picks an item by its visible text. The synchronous notification runs the form's
            // change handler inside the call, while the local form still exists. A text that is
            // not in the box changes nothing, and the missing reason then fails the test.
            auto select = [&form] (int row, const juce::String& text)
            {
                auto* box = form.getComboBoxForProperty (row);

                for (int i = 0; i < box->getNumItems(); ++i)
                    if (box->getItemText (i) == text)
                        box->setSelectedItemIndex (i, juce::sendNotificationSync);
            };

            switch (change)
            {
                case Change::busyDevice: select (CustomSettingsWindow::Device, "Busy"); break;
                case Change::refusedRate: select (CustomSettingsWindow::SampleRate, "96000"); break;
                case Change::refusedSize: select (CustomSettingsWindow::BufferSize, "2048"); break;
                // Chosen by position, not text: index 1 is the second output pair, the one the
                // expected reason calls "Out 3 + Out 4".
                case Change::refusedOutputPair: form.getComboBoxForProperty (CustomSettingsWindow::Output)->setSelectedItemIndex (1, juce::sendNotificationSync); break;
                case Change::brokenDriver: select (CustomSettingsWindow::Driver, "Broken"); break;
            }

            break;
        }
        case Caller::settingsWindowRow:
        {
            QuorSettings::Data data (&host);

            switch (change)
            {
                case Change::busyDevice: data.settingWasChanged ("Device", "Busy"); break;
                case Change::refusedRate: data.settingWasChanged ("Samplerate", 96000.0); break;
                case Change::refusedSize: data.settingWasChanged ("BufferSize", "2048"); break;
                case Change::refusedOutputPair:
                    // The row takes a name rather than an index, so the second pair's name is read
                    // from the device that is playing now.
                    data.settingWasChanged ("Output", QuorSettings::Data::getChannelPairNames (host.getDeviceManager()->getCurrentAudioDevice())[1]);
                    break;
                case Change::brokenDriver: data.settingWasChanged ("Driver", "Broken"); break;
            }

            break;
        }
        case Caller::script:
        {
            api_test::TestInterfaceProcessor owner (&host, "Interface");
            ScriptingApi::Settings settings (&owner);

            switch (change)
            {
                case Change::busyDevice: settings.setAudioDevice ("Busy"); break;
                case Change::refusedRate: settings.setSampleRate (96000.0); break;
                case Change::refusedSize: settings.setBufferSize (2048); break;
                case Change::refusedOutputPair: settings.setOutputChannel (1); break;
                case Change::brokenDriver: settings.setAudioDeviceType ("Broken"); break;
            }

            juce::StringArray lines;
            // A script's reason arrives as console lines, so this case returns them itself and
            // never reaches the message window texts below.
            host.getConsoleHandler().drainConsole ([&lines] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
            return lines.joinIntoString ("\n");
        }
    }

    // Reached by the form and the window row only. With no window shown the result is empty, which
    // the test reports as a missing reason.
    juce::StringArray said;

    for (const auto& s : dialogs.shown)
        said.add (s.title + ": " + s.message);

    return said.joinIntoString ("\n");
}
} // namespace device_setup_failure_tests

using namespace device_setup_failure_tests;

TEST (DeviceSetupFailure, TheDeviceThatPlayedBeforePlaysAgainAndTheReasonIsSaid)
{
    // Skips the whole test, the script caller included.
    if (! test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    struct Case
    {
        Change change;
        const char* reason;
    };

    // The reasons repeat the values makeChange uses (96000, 2048, pair index 1), so change both
    // together. They are matched as parts of the text, which may hold more.
    const Case cases[] = { { Change::busyDevice, "the device is in use" },
                           { Change::refusedRate, "the device refuses 96000 Hz" },
                           { Change::refusedSize, "the device refuses 2048 samples" },
                           { Change::refusedOutputPair, "the device refuses Out 3 + Out 4" },
                           { Change::brokenDriver, "the Broken driver opened no device" } };

    // Three callers times five changes gives 15 runs, each with its own settings folder, dialogs
    // and host, so no run sees another's messages or device.
    for (auto caller : { Caller::settingsForm, Caller::settingsWindowRow, Caller::script })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("caller " + juce::String ((int) caller) + ", change " + juce::String ((int) c.change));
            test::TemporaryAppData appData;
            test::AnsweredDialogs dialogs;
            PlayingHost host;
            // A failure here leaves the whole test, unlike the EXPECT checks below, which let the
            // remaining cases run.
            ASSERT_EQ (host.opened, juce::String());

            const auto said = makeChange (host, caller, c.change, dialogs);
            auto& dm = *host.getDeviceManager();
            // Fetched after the change, because a failed attempt may have replaced the device
            // object.
            auto* device = dm.getCurrentAudioDevice();

            EXPECT_TRUE (said.contains (c.reason)) << said;
            EXPECT_TRUE (said.contains ("The previous settings are kept")) << said;

            if (device == nullptr)
            {
                ADD_FAILURE() << "the audio stopped";
                // Moves on to the next case, since the checks below dereference the device.
                continue;
            }

            // The same state is expected after every change, whichever setting was refused.
            EXPECT_EQ (dm.getCurrentAudioDeviceType(), "Picky");
            EXPECT_EQ (device->getName(), "Good");
            EXPECT_TRUE (device->isOpen());
            EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
            EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
            // The value 3 is a bit mask with bits 0 and 1 set, the first output pair; the refused
            // second pair would be bits 2 and 3, which is 12.
            EXPECT_EQ (device->getActiveOutputChannels(), juce::BigInteger (3));
        }
    }
}

} // namespace quor
