#include "MainControllerTestSupport.h"

#include <gtest/gtest.h>

using namespace quor;

TEST (MainControllerLifecycle, UnpreparedControllerReportsNoProcessingSpec)
{
    MainController mc;

    EXPECT_EQ (mc.getSampleRate(), -1.0);
    EXPECT_EQ (mc.getBlockSize(), -1);
    EXPECT_EQ (mc.getBpm(), 120.0);
    EXPECT_EQ (mc.getUptime(), 0.0);
    ASSERT_NE (mc.getMainSynthChain(), nullptr) << "the controller owns its root chain from construction";
    EXPECT_EQ (mc.getMainSynthChain()->getId(), "Master Chain");
    EXPECT_EQ (mc.getMainSynthChain()->getVoiceAmount(), 256);
    EXPECT_EQ (mc.getRootProcessor(), mc.getMainSynthChain());
    EXPECT_EQ (mc.getKillStateHandler().getCurrentState(), KillStateHandler::Init);
    EXPECT_TRUE (mc.shouldUseSoftBypassRamps());
    EXPECT_NE (mc.getControlUndoManager(), nullptr);
}

TEST (MainControllerLifecycle, ConstructsProcessesAndDestroys)
{
    test::TestController mc;
    mc.root.gain = 0.5f;
    mc.prepareToPlay (48000.0, 256);

    EXPECT_EQ (mc.root.preparedRate, 48000.0);
    EXPECT_EQ (mc.root.preparedBlockSize, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 10; ++block)
    {
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 256);

        mc.processBlockChunked (buffer, midi);
        EXPECT_FLOAT_EQ (buffer.getSample (0, 100), 0.5f) << block;
    }

    EXPECT_EQ (mc.getKillStateHandler().getCurrentState(), KillStateHandler::AudioRunning);
    EXPECT_NEAR (mc.getUptime(), 10 * 256 / 48000.0, 1e-9);
}

TEST (MainControllerLifecycle, WithoutARootTheAudioPassesThrough)
{
    MainController mc;
    mc.prepareToPlay (44100.0, 64);

    juce::AudioBuffer<float> buffer (1, 64);
    juce::MidiBuffer midi;

    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, (float) i / 64.0f);

    mc.processBlockChunked (buffer, midi);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (0, i), (float) i / 64.0f) << i;
}
