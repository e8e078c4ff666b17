/*
 * Runs pools from several threads at once and checks that one image stays one entry across engines
 * and that changes reach listeners on the message thread only. Worker threads only load and let
 * go; the main thread joins them before it compares what they saw.
 */
#include "PoolTestFixtures.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace pool_test;
using quor::FileHandlerBase;

TEST (PoolThreading, EnginesOnManyThreadsShareOneCachedEntryPerImage)
{
    compression_test::TemporaryFolder shared;
    juce::StringArray paths;

    for (int i = 0; i < 8; ++i)
        paths.add (writePng (shared.getChildFile ("img" + juce::String (i) + ".png"), 8 + i, 8, juce::Colours::white).getFullPathName());

    PoolProject keeper;   // keeps the process-wide cache alive for the whole test
    constexpr int numEngines = 4;
    std::array<std::array<const void*, 8>, numEngines> seen {};

    std::vector<std::thread> engines;

    for (int e = 0; e < numEngines; ++e)
    {
        engines.emplace_back ([&, e] {
            // Every thread has a host and a collection of its own, so the process-wide image cache
            // is their only way to a common entry.
            FakeHost host (shared.getChildFile ("Project" + juce::String (e)));
            quor::PoolCollection pools (host, host.project, false);
            auto& images = pools.getImagePool();

            for (int round = 0; round < 30; ++round)
            {
                for (int i = 0; i < paths.size(); ++i)
                {
                    // The start shifts with engine and round, so the threads walk the images from
                    // different places: engine 1 in round 2 starts at image 3.
                    auto entry = images.loadFromReference ({ &host, paths[(i + e + round) % 8], FileHandlerBase::Images }, quor::LoadWeak);
                    const auto index = (i + e + round) % 8;

                    if (seen[(size_t) e][(size_t) index] == nullptr)
                        seen[(size_t) e][(size_t) index] = entry.get();
                    else if (seen[(size_t) e][(size_t) index] != entry.get())
                        seen[(size_t) e][(size_t) index] = &seen;   // marks a second entry for one image
                }
            }
        });
    }

    for (auto& t : engines)
        t.join();

    for (int i = 0; i < 8; ++i)
    {
        // FindOnly loads nothing, so the image must still be cached after the engines that loaded
        // it are gone. Widths of 8 + i tell the images apart.
        auto entry = keeper.pools->getImagePool().loadFromReference ({ &keeper.host, paths[i], FileHandlerBase::Images }, quor::FindOnly);
        ASSERT_TRUE (entry) << "image " << i;
        EXPECT_EQ (entry.getData()->getWidth(), 8 + i);

        for (int e = 0; e < numEngines; ++e)
            EXPECT_EQ (seen[(size_t) e][(size_t) i], entry.get()) << "engine " << e << ", image " << i;
    }
}

TEST (PoolThreading, LoadsOnAWorkerWhileTheMessageThreadDeliversChanges)
{
    PoolProject p;
    auto& maps = p.pools->getSampleMapPool();
    for (int i = 0; i < 4; ++i)
        writeSampleMap (p.folder (FileHandlerBase::SampleMaps).getChildFile ("m" + juce::String (i) + ".xml"), "m" + juce::String (i), 3);

    RecordingListener listener;
    maps.addListener (&listener);
    std::atomic<bool> done { false };

    std::thread worker ([&] {
        for (int round = 0; round < 300; ++round)
        {
            auto entry = maps.loadFromReference (p.reference ("{PROJECT_FOLDER}m" + juce::String (round % 4) + ".xml", 2), quor::LoadWeak);
            EXPECT_TRUE (entry);
        }
        done = true;
    });

    // This thread has to pump while the worker runs, since changes are delivered from its message
    // queue. Running out of time here is no failure: join() waits for the worker anyway.
    quor::test::pumpUntil ([&] { return done.load(); }, 8000);
    worker.join();
    // Delivers what the last rounds posted while the listener is still attached.
    deliverPendingChanges();
    maps.removeListener (&listener);

    EXPECT_EQ (maps.getNumEntries(), 0) << "every weakly kept entry left with its user";
    ASSERT_FALSE (listener.changes.empty());
    EXPECT_EQ (listener.changes.back().kind, quor::PoolBase::ChangeKind::EntryRemoved);

    for (auto& c : listener.changes)
        EXPECT_TRUE (c.onMessageThread);
}
