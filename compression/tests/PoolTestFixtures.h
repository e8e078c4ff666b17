/*
 * Gives the pool tests a listener that writes down what a pool reports, and a project with a
 * collection of pools over a temporary folder. A test attaches the listener to a pool, acts, calls
 * deliverPendingChanges() and then compares the recorded kinds, hashes and threads.
 */
#pragma once

#include "CompressionTestHelpers.h"

#include "compression/pools/PoolCollection.h"
#include "compression/tests/ProjectPoolHost.h"

#include <map>
#include <vector>

namespace pool_test
{

/** Records every change a pool delivers, with the thread it arrived on. */
struct RecordingListener : public quor::PoolBase::Listener
{
    struct Change
    {
        quor::PoolBase::ChangeKind kind;
        juce::int64 hashCode;
        bool onMessageThread;
    };

    // This callback and the next carry no reference, so 0 is recorded in place of a hash.
    void onEntryAdded (quor::PoolBase*) override { record (quor::PoolBase::ChangeKind::EntryAdded, 0); }
    void onEntryRemoved (quor::PoolBase*) override { record (quor::PoolBase::ChangeKind::EntryRemoved, 0); }
    void onEntryChanged (quor::PoolBase*, quor::PoolReference r) override { record (quor::PoolBase::ChangeKind::EntryChanged, r.getHashCode()); }
    void onEntryReloaded (quor::PoolBase*, quor::PoolReference r) override { record (quor::PoolBase::ChangeKind::EntryReloaded, r.getHashCode()); }

    void record (quor::PoolBase::ChangeKind kind, juce::int64 hash)
    {
        // Asked inside the callback, this tells the thread that delivers the change, not the one
        // that caused it.
        changes.push_back ({ kind, hash, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }

    std::vector<quor::PoolBase::ChangeKind> kinds() const
    {
        std::vector<quor::PoolBase::ChangeKind> k;
        for (auto& c : changes)
            k.push_back (c.kind);
        return k;
    }

    std::vector<Change> changes;
};

/** A project in a temporary folder with one pool collection over it. */
struct PoolProject
{
    explicit PoolProject (int deviceType = 0, bool withTextPool = true)
        : host (temp.getChildFile ("Project"), deviceType),
          pools (std::make_unique<quor::PoolCollection> (host, host.project, withTextPool))
    {
    }

    juce::File folder (int kind) const { return host.project.getSubDirectory (kind); }

    quor::PoolReference reference (const juce::String& text, int kind) const { return { &host, text, kind }; }

    // The order of these members matters: host takes its path from temp and pools is built from
    // host. They are destroyed in reverse, pools first and the folder last.
    compression_test::TemporaryFolder temp;
    FakeHost host;
    // A pointer, so a test can destroy the pools while host and folder live on.
    std::unique_ptr<quor::PoolCollection> pools;
};

juce::File writePng (const juce::File& file, int width, int height, juce::Colour colour);
juce::File writeSampleMap (const juce::File& file, const juce::String& id, int numSamples, int saveMode = 0);
juce::File writeMidiFile (const juce::File& file, int numNotes, int ticksPerQuarter);
juce::File writeText (const juce::File& file, const juce::String& text);

/** Delivers the pools' asynchronous notifications: every change posted before the call. */
void deliverPendingChanges();

} // namespace pool_test
