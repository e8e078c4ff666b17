// A global cable: values limited to 0..1, the sender skipped, dead targets passed over, and
// targets added and removed while another thread sends.

#include "core/main_controller/automation/GlobalCable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace globalcabletests
{
using quor::GlobalCable;

/** Records the values a cable delivers, in order. */
struct RecordingTarget : public GlobalCable::Target
{
    void sendValue (double v) override { values.push_back (v); }
    juce::String getTargetLabel() const override { return "Recorder"; }

    std::vector<double> values;
};

/** Counts deliveries from any thread. */
struct CountingTarget : public GlobalCable::Target
{
    void sendValue (double) override { numCalls.fetch_add (1, std::memory_order_relaxed); }
    juce::String getTargetLabel() const override { return "Counter"; }

    std::atomic<int> numCalls { 0 };
};

TEST (GlobalCable, ValuesAreLimitedToTheUnitRangeAndNeverEchoedToTheSender)
{
    GlobalCable::Ptr cable = new GlobalCable ("c");
    RecordingTarget a, b;
    cable->addTarget (&a);
    cable->addTarget (&b);
    cable->addTarget (&a); // listed once

    cable->sendValue (&a, 1.7);
    EXPECT_EQ (cable->getValue(), 1.0);
    EXPECT_TRUE (a.values.empty());
    EXPECT_EQ (b.values, std::vector<double> ({ 1.0 }));

    cable->sendValue (nullptr, -0.2);
    EXPECT_EQ (cable->getValue(), 0.0);
    EXPECT_EQ (a.values, std::vector<double> ({ 0.0 }));
    EXPECT_EQ (b.values, std::vector<double> ({ 1.0, 0.0 }));

    cable->sendValue (nullptr, std::nan (""));
    EXPECT_EQ (cable->getValue(), 0.0);
}

TEST (GlobalCable, ATargetThatDiedWithoutLeavingIsPassedOver)
{
    GlobalCable::Ptr cable = new GlobalCable ("c");
    RecordingTarget survivor;

    {
        auto gone = std::make_unique<RecordingTarget>();
        cable->addTarget (gone.get());
        cable->addTarget (&survivor);
        EXPECT_EQ (cable->getNumTargets(), 2);
    }

    cable->sendValue (nullptr, 0.5);
    EXPECT_EQ (survivor.values, std::vector<double> ({ 0.5 }));
    EXPECT_EQ (cable->getNumTargets(), 1);

    cable->removeTarget (&survivor);
    cable->sendValue (nullptr, 0.25);
    EXPECT_EQ (survivor.values.size(), 1u);
    EXPECT_EQ (cable->getNumTargets(), 0);
}

// Run under the thread sanitizer: one thread sends while another adds and removes targets;
// a removed target is never called after removeTarget returned.
TEST (GlobalCable, SendingWhileTargetsComeAndGoNeverReachesARemovedTarget)
{
    GlobalCable::Ptr cable = new GlobalCable ("c");
    CountingTarget permanent;
    cable->addTarget (&permanent);

    std::atomic<bool> stop { false };
    std::thread sender ([&] {
        for (int i = 0; ! stop.load(); ++i)
            cable->sendValue (nullptr, (i % 100) / 100.0);
    });

    for (int round = 0; round < 2000; ++round)
    {
        auto t = std::make_unique<CountingTarget>();
        cable->addTarget (t.get());
        cable->removeTarget (t.get());
        const auto afterRemoval = t->numCalls.load();
        std::this_thread::yield();
        EXPECT_EQ (t->numCalls.load(), afterRemoval);
    }

    // The sender may not have been scheduled yet on a loaded machine: wait for its values.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;

    while (permanent.numCalls.load() == 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::yield();

    stop.store (true);
    sender.join();
    EXPECT_GT (permanent.numCalls.load(), 0);
}
} // namespace globalcabletests
