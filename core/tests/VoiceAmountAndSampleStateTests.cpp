// What the global settings decide for the engine: the share of each synth's voices (also
// from hostile settings files), the sample folder's link, and whether the plug-in processes
// while samples are missing.

#include "core/main_controller/MainController.h"
#include "core/settings/GlobalSettingManager.h"
#include "core/tests/SynthTestProcessors.h"
#include "quor_test/StubAudioProcessor.h"
#include "quor_test/TemporaryAppData.h"
#include "tools/helpers/QuorDeviceSimulator.h"

#include <gtest/gtest.h>

#include <limits>

namespace quor::test
{
namespace
{
/** A controller with the plug-in's global settings, as the front end is one. */
struct ControllerWithSettings : MainController, GlobalSettingManager {};
} // namespace

TEST (VoiceAmount, TheFactorFollowsTheMultiplierAndTheDevice)
{
    TemporaryAppData appData;
    ControllerWithSettings mc;

    struct Row { int multiplier; double factor; };

    // Multipliers 2, 4 and 8 are expected to give their reciprocal; 3 and 0 are no such choice and
    // must leave the full share rather than give a third or divide by zero.
    for (const auto row : { Row { 1, 1.0 }, Row { 2, 0.5 }, Row { 4, 0.25 }, Row { 8, 0.125 }, Row { 3, 1.0 }, Row { 0, 1.0 } })
    {
        mc.voiceAmountMultiplier = row.multiplier;
        EXPECT_EQ (mc.getVoiceAmountFactor(), row.factor) << row.multiplier;
    }

    mc.voiceAmountMultiplier = 1;

    for (auto device : { QuorDeviceSimulator::iPadAUv3, QuorDeviceSimulator::iPhoneAUv3 })
    {
        QuorDeviceSimulator::setDeviceType (device);
        EXPECT_EQ (mc.getVoiceAmountFactor(), 0.25) << (int) device;
    }

    // The device type is set through a static call and outlives this test's controllers, so it is
    // put back before the next check and before other tests run.
    QuorDeviceSimulator::resetDeviceType();

    MainController plain;
    EXPECT_EQ (plain.getVoiceAmountFactor(), 1.0) << "without global settings";
}

TEST (VoiceAmount, HostileStoredValuesFallBackToTheNearestChoice)
{
    struct Row { const char* stored; int multiplier; };

    // Not a number becomes 2, values beyond the range end at 8 or 1, and text without a number
    // ends like 0. A stored 3 is loaded as it stands; the factor test above covers what it does.
    const Row rows[] = { { "NaN", 2 }, { "nan", 2 }, { "1e308", 8 }, { "inf", 8 }, { "-1e308", 1 },
                         { "-inf", 1 }, { "4", 4 }, { "8", 8 }, { "3", 3 }, { "0", 1 }, { "junk", 1 } };

    for (const auto& row : rows)
    {
        TemporaryAppData appData;
        GlobalSettingManager::getGeneralSettingsFile().replaceWithText (juce::String ("<GLOBAL_SETTINGS VOICE_AMOUNT_MULTIPLIER=\"")
                                                                        + row.stored + "\"/>");
        GlobalSettingManager s;
        ASSERT_TRUE (s.loadGeneralSettings (false)) << row.stored;
        EXPECT_EQ (s.voiceAmountMultiplier, row.multiplier) << row.stored;
    }

    EXPECT_EQ (GlobalSettingManager::getNearestVoiceAmountMultiplier (std::numeric_limits<double>::quiet_NaN()), 2);
    // The largest double has no int value, so the range has to be limited before any conversion to
    // int.
    EXPECT_EQ (GlobalSettingManager::getNearestVoiceAmountMultiplier (std::numeric_limits<double>::max()), 8);
}

TEST (VoiceAmount, RefreshingTheLimitsAppliesTheFactorToEverySynth)
{
    TemporaryAppData appData;
    ControllerWithSettings mc;
    DeferredDeletionWaiter waiter;
    auto* root = mc.getMainSynthChain();
    auto* a = new TestSineSynth (&mc, "A", 8);
    auto* b = new TestSineSynth (&mc, "B", 8);
    root->getHandler()->add (a, nullptr);
    root->getHandler()->add (b, nullptr);

    mc.voiceAmountMultiplier = 1;
    a->setVoiceLimit (64);
    b->setVoiceLimit (128);
    EXPECT_EQ (a->getEffectiveVoiceLimit(), 64);

    // Writing the multiplier alone leaves the effective limits as last computed;
    // refreshVoiceLimits applies it: 64 x 0.25 = 16 and 128 x 0.25 = 32.
    mc.voiceAmountMultiplier = 4;
    EXPECT_EQ (a->getEffectiveVoiceLimit(), 64) << "nothing changes until the limits are refreshed";
    mc.refreshVoiceLimits();
    EXPECT_EQ (a->getEffectiveVoiceLimit(), 16);
    EXPECT_EQ (b->getEffectiveVoiceLimit(), 32);
    EXPECT_EQ (a->getVoiceLimit(), 64) << "the attribute stays";

    mc.voiceAmountMultiplier = 8;
    mc.refreshVoiceLimits();
    EXPECT_EQ (a->getEffectiveVoiceLimit(), 8) << "never below 8";
}

TEST (SampleLinks, MissingOrRelativeFoldersAreRefusedWithAReason)
{
    TemporaryAppData appData;
    FrontendHandler handler (nullptr);
    const auto samples = appData.getFolder().getChildFile ("MySamples");
    samples.createDirectory();

    // The path is absolute, so only the missing folder can be the reason for the refusal.
    const auto missing = handler.createLinkFileForSamples (appData.getFolder().getChildFile ("Nowhere").getFullPathName());
    EXPECT_TRUE (missing.failed());
    EXPECT_TRUE (missing.getErrorMessage().contains ("does not exist")) << missing.getErrorMessage();

    // A folder of this name was created above, yet a bare name does not tell where it lies, so the
    // form of the path alone is refused.
    const auto relative = handler.createLinkFileForSamples ("MySamples");
    EXPECT_TRUE (relative.failed());
    EXPECT_TRUE (relative.getErrorMessage().contains ("not an absolute path")) << relative.getErrorMessage();

    // Checked after both refusals and before the first success. The object holds only a path, so
    // the same one can read the file once it is written below.
    const auto link = FileHandlerBase::getLinkFile (handler.getWorkDirectory().getChildFile ("Samples"));
    EXPECT_FALSE (link.exists()) << "a refused link writes nothing";

    ASSERT_TRUE (handler.createLinkFileForSamples (samples.getFullPathName()).wasOk());
    EXPECT_EQ (link.loadFileAsString(), samples.getFullPathName());
    EXPECT_TRUE (handler.createLinkFileForSamples (samples.getFullPathName()).wasOk()) << "the same link again is done";
    EXPECT_EQ (handler.getWorkDirectory(), FrontendHandler::getProductDataFolder());
}

TEST (SampleState, ProcessingIsSuspendedWhileSamplesAreMissing)
{
    TemporaryAppData appData;
    MainController mc;
    StubAudioProcessor processor;
    mc.setAudioProcessor (&processor);
    auto& handler = mc.getFrontendHandler();

    handler.setSamplesFound (false);
    handler.updateProcessingForSamples();
    EXPECT_TRUE (processor.isSuspended());

    // Sets up a preload that is pending but held back while the samples still count as missing, so
    // the next update has something to catch up on.
    mc.getSampleManager().setShouldSkipPreloading (true);
    mc.getSampleManager().setPreloadFlag();
    handler.setSamplesFound (true);
    handler.updateProcessingForSamples();
    EXPECT_FALSE (processor.isSuspended());
    // Checked straight after the update without waiting, so the preloads have to be finished when
    // updateProcessingForSamples returns.
    EXPECT_FALSE (mc.getSampleManager().isPreloadingSkipped()) << "the deferred preloads ran";
    EXPECT_FALSE (mc.getSampleManager().isPreloading());
    // The processor is declared after the controller and is destroyed first, so the controller has
    // to let go of the pointer here.
    mc.setAudioProcessor (nullptr);
}

} // namespace quor::test
