// The audio thread marking MIDI input and meter peaks while the activity light, the peak meter
// and the voice display read them on the message thread: built to run under the thread
// sanitizer, where any unguarded access is reported.

#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/MatrixPeakMeter.h"
#include "components/panels/StatusPanels.h"
#include "components/widgets/VoiceCpuBpmComponent.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// One thread writes in a tight loop while this one polls three readers. The sanitizer judges the
// accesses; the expectations at the end show that the readers saw what was written.
TEST (StatusPanelThreads, TheAudioThreadMarksWhileTheReadersPoll)
{
    using namespace quor;
    MainController mc;
    auto* root = mc.getMainSynthChain();
    FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type": "ActivityLed"})"));
    auto* led = dynamic_cast<ActivityLedPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (led, nullptr);

    MatrixPeakMeter::InternalComp meter (&mc, *root);
    meter.setChannelIndexes ({});
    VoiceCpuBpmComponent display (&mc);

    std::atomic<bool> started { false }, done { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 0.5f * std::sin ((float) i * 0.1f));

        for (int block = 0; block < 20000; ++block)
        {
            // Marks on every third block only, so the light is polled both with and without a new
            // mark.
            if (block % 3 == 0)
                mc.getMidiInputFlags().mark();

            root->getMatrix().setGainValuesFromBuffers (buffer, buffer, true);
            started.store (true);
        }

        done.store (true);
    });

    int lit = 0, reads = 0;
    float loudest = 0.0f;

    // Waits for the first block, so that polling overlaps the writing.
    while (! started.load())
        std::this_thread::yield();

    // At least 10 rounds, even if the writer has already finished.
    while (! done.load() || reads < 10)
    {
        led->poll();
        lit += led->isOn() ? 1 : 0;
        meter.readPeaks();
        loudest = juce::jmax (loudest, meter.getCurrentValue (0));
        display.update();
        // The reading side also writes to the matrix, while the other thread sets its gain values.
        root->getMatrix().setDecayFactors (0.5f, 0.9f);
        ++reads;
    }

    // The thread uses locals by reference, so it ends before they do. No ASSERT stands between its
    // start and this join: an early return would destroy a joinable thread and terminate the
    // program.
    audio.join();
    EXPECT_GT (lit, 0);
    EXPECT_GT (loudest, 0.4f) << "the meter read the peaks the audio thread wrote";
}
